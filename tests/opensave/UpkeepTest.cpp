// Project and manifest upkeep: version texts, authority codes, the column
// rewrite at open, the manifest rebuild before a save and the scoring-link
// clean-up.

#include "OpenSaveSupport.h"

#include "model/BIDDATA.h"
#include "model/XmlFile.h"
#include "model/XmlBinding.h"
#include "model/NodeWalk.h"
#include "model/ProjectUpkeep.h"
#include "bid/ProjectUpkeep.h"
#include "platform/FileReplace.h"
#include "tests/support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QCryptographicHash>
#include <QDir>
#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace opensave;
using suite::test::readFile;
using suite::test::writeFile;

namespace {

// Runs the upkeep functions over tables of fixed cases and over small files in a scratch folder.
// The file cases write a document, call the function on its path and read the same path back, so
// they judge what reaches the disk. The column cases share one document shape: a first content
// whose GRID holds the columns under test and a second content without a GRID. GBK output is
// checked by the program's own reader and, in some tests, by iconv and xmllint as outside judges.
TEST(Upkeep, CompareVersionText)
{
    struct Case { const char* a; const char* b; int r; };
    const Case cases[] = {
        {"4.15.10.66", "4.15.9.100", 1}, {"4.15.9.99", "4.15.10.66", -1}, {"4.15", "4.15.1", 0},
        {"4.x", "5.0", 0}, {"4.15.10", "4.15.10.66", 0}, {"1.2.3.4.9", "1.2.3.4.1", 0},
        {"2.-1", "2.5", 0}, {"10", "9", 1}, {"", "1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareVersionText(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.r) << c.a << " " << c.b;
}

TEST(Upkeep, CaKindFromCode)
{
    // A code matches only as a whole: hnca needs its -0 or -1 to give 1 or 2, and the bare code
    // gives 0 like the empty one. Upper and lower case are both taken.
    const std::pair<const char*, int> cases[] = {{"TSHLHT", 8}, {"hlht", 7}, {"hnca-0", 1}, {"HNCA-1", 2},
                                                 {"hnxaca", 3}, {"XACA", 3}, {"szca", 4}, {"bjca", 5},
                                                 {"hbca", 6}, {"", 0}, {"hnca", 0}};
    for (const auto& [code, kind] : cases) {
        // 99 is no kind in the table, so a function that left its output untouched for an unknown
        // code would fail here; it has to write 0.
        std::uint8_t k = 99;
        model::BIDDATA::CaKindFromCode(k, QString::fromLatin1(code));
        EXPECT_EQ(k, kind) << code;
    }
}

QString grid(const QString& columns)
{
    // The second content has no GRID, so a test can see one being added. The declaration says
    // UTF-8, which is how the callers encode the text; the rewrite has to replace it.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><PROJECT><DIRECTORIES><DIRECTORY><CONTENTS>"
                          "<CONTENT><GRID>%1</GRID></CONTENT><CONTENT/></CONTENTS></DIRECTORY></DIRECTORIES></PROJECT>")
        .arg(columns);
}

QString col(const char* id, const char* xssx, const QString& extra = {})
{
    // All three texts go in through one arg() call, so a percent sign inside extra is not taken
    // for a place marker. extra is raw XML and must already be escaped.
    return QStringLiteral("<COLUMN><ID>%1</ID><XSSX>%2</XSSX>%3</COLUMN>")
        .arg(QLatin1String(id), QLatin1String(xssx), extra);
}

QStringList columnIds(const QString& file)
{
    auto root = xmlbind::XmlDocument::loadFile(file)->documentElement();
    // front() needs at least one directory and one content, which grid() supplies.
    const auto contents = xmlbind::items(xmlbind::items(root, "DIRECTORIES", "DIRECTORY").front(), "CONTENTS", "CONTENT");
    QStringList ids;
    for (const auto& c : xmlbind::items(contents.front(), "GRID", "COLUMN"))
        ids << xmlbind::childText(c, "ID");
    return ids;
}

TEST(Upkeep, NormalizeProjectColumnsOrdersAndRebuildsColumns)
{
    suite::test::ScratchDir dir;
    const QString f = dir.file(QStringLiteral("p.xml"));
    struct Case { QString columns; QStringList order; };
    // The expected orders pin how the sort treats equal keys, and it is not a stable sort: 5 and 5
    // come back as B, A, but with a third, larger key the two 1s end as A, B. A stable sort put in
    // its place would fail the second case.
    const Case cases[] = {
        {col("A", "3") + col("B", "1") + col("C", "2"), {"B", "C", "A"}},
        {col("A", "5") + col("B", "5"), {"B", "A"}},                 // two equal: reversed
        {col("A", "1") + col("B", "1") + col("C", "2"), {"A", "B", "C"}},
        {col("A", "x") + col("B", "-1"), {"B", "A"}},                // not a number counts as 0
    };
    for (const Case& c : cases) {
        // Each case writes the file anew, because NormalizeProjectColumns rewrites it in place.
        ASSERT_TRUE(writeFile(f, grid(c.columns).toUtf8()));
        model::BIDDATA::NormalizeProjectColumns(f);
        EXPECT_EQ(columnIds(f), c.order) << qPrintable(c.columns);
    }
    // Rebuilt fields; the second content gains an empty GRID; GBK on disk,
    // characters outside it kept.
    ASSERT_TRUE(writeFile(f, grid(col("A", "1", QStringLiteral("<SJXX>是|否</SJXX><XSW>2</XSW><SFXS>0</SFXS>"
                                                               "<YTSJ><YTZ>甲</YTZ><YTZ>乙</YTZ></YTSJ>"
                                                               "<BZS><BZ><BZMC>人民币</BZMC><BZDM>CNY</BZDM></BZ></BZS>"
                                                               "<ZDSM>单价€</ZDSM>")))
                                 .toUtf8()));
    model::BIDDATA::NormalizeProjectColumns(f);
    const QByteArray bytes = readFile(f);
    SUITE_REQUIRE_TOOL("xmllint");
    EXPECT_EQ(suite::test::runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), f}).exitCode, 0);
    auto root = xmlbind::XmlDocument::loadFile(f)->documentElement();
    const auto contents = xmlbind::items(xmlbind::items(root, "DIRECTORIES", "DIRECTORY").front(), "CONTENTS", "CONTENT");
    const auto column = xmlbind::items(contents.front(), "GRID", "COLUMN").front();
    EXPECT_EQ(xmlbind::childText(column, "SJLX"), QStringLiteral("L"));
    EXPECT_EQ(xmlbind::childText(column, "XSW"), QStringLiteral("2"));
    EXPECT_EQ(xmlbind::childText(column, "SFXS"), QStringLiteral("0"));
    EXPECT_EQ(xmlbind::childText(column, "ZDSM"), QStringLiteral("单价€"));
    EXPECT_EQ(xmlbind::items(column, "YTSJ", "YTZ").size(), 2u);
    EXPECT_EQ(xmlbind::childText(xmlbind::items(column, "BZS", "BZ").front(), "BZDM"), QStringLiteral("CNY"));
    EXPECT_TRUE(xmlbind::child(contents.at(1), "GRID"));
    QStringList names;
    for (const auto& c : column->childElements())
        names << c->nodeName();
    // The order of the items is fixed and does not follow the input: SFWK and CD are made although
    // the column had neither, and ZDSM, last in the input, comes fifth.
    EXPECT_EQ(names.mid(0, 5), (QStringList{"SFWK", "CD", "ID", "ZDMC", "ZDSM"}));

    ASSERT_TRUE(writeFile(f, grid(col("A", "1", QStringLiteral("<ZDSM>单价</ZDSM>"))).toUtf8()));
    model::BIDDATA::NormalizeProjectColumns(f);
    // The declared encoding has changed from the UTF-8 written above, and no line break may stand
    // before PROJECT. The next check looks for 单价 as its raw GBK bytes, B5 A5 BC DB, and counts
    // only where Qt has a GBK codec.
    EXPECT_TRUE(readFile(f).startsWith("<?xml version=\"1.0\" encoding=\"GBK\"?><PROJECT>"));
    EXPECT_TRUE(readFile(f).contains(QStringDecoder("GBK").isValid() ? QByteArray("\xB5\xA5\xBC\xDB") : QByteArray()));
}

