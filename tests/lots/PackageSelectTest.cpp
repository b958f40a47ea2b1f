// The subpackage choice in the project document and the completion counters.
#include "LotsSupport.h"

#include "bid/PackageSelect.h"
#include "model/BIDDATARules.h"

#include "tests/support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace PackageSelect;
using lotstest::leaf;
using lotstest::projectFrom;

namespace {

// Lots P1 (chosen), P2 (not), P3 (no SFXY at all).
const char kLots[] =
    "<PACKAGES>"
    "<PACKAGE><ID>P1</ID><BMC>一标段</BMC><BMS>土建</BMS><SFXY>1</SFXY></PACKAGE>"
    "<PACKAGE><ID>P2</ID><BMC>二标段</BMC><BMS>安装</BMS><SFXY>0</SFXY></PACKAGE>"
    "<PACKAGE><ID>P3</ID><BMC>三标段&lt;b&gt;</BMC><BMS>A&amp;B</BMS></PACKAGE>"
    "</PACKAGES>";

// The lots sit beside DIRECTORIES under one PROJECT root. Without a second argument the document
// has the three lots of kLots, of which P1 is chosen.
QString project(const QString& directories, const char* lots = kLots)
{
    return QStringLiteral("<PROJECT><XMMC>项目</XMMC>") + QString::fromUtf8(lots)
           + QStringLiteral("<DIRECTORIES>") + directories + QStringLiteral("</DIRECTORIES></PROJECT>");
}

// With an empty sybds the directory names no lot, which the cases below use for contents that
// belong to all lots together.
QString dir(const QStringList& sybds, const QString& contents)
{
    QString s = QStringLiteral("<DIRECTORY><SYBDS>");
    for (const QString& b : sybds)
        s += QStringLiteral("<BID>") + b + QStringLiteral("</BID>");
    return s + QStringLiteral("</SYBDS><CONTENTS>") + contents + QStringLiteral("</CONTENTS></DIRECTORY>");
}

// A content; posts as "BBH" (an answer), "BBH:file" (an attachment entry
// naming a file) or "BBH!" (a form confirmed without a single value).
QString content(const QString& lx, const QString& nrlb, const QStringList& posts = {})
{
    // nrlb is written as the content's own kind and is reused below as the kind of a plain answer.
    QString s = QStringLiteral("<CONTENT><LX>") + lx + QStringLiteral("</LX><NRLB>") + nrlb
                + QStringLiteral("</NRLB><POSTDATA>");
    for (const QString& p : posts) {
        // The marks are taken apart by position: "P1:resources/tb/a.pdf" gives bbh "P1" and the
        // file after the colon, "P1!" gives bbh "P1" and no file, and ":x" or "!" gives an empty
        // BBH, meaning a post tied to no lot. An empty string is still a post, with an empty BBH
        // and a real answer.
        const bool empty = p.endsWith(QLatin1Char('!'));
        const QString bbh = QString(p).remove(QLatin1Char('!')).section(QLatin1Char(':'), 0, 0);
        const QString file = p.section(QLatin1Char(':'), 1);
        s += QStringLiteral("<POST><BBH>") + bbh + QStringLiteral("</BBH><XXNRS>");
        // The file is tested first, so an entry naming one is written with kind 20 whatever nrlb
        // says. A confirmed form gets kind 23 with an empty NRZ and one blank ROW, so there is an
        // entry to find but no value in it.
        if (!file.isEmpty())
            s += QStringLiteral("<XXNR><NRLB>20</NRLB><NRZ>") + file + QStringLiteral("</NRZ></XXNR>");
        else if (empty)
            s += QStringLiteral("<XXNR><NRLB>23</NRLB><NRZ></NRZ><ROWDATA><ROW/></ROWDATA></XXNR>");
        else
            s += QStringLiteral("<XXNR><NRLB>") + nrlb + QStringLiteral("</NRLB><NRZ>答</NRZ></XXNR>");
        s += QStringLiteral("</XXNRS></POST>");
    }
    return s + QStringLiteral("</POSTDATA></CONTENT>");
}

class PackageSelectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Attachment posts are checked against the disk, so a.pdf has to exist before counting.
        // The tests also name gone.pdf, which is not written here, and a path that leaves the work
        // folder.
        QDir().mkpath(m_work.file(QStringLiteral("resources/tb")));
        suite::test::writeFile(m_work.file(QStringLiteral("resources/tb/a.pdf")), "%PDF");
    }
    suite::test::ScratchDir m_work;
};

} // namespace

