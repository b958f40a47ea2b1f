// The bill XML export: the form's bill text read by xmllint, the saved
// workbook by unzip and our reader, the saved map by xmllint; a failing
// save at every file step leaves the earlier pair byte-equal; .xls and .et
// stored by a real office and read back by it.

#include "tests/workbook/BillFixture.h"

#include "boq/workbook/BillExport.h"
#include "boq/workbook/WorkbookCheck.h"
#include "common/workbook/CellText.h"
#include "platform/FileReplace.h"
#include "tests/support/ReadOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <map>

#include <unistd.h>

using namespace workbook_test;
using namespace boq::workbook;

namespace {

// Bill items: two header rows, rows 3 to 10 valid, row 11 the total; the
// tags run two rows past the sheet's end. A materials sheet and a sheet of
// no kind follow.
std::vector<BillSheet> exportSheets()
{
    // Each item probes one reading. Item 1 has no quantity, item 2 no code, items 3 and 4 carry
    // characters that XML must escape, and items 3, 4 and 5 have a sequence number that is a
    // fraction, a word or empty. The amounts add up to the total row: 0 + 1500 + 6 * 200 = 2700.
    BillSheet works{QStringLiteral("分部分项"), QStringLiteral("0"), kWorksTags, {X, X}, {}};
    works.rows = {{"工程名称：示例"},
                  {"序号", "项目编码", "项目名称", "项目特征", "计量单位", "工程量", "综合单价", "合价"},
                  {1, "010101001001", "平整场地", "三类土", "m2", Cv(), 12.5, 0},
                  {2, Cv(), "挖一般土方", "深2m", "m3", 50, 30, 1500},
                  {1.5, "010101003001", "土方&开挖", "<特征>", "m3", 10, 20, 200},
                  {"一项", "010101004001", "回填", "\"夯实\"", "m3", 10, 20, 200},
                  {Cv(), "010101005001", "垫层", "C15", "m3", 10, 20, 200},
                  {6, "010101006001", "模板", "木模", "m2", 0.00005, 20000000, 200},
                  {7, "010101007001", "钢筋", "HRB400", "t", 10, 20, 200},
                  {8, "010101008001", "混凝土", "C30", "m3", 10, 20, 200},
                  {Cv(), Cv(), "合计", Cv(), Cv(), Cv(), Cv(), 2700}};
    for (int r = 3; r <= 10; ++r)
        works.rowTags << V;
    // 13 tags now stand against 11 rows. The last two say valid, so an export that trusted the
    // tags alone would write 10 ROWDATA elements instead of 8.
    works.rowTags << T << V << V;
    // Its only row is tagged valid, yet kind 3 must add no element under DATA.
    BillSheet notes{QStringLiteral("说明"), QStringLiteral("3"), {}, {V}, {{"说明"}}};
    return {works, materialsSheet(), notes};
}

// Each test starts with the three sheets loaded and checked and with both target paths set.
// Exports within one test share the form, so edits and results carry over from one to the next.
class BillExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!suite::test::haveTool(QStringLiteral("xmllint")))
            SUITE_MISSING_PIECE("outside tool not installed: xmllint");
        form.load(exportSheets());
        form.props = header();
        // The columns and totals come from the check, as in the host.
        checkBidData(form.checker, form.shown.book, form.props, form.templates, form.results);
        // Both targets lie in a folder of their own, apart from the bill.xlsx that load writes.
        // Files can then be counted there, and the folder locked, without touching the source
        // workbook.
        form.props.qdUpFileName = form.dir.file(QStringLiteral("up/bid.xlsx"));
        form.props.qdSheetInfoFile = form.dir.file(QStringLiteral("up/bid.xml"));
        // The folder has to exist beforehand: an export into a missing one fails, as the last step
        // of AFailedSaveKeepsTheEarlierPair shows.
        QDir().mkpath(form.dir.file(QStringLiteral("up")));
    }
    static TGCLQDProperties header()
    {
        TGCLQDProperties p;
        p.qdXMBH = QStringLiteral("XM-1");
        p.qdGYSBH = QStringLiteral("GYS-9");
        p.qdID = QStringLiteral("C7");
        p.qdGFLX = QStringLiteral("2");
        p.qdBBH = QStringLiteral("P1");
        return p;
    }
    // Evaluates against the text held in props, not against a saved file. Counts come back as text
    // too, so they are compared with strings such as "8".
    QString xpath(const QString& expr)
    {
        return xpathString(form.props.qdGCLQDXML.toUtf8(), expr);
    }
    // The outcome is read from form.props. Success leaves bill text and an empty LastMsg; a failed
    // save empties the text; a refusal before saving leaves the earlier text alone.
    void exportNow()
    {
        auto context = form.context();
        qdUpLocalFile(context);
    }

    // The form installs its scripted prompter as the process-wide instance and clears it when
    // destroyed, so two forms must not be alive at once.
    BillForm form;
};

} // namespace

