/*
 * Loads a tender's template workbook into two in-memory tables and answers the check's questions
 * about them. FileToMemTable empties both tables, pairs worksheets with the records of the sheet
 * map by position, and inserts one row for each row tagged valid, its texts taken through
 * TemplateCellText. A check then calls resetMatches once, lookup and markMatched for its own rows,
 * and unmatched last, since unmatched reads the flags the earlier calls leave in fld6. Workbooks
 * already read are kept by content digest, so loading the same template again only refills the
 * tables.
 */
#include "boq/workbook/TemplateTables.h"

#include "common/sqlite/Transaction.h"
#include "common/workbook/CellText.h"
#include "common/workbook/XlsxReader.h"
#include "model/sheets/SheetCaptionLists.h"
#include "model/sheets/SheetInfo.h"
#include "model/sheets/SheetMapping.h"
#include "platform/Prompter.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace boq::workbook {

using namespace model::SheetInfo;

bool GetMergeAreaCell(int& ARow, int& ACol, const QString& maAdd)
{
    // "$B$3:$D$5" is cut to "$B$3" and splits into "", "B" and "3", hence the three parts with an
    // empty first one; the result is row 3, column 2.
    const QStringList parts = maAdd.section(u':', 0, 0).split(u'$');
    if (parts.size() != 3 || !parts.at(0).isEmpty() || parts.at(1).isEmpty())
        return false;
    bool ok = false;
    const int row = parts.at(2).toInt(&ok);
    if (!ok || row < 1)
        return false;
    // Only the first 52 columns are known by their letters.
    const QString letters = parts.at(1);
    // Zero marks letters outside the known range, in which case the row still moves and the column
    // stays. "AB" gives 26 + 1 + 1 = 28.
    int column = 0;
    if (letters.size() == 1 && letters.at(0) >= u'A' && letters.at(0) <= u'Z')
        column = letters.at(0).unicode() - u'A' + 1;
    else if (letters.size() == 2 && letters.at(0) == u'A' && letters.at(1) >= u'A' && letters.at(1) <= u'Z')
        column = 26 + letters.at(1).unicode() - u'A' + 1;
    ARow = row;
    if (column > 0)
        ACol = column;
    return true;
}

QString TemplateCellText(const ::workbook::Workbook& book, const ::workbook::Sheet& sheet, int row, int column)
{
    using ::workbook::columnLetters;
    QString address;
    // The sheet counts rows and columns from 0 while this function and the address text count from
    // 1, so each value is shifted on its way in and out.
    if (const ::workbook::CellRange* area = sheet.mergedAreaAt(row - 1, column - 1))
        address = QStringLiteral("$%1$%2:$%3$%4")
                      .arg(columnLetters(area->firstColumn))
                      .arg(area->firstRow + 1)
                      .arg(columnLetters(area->lastColumn))
                      .arg(area->lastRow + 1);
    else
        address = QStringLiteral("$%1$%2").arg(columnLetters(column - 1)).arg(row);
    // Overwrites the by-value row and column, so everything below reads the top-left cell of the
    // merged area instead of the cell asked for.
    GetMergeAreaCell(row, column, address);
    const QString shown = ::workbook::ShownCellText(book, sheet, row - 1, column - 1);
    // Only a text made wholly of "#" is refused: "####" has 4 of 4 and falls through to the cell's
    // value, while "A#1" has 1 of 3 and is returned.
    if (!shown.isEmpty() && shown.count(u'#') != shown.size())
        return shown;
    const ::workbook::Cell* cell = sheet.cell(row - 1, column - 1);
    if (cell && cell->kind == ::workbook::CellKind::Error)
        return shown;
    // GetCellData takes the column before the row, the reverse of the calls above.
    return ::workbook::GetCellData(sheet, column - 1, row - 1);
}

TTemplateTables::TTemplateTables()
    : m_db(QStringLiteral(":memory:"), sqlite::Connection::OpenMode::ReadWriteCreate)
{
    for (TemplateTable t : {TemplateTable::Fbfx, TemplateTable::Zycl}) {
        m_db.execute(QStringLiteral("CREATE TABLE %1 (fld1 TEXT, fld2 TEXT, fld3 TEXT, fld4 TEXT, fld5 TEXT, fld6 TEXT)")
                         .arg(tableName(t)));
        // Every valid row of a check looks its code up and marks it.
        m_db.execute(QStringLiteral("CREATE INDEX %1_fld2 ON %1 (fld2)").arg(tableName(t)));
    }
}