// The rebuilt form, as the rewrite through node objects gives it, of grids
// whose columns are rebuilt in place and of grids that take that road.
TEST(Upkeep, NormalizeProjectColumnsRebuiltForms)
{
    suite::test::ScratchDir dir;
    const QString f = dir.file(QStringLiteral("p.xml"));
    const QString e = QStringLiteral("<ZDMC/><ZDSM/>");
    const QString tail = QStringLiteral("<JYGZ/><SFYT/><SJXX/><YTSJ/><BZS/></COLUMN>");
    // Builds the expected text of one column, items in the fixed order and empty ones self-closed.
    // The defaults stand for a column that gave neither SJLX nor XSW: SJLX stays empty and XSW
    // becomes 0. Passing {} for xsw means the item must be absent, which is not the same as empty.
    auto rebuilt = [&](const char* id, const char* xssx, const QString& sjlx = QStringLiteral("<SJLX/>"),
                       const QString& xsw = QStringLiteral("<XSW>0</XSW>")) {
        return QStringLiteral("<COLUMN><SFWK/><CD/><ID>%1</ID>").arg(QLatin1String(id)) + e + sjlx + xsw
            + QStringLiteral("<XSSX>%1</XSSX>").arg(QLatin1String(xssx)) + tail;
    };
    struct Case { const char* what; QString columns; QString grid; };
    // In the first case the keys 2, 1, 0, -1 turn the columns round to D, C, B, A. XSW is trimmed
    // (" 3 " gives 3), an empty one gives 0, and abc or 2147483648, one past the largest 32-bit
    // int, drops the item. An empty or missing SJLX becomes L where SJXX has text; N stays. In the
    // second case the first CD, 10, wins over 20, ZZZ goes, and KTBZ, BJBJ and LBJ follow BZS in
    // that order, not the input's; chopped(9) takes off the closing COLUMN tag to append them.
    const Case cases[] = {
        {"XSW and SJLX",
         col("A", "2", "<XSW> 3 </XSW><SJXX>x</SJXX>") + col("B", "1", "<XSW>abc</XSW><SJLX/><SJXX>y</SJXX>")
             + col("C", "0", "<XSW/><SJLX>N</SJLX>") + col("D", "-1", "<XSW>2147483648</XSW>"),
         rebuilt("D", "-1", "<SJLX/>", {}) + rebuilt("C", "0", "<SJLX>N</SJLX>")
             + rebuilt("B", "1", "<SJLX>L</SJLX>", {}).replace("<SJXX/>", "<SJXX>y</SJXX>")
             + rebuilt("A", "2", "<SJLX>L</SJLX>", "<XSW>3</XSW>").replace("<SJXX/>", "<SJXX>x</SJXX>")},
        {"kept items, doubles, unknown items, text and other children of the grid",
         QStringLiteral("<NOTE>n</NOTE>")
             + col("H", "1", "<LBJ>l</LBJ><ZZZ>z</ZZZ><CD>10</CD><CD>20</CD><KTBZ>1</KTBZ><BJBJ/>"
                             "<ZDSM>a&amp;b&lt;c&#13;d ' \" €</ZDSM><SFWK>1</SFWK>")
             + QStringLiteral("<!-- c -->"),
         QStringLiteral("<NOTE>n</NOTE><!-- c --><COLUMN><SFWK>1</SFWK><CD>10</CD><ID>H</ID><ZDMC/>"
                        "<ZDSM>a&amp;b&lt;c&#13;d ' \" €</ZDSM><SJLX/><XSW>0</XSW><XSSX>1</XSSX>")
             + tail.chopped(9) + QStringLiteral("<KTBZ>1</KTBZ><BJBJ/><LBJ>l</LBJ></COLUMN>")},
        {"already in the rebuilt form", rebuilt("U", "2") + rebuilt("V", "1"), rebuilt("V", "1") + rebuilt("U", "2")},
        {"a column with an attribute: the grid goes through node objects",
         col("L", "2") + QStringLiteral("<COLUMN a=\"1\"><ID>M</ID><XSSX>1</XSSX></COLUMN>"),
         rebuilt("M", "1") + rebuilt("L", "2")},
        {"list values: through node objects",
         col("N", "2", "<YTSJ><YTZ>甲</YTZ><YTZ></YTZ></YTSJ>") + col("O", "1"),
         rebuilt("O", "1") + rebuilt("N", "2").replace("<YTSJ/>", "<YTSJ><YTZ>甲</YTZ><YTZ></YTZ></YTSJ>")},
        {"list values and currencies held as they stand",
         col("P", "2", "<BZS><BZ><BZMC>人民币</BZMC><BZDM>CNY</BZDM></BZ><BZ><BZMC/><BZDM>USD</BZDM></BZ></BZS>"
                       "<YTSJ><YTZ>30天</YTZ><YTZ>a&amp;b</YTZ></YTSJ>")
             + col("Q", "1"),
         rebuilt("Q", "1")
             + rebuilt("P", "2").replace("<YTSJ/><BZS/>",
                                         "<YTSJ><YTZ>30天</YTZ><YTZ>a&amp;b</YTZ></YTSJ><BZS><BZ><BZMC>人民币</BZMC>"
                                         "<BZDM>CNY</BZDM></BZ><BZ><BZMC/><BZDM>USD</BZDM></BZ></BZS>")},
        {"a currency without its code, and one with more: through node objects",
         col("R", "1", "<BZS><BZ><BZMC>元</BZMC></BZ><BZ><BZMC>镑</BZMC><BZDM>GBP</BZDM><X>x</X></BZ></BZS>"),
         rebuilt("R", "1").replace("<BZS/>", "<BZS><BZ><BZMC>元</BZMC><BZDM/></BZ><BZ><BZMC>镑</BZMC><BZDM>GBP</BZDM></BZ></BZS>")},
        {"a text led by a byte order mark loses it, as read into a string",
         col("S", "1", "<ZDSM>\xEF\xBB\xBF单价</ZDSM>"),
         rebuilt("S", "1").replace("<ZDSM/>", "<ZDSM>单价</ZDSM>")},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(f, grid(c.columns).toUtf8()));
        model::BIDDATA::NormalizeProjectColumns(f);
        // The whole file is decoded as GBK and searched as text, so the GRID must match to the
        // last character: order, empty elements, escapes, and no blanks between items.
        const QString text = QStringDecoder("GBK").decode(readFile(f));
        EXPECT_TRUE(text.contains(QStringLiteral("<GRID>") + c.grid + QStringLiteral("</GRID>")))
            << c.what << "\n" << qPrintable(text);
        EXPECT_TRUE(text.contains(QStringLiteral("<CONTENT><GRID/></CONTENT>"))) << c.what;
    }
    // Blank texts in leaves and in lists: the bound document is what
    // reading the written file gives, on either road.
    for (const QString& columns :
         {col("T", "2", "<SJXX> </SJXX><YTSJ><YTZ>\t</YTZ><YTZ>乙</YTZ></YTSJ><BZS><BZ><BZMC> </BZMC><BZDM>CNY</BZDM></BZ></BZS>")
              + col("U", "1", "<ZDSM>  </ZDSM>"),
          col("V", "1", "<YTSJ><YTZ> </YTZ><YTZ/></YTSJ>")}) {
        ASSERT_TRUE(writeFile(f, grid(columns).toUtf8()));
        // OpenProjectFile has to come first: it rewrites the file and returns the bound document,
        // and LoadPROJECT then parses what was written. Comparing both whole documents shows a
        // blank text that is held in memory but lost on reading back, or the reverse.
        const auto bound = model::BIDDATA::OpenProjectFile(f);
        EXPECT_EQ(bound->ownerDocument()->xml(), model::BIDDATA::LoadPROJECT(f)->ownerDocument()->xml())
            << qPrintable(columns);
    }

    // Past the 101st column the columns go.
    QString many;
    // The keys are i % 7, so K101 has key 3 and would land in the middle if all 105 columns were
    // sorted. That it is missing, while K006 with key 6 ends up last, shows that the cut goes by
    // place in the file and comes before the sort.
    for (int i = 0; i < 105; ++i)
        many += col(qPrintable(QStringLiteral("K%1").arg(i, 3, 10, QLatin1Char('0'))), qPrintable(QString::number(i % 7)));
    ASSERT_TRUE(writeFile(f, grid(many).toUtf8()));
    model::BIDDATA::NormalizeProjectColumns(f);
    const QStringList ids = columnIds(f);
    EXPECT_EQ(ids.size(), 101);
    EXPECT_FALSE(ids.contains(QStringLiteral("K101")));
    // The order the exchange sort leaves equal keys in.
    EXPECT_EQ(ids.mid(0, 3), (QStringList{"K000", "K084", "K098"}));
    // Key 6 is the largest and fills the end, here running backwards through the file order. A
    // stable sort would end with K083, K090, K097.
    EXPECT_EQ(ids.mid(98), (QStringList{"K020", "K013", "K006"}));
}

