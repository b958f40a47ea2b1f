// The sheet recognition of the import on generated sheets: each case is
// read by our reader, recognised, the sheet map written out and read back
// with xmllint --xpath.

#include "tests/workbook/WorkbookTestSupport.h"

#include "boq/workbook/SheetRecognition.h"
#include "common/workbook/XlsxReader.h"
#include "model/XmlFile.h"
#include "platform/Prompter.h"

using namespace workbook_test;
using namespace boq::workbook;

namespace {

// Carries the outcome out of recognise() by value, because the checker and the prompter it was
// read from are gone by the time the tests compare.
struct Recognised {
    bool ok = false;
    QStringList messages;
    QString mapFile;   // empty when the map was dropped
};

// One sheet of the kind, recognised as the import recognises it.
Recognised recognise(const QString& kind, const std::vector<std::vector<Cv>>& rows, int firstRow,
                     const suite::test::ScratchDir& dir, const QString& name)
{
    WorkbookBuilder builder;
    builder.sheet(QStringLiteral("清单")).rows(rows, firstRow);
    // The name becomes the stem of both the workbook and the map written later, so two calls
    // sharing a directory need different names to keep their files apart.
    const QString file = dir.file(name + QStringLiteral(".xlsx"));
    EXPECT_TRUE(builder.write(file));
    const ::workbook::Workbook book = ::workbook::XlsxReader::load(file);
    // This is a reference into book, so book has to stay alive until recognition is done.
    const ::workbook::Sheet& sheet = book.sheets.at(0);

    // The raw pointer is kept because ownership moves into the prompter instance, and the messages
    // are still needed afterwards. They have to be copied out before the instance is replaced, as
    // prompts owns nothing.
    auto prompter = std::make_unique<platform::ScriptedPrompter>();
    platform::ScriptedPrompter* prompts = prompter.get();
    platform::Prompter::setInstance(std::move(prompter));
    SheetChecker checker;
    checker.InitSheetCaptionLists();
    checker.checkerCreated();
    // The file node is added first, then the entry list is refreshed, and only then is
    // SheetFileEntry used to add the sheet record.
    checker.SheetInfo->File()->Add();
    checker.refreshSheetFileEntry();
    // This is the first entry, so it goes with index 0 passed to FillCellTable and RecognizeSheet
    // below. Its counts are stored as text and come from the sheet as read back, not from the rows
    // passed in.
    auto record = checker.SheetFileEntry->Add();
    record->setSheetXH(QStringLiteral("1"));
    record->setSheetName(sheet.name);
    record->setColumnsCount(QString::number(sheet.columnCount()));
    record->setRowsCount(QString::number(sheet.rowCount()));
    record->setQDType(kind);
    EXPECT_TRUE(FillCellTable(checker, 0, sheet));

    Recognised out;
    out.ok = RecognizeSheet(checker, 0);
    out.messages = prompts->messages();
    platform::Prompter::setInstance(nullptr);
    // A null SheetInfo means that recognition dropped the map. Nothing is written then and mapFile
    // stays empty, which is what the missing key column case checks.
    if (checker.SheetInfo) {
        out.mapFile = dir.file(name + QStringLiteral(".xml"));
        EXPECT_TRUE(xmlbind::saveXmlText(checker.SheetInfo->xml(), out.mapFile, xmlbind::FileForm::readable()));
    }
    return out;
}

QString xpath(const QString& file, const QString& expr)
{
    return xpathString(suite::test::readFile(file), expr);
}

// The list's NR texts joined by ",".
QString list(const QString& file, const char* element)
{
    const QString path = QStringLiteral("//Sheet[1]/%1/NR").arg(QLatin1String(element));
    const int n = xpath(file, QStringLiteral("count(%1)").arg(path)).toInt();
    // Covers an absent or empty list, and also a count that does not parse, since toInt() gives 0
    // for it. Without this return, removeLast() would run on an empty list.
    if (n == 0)
        return {};
    // Builds one concat() call so that a single query fetches the whole list. Two entries give
    // concat(p[1],',',p[2], ''), after the separator behind the last entry is removed. The closing
    // '' adds no text but keeps the call legal for a single entry, because concat() needs at least
    // two arguments.
    QStringList parts;
    for (int i = 1; i <= n; ++i)
        parts << QStringLiteral("%1[%2]").arg(path).arg(i) << QStringLiteral("','");
    parts.removeLast();
    return xpath(file, QStringLiteral("concat(%1, '')").arg(parts.join(QLatin1Char(','))));
}

// The two row kind texts expected in FirstColumnInfo. They are narrow UTF-8 literals, so they are
// converted with fromUtf8 before comparing.
const char* const kValid = "有效数据";
const char* const kInvalid = "无效";

} // namespace

