// The template tables from an .xlsx template (no office) and the template
// cell rule, golden cases written by hand; the duplicate test and the
// result list's record lists.

#include "tests/workbook/WorkbookTestSupport.h"

#include "boq/workbook/CheckFindings.h"
#include "boq/workbook/TemplateTables.h"
#include "common/workbook/XlsxReader.h"
#include "model/XmlFile.h"
#include "model/sheets/SheetInfo.h"
#include "platform/Prompter.h"

#include <functional>

using namespace workbook_test;
using namespace boq::workbook;

namespace {

// One worksheet's record in a map file. Kind "0" goes to the Fbfx table and "1" to the Zycl table,
// while a sheet of kind "3" adds no rows. The n-th column or row entry tags the n-th worksheet
// column or row.
struct MapSheet {
    const char* kind;
    QStringList columns;   // FirstRowInfo
    QStringList rows;      // FirstColumnInfo
};

// Saves a map with one record per entry, in worksheet order. The save is tested with EXPECT
// because an ASSERT needs a function returning void; after a failed save the path is still
// returned and the test goes on.
QString writeMap(const QString& file, const std::vector<MapSheet>& sheets)
{
    auto info = model::SheetInfo::NewSheetInfo();
    auto entry = info->File()->Add();
    int n = 0;
    for (const MapSheet& s : sheets) {
        auto record = entry->Add();
        // The number is raised before it is used, so the records count from 1 and the name two
        // lines down takes the same number.
        record->setSheetXH(QString::number(++n));
        record->setSheetName(QStringLiteral("表%1").arg(n));
        record->setQDType(QString::fromLatin1(s.kind));
        record->setRowsCount(QString::number(s.rows.size()));
        for (const QString& c : s.columns)
            record->FirstRowInfo()->Add(c);
        for (const QString& r : s.rows)
            record->FirstColumnInfo()->Add(r);
    }
    EXPECT_TRUE(xmlbind::saveXmlText(info->xml(), file, xmlbind::FileForm::readable()));
    return file;
}

// The row tags for valid data and for a row to skip; X also serves as the tag of an unused column.
const QString V = QStringLiteral("有效数据"), X = QStringLiteral("无效");

WorkbookBuilder templateBook()
{
    // Row 4 is a subtotal that the map tags invalid. Row 5 first gets an error value in D5, which
    // the later cell() call replaces before D5:D6 is merged. Row 6 is built from single cells and
    // has nothing in column F, so its serial number must read as empty.
    WorkbookBuilder book;
    book.sheet(QStringLiteral("分部分项"))
        .rows({{"序号", "项目编码", "项目名称", "项目特征", "计量单位", "备用序号"},
               {1, " 010101001001 ", "平整场地", "1.土壤类别：三类\n2.弃土运距：5km", "m2", "A1"},
               {2, "010101002001", "挖一般土方", Cv(), "m3", "A2"},
               {"小计", Cv(), Cv(), Cv(), Cv(), Cv()},
               {3, "010101003001", Cv(1234567.5).withFormat(QStringLiteral("General")), Cv::error(QStringLiteral("#DIV/0!")),
                Cv(), "A3"}})
        .cell(QStringLiteral("D5"), "特征合并")
        .merge(QStringLiteral("D5:D6"))
        .cell(QStringLiteral("A6"), 4)
        .cell(QStringLiteral("B6"), "010101004001");
    book.sheet(QStringLiteral("主要材料"))
        .rows({{"序号", "编码", "材料名称", "规格、型号及特殊要求", "单位"}, {1, "C01", "钢筋", "HRB400", "t"}});
    book.sheet(QStringLiteral("说明")).rows({{"说明"}});
    return book;
}

} // namespace

