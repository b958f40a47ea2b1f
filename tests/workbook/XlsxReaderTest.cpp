// The .xlsx reader on workbooks written by the test builder: what the model
// holds, strict packages read as transitional ones do, and outside input
// that fails is a load error naming the part, never a half-read workbook.

#include "tests/workbook/WorkbookTestSupport.h"

#include "common/workbook/CellText.h"
#include "common/workbook/XlsxReader.h"
#include "tests/zip/RawZip.h"

#include <QFile>

using namespace workbook;
using namespace workbook_test;

namespace {

WorkbookBuilder sampleBook()
{
    // The formula D2*2 is stored once, in E2, and E3 and E4 only point to it. The dimension claims
    // A1:B2 although cells reach F6. columnWidth counts columns from 1 here, so column 2 is the
    // one the model calls 1.
    WorkbookBuilder book;
    book.sheet(QStringLiteral("分部分项"))
        .rows({{"序号", "项目编码", "项目名称", "工程量", "合价"},
               {1, "010101001001", Cv::rich({QStringLiteral("平整"), QStringLiteral("场地")}), 12.5,
                Cv::sharedFormula(0, QStringLiteral("E2:E4"), QStringLiteral("D2*2"), 25)},
               {2, "010101002001", Cv::inlineText(QStringLiteral(" 挖土方 ")), 0.1, Cv::sharedTakes(0, 0.2)},
               {3, "a_x0009_b_x005F_x0041_", Cv::boolean(true), Cv::error(QStringLiteral("#N/A")),
                Cv::sharedTakes(0, Cv::error(QStringLiteral("#VALUE!")))}})
        .cell(QStringLiteral("F6"), Cv::formula(QStringLiteral("\"合计\"&SUM(E2:E4)"), Cv(QStringLiteral("合计25.2"))))
        .cell(QStringLiteral("A6"), Cv(45292).withFormat(QStringLiteral("yyyy-mm-dd")))
        .merge(QStringLiteral("B5:D5"))
        .columnWidth(2, 30)
        .dimension(QStringLiteral("A1:B2"));
    // The two further sheets differ in how deeply they are hidden. The third also serves the
    // bad-input test as the later sheet with a broken shared string.
    book.sheet(QStringLiteral("隐藏")).state(WorkbookBuilder::State::Hidden).rows({{"h"}});
    book.sheet(QStringLiteral("深藏")).state(WorkbookBuilder::State::VeryHidden).rows({{"v"}});
    return book;
}

} // namespace