// Runs a table of sheets through recognise() and compares chosen leaves, the row kinds and, where
// given, the labels of each written map. After the table it checks the refusal of a sheet without
// its key column and the wording of that message.
TEST(SheetRecognition, EdgeCasesOfTheImport)
{
    SUITE_REQUIRE_TOOL("xmllint");
    suite::test::ScratchDir dir;
    const QString code10 = QStringLiteral("0101010010"), code9 = QStringLiteral("010101001");
    struct Case {
        const char* what;
        // Stored as the record's QDType. The leaves of the cases sit under FBFXInfo for "0",
        // ZYCLInfo for "1" and CSXMInfo for "2".
        const char* kind;
        std::vector<std::vector<Cv>> rows;
        // One-based sheet row on which the first of the rows is placed.
        int firstRow;
        std::vector<std::pair<const char*, const char*>> leaves;   // path below Sheet[1], text
        // One kind for each sheet row counted from row 1, including the blank rows above firstRow.
        // With firstRow 3, two header rows and one data row give five entries, of which only the
        // fifth is valid.
        QString rowKinds;
        QString labels;   // "" when not checked
    };
    const QString v = QString::fromUtf8(kValid), x = QString::fromUtf8(kInvalid);
    // Joins with the same comma as list(), so both sides compare as plain strings.
    auto kinds = [](std::initializer_list<QString> k) { return QStringList(k).join(u','); };
    // Column leaves are one-based, and a missing 序号 column reads "0". A data row counts as valid
    // only when both its sequence and its key cell qualify: "1" and "12" pass, while "1.1", "1 2",
    // a blank and the number 1.1 do not. In the case with the note, 序号 is found in column 3, where
    // the data row has no cell, so no row is valid. In the shared caption case column 2 serves
    // both name and code, and its label is 材料名称, the earlier caption.
    const std::vector<Case> cases = {
        {"spaced 项目编码; codes of 9 and 10 characters", "0",
         {{"序 号", "项 目 编 码", "项目名称"}, {1, code10, "平整场地"}, {2, code9, "挖土方"}}, 1,
         {{"FBFXInfo/XHSZL", "1"}, {"FBFXInfo/XMBMSZL", "2"}, {"FBFXInfo/XMMCSZL", "3"}, {"FBFXInfo/ZGJSZL", "0"},
          {"FBFXInfo/HH", "1"}, {"FBFXInfo/SJKSH", "1"}, {"ZHbz", "1"}},
         kinds({x, v, x}), QStringLiteral("序号,项目编码,项目名称")},
        {"a caption with a remark behind it", "0",
         {{"序号", "项目编码（12位）"}, {1, code10}}, 1, {{"FBFXInfo/XMBMSZL", "2"}}, kinds({x, v}), {}},
        {"a header split by a line break and a full-width blank", "0",
         {{"序号", "项目\n编码", "计量　单位"}, {1, code10, "m3"}}, 1,
         {{"FBFXInfo/XMBMSZL", "2"}, {"FBFXInfo/JLDWSZL", "3"}}, kinds({x, v}), {}},
        {"材料编码 is found for 编码", "1",
         {{"序号", "材料名称", "材料编码", "单位"}, {1, "钢筋", "C01", "t"}, {2, "水泥", "", "t"}}, 1,
         {{"ZYCLInfo/CLBMSZL", "3"}, {"ZYCLInfo/CLMCSZL", "2"}, {"ZYCLInfo/DWSZL", "4"}, {"ZYCLInfo/GGSZL", ""}},
         kinds({x, v, x}), QStringLiteral("序号,材料名称,编码,单位")},
        {"a note above the header that mentions 序号 wins", "0",
         {{"", "", "注：序号按清单顺序"}, {"序号", "项目编码"}, {1, code10}}, 1,
         {{"FBFXInfo/XHSZL", "3"}, {"FBFXInfo/XMBMSZL", "2"}, {"FBFXInfo/HH", "2"}, {"FBFXInfo/SJKSH", "2"}},
         kinds({x, x, x}), {}},
        {"a header of two rows", "0",
         {{"序号", "项目编码"}, {"", "", "", "", "", "", "", "", "暂估价"}, {1, code10}}, 3,
         {{"FBFXInfo/HH", "4"}, {"FBFXInfo/SJKSH", "4"}, {"FBFXInfo/ZGJSZL", "9"}}, kinds({x, x, x, x, v}), {}},
        {"sequence texts", "0",
         {{"序号", "项目编码"}, {"1", code10}, {"12", code10}, {"1.1", code10}, {"1 2", code10}, {Cv(), code10},
          {1.1, code10}},
         1, {}, kinds({x, v, v, x, x, x, x}), {}},
        {"no 序号 column", "0",
         {{"项目编码", "项目名称"}, {code10, "平整场地"}}, 1, {{"FBFXInfo/XHSZL", "0"}}, kinds({x, x}),
         QStringLiteral("项目编码,项目名称")},
        {"one column found for two captions carries the earlier", "1",
         {{"序号", "材料名称及编码", "单位"}, {1, "钢筋C01", "t"}}, 1,
         {{"ZYCLInfo/CLMCSZL", "2"}, {"ZYCLInfo/CLBMSZL", "2"}}, kinds({x, v}), QStringLiteral("序号,材料名称,单位")},
        {"measures", "2",
         {{"序号", "项目名称", "计算基础", "费率（%）", "金额（元）"}, {1, "安全文明施工费", "分部分项合计", 2.5, 1000}}, 1,
         {{"CSXMInfo/XMMCSZL", "2"}, {"CSXMInfo/JESZL", "5"}, {"CSXMInfo/FLSZL", "4"}}, kinds({x, v}),
         QStringLiteral("序号,项目名称,计算基础,费率（%）,金额（元）")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Recognised r = recognise(QString::fromLatin1(c.kind), c.rows, c.firstRow, dir, QStringLiteral("case%1").arg(n++));
        // A failed ASSERT leaves the whole test, so the later cases and the message checks below
        // do not run either. The EXPECT checks further down let the loop go on.
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(r.messages.isEmpty()) << qPrintable(r.messages.join(u'\n'));
        ASSERT_FALSE(r.mapFile.isEmpty());
        for (const auto& [path, text] : c.leaves) {
            EXPECT_EQ(xpath(r.mapFile, QStringLiteral("//Sheet[1]/%1").arg(QLatin1String(path))), QString::fromUtf8(text))
                << path;
        }
        EXPECT_EQ(list(r.mapFile, "FirstColumnInfo"), c.rowKinds);
        if (!c.labels.isEmpty()) {
            EXPECT_EQ(list(r.mapFile, "FirstRowInfo"), c.labels);
        }
    }

    // A missing key column stops the import with its message and no map.
    const Recognised measures = recognise(QStringLiteral("2"), {{"序号", "计算基础", "金额（元）"}, {1, "a", 5}}, 1, dir,
                                          QStringLiteral("nokey"));
    EXPECT_FALSE(measures.ok);
    EXPECT_TRUE(measures.mapFile.isEmpty());
    // The sheet name in the text is the one recognise() gives to every generated sheet.
    EXPECT_EQ(measures.messages,
              QStringList{QStringLiteral("工作表：\"清单\"被指定为措施费,措施费清单文件中必须存在列名称为：\"项目名称\"的列，"
                                         "请设置项目名称列的列标题为：项目名称！")});
    EXPECT_EQ(keyColumnMessage(QStringLiteral("表1"), 0),
              QStringLiteral("工作表：\"表1\"被指定为分部分项,分部分项清单文件中必须存在列名称为：\"项目编码\"的列，"
                             "请设置项目编码列的列标题为：项目编码！"));
}

// Calls FillRowKinds and FillCellTable directly on hand-built models, without a workbook file, to
// pin down their limits: no cells, no key column, other kinds, the highest table index and the
// last cell of the format.
TEST(SheetRecognition, RowKindsOfAnEmptySheetAndOtherKinds)
{
    SheetChecker checker;
    checker.InitSheetCaptionLists();
    auto info = model::SheetInfo::NewSheetInfo();
    auto sheet = info->File()->Add()->Add();
    sheet->setQDType(QStringLiteral("0"));
    sheet->FBFXInfo()->setXMBMSZL(QStringLiteral("2"));
    sheet->FBFXInfo()->setSJKSH(QStringLiteral("0"));
    // With no cells and no row count set, the list still gets one invalid entry instead of staying
    // empty.
    const SheetCellTable empty;
    EXPECT_TRUE(FillRowKinds(checker, empty, sheet));
    ASSERT_EQ(sheet->FirstColumnInfo()->Count(), 1);
    EXPECT_EQ(sheet->FirstColumnInfo()->Item(0), QString::fromUtf8(kInvalid));

    // Without a key column every row of the sheet is invalid.
    auto keyless = info->File()->Item(0)->Add();
    keyless->setQDType(QStringLiteral("1"));
    keyless->setRowsCount(QStringLiteral("3"));
    EXPECT_TRUE(FillRowKinds(checker, empty, keyless));
    EXPECT_EQ(keyless->FirstColumnInfo()->Count(), 3);

    // Kind "3" is accepted but gets no row kinds, whereas a kind that is not a number makes the
    // call return false.
    auto other = info->File()->Item(0)->Add();
    other->setQDType(QStringLiteral("3"));
    EXPECT_TRUE(FillRowKinds(checker, empty, other));
    EXPECT_EQ(other->FirstColumnInfo()->Count(), 0);
    other->setQDType(QStringLiteral("x"));
    EXPECT_FALSE(FillRowKinds(checker, empty, other));

    // Cell tables: one record per cell that holds a text, uncut; the empty
    // rest of the used area takes none.
    ::workbook::Sheet s;
    ::workbook::Cell long200;
    long200.kind = ::workbook::CellKind::Text;
    long200.text = QString(300, u'长');
    // putCell counts from zero and the records count from one, so this cell becomes HH 2, LH 3.
    // The ID numbers cells row by row across the used width: one full row of 3 columns plus column
    // 3 gives 6.
    s.putCell(1, 2, long200);
    s.putCell(0, 1, ::workbook::Cell());   // present, empty
    // 100 is the highest index accepted, and 101 is refused.
    ASSERT_TRUE(FillCellTable(checker, 100, s));
    EXPECT_FALSE(FillCellTable(checker, 101, s));
    const SheetCellTable& t = *checker.SheetCellTables[100];
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].ID, 6);
    EXPECT_EQ(t[0].HH, 2);
    EXPECT_EQ(t[0].LH, 3);
    EXPECT_EQ(t[0].NR.size(), 300);

    // The far corner of the format: one record, its number past 32 bits.
    ::workbook::Sheet corner;
    ::workbook::Cell text;
    text.kind = ::workbook::CellKind::Text;
    text.text = QStringLiteral("末格");
    corner.putCell(::workbook::kMaxRows - 1, ::workbook::kMaxColumns - 1, text);
    ASSERT_TRUE(FillCellTable(checker, 99, corner));
    const SheetCellTable& far = *checker.SheetCellTables[99];
    ASSERT_EQ(far.size(), 1u);
    // The cast comes before the multiplication so that the product is computed in 64 bits. The
    // last cell's ID equals the number of cells, as numbering starts at 1.
    EXPECT_EQ(far[0].ID, qint64(::workbook::kMaxRows) * ::workbook::kMaxColumns);
    EXPECT_EQ(far[0].HH, ::workbook::kMaxRows);
    EXPECT_EQ(far[0].LH, ::workbook::kMaxColumns);
}

