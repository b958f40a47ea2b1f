#pragma once
// The overwrite prompt with its "不再提示" box. Callers keep asking while
// NoMorePrompt is false and reuse the last answer once it is true.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class Tfrm_tsmsg : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_tsmsg(QWidget* parent = nullptr);

    QLabel* RzPanel1 = nullptr;
    QCheckBox* chk1 = nullptr;
    QPushButton* cxButton1 = nullptr;
    QPushButton* cxButton2 = nullptr;
    QString FXSXX;   // the question, set by the caller before every show
    bool NoMorePrompt = false;   // gNoMorePrompt: "不再提示" was ticked at the last answer

    void cxButton1Click();
    void cxButton2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void FormShow();
};