// The rewrite at open on the sample tender of the document tests.
TEST(Upkeep, NormalizeProjectColumnsWritesGbkOnTheSampleTender)
{
    using namespace model::BIDDATA;
    SUITE_REQUIRE_TOOL("iconv");
    SUITE_REQUIRE_TOOL("xmllint");
    suite::test::ScratchDir dir;
    const QString file = dir.file("zbxm.xml");
    const QString sample = suite::test::fixturePath("model/tender/zbxm.xml");
    {
        IXMLPROJECT p = LoadPROJECT(sample);
        // A character GBK has no code for must survive as well.
        p->setXMJJ("改造 \U0001F3EB 设备");
        ASSERT_TRUE(xmlbind::saveXmlText(p->xml(), file, xmlbind::FileForm::readable()));
    }
    model::BIDDATA::NormalizeProjectColumns(file);
    const QByteArray bytes = readFile(file);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"GBK\"?><PROJECT><ID>"));
    // Outside checks: the bytes are GBK, and the document is well-formed.
    const auto utf8 = suite::test::runTool("iconv", {"-f", "GBK", "-t", "UTF-8", file});
    // U+1F3EB has no GBK code, so iconv would stop at it if it stood in the file as raw bytes of a
    // wider encoding. Written as a character reference it is plain ASCII, which passes, and
    // LoadPROJECT below turns it back into the character.
    ASSERT_EQ(utf8.exitCode, 0) << utf8.err.toStdString();
    EXPECT_TRUE(utf8.out.contains(QStringLiteral("<XMMC>市第一中学教学楼改造及设备采购项目</XMMC>").toUtf8()));
    EXPECT_EQ(suite::test::runTool("xmllint", {"--noout", file}).exitCode, 0);

    IXMLPROJECT p = LoadPROJECT(file);
    EXPECT_EQ(p->XMMC(), "市第一中学教学楼改造及设备采购项目");
    EXPECT_EQ(p->XMJJ(), "改造 \U0001F3EB 设备");
    EXPECT_EQ(p->PMCSDY()->Item(0)->JSZBYQ(), "亮度≥350cd/㎡");
    auto dirs = p->DIRECTORIES();
    // Gives the first content of the directory with this ID. The callers below use the result
    // without a check, so D-1-2 and D-1-3 have to stay in the sample.
    auto contentOf = [&](const QString& id) -> IXMLCONTENT {
        for (int i = 0; i < dirs->Count(); ++i)
            if (dirs->Item(i)->ID() == id)
                return dirs->Item(i)->CONTENTS()->Item(0);
        return nullptr;
    };
    auto grid = contentOf("D-1-2")->GRID();
    // XSSX "x" counts as 0.
    EXPECT_EQ(grid->Item(0)->ID(), "COL-CUR");
    EXPECT_EQ(grid->Item(1)->ID(), "COL-NAME");
    EXPECT_EQ(grid->Item(2)->ID(), "COL-PRICE");
    // The attachment list had no GRID: it has an empty one now.
    auto attach = contentOf("D-1-3")->findChild("GRID");
    ASSERT_NE(attach, nullptr);
    EXPECT_EQ(attach->childNodeCount(), 0);
}

