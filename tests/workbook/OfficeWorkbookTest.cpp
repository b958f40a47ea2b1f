// Our reading held against a real office's: every used cell of every
// fixture as `workbook-run` prints it beside the office's `sheet_values`;
// the cell writer's output recalculated by the office; an .xls template
// read by our reader once however often it is loaded.

#include "tests/workbook/BillFixture.h"
#include "tests/workbook/WorkbookTestSupport.h"

#include "boq/workbook/TemplateTables.h"
#include "common/workbook/CellText.h"
#include "common/workbook/XlsReader.h"
#include "common/workbook/XlsxCellWriter.h"
#include "common/workbook/XlsxReader.h"
#include "model/XmlFile.h"
#include "model/sheets/SheetInfo.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <map>
#include <set>

using namespace workbook_test;

namespace {

using CellMap = std::map<std::tuple<QString, int, int>, QString>;   // (sheet, row, column) 1-based

// Records of `workbook-run read`'s CSV.
CellMap parseCsv(const QString& text)
{
    // A small state machine: inside quotes, commas and line breaks are plain characters, so a cell
    // such as "多行\n文字" stays one field of one record.
    CellMap out;
    QStringList fields;
    QString field;
    bool quoted = false;
    // Runs one step past the end and takes a line break there, which closes a last record that has
    // none. When the text does end in a line break, this makes a record of one empty field, which
    // the test for four fields drops.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const QChar c = i < text.size() ? text.at(i) : QChar(u'\n');
        if (quoted) {
            // A doubled quote inside quotes stands for one quote; the second is stepped over so
            // that it does not end the field.
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
        } else if (c == u'\n') {
            fields << field;
            field.clear();
            // A record counts only with its four fields: sheet, row, column and text. The fields
            // are cleared either way, so a record of another length does not spill into the next.
            if (fields.size() == 4)
                out[{fields[0], fields[1].toInt(), fields[2].toInt()}] = fields[3];
            fields.clear();
        } else {
            field += c;
        }
    }
    return out;
}

// Runs the reading in a process of its own, the way the tool is used. A failed run is reported but
// does not stop the caller, which then compares whatever was printed.
CellMap ours(const QString& file)
{
    const auto r = suite::test::runTool(QStringLiteral(WORKBOOK_RUN), {QStringLiteral("read"), file});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return parseCsv(QString::fromUtf8(r.out));
}

// The bridge counts rows and columns from 0, the CSV from 1; adding 1 here gives both maps the
// same keys.
CellMap theOffices(docgen::office::OfficeWorkbookBridge& bridge, const QString& file)
{
    CellMap out;
    for (const auto& sheet : bridge.sheetValues(file))
        for (const auto& c : sheet.cells)
            out[{sheet.name, c.row + 1, c.column + 1}] = c.text;
    return out;
}

