// The converters with a real headless office: every route of a directory
// in order for common posts and for a lot, the Word composition of answers
// (distributor table, pictures), the picture recompression of Word-document
// items, and the clean-up after an abort.

#include "ConvertTestSupport.h"

#include "platform/ProcessRunner.h"

#include <QBuffer>
#include <QImage>

using namespace convert_test;
using docgen::convert::TBaoBiaoReports;
using docgen::convert::TConvertRun;

namespace {

// Report double with one node, 0, that has data whatever database it is given: setBbDbsource
// returning 0 is the answer for "this report has data". A bill content therefore adds exactly one
// file, with the marker REPORT0.
class OneReport : public TBaoBiaoReports {
public:
    bool setBillDatabase(const QString&) override { return true; }
    QList<int> reportNodes(bool) override { return {0}; }
    int setBbDbsource(int, bool) override { return 0; }
    bool exportPdf(const QString& fileName) override
    {
        // Writer and painter are locals, and the painter goes first as the later one declared.
        // That ends the drawing and completes the file before the caller gets true and opens it.
        QPdfWriter writer(fileName);
        QPainter p(&writer);
        p.drawText(300, 600, QStringLiteral("REPORT0"));
        return true;
    }
};

// A one-coloured PNG built in memory, in the form textDoc embeds as binary data of a flat ODF
// picture. No picture file appears in the work folder, so workDigests sees only the document that
// holds it.
QString pngBase64(QColor colour)
{
    QImage img(64, 48, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it is filled before it is encoded.
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

QString withoutSpace(QString text)
{
    // pdftotext pads columns and breaks lines where a cell or title wraps. With all white space
    // gone, a phrase can be looked for in one piece wherever the layout split it.
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

QString rawText(const QString& pdf)
{
    // Unlike pdfText this leaves out -layout, so the text comes in reading order and the lines of
    // one table cell stay together. The check of the brand lines depends on that.
    return QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).out);
}

// Adds a real office to ConvertTest. A test sets up its files and settings first, then makes one
// TConvertRun for all its conversions, and ends it with endRun so that no office process outlives
// the test.
class ConvertOfficeTest : public ConvertTest {
protected:
    void SetUp() override
    {
        // A skip in the base SetUp returns only from that function, so control comes back here.
        // Without the check below, the office would be probed and the settings changed for a test
        // that is not going to run.
        ConvertTest::SetUp();
        if (IsSkipped())
            return;
        if (!haveUnoOffice())
            SUITE_MISSING_PIECE("soffice or python3-uno not installed");
        // Office routes are allowed, but useVba stays off unless a test asks for it, as
        // AnswersAreComposedInWord does.
        settings.vbaUsable = true;
        settings.useVba = false;
        // The blank document exists only where the build staged it. Without it the setting keeps
        // its default, and the tests run all the same.
        const QString blank = suite::test::stageDir() + QStringLiteral("/plugs/kwd.doc");
        if (QFileInfo::exists(blank))
            settings.blankDocFile = blank;
    }

    // Ends the run's office and checks that none of its processes is left.
    void endRun(TConvertRun& run)
    {
        // The process ids are taken before Cleanup, since afterwards the run has no running office
        // to ask. The loop then puts the question to the system, not to the run, so an office that
        // was merely forgotten is found too.
        const QList<qint64> pids = run.office().pids();
        run.Cleanup();
        for (qint64 pid : pids)
            EXPECT_FALSE(platform::processAlive(pid)) << "office process left running: " << pid;
    }

    // The rows that agents() refers to: supplier S1, product P1, and the brands B1 and B2, tied to
    // P1 by PTIME_ID. Composed, they must read 水泥:海螺 and 水泥:华新. It has to run before a conversion
    // that uses agents().
    void supplierTables()
    {
        sqlite::Connection& db = products.db();
        db.execute("INSERT INTO ZBGHSTable (GYSBH, GYSMC, LXR, FRDBXM, LXDH, LXRHDDH, GYSWZ, DWDZ) VALUES "
                   "('S1', '甲公司', '李四', '张三', '13800000000', '62345678', 'a.cn', '甲地址')");
        db.execute("INSERT INTO PTIME_MemTable (ID, PMMC, PKGID) VALUES ('P1', '水泥', '')");
        db.execute("INSERT INTO TRADEMARK_MemTable (PTIME_ID, ID, PPBH, PPMC) VALUES ('P1', 'B1', '', '海螺')");
        db.execute("INSERT INTO TRADEMARK_MemTable (PTIME_ID, ID, PPBH, PPMC) VALUES ('P1', 'B2', '', '华新')");
    }

    static QString agents()
    {
        // P1 is listed twice, once for each brand, so the two lists have equal length and give P1
        // with B1 and P1 with B2. S9 has no row in supplierTables, which puts a supplier unknown
        // to the tables into every composition.
        return "<DLSMD><DLSXX><ID>S1</ID><GHXXS><PMXH>P1</PMXH><PMXH>P1</PMXH><PPXH>B1</PPXH><PPXH>B2</PPXH></GHXXS>"
               "</DLSXX><DLSXX><ID>S9</ID></DLSXX></DLSMD>";
    }
};

} // namespace

// Each source carries its own marker, so markerTrail turns the order of the produced files into
// one string. A route that is lost, doubled or moved shows up as a difference in that string. The
// common and the lot-wise conversion share one run.
TEST_F(ConvertOfficeTest, EveryRouteInTheDirectorysOrder)
{
    supplierTables();
    OneReport reports;
    // The settings hold only the address. The double is declared before the run and so outlives
    // it.
    settings.reports = &reports;
    QDir().mkpath(work + "/pics");
    QImage png(40, 30, QImage::Format_RGB32);
    png.fill(Qt::red);
    ASSERT_TRUE(png.save(work + "/pics/a.png"));
    pdf("f/a.pdf", "Q06Z");
    textDoc("f/a.doc", {"W07Z"});
    book("f/a.xls", {"X08Z"});
    slides("f/a.ppt", "P09Z");
    // NOPE goes into the two files that have no route, this one and f/a.bin. It is among the
    // markers looked for but in neither expected trail, so output from either file would be
    // noticed.
    slides("f/a.pptx", "NOPE");
    write("f/a.bin", "NOPE");
    textDoc("f/w.doc", {"W10Z"});
    book("f/q.xls", {"X11Z"});
    book("f/b.xls", {"X12Z", "X13Z"});
    pdf("tender.pdf", "Q14Z");
    write("qd/bill.sdb", "db");
    write("qd/bill.zbqd", "bill");
    write("qd/bill.ext", "companion");
    pdf("qd/bill.pdf", "Q16Z");
    pdf("xy/c.pdf", "Q17Z");
    pdf("fj/d.pdf", "Q18Z");
    textDoc("f/a.wps", {"W20Z"});
    // Taken after the last file is written and compared at the very end: opening the stored files
    // in the office must not change them or leave anything beside them.
    const QMap<QString, QString> before = workDigests();

    // One visible column F with id 1, shared by the three type 2 contents. The cell below refers
    // to it by the same id, which is how T04Z gets into the table.
    const QString grid = "<GRID><COLUMN><ID>1</ID><ZDMC>F</ZDMC><SJLX>C</SJLX><SFXS>1</SFXS></COLUMN></GRID>";
    const QString cell = "<ROWDATA><ROW><CELL><ID>1</ID><ZDZ>T04Z</ZDZ></CELL></ROW></ROWDATA>";
    // The contents stand in rising NRLB order except the last, a type 3 ".wps" file. As it comes
    // at the end, the lot's trail is the common trail without its last entry. Markup inside NR is
    // escaped by hand, because content() inserts its extra text unchanged.
    const QString inner =
        content(0, "文字", post(item(0, "T01Z") + item(1, "pics/a.png")))
        + content(2, "字段", post(item(2, "")), "<BGFS>1</BGFS><NR>T03Z {F}</NR>" + grid)
        + content(2, "表格", post(item(2, "", cell)), "<BGFS>0</BGFS>" + grid)
        + content(2, "表单", post(item(2, "")), "<BGFS>2</BGFS><NR>&lt;p&gt;T05Z&lt;/p&gt;&lt;input name=\"F\"&gt;</NR>" + grid)
        + content(3, "附件", post(item(3, "f/a.pdf") + item(3, "f/a.doc") + item(3, "f/a.xls") + item(3, "f/a.ppt")
                                  + item(3, "f/a.pptx") + item(3, "f/a.bin")))
        + content(6, "文档", post(item(6, "f/w.doc")))
        + content(7, "清单工作簿", post(item(7, "f/q.xls")))
        + content(8, "表", post(item(8, "f/b.xls")))
        + "<CONTENT><NRLB>10</NRLB><NRMC>招标</NRMC><NR>tender.pdf</NR></CONTENT>"
        + content(11, "选择C15Z", post(item(11, "0", agents())))
        + content(17, "清单", post(item(17, "qd/bill.sdb")))
        + content(18, "投标清单", post(item(18, "qd/bill.zbqd", "<PZWJ>qd/bill.ext</PZWJ><ZHWJ>qd/bill.pdf</ZHWJ>")))
        + content(19, "信用", post(item(19, "xy/c.pdf")))
        + content(20, "附件T18Z", post(item(20, "pics/a.png") + item(20, "fj/d.pdf")))
        + content(23, "网页", post(item(23, "")), "<BGFS>2</BGFS><NR>&lt;p&gt;T19Z&lt;/p&gt;</NR>")
        + content(3, "WPS", post(item(3, "f/a.wps")));
    // The order of this list has no influence on the result: markerTrail sorts by position in each
    // text.
    const QStringList markers{"T01Z", "T03Z", "T04Z", "T05Z", "Q06Z", "W07Z", "X08Z", "P09Z", "NOPE", "W10Z",
                              "X11Z", "X12Z", "X13Z", "Q14Z", "C15Z", "REPORT0", "Q16Z", "Q17Z", "T18Z", "Q18Z",
                              "T19Z", "W20Z"};

    TConvertRun run(settings);
    // Every answer in the directory's order: the pending text page before the
    // tables, the composed choice before the reports after it.
    const QString common = "T01Z | T03Z | T04Z | T05Z | Q06Z | W07Z | X08Z | P09Z | W10Z | X11Z | X12Z | X13Z | Q14Z | "
                           "C15Z | REPORT0 | Q16Z | Q17Z | T18Z | Q18Z | T19Z | W20Z";
    Outcome o = convert(inner, false, "第一章 测试", &run);
    EXPECT_FALSE(o.aborted) << o.messages.join("\n").toStdString();
    EXPECT_EQ(markerTrail(o.texts, markers).toStdString(), common.toStdString());
    // pdfPages gives -1 for a file qpdf cannot read, so this also checks that each file is a sound
    // PDF.
    for (int pages : o.pages)
        EXPECT_GE(pages, 1);
    // A composed Word document must have been converted and closed by now. If the flag stayed set,
    // the next conversion on this run would begin with a document pending.
    EXPECT_FALSE(run.hasDoc);
    EXPECT_TRUE(o.messages.isEmpty()) << o.messages.join("\n").toStdString();

    // For a lot: ".wps" is no Word file there, so it adds nothing.
    const QString lot = "T01Z | T03Z | T04Z | T05Z | Q06Z | W07Z | X08Z | P09Z | W10Z | X11Z | X12Z | X13Z | Q14Z | "
                        "C15Z | REPORT0 | Q16Z | Q17Z | T18Z | Q18Z | T19Z";
    // The posts were built without a lot, so the replacement gives every one of them to L1. It
    // works on a copy, because replace changes the string in place.
    o = convert(QString(inner).replace("<BBH></BBH>", "<BBH>L1</BBH>"), true, "第一章 测试", &run);
    EXPECT_FALSE(o.aborted) << o.messages.join("\n").toStdString();
    EXPECT_EQ(markerTrail(o.texts, markers).toStdString(), lot.toStdString());
    // Lot-wise titles carry the lot's name.
    const auto choicePage = std::find_if(o.texts.cbegin(), o.texts.cend(), [](const QString& t) { return t.contains("C15Z"); });
    // The search below dereferences the iterator, so a missing page has to end the test here.
    ASSERT_NE(choicePage, o.texts.cend());
    const QString choice = withoutSpace(*choicePage);
    // The number is the content's place in the directory, not its type: 选择C15Z is the tenth
    // CONTENT of inner, and 字段, checked further down, is the second.
    EXPECT_TRUE(choice.contains("10.选择C15Z(标段:一标段)")) << choice.toStdString();
    EXPECT_FALSE(choice.contains("第一章测试")) << "the lot-wise choice page has no heading";
    EXPECT_TRUE(withoutSpace(o.texts.value(1)).contains("2.字段(标段:一标段)")) << o.texts.value(1).toStdString();
    // The office ends before the digests are taken again, so whatever it writes or leaves behind
    // while closing is compared as well.
    endRun(run);
    EXPECT_EQ(workDigests(), before);
}

// One run with useVba on serves all the conversions here, so each case also shows that the one
// before left no document or page behind.
TEST_F(ConvertOfficeTest, AnswersAreComposedInWord)
{
    supplierTables();
    pdf("f/a.pdf", "Q01Z");
    QDir().mkpath(work + "/pics");
    QImage img(80, 60, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(work + "/pics/p.png"));
    settings.useVba = true;
    TConvertRun run(settings);

    // The distributor table: header, the supplier's fields, a line per brand.
    Outcome o = convert(content(11, "代理商", post(item(11, "0", agents()))), false, "第三章 商务", &run);
    ASSERT_EQ(o.files.size(), 1) << o.messages.join("\n").toStdString();
    const QString table = withoutSpace(rawText(o.files[0]));
    // Header texts wrap in their narrow cells: their characters come in order before the first row.
    const QString header = table.left(table.indexOf("甲公司"));
    // The content's title stands above the table, so the search for header texts starts there.
    const qsizetype start = header.indexOf("代理商");
    ASSERT_GE(start, 0) << table.toStdString();
    for (const char* want : {"单位名称", "单位地址", "法定代表人姓名", "联系人姓名", "联系人手机", "联系人固定电话", "供应商网址",
                             "代理品牌"}) {
        // Every header text starts again from the title. The check is that its characters occur in
        // order, not that the columns follow one another.
        qsizetype at = start;
        // Each character is sought behind the last one found. In "代理商单位名称", with start 0, the text
        // 单位名称 gives 3, 4, 5 and 6. A character that is missing gives -1, which is then kept, so
        // the final check fails.
        for (const QChar ch : QString::fromUtf8(want))
            at = at < 0 ? at : header.indexOf(ch, at + 1);
        EXPECT_GE(at, 0) << want << "\n" << header.toStdString();
    }
    for (const char* want : {"第三章商务", "甲公司", "甲地址", "张三", "李四", "13800000000", "62345678", "a.cn"})
        EXPECT_TRUE(table.contains(QString::fromUtf8(want))) << want << "\n" << table.toStdString();
    // The untouched text is used here because the line break between the two brands is what is
    // being checked.
    EXPECT_TRUE(rawText(o.files[0]).contains(QRegularExpression("水泥:海螺\\s*\\n\\s*水泥:华新")))
        << rawText(o.files[0]).toStdString();

    // A value other than 0 adds nothing; pictures go into Word (a missing one leaves its title).
    struct Case {
        const char* name;
        QString inner;
        // An empty place between two bars is a file without a marker: "T02Z |  | Q01Z" means three
        // files, the middle one being the appended picture.
        QString trail;
        // Images in the first file only. That is why the last case expects 0 although it prints
        // pictures: its first file is the text page.
        int images;
    } cases[] = {
        {"choice 1", content(11, "否", post(item(11, "1", agents()))) + content(6, "W", post(item(6, "f/a.pdf"))),
         "Q01Z", 0},
        {"picture", content(1, "图片P01Z", post(item(1, "pics/p.png"))), "P01Z", 1},
        {"missing picture", content(1, "图片P01Z", post(item(1, "pics/none.png"))), "P01Z", 0},
        // An unanswered picture of a text content composes nothing: no blank page.
        {"missing appended picture", content(0, "文字", post(item(0, "T02Z") + item(1, "pics/none.png"))), "T02Z", 0},
        // A picture composed in Word, then a text, then a Word file: in
        // that order (an appended picture printed before the text it follows
        // moved the answers around).
        {"composed answers before a Word file",
         content(1, "图片P01Z", post(item(1, "pics/p.png"))) + content(0, "文字", post(item(0, "T02Z") + item(6, "f/w.doc"))),
         "P01Z | T02Z | W03Z", 1},
        {"a text, its appended picture, then an attachment's scan",
         content(0, "授权委托书", post(item(0, "T02Z") + item(1, "pics/p.png")))
             + content(20, "身份证扫描件Q01Z", post(item(20, "pics/p.png"))),
         "T02Z |  | Q01Z", 0},
    };
    // The cases only name this file, so it is enough that it exists before the loop converts them.
    textDoc("f/w.doc", {"W03Z"});
    for (const Case& c : cases) {
        o = convert(c.inner, false, "第三章 商务", &run);
        EXPECT_EQ(markerTrail(o.texts, {"P01Z", "Q01Z", "T02Z", "W03Z"}).toStdString(), c.trail.toStdString()) << c.name;
        const auto list = runTool("pdfimages", {"-list", o.files.value(0)});
        // pdfimages -list prints two heading lines before its rows, so three lines mean one image.
        // If the tool fails without output the result is -2, which matches no case.
        EXPECT_EQ(int(QString::fromUtf8(list.out).split('\n', Qt::SkipEmptyParts).size()) - 2, c.images) << c.name;
    }

    // An abort at a stored file after composed answers: the composed
    // document was converted before it, so none stays open; the clean-up
    // ends the office.
    o = convert(content(1, "图片", post(item(1, "pics/p.png"))) + content(19, "信用", post(item(19, "xy/none.pdf"))), false,
                "第三章 商务", &run);
    EXPECT_TRUE(o.aborted);
    EXPECT_FALSE(run.hasDoc);
    // The flag is the run's own view, so the office itself is asked how many documents it has
    // open. This has to come before endRun, while there is an office to ask.
    EXPECT_EQ(docgen::office::OfficeApp(&run.office()).DocumentsCount(), 0);
    endRun(run);
    EXPECT_FALSE(run.hasDoc);
    EXPECT_FALSE(run.office().running());
}

// Both documents hold the same picture and differ in the type of the item that names them, so the
// item type decides. Recompression rewrites the stored file itself, which is why the digests can
// show it.
TEST_F(ConvertOfficeTest, OnlyWordDocumentItemsAreRecompressed)
{
    const QString picture = pngBase64(Qt::darkGreen);
    textDoc("f/item6.doc", {"W01Z"}, picture);
    textDoc("f/item3.doc", {"W02Z"}, picture);
    settings.compressImages = true;
    const QMap<QString, QString> before = workDigests();
    {
        // The run lives in a block of its own: its temp folder goes with it, and tempRootEmpty
        // below can hold only after that.
        TConvertRun run(settings);
        const Outcome o = convert(content(6, "文档", post(item(6, "f/item6.doc"))) + content(3, "附件", post(item(3, "f/item3.doc"))),
                                  false, "第四章", &run);
        EXPECT_EQ(markerTrail(o.texts, {"W01Z", "W02Z"}).toStdString(), "W01Z | W02Z");
        endRun(run);
    }
    const QMap<QString, QString> after = workDigests();
    EXPECT_NE(after.value(work + "/f/item6.doc"), before.value(work + "/f/item6.doc"));
    EXPECT_EQ(after.value(work + "/f/item3.doc"), before.value(work + "/f/item3.doc"));
    EXPECT_TRUE(tempRootEmpty());
}

namespace {

// The front matter's office of a generation run: started whatever
// gVbaUsable says, handed out as WordApp, ended with the run.
TEST_F(ConvertOfficeTest, FrontMatterOfficeStartsWithoutVbaAndEndsWithTheRun)
{
    settings.vbaUsable = false;
    TConvertRun run(settings);
    // The calls go through the interface that the generation uses. The run itself is needed only
    // for hasDoc and for endRun.
    IContentConversion& seam = run;
    EXPECT_EQ(seam.wordApp(), nullptr);
    ASSERT_TRUE(seam.StartOffice(false));
    ASSERT_NE(seam.wordApp(), nullptr);
    EXPECT_EQ(seam.wordVersion(), docgen::office::kOfficeWordVersion);
    EXPECT_FALSE(seam.usingWps());
    EXPECT_FALSE(seam.officeProcessName().toLower().contains(QLatin1String("wps")));
    ASSERT_NE(seam.runTemp(), nullptr);
    // The office works inside the run's temp folder, so what it leaves there is removed with the
    // run.
    EXPECT_EQ(seam.runOffice().tempDir, seam.runTemp()->path());
    // The test never closes this document. Ending the run must cope with one that is still open.
    docgen::office::OfficeDocument doc = seam.wordApp()->DocumentsAdd();
    EXPECT_TRUE(doc.isOpen());
    // Tells the run about a document it did not open itself. Cleanup has to reset the flag, as the
    // last check shows.
    seam.setHasDoc(true);
    EXPECT_TRUE(run.hasDoc);
    endRun(run);
    EXPECT_EQ(seam.wordApp(), nullptr);
    EXPECT_FALSE(run.hasDoc);
}

} // namespace