// Characters outside GBK inside CDATA cannot become references.
TEST(Upkeep, GbkFileBytesKeepCdataWhole)
{
    const QString cdata = QStringLiteral("<A><![CDATA[x \U0001F3EB]]></A>");
    // A reader does not expand references inside CDATA, so one written there would come back as
    // its literal text. A single such character therefore moves the whole file to GB18030, which
    // has a code for every Unicode character. Text that GBK holds keeps the GBK declaration, as
    // the last check shows.
    const QByteArray bytes = xmlbind::gbkXmlFileBytes(cdata);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"GB18030\"?>"));
    EXPECT_EQ(xmlbind::XmlDocument::loadBytes(bytes)->documentElement()->text(), QStringLiteral("x \U0001F3EB"));
    EXPECT_EQ(xmlbind::gbkXmlFileBytes(QStringLiteral("<A>单价</A>")),
              QByteArray("<?xml version=\"1.0\" encoding=\"GBK\"?><A>\xB5\xA5\xBC\xDB</A>"));
}

// The DOM's text goes to GBK character by character, each character asked
// of the codec once: the bytes are the codec's over the whole text, for
// one-byte codes, codes GBK decodes to another character, characters it
// lacks (again after they were met once) and a U+FEFF inside the text.
TEST(Upkeep, GbkBytesOfTheDomAreTheCodecsOverTheWholeText)
{
    const QString cases[] = {
        QStringLiteral("单价 € 单价 €€"),
        QStringLiteral("\u00B7\u2014\u2015 价"),
        QStringLiteral("价\u30FB价\u30FB"),
        QStringLiteral("a\uFEFFb 单"),
        QStringLiteral("x \U0001F3EB y \U0001F3EB"),
        QStringLiteral("\u00E9\u00FC\u0101\u4E02"),
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        // The text stands both in an attribute and in an element, so both ways of writing it out
        // are compared.
        auto doc = xmlbind::XmlDocument::loadText(QStringLiteral("<A B=\"") + text + QStringLiteral("\">") + text
                                                  + QStringLiteral("</A>"));
        bool plain = false;
        const QByteArray bytes = xmlbind::gbkXmlFileBytes(doc->dom().document_element(), &plain);
        EXPECT_EQ(bytes, xmlbind::gbkXmlFileBytes(doc->documentElement()->xml()));
        EXPECT_EQ(xmlbind::XmlDocument::loadBytes(bytes)->documentElement()->text(), text);
        QStringEncoder gbk("GBK");
        const QByteArray whole = gbk.encode(text);
        // hasError() is read after encode(), which sets it. An encode without error is not enough
        // for plain: a character may get a GBK code that decodes to a different character, so the
        // text must also survive the way back.
        EXPECT_EQ(plain, !gbk.hasError() && QStringDecoder("GBK").decode(whole) == text);
    }
}