TTemplateTables::~TTemplateTables() = default;

QString TTemplateTables::tableName(TemplateTable table)
{
    // The name is pasted into the SQL text because SQL cannot bind a table name; it can only be
    // one of these two constants.
    return table == TemplateTable::Fbfx ? QStringLiteral("FmtTableFbfx") : QStringLiteral("FmtTableZycl");
}

::workbook::Workbook TTemplateTables::readTemplate(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw ::workbook::WorkbookLoadError(file, QFileInfo(file).fileName(), f.errorString());
    // A template is read once per run (the office may be the one reading
    // it), whatever name it comes under.
    QCryptographicHash md5(QCryptographicHash::Md5);
    if (!md5.addData(&f))
        throw ::workbook::WorkbookLoadError(file, QFileInfo(file).fileName(), f.errorString());
    // The key is the content, so a copy under another name hits the same entry and a changed file
    // under the old name misses it. An entry is added only after its load succeeded, so a failed
    // load is tried again next time.
    const QByteArray digest = md5.result();
    if (const auto it = m_read.find(digest); it != m_read.end())
        return it->second;
    ::workbook::Workbook book = m_office.loadWorkbook(file);
    m_read.emplace(digest, book);
    return book;
}

int TTemplateTables::FileToMemTable(const QString& AXlsFile, const QString& AXmlFile)
{
    for (TemplateTable t : {TemplateTable::Fbfx, TemplateTable::Zycl})
        m_db.execute(QStringLiteral("DELETE FROM %1").arg(tableName(t)));
    // The map is tested first, so when both files are absent the answer is -2.
    if (!QFileInfo(AXmlFile).isFile())
        return -2;
    if (!QFileInfo(AXlsFile).isFile())
        return -3;
    const ::workbook::Workbook book = readTemplate(AXlsFile);
    const IXMLSheetInfo info = LoadSheetInfo(AXmlFile);
    // Only the first File entry counts. Without one, m is 0 and any workbook that has worksheets
    // is answered with the mismatch message.
    const IXMLSheetInfo_File file = info->File()->Count() > 0 ? info->File()->Item(0) : nullptr;
    const int m = file ? file->Count() : 0;
    if (book.worksheetCount() != m) {
        platform::Prompter::instance().message(kTemplateMismatch, QStringLiteral("提示"));
        return -1;
    }

    static const QStringList kFields[2] = {
        {QStringLiteral("序号"), QStringLiteral("项目编码"), QStringLiteral("项目名称"), QStringLiteral("项目特征"),
         QStringLiteral("计量单位")},
        {QStringLiteral("序号"), QStringLiteral("编码"), QStringLiteral("材料名称"), QStringLiteral("规格、型号及特殊要求"),
         QStringLiteral("单位")},
    };
    // All inserts share one transaction, committed after the last sheet.
    sqlite::Transaction transaction(m_db);
    // Both this array and kFields are indexed by the sheet kind, so their order must follow the
    // values of SubItemWorks and MainMaterials.
    sqlite::Statement insert[2] = {
        m_db.prepare(QStringLiteral("INSERT INTO FmtTableFbfx VALUES (?, ?, ?, ?, ?, '')")),
        m_db.prepare(QStringLiteral("INSERT INTO FmtTableZycl VALUES (?, ?, ?, ?, ?, '')")),
    };
    for (int i = 0; i < m; ++i) {
        const IXMLSheetInfo_File_Sheet sheet = file->Item(i);
        const int kind = model::sheets::sheetKind(sheet);
        if (kind != model::sheets::SubItemWorks && kind != model::sheets::MainMaterials)
            continue;
        const QStringList& captions = kFields[kind];
        // Columns are 1-based here, and 0 means the caption was not among the tags; such a field
        // is bound as a null string instead of being read from the sheet.
        int columns[5] = {0, 0, 0, 0, 0};
        const auto firstRow = sheet->FirstRowInfo();
        for (int j = 0; j < firstRow->Count(); ++j) {
            const QString label = firstRow->Item(j);
            if (label == model::sheets::kTagInvalid)
                continue;
            const qsizetype f = captions.indexOf(label);
            if (f >= 0)
                columns[f] = j + 1;   // a later entry of the same caption wins
        }
        // Dereferenced without a test because the count comparison above makes every record index
        // a worksheet index too.
        const ::workbook::Sheet& bookSheet = *book.worksheet(i);
        const auto rowKinds = sheet->FirstColumnInfo();
        for (int r = 0; r < rowKinds->Count(); ++r) {
            if (rowKinds->Item(r) != model::sheets::kTagValidData)
                continue;
            sqlite::Statement& s = insert[kind];
            // SQLite refuses new bindings on a statement that has been stepped until it is reset.
            s.reset();
            for (int f = 0; f < 5; ++f)
                s.bind(f + 1, columns[f] > 0
                                  ? ::workbook::trimBlanks(TemplateCellText(book, bookSheet, r + 1, columns[f]))
                                  : QString());
            s.run();
        }
    }
    transaction.commit();
    return 0;
}