TEST(TemplateTables, CellRuleGoldenCases)
{
    // Row and column go in as the cell's own position and come back as the position to read. D4,
    // which is 4, 4, becomes B3, which is 3, 2.
    int row = 4, column = 4;
    EXPECT_TRUE(GetMergeAreaCell(row, column, QStringLiteral("$B$3:$D$5")));
    EXPECT_EQ(row, 3);
    EXPECT_EQ(column, 2);
    // Column 54 is BB, as 2 * 26 + 2. The area starts at BA, beyond AZ, so the row moves up to 3
    // but the column stays.
    row = 4, column = 54;
    EXPECT_TRUE(GetMergeAreaCell(row, column, QStringLiteral("$BA$3:$BC$5")));
    EXPECT_EQ(row, 3);
    EXPECT_EQ(column, 54) << "a column beyond AZ keeps its own column";
    // An address without a colon counts as an area of one cell. AZ is 26 + 26 = 52, the last
    // column that is still taken from the address.
    row = 7, column = 8;
    EXPECT_TRUE(GetMergeAreaCell(row, column, QStringLiteral("$AZ$2")));
    EXPECT_EQ(column, 52);
    EXPECT_FALSE(GetMergeAreaCell(row, column, QStringLiteral("B3")));
    // The column part can be read here but the row part cannot. Both variables must keep the
    // values of the previous call, so nothing may be stored before the whole address has been
    // understood.
    EXPECT_FALSE(GetMergeAreaCell(row, column, QStringLiteral("$B$x")));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 52);

    suite::test::ScratchDir dir;
    WorkbookBuilder builder;
    // Each cell from E1 to H1 would look different on screen from its stored value: too wide for
    // its column, an error, a percentage and a format that displays nothing.
    builder.sheet(QStringLiteral("模板"))
        .cell(QStringLiteral("B3"), "合并区域左上")
        .merge(QStringLiteral("B3:D5"))
        .cell(QStringLiteral("BA3"), "BA3 的文字")
        .cell(QStringLiteral("BB3"), "BB3 自己的文字")
        .merge(QStringLiteral("BA3:BC5"))
        .cell(QStringLiteral("E1"), Cv(1234567.5))
        .columnWidth(5, 2)
        .cell(QStringLiteral("F1"), Cv::formula(QStringLiteral("1/0"), Cv::error(QStringLiteral("#DIV/0!"))))
        .cell(QStringLiteral("G1"), Cv(0.5).withFormat(QStringLiteral("0%")))
        .cell(QStringLiteral("H1"), Cv(7).withFormat(QStringLiteral(";;;")));
    const QString file = dir.file(QStringLiteral("t.xlsx"));
    ASSERT_TRUE(builder.write(file));
    const ::workbook::Workbook book = ::workbook::XlsxReader::load(file);
    const ::workbook::Sheet& s = book.sheets.at(0);
    EXPECT_EQ(TemplateCellText(book, s, 4, 4), QStringLiteral("合并区域左上")) << "D4 inside B3:D5 reads B3";
    // 4, 54 is BB4. Its row goes up to 3 and its column stays, so the text comes from BB3 and not
    // from BA3, the corner of the merged area.
    EXPECT_EQ(TemplateCellText(book, s, 4, 54), QStringLiteral("BB3 自己的文字")) << "BB4 reads its own column's top row";
    EXPECT_EQ(TemplateCellText(book, s, 1, 5), QStringLiteral("1234567.5")) << "a number too wide for its column";
    EXPECT_EQ(TemplateCellText(book, s, 1, 6), QStringLiteral("#DIV/0!"));
    EXPECT_EQ(TemplateCellText(book, s, 1, 7), QStringLiteral("50%"));
    EXPECT_EQ(TemplateCellText(book, s, 1, 8), QStringLiteral("7")) << "a hidden value reads as its value";
    EXPECT_EQ(TemplateCellText(book, s, 9, 9), QString());
}

