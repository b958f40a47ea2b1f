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

    ASSERT_EQ(book.sheets.size(), 3u);
    EXPECT_EQ(book.sheets[0].name, QStringLiteral("分部分项"));
    EXPECT_EQ(book.sheets[0].partName, QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_EQ(book.sheets[1].state, SheetState::Hidden);
    EXPECT_EQ(book.sheets[2].state, SheetState::VeryHidden);
    EXPECT_EQ(book.worksheetCount(), 3);
    EXPECT_TRUE(book.date1904);

    const Sheet& s = book.sheets[0];
    EXPECT_EQ(s.rowCount(), 6) << "a stale dimension is ignored";
    EXPECT_EQ(s.columnCount(), 6);
    struct Expect {
        const char* ref;
        const char* data;      // GetCellData
        const char* formula;   // "-" for none
    };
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
        ASSERT_TRUE(parseCellReference(QString::fromLatin1(e.ref), &row, &column));
        EXPECT_EQ(GetCellData(s, column, row), QString::fromUtf8(e.data)) << e.ref;
        const Cell* c = s.cell(row, column);
        const QString formula = c && c->hasFormula ? c->formula : QStringLiteral("-");
        EXPECT_EQ(formula, QString::fromUtf8(e.formula)) << e.ref;
    }
    EXPECT_EQ(ShownCellText(book, s, 5, 0), QStringLiteral("2028-01-02")) << "1904 dates";
    ASSERT_EQ(s.mergedAreas.size(), 1u);
    EXPECT_EQ(s.mergedAreaAt(4, 3), &s.mergedAreas[0]);
    EXPECT_EQ(s.mergedAreaAt(4, 0), nullptr);
    EXPECT_DOUBLE_EQ(s.columnWidth(1), 30);
    EXPECT_DOUBLE_EQ(s.columnWidth(0), s.defaultColumnWidth);
    EXPECT_DOUBLE_EQ(s.rowHeight(3), 15);

    // The same book with the strict namespaces reads the same.
    const QString strictFile = dir.file(QStringLiteral("strict.xlsx"));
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

TEST(XlsxReader, BadInputIsALoadErrorNamingThePart)
{
    suite::test::ScratchDir dir;
    const QString sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
    const QByteArray head = "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    struct Case {
        const char* what;
        std::function<void(std::map<QString, QByteArray>&)> change;
        QString part;
    };
    const std::vector<Case> cases = {
        {"zip bomb: 20 MB of blanks deflated a thousand times",
         [&](auto& p) { p[sheetPart] = head + QByteArray(20 << 20, ' ') + "<sheetData/></worksheet>"; }, sheetPart},
        {"a DTD in a sheet part",
         [&](auto& p) {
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
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<QString, QByteArray> parts = sampleBook().parts();
        c.change(parts);
        std::vector<suite::test::RawEntry> entries;
        for (const auto& [name, bytes] : parts)
            entries.push_back({name.toUtf8(), bytes});
        const QString file = dir.file(QStringLiteral("bad%1.xlsx").arg(n++));
        ASSERT_TRUE(suite::test::writeRawZip(file, entries));
        try {
            XlsxReader::load(file);
            ADD_FAILURE() << "loaded";
        } catch (const WorkbookLoadError& e) {
            EXPECT_EQ(e.part(), c.part) << qPrintable(e.reason());
            EXPECT_TRUE(e.message().contains(c.part)) << qPrintable(e.message());
        }
    }

    // A damaged archive names the file: the central directory is gone.
    const QString good = dir.file(QStringLiteral("good.xlsx"));
    ASSERT_TRUE(sampleBook().write(good));
    QByteArray bytes = suite::test::readFile(good);
    const QString damaged = dir.file(QStringLiteral("damaged.xlsx"));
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
    bytes[at + 40] = char(bytes[at + 40] ^ 0x55);
    const QString garbled = dir.file(QStringLiteral("garbled.xlsx"));
    suite::test::writeFile(garbled, bytes);
    EXPECT_THROW(XlsxReader::load(garbled), WorkbookLoadError);
}