// Gives builders, not files: the callers write them under names of their own and may turn them
// into .xls as well. Each fixture keeps to one concern, so that a difference points at its cause.
std::vector<std::pair<const char*, WorkbookBuilder>> fixtures()
{
    std::vector<std::pair<const char*, WorkbookBuilder>> out;
    {
        // Leading and trailing spaces, a line break, markup characters and text in several runs
        // are the places where a stored text is easily changed on the way.
        WorkbookBuilder b;
        b.sheet(QStringLiteral("文字"))
            .rows({{"序号", "项目编码", "项目名称 ", Cv::inlineText(QStringLiteral(" 行内 文字 "))},
                   {Cv::rich({QStringLiteral("加粗"), QStringLiteral("普通"), QStringLiteral("再加粗")}), "0101'01",
                    "A&B <c>", "多行\n文字"}});
        out.emplace_back("texts and rich text", b);
    }
    {
        // Values whose text depends on rounding or on the choice between plain digits and an
        // exponent, and one with a percent format, whose stored value must still read 12.5.
        WorkbookBuilder b;
        b.sheet(QStringLiteral("数值"))
            .rows({{1, 0.1 + 0.2, 1234567.5, -1234.5678},
                   {1e20, 1e-7, 123456789012345678.0, 2.0 / 3},
                   {0, -0.5, 99999999999.99, Cv(12.5).withFormat(QStringLiteral("0.00%"))}});
        out.emplace_back("numbers", b);
    }
    {
        // The 1904 system shifts what a serial number shows but not the number stored, so a reader
        // that loses the flag differs in the shown text.
        WorkbookBuilder b;
        b.date1904();
        b.sheet(QStringLiteral("日期"))
            .rows({{Cv(45292).withFormat(QStringLiteral("yyyy-mm-dd")), Cv(45292.75).withFormat(QStringLiteral("yyyy/m/d h:mm")),
                    Cv(0.5).withFormat(QStringLiteral("h:mm:ss"))}});
        out.emplace_back("dates (1904 system)", b);
    }
    {
        // The cached results must be the true ones, since the office may calculate again: the
        // shared formula gives 4*5=20 in C2, 6*7=42 in C3 and 8*9=72 in C4, and with the 6 of C1
        // the sum is 140. C3 and C4 hold no formula text of their own, just the group's number.
        WorkbookBuilder b;
        b.sheet(QStringLiteral("公式"))
            .rows({{2, 3, Cv::formula(QStringLiteral("A1*B1"), 6), Cv::formula(QStringLiteral("A1>1"), Cv::boolean(true)),
                    Cv::formula(QStringLiteral("\"共\"&C1&\"元\""), Cv(QStringLiteral("共6元")))},
                   {4, 5, Cv::sharedFormula(0, QStringLiteral("C2:C4"), QStringLiteral("A2*B2"), 20), Cv::boolean(false)},
                   {6, 7, Cv::sharedTakes(0, 42)},
                   {8, 9, Cv::sharedTakes(0, 72), Cv::formula(QStringLiteral("SUM(C1:C4)"), 140)}});
        out.emplace_back("formulas and shared formulas", b);
    }
    {
        // The first row holds errors that come out of formulas, the second errors stored as
        // constants; the two are stored differently and must read alike.
        WorkbookBuilder b;
        b.sheet(QStringLiteral("错误"))
            .rows({{0, Cv::formula(QStringLiteral("1/A1"), Cv::error(QStringLiteral("#DIV/0!"))),
                    Cv::formula(QStringLiteral("NA()"), Cv::error(QStringLiteral("#N/A"))),
                    Cv::formula(QStringLiteral("\"a\"+1"), Cv::error(QStringLiteral("#VALUE!"))),
                    Cv::formula(QStringLiteral("10^400"), Cv::error(QStringLiteral("#NUM!"))),
                    Cv::formula(QStringLiteral("NOSUCHFUNCTION(1)"), Cv::error(QStringLiteral("#NAME?")))},
                   {Cv::error(QStringLiteral("#REF!")), Cv::error(QStringLiteral("#N/A"))}});
        out.emplace_back("errors", b);
    }
    {
        // The second merged area reaches to row 4, one row below the last one written, and the two
        // hidden sheets differ in how deep they are hidden. The used area and the sheet states
        // depend on these.
        WorkbookBuilder b;
        b.sheet(QStringLiteral("合并"))
            .rows({{"标题"}, {"序号", "名称"}, {1, "合并的名称"}})
            .merge(QStringLiteral("A1:D1"))
            .merge(QStringLiteral("B3:D4"));
        b.sheet(QStringLiteral("隐藏")).state(WorkbookBuilder::State::Hidden).rows({{"隐藏的表", 1}});
        b.sheet(QStringLiteral("深藏")).state(WorkbookBuilder::State::VeryHidden).rows({{"深藏的表", 2}});
        out.emplace_back("merges, hidden and very hidden sheets", b);
    }
    {
        // The third row has two merged areas next to each other over empty cells, with formulas
        // right of them, and A4:B4 lies below the written rows. Neighbouring areas must stay apart
        // and not run into one.
        WorkbookBuilder b;
        b.sheet(QStringLiteral("格式"))
            .rows({{Cv(1234.5).withFormat(QStringLiteral("0.00")), Cv(1234567.891).withFormat(QStringLiteral("#,##0.00")),
                    Cv(0.125).withFormat(QStringLiteral("0%")), Cv(QStringLiteral("0101")).withFormat(QStringLiteral("@"))},
                   {Cv(-3.5).withFormat(QStringLiteral("0.00;[Red]-0.00")), Cv(7).withFormat(QStringLiteral("000")),
                    Cv(45292).withFormat(QStringLiteral("yyyy\"年\"m\"月\"d\"日\"")), Cv::boolean(true)},
                   {Cv(), Cv(), Cv(), Cv(), Cv::formula(QStringLiteral("A1*0"), 0), Cv::formula(QStringLiteral("A1/A1"), 1)}})
            .merge(QStringLiteral("A3:B3"))
            .merge(QStringLiteral("C3:D3"))
            .merge(QStringLiteral("A4:B4"));
        out.emplace_back("number formats and side-by-side merges", b);
    }
    return out;
}