TEST_F(BillExport, TheBillAsItsReadersSeeIt)
{
    exportNow();
    ASSERT_FALSE(form.props.qdGCLQDXML.isEmpty()) << form.props.LastMsg.toStdString();
    EXPECT_EQ(form.props.LastMsg, QString());
    EXPECT_FALSE(form.props.qdGCLQDXML.startsWith(QStringLiteral("<?xml")));

    // XPath counts from 1 and the two header rows are dropped, so ROWDATA[1] is sheet row 3 and
    // ROWDATA[8] is row 10. An empty quantity leaves its attribute out, while an empty code keeps
    // an empty one. The materials sheet has neither an amount column nor a total row, and its HJZ
    // is -1.
    const std::vector<std::pair<QString, QString>> expected = {
        {"count(/GCLQDS/GCLQD)", "1"},
        {"/GCLQDS/@XMBH", "XM-1"},
        {"/GCLQDS/@GYSBH", "GYS-9"},
        {"name(/GCLQDS/GCLQD/*[1])", "DATA"},
        {"name(/GCLQDS/GCLQD/*[2])", "ID"},
        {"name(/GCLQDS/GCLQD/*[3])", "GFLX"},
        {"name(/GCLQDS/GCLQD/*[4])", "WJMC"},
        {"name(/GCLQDS/GCLQD/*[5])", "BBH"},
        {"/GCLQDS/GCLQD/ID", "C7"},
        {"/GCLQDS/GCLQD/BBH", "P1"},
        {"count(/GCLQDS/GCLQD/WJMC)", "1"},
        {"/GCLQDS/GCLQD/WJMC", ""},
        {"name(//DATA/*[1])", "FBFX"},
        {"name(//DATA/*[2])", "ZYCL"},
        {"count(//DATA/*)", "2"},
        {"count(//FBFX/ROWDATA)", "8"},   // rows 3 to 10; the tags past row 11 add nothing
        {"//FBFX/@HJZ", "2700"},
        {"count(//FBFX/ROWDATA[1]/@GCSL)", "0"},   // empty quantity
        {"count(//FBFX/ROWDATA[2]/@XMBH)", "1"},   // empty code: an empty attribute
        {"//FBFX/ROWDATA[2]/@XMBH", ""},
        {"//FBFX/ROWDATA[1]/@XH", "1"},
        {"//FBFX/ROWDATA[3]/@XH", "-1"},   // 1.5
        {"//FBFX/ROWDATA[4]/@XH", "-1"},   // a word
        {"//FBFX/ROWDATA[5]/@XH", "-1"},   // nothing
        {"//FBFX/ROWDATA[1]/@HJ", "0"},
        {"//FBFX/ROWDATA[3]/@XMMC", "土方&amp;开挖"},
        {"//FBFX/ROWDATA[3]/@XMTZ", "&lt;特征&gt;"},
        {"//FBFX/ROWDATA[4]/@XMTZ", "&quot;夯实&quot;"},
        {"//FBFX/ROWDATA[8]/@XMMC", "混凝土"},
        {"//FBFX/ROWDATA[6]/@GCSL", "0.00005"},   // the cell's value in plain digits
        {"//FBFX/ROWDATA[6]/@ZHDJ", "20000000"},
        {"//ZYCL/@HJZ", "-1"},
        {"count(//ZYCL/ROWDATA)", "1"},
        {"count(//ZYCL/ROWDATA/@HJ)", "0"},
        {"//ZYCL/ROWDATA/@SL", "12.5"},
    };
    for (const auto& [expr, value] : expected)
        EXPECT_EQ(xpath(expr), value) << expr.toStdString();
    // Cell text is escaped twice: & becomes &amp; in the value, and writing the attribute escapes
    // that ampersand again. A parser undoes one level, which is why the table above still expects
    // &amp;.
    EXPECT_TRUE(form.props.qdGCLQDXML.contains(QStringLiteral("XMMC=\"土方&amp;amp;开挖\"")));

    // The workbook and its map are where the host asked.
    const QStringList names = unzipNames(form.props.qdUpFileName);
    EXPECT_TRUE(names.contains(QStringLiteral("xl/workbook.xml"))) << names.join(u' ').toStdString();
    const ::workbook::Workbook saved = ::workbook::XlsxReader::load(form.props.qdUpFileName);
    // GetCellData takes the column before the row, both from 0, so this is C5, the name of item 3.
    // The workbook keeps the plain ampersand; the extra escaping belongs to the bill text alone.
    EXPECT_EQ(::workbook::GetCellData(*saved.worksheet(0), 2, 4), QStringLiteral("土方&开挖"));
    const auto lint = suite::test::runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), form.props.qdSheetInfoFile});
    EXPECT_EQ(lint.exitCode, 0) << lint.err.constData();
    const QByteArray map = suite::test::readFile(form.props.qdSheetInfoFile);
    EXPECT_TRUE(map.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // Both values count from 1: the total stands in row 11, and 合价 is the eighth column tag.
    EXPECT_EQ(xpathString(map, QStringLiteral("//Sheet[1]/FBFXInfo/ZHJSZH")), "11");
    EXPECT_EQ(xpathString(map, QStringLiteral("//Sheet[1]/FBFXInfo/HJSZL")), "8");
}