sqlite::Statement& TTemplateTables::statement(int slot, const QString& sql)
{
    // The SQL text is used only the first time a slot is asked for, so a slot must stand for one
    // fixed text. References into the map stay valid when other slots are added.
    auto it = m_statements.find(slot);
    if (it == m_statements.end())
        it = m_statements.emplace(slot, m_db.prepare(sql)).first;
    it->second.reset();
    return it->second;
}

namespace {

TemplateRow rowOf(const sqlite::Statement& s)
{
    return {s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5)};
}

int slotOf(TemplateTable table, int op)
{
    // Lookup is op 0 and takes slots 0 and 1, marking is op 1 and takes 2 and 3. A further
    // statement needs an op of its own, or it would get another one's SQL.
    return op * 2 + (table == TemplateTable::Fbfx ? 0 : 1);
}

} // namespace

std::optional<TemplateRow> TTemplateTables::lookup(TemplateTable table, const QString& code)
{
    sqlite::Statement& s = statement(
        slotOf(table, 0),
        QStringLiteral("SELECT fld1, fld2, fld3, fld4, fld5, fld6 FROM %1 WHERE fld2 = ? ORDER BY rowid LIMIT 1")
            .arg(tableName(table)));
    s.bind(1, code);
    std::optional<TemplateRow> row;
    if (s.step())
        row = rowOf(s);
    // The row has been copied out by now; the reset ends the read, so the cached statement does
    // not stay open while markMatched updates the same table.
    s.reset();
    return row;
}

std::vector<TemplateRow> TTemplateTables::rows(TemplateTable table)
{
    std::vector<TemplateRow> out;
    sqlite::Statement s = m_db.prepare(
        QStringLiteral("SELECT fld1, fld2, fld3, fld4, fld5, fld6 FROM %1 ORDER BY rowid").arg(tableName(table)));
    while (s.step())
        out.push_back(rowOf(s));
    return out;
}

void TTemplateTables::resetMatches(TemplateTable table)
{
    m_db.execute(QStringLiteral("UPDATE %1 SET fld6 = '0'").arg(tableName(table)));
}

void TTemplateTables::markMatched(TemplateTable table, const QString& code)
{
    // Marks every row with this code, though lookup returns just the first, so a code repeated in
    // the template is not left over once it has been met. An unknown code changes nothing.
    sqlite::Statement& s =
        statement(slotOf(table, 1), QStringLiteral("UPDATE %1 SET fld6 = '1' WHERE fld2 = ?").arg(tableName(table)));
    s.bind(1, code);
    s.run();
}

std::vector<TemplateRow> TTemplateTables::unmatched(TemplateTable table)
{
    std::vector<TemplateRow> out;
    sqlite::Statement s = m_db.prepare(
        QStringLiteral("SELECT fld1, fld2, fld3, fld4, fld5, fld6 FROM %1 WHERE fld6 = '0' ORDER BY rowid")
            .arg(tableName(table)));
    while (s.step())
        out.push_back(rowOf(s));
    return out;
}

} // namespace boq::workbook
