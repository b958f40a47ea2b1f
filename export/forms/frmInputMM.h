#pragma once
// The password dialog "密码设置" of the custom-password encryption: the
// password typed twice alike. Made when needed and freed by its caller,
// who takes the password once with takeResMMStr(); the edits are wiped
// when the dialog closes and the field when it is taken or freed.

#include <QDialog>

class QLineEdit;
class QPushButton;

class TfrmInputMM : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInputMM(QWidget* parent = nullptr);
    ~TfrmInputMM() override;

    QLineEdit* AdvEdit1 = nullptr;   // "密码："
    QLineEdit* AdvEdit2 = nullptr;   // "确认密码："
    QPushButton* btn_ok = nullptr;
    QPushButton* btn_cancel = nullptr;

    QString ResMMStr;   // the password; empty after cancel

    // Hands the password over and wipes the field.
    QString takeResMMStr();

    void btn_okClick();
    void btn_cancelClick();
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
};

// Shows the dialog modally; the password typed, "" when cancelled.
QString InputCustomPassword(QWidget* parent);
