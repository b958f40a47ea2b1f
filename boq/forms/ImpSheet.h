#pragma once
// The import dialog `TqdImpSheet` ("确认引入的工作表和工作表类型"): the
// available and the chosen sheets, the two designations and the nine
// actions over boq::workbook::TqdImpSheetLogic.

#include "boq/workbook/ImportSheets.h"

#include <QDialog>

class QAction;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace boq::forms {

class TqdImpSheet : public QDialog {
    Q_OBJECT
public:
    explicit TqdImpSheet(QWidget* parent = nullptr);

    // Shows the dialog modally over the logic: true when it ended with OK.
    bool run(boq::workbook::TqdImpSheetLogic& logic);
    // The lists and edits filled from the logic, the actions' enabled
    // states evaluated.
    void refresh();
    void updateActions();

    QListWidget* RzListBox1;
    QListWidget* RzListBox2;
    QLineEdit* edtFbfx;
    QLineEdit* edtZycl;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnZdCsxm;
    QAction* actMoveRight;
    QAction* actMoveRightAll;
    QAction* actMoveLeft;
    QAction* actMoveLeftAll;
    QAction* actSelectAll;
    QAction* actUnSelectAll;
    QAction* actFanXuan;
    QAction* actZdFbfx;
    QAction* actZdZycl;
    QAction* actZdCsxm;

    void btnOKClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void takeSelection();
    QAction* addAction(const QString& name, const QString& caption, void (boq::workbook::TqdImpSheetLogic::*run)());

    boq::workbook::TqdImpSheetLogic* m_logic = nullptr;
    bool m_filling = false;
    QTimer* m_idle;   // the enabled rules, re-evaluated while the dialog shows
};

} // namespace boq::forms