// Two readings of one workbook make the same tables: sheets, states, used
// areas, merged areas, and every cell's stored text, shown text and
// formula mark; but for the cells named in apart ("sheet!B2"), whose
// texts the caller holds against another reading.
void expectSameTables(const workbook::Workbook& expected, const workbook::Workbook& got,
                      const std::set<QString>& apart = {})
{
    // An area written as "A1:D1", so that areas can be sorted, compared and printed as text.
    auto text = [](const workbook::CellRange& r) {
        return workbook::cellReference(r.firstRow, r.firstColumn) + u':' + workbook::cellReference(r.lastRow, r.lastColumn);
    };
    // Must stop here when the counts differ, because the loop takes sheet i from both workbooks
    // without asking. The stop leaves this function only; the calling test goes on.
    ASSERT_EQ(got.worksheetCount(), expected.worksheetCount());
    for (int i = 0; i < expected.worksheetCount(); ++i) {
        const workbook::Sheet& a = *expected.worksheet(i);
        const workbook::Sheet& b = *got.worksheet(i);
        SCOPED_TRACE(a.name.toStdString());
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.state, a.state);
        EXPECT_EQ(b.rowCount(), a.rowCount());
        EXPECT_EQ(b.columnCount(), a.columnCount());
        // The order of merged areas carries no meaning and may differ between two readings, so
        // both lists are sorted before they are compared.
        QStringList mergesA, mergesB;
        for (const auto& r : a.mergedAreas)
            mergesA << text(r);
        for (const auto& r : b.mergedAreas)
            mergesB << text(r);
        mergesA.sort();
        mergesB.sort();
        EXPECT_EQ(mergesB, mergesA);
        // Walks the larger of the two used areas, so a cell that one side lacks is still visited;
        // the other side then reads as an empty text.
        for (int row = 0; row < std::max(a.rowCount(), b.rowCount()); ++row)
            for (int column = 0; column < std::max(a.columnCount(), b.columnCount()); ++column) {
                const QString at = workbook::cellReference(row, column);
                if (apart.count(a.name + u'!' + at))
                    continue;
                // GetCellData takes the column first, ShownCellText the row first.
                EXPECT_EQ(workbook::GetCellData(b, column, row), workbook::GetCellData(a, column, row)) << qPrintable(at);
                EXPECT_EQ(workbook::ShownCellText(got, b, row, column), workbook::ShownCellText(expected, a, row, column))
                    << qPrintable(at);
                // A place without a cell gives a null pointer. It counts as having no formula, so
                // a missing cell and a stored empty one are equal here.
                const workbook::Cell* ca = a.cell(row, column);
                const workbook::Cell* cb = b.cell(row, column);
                EXPECT_EQ(cb && cb->hasFormula, ca && ca->hasFormula) << qPrintable(at);
            }
    }
}

// The Excel import's compact cells the same: names, used areas, merged
// areas, every cell's kind, stored value and shown text (but for apart).
void expectSameCompact(const workbook::CompactWorkbook& expected, const workbook::CompactWorkbook& got,
                       const std::set<QString>& apart = {})
{
    // As in expectSameTables, the loop may only run when both sides have the same number of
    // sheets.
    ASSERT_EQ(got.worksheetCount(), expected.worksheetCount());
    for (int i = 0; i < expected.worksheetCount(); ++i) {
        const workbook::CompactSheet& a = *expected.worksheet(i);
        const workbook::CompactSheet& b = *got.worksheet(i);
        SCOPED_TRACE(a.name.toStdString());
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.rowCount(), a.rowCount());
        EXPECT_EQ(b.columnCount(), a.columnCount());
        EXPECT_EQ(b.mergedAreas.size(), a.mergedAreas.size());
        // Looks up the first cell of each expected area on the other side; together with the equal
        // counts this does not depend on the order of the areas.
        for (const workbook::CellRange& r : a.mergedAreas)
            EXPECT_NE(b.mergedAreaAt(r.firstRow, r.firstColumn), nullptr);
        for (int row = 0; row < std::max(a.rowCount(), b.rowCount()); ++row)
            for (int column = 0; column < std::max(a.columnCount(), b.columnCount()); ++column) {
                const QString at = workbook::cellReference(row, column);
                if (apart.count(a.name + u'!' + at))
                    continue;
                // A compact sheet holds no Cell objects to point to: cell() fills the one it is
                // given and tells whether there was any. A missing cell and one of kind Empty are
                // taken as the same.
                workbook::Cell ca, cb;
                const bool hasA = a.cell(row, column, &ca), hasB = b.cell(row, column, &cb);
                EXPECT_EQ(hasB && cb.kind != workbook::CellKind::Empty, hasA && ca.kind != workbook::CellKind::Empty)
                    << qPrintable(at);
                EXPECT_EQ(int(cb.kind), int(ca.kind)) << qPrintable(at);
                EXPECT_EQ(cb.text, ca.text) << qPrintable(at);
                // Compared exactly, without a tolerance: both roads must arrive at the same
                // double.
                EXPECT_EQ(cb.number, ca.number) << qPrintable(at);
                EXPECT_EQ(workbook::ShownCellText(got.book, cb), workbook::ShownCellText(expected.book, ca)) << qPrintable(at);
            }
    }
}

// Adds nothing to OfficeSuite, which brings the scratch folder and the bridge and skips without an
// office; it gives these tests a suite name of their own.
class OfficeWorkbook : public OfficeSuite {};

} // namespace

