// The walk of a directory's contents without an office: stored converted
// files, HTML pages, copies, the checks that stop a run, the report seam,
// and what a run leaves behind (work folder unchanged, temp folder gone).

#include "ConvertTestSupport.h"

#include "bid/ProgramPaths.h"

#include "common/sqlite/Connection.h"
#include "content/BillReportsRoute.h"
#include "tests/pricedbill/PricedBillFixture.h"

using namespace convert_test;
using docgen::convert::TBaoBiaoReports;
using docgen::convert::TConvertRun;

namespace {

// The same contents with every post given to lot L1.
QString forLot(QString inner)
{
    // The string comes by value, so it is changed in place without touching the caller's. Only
    // posts written with an empty lot are changed; one that already names a lot keeps it.
    return inner.replace("<BBH></BBH>", "<BBH>L1</BBH>");
}

// The last line is convert's default heading, so cases that expect this message must not pass a
// heading of their own.
const QString kNoOfficeLot = QStringLiteral("本机的office环境不能转换PDF文件，请导入PDF格式的文件！\r\n第一章 测试");

// Reports numbered from 0; those listed in withData have data. Each export
// writes a PDF saying "REPORT<n>".
class ReportDouble : public TBaoBiaoReports {
public:
    // The order in which the reports are offered, which need not be numeric.
    QList<int> nodes;
    QSet<int> withData;
    // The path last handed to setBillDatabase, kept so that a test can check which file was
    // opened.
    QString database;
    QList<bool> asked;   // firstVisible of each listing
    // The report chosen by the last setBbDbsource. exportPdf prints this number, so a report
    // exported without being selected first would carry the wrong marker.
    int current = -1;

    bool setBillDatabase(const QString& fileName) override
    {
        database = fileName;
        return true;
    }
    QList<int> reportNodes(bool firstVisible) override
    {
        asked << firstVisible;
        return nodes;
    }
    int setBbDbsource(int index, bool all) override
    {
        current = index;
        // 0 means the report has data and is to be exported, 1 that it is passed over. A call with
        // all set to false finds no data at all, so a caller that asked that way would produce
        // nothing.
        return all && withData.contains(index) ? 0 : 1;
    }
    bool exportPdf(const QString& fileName) override
    {
        QPdfWriter writer(fileName);
        QPainter p(&writer);
        p.drawText(300, 600, QStringLiteral("REPORT%1").arg(current));
        return true;
    }
};

} // namespace