TEST(TemplateTables, FileToMemTableFromAnXlsxTemplate)
{
    suite::test::ScratchDir dir;
    const QString xlsx = dir.file(QStringLiteral("template.xlsx"));
    ASSERT_TRUE(templateBook().write(xlsx));
    // Two 序号 columns: the later one is read.
    const QString map = writeMap(dir.file(QStringLiteral("template.xml")),
                                 {{"0",
                                   {QStringLiteral("序号"), QStringLiteral("项目编码"), QStringLiteral("项目名称"),
                                    QStringLiteral("项目特征"), QStringLiteral("计量单位"), QStringLiteral("序号")},
                                   {X, V, V, X, V, V}},
                                  {"1",
                                   {QStringLiteral("序号"), QStringLiteral("编码"), QStringLiteral("材料名称"),
                                    QStringLiteral("无效"), QStringLiteral("单位")},
                                   {X, V}},
                                  {"3", {}, {}}});
    // The prompter is handed over to Prompter, and prompts remains as a plain pointer to it. It
    // must not be used once another instance has been set, so the messages are read before the
    // reset at the end.
    auto prompter = std::make_unique<platform::ScriptedPrompter>();
    platform::ScriptedPrompter* prompts = prompter.get();
    platform::Prompter::setInstance(std::move(prompter));

    TTemplateTables tables;
    ASSERT_EQ(tables.FileToMemTable(xlsx, map), 0);
    const std::vector<TemplateRow> items = tables.rows(TemplateTable::Fbfx);
    // Rows 2, 3, 5 and 6 are tagged valid; the header and the subtotal in row 4 are not.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].fld1, QStringLiteral("A1"));
    EXPECT_EQ(items[0].fld2, QStringLiteral("010101001001")) << "trimmed";
    EXPECT_EQ(items[0].fld4, QStringLiteral("1.土壤类别：三类\n2.弃土运距：5km"));
    // Empty after loading. The workbook check later sets it to 1 on template rows that the bid
    // has.
    EXPECT_EQ(items[0].fld6, QString());
    EXPECT_EQ(items[2].fld3, QStringLiteral("1234567.5"));
    EXPECT_EQ(items[2].fld4, QStringLiteral("特征合并"));
    EXPECT_EQ(items[3].fld4, QStringLiteral("特征合并")) << "D6 reads D5 of its merged area";
    EXPECT_EQ(items[3].fld1, QString());
    const std::vector<TemplateRow> materials = tables.rows(TemplateTable::Zycl);
    ASSERT_EQ(materials.size(), 1u);
    EXPECT_EQ(materials[0].fld2, QStringLiteral("C01"));
    EXPECT_EQ(materials[0].fld4, QString()) << "a column tagged 无效 reads as empty";
    EXPECT_EQ(tables.lookup(TemplateTable::Fbfx, QStringLiteral("010101002001"))->fld3, QStringLiteral("挖一般土方"));
    // The code is compared as plain text, so quotes in it have no meaning and no row matches.
    EXPECT_FALSE(tables.lookup(TemplateTable::Fbfx, QStringLiteral("x' OR '1'='1")).has_value());
    EXPECT_TRUE(prompts->messages().isEmpty());

    // -2 reads nothing (the workbook is not even a workbook), -3 likewise;
    // -1 (three worksheets, two records) and a template that cannot be read
    // too. Each leaves both tables empty: a later check never compares with
    // the rows of an earlier template.
    const QString junk = dir.file(QStringLiteral("junk.xls"));
    // The file begins with the signature of a zip archive, but no archive follows, so opening it
    // as a workbook raises an exception.
    suite::test::writeFile(junk, "PK\x03\x04 no workbook");
    const QString two = writeMap(dir.file(QStringLiteral("two.xml")), {{"0", {}, {}}, {"1", {}, {}}});
    // The calls are stored rather than run here, because each one needs freshly filled tables just
    // before it.
    const std::vector<std::pair<const char*, std::function<int()>>> failures = {
        {"-2", [&] { return tables.FileToMemTable(junk, dir.file(QStringLiteral("missing.xml"))); }},
        {"-3", [&] { return tables.FileToMemTable(dir.file(QStringLiteral("missing.xls")), map); }},
        {"-1", [&] { return tables.FileToMemTable(xlsx, two); }},
        {"raises", [&] {
             EXPECT_THROW(tables.FileToMemTable(junk, map), std::exception);
             return 0;
         }},
    };
    // Matched to the failures by position. The last 0 is only what the lambda returns after the
    // expected exception, not a result of FileToMemTable.
    const int expected[] = {-2, -3, -1, 0};
    for (size_t i = 0; i < failures.size(); ++i) {
        // Fills both tables again before each failure; without this the second failure would find
        // them empty already and prove nothing.
        ASSERT_EQ(tables.FileToMemTable(xlsx, map), 0);
        EXPECT_EQ(failures[i].second(), expected[i]) << failures[i].first;
        EXPECT_TRUE(tables.rows(TemplateTable::Fbfx).empty()) << failures[i].first;
        EXPECT_TRUE(tables.rows(TemplateTable::Zycl).empty()) << failures[i].first;
    }
    // One message for the whole loop: the mismatch in sheet counts is reported to the user, while
    // the other failures and the successful loads stay silent.
    EXPECT_EQ(prompts->messages(), QStringList{kTemplateMismatch});
    platform::Prompter::setInstance(nullptr);
}