TEST_F(OfficeWorkbook, OurReadingEqualsTheOfficesOnEveryFixture)
{
    // One line of the table printed at the end; cells counts what the office read, not what we
    // read.
    struct Row {
        QString fixture;
        size_t cells = 0;
        int differences = 0;
    };
    std::vector<Row> table;
    // The two files may differ: readable is what our tool reads, officeFile what the office opens.
    // For an .xls this allows our reading of the converted copy to be held against the office's
    // reading of the original.
    auto compare = [&](const QString& name, const QString& readable, const QString& officeFile) {
        SCOPED_TRACE(name.toStdString());
        const CellMap mine = ours(readable);
        const CellMap office = theOffices(*bridge, officeFile);
        Row row{name, office.size(), 0};
        for (const auto& [at, text] : office) {
            const auto it = mine.find(at);
            // The mark keeps a cell we did not print apart from one we printed with an empty text.
            const QString got = it == mine.end() ? QStringLiteral("<none>") : it->second;
            if (got != text) {
                ++row.differences;
                ADD_FAILURE() << qPrintable(std::get<0>(at)) << " R" << std::get<1>(at) << "C" << std::get<2>(at)
                              << ": ours " << qPrintable(got) << ", the office's " << qPrintable(text);
            }
        }
        // The first loop walks the office's cells and cannot see a cell that ours alone has, so a
        // second one walks ours. No cell is counted twice.
        for (const auto& [at, text] : mine)
            if (!office.count(at)) {
                ++row.differences;
                ADD_FAILURE() << qPrintable(std::get<0>(at)) << " R" << std::get<1>(at) << "C" << std::get<2>(at)
                              << ": only ours, " << qPrintable(text);
            }
        // Two empty readings would agree; the office must have read at least one cell for the
        // comparison to mean something.
        EXPECT_GT(row.cells, 0u);
        table.push_back(row);
    };
    int n = 0;
    for (const auto& [what, builder] : fixtures()) {
        const QString file = scratch.file(QStringLiteral("fixture%1.xlsx").arg(n++));
        ASSERT_TRUE(builder.write(file));
        compare(QString::fromUtf8(what), file, file);
    }
    // An .xls written by the office, converted by the bridge and read by us,
    // against the office's reading of the .xls. Without Booleans: the
    // office writes them to .xls as plain numbers.
    WorkbookBuilder source;
    // Covers in one workbook what the fixtures cover apart: rich text, a line break, a date, a
    // shared formula, an error and a hidden sheet. B3 takes the shared A2*3 as A4*3 would stand a
    // row lower, so cached results follow the group.
    source.sheet(QStringLiteral("文字")).rows({{"序号", "项目名称 ", Cv::rich({QStringLiteral("加粗"), QStringLiteral("普通")})},
                                              {1, "多行\n文字", "A&B"}});
    source.sheet(QStringLiteral("数值")).rows({{1, 0.1 + 0.2, 1234567.5, Cv(45292).withFormat(QStringLiteral("yyyy-mm-dd"))},
                                              {2, Cv::sharedFormula(0, QStringLiteral("B2:B3"), QStringLiteral("A2*3"), 6),
                                               Cv::formula(QStringLiteral("1/0"), Cv::error(QStringLiteral("#DIV/0!")))},
                                              {4, Cv::sharedTakes(0, 12)}});
    source.sheet(QStringLiteral("隐藏")).state(WorkbookBuilder::State::Hidden).rows({{"隐藏的表"}});
    const QString xlsx = scratch.file(QStringLiteral("xls-source.xlsx"));
    ASSERT_TRUE(source.write(xlsx));
    const QString xls = scratch.file(QStringLiteral("book.xls"));
    // The order matters: the office first writes the .xls, then the bridge converts that .xls, so
    // the working copy has gone through both steps.
    bridge->storeWorkbook(xlsx, xls);
    const QString working = scratch.file(QStringLiteral("working.xlsx"));
    bridge->toWorkingXlsx(xls, working);
    // The same .xls is compared twice, once by way of the working copy and once read by the tool
    // directly, so a difference in one line only tells which road it comes from.
    compare(QStringLiteral(".xls converted by the bridge"), working, xls);
    compare(QStringLiteral(".xls read from the office"), xls, xls);

    // The columns are padded to the widths of the heading: names to 40 on the left, the counts to
    // 5 and 12 on the right.
    QString report = QStringLiteral("\nfixture                                  cells  differences\n");
    for (const Row& r : table)
        report += QStringLiteral("%1 %2 %3\n").arg(r.fixture, -40).arg(r.cells, 5).arg(r.differences, 12);
    std::printf("%s", qPrintable(report));
}

// The office's values in one request make the same tables as the office's
// working copy read by our reader: sheets, states, used areas, merged
// areas, and every cell's stored text, shown text and formula mark.
TEST_F(OfficeWorkbook, TheOfficesValuesMakeTheSameTablesAsAWorkingCopy)
{
    // Every fixture goes in twice, as the .xlsx written here and as the .xls the office makes of
    // it.
    std::vector<std::pair<QString, QString>> files;
    int n = 0;
    for (const auto& [what, builder] : fixtures()) {
        // The counter goes up for both names, giving same0.xlsx and same1.xls, and runs on into
        // the working copies below.
        const QString file = scratch.file(QStringLiteral("same%1.xlsx").arg(n++));
        ASSERT_TRUE(builder.write(file));
        files.emplace_back(QString::fromUtf8(what), file);
        const QString xls = scratch.file(QStringLiteral("same%1.xls").arg(n++));
        bridge->storeWorkbook(file, xls);
        files.emplace_back(QString::fromUtf8(what) + QStringLiteral(" (.xls)"), xls);
    }
    for (const auto& [what, file] : files) {
        SCOPED_TRACE(what.toStdString());
        const QString working = scratch.file(QStringLiteral("working-%1.xlsx").arg(n++));
        bridge->toWorkingXlsx(file, working);
        // The working copy read by our reader is the expected side; the bridge's one request is
        // what is being tested.
        expectSameTables(workbook::XlsxReader::load(working), bridge->readWorkbook(file));
    }
}