// The project file goes out in pieces as it is made: the bytes are those
// made whole, with text GBK holds and with text it lacks, and a failed
// write leaves the earlier file.
TEST(Upkeep, GbkFileWrittenInPiecesIsTheWholeBytes)
{
    SUITE_REQUIRE_TOOL("iconv");
    suite::test::ScratchDir dir;
    QString big = QStringLiteral("<PROJECT>");
    for (int i = 0; i < 40000; ++i)   // about 1.5 MB: several pieces
        big += QStringLiteral("<PM N=\"%1\">产品 &amp; 型号%1</PM>").arg(i);
    const QString file = dir.file(QStringLiteral("p.xml"));
    for (const QString& extra : {QString(), QStringLiteral("<X>\U0001F3EB</X>")}) {
        SCOPED_TRACE(extra.toStdString());
        auto doc = xmlbind::XmlDocument::loadText(big + extra + QStringLiteral("</PROJECT>"));
        const pugi::xml_node root = doc->dom().document_element();
        // Starts as the opposite of what is expected, so the check fails if writeGbkXmlFile does
        // not set it.
        bool plain = !extra.isEmpty();
        QString error;
        ASSERT_TRUE(xmlbind::writeGbkXmlFile(root, file, &plain, &error)) << qPrintable(error);
        EXPECT_EQ(plain, extra.isEmpty());
        const QByteArray bytes = readFile(file);
        EXPECT_EQ(bytes, xmlbind::gbkXmlFileBytes(root));
        if (plain) {
            const auto r = suite::test::runTool(QStringLiteral("iconv"), {"-f", "GBK", "-t", "UTF-8", file});
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_TRUE(r.out.endsWith(QStringLiteral("<PM N=\"39999\">产品 &amp; 型号39999</PM></PROJECT>").toUtf8()));
        }
    }
    const QByteArray before = readFile(file);
    platform::filefault::arm(2);   // the rename over the file fails
    auto doc = xmlbind::XmlDocument::loadText(QStringLiteral("<PROJECT>新</PROJECT>"));
    QString error;
    // EXPECT and not ASSERT: an early return would skip arm(0) and leave the fault set for the
    // tests that follow.
    EXPECT_FALSE(xmlbind::writeGbkXmlFile(doc->dom().document_element(), file, nullptr, &error));
    platform::filefault::arm(0);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(file), before);
    // The new text goes to another file that is then renamed over p.xml; after the failure that
    // file must not be left in the listing.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("p.xml")});
}

