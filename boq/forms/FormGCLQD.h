#pragma once
// The bill workbook form `TFormGCLQD`: the sheet view `dxsprdsht1` framed
// by the row-kind grid `AdvStringGrid1` on the left and the column-caption
// grid `AdvStringGrid2` on top, its hidden toolbar, the marking actions of
// the left grid's popup menu, and its two companions, the result list
// `TfrmGCLQDJYJG` and the template data view. The host drives it through
// the entry points; the logic is boq::workbook::TGCLQDForm.

#include "boq/workbook/WorkbookForm.h"

#include <QDialog>
#include <QWidget>

class QAction;
class QMenu;
class QStackedWidget;
class QTableWidget;
class QToolBar;

namespace boq::forms {

class TSheetView;
class TShowMBData;
class TqdImpSheet;

// The result list "数据校验结果": the findings of the check, read-only.
class TfrmGCLQDJYJG : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGCLQDJYJG(QWidget* parent = nullptr);
    void setTables(const boq::workbook::TGCLQDJYJGTables* tables) { m_tables = tables; }
    // The grid filled from sjjyMemTable.
    void refill();
    void okBTClick() { accept(); }

    QTableWidget* grid;

protected:
    void showEvent(QShowEvent* event) override;

private:
    const boq::workbook::TGCLQDJYJGTables* m_tables = nullptr;
};

class TFormGCLQD : public QWidget, public boq::workbook::TGCLQDFormView {
    Q_OBJECT
public:
    explicit TFormGCLQD(QWidget* parent = nullptr);
    ~TFormGCLQD() override;

    boq::workbook::TGCLQDForm& logic() { return m_logic; }
    boq::workbook::TGCLQDProperties& props() { return m_logic.props; }
    // How the bill page opened the workbook: 0 new files, 1 the bid's own
    // workbook, 2 saved with a passing check.
    int Tag = 0;

    // Entry points of the host.
    void qdOpenFile() { m_logic.qdOpenFile(); }
    void qdImportXLS() { m_logic.qdImportXLS(); }
    void qdCheckData() { m_logic.qdCheckData(); }
    void qdShowData();
    void qdUpLocalFile();
    int zavCheckData(const QString& AXlsFile, const QString& AXmlFile) { return m_logic.zavCheckData(AXlsFile, AXmlFile); }
    bool checkBidData() { return m_logic.checkBidData(); }
    bool qdSaveAsFile(const QString& AFileName, bool* workbookSaved = nullptr)
    {
        return m_logic.qdSaveAsFile(AFileName, workbookSaved);
    }

    // The side grids follow the sheet.
    void qdChangeTop(int ATopIndex, int ASheetHeight);
    void qdChangeLeft(int ALeftIndex, int ASheetWidth);
    void qdResizeRow(int ATopRow, int ASheetHeight);
    void qdResizeCol(int ALeftCol, int ASheetWidth);
    void qdResizeRowCol(int ATopRow, int ALeftCol, int ASheetHeight, int ASheetWidth);

    // The companions and the dialog of the import.
    TfrmGCLQDJYJG* resultList() const { return m_results; }
    TShowMBData* dataView() const { return m_dataView; }
    void setImportDialog(TqdImpSheet* dialog) { m_importDialog = dialog; }

    QStackedWidget* RzPageControl1;
    QWidget* rztbsht_ocx_sheet;
    TSheetView* dxsprdsht1;
    QTableWidget* AdvStringGrid1;
    QTableWidget* AdvStringGrid2;
    QWidget* rzpnladv1;
    QWidget* rzpnladv2;
    QWidget* rzpnlWidth1;
    QToolBar* RzToolbar1;
    QAction* act_YXSJ;
    QAction* act_WXSJ;
    QAction* act_HJ;
    QMenu* AdvM_strGrid;

    // TGCLQDFormView
    void pageActivated() override;
    void workbookReplaced() override;
    void valuesReloaded() override;
    void activeSheetShown(int index) override;
    void gridsRefreshed() override;
    void showResultList() override;
    bool runImportDialog(boq::workbook::TqdImpSheetLogic& dialog) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void buildGrids();
    void paintRowCell(int gridRow);
    void updateActions();
    void markSelection(int index);
    // The left grid's selected rows (grid rows, from 1).
    std::pair<int, int> selectedRows() const;
    void followSheet();
    void syncSheetToGrid();

    boq::workbook::TGCLQDForm m_logic;
    TfrmGCLQDJYJG* m_results = nullptr;
    TShowMBData* m_dataView = nullptr;
    TqdImpSheet* m_importDialog = nullptr;
    bool m_following = false;
    bool m_filling = false;
};

} // namespace boq::forms
