#pragma once
// The bill workbook form's logic (`TFormGCLQD` without its window): the
// properties, the checker it drives, the workbook shown, the entry points
// the host calls (open, import, check, save), the side grids' row kinds and
// column captions of the active sheet, and the sizes that keep the grids in
// step with the sheet. The window lends itself through TGCLQDFormView.

#include "boq/workbook/CheckFindings.h"
#include "boq/workbook/FormState.h"
#include "boq/workbook/ImportSheets.h"
#include "boq/workbook/TemplateTables.h"
#include "boq/workbook/WorkbookOffice.h"
#include "model/sheets/SheetCaptionLists.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace boq::workbook {

inline const QString kOpenMapUnreadable = QStringLiteral("不能打开指定的文件！SheetXML");
inline const QString kOpenMapEmpty = QStringLiteral("不能打开指定的文件!!SheetXML");
inline const QString kOpenCountsDiffer = QStringLiteral("Excel文件与XML文件信息不相符！");
inline const QString kOpenCountFailed = QStringLiteral("打开下载文件时出现在错误！");
inline const QString kCheckNoMap = QStringLiteral("校验失败！没有配置信息，请重新导入文件！");
inline const QString kCheckNoFile = QStringLiteral("校验失败！没有文件信息，请重新导入文件！");
inline const QString kCheckNoSheet = QStringLiteral("校验失败！文件信息无效，请重新导入文件！！");
inline const QString kCheckPassed = QStringLiteral("校验成功！");
inline const QString kImportNoFile = QStringLiteral("没有选择文件！");
inline const QString kImportFileMissing = QStringLiteral("没有找到选择的文件！");
inline const QString kImportCopyFailed = QStringLiteral("复制文件出错，不能打开该文件！");
inline const QString kImportCallerKind = QStringLiteral("打开文件失败！JYBZ=");
inline const QString kImportSheetsDiffer = QStringLiteral("打开文件失败！工作表读取出错！！");
inline const QString kImportCellTable = QStringLiteral("打开文件出错![");
inline const QString kSheetChangeFailed = QStringLiteral("切换工作表时出错！");
inline const QString kGridSizeFailed = QStringLiteral("设置表格宽度或高度时出错!");
inline const QString kSheetFollowFailed = QStringLiteral("调整表格宽度或高度进出错!");
// The import's file filter: the system's matching is case-sensitive, so
// the capital extensions are named too.
inline const QString kImportFilter =
    QStringLiteral("Microsoft Excel 文件  (*.xls *.xlsx *.XLS *.XLSX)");

constexpr int kRowGridRows = 10000;
constexpr int kColumnGridColumns = 100;
constexpr int kColumnGridCombos = 50;   // columns 0..49 edit with the drop-down

// What the form's window does for the logic; every call may be ignored.
class TGCLQDFormView {
public:
    virtual ~TGCLQDFormView() = default;
    // rztbsht_ocx_sheet made the active page.
    virtual void pageActivated() {}
    // A new workbook is shown (its sheets, cells and sizes to be reloaded).
    virtual void workbookReplaced() {}
    // The same workbook's values were read anew (after a recalculation):
    // reload, keeping the view's place.
    virtual void valuesReloaded() {}
    // The active sheet changed (by the logic): show it.
    virtual void activeSheetShown(int) {}
    // The side grids' contents were rebuilt.
    virtual void gridsRefreshed() {}
    // The result list, modal.
    virtual void showResultList() {}
    // The import dialog, modal: true when it ended with OK.
    virtual bool runImportDialog(TqdImpSheetLogic&) { return false; }
};

// Sizes of the side grid's cells from its first visible one on, following
// the sheet: the header band and the cells as the sheet shows them at
// zoom (percent), with the fractions carried from cell to cell; cells are
// taken while fewer than `limit` and while what was used is not more than
// `available`.
struct GridFollowSizes {
    int header = 0;
    std::vector<int> sizes;
};
GridFollowSizes followSheetSizes(int zoom, int headerBand, const std::function<int(int)>& sheetSize, int first,
                                 int limit, int available);

// A right click without Shift, Alt or Ctrl inside a selection of more than
// one cell keeps it; any other selects the clicked cell.
bool rightClickKeepsSelection(bool modifiers, int row, int selectionTop, int selectionBottom);

class TGCLQDForm {
public:
    TGCLQDForm();
    ~TGCLQDForm();
    TGCLQDForm(const TGCLQDForm&) = delete;
    TGCLQDForm& operator=(const TGCLQDForm&) = delete;

    void setView(TGCLQDFormView* view) { m_view = view ? view : &m_noView; }