TEST(Upkeep, RebuildFileListKeepsOtherKindsAndStampsDigests)
{
    suite::test::ScratchDir dir;
    const QString wd = dir.path();
    writeFile(wd + QStringLiteral("/score.json"), "{}");
    writeFile(wd + QStringLiteral("/gclqd.xml"), "<GCLQDS/>");
    writeFile(wd + QStringLiteral("/resources/tb/a.pdf"), "a");
    QDir().mkpath(wd + QStringLiteral("/resources/tb"));
    writeFile(wd + QStringLiteral("/resources/tb/a.pdf"), "a");
    writeFile(wd + QStringLiteral("/outside.pdf"), "x");
    // Two earlier entries with opposite fates: score.json, kind 60, stays and has its QMSJ
    // replaced by a new digest, while gone.pdf, of kind 2 and named nowhere in the project, goes.
    writeFile(wd + QStringLiteral("/filelist.xml"),
              "<ANNEX><FILE WJM=\"score.json\" NRMC=\"s\" WJLB=\"60\" QMSJ=\"old\"/>"
              "<FILE WJM=\"resources/tb/gone.pdf\" NRMC=\"g\" WJLB=\"2\"/></ANNEX>");
    // The project supplies rows to add: NRLB 3 gives an entry of kind 2, and NRLB 17 one of kind
    // 204 that carries the BBH of its POST, L1, as BXH. The path ../outside.pdf leads out of the
    // work folder and gives no row.
    writeFile(wd + QStringLiteral("/p.xml"),
              "<PROJECT><DIRECTORIES><DIRECTORY><ZLMC>目录</ZLMC><CONTENTS><CONTENT><NRMC/><POSTDATA><POST><BBH>L1</BBH>"
              "<XXNRS><XXNR><NRLB>3</NRLB><NRZ>resources/tb/a.pdf</NRZ><NRMC>附件</NRMC></XXNR>"
              "<XXNR><NRLB>3</NRLB><NRZ>../outside.pdf</NRZ></XXNR>"
              "<XXNR><NRLB>17</NRLB><NRZ>db/none.s3db</NRZ></XXNR></XXNRS></POST></POSTDATA>"
              "</CONTENT></CONTENTS></DIRECTORY></DIRECTORIES></PROJECT>");
    OpenBidState s;
    s.gWorkDir = wd;
    s.gFileList = model::Annex::LoadANNEX(wd + QStringLiteral("/filelist.xml"));
    s.gProject = model::BIDDATA::LoadPROJECT(wd + QStringLiteral("/p.xml"));
    model::Annex::RebuildFileList(s.gWorkDir, s.gProject, s.gFileList);
    QStringList rows;
    for (int i = 0; i < s.gFileList->Count(); ++i) {
        const auto f = s.gFileList->Item(i);
        rows << QStringLiteral("%1|%2|%3|%4|%5").arg(f->WJM(), f->NRMC()).arg(f->WJLB()).arg(f->BXH(), f->QMSJ());
    }
    // The kept entry comes first, then gclqd.xml, which neither the old list nor the project
    // names, then the project's files in document order. The last field is the MD5 in capitals:
    // 9991... is that of the two bytes {}, 0CC1... that of the letter a. db/none.s3db is not on
    // disk, so it is listed with an empty digest.
    EXPECT_EQ(rows, (QStringList{
                        "score.json|s|60||99914B932BD37A50B983C5E7C90AE93B",
                        "gclqd.xml|gclqd|11||" + QString::fromLatin1(QCryptographicHash::hash("<GCLQDS/>", QCryptographicHash::Md5).toHex().toUpper()),
                        "resources/tb/a.pdf|附件|2||0CC175B9C0F1B6A831C399E269772661",
                        "db/none.s3db|源客户端文件|204|L1|",
                    }));
    // Adding the same WJM and kind again is refused.
    EXPECT_FALSE(model::Annex::AddFileEntry(s.gFileList, QStringLiteral("gclqd.xml"), QStringLiteral("x"), 11));
    // WJM and kind together are the key: gclqd.xml is refused again as 11, even under another
    // NRMC, but goes in as 16.
    EXPECT_TRUE(model::Annex::AddFileEntry(s.gFileList, QStringLiteral("gclqd.xml"), QStringLiteral("x"), 16));
}