// Our reader of Excel 97 workbooks makes the tables the office's values
// make, on every fixture and on bills written to .xls by the office, long
// texts that run over several records among them; the bill's cells and its
// recognition are the same whichever road read it.
TEST_F(OfficeWorkbook, OurXlsReaderMakesTheOfficesTables)
{
    std::vector<std::pair<QString, WorkbookBuilder>> books;
    // The temporary vector lives until the loop ends, so the references into it hold; the builders
    // are copied into books.
    for (auto& [what, builder] : fixtures())
        books.emplace_back(QString::fromUtf8(what), builder);
    {
        WorkbookBuilder b;
        // A record of an Excel 97 workbook holds at most 8224 bytes of data. These 9003 characters
        // pass that even at one byte apiece, so the text has to run on into a further record.
        const QString latin = QString(9000, u'x') + QStringLiteral("end");
        // 6000 Chinese characters take two bytes apiece, 12000 in all. Joined to the Latin text in
        // the fourth cell they make one text of 15003 characters that needs the wide form
        // throughout.
        QString wide;
        for (int i = 0; i < 6000; ++i)
            wide += QChar(u'工' + i % 50);
        std::vector<std::vector<Cv>> rows{{"序号", latin, wide, latin + wide}};
        // The tail grows from 0 to 39 characters and starts again, so the record borders fall at
        // changing places within the texts.
        for (int i = 1; i <= 800; ++i)
            rows.push_back({i, QStringLiteral("第%1项").arg(i), QStringLiteral("item %1 ").arg(i) + QString(i % 40, u'y'),
                            Cv(i * 1.25).withFormat(QStringLiteral("#,##0.00"))});
        b.sheet(QStringLiteral("长文字")).rows(rows);
        books.emplace_back(QStringLiteral("long texts over several records"), b);
    }
    {
        // The three kinds of bill sheet in one workbook, with the rows the form tests use.
        WorkbookBuilder b;
        for (const BillSheet& sheet : {worksSheet(), materialsSheet(), measuresSheet()})
            b.sheet(sheet.name).rows(sheet.rows);
        books.emplace_back(QStringLiteral("bill sheets"), b);
    }
    // The office reads its own .xls otherwise than it wrote it here: a
    // formula's Boolean result as a number, a #REF! constant and a #NAME?
    // result as #N/A.
    const std::set<QString> fileHolds{QStringLiteral("公式!D1"), QStringLiteral("错误!A2"), QStringLiteral("错误!F1")};
    int n = 0;
    for (const auto& [what, builder] : books) {
        SCOPED_TRACE(what.toStdString());
        // Both files of a book share a number, and the counter goes up with the second. The
        // working copy further down therefore carries the next number, which still makes its name
        // unique.
        const QString xlsx = scratch.file(QStringLiteral("ours%1.xlsx").arg(n));
        const QString xls = scratch.file(QStringLiteral("ours%1.xls").arg(n++));
        ASSERT_TRUE(builder.write(xlsx));
        bridge->storeWorkbook(xlsx, xls);
        const workbook::Workbook mine = workbook::XlsReader::load(xls);
        // The office's reading is the expected side, ours the tested one.
        expectSameTables(bridge->readWorkbook(xls), mine, fileHolds);
        // The Excel import's cells made from ours are the working copy's.
        const QString working = scratch.file(QStringLiteral("ours%1-working.xlsx").arg(n));
        bridge->toWorkingXlsx(xls, working);
        // Two roads to the import's compact cells: loaded straight from the working .xlsx, or made
        // from the workbook our .xls reader gave.
        expectSameCompact(workbook::CompactWorkbook::load(working), workbook::CompactWorkbook::fromWorkbook(mine), fileHolds);
        // There ours reads what the file holds, as the .xlsx it came from.
        const workbook::Workbook source = workbook::XlsxReader::load(xlsx);
        // The names are split at the "!" into sheet and cell. Most books lack these sheets, and
        // for them the loop passes on.
        for (const QString& at : fileHolds) {
            const workbook::Sheet* a = source.sheetByName(at.section(u'!', 0, 0));
            const workbook::Sheet* b = mine.sheetByName(at.section(u'!', 0, 0));
            int row = 0, column = 0;
            if (!a || !b || !workbook::parseCellReference(at.section(u'!', 1), &row, &column))
                continue;
            EXPECT_EQ(workbook::GetCellData(*b, column, row), workbook::GetCellData(*a, column, row)) << qPrintable(at);
            EXPECT_EQ(workbook::ShownCellText(mine, *b, row, column), workbook::ShownCellText(source, *a, row, column))
                << qPrintable(at);
        }
    }

    const QString bill = scratch.file(QStringLiteral("bill.xlsx")), billXls = scratch.file(QStringLiteral("bill.xls"));
    // Makes a bill of 300 items, the number counted in the output below.
    ASSERT_EQ(suite::test::runTool(QStringLiteral(WORKBOOK_RUN), {QStringLiteral("make"), bill, QStringLiteral("300")}).exitCode, 0);
    bridge->storeWorkbook(bill, billXls);
    // Reads the same .xls with the same sheet kinds; road holds the options that choose the
    // reader, none for ours and --office for the office's. The recognized map goes to a file, the
    // cells to the standard output.
    auto readBill = [&](const QString& map, const QStringList& road) {
        const auto r = suite::test::runTool(QStringLiteral(WORKBOOK_RUN), QStringList{QStringLiteral("read"), billXls,
                                                                               QStringLiteral("--kinds"), QStringLiteral("0,1,2"),
                                                                               QStringLiteral("--out"), map} + road);
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return r.out;
    };
    const QByteArray mine = readBill(scratch.file(QStringLiteral("ours.xml")), {});
    const QByteArray office = readBill(scratch.file(QStringLiteral("office.xml")), {QStringLiteral("--office")});
    // Counts the rows whose second column starts with 0101. Without a fixed count, two equally
    // empty outputs would pass the comparison that follows.
    EXPECT_EQ(QString::fromUtf8(mine).count(QRegularExpression(QStringLiteral("\n分部分项工程量清单,\\d+,2,0101"))), 300)
        << "every item's code printed";
    EXPECT_EQ(mine, office);
    // The map must hold marked data rows before the two maps are compared, for the same reason.
    const QByteArray map = suite::test::readFile(scratch.file(QStringLiteral("ours.xml")));
    EXPECT_TRUE(map.contains("有效数据"));
    EXPECT_EQ(map, suite::test::readFile(scratch.file(QStringLiteral("office.xml"))));
}