TEST_F(PackageSelectTest, CountersFollowTheChosenLots)
{
    // total is the raw count from the project document. When it is 0 the Progress is expected to
    // say 100 instead, so the two are compared separately below.
    struct Case {
        const char* what;
        QString directories;
        int total, done;
        QString label;
    };
    const QString ok = QStringLiteral("resources/tb/a.pdf");
    const QString missing = QStringLiteral("resources/tb/gone.pdf");
    const QString outside = QStringLiteral("../outside.pdf");
    // P1 is the one chosen lot here. The first directory names three lots and still gives total 1,
    // and the answer for P2 adds nothing to done. In the attachment case five contents count, but
    // only the existing file and the plain answer are done, so 2 of 5 is 40%. In the per-lot list
    // three posts with a file stand against a total of 1, so the label reads 300% and is not
    // capped.
    const std::vector<Case> cases{
        {"a directory for two chosen lots counts for each",
         dir({"P1", "P2", "P3"}, content("1", "0", {"P1", "P2"})), 1, 1, QStringLiteral("文件编制进度：100%")},
        {"type 10 and LX other than 1 never count",
         dir({}, content("1", "10", {""}) + content("0", "0", {""}) + content("abc", "0", {""})), 0, 0,
         QStringLiteral("文件编制进度：0%")},
        {"attachment lists count only with a file in the work folder",
         dir({}, content("1", "20", {":" + ok}) + content("1", "20", {":" + missing})
                     + content("1", "20", {":" + outside}) + content("1", "2", {""}) + content("1", "2")),
         5, 2, QStringLiteral("文件编制进度：40%")},
        {"a per-lot attachment list counts one per post with a file",
         dir({"P1"}, content("1", "20", {"P1:" + ok, "P2:" + ok, "P1:" + ok})), 1, 3,
         QStringLiteral("文件编制进度：300%")},
        {"a form confirmed without a value is no answer, for a lot or for all",
         dir({"P1"}, content("1", "23", {"P1!"})) + dir({}, content("1", "23", {"!"})), 2, 0,
         QStringLiteral("文件编制进度：0%")},
        {"posts of lots not chosen do not count",
         dir({"P1", "P2"}, content("1", "0", {"P2"})), 1, 0, QStringLiteral("文件编制进度：0%")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = projectFrom(project(c.directories));
        // The whole text is kept because counting must be a pure read: an element added on the way
        // would show up in the comparison at the end of the loop.
        const QString before = p->xml();
        const Progress pr = computeProgress(p, m_work.path());
        EXPECT_EQ(model::BIDDATA::getRequestPostContentTotal(p), c.total);
        // A raw total of 0 becomes 100, so a project with nothing to fill shows 0 of 100, that is
        // 0%.
        EXPECT_EQ(pr.total, c.total ? c.total : 100);
        EXPECT_EQ(pr.done, c.done);
        EXPECT_EQ(pr.label, c.label);
        EXPECT_EQ(p->xml(), before) << "counting changed the document";
    }
}

TEST_F(PackageSelectTest, TwoChosenLotsNeedTheirContentsTwice)
{
    // One directory for both lots holds two contents, and the only answer is P1's for the first of
    // them. P2 is not chosen until the click below.
    const auto p = projectFrom(project(dir({"P1", "P2"}, content("1", "0", {"P1"}) + content("1", "3"))));
    bool selected = false;
    // The counts below depend on this click, so the test stops here if it is not handled. With P1
    // and P2 chosen, two contents for two lots make 4, and one answer makes 25%.
    ASSERT_TRUE(elementClick(p, {{"name", "ckone"}, {"bid", "P2"}, {"checked", "true"}}, false, &selected));
    const Progress pr = computeProgress(p, m_work.path());
    EXPECT_EQ(pr.total, 4);
    EXPECT_EQ(pr.done, 1);
    EXPECT_EQ(pr.label, QStringLiteral("文件编制进度：25%"));
}

// The steps share one document and each starts from the state the previous one left, so their
// order matters.
TEST_F(PackageSelectTest, TickingAndUntickingWritesTheProjectAndTheCounters)
{
    const auto p = projectFrom(project(dir({"P1", "P2"}, content("1", "0", {"P1", "P2"}))));
    // The lot nodes are fetched once and read again after later clicks. That works because they
    // are nodes of the same document, so a write made through p is seen through them.
    const auto lots = model::BIDDATA::lots(p);
    bool selected = false;

    // Untick the only chosen lot: nothing is chosen, nothing to fill.
    ASSERT_TRUE(elementClick(p, {{"name", "ckone"}, {"BID", "P1"}, {"checked", "false"}}, false, &selected));
    // P1 was the only chosen lot, so selected, which reports whether a lot is still chosen, comes
    // back false. This click passes the key as BID, later ones as bid, and both are accepted.
    EXPECT_FALSE(selected);
    EXPECT_EQ(leaf(lots[0], "SFXY"), QStringLiteral("0"));
    EXPECT_EQ(leaf(p, "CZWCQK"), QStringLiteral("10"));
    Progress pr = computeProgress(p, m_work.path());
    // No lot is chosen, so the directory for P1 and P2 has nothing to count and the total falls
    // back to 100, although its answers are still in the document.
    EXPECT_EQ(pr.total, 100);
    EXPECT_EQ(pr.done, 0);
    EXPECT_EQ(pr.label, QStringLiteral("文件编制进度：0%"));

    // Tick the lot without SFXY: the element is added with 1.
    ASSERT_TRUE(elementClick(p, {{"name", "ckone"}, {"bid", "P3"}, {"checked", "true"}}, false, &selected));
    EXPECT_TRUE(selected);
    EXPECT_EQ(leaf(lots[2], "SFXY"), QStringLiteral("1"));

    // A box whose BID names no lot changes nothing but is still handled.
    const QString before = p->xml();
    ASSERT_TRUE(elementClick(p, {{"name", "ckone"}, {"bid", "P9"}, {"checked", "true"}}, false, &selected));
    EXPECT_EQ(p->xml(), before);
    // P3 is still ticked from the step before, so selected stays true even though P9 matched
    // nothing.
    EXPECT_TRUE(selected);

    // The box of all, ticked then cleared.
    ASSERT_TRUE(elementClick(p, {{"name", "ckall"}, {"checked", "true"}}, false, &selected));
    for (const auto& lot : lots)
        EXPECT_EQ(leaf(lot, "SFXY"), QStringLiteral("1"));
    pr = computeProgress(p, m_work.path());
    // All three lots are chosen, but the directory names just P1 and P2, so its one content counts
    // twice and not three times. Both have an answer, hence 2 of 2.
    EXPECT_EQ(pr.total, 2);
    EXPECT_EQ(pr.done, 2);
    // Here the box is identified by id where the tick above used name, so either attribute must be
    // enough.
    ASSERT_TRUE(elementClick(p, {{"id", "ckall"}, {"checked", "false"}}, false, &selected));
    EXPECT_FALSE(selected);
    EXPECT_FALSE(model::BIDDATA::anyLotChosen(p));

    // Other elements and blank BIDs are not the page's business.
    EXPECT_FALSE(elementClick(p, {{"name", "other"}, {"checked", "true"}}, false, &selected));
    // A blank BID is refused with false, unlike the unknown P9 above, which returned true.
    EXPECT_FALSE(elementClick(p, {{"name", "ckone"}, {"bid", "  "}, {"checked", "true"}}, false, &selected));

    // Select all and cancel all set every lot and CZWCQK.
    model::BIDDATA::setLotChosen(p, QString(), true);
    EXPECT_TRUE(model::BIDDATA::anyLotChosen(p));
    for (const auto& lot : lots)
        EXPECT_EQ(leaf(lot, "SFXY"), QStringLiteral("1"));
    model::BIDDATA::setLotChosen(p, QString(), false);
    EXPECT_FALSE(model::BIDDATA::anyLotChosen(p));
}

TEST_F(PackageSelectTest, SingleLotIsShownLockedAndIgnoresClicks)
{
    // The third argument of buildPackagePage and elementClick locks the page. This project has a
    // single lot, which is already chosen.
    const auto p = projectFrom(project(
        {}, "<PACKAGES><PACKAGE><ID>S1</ID><BMC>唯一标段</BMC><BMS>说明</BMS><SFXY>1</SFXY></PACKAGE></PACKAGES>"));
    // The word "old" marks the former rows, so its absence later shows that the content of the
    // rows element was replaced and not added to.
    QString html = QStringLiteral("<table><thead><tr><th><input type=\"checkbox\" id=\"ckall\"></th></tr></thead>"
                                  "<tbody id=\"veljk_bdlb\">old</tbody></table>");
    ASSERT_TRUE(buildPackagePage(html, p, true));
    EXPECT_TRUE(html.contains(QStringLiteral(
        "<input type=\"checkbox\" name=\"ckone\" BID=\"S1\" data-act=\"ckone\" checked disabled>")));
    // A locked row carries no click handler, so the script of the page is not called for it.
    EXPECT_FALSE(html.contains(QStringLiteral("f_checkOne")));
    EXPECT_FALSE(html.contains(QStringLiteral("old")));
    // The row writes bare "checked disabled", so this form with values can come only from the box
    // in the header, which is locked along with the row.
    EXPECT_TRUE(html.contains(QStringLiteral("checked=\"true\" disabled=\"true\"")));

    // A click that arrives in spite of the disabled boxes must be turned down as well: both calls
    // return false and the document text stays the same.
    const QString before = p->xml();
    bool selected = false;
    EXPECT_FALSE(elementClick(p, {{"name", "ckone"}, {"bid", "S1"}, {"checked", "false"}}, true, &selected));
    EXPECT_FALSE(elementClick(p, {{"name", "ckall"}, {"checked", "false"}}, true, &selected));
    EXPECT_EQ(p->xml(), before);
}

TEST_F(PackageSelectTest, RowsAreIndentedEscapedAndMarkTheChosenLots)
{
    const auto p = projectFrom(project({}));
    // every starts as true, so the false expected below has to come from packageRows, which found
    // P2 and P3 not chosen.
    bool every = true;
    const QString rows = packageRows(p, false, &every);
    EXPECT_FALSE(every);
    // P3 has no SFXY, so its box has no checked mark. The entities in the project are decoded on
    // reading, and the names must be escaped again for the page. Indentation and CRLF are compared
    // exactly.
    const QString expectedThird = QStringLiteral(
        "    <tr>\r\n"
        "      <td><input type=\"checkbox\" name=\"ckone\" BID=\"P3\" data-act=\"ckone\" onclick=\"f_checkOne()\"></td>\r\n"
        "      <td>三标段&lt;b&gt;</td>\r\n"
        "      <td>A&amp;B</td>\r\n"
        "    </tr>\r\n");
    EXPECT_TRUE(rows.endsWith(expectedThird)) << rows.toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("BID=\"P1\" data-act=\"ckone\" onclick=\"f_checkOne()\" checked>")));
    EXPECT_EQ(rows.count(QStringLiteral("<tr>")), 3);

    // Every lot chosen: the box of all is ticked; a template without the
    // rows element is left alone.
    model::BIDDATA::setLotChosen(p, QString(), true);
    // The box is given with unquoted attributes and already ticked. It must still be recognised by
    // its id and written anew with name, data-act and the present state.
    QString html = QStringLiteral("<input type=checkbox id=ckall checked><table id=\"veljk_bdlb\"></table>");
    ASSERT_TRUE(buildPackagePage(html, p, false));
    EXPECT_TRUE(html.contains(QStringLiteral("name=\"ckall\" data-act=\"ckall\" checked=\"true\">")));
    model::BIDDATA::setLotChosen(p, QString(), false);
    // The page just built is used as the template again. The rows element survives the first
    // build, so a page can be rebuilt, and the old tick goes when no lot is chosen.
    ASSERT_TRUE(buildPackagePage(html, p, false));
    EXPECT_FALSE(html.contains(QStringLiteral("checked=\"true\"")));
    QString none = QStringLiteral("<table id=\"other\"></table>");
    EXPECT_FALSE(buildPackagePage(none, p, false));
    EXPECT_EQ(none, QStringLiteral("<table id=\"other\"></table>"));
}