TEST_F(BillExport, WithoutBillSheetsThereIsNoData)
{
    // Loading replaces the workbook, the map and the sheet count but keeps the target paths from
    // SetUp. The check is not run again.
    form.load({{QStringLiteral("说明"), QStringLiteral("3"), {}, {V}, {{"说明"}}}});
    exportNow();
    ASSERT_FALSE(form.props.qdGCLQDXML.isEmpty()) << form.props.LastMsg.toStdString();
    // DATA is left out altogether rather than written empty, so ID moves to first place and four
    // elements remain. The export still counts as a success.
    EXPECT_EQ(xpath("count(/GCLQDS/GCLQD/DATA)"), "0");
    EXPECT_EQ(xpath("name(/GCLQDS/GCLQD/*[1])"), "ID");
    EXPECT_EQ(xpath("count(/GCLQDS/GCLQD/*)"), "4");
}

TEST_F(BillExport, ASecondExportReplacesTheFirst)
{
    exportNow();
    ASSERT_EQ(xpath("//FBFX/ROWDATA[8]/@XMMC"), "混凝土");
    // setText takes the row before the column, the reverse of GetCellData. Row 9, column 2 is C10,
    // the name of item 8.
    form.shown.book.worksheet(0)->setText(9, 2, QStringLiteral("商品混凝土"));
    exportNow();
    ASSERT_FALSE(form.props.qdGCLQDXML.isEmpty()) << form.props.LastMsg.toStdString();
    // Appending to the earlier text would give 2 bills and 16 rows.
    EXPECT_EQ(xpath("count(/GCLQDS/GCLQD)"), "1");
    EXPECT_EQ(xpath("count(//FBFX/ROWDATA)"), "8");
    EXPECT_EQ(xpath("//FBFX/ROWDATA[8]/@XMMC"), "商品混凝土");
    const ::workbook::Workbook saved = ::workbook::XlsxReader::load(form.props.qdUpFileName);
    EXPECT_EQ(::workbook::GetCellData(*saved.worksheet(0), 2, 9), QStringLiteral("商品混凝土"));
}

TEST_F(BillExport, AWorksheetWithoutItsRecordWritesNothing)
{
    // Two records now face three worksheets, since the checker's SheetCount stays 3.
    form.checker.SheetFileEntry->Delete(2);
    // A marker that shows the refusal comes before the bill text is touched; a failed save would
    // have emptied it.
    form.props.qdGCLQDXML = QStringLiteral("earlier");
    exportNow();
    EXPECT_EQ(form.props.LastMsg, kBuildGCLQDFailed);
    EXPECT_EQ(form.props.qdGCLQDXML, QStringLiteral("earlier"));
    EXPECT_FALSE(QFileInfo::exists(form.props.qdUpFileName));
    EXPECT_FALSE(QFileInfo::exists(form.props.qdSheetInfoFile));
}