// What our reader does not take raises (encrypted, older than Excel 97,
// damaged, no compound file), and the bridge's load hands it to the office.
TEST_F(OfficeWorkbook, WhatOurXlsReaderDoesNotTakeGoesToTheOffice)
{
    WorkbookBuilder b;
    std::vector<std::vector<Cv>> rows{{"code", "name"}};
    for (int i = 1; i <= 300; ++i)   // a stream beyond the small streams' size
        rows.push_back({i, QStringLiteral("name %1").arg(i)});
    b.sheet(QStringLiteral("Sheet1")).rows(rows);
    // The .xls is written by the office, so the bytes changed below come from a real file and each
    // bad case differs from a readable one in a single respect.
    const QString xlsx = scratch.file(QStringLiteral("book.xlsx")), xls = scratch.file(QStringLiteral("book.xls"));
    ASSERT_TRUE(b.write(xlsx));
    bridge->storeWorkbook(xlsx, xls);
    const QByteArray bytes = suite::test::readFile(xls);
    // The workbook's first record after its BOF made a FILEPASS.
    const QByteArray bof("\x09\x08\x10\x00\x00\x06\x05\x00", 8);
    // The record is searched for, as its place in the file depends on how the streams were laid
    // out.
    const qsizetype at = bytes.indexOf(bof);
    ASSERT_GT(at, 0);
    QByteArray encrypted = bytes;
    // The BOF takes 20 bytes, 4 of header and 16 of data, so the next record's two-byte type
    // stands at offset 20. The length and data of that record stay as they were.
    encrypted[at + 20] = '\x2F';
    encrypted[at + 21] = '\x00';
    QByteArray older = bytes;
    // The version follows the 4-byte header, low byte first, so offset 5 is its high byte: 06
    // becomes 05.
    older[at + 5] = '\x05';
    // The workbook stream's first sector chained to itself.
    auto u32 = [](const QByteArray& b, qsizetype i) { return qFromLittleEndian<quint32>(b.constData() + i); };
    QByteArray looped = bytes;
    // Sector s of a compound file starts at (s + 1) * 512, because the 512-byte header comes
    // before sector 0. The header names the first directory sector at 0x30.
    const qsizetype directory = (qsizetype(u32(bytes, 0x30)) + 1) * 512;
    // Directory entries are 128 bytes long and start with their name in UTF-16. The walk goes
    // straight on from the first directory sector and stops at the first match.
    for (qsizetype e = directory; e + 128 <= bytes.size(); e += 128)
        if (QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + e), 8) == u"Workbook") {
            // The number of the stream's first sector, held at 0x74 of its entry.
            const quint32 first = u32(bytes, e + 0x74);
            // The header names the first sector of the allocation table at 0x4C, and the table has
            // 4 bytes per sector. With the table in sector 0 and a stream starting at sector 3,
            // the entry lies at 512 + 12 = 524; holding 3 itself, it makes the chain come back to
            // where it is.
            qToLittleEndian<quint32>(first, looped.data() + (qsizetype(u32(bytes, 0x4C)) + 1) * 512 + 4 * first);
            break;
        }
    // Shows that the stream was found and its entry changed; otherwise the case would try an
    // intact file.
    ASSERT_NE(looped, bytes);
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* reason;
    };
    // The reasons are parts of the message, in the reader's own words: encrypted, older than Excel
    // 97, damaged, not an Excel 97-2003 workbook.
    const std::vector<Case> cases{{"encrypted", encrypted, "已加密"},
                                  {"a BIFF5 BOF", older, "早于 Excel 97"},
                                  {"cut short", bytes.left(bytes.size() / 2), "损坏"},
                                  {"a looping sector chain", looped, "损坏"},
                                  {"only a header", bytes.left(512), "损坏"},
                                  {"not a compound file", QByteArray(4096, '\x01'), "不是 Excel 97-2003"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = scratch.file(QStringLiteral("bad.xls"));
        suite::test::writeFile(file, c.bytes);
        // A load that returns is itself a failure. An exception of another type is not caught here
        // and fails the test through the framework.
        try {
            workbook::XlsReader::load(file);
            ADD_FAILURE() << "read";
        } catch (const workbook::XlsUnreadable& e) {
            EXPECT_TRUE(e.reason().contains(QString::fromUtf8(c.reason))) << qPrintable(e.message());
        }
    }
    // The office reads what ours did not take; ours what it takes.
    const QString old = scratch.file(QStringLiteral("old.xls"));
    // The older version number stops our reader but not the office, so loadWorkbook has to give
    // what readWorkbook gives. The intact file on the last line takes the other road and must
    // match our reader.
    suite::test::writeFile(old, older);
    expectSameTables(bridge->readWorkbook(old), bridge->loadWorkbook(old));
    expectSameTables(workbook::XlsReader::load(xls), bridge->loadWorkbook(xls));
}