TEST(XlsxReader, ReadsSheetsCellsFormulasAndAreas)
{
    suite::test::ScratchDir dir;
    const QString file = dir.file(QStringLiteral("book.xlsx"));
    ASSERT_TRUE(sampleBook().date1904().write(file));
    const Workbook book = XlsxReader::load(file);

    // Stops the test here on a wrong count, since the lines below index the sheets directly.
    ASSERT_EQ(book.sheets.size(), 3u);
    EXPECT_EQ(book.sheets[0].name, QStringLiteral("分部分项"));
    EXPECT_EQ(book.sheets[0].partName, QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_EQ(book.sheets[1].state, SheetState::Hidden);
    EXPECT_EQ(book.sheets[2].state, SheetState::VeryHidden);
    // Hidden and very hidden sheets count as worksheets too.
    EXPECT_EQ(book.worksheetCount(), 3);
    EXPECT_TRUE(book.date1904);

    const Sheet& s = book.sheets[0];
    // Row 6 and column F come from the cells A6 and F6; taken from the dimension A1:B2, both
    // counts would be 2.
    EXPECT_EQ(s.rowCount(), 6) << "a stale dimension is ignored";
    EXPECT_EQ(s.columnCount(), 6);
    struct Expect {
        const char* ref;
        const char* data;      // GetCellData
        const char* formula;   // "-" for none
    };
    // In B4, _x0009_ becomes a tab and _x005F_ an underscore, and the x0041_ behind it stays as it
    // is: decoding a second time would turn _x0041_ into A. E3 and E4 show D2*2 moved down by one
    // and two rows.
    const Expect cells[] = {
        {"C2", "平整场地", "-"},               // rich-text runs joined
        {"C3", " 挖土方 ", "-"},               // inline string, blanks kept
        {"B4", "a\tb_x0041_", "-"},             // escapes decoded, an escaped underscore kept
        {"C4", "TRUE", "-"},
        {"D4", "#N/A", "-"},
        {"D3", "0.1", "-"},
        {"E2", "25", "D2*2"},
        {"E3", "0.2", "D3*2"},                 // a shared formula taken without text
        {"E4", "#VALUE!", "D4*2"},
        {"F6", "合计25.2", "\"合计\"&SUM(E2:E4)"},
        {"A6", "45292", "-"},
        {"F1", "", "-"},
    };
    for (const Expect& e : cells) {
        int row = 0, column = 0;
        // The row and column come back counted from 0. GetCellData takes the column first, cell()
        // the row first.
        ASSERT_TRUE(parseCellReference(QString::fromLatin1(e.ref), &row, &column));
        EXPECT_EQ(GetCellData(s, column, row), QString::fromUtf8(e.data)) << e.ref;
        const Cell* c = s.cell(row, column);
        // F1 was never written, so the pointer is tested before the cell is looked at.
        const QString formula = c && c->hasFormula ? c->formula : QStringLiteral("-");
        EXPECT_EQ(formula, QString::fromUtf8(e.formula)) << e.ref;
    }
    // A6 holds 45292, which is 2024-01-01 when days are counted in the 1900 system. The 1904
    // system lies 1462 days later, which gives 2028-01-02.
    EXPECT_EQ(ShownCellText(book, s, 5, 0), QStringLiteral("2028-01-02")) << "1904 dates";
    ASSERT_EQ(s.mergedAreas.size(), 1u);
    // The merged area B5:D5 is row 4, columns 1 to 3: D5 is its last cell and A5 lies just
    // outside. The result must point at the sheet's own entry, not at an equal copy.
    EXPECT_EQ(s.mergedAreaAt(4, 3), &s.mergedAreas[0]);
    EXPECT_EQ(s.mergedAreaAt(4, 0), nullptr);
    EXPECT_DOUBLE_EQ(s.columnWidth(1), 30);
    // Column A was given no width of its own and falls back to the sheet's default, as row 4 does
    // below with a height of 15.
    EXPECT_DOUBLE_EQ(s.columnWidth(0), s.defaultColumnWidth);
    EXPECT_DOUBLE_EQ(s.rowHeight(3), 15);

    // The same book with the strict namespaces reads the same.
    const QString strictFile = dir.file(QStringLiteral("strict.xlsx"));
    // Only the strict() call differs from the first book, so a difference in states or cell data
    // comes from the namespaces.
    ASSERT_TRUE(sampleBook().date1904().strict().write(strictFile));
    const Workbook strict = XlsxReader::load(strictFile);
    ASSERT_EQ(strict.sheets.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(strict.sheets[i].state, book.sheets[i].state);
        book.sheets[i].forEachCell([&](int row, int column, const Cell&) {
            EXPECT_EQ(GetCellData(strict.sheets[i], column, row), GetCellData(book.sheets[i], column, row));
        });
    }
}

namespace {

// Writes the parts as a package and reads it both ways: the model's load
// and the Excel import's compact one.
QString writeParts(suite::test::ScratchDir& dir, const QString& name, const std::map<QString, QByteArray>& parts)
{
    // Packs each part as one entry, in the order of the map's names, and hands back the path;
    // reading is left to the caller. A failed write is recorded, but the path is returned all the
    // same.
    std::vector<suite::test::RawEntry> entries;
    for (const auto& [part, bytes] : parts)
        entries.push_back({part.toUtf8(), bytes});
    const QString file = dir.file(name);
    EXPECT_TRUE(suite::test::writeRawZip(file, entries));
    return file;
}

// Every worksheet cell of the model as the compact sheet gives it back;
// "" when they agree.
std::string compactDiffers(const Workbook& model, const CompactWorkbook& compact)
{
    // Checked first because the loop uses one index for the sheets of both.
    if (compact.worksheetCount() != model.worksheetCount())
        return "worksheet counts differ";
    for (int i = 0; i < model.worksheetCount(); ++i) {
        const Sheet& m = *model.worksheet(i);
        const CompactSheet& c = *compact.worksheet(i);
        // Of the merged areas only the number is compared here.
        if (c.name != m.name || c.rowCount() != m.rowCount() || c.columnCount() != m.columnCount()
            || c.mergedAreas.size() != m.mergedAreas.size())
            return "sheet " + m.name.toStdString() + " differs in its frame";
        std::string out;
        m.forEachCell([&](int row, int column, const Cell& cell) {
            Cell got;
            // The walk over the cells is not broken off from in here, so once a difference is
            // noted the remaining calls return at once and the first one is kept.
            if (!out.empty())
                return;
            // cell() fills got and returns false when the compact sheet has nothing there. Numbers
            // are compared exactly, without a tolerance, and the formula text is not part of the
            // comparison.
            if (!c.cell(row, column, &got) || got.kind != cell.kind || got.number != cell.number
                || got.text != cell.text || got.style != cell.style
                || ShownCellText(compact.book, got) != ShownCellText(model, m, row, column))
                out = cellReference(row, column).toStdString() + " of " + m.name.toStdString();
        });
        if (!out.empty())
            return out;
        // The other direction: the walk above sees only cells the model has. The bounds are
        // inclusive, so one row and one column past the frame are probed as well.
        for (int row = 0; row <= m.rowCount(); ++row)
            for (int column = 0; column <= m.columnCount(); ++column) {
                Cell got;
                if (!m.cell(row, column) && c.cell(row, column, &got))
                    return "a cell the model lacks at " + cellReference(row, column).toStdString();
            }
    }
    return {};
}

} // namespace

// The parts the reader walks in one pass of the check's parser, as a tree
// reads them: a value's first text, the last of repeated children, rich
// text without its phonetic runs, references in texts and attributes,
// prefixed names, cells out of order and given twice.
TEST(XlsxReader, OnePassReadsPartsAsTheTreeDoes)
{
    suite::test::ScratchDir dir;
    // The builder supplies a valid package around the three parts written by hand below.
    WorkbookBuilder one;
    one.sheet(QStringLiteral("分部分项")).rows({{"x"}});
    std::map<QString, QByteArray> parts = one.parts();
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    // A cell names its entry by position, counted from 0, and A1 to G1 use entries 1 to 7. An
    // entry put in before them would shift what those cells show.
    parts[QStringLiteral("xl/sharedStrings.xml")] =
        "<?xml version=\"1.0\"?><sst " + ns + "><si><t>甲</t></si>"
        "<si><r><t>乙</t></r><r><rPr/><t xml:space=\"preserve\"> 丙</t><t>second t</t></r><rPh><t>ピン</t></rPh></si>"
        "<si><t>a&amp;b &lt;c&gt; _x000D_</t></si><si><t><![CDATA[cd<ata]]>after</t></si>"
        "<si><t>before<!--note-->after</t></si><si>  <t> </t>  </si><si><t/></si><si><t>x</t><t>y</t></si></sst>";
    // A cell's s attribute is a position in cellXfs: style 1 leads to the custom format 164 and
    // style 2 to format 10, the built-in percentage with two decimals.
    parts[QStringLiteral("xl/styles.xml")] =
        "<?xml version=\"1.0\"?><styleSheet " + ns + "><numFmts><numFmt numFmtId=\"164\" "
        "formatCode=\"&quot;￥&quot;#,##0.00;[Red]\\-&amp;0\"/></numFmts><cellXfs><xf numFmtId=\"0\"/>"
        "<xf numFmtId=\"164\"/><xf numFmtId=\"10\"/></cellXfs></styleSheet>";
    // The elements carry a prefix, so matching on bare names would find nothing. Row 4 gives B4
    // before A4, then B4 again, and also holds a cell that calls itself A6. The last row has no
    // number and its cells no references, so their places follow from what came before.
    parts[QStringLiteral("xl/worksheets/sheet1.xml")] =
        "<?xml version=\"1.0\"?><x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<x:sheetFormatPr baseColWidth=\"9\"/><x:sheetData>"
        "<x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>1</x:v></x:c><x:c r=\"B1\" t=\"s\"><x:v> 2 </x:v></x:c>"
        "<x:c r=\"C1\" t=\"s\"><x:v>3</x:v></x:c><x:c r=\"D1\" t=\"s\"><x:v>4</x:v></x:c>"
        "<x:c r=\"E1\" t=\"s\"><x:v>5</x:v></x:c><x:c r=\"F1\" t=\"s\"><x:v>6</x:v></x:c>"
        "<x:c r=\"G1\" t=\"s\"><x:v>7</x:v></x:c></x:row>"
        "<x:row r=\"2\"><x:c r=\"A2\" s=\"1\"><x:v>1234.5</x:v></x:c><x:c r=\"B2\" s=\" 0x2\"><x:v> 7 </x:v>"
        "<x:v>8</x:v></x:c><x:c r=\"C2\"><x:v><!--n-->9</x:v></x:c><x:c r=\"D2\"><x:v><![CDATA[10]]>11</x:v></x:c>"
        "<x:c r=\"E2\" t=\"inlineStr\"><x:is><x:t>行</x:t><x:r><x:t>内</x:t></x:r></x:is></x:c>"
        "<x:c r=\"F2\" t=\"str\"><x:v>s_x0009_t</x:v></x:c><x:c r=\"G2\" t=\"e\"><x:v> #DIV/0! </x:v></x:c></x:row>"
        "<x:row r=\"4\"><x:c r=\"B4\"><x:v>1</x:v></x:c><x:c r=\"A4\"><x:v>2</x:v></x:c>"
        "<x:c r=\"B4\"><x:v>3</x:v></x:c><x:c r=\"A6\" t=\"b\"><x:v>true</x:v></x:c></x:row>"
        "<x:row><x:c/><x:c t=\"n\"><x:v>5e3</x:v></x:c></x:row></x:sheetData>"
        "<x:mergeCells><x:mergeCell ref=\"D9:C8\"/></x:mergeCells></x:worksheet>";
    const QString file = writeParts(dir, QStringLiteral("edges.xlsx"), parts);
    const Workbook model = XlsxReader::load(file);
    const Sheet& s = model.sheets[0];
    struct Expect {
        const char* ref;
        const char* shown;
    };
    // B2 has two v elements, and the last one, 8, shows as 800.00% under style 2, which is written
    // as " 0x2" and read as a hexadecimal number. C2 and D1 differ in where the comment stands:
    // before the first text it is passed over, after it the text ends there. The last row follows
    // row 4, not the stray A6, so its second cell is B5.
    const Expect cells[] = {
        {"A1", "乙 丙"},          // runs joined, the run's second t and the phonetic run left out
        {"B1", "a&b <c> \r"},    // references and escapes decoded
        {"C1", "cd<ata"},         // the first text a CDATA section
        {"D1", "before"},         // a comment ends the first text
        {"E1", " "},
        {"F1", ""},
        {"G1", "xy"},
        {"A2", "￥1,234.50"},     // the format's quotes and ampersand from their references
        {"B2", "800.00%"},        // the last value; the style by pugixml's number rules
        {"C2", "9"},
        {"D2", "10"},
        {"E2", "行内"},
        {"F2", "s\tt"},
        {"G2", "#DIV/0!"},
        {"A4", "2"},
        {"B4", "3"},              // given twice: the later one
        {"A6", "TRUE"},           // out of order: in its place
        {"B5", "5000"},           // a row without its number follows the last row element
    };
    for (const Expect& e : cells) {
        int row = 0, column = 0;
        ASSERT_TRUE(parseCellReference(QString::fromLatin1(e.ref), &row, &column));
        EXPECT_EQ(ShownCellText(model, s, row, column), QString::fromUtf8(e.shown)) << e.ref;
    }
    // A5 is the bare c element of the row without a number: it has neither value nor reference,
    // yet the model must keep it.
    EXPECT_NE(s.cell(4, 0), nullptr) << "an empty cell is still there";
    // The part gives only baseColWidth 9 and no default width, so the reader has to derive 9.43
    // itself.
    EXPECT_DOUBLE_EQ(s.defaultColumnWidth, 9.43);
    ASSERT_EQ(s.mergedAreas.size(), 1u);
    // The area is written backwards as D9:C8. Its corners are put in order: the first row is 8,
    // index 7, and the last column is D, index 3.
    EXPECT_EQ(s.mergedAreas[0].firstRow, 7);
    EXPECT_EQ(s.mergedAreas[0].lastColumn, 3);
    // The odd cases above must come out alike in the compact read, not only in the model.
    EXPECT_EQ(compactDiffers(model, CompactWorkbook::load(file)), std::string());

    // The sample book and a large generated one read alike both ways.
    for (const auto& [name, book] : {std::pair{QStringLiteral("sample.xlsx"), sampleBook()}}) {
        const QString f = dir.file(name);
        ASSERT_TRUE(book.write(f));
        EXPECT_EQ(compactDiffers(XlsxReader::load(f), CompactWorkbook::load(f)), std::string()) << name.toStdString();
    }
    WorkbookBuilder large;
    std::vector<std::vector<Cv>> rows;
    // There is no header row, so item i lies in row i + 1. For i = 4 that is row 5, with 1 in D5,
    // the formula D5*2 and its cached value 2.
    for (int i = 0; i < 60000; ++i)
        rows.push_back({i + 1, QStringLiteral("0101%1").arg(i, 8, 10, QLatin1Char('0')), Cv::inlineText(QStringLiteral("项目%1").arg(i)),
                        i * 0.25, Cv::formula(QStringLiteral("D%1*2").arg(i + 1), Cv(i * 0.5))});
    large.sheet(QStringLiteral("分部分项")).rows(rows);
    const QString big = dir.file(QStringLiteral("large.xlsx"));
    ASSERT_TRUE(large.write(big));
    EXPECT_EQ(compactDiffers(XlsxReader::load(big), CompactWorkbook::load(big)), std::string());
}

TEST(XlsxReader, BadInputIsALoadErrorNamingThePart)
{
    suite::test::ScratchDir dir;
    const QString sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
    // Leaves the worksheet element open; each case that uses it adds the content and, unless it is
    // meant to be malformed, the closing tag.
    const QByteArray head = "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    struct Case {
        const char* what;
        // Works on a complete set of the sample's parts, so a case states only what it breaks.
        std::function<void(std::map<QString, QByteArray>&)> change;
        QString part;
        QString reason = {};   // a text the reason holds, when it matters
    };
    // The limits are missed by one: row 1048577 follows the last row, 1048576, and XFE is column
    // 16385, after the last column XFD. The blanks of the first case are legal XML, so the refusal
    // has to come from the size to which they inflate.
    const std::vector<Case> cases = {
        {"zip bomb: 20 MB of blanks deflated a thousand times",
         [&](auto& p) { p[sheetPart] = head + QByteArray(20 << 20, ' ') + "<sheetData/></worksheet>"; }, sheetPart},
        {"a DTD in a sheet part",
         [&](auto& p) {
             // The entity is declared but not used, so the declaration alone must be enough for
             // the refusal.
             p[sheetPart] = "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY e \"x\">]>"
                            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>";
         },
         sheetPart},
        {"sharedStrings named in the relationships but missing",
         [&](auto& p) { p.erase(QStringLiteral("xl/sharedStrings.xml")); }, QStringLiteral("xl/sharedStrings.xml")},
        {"not well-formed", [&](auto& p) { p[sheetPart] = head + "<sheetData><row r=\"1\"></sheetData>"; }, sheetPart},
        {"a row past the format's rows",
         [&](auto& p) { p[sheetPart] = head + "<sheetData><row r=\"1048577\"/></sheetData></worksheet>"; }, sheetPart},
        {"a column past the format's columns",
         [&](auto& p) { p[sheetPart] = head + "<sheetData><row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row></sheetData></worksheet>"; },
         sheetPart},
        {"a shared string that is not there",
         [&](auto& p) { p[sheetPart] = head + "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>99</v></c></row></sheetData></worksheet>"; },
         sheetPart},
        {"a sheet whose relationship is missing",
         [&](auto& p) { p.erase(QStringLiteral("xl/_rels/workbook.xml.rels")); }, QStringLiteral("xl/_rels/workbook.xml.rels")},
        // One pass reads every section, but refuses as reading them one
        // after another did: the columns, the rows, the merged areas, and
        // a part that is not well-formed before any of them.
        {"a bad merged area before a bad value",
         [&](auto& p) {
             // The merged area stands before the rows in the part, yet the reason expected is that
             // of the cell: an error met early in the pass has to wait until the rows have been
             // judged.
             p[sheetPart] = head + "<mergeCells><mergeCell ref=\"A1:B2:C3\"/></mergeCells><sheetData><row r=\"1\">"
                                   "<c r=\"A1\"><v>1x</v></c></row></sheetData></worksheet>";
         },
         sheetPart, QStringLiteral("单元格 A1 的数值 1x 无效")},
        {"a bad column after the rows",
         [&](auto& p) {
             // The reverse arrangement: row 0 is invalid too and comes first in the part, but
             // columns are judged before rows.
             p[sheetPart] = head + "<sheetData><row r=\"0\"/></sheetData><cols><col min=\"0\" max=\"1\"/></cols></worksheet>";
         },
         sheetPart, QStringLiteral("列 0:1 超出工作表的列数")},
        {"not well-formed after a bad value",
         [&](auto& p) { p[sheetPart] = head + "<sheetData><row r=\"1\"><c r=\"A1\"><v>x</v></c></row></sheetData><oops>"; },
         sheetPart, QStringLiteral("不是规范的 XML")},
        {"a shared string past the last in a later sheet",
         [&](auto& p) {
             // The number is read without its blanks, but the reason quotes it as written, which
             // is why the expected text has two blanks on either side of 1000. The sheets before
             // this one are valid, so the error must carry this sheet's part.
             p[QStringLiteral("xl/worksheets/sheet3.xml")] =
                 head + "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v> 1000 </v></c></row></sheetData></worksheet>";
         },
         QStringLiteral("xl/worksheets/sheet3.xml"), QStringLiteral("单元格 A1 的共享文字序号  1000  不存在")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh set for each case, so that changes do not add up.
        std::map<QString, QByteArray> parts = sampleBook().parts();
        c.change(parts);
        std::vector<suite::test::RawEntry> entries;
        for (const auto& [name, bytes] : parts)
            entries.push_back({name.toUtf8(), bytes});
        const QString file = dir.file(QStringLiteral("bad%1.xlsx").arg(n++));
        ASSERT_TRUE(suite::test::writeRawZip(file, entries));
        QString reason;
        // Caught by hand because the exception's contents are checked. An exception of another
        // type is not caught here and fails the test.
        try {
            XlsxReader::load(file);
            ADD_FAILURE() << "loaded";
        } catch (const WorkbookLoadError& e) {
            EXPECT_EQ(e.part(), c.part) << qPrintable(e.reason());
            EXPECT_TRUE(e.message().contains(c.part)) << qPrintable(e.message());
            // A case that leaves its reason out is held to the part alone.
            EXPECT_TRUE(e.reason().contains(c.reason)) << qPrintable(e.reason());
            // Kept outside the try block for the compact read, which has to give the same reason
            // word for word.
            reason = e.reason();
        }
        // The import's compact read refuses the same way.
        try {
            CompactWorkbook::load(file);
            ADD_FAILURE() << "compact read loaded";
        } catch (const WorkbookLoadError& e) {
            EXPECT_EQ(e.part(), c.part);
            EXPECT_EQ(e.reason(), reason);
        }
    }

    // A damaged archive names the file: the central directory is gone.
    const QString good = dir.file(QStringLiteral("good.xlsx"));
    ASSERT_TRUE(sampleBook().write(good));
    QByteArray bytes = suite::test::readFile(good);
    const QString damaged = dir.file(QStringLiteral("damaged.xlsx"));
    // A zip keeps its central directory at the end, so the first half of the file has lost it.
    // Without the directory there is no entry to blame, and the error gives the file's name as the
    // part.
    suite::test::writeFile(damaged, bytes.left(bytes.size() / 2));
    try {
        XlsxReader::load(damaged);
        ADD_FAILURE() << "loaded a damaged archive";
    } catch (const WorkbookLoadError& e) {
        EXPECT_EQ(e.part(), QStringLiteral("damaged.xlsx"));
    }
    // An entry whose data was garbled names that entry.
    const qsizetype at = bytes.indexOf("xl/worksheets/sheet1.xml");
    ASSERT_GT(at, 0);
    // The name is 24 bytes long, so offset 40 lands 16 bytes past its end. XOR with a value other
    // than 0 changes the byte whatever it was.
    bytes[at + 40] = char(bytes[at + 40] ^ 0x55);
    const QString garbled = dir.file(QStringLiteral("garbled.xlsx"));
    suite::test::writeFile(garbled, bytes);
    EXPECT_THROW(XlsxReader::load(garbled), WorkbookLoadError);
    EXPECT_THROW(CompactWorkbook::load(garbled), WorkbookLoadError);

    // So does a large entry, inflated beside its parse, garbled at its end:
    // its CRC fails after the parser has taken every byte.
    std::map<QString, QByteArray> large = sampleBook().parts();
    // One cell per row and far below the row limit, so the intact part is valid. The values run
    // through i % 7919: row 7918 holds 7918, row 7919 holds 0.
    QByteArray rows;
    for (int i = 1; i <= 120000; ++i)
        rows += "<row r=\"" + QByteArray::number(i) + "\"><c r=\"A" + QByteArray::number(i) + "\"><v>"
                + QByteArray::number(i % 7919) + "</v></c></row>";
    large[sheetPart] = head + "<sheetData>" + rows + "</sheetData></worksheet>";
    std::vector<suite::test::RawEntry> entries;
    for (const auto& [name, part] : large)
        entries.push_back({name.toUtf8(), part});
    const QString big = dir.file(QStringLiteral("big.xlsx"));
    ASSERT_TRUE(suite::test::writeRawZip(big, entries));
    // The intact file has to load first; only then does the failure below come from the one
    // changed byte.
    ASSERT_EQ(CompactWorkbook::load(big).worksheet(0)->rowCount(), 120000);
    QByteArray bigBytes = suite::test::readFile(big);
    const qsizetype sheetAt = bigBytes.indexOf("xl/worksheets/sheet1.xml");
    // Searches from the sheet's name for the next signature of a local file header, which marks
    // where the following entry starts.
    const qsizetype nextAt = bigBytes.indexOf("PK\x03\x04", sheetAt);
    // Also catches a signature that was not found, since indexOf then gives -1, and an entry too
    // small for this test.
    ASSERT_GT(nextAt, sheetAt + 1000);
    // Flips a single bit 20 bytes before the next header, close to the end of the sheet's entry.
    bigBytes[nextAt - 20] = char(bigBytes[nextAt - 20] ^ 0x01);
    const QString bigGarbled = dir.file(QStringLiteral("big-garbled.xlsx"));
    suite::test::writeFile(bigGarbled, bigBytes);
    for (bool compact : {false, true}) {
        try {
            // The two loads return different types, so both sides are cast to void to fit one
            // conditional expression.
            compact ? void(CompactWorkbook::load(bigGarbled)) : void(XlsxReader::load(bigGarbled));
            ADD_FAILURE() << "loaded a garbled entry";
        } catch (const WorkbookLoadError& e) {
            // The reason must speak of a damaged archive. By the time the checksum fails the
            // parser has had the data, so its own result must not be reported or returned instead.
            EXPECT_EQ(e.part(), sheetPart) << qPrintable(e.reason());
            EXPECT_TRUE(e.reason().contains(QStringLiteral("压缩包已损坏"))) << qPrintable(e.reason());
        }
    }
}