// Row kinds over a table with rows that hold no cell: each such row is one
// invalid row, and the sheet's rows past the table's last one are counted.
TEST(SheetRecognition, RowKindsSkipNoRowOfASparseTable)
{
    SheetChecker checker;
    checker.InitSheetCaptionLists();
    auto info = model::SheetInfo::NewSheetInfo();
    auto sheet = info->File()->Add()->Add();
    sheet->setQDType(QStringLiteral("0"));
    sheet->FBFXInfo()->setXHSZL(QStringLiteral("1"));
    sheet->FBFXInfo()->setXMBMSZL(QStringLiteral("2"));
    sheet->FBFXInfo()->setSJKSH(QStringLiteral("1"));
    // One row more than the table reaches, as its last cells are in row 6.
    sheet->setRowsCount(QStringLiteral("7"));
    // Fields are ID, HH, LH and NR. The IDs follow a width of two columns, so row 3, column 1 is 2
    // * 2 + 1 = 5. Rows 2, 4 and 5 have no record.
    const SheetCellTable table = {
        {1, 1, 1, QStringLiteral("序号")},       {2, 1, 2, QStringLiteral("项目编码")},
        {5, 3, 1, QStringLiteral("1")},          {6, 3, 2, QStringLiteral("010101001001")},
        {11, 6, 1, QStringLiteral("2")},         {12, 6, 2, QStringLiteral("010101001002")},
    };
    ASSERT_TRUE(FillRowKinds(checker, table, sheet));
    QStringList kinds;
    for (int i = 0; i < sheet->FirstColumnInfo()->Count(); ++i)
        kinds << sheet->FirstColumnInfo()->Item(i);
    const QString v = QString::fromUtf8(kValid), x = QString::fromUtf8(kInvalid);
    // Row 1 is the header, rows 3 and 6 hold a sequence number and a code, rows 2, 4 and 5 are the
    // gaps, and row 7 comes from the row count alone.
    EXPECT_EQ(kinds, (QStringList{x, x, v, x, x, v, x}));
}