// A workbook is outside input: one whose used area passes ten million
// cells is refused, and the office goes on answering.
TEST_F(OfficeWorkbook, AWorkbookTooLargeToHoldIsRefused)
{
    WorkbookBuilder b;
    std::vector<Cv> wide;
    for (int i = 0; i < 20; ++i)
        wide.push_back(i);
    // The row of 20 numbers is repeated 1000000 times, which makes 20 million cells, twice the
    // limit; the small row above it adds one more row to the used area.
    b.sheet(QStringLiteral("大")).rows({{"项目编码"}}).rows({wide}, 1000000);
    const QString file = scratch.file(QStringLiteral("large.xlsx"));
    ASSERT_TRUE(b.write(file));
    // Caught by hand rather than with EXPECT_THROW, because the message must name the limit:
    // another office failure would not prove the refusal.
    try {
        bridge->readWorkbook(file);
        ADD_FAILURE() << "a used area of 20 million cells was read";
    } catch (const docgen::office::OfficeError& e) {
        EXPECT_NE(std::string(e.what()).find("more than 10000000 cells"), std::string::npos) << e.what();
    }
    // The same bridge reads a small workbook right after, which shows that the refusal did not end
    // the office or block it.
    WorkbookBuilder small;
    small.sheet(QStringLiteral("小")).rows({{"项目编码", 1}});
    const QString next = scratch.file(QStringLiteral("small.xlsx"));
    ASSERT_TRUE(small.write(next));
    const workbook::Workbook book = bridge->readWorkbook(next);
    ASSERT_EQ(book.worksheetCount(), 1);
    EXPECT_EQ(workbook::GetCellData(*book.worksheet(0), 1, 0), QStringLiteral("1"));
}

TEST_F(OfficeWorkbook, TheWritersFormulasAreRecalculatedByTheOffice)
{
    WorkbookBuilder b;
    b.sheet(QStringLiteral("分部分项"))
        .rows({{"序号", "工程量", "综合单价", "合价"},
               {1, 2, 10, Cv::sharedFormula(0, QStringLiteral("D2:D3"), QStringLiteral("B2*C2"), 20)},
               {2, 3, 10, Cv::sharedTakes(0, 30)}});
    // A calculation chain lists a workbook's formula cells. The edits below give D4 a formula the
    // source did not have, so the saved workbook must open and calculate although that list no
    // longer fits.
    b.calcChain();
    const QString source = scratch.file(QStringLiteral("source.xlsx"));
    ASSERT_TRUE(b.write(source));
    workbook::Workbook book = workbook::XlsxReader::load(source);
    // A reference into book, so the edits land in the workbook that save gets along with the
    // source file.
    workbook::Sheet& sheet = *book.worksheet(0);
    // Rows and columns count from 0 here. D2 keeps its formula B2*C2 and must become 5 * 10 = 50.
    sheet.setNumber(1, 1, 5);                           // B2
    sheet.setText(2, 2, QStringLiteral("12.5元"));      // C3, a text: D3 becomes #VALUE!
    // A text starting with = is taken as a formula.
    sheet.setText(3, 3, QStringLiteral("=SUM(D2:D3)")); // D4
    // Takes D3 out of the shared group and away from the text in C3: 3 * 2 = 6, so the sum in D4
    // is 50 + 6 = 56 and no error reaches it.
    sheet.setText(2, 3, QStringLiteral("=B3*2"));       // D3, no longer shared
    const QString saved = scratch.file(QStringLiteral("saved.xlsx"));
    QString error;
    ASSERT_TRUE(workbook::XlsxCellWriter::save(book, source, saved, &error)) << qPrintable(error);

    // Must come before the values are read: the office's results are wanted, not those stored in
    // the file before.
    bridge->calculateAll(saved);
    const CellMap office = theOffices(*bridge, saved);
    const QString name = QStringLiteral("分部分项");
    EXPECT_EQ(office.at({name, 2, 4}), QStringLiteral("50"));
    EXPECT_EQ(office.at({name, 3, 4}), QStringLiteral("6"));
    EXPECT_EQ(office.at({name, 4, 4}), QStringLiteral("56"));
    EXPECT_EQ(office.at({name, 3, 3}), QStringLiteral("12.5元"));
    // The recalculated results are stored: our reader sees them too.
    const workbook::Workbook recalculated = workbook::XlsxReader::load(saved);
    const workbook::Sheet& back = *recalculated.worksheet(0);
    // Column first, then row: this is D4, the next one D2.
    EXPECT_EQ(workbook::GetCellData(back, 3, 3), QStringLiteral("56"));
    EXPECT_EQ(workbook::GetCellData(back, 3, 1), QStringLiteral("50"));
}