    // Start-up (a new empty map, the tag indexes -1, IsZAV 0, no template)
    // and shut-down (the import's working copies removed).
    void FormCreate();
    void FormClose();

    // Entry points of the host.
    void qdOpenFile() { OpenLocalFile(); }
    void OpenLocalFile();
    void qdImportXLS() { tbtnImportXLSClick(); }
    void tbtnImportXLSClick();
    void qdCheckData() { tbtnCheckClick(); }
    void tbtnCheckClick();
    int zavCheckData(const QString& AXlsFile, const QString& AXmlFile);
    bool checkBidData();
    // True when the workbook and its map were saved; *workbookSaved tells
    // whether the workbook file was written (it is without a map too).
    bool qdSaveAsFile(const QString& AFileName, bool* workbookSaved = nullptr);

    TGCLQDContext context() { return {checker, shown, props, templates, results, office}; }

    // The active sheet of dxsprdsht1. setActiveSheet runs the sheet change.
    int activeSheet() const { return m_activeSheet; }
    void setActiveSheet(int index);
    int sheetCount() const { return int(shown.book.sheets.size()); }
    void dxsprdsht1ActiveSheetChanged();

    // The side grids: row r of AdvStringGrid1 (row 0 fixed), column c of
    // AdvStringGrid2, and what their drop-downs offer.
    const std::vector<QString>& rowGrid() const { return m_rowGrid; }
    const std::vector<QString>& columnGrid() const { return m_columnGrid; }
    QStringList ColumnCaptionList;
    QStringList RowKindList;
    int ValidRowKindIndex() const { return checker.ValidTagIndex; }
    int InvalidRowKindIndex() const { return checker.InvalidTagIndex; }
    int TotalRowKindIndex() const { return checker.TotalTagIndex; }
    void AdvStringGrid1ComboChange(int ARow, const QString& ASelection);
    void AdvStringGrid2ComboChange(int ACol, const QString& ASelection);
    // The marking actions over grid rows top..bottom (the left grid's
    // selection).
    bool act_YXSJEnabled() const { return ValidRowKindIndex() != -1; }
    bool act_WXSJEnabled() const { return InvalidRowKindIndex() != -1; }
    bool act_HJEnabled() const { return TotalRowKindIndex() != -1; }
    void act_YXSJ(int top, int bottom) { markRows(top, bottom, ValidRowKindIndex()); }
    void act_WXSJ(int top, int bottom) { markRows(top, bottom, InvalidRowKindIndex()); }
    void act_HJ(int top, int bottom) { markRows(top, bottom, TotalRowKindIndex()); }

    // A cell as the editor shows it (a formula cell: "=" and its formula)
    // and an edit from it, stored as a spreadsheet stores what was typed
    // (::workbook::enterCellText).
    QString editText(int sheet, int row, int column) const;
    void editCell(int sheet, int row, int column, const QString& text);

    // The Sheet record of the active sheet, or null.
    model::SheetInfo::IXMLSheetInfo_File_Sheet activeRecord() const;

    // Scrolling state of the grids.
    int FOldTop = 0;
    int FOldLeft = 0;
    int FOldSheetIndex = -1;
    int qdShowToolBar = 0;

    model::sheets::SheetChecker checker;
    TShownWorkbook shown;
    TGCLQDProperties props;
    TTemplateTables templates;
    TGCLQDJYJGTables results;
    TWorkbookOffice office;
    TqdImpSheetLogic impSheet;

private:
    // The steps of tbtnImportXLSClick; each says why it ends the import.
    QString chooseImportFile();
    QString privateImportCopy(const QString& file);
    bool chooseImportSheets(const QString& copy, const model::SheetInfo::IXMLSheetInfo_File& entry);
    bool readChosenSheets(const QString& file, const QString& copy, const model::SheetInfo::IXMLSheetInfo_File& entry,
                          ::workbook::Workbook& book, QString& package);
    void takeImport(const model::SheetInfo::IXMLSheetInfo& info, ::workbook::Workbook book, const QString& package,
                    int chosen);
    void markRows(int top, int bottom, int index);
    bool runCheck();
    // The file read into a workbook: a package as it is, else through the
    // office into a working copy; *package names what was read.
    ::workbook::Workbook readWorkbook(const QString& file, QString* package, bool dropHidden);
    void clearGrids();
    void showBook(::workbook::Workbook book, const QString& package);

    TGCLQDFormView m_noView;
    TGCLQDFormView* m_view = &m_noView;
    int m_activeSheet = 0;
    std::vector<QString> m_rowGrid;
    std::vector<QString> m_columnGrid;
};

} // namespace boq::workbook