TEST(Upkeep, RemoveGLYMModes)
{
    suite::test::ScratchDir dir;
    const QString f = dir.file(QStringLiteral("links.json"));
    const QByteArray json = R"({"evidence_1":"暗标文件#3","evidence_2":"投标文件#1","other":"暗标文件"})";
    ASSERT_TRUE(writeFile(f, json));
    // Mode 2 takes out the evidence_ members whose text holds 暗标文件, mode 1 those with 投标文件. The
    // member "other" holds 暗标文件 too and stays in both modes, because its key is not an evidence_
    // key.
    EXPECT_EQ(RemoveGLYM(f, QStringLiteral("2"), QStringLiteral("L1")), 0);
    // keys() comes back sorted, so this tells which members are left and nothing about their order
    // in the file.
    EXPECT_EQ(QJsonDocument::fromJson(readFile(f)).object().keys(), (QStringList{"evidence_2", "other"}));
    ASSERT_TRUE(writeFile(f, json));
    EXPECT_EQ(RemoveGLYM(f, QStringLiteral("1"), QStringLiteral("L1")), 0);
    EXPECT_EQ(QJsonDocument::fromJson(readFile(f)).object().keys(), (QStringList{"evidence_1", "other"}));
    EXPECT_EQ(RemoveGLYM(dir.file(QStringLiteral("none.json")), QStringLiteral("1"), {}), 0);
    ASSERT_TRUE(writeFile(f, "[1,2]"));
    // A top level that is not an object counts as nothing to remove: the result is 0, as for a
    // missing file, and the bytes stay as they were.
    EXPECT_EQ(RemoveGLYM(f, QStringLiteral("1"), {}), 0);
    EXPECT_EQ(readFile(f), QByteArray("[1,2]"));
}

TEST(Upkeep, RemoveGLYMKeepsTheOtherMembersInOrder)
{
    suite::test::ScratchDir dir;
    const QString f = dir.file(QStringLiteral("links.json"));
    // The keys are not in alphabetical order here. QJsonObject sorts its keys, so a rewrite
    // through it would put evidence_a first and fail the byte comparisons. evidence_c shows that
    // quotation marks around 暗标文件 do not hide it.
    ASSERT_TRUE(writeFile(f, R"({"variable_z":"1","evidence_b":"暗标文件2","response_b":"注",)"
                             R"("evidence_a":"投标文件3","variable_a":"是","evidence_c":"“暗标文件”4"})"));
    EXPECT_EQ(RemoveGLYM(f, QStringLiteral("2"), QStringLiteral("L1")), 0);
    EXPECT_EQ(readFile(f), QByteArray(R"({"variable_z":"1","response_b":"注","evidence_a":"投标文件3","variable_a":"是"})"));
    EXPECT_EQ(RemoveGLYM(f, QStringLiteral("1"), QStringLiteral("L1")), 0);
    EXPECT_EQ(readFile(f), QByteArray(R"({"variable_z":"1","response_b":"注","variable_a":"是"})"));
}

} // namespace