TEST_F(OfficeWorkbook, AnXlsTemplateIsReadOncePerRunWithoutAWorkingCopy)
{
    WorkbookBuilder b;
    b.sheet(QStringLiteral("分部分项"))
        .rows({{"序号", "项目编码", "项目名称", "项目特征", "计量单位"},
               {1, "010101001001", "平整场地", "三类土", "m2"},
               {2, "010101002001", "挖一般土方", "", "m3"}})
        .merge(QStringLiteral("D2:D3"));
    b.sheet(QStringLiteral("隐藏的说明")).state(WorkbookBuilder::State::Hidden).rows({{"说明"}});
    const QString xlsx = scratch.file(QStringLiteral("template.xlsx"));
    ASSERT_TRUE(b.write(xlsx));
    const QString xls = scratch.file(QStringLiteral("template.xls"));
    bridge->storeWorkbook(xlsx, xls);
    // The signature of a compound file, so the test does run on an .xls and not on an .xlsx under
    // that name.
    ASSERT_TRUE(suite::test::readFile(xls).startsWith("\xD0\xCF\x11\xE0")) << "an Excel 97 file";

    auto info = model::SheetInfo::NewSheetInfo();
    auto entry = info->File()->Add();
    // Both kinds get the same tags. The five column tags match the heads of the first sheet, and
    // the three row tags mark its head row as invalid and the two rows below as data.
    for (const char* kind : {"0", "3"}) {
        auto r = entry->Add();
        r->setQDType(QString::fromLatin1(kind));
        for (const char* c : {"序号", "项目编码", "项目名称", "项目特征", "计量单位"})
            r->FirstRowInfo()->Add(QString::fromUtf8(c));
        for (const char* k : {"无效", "有效数据", "有效数据"})
            r->FirstColumnInfo()->Add(QString::fromUtf8(k));
    }
    const QString map = scratch.file(QStringLiteral("template.xml"));
    ASSERT_TRUE(xmlbind::saveXmlText(info->xml(), map, xmlbind::FileForm::readable()));

    auto runFolders = [] {
        return QDir(platform::tempDir()).entryList({QStringLiteral("bidrun-*")}, QDir::Dirs);
    };
    // Taken before the tables exist, since other runs may have left folders of the same pattern;
    // the test compares the lists instead of asking for none.
    const QStringList runsBefore = runFolders();
    {
        boq::workbook::TTemplateTables tables;
        tables.setOffice(bridge.get());
        // Loaded twice on purpose: the second load must succeed too, must not convert, and must
        // not double the rows, of which there are still two below.
        ASSERT_EQ(tables.FileToMemTable(xls, map), 0);
        ASSERT_EQ(tables.FileToMemTable(xls, map), 0);
        EXPECT_EQ(bridge->conversions(), 0) << "our reader reads the .xls";
        const auto rows = tables.rows(boq::workbook::TemplateTable::Fbfx);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].fld3, QStringLiteral("挖一般土方"));
        // D3 is empty in the file and lies in the merged area D2:D3, so the second row takes the
        // text of D2.
        EXPECT_EQ(rows[1].fld4, QStringLiteral("三类土")) << "the merged area's text fills it";
        EXPECT_EQ(runFolders(), runsBefore) << "no working copy is made";
    }

    // The import's copy holds the visible sheets only.
    const QString visible = scratch.file(QStringLiteral("visible.xlsx"));
    // The first flag leaves out sheets that are not visible, so one of the two remains.
    bridge->toWorkingXlsx(xls, visible, {true, false});
    const workbook::Workbook book = workbook::XlsxReader::load(visible);
    ASSERT_EQ(book.sheets.size(), 1u);
    EXPECT_EQ(book.sheets[0].name, QStringLiteral("分部分项"));

    // A conversion that fails leaves the earlier file as it was.
    const QByteArray before = suite::test::readFile(visible);
    EXPECT_THROW(bridge->toWorkingXlsx(scratch.file(QStringLiteral("missing.xls")), visible), docgen::office::OfficeError);
    const QString notBook = scratch.file(QStringLiteral("text.xls"));
    suite::test::writeFile(notBook, QByteArray(3000, '\x01'));
    EXPECT_THROW(bridge->storeWorkbook(notBook, scratch.file(QStringLiteral("x.et"))), docgen::office::OfficeError);
    EXPECT_EQ(suite::test::readFile(visible), before);
    // A conversion that was broken off must not leave a hidden partial file beside its target
    // either. The finished visible.xlsx does not match, as its name has no dot in front.
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".visible")).size(), 0);
}