// Markers starting with Q are in stored PDFs, those with T in texts that still have to be printed.
// The trail therefore shows for each post whether the stored file or the text was used, and where
// a pending text page was put in.
TEST_F(ConvertTest, TheWalkFollowsStoredFilesAndPendingPages)
{
    pdf("conv/a.pdf", "Q01Z");
    pdf("conv/b.pdf", "Q02Z");
    pdf("conv/c.pdf", "Q03Z");
    pdf("word/w.pdf", "Q04Z");
    pdf("tender.pdf", "Q05Z");
    // A ZZHWJ belongs to a post and a ZHWJ to a single item. Their effects differ, so they use
    // different files.
    const QString zz = QStringLiteral("<ZZHWJ>conv/a.pdf</ZZHWJ>");
    const QString zzB = QStringLiteral("<ZZHWJ>conv/b.pdf</ZZHWJ>");
    const QString zh = QStringLiteral("<ZHWJ>conv/c.pdf</ZHWJ>");

    struct Case {
        const char* name;
        // Some cases begin with a cover content that has no file and adds nothing. It keeps the
        // answers out of the first content, whose converted files can stand for more than
        // themselves, so that the ordinary walk is what gets checked.
        QString inner;
        bool lotWise;
        int result;
        // For the post with a converted second item this is "Q03Z | T00Z": the stored file is
        // copied at once, the text of the first item is printed after it, and the third item is
        // not reached.
        QString trail;    // markers file by file
        // Includes the markers that must not appear. One left out here could be printed without
        // the trail showing it.
        QStringList markers;
    } cases[] = {
        {"converted posts of the first content stand for the directory",
         content(0, "甲", post(item(0, "T00Z"), {}, zz) + post(item(0, "T01Z"), {}, zzB)) + content(0, "乙", post(item(0, "T02Z"))),
         false, 0, "Q01Z | Q02Z", {"Q01Z", "Q02Z", "T00Z", "T01Z", "T02Z"}},
        {"a first item's converted file stands for its post",
         content(0, "甲", post(item(0, "T00Z", zh))) + content(0, "乙", post(item(0, "T01Z"))),
         false, 0, "Q03Z", {"Q03Z", "T00Z", "T01Z"}},
        {"copies of the pre-pass are not repeated when the walk runs",
         content(0, "甲", post(item(0, "T00Z"), {}, zz) + post(item(0, "T01Z"), {}, "<ZZHWJ></ZZHWJ>")), false, 0,
         "Q01Z | T01Z",
         {"Q01Z", "T00Z", "T01Z"}},
        {"a second item with a converted file ends its post",
         content(10, "封面", {}) + content(0, "甲", post(item(0, "T00Z") + item(0, "T01Z", zh) + item(0, "T02Z"))),
         false, 0, "Q03Z | T00Z", {"Q03Z", "T00Z", "T01Z", "T02Z"}},
        {"a Word item splits the pending page",
         content(10, "封面", {}) + content(0, "甲", post(item(0, "T00Z") + item(6, "word/w.pdf") + item(0, "T01Z"))),
         false, 0, "T00Z | Q04Z | T01Z", {"Q04Z", "T00Z", "T01Z"}},
        {"a tender PDF content is copied, a missing one adds nothing",
         "<CONTENT><NRLB>10</NRLB><NR>tender.pdf</NR></CONTENT><CONTENT><NRLB>10</NRLB><NR>none.pdf</NR></CONTENT>",
         false, 0, "Q05Z", {"Q05Z"}},
        {"a post of a lot is left to the walk by the common pre-pass",
         content(0, "甲", post(item(0, "T00Z"), "L1", zz)), false, 0, "Q01Z", {"Q01Z", "T00Z"}},
        {"the lot-wise conversion takes only its lot's posts",
         content(0, "甲", post(item(0, "T00Z"), "L2", zzB) + post(item(0, "T01Z"), "L1")), true, 0, "T01Z",
         {"Q02Z", "T00Z", "T01Z"}},
        {"nothing produced", "<CONTENT><NRLB>10</NRLB><NR>none.pdf</NR></CONTENT>" + content(0, "甲", {}), false, 1,
         "", {}},
        {"no content at all", "", true, 1, "", {}},
    };
    for (const Case& c : cases) {
        // Every case gets a run of its own, so no pending page or file list carries over to the
        // next.
        const Outcome o = convert(c.inner, c.lotWise);
        EXPECT_FALSE(o.aborted) << c.name << o.messages.join("\n").toStdString();
        EXPECT_EQ(o.result, c.result) << c.name;
        EXPECT_TRUE(o.messages.isEmpty()) << c.name;
        if (c.result == 1) {
            // With nothing produced the caller's list must be left as it was. There are no files
            // to compare either, so the case ends here.
            EXPECT_EQ(o.pdfFiles, "untouched") << c.name;
            continue;
        }
        EXPECT_EQ(markerTrail(o.texts, c.markers).toStdString(), c.trail.toStdString()) << c.name;
        EXPECT_FALSE(o.pdfFiles.endsWith(';')) << c.name;
        // Semicolons stand between files and not after the last: two files, one semicolon. An
        // extra one would give readers of the list an empty file name.
        EXPECT_EQ(o.pdfFiles.count(';'), o.files.size() - 1) << c.name;
        for (int pages : o.pages)
            EXPECT_GE(pages, 1) << c.name;
    }
    // A copy is a copy of the stored bytes.
    TConvertRun run(settings);
    QString files;
    ASSERT_EQ(run.ContentToPdf(contents(content(0, "甲", post(item(0, "x"), {}, zz))), "", files, 1, "d"), 0);
    // There is one post, so the list is a single path and can be passed to cmp as it stands. Exit
    // code 0 means that all bytes agree.
    EXPECT_EQ(runTool("cmp", {work + "/conv/a.pdf", files}).exitCode, 0);
}