TEST(TemplateTables, DuplicateCellsAndTheFindingLists)
{
    ::workbook::Sheet sheet;
    auto text = [](const char* t) {
        ::workbook::Cell c;
        c.kind = ::workbook::CellKind::Text;
        c.text = QString::fromUtf8(t);
        return c;
    };
    // Row and column count from 0 here, so this is the second worksheet row. Its A also stands in
    // the fourth row, whose invalid tag keeps the two from counting as a repeat.
    sheet.putCell(1, 1, text("A"));
    sheet.putCell(3, 1, text("A"));   // row 4 is not valid data
    sheet.putCell(4, 1, text("B"));
    // Rows 3 and 7 (0-based 2 and 6) empty, both valid.
    auto info = model::SheetInfo::NewSheetInfo();
    // The first Add makes the file entry, the second the sheet record in it.
    auto record = info->File()->Add()->Add();
    record->setSheetName(QStringLiteral("分部分项"));
    record->setSheetXH(QStringLiteral("1"));
    record->setRowsCount(QStringLiteral("8"));
    for (const QString& k : {X, V, V, X, V, X, V, V})
        record->FirstColumnInfo()->Add(k);

    TGCLQDJYJGTables tables;
    // An older finding, there to show whether a call keeps the list or clears it.
    tables.appendSjjy(kFindingWarning, QStringLiteral("旧"), QStringLiteral("旧的"), QStringLiteral("旧"));
    // With 0 as the fourth argument the list is kept, so the old finding stays in front. The valid
    // rows hold A, empty, B, empty, empty: the second empty value repeats the first, and the third
    // is no longer reported.
    EXPECT_EQ(CheckDuplicateCell(sheet, 1, record, 0, QStringLiteral("项目编码"), tables), 1);
    ASSERT_EQ(tables.sjjyMemTable.size(), 2u);
    // Refers to an element that the clearing call below removes, so it has to be read before that
    // call.
    const SjjyRecord& f = tables.sjjyMemTable.back();
    EXPECT_EQ(f.TSLX, kFindingError);
    EXPECT_EQ(f.SheetNa, QStringLiteral("分部分项_1"));
    EXPECT_EQ(f.NR, QStringLiteral("项目编码列不能有重复行，第7行和第3行重复。")) << "empty values count as equal";
    EXPECT_EQ(f.SM, QStringLiteral("请确认是否有误！"));

    // The same repeat, but 1 as the fourth argument empties the list before anything is added.
    EXPECT_EQ(CheckDuplicateCell(sheet, 1, record, 1, QStringLiteral("序号"), tables), 1);
    EXPECT_EQ(tables.sjjyMemTable.size(), 1u) << "cleared first";
    // Six rows leave A, empty and B as the valid values, and the second empty cell is now out of
    // reach.
    record->setRowsCount(QStringLiteral("6"));
    EXPECT_EQ(CheckDuplicateCell(sheet, 1, record, 1, QStringLiteral("序号"), tables), 0);
    // A row count that is no number gives no rows to compare and no finding. The list has still
    // been cleared, as the next check shows.
    record->setRowsCount(QStringLiteral("x"));
    EXPECT_EQ(CheckDuplicateCell(sheet, 1, record, 1, QStringLiteral("序号"), tables), 0);
    EXPECT_TRUE(tables.sjjyMemTable.empty());

    // Texts are cut to their widths in GBK bytes, never inside a character.
    tables.appendSjjy(QStringLiteral("错误错误错误"), QString(60, u'表'), QString(150, u'内'), QString(250, u's'));
    tables.appendWzxjy(QString(60, u'表'), QStringLiteral("n"), QStringLiteral("m"));
    const SjjyRecord& cut = tables.sjjyMemTable.back();
    // Six characters take 12 bytes and five are kept, a width of 10. The sheet name is cut at 100
    // bytes, and the last two texts at 200: 100 Chinese characters or 200 letters.
    EXPECT_EQ(cut.TSLX, QStringLiteral("错误错误错"));
    EXPECT_EQ(cut.SheetNa, QString(50, u'表'));
    EXPECT_EQ(cut.NR, QString(100, u'内'));
    EXPECT_EQ(cut.SM, QString(200, u's'));
    EXPECT_EQ(tables.wzxjyTable.back().SheetNa, QString(50, u'表'));
}
