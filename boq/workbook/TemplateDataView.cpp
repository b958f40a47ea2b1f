/*
 * Builds the tables of valid rows for the data view. prepareShowData leads: it runs the check,
 * asks whether to go on if there are findings, puts new tables into the slots and lets
 * BuildShowData fill them from the shown workbook. Sheet record, worksheet and slot belong
 * together by index. Afterwards showTableFor finds a table by a sheet's SheetXH and returns it
 * only if its fields fit the requested kind.
 */
#include "boq/workbook/TemplateDataView.h"

#include "boq/workbook/WorkbookCheck.h"
#include "common/velCommon.h"
#include "model/XmlText.h"
#include "platform/Prompter.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace boq::workbook {

using model::sheets::SheetShowTable;
using namespace model::SheetInfo;

namespace {

const QString kCaption = QStringLiteral("提示");

// The column element each field of a kind reads, in field order.
const std::vector<const char*>& fieldColumns(int kind)
{
    // The order within a list must match the vocabulary's tableFields, because values and fields
    // are paired by index alone. The kind is used directly as an index, so only 0, 1 and 2 may be
    // passed.
    static const std::vector<const char*> kColumns[3] = {
        {"XH", "XMMC", "XMBM", "XMTZ", "JLDW", "GCSL", "ZHDJ", "HJ"},
        {"XH", "CLMC", "CLBM", "DW", "SL", "DJ"},
        {"XH", "XMMC", "JSSM", "FL", "JE"},
    };
    return kColumns[kind];
}

} // namespace

bool CreateShowTable(const model::sheets::SheetChecker& checker, SheetShowTable& table,
                     const IXMLSheetInfo_File_Sheet& sheet)
{
    try {
        const auto* vocabulary = checker.sheetVocabulary(model::sheets::sheetKind(sheet));
        // A kind without a vocabulary leaves the table untouched and still returns true.
        if (vocabulary) {
            table.fields = vocabulary->tableFields;
            table.rows.clear();
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void AppendShowRecord(SheetShowTable& table, const QStringList& values)
{
    QStringList row;
    // Produces exactly one text per field: missing values become empty texts and surplus ones are
    // dropped.
    for (size_t f = 0; f < table.fields.size(); ++f)
        row.append(velCommon::TruncateAnsiBytes(values.value(qsizetype(f)), table.fields[f].width, QString()));
    table.rows.push_back(row);
}

void BuildShowData(model::sheets::SheetChecker& checker, const ::workbook::Workbook& book)
{
    const int sheets = std::min(checker.SheetCount, int(checker.SheetShowTables.size()));
    for (int i = 0; i < sheets; ++i) {
        if (!checker.SheetFileEntry || i >= checker.SheetFileEntry->Count())
            throw std::out_of_range("worksheet " + std::to_string(i + 1) + " has no Sheet record");
        const IXMLSheetInfo_File_Sheet sheet = checker.SheetFileEntry->Item(i);
        const int kind = model::sheets::sheetKind(sheet);
        if (kind < 0)
            continue;
        // The slot must already hold a table; prepareShowData creates one for each index this loop
        // visits.
        SheetShowTable& table = *checker.SheetShowTables[size_t(i)];
        CreateShowTable(checker, table, sheet);
        const ::workbook::Sheet* bookSheet = book.worksheet(i);
        const model::sheets::SheetCells cells = bookSheet ? sheetCells(*bookSheet) : model::sheets::SheetCells();
        const xmlbind::IXMLNode layout = model::sheets::sheetLayout(sheet, kind);
        const auto tags = sheet->FirstColumnInfo();
        const int rows = model::sheets::walkedRows(sheet, cells);
        for (int r = 0; r < rows; ++r) {
            // Tags count from 0 but cellText takes rows from 1: r = 4 tests tag 4 and reads row 5.
            if (tags->Item(r) != model::sheets::kTagValidData)
                continue;
            QStringList values;
            for (const char* prefix : fieldColumns(kind))
                values.append(model::sheets::cellText(
                    cells, r + 1, model::sheets::layoutColumn(layout, QString::fromLatin1(prefix))));
            AppendShowRecord(table, values);
        }
        if (kind == model::sheets::SubItemWorks) {
            // Starts as empty texts, one per field. Indices 1 and 7 are the places of XMMC and HJ
            // in the eight-column list, so the table needs at least eight fields.
            QStringList total(qsizetype(table.fields.size()));
            total[1] = kShowTotalName;
            total[7] = sheet->FBFXInfo()->ZHJZ();
            AppendShowRecord(table, total);
        }
    }
}

bool prepareShowData(TGCLQDContext& form)
{
    platform::Prompter& prompter = platform::Prompter::instance();
    if (!form.checker.SheetInfo) {
        prompter.message(kShowNoMap, kCaption);
        return false;
    }
    if (!form.checker.SheetFileEntry) {
        prompter.message(kShowNoFile, kCaption);
        return false;
    }
    // The question also appears when the check passed but left findings. A refusal returns before
    // any slot is touched, so the previous tables remain.
    const bool passed = checkBidData(form);
    if ((!passed || !form.results.sjjyMemTable.empty()) && !prompter.ask(kShowAskContinue, kCaption))
        return false;
    // A freed slot stays empty: nothing refers to a table of the previous display.
    for (auto& slot : form.checker.SheetShowTables)
        slot.reset();
    // Only the current worksheets get a table: going from five sheets to three leaves slots 3 and
    // 4 empty, and showTableFor returns nullptr for them.
    const int sheets = std::min(form.checker.SheetCount, int(form.checker.SheetShowTables.size()));
    for (int i = 0; i < sheets; ++i)
        form.checker.SheetShowTables[size_t(i)] = std::make_shared<SheetShowTable>();
    BuildShowData(form.checker, form.shown.book);
    return true;
}

SheetShowTable* showTableFor(model::sheets::SheetChecker& checker, const IXMLSheetInfo_File_Sheet& sheet, int kind)
{
    int position = 0;
    bool overflow = false;
    if (!sheet || !xmlbind::parseInt32(sheet->SheetXH(), &position, &overflow))
        return nullptr;
    // SheetXH counts from 1, so "3" names slot 2, and "0" gives -1 and is refused.
    const int slot = position - 1;
    if (slot < 0 || slot >= std::min(checker.SheetCount, int(checker.SheetShowTables.size())))
        return nullptr;
    SheetShowTable* table = checker.SheetShowTables[size_t(slot)].get();
    const auto* vocabulary = checker.sheetVocabulary(kind);
    if (!table || !vocabulary || table->fields.size() != vocabulary->tableFields.size())
        return nullptr;
    // Comparing the names refuses a table built for a different kind. The sizes were compared
    // before, so f is a valid index in both lists.
    for (size_t f = 0; f < table->fields.size(); ++f)
        if (table->fields[f].name != vocabulary->tableFields[f].name)
            return nullptr;
    return table;
}

} // namespace boq::workbook