// A picture in a file list is a page of its own between the files around
// it, drawn wide enough to be read (pdfimages); a file with no route adds
// nothing here (the bid check names it).
TEST_F(ConvertTest, APictureInAFileListGetsAPageOfItsOwn)
{
    SUITE_REQUIRE_TOOL("pdfimages");
    pdf("f/a.pdf", "Q01Z");
    pdf("f/b.pdf", "Q02Z");
    QDir().mkpath(work + "/f");
    QImage jpg(800, 1100, QImage::Format_RGB32);
    jpg.fill(QColor(30, 90, 160));
    ASSERT_TRUE(jpg.save(work + "/f/scan.jpg"));
    write("f/a.zip", "not read");
    settings.vbaUsable = false;   // no office needed for either
    for (bool lotWise : {false, true}) {
        SCOPED_TRACE(lotWise);
        // Four files are listed but three are expected. The zip stands between the picture and the
        // last PDF, so a page printed for it would break the order as well as the count.
        const QString inner = content(3, "A", post(item(3, "f/a.pdf") + item(3, "f/scan.jpg") + item(3, "f/a.zip")
                                                   + item(3, "f/b.pdf")));
        // Kept for the whole pass, because pdfimages has to read the produced file while the run's
        // folder exists.
        TConvertRun run(settings);
        QString files;
        const xmlbind::IXMLNode node = contents(lotWise ? forLot(inner) : inner);
        ASSERT_EQ(lotWise ? run.ContentToPdfEx(node, nullptr, "H", "一标段", "L1", files, 1, "d", QString())
                          : run.ContentToPdf(node, "H", files, 1, "d"),
                  0);
        const QStringList list = files.split(QLatin1Char(';'));
        ASSERT_EQ(list.size(), 3) << files.toStdString();
        // The empty middle entry is the picture: a page without text, between its two neighbours.
        EXPECT_EQ(markerTrail({pdfText(list[0]), pdfText(list[1]), pdfText(list[2])}, {"Q01Z", "Q02Z"}), "Q01Z |  | Q02Z");
        const auto images = runTool("pdfimages", {"-list", list[1]});
        const QStringList rows = QString::fromUtf8(images.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Two heading lines and one row, so exactly one image is on the page and rows[2] describes
        // it.
        ASSERT_EQ(rows.size(), 3) << images.out.constData();
        // The columns are padded with spaces, so they are reduced to single ones before the split.
        // Field 3 is then the width in pixels and field 12 the horizontal resolution.
        const QStringList f = rows[2].simplified().split(QLatin1Char(' '));
        ASSERT_GE(f.size(), 14);
        // Pixels times 72 divided by pixels per inch is the printed width in points. The 800 pixel
        // scan at 200 per inch would be 288 points wide; a picture shrunk to a thumbnail would
        // fall below 150.
        EXPECT_GE(f[3].toDouble() * 72 / f[12].toDouble(), 150.0) << rows[2].toStdString();
    }
}

TEST_F(ConvertTest, PdfsNeedNoOfficeAndOfficeRoutesStopWithTheirMessage)
{
    pdf("f/w.pdf", "Q01Z");
    pdf("f/x.pdf", "Q02Z");
    pdf("f/a.pdf", "Q03Z");
    pdf("f/b.pdf", "Q04Z");
    // These files only have to exist. Their content is no office document, and with the office off
    // the run must stop, or pass over them, without reading it.
    for (const char* name : {"f/w.doc", "f/x.xls", "f/a.doc", "f/a.xls", "f/a.ppt", "f/a.wps", "f/a.pptx", "f/a.zip",
                             "f/book.xls"})
        write(name, "not read");
    // The setting stays off for the rest of this test, so every case below runs without an office.
    settings.vbaUsable = false;

    // PDFs come through every route while Office is off.
    const QString pdfs = content(6, "W", post(item(6, "f/w.pdf"))) + content(8, "X", post(item(8, "f/x.pdf")))
                         + content(3, "A", post(item(3, "f/a.pdf") + item(3, "f/a.pptx") + item(3, "f/a.zip")))
                         + content(7, "B", post(item(7, "f/b.pdf")));
    Outcome o = convert(forLot(pdfs), true);
    // Four files from seven: the presentation and the archive in the list add nothing and raise no
    // message, and the other office files are not named by these contents.
    EXPECT_EQ(markerTrail(o.texts, {"Q01Z", "Q02Z", "Q03Z", "Q04Z"}), "Q01Z | Q02Z | Q03Z | Q04Z");
    EXPECT_TRUE(o.messages.isEmpty());
    // The common conversion asks for Office before it looks at a workbook item.
    o = convert(content(6, "W", post(item(6, "f/w.pdf"))) + content(7, "B", post(item(7, "f/b.pdf"))), false);
    // Both items are PDFs, and the type 6 one alone would pass. It is the workbook content that
    // stops the common conversion.
    EXPECT_TRUE(o.aborted);

    // The common conversion words its refusal by route: this text for Word items, the next for
    // other files, the third for choices. The lot-wise one has a single text for all of them.
    const QString wordMsg = QStringLiteral("不能使用office转换PDF文件，请导入PDF格式的文件！\r\n第一章 测试");
    const QString fileMsg = QStringLiteral("因本机office环境问题不能生成投标PDF文件，请导入PDF格式的文件！\r\n第一章 测试");
    const QString choiceMsg = QStringLiteral("因本机office环境问题不能生成投标PDF文件！\r\n第一章 测试");
    struct Case {
        // The last workbook case names a file that does not exist. The common conversion still
        // stops, since it asks for the office before looking at the file; the lot-wise one finds
        // no file and goes on without a message.
        QString inner;
        QString common;   // ContentToPdf's message ("" = none, no abort)
        QString lot;      // ContentToPdfEx's
    } cases[] = {
        {content(6, "W", post(item(6, "f/w.doc"))), wordMsg, kNoOfficeLot},
        {content(8, "X", post(item(8, "f/x.xls"))), fileMsg, kNoOfficeLot},
        {content(3, "A", post(item(3, "f/a.doc"))), fileMsg, kNoOfficeLot},
        {content(3, "A", post(item(3, "f/a.xls"))), fileMsg, kNoOfficeLot},
        {content(3, "A", post(item(3, "f/a.ppt"))), fileMsg, kNoOfficeLot},
        {content(3, "A", post(item(3, "f/a.wps"))), fileMsg, ""},   // the lot-wise conversion ignores .wps
        {content(7, "B", post(item(7, "f/book.xls"))), fileMsg, kNoOfficeLot},
        {content(7, "B", post(item(7, "f/none.xls"))), fileMsg, ""},
        {content(11, "选择", post(item(11, "1"))), choiceMsg, kNoOfficeLot},
        {content(11, "选择", post(item(11, "0"))), choiceMsg, kNoOfficeLot},
    };
    for (const Case& c : cases)
        for (bool lotWise : {false, true}) {
            // An empty text means the conversion must finish, so the two checks below expect no
            // abort and no message at all.
            const QString want = lotWise ? c.lot : c.common;
            o = convert(lotWise ? forLot(c.inner) : c.inner, lotWise);
            EXPECT_EQ(o.aborted, !want.isEmpty()) << c.inner.toStdString() << lotWise;
            EXPECT_EQ(o.messages, want.isEmpty() ? QStringList() : QStringList{want}) << c.inner.toStdString() << lotWise;
        }
    // Without single choices in the project the item is passed over.
    settings.XMLB = "0";
    // The same item stopped the run in the table above, so the setting alone makes the difference.
    // With nothing else in the contents the result is 1.
    o = convert(content(11, "选择", post(item(11, "0"))), false);
    EXPECT_FALSE(o.aborted);
    EXPECT_EQ(o.result, 1);
}

TEST_F(ConvertTest, BillAndCreditFilesStopWithTheirMessages)
{
    pdf("q/bill.pdf", "Q01Z");
    write("q/bill.zbqd", "bill");
    write("q/bill.ext", "companion");
    pdf("xy/c.pdf", "Q02Z");
    write("xy/c.jpg", "not a pdf");
    // The number of exclamation marks tells the causes apart: one when the bill itself is missing,
    // two for its PZWJ companion, three for the converted file in ZHWJ. The cases append the extra
    // marks.
    const QString bill = QStringLiteral("投标清单文件不存在，不能生成投标PDF文件！");
    struct Case {
        // All items are put into a type 19 content named 资质材料, the bill items too: the item's own
        // type chooses the check. The title shows only in the credit messages.
        QString item;
        QString message;   // common conversion; the lot-wise adds the lot to credit messages
        QString lotMessage;
    } cases[] = {
        {item(18, "q/none", "<PZWJ>q/bill.ext</PZWJ>"), bill, bill},
        {item(18, "q/bill.zbqd", "<PZWJ>q/none</PZWJ>"), bill + "！", bill + "！"},
        {item(18, "q/bill.zbqd", "<PZWJ>q/bill.ext</PZWJ><ZHWJ>q/none.pdf</ZHWJ>"), bill + "！！", bill + "！！"},
        {item(19, "xy/none.pdf"), "资质材料：文件不存在，不能生成投标PDF文件！",
         "资质材料(标段:一标段)：文件不存在，不能生成投标PDF文件！"},
        {item(19, "xy/c.jpg"), "资质材料：文件不是PDF格式的文件，不能生成投标PDF文件！",
         "资质材料(标段:一标段)：文件不是PDF格式的文件，不能生成投标PDF文件！"},
        // Stored paths never leave the work folder.
        {item(19, "../../etc/hostname"), "资质材料：文件不存在，不能生成投标PDF文件！",
         "资质材料(标段:一标段)：文件不存在，不能生成投标PDF文件！"},
        {item(19, "/etc/hostname"), "资质材料：文件不存在，不能生成投标PDF文件！",
         "资质材料(标段:一标段)：文件不存在，不能生成投标PDF文件！"},
        {item(19, "xy/link.pdf"), "资质材料：文件不存在，不能生成投标PDF文件！",
         "资质材料(标段:一标段)：文件不存在，不能生成投标PDF文件！"},
        {item(19, "xy/c.pdf"), "", ""},
        {item(18, "q/bill.zbqd", "<PZWJ>q/bill.ext</PZWJ><ZHWJ>q/bill.pdf</ZHWJ>"), "", ""},
    };
    const QString outside = scratch.file("outside.pdf");
    ASSERT_TRUE(QFile::copy(work + "/xy/c.pdf", outside));
    // The link lies in the work folder and leads to a real PDF outside it. The run still reports
    // it as not existing, so what counts is where a path ends and not whether something can be
    // opened there.
    ASSERT_TRUE(QFile::link(outside, work + "/xy/link.pdf"));
    // Taken after the link is made, so that it is part of both digests.
    const QMap<QString, QString> before = workDigests();
    for (const Case& c : cases)
        for (bool lotWise : {false, true}) {
            const QString want = lotWise ? c.lotMessage : c.message;
            // The lot-wise conversion takes only posts of its lot, so the post is given to L1
            // there. Left common, it would not be converted and no message would come.
            const Outcome o = convert(content(19, "资质材料", post(c.item, lotWise ? "L1" : "")), lotWise);
            EXPECT_EQ(o.aborted, !want.isEmpty()) << c.item.toStdString();
            EXPECT_EQ(o.messages, want.isEmpty() ? QStringList() : QStringList{want}) << c.item.toStdString();
            if (want.isEmpty()) {
                // One file also for the bill: its converted PDF is what gets printed, while the
                // bill and its companion only have to exist.
                ASSERT_EQ(o.files.size(), 1);
                // Only the name can be checked here, because the file went with the run when
                // convert returned.
                EXPECT_TRUE(o.files[0].endsWith(".tmp"));
            }
            EXPECT_TRUE(tempRootEmpty()) << "the run's folder goes with the run, also after an abort";
        }
    EXPECT_EQ(workDigests(), before);
}

TEST_F(ConvertTest, PrinterAndConverterFailuresShowWithTheWaitWindowDown)
{
    // convert() checks the window for every message; these stop the run
    // in the printer and in the converter.
    const struct {
        // The first case is refused by the page printer, the second by the converter's own file
        // check. Both have to go through the same hooks to take the wait window down.
        QString inner;
        QString message;
    } cases[] = {
        {content(23, "表", post(item(23, "x")), "<BGFS>1</BGFS>"), "不支持的表格方式，不能转换PDF文件！"},
        {content(19, "资质", post(item(19, "xy/none.pdf"))), "资质：文件不存在，不能生成投标PDF文件！"},
    };
    for (const auto& c : cases) {
        const Outcome o = convert(c.inner, false);
        EXPECT_TRUE(o.aborted);
        EXPECT_EQ(o.messages, QStringList{c.message});
    }
}

TEST_F(ConvertTest, ReportsWithDataFollowTheListOrder)
{
    write("qd/bill.sdb", "database");
    ReportDouble reports;
    // Neither sorted nor complete: report 0 has no data and must be left out, and the others must
    // keep the order 3, 5, 1. Numeric order would give 1, 3, 5.
    reports.nodes = {3, 0, 5, 1};
    reports.withData = {3, 5, 1};
    settings.reports = &reports;
    // The second content names a database that does not exist. It is passed over before the
    // reports are asked, as the recorded path and the number of listings show.
    const QString inner = content(17, "清单", post(item(17, "qd/bill.sdb"))) + content(17, "无", post(item(17, "qd/none.sdb")));
    Outcome o = convert(inner, false);
    EXPECT_EQ(markerTrail(o.texts, {"REPORT3", "REPORT5", "REPORT1", "REPORT0"}), "REPORT3 | REPORT5 | REPORT1");
    // The seam gets an absolute path, so it does not depend on the current folder.
    EXPECT_EQ(reports.database, QFileInfo(work + "/qd/bill.sdb").absoluteFilePath());
    EXPECT_TRUE(o.messages.isEmpty());
    o = convert(forLot(inner), true);
    EXPECT_EQ(o.files.size(), 3);
    // One listing for each conversion, although each had two bill contents: the common one asks
    // with false, the lot-wise one with true.
    EXPECT_EQ(reports.asked, (QList<bool>{false, true}));

    // The stand-in has no report: nothing, and no message.
    settings.reports = nullptr;
    o = convert(inner, false);
    EXPECT_EQ(o.result, 1);
    EXPECT_TRUE(o.messages.isEmpty());
}

// Uses the real reports route on a real bill database, where the other tests use doubles. It
// covers both the order of the reports and the separation of their database connection from the
// bid's own.
TEST_F(ConvertTest, TheBillReportsOfTheBidDatabaseJoinInListOrder)
{
    SUITE_REQUIRE_TOOL("qpdf");
    SUITE_REQUIRE_TOOL("pdftotext");
    QDir().mkpath(work + "/qd");
    const QString bill = work + "/qd/bill.sdb";
    pricedbilltest::makeBidDatabase(bill);
    // The bid's own connection, on another file, stays where it is.
    const QString own = scratch.file(QStringLiteral("own.sdb"));
    pricedbilltest::makeBidDatabase(own);
    // Opened before the route works, so that a route which redirected an existing connection would
    // be noticed in the path checks below.
    sqlite::Connection bidConnection(own);
    docgen::convert::TBillReportsRoute route(suite::test::stageDir() + QStringLiteral("/bb"));
    settings.reports = &route;
    const Outcome o = convert(content(17, "清单", post(item(17, "qd/bill.sdb"))), false);
    ASSERT_EQ(o.result, 0);
    // Every table of the fixture has data or a blank row.
    ASSERT_EQ(o.files.size(), 17);
    const QStringList titles = docgen::reports::reportTitles();
    for (int i = 2; i < titles.size(); ++i) {
        // Everything after the first space, so "1 A" gives "A". Spaces are removed from the
        // printed text because the layout spreads a title over the line.
        const QString title = titles[i].section(' ', 1);
        EXPECT_TRUE(QString(o.texts[i]).remove(' ').contains(title)) << title.toStdString();
        EXPECT_GE(o.pages[i], 1);
    }
    // The second report is checked by the wording on its page and not by its list title, which is
    // why the loop starts at 2.
    EXPECT_TRUE(QString(o.texts[1]).remove(' ').contains(QStringLiteral("投标总价")));
    EXPECT_EQ(bidConnection.path(), own);
    // Together with the line before: two connections exist, each on its own file, and neither was
    // moved to the other's.
    EXPECT_EQ(route.connection().path(), QFileInfo(bill).absoluteFilePath());
    EXPECT_TRUE(o.messages.isEmpty()) << o.messages.join('\n').toStdString();
    // A database that cannot be opened: no report, no message.
    settings.reports = &route;
    const Outcome none = convert(content(17, "清单", post(item(17, "qd/none.sdb"))), false);
    EXPECT_EQ(none.result, 1);
}

TEST_F(ConvertTest, AMissingListedFileStopsTheRun)
{
    // The second report's export takes the first one's file away.
    class Dropping : public ReportDouble {
    public:
        bool exportPdf(const QString& fileName) override
        {
            // The base class writes the file first, so each export succeeds as far as the run can
            // tell. The first file disappears only after it has been accepted into the list.
            ReportDouble::exportPdf(fileName);
            if (current == 0)
                dropped = fileName;
            else
                QFile::remove(dropped);
            return true;
        }
        QString dropped;
    } reports;
    // With two reports the second export is the last step, so nothing but a final look at the
    // listed files can find the loss.
    reports.nodes = {0, 1};
    reports.withData = {0, 1};
    settings.reports = &reports;
    QString bid = QStringLiteral("/out/bid.pdf");
    // The run gets the address of this string, because it has to be able to clear the caller's
    // file name. The last checks show that an abort empties it.
    settings.bidPdfFile = &bid;
    write("qd/bill.sdb", "database");
    const Outcome o = convert(content(17, "清单", post(item(17, "qd/bill.sdb"))), false, "第二章");
    EXPECT_TRUE(o.aborted);
    EXPECT_EQ(o.messages, QStringList{"第二章:转换PDF文件出错！"});
    EXPECT_TRUE(bid.isEmpty());
    // One report was still there, but the list is not handed over in part.
    EXPECT_EQ(o.pdfFiles, "untouched");
}

// A plain TEST, since it needs neither the PDF tools nor the folders that ConvertTest sets up.
TEST(ConvertBlankDocument, IsAWord97FileBesideTheProgram)
{
    const QString blank = ComputeProgramPaths(suite::test::stageDir(), QDir::tempPath()).BlankDocFile;
    EXPECT_TRUE(blank.endsWith("/plugs/kwd.doc")) << blank.toStdString();
    if (!QFileInfo::exists(blank))
        SUITE_MISSING_PIECE("plugs/kwd.doc is not staged (the build makes it only where it found soffice)");
    // The leading bytes tell a binary Word file from a text or zip document that merely has a .doc
    // name.
    EXPECT_TRUE(suite::test::readFile(blank).startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1")));
}

TEST_F(ConvertTest, TheWordProcessorStartsOnlyWithAutomation)
{
    // Not allowed: nothing to start, and that is no failure.
    settings.vbaUsable = false;
    TConvertRun plain(settings);
    // True does not mean that a word processor is running: with automation off it means that
    // nothing went wrong. Callers must look at the office itself to know whether there is one.
    EXPECT_TRUE(plain.StartWordProcessor());
    EXPECT_FALSE(plain.office().running());

    // Allowed, but the office program is missing: the caller must be told.
    settings.vbaUsable = true;
    // The temp root is empty, so this path cannot lead to a program on any machine, even one with
    // an office installed.
    settings.office.officeProgram = tempRoot + QStringLiteral("/no-such-office");
    TConvertRun missing(settings);
    // The new run was made after the settings changed, so it tries the missing program and has to
    // report that.
    EXPECT_FALSE(missing.StartWordProcessor());
    EXPECT_FALSE(missing.WordApp.isAssigned());
    // Ending a run whose office never came up is allowed, so a caller can clean up after a failed
    // start without asking first.
    missing.EndOffice();
    EXPECT_FALSE(missing.office().running());
}