TEST_F(BillExport, AFailedSaveKeepsTheEarlierPair)
{
    exportNow();
    ASSERT_FALSE(form.props.qdGCLQDXML.isEmpty());
    const QByteArray book = suite::test::readFile(form.props.qdUpFileName);
    const QByteArray map = suite::test::readFile(form.props.qdSheetInfoFile);
    // Workbook and map both get a change, so either file slipping through a failed save differs
    // from its earlier bytes. Without the edits a replaced file could pass for a kept one.
    form.shown.book.worksheet(0)->setText(9, 2, QStringLiteral("改过的名称"));
    form.checker.SheetFileEntry->Item(0)->setSheetName(QStringLiteral("改过的表"));

    auto unchanged = [&](const char* what) {
        EXPECT_TRUE(form.props.qdGCLQDXML.isEmpty()) << what;
        EXPECT_EQ(suite::test::readFile(form.props.qdUpFileName), book) << what;
        EXPECT_EQ(suite::test::readFile(form.props.qdSheetInfoFile), map) << what;
        // Hidden files are counted as well, so a leftover temporary file shows even under a dotted
        // name.
        EXPECT_EQ(QDir(form.dir.file(QStringLiteral("up"))).entryList(QDir::Files | QDir::Hidden).size(), 2)
            << what << ": no temporary file left";
    };

    // A folder the program may not write: read-only for a user, immutable
    // for root (who writes any folder whatever its mode).
    {
        suite::test::ReadOnlyFolder up(form.dir.file(QStringLiteral("up")));
        if (up.made()) {
            exportNow();
            up.release();
            EXPECT_TRUE(form.props.LastMsg.contains(form.props.qdUpFileName)) << form.props.LastMsg.toStdString();
            unchanged("read-only folder");
        } else {
            std::fputs("note: the folder could not be made read-only here; the file steps below still fail\n", stderr);
        }
    }

    // Every file step of the export failing in turn.
    long n = 1;
    // Step n fails on pass n, and each pass must leave the same pair for the next to start from.
    // The loop ends at the first n that no step reaches, so that last export runs undisturbed and
    // succeeds.
    for (;; ++n) {
        platform::filefault::arm(n);
        exportNow();
        const bool fired = platform::filefault::fired();
        platform::filefault::arm(0);
        if (!fired)
            break;
        EXPECT_TRUE(form.props.LastMsg.startsWith(QStringLiteral("保存文件出错！"))) << n;
        unchanged(qPrintable(QStringLiteral("step %1").arg(n)));
    }
    // With six file steps, passes 1 to 6 fail and pass 7 ends the loop, so n above 6 means at
    // least six steps were tried.
    EXPECT_GT(n, 6) << "the export took the steps of two replacements";
    EXPECT_FALSE(form.props.qdGCLQDXML.isEmpty()) << form.props.LastMsg.toStdString();
    EXPECT_EQ(xpath("//FBFX/ROWDATA[8]/@XMMC"), "改过的名称");

    // A target whose folder is missing names the workbook.
    form.props.qdUpFileName = form.dir.file(QStringLiteral("missing/bid.xlsx"));
    exportNow();
    EXPECT_TRUE(form.props.qdGCLQDXML.isEmpty());
    // Only the part before the full-width bracket is compared. Without a bracket indexOf gives -1
    // and left returns the whole message.
    EXPECT_EQ(form.props.LastMsg.left(form.props.LastMsg.indexOf(u'（')),
              QStringLiteral("保存文件出错！") + form.props.qdUpFileName);
}

class OfficeExport : public OfficeSuite {};

TEST_F(OfficeExport, TheExportStoresWhatTheOfficeComputedInTheNamedFormat)
{
    BillForm form;
    form.office.setBridge(bridge.get());
    BillSheet works = worksSheet();
    // H2 holds a formula with the stored result 100 * 12.5 = 1250, which goes stale once F2
    // changes.
    works.rows[1][7] = Cv::formula(QStringLiteral("F2*G2"), 1250);
    form.load({works});
    form.props.FqdJYBZ = 1;
    checkBidData(form.checker, form.shown.book, form.props, form.templates, form.results);
    // The edit comes after the check and leaves the stored 1250 as it is. Only a recalculation
    // gives 200 * 12.5 = 2500, the amount expected in the bill text and in the saved file.
    form.shown.book.worksheet(0)->setNumber(1, 5, 200);

    for (const char* name : {"bid.xlsx", "bid.xls", "bid.et"}) {
        SCOPED_TRACE(name);
        form.props.qdUpFileName = form.dir.file(QString::fromLatin1(name));
        form.props.qdSheetInfoFile = form.dir.file(QStringLiteral("bid.xml"));
        auto context = form.context();
        qdUpLocalFile(context);
        ASSERT_FALSE(form.props.qdGCLQDXML.isEmpty()) << form.props.LastMsg.toStdString();
        EXPECT_EQ(xpathString(form.props.qdGCLQDXML.toUtf8(), QStringLiteral("//FBFX/ROWDATA[1]/@HJ")), "2500");
        const QByteArray bytes = suite::test::readFile(form.props.qdUpFileName);
        const bool excel97 = !QString::fromLatin1(name).endsWith(QStringLiteral(".xlsx"));
        // The extension decides the container: .xls and .et must start as a compound file, .xlsx
        // as a zip archive.
        EXPECT_EQ(bytes.left(4), excel97 ? QByteArray("\xD0\xCF\x11\xE0", 4) : QByteArray("PK\x03\x04", 4));
        // The office reads back the computed amount and the edit.
        std::map<std::pair<int, int>, QString> cells;
        for (const auto& c : bridge->sheetValues(form.props.qdUpFileName).value(0).cells)
            cells[{c.row, c.column}] = c.text;
        // The inner parentheses keep the macro from splitting its argument at the comma. A cell
        // the office did not return reads as an empty string and fails the comparison.
        EXPECT_EQ((cells[{1, 7}]), "2500");
        EXPECT_EQ((cells[{1, 5}]), "200");
        // The leading zero survives, so the code was stored as text and not as a number.
        EXPECT_EQ((cells[{2, 1}]), "010101002001");
    }
}
