#pragma once
// The tender's template workbook read into the template tables the check
// compares the bid workbook with: `FmtTableFbfx` (bill items) and
// `FmtTableZycl` (main materials), in an in-memory database (`FMemSQL`).
// An .xlsx template is read by our reader and starts no office; an .xls or
// .et template is converted once per run by the office and its working copy
// kept, by the template's MD5, in the run's private temporary folder, which
// goes with this object.

#include "boq/workbook/WorkbookOffice.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/Statement.h"
#include "common/workbook/Workbook.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace boq::workbook {

inline const QString kTemplateMismatch = QStringLiteral("招标文件有误，请于相关人员联系！");

enum class TemplateTable { Fbfx, Zycl };

struct TemplateRow {
    QString fld1;   // 序号
    QString fld2;   // 项目编码 / 编码, the lookup key
    QString fld3;   // 项目名称 / 材料名称
    QString fld4;   // 项目特征 / 规格、型号及特殊要求
    QString fld5;   // 计量单位 / 单位
    QString fld6;   // the check's match flag
};

// Moves a cell position (1-based) to the top-left cell of the merged area
// whose absolute address is maAdd ("$B$3:$D$5", or one cell's "$D$4").
// Columns are read for the letters A..Z and AA..AZ only; others leave the
// column as it was. False, with both unchanged, for an address it cannot read.
bool GetMergeAreaCell(int& ARow, int& ACol, const QString& maAdd);

// The template cell rule: the shown text of the top-left cell of the cell's
// merged area, or its value as text when that shows nothing or "#" signs
// only (an error value keeps its shown text). Row and column 1-based.
QString TemplateCellText(const ::workbook::Workbook& book, const ::workbook::Sheet& sheet, int row, int column);

class TTemplateTables {
public:
    TTemplateTables();
    ~TTemplateTables();
    TTemplateTables(const TTemplateTables&) = delete;
    TTemplateTables& operator=(const TTemplateTables&) = delete;

    // The office that converts .xls and .et templates; without one, the
    // program's shared office is used when a template needs it.
    void setOffice(docgen::office::OfficeWorkbookBridge* bridge) { m_office.setBridge(bridge); }

    // 0 loaded; -1 the template's worksheets and its map's Sheet records
    // differ in number ("招标文件有误，请于相关人员联系！" shown); -2 no file
    // at AXmlFile, -3 none at AXlsFile. A template that cannot be read
    // raises (WorkbookLoadError, OfficeError, the map's XmlError). Both
    // tables are emptied first whatever the outcome, so a content without
    // a template is never compared with another content's rows.
    int FileToMemTable(const QString& AXlsFile, const QString& AXmlFile);

    // The first row, in table order, whose fld2 is code (a bound value).
    std::optional<TemplateRow> lookup(TemplateTable table, const QString& code);
    std::vector<TemplateRow> rows(TemplateTable table);
    // The check's match flags: every row "0"; the rows of a code "1"; the
    // rows still "0", in table order.
    void resetMatches(TemplateTable table);
    void markMatched(TemplateTable table, const QString& code);
    std::vector<TemplateRow> unmatched(TemplateTable table);
    // The database holding both tables, for the check's own statements.
    sqlite::Connection& FMemSQL() { return m_db; }
    static QString tableName(TemplateTable table);

private:
    ::workbook::Workbook readTemplate(const QString& file);
    sqlite::Statement& statement(int slot, const QString& sql);

    sqlite::Connection m_db;
    TWorkbookOffice m_office;
    std::map<QByteArray, ::workbook::Workbook> m_read;   // MD5 of a template -> its workbook
    std::map<int, sqlite::Statement> m_statements;   // the check's per-row statements
};

} // namespace boq::workbook
