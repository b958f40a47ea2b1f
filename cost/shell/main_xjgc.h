#pragma once
// The new-project dialog: the project's name and builder. Created once and
// shown for each use; its edits keep their text between uses. Confirming
// with both names given hands them to create() and closes, whatever
// create() answers; an empty name keeps the dialog open.

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace cost {

class Tmain_xjgc : public QDialog {
    Q_OBJECT
public:
    explicit Tmain_xjgc(QWidget* parent = nullptr);

    // Makes the project (gBdDoc, the working database and its header rows).
    std::function<bool(const QString& projectName, const QString& builder)> create;

    void RzDialogButtons1ClickOk();
    void RzDialogButtons1ClickCancel();

    QTextEdit* RzRichEdit1 = nullptr;
    QLineEdit* edtBDMC = nullptr;
    QLineEdit* edtZBR = nullptr;
    QComboBox* ComboBox_MB = nullptr;
    QLabel* Label_MB = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace cost
