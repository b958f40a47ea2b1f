#pragma once
// The Excel import of a unit project without its window: the eighteen
// import kinds, the chosen workbook with its sheets, the field records
// (名称, 对应位置, 列数) taken from the page grid's columns, the header
// detection of each kind, and the writers that replace the unit project's
// rows of the kind with the rows of the active sheet. Messages go through
// the prompter; the wait window and the dialog's close come in as hooks.
//
// The workbook is outside input: an .xlsx package is read by the checked
// workbook reader, any other workbook is first turned into one by the
// office (macros off). Cell texts reach SQL only as bound values. A writer's
// delete, inserts and totals run in one transaction: a refused or failed
// import leaves the unit project's rows and totals as they were.

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

namespace sqlite { class Connection; }
namespace workbook {
class CompactWorkbook;
class CompactSheet;
}

namespace cost {

// The import kinds; the unit project's buttons choose 0 to 5.
enum TDRType : int {
    dr_FBFX,
    dr_DJCS,
    dr_ZLJE,
    dr_CLZG,
    dr_ZYGCZG,
    dr_RCJHZ,
    dr_CS1,
    dr_CS2,
    dr_QTXM,
    dr_PHFW,
    dr_FWF,
    dr_GF,
    dr_JRG,
    dr_GCHZB,
    dr_FBFX_TSDT,
    dr_ZJCS,
    dr_GCHZB02,
    dr_QTXM02,
};
constexpr int kDRTypeCount = 18;

// A page grid as the import takes it: its columns in declaration order,
// hidden ones included; banded for the bill and measure grids.
struct TImportGridColumn {
    QString caption;
    bool hidden = false;
};
struct TImportGrid {
    bool banded = false;
    QVector<TImportGridColumn> columns;
};

// One target field: 名称, 对应位置 (the column's letters) and 列数 (its
// 1-based number; 0 when the field has no column).
struct TFieldRecord {
    QString name;
    QString position;
    int column = 0;
};

class ExcelImport {
public:
    ExcelImport(std::function<sqlite::Connection&()> database, std::function<QString()> templateCode);
    ~ExcelImport();
    ExcelImport(const ExcelImport&) = delete;
    ExcelImport& operator=(const ExcelImport&) = delete;

    // Set by the caller before InitExcelData.
    TDRType FDRType = dr_FBFX;
    int FZYID = 0;
    QString FXlsFileName;
    // True while the dialog is shown: a change of sheet detects again.
    bool FisShowed = false;

    // "dr_FBFX" ...; whether a sheet of that name is one the kind picks.
    static QString kindName(TDRType kind);
    static bool sheetMatches(TDRType kind, const QString& sheetName);
    // The fields of the kinds that have no page grid (6 to 13, 15 to 17),
    // named so that their header detection finds them; empty for the others.
    static QStringList kindFields(TDRType kind);

    // Prepares one import: 0 ready, -1 after its message.
    int InitExcelData(const TImportGrid* Sender, const QString& AXlsFileName);
    // The kind's header detection on the active sheet; always 0.
    int InitExcelCol();

    const QStringList& sheetNames() const { return m_sheetNames; }
    int activeSheet() const { return m_activeSheet; }
    const workbook::CompactWorkbook* book() const { return m_book.get(); }
    const workbook::CompactSheet* sheet() const;
    // Another sheet: it becomes active, and is detected when the dialog shows.
    void selectSheet(int index);

    // The field records in order and the focused one (-1: none).
    QVector<TFieldRecord> fields;
    int focusedField = -1;
    // 对应位置 typed into a record: upper-cased letters (at most two), 列数
    // from them; an empty text empties both.
    void setFieldPosition(int record, const QString& text);
    // A double click on the preview: the focused record takes the column
    // (0-based), and the focus moves to the next record, from the last to
    // the first.
    void pickColumn(int column);

    // 起始行 and 末尾行, 1-based; 末尾行 0 stands for empty (to the last
    // row). Kept from one import to the next.
    int firstRow = 1;
    int lastRow = 0;

    // The writer of FDRType, after the question; 0 when it ran to its end.
    int btn_okClick();
    int runWriter();

    int ImpFbfxData();
    int ImpDjcsData();
    int ImpZljeData();
    int ImpClzgData();
    int ImpZyzgData();
    int ImpRcjData();
    int ImpCS1Data();
    int ImpCS2Data();
    int ImpQtxmData();
    int ImpPhfwData();
    int ImpFWFData();
    int ImpGFData();
    int ImpJRGData();
    int ImpGCHZBData();
    int ImpZjcsData();
    int ImpGCHZB02Data();
    int ImpQtxm02Data();

    // The wait window ("正在导入，请稍候...") and the dialog's close.
    std::function<void(const QString&)> showWait;
    std::function<void()> hideWait;
    std::function<void()> closeDialog;

private:
    struct Writer;
    int execute(const Writer& writer);
    void loadWorkbook(const QString& file);
    void detect(TDRType kind);
    int templateVariant() const;   // 1 TSDTMB01, 2 TSDTMB02, 0 any other

    std::function<sqlite::Connection&()> m_database;
    std::function<QString()> m_templateCode;
    // Every worksheet's cells, held compactly (a large sheet would take
    // hundreds of megabytes as the model's cells).
    std::unique_ptr<workbook::CompactWorkbook> m_book;
    QStringList m_sheetNames;
    int m_activeSheet = -1;
};

// 0 "A", 25 "Z", 26 "AA", 701 "ZZ", 702 "AAA"; in row-column style the
// number ACol + 1.
QString ColumnNameByIndex(int ACol, bool IsRCReferenceStyle);
// Upper-case letters to the 0-based column ("A" 0, "AB" 27); -1 for an
// empty name.
int ColumnIndexByName(const QString& AName);

// A cell's value as the import reads it: its stored value as text, empty
// for an empty or error cell and outside the sheet.
QString ImportCellText(const workbook::CompactSheet& sheet, int row, int column);
// What the cell shows through its number format; empty outside the sheet.
QString ImportShownText(const workbook::CompactWorkbook& book, const workbook::CompactSheet& sheet, int row,
                        int column);

} // namespace cost
