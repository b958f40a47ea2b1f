// The scoring self-check table without its window: the item text against a
// golden written by hand, the page-list editing, number cleaning, counting,
// and what lands in the scoring-link file.
#include "export/PfglHtmlMainLogic.h"

#include "common/log4me.h"
#include "platform/FileReplace.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

using namespace pfgl;
using suite::test::readFile;
using suite::test::writeFile;

namespace {

// Stands in for the window. It keeps the last HTML per element id for each panel, the loads and
// clears in the order they came, the opened PDFs and the questions asked. A test drives the logic
// by setting page and answer, and reads the results from these fields.
class FakeView : public TPfglView {
public:
    bool loadTemplate(Panel panel, const QString& fileName) override
    {
        loads << (panel == Panel::Left ? QStringLiteral("left:") : QStringLiteral("top:")) + fileName;
        return true;
    }
    void setInnerHtml(Panel panel, const QString& id, const QString& html) override
    {
        (panel == Panel::Left ? left : top)[id] = html;
    }
    // Both panels log the same "clear", without a panel prefix, but just the left one loses its
    // stored texts.
    void clearPanel(Panel panel) override
    {
        if (panel == Panel::Left)
            left.clear();
        loads << QStringLiteral("clear");
    }
    void setClass(Panel, const QString& id, const QString& className) override { classes[id] = className; }
    void repaint(Panel) override {}
    // The logic receives a 0-based index while the tests set a 1-based page: page 5 is index 4,
    // and page 0 becomes -1, no page shown.
    int currentPageIndex() const override { return page - 1; }
    void loadPdf(const QString& fileName) override { pdfs << fileName; }
    bool askYesNo(const QString& caption, const QString& text) override
    {
        questions << caption + QLatin1Char('|') + text;
        return answer;
    }
    void closeWindow() override { ++closed; }

    QStringList loads, pdfs, questions;
    QMap<QString, QString> left, top, classes;
    int page = 0;   // 1-based page the viewer shows; 0 none
    bool answer = false;
    int closed = 0;
};

// A1 and A4 have links and A3 has none, which gives 2 of 3 for lot L1. The quotes and the
// ampersand are characters that HTML treats specially.
const QByteArray kLinks =
    R"({"evidence_A1":"投标文件3;投标文件5-7;附录1","variable_v1":"12","variable_v2":"0","response_A1":"见\"附件\"",)"
    R"("variable_v4":"2","variable_v5":"a & b","evidence_A4":"暗标文件2"})";

// Fills the logic's fields and then shows the table, all in the constructor, so a test begins with
// the first item chosen. The order of the members matters: logic is built on view, and dir,
// declared first, is removed last. A null links pointer means that no link file exists.
struct Showing {
    explicit Showing(const QString& bid = QStringLiteral("L1"), const QString& bjbz = QString(),
                     const QByteArray* links = &kLinks)
        : logic(view)
    {
        logic.FPfglJsonFile = suite::test::fixturePath(QStringLiteral("scoring/items.json"));
        logic.FGltjJsonFile = dir.file(QStringLiteral("links.json"));
        if (links) {
            EXPECT_TRUE(writeFile(logic.FGltjJsonFile, *links));
        }
        pdf = dir.file(QStringLiteral("part.pdf"));
        writeFile(pdf, "%PDF-1.4\n");
        // The key shared by the maps is the option value in the file list. Map 1 holds the path,
        // and map 3 the kind text that goes before the page number in a new link.
        logic.FPfglPdfFiles1.insert(1, pdf);
        logic.FPfglPdfFiles2.insert(1, QStringLiteral("投标文件"));
        logic.FPfglPdfFiles3.insert(1, QStringLiteral("投标文件"));
        logic.FBID = bid;
        logic.Fbz_BJBZ = bjbz;
        logic.pfgl_ShowPsx();
    }
    QString evidence(const QString& psxid) const
    {
        // Gives an empty text both for an item without links and when no link data could be read;
        // a test that must tell these apart looks at FTJJson itself.
        return logic.FTJJson ? logic.FTJJson->value(QStringLiteral("evidence_") + psxid).toString() : QString();
    }

    suite::test::ScratchDir dir;
    QString pdf;
    FakeView view;
    TPfglHtmlMainLogic logic;
};

} // namespace

TEST(PfglSelfCheck, ItemTextMatchesHandWrittenGolden)
{
    Showing s;
    const QByteArray golden = readFile(suite::test::fixturePath(QStringLiteral("scoring/left_L1.golden")));
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(s.logic.itemText().toUtf8(), golden);
    EXPECT_EQ(s.view.left.value(QStringLiteral("gl_psxs")), s.logic.itemText());
    // Two of the three shown items, A1 and A4, have a link in kLinks. The same numbers come back
    // in the question asked on finishing.
    EXPECT_EQ(s.view.left.value(QStringLiteral("gl_biaoti")), QStringLiteral("<h4>评审项（2/3已设置）</h4>"));
    EXPECT_EQ(s.view.loads, (QStringList{"clear", "left:mb_pfgl_left.html", "top:mb_pfgl_top.html"}));
    EXPECT_EQ(s.view.top.value(QStringLiteral("top_bt")), QStringLiteral("业绩"));
    EXPECT_EQ(s.view.top.value(QStringLiteral("top_wjs")),
              QStringLiteral("<option value=\"1\" selected>投标文件</option>\r\n"));
    EXPECT_EQ(s.view.pdfs, QStringList{s.pdf});
    EXPECT_EQ(s.logic.FDQPsx_element_id, QStringLiteral("A1"));
    EXPECT_EQ(s.logic.FDQPsxIndex, QStringLiteral("psx_1"));
    // No bare line feed anywhere.
    EXPECT_EQ(s.logic.itemText().count(QLatin1Char('\n')), s.logic.itemText().count(QStringLiteral("\r\n")));
}

TEST(PfglSelfCheck, FilterByLotAndPart)
{
    // A bjbz of "2" picks the anonymous part, while "" and "1" both give the ordinary one. An
    // empty bid drops the lot filter, so A1, A3 and A4 of L1 come together with B1 of L2. An
    // unknown lot gives an empty list. The order of the ids counts too.
    struct Case {
        const char* bid;
        const char* bjbz;
        QStringList shown;
    };
    const Case cases[] = {
        {"L1", "", {"A1", "A3", "A4"}},
        {"L1", "1", {"A1", "A3", "A4"}},
        {"L1", "2", {"A2"}},
        {"L2", "", {"B1"}},
        {"L2", "2", {}},
        {"L9", "", {}},
        {"", "", {"A1", "A3", "A4", "B1"}},
    };
    const QByteArray file = readFile(suite::test::fixturePath(QStringLiteral("scoring/items.json")));
    for (const Case& c : cases) {
        QStringList ids;
        for (const ReviewItem& item : shownItems(file, QString::fromLatin1(c.bid), QString::fromLatin1(c.bjbz)))
            ids << item.psxId;
        EXPECT_EQ(ids, c.shown) << c.bid << "/" << c.bjbz;
    }
    // "null" in any case is empty; the anonymous item's text variable keeps its type.
    const QList<ReviewItem> anonymous = shownItems(file, QStringLiteral("L1"), QStringLiteral("2"));
    ASSERT_EQ(anonymous.size(), 1);
    ASSERT_EQ(anonymous.first().variables.size(), 1);
    EXPECT_EQ(anonymous.first().variables.first().typeName, QString());
    EXPECT_EQ(shownItems("not json", {}, {}).size(), 0);
    // Neither record gives an item: the first has an object as its fblist, the second an empty
    // fblist and an array in its znpsjson text.
    EXPECT_EQ(shownItems(R"([{"fblist":{},"znpsjson":"{}"},{"fblist":[],"znpsjson":"[1]"}])", {}, {}).size(), 0);
}

TEST(PfglSelfCheck, NoItemsForTheLotClosesWithoutAsking)
{
    Showing s(QStringLiteral("L9"));
    EXPECT_FALSE(s.logic.FislOpened);
    EXPECT_EQ(s.logic.FzPsxCount, 0);
    EXPECT_EQ(s.logic.FyPsxCount, 0);
    // With no item to show, the left template is not loaded and FislOpened stays false. The page
    // link tried below then changes nothing, although the viewer shows page 3.
    EXPECT_EQ(s.view.loads, (QStringList{"clear", "top:mb_pfgl_top.html"}));
    s.view.page = 3;
    s.logic.pfgl_DYDW();   // nothing before the left panel is built
    EXPECT_FALSE(s.logic.FChanged);
    // With 0 of 0 items none is unlinked, so there is nothing to ask about.
    s.logic.topLinkClicked(QStringLiteral("top_dwwc"));
    EXPECT_EQ(s.view.closed, 1);
    EXPECT_TRUE(s.view.questions.isEmpty());
}

TEST(PfglSelfCheck, EmptyLinkFileShowsEveryItemUnlinked)
{
    const QByteArray empty("{}");
    Showing s(QStringLiteral("L1"), QString(), &empty);
    EXPECT_EQ(s.logic.itemText().count(QStringLiteral("暂未关联")), 3);
    EXPECT_EQ(s.view.left.value(QStringLiteral("gl_biaoti")), QStringLiteral("<h4>评审项（0/3已设置）</h4>"));
}

TEST(PfglSelfCheck, ScriptedLinkSequenceAndFileOrder)
{
    // evidence_A1 is present but empty and evidence_X belongs to no shown item, so the count at
    // the build is 1, for A3. The order of the members matters for the comparison after the save.
    const QByteArray links =
        R"({"variable_v1":"3","evidence_A1":"","response_A1":"注","evidence_A3":"投标文件1","evidence_X":"暗标文件4"})";
    Showing s(QStringLiteral("L1"), QString(), &links);
    EXPECT_EQ(s.logic.FyPsxCount, 1);
    auto at = [&](int page) { s.view.page = page; };
    at(5);
    s.logic.topLinkClicked(QStringLiteral("top_dydw"));
    EXPECT_EQ(s.evidence("A1"), QStringLiteral("投标文件5"));
    s.logic.topLinkClicked(QStringLiteral("top_dydw"));   // again: nothing changes
    EXPECT_EQ(s.evidence("A1"), QStringLiteral("投标文件5"));
    at(3);
    // The first range click turns page 3 into the open entry 3-, sorted in before 5, and the range
    // waits for its other end.
    s.logic.topLinkClicked(QStringLiteral("top_qjdw"));
    EXPECT_TRUE(s.logic.FQjdw_jxz);
    EXPECT_EQ(s.evidence("A1"), QStringLiteral("投标文件3-;投标文件5"));
    at(5);
    // Since page 5 is in the list, the text does not change and the open 3- stays although the
    // range is cancelled. The next range click closes it to a plain 3.
    s.logic.topLinkClicked(QStringLiteral("top_dydw"));   // cancels the range, 5 is there already
    EXPECT_FALSE(s.logic.FQjdw_jxz);
    EXPECT_EQ(s.evidence("A1"), QStringLiteral("投标文件3-;投标文件5"));
    at(9);
    s.logic.topLinkClicked(QStringLiteral("top_qjdw"));
    EXPECT_EQ(s.evidence("A1"), QStringLiteral("投标文件3;投标文件5;投标文件9-"));
    at(4);
    // The second click lies before the first, so the ends are swapped: the open 9- and page 4
    // become 4-9, which sorts between 3 and 5.
    s.logic.topLinkClicked(QStringLiteral("top_qjdw"));
    EXPECT_EQ(s.evidence("A1"), QStringLiteral("投标文件3;投标文件4-9;投标文件5"));
    EXPECT_FALSE(s.logic.FQjdw_jxz);
    EXPECT_EQ(s.logic.FQjdw_dycym, -1);
    at(6);
    s.logic.topLinkClicked(QStringLiteral("top_qjdw"));
    s.logic.topLinkClicked(QStringLiteral("top_qjdw"));
    EXPECT_EQ(s.evidence("A1"), QStringLiteral("投标文件3;投标文件4-9;投标文件5;投标文件6-6"));
    at(2);
    s.logic.topLinkClicked(QStringLiteral("top_dydw"));
    at(10);
    s.logic.topLinkClicked(QStringLiteral("top_dydw"));
    // Pages are ordered as numbers: 2 goes to the front and 10 to the end, where a plain text sort
    // would put 10 before 2.
    EXPECT_EQ(s.evidence("A1"), QStringLiteral("投标文件2;投标文件3;投标文件4-9;投标文件5;投标文件6-6;投标文件10"));
    // Removes the entry that equals the reference; 4-9 stays although it covers page 5.
    s.logic.delYmClicked(QStringLiteral("A1"), QStringLiteral("投标文件5"));
    EXPECT_EQ(s.evidence("A1"), QStringLiteral("投标文件2;投标文件3;投标文件4-9;投标文件6-6;投标文件10"));
    // The item's list holds the page links alone after a redraw.
    EXPECT_EQ(s.view.left.value(QStringLiteral("psx_ym_A1")), pageLinks(s.evidence("A1"), QStringLiteral("A1")));
    EXPECT_FALSE(s.view.left.value(QStringLiteral("psx_ym_A1")).contains(QStringLiteral("关联的页码")));
    // A1 and A3 of this part; the anonymous part's link does not count.
    EXPECT_EQ(s.logic.FyPsxCount, 2);
    EXPECT_EQ(s.view.left.value(QStringLiteral("gl_biaoti")), QStringLiteral("<h4>评审项（2/3已设置）</h4>"));

    ASSERT_TRUE(s.logic.pfgl_SaveGljg());
    // A changed member moves to the end: evidence_A1 stood second in the file and is now last,
    // while the others keep their order.
    const QByteArray expected =
        R"({"variable_v1":"3","response_A1":"注","evidence_A3":"投标文件1","evidence_X":"暗标文件4",)"
        R"("evidence_A1":"投标文件2;投标文件3;投标文件4-9;投标文件6-6;投标文件10"})";
    const QByteArray written = readFile(s.logic.FGltjJsonFile);
    EXPECT_EQ(written, expected);
    // A second opinion where jq is installed. Its compact output keeps the member order, so equal
    // texts show that another parser reads the same content; the trimming drops its final line
    // break.
    if (suite::test::haveChecker(QStringLiteral("jq"))) {
        const auto jq = suite::test::runTool(QStringLiteral("jq"), {QStringLiteral("-c"), QStringLiteral(".")}, written);
        ASSERT_EQ(jq.exitCode, 0) << jq.err.constData();
        EXPECT_EQ(jq.out.trimmed(), expected);
    }
}

TEST(PfglSelfCheck, LinkEditingEdgeCases)
{
    struct Case {
        const char* before;
        const char* kind;
        const char* steps;   // d<page> link, q<page> range click, x<ref> remove
        const char* after;
    };
    // An entry is the kind text with a page, a closed range or an open start. Linking page 5
    // closes an open 3- to 3 and adds 5, while an open 5- just becomes 5. A range from 8 back to 4
    // replaces the 4-6 that was there. In the two-kind rows one name is the tail of the other, so
    // entries have to be matched whole.
    const Case cases[] = {
        {"投标文件5-", "投标文件", "d5", "投标文件5"},
        {"投标文件3-", "投标文件", "d5", "投标文件3;投标文件5"},
        {"", "投标文件", "q9 q4", "投标文件4-9"},
        {"", "投标文件", "q6 q6", "投标文件6-6"},
        {"投标文件10", "投标文件", "d2", "投标文件2;投标文件10"},
        {"报价文件5", "非报价文件", "d5", "报价文件5;非报价文件5"},
        {"报价文件5;非报价文件5", "非报价文件", "x非报价文件5", "报价文件5"},
        {"投标文件5;投标文件7", "投标文件", "xTOUBIAO x投标文件5 x投标文件7", ""},
        {"投标文件5-8", "投标文件", "q5 q9", "投标文件5-9"},   // the start page's ranges go
        {"投标文件4-6;投标文件2", "投标文件", "q8 q4", "投标文件2;投标文件4-8"},
    };
    for (const Case& c : cases) {
        const QByteArray links = QByteArray(R"({"evidence_A1":")") + c.before + "\"}";
        Showing s(QStringLiteral("L1"), QString(), &links);
        // New links take their kind text from this field, so setting it has the effect of having
        // another PDF open.
        s.logic.FDQPdf_Value3 = QString::fromUtf8(c.kind);
        for (const QString& step : QString::fromUtf8(c.steps).split(QLatin1Char(' '))) {
            // x carries a whole reference, d and q a page number that the view has to show before
            // the click. Steps are split at blanks, so a reference in this table must not contain
            // one.
            if (step.startsWith(QLatin1Char('x'))) {
                s.logic.delYmClicked(QStringLiteral("A1"), step.mid(1));
                continue;
            }
            s.view.page = step.mid(1).toInt();
            s.logic.topLinkClicked(step.startsWith(QLatin1Char('d')) ? QStringLiteral("top_dydw")
                                                                     : QStringLiteral("top_qjdw"));
        }
        EXPECT_EQ(s.evidence("A1"), QString::fromUtf8(c.after)) << c.before << " " << c.steps;
    }
}

TEST(PfglSelfCheck, NoPageShownDoesNothing)
{
    Showing s;
    s.view.page = 0;
    s.logic.topLinkClicked(QStringLiteral("top_dydw"));
    s.logic.topLinkClicked(QStringLiteral("top_qjdw"));
    EXPECT_FALSE(s.logic.FChanged);
    EXPECT_FALSE(s.logic.FQjdw_jxz);
}

TEST(PfglSelfCheck, LogicalOrder)
{
    // The result has to be exactly -1, 0 or 1. Digit runs compare by value, so 2 stands before 10,
    // and 007 equals 7. Case is ignored. In 4-9 against 5 the 4 decides, and a text that goes on
    // after a common beginning comes later, as 6-6 does after 6.
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"投标文件2", "投标文件10", -1}, {"投标文件10", "投标文件2", 1}, {"投标文件007", "投标文件7", 0},
        {"a5", "A5", 0},                {"投标文件4-9", "投标文件5", -1}, {"投标文件6-6", "投标文件6", 1},
        {"x", "x1", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logicalCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.sign) << c.a << " " << c.b;
}

TEST(PfglSelfCheck, NumberCleaning)
{
    // shown is for the field, stored for the link data. "5." keeps its point on display but is
    // stored as 5, and a lone minus is stored as 0. With four set, decimals after the fourth are
    // cut and not rounded: 12.34567 gives 12.3456, not 12.3457. A second point goes, so -1.2.3
    // becomes -1.23.
    struct Case {
        QString typed;
        bool four;
        const char* shown;
        const char* stored;
    };
    const Case cases[] = {
        {"007", false, "7", "7"},
        {"-1.2.3", false, "-1.23", "-1.23"},
        {"12.34567", false, "12.34567", "12.34567"},
        {"12.34567", true, "12.3456", "12.3456"},
        {"-12.34567", true, "-12.3456", "-12.3456"},
        {"5.", false, "5.", "5"},
        {"-", false, "-", "0"},
        {"0.5", false, "0.5", "0.5"},
        {".5", false, "5", "5"},
        {"1a2b", false, "12", "12"},
        {"１２3", false, "3", "3"},   // full-width digits go
        {"1-2", false, "12", "12"},      // a minus counts only in front
        {"", false, "", ""},
        {QString(51, QLatin1Char('1')), false, "", ""},
    };
    for (const Case& c : cases) {
        const CleanNumber n = cleanNumber(c.typed, c.four);
        // The result of the 51-digit row is built here and not read from the table: the input is
        // cut to 50 characters, both as shown and as stored.
        const QString shown = c.typed.size() == 51 ? QString(50, QLatin1Char('1')) : QString::fromUtf8(c.shown);
        EXPECT_EQ(n.shown, shown) << c.typed.toStdString();
        EXPECT_EQ(n.stored, c.typed.size() == 51 ? shown : QString::fromUtf8(c.stored)) << c.typed.toStdString();
    }
}

TEST(PfglSelfCheck, AnswersAreStoredAndWrittenBack)
{
    Showing s;
    s.view.page = 3;
    s.logic.topLinkClicked(QStringLiteral("top_qjdw"));
    ASSERT_TRUE(s.logic.FQjdw_jxz);
    WriteBack back = s.logic.myChange_edit_jy1(QStringLiteral("v6"), QStringLiteral("12.34567"));
    EXPECT_FALSE(s.logic.FQjdw_jxz);   // an answer cancels the range
    // write asks the caller to put value back into the field, needed here because 12.34567 was cut
    // to four decimals. In the next call "5." may stay as typed, so nothing is written back
    // although 5 is stored.
    EXPECT_TRUE(back.write);
    EXPECT_EQ(back.value, QStringLiteral("12.3456"));
    EXPECT_FALSE(back.toEndOfText);
    back = s.logic.myChange_edit_jy0(QStringLiteral("v1"), QStringLiteral("5."));
    EXPECT_FALSE(back.write);   // shown as typed
    EXPECT_EQ(s.logic.FTJJson->value(QStringLiteral("variable_v1")).toString(), QStringLiteral("5"));
    back = s.logic.myChange_edit_jy0(QString(), QStringLiteral("9"));
    EXPECT_FALSE(back.write);

    // Choices: only a checked radio with a value stores.
    s.logic.myChange_radio_jy2(QStringLiteral("v2"), QStringLiteral("1"), QStringLiteral("false"));
    EXPECT_EQ(s.logic.FTJJson->value(QStringLiteral("variable_v2")).toString(), QStringLiteral("0"));
    // The checked state arrives as text and its case does not matter. An empty value stores
    // nothing even when checked, so the last call leaves "1" in place.
    s.logic.myChange_radio_jy2(QStringLiteral("v2"), QStringLiteral("1"), QStringLiteral("TRUE"));
    EXPECT_EQ(s.logic.FTJJson->value(QStringLiteral("variable_v2")).toString(), QStringLiteral("1"));
    s.logic.myChange_radio_jy2(QStringLiteral("v2"), QString(), QStringLiteral("true"));
    EXPECT_EQ(s.logic.FTJJson->value(QStringLiteral("variable_v2")).toString(), QStringLiteral("1"));
    EXPECT_EQ(choiceValues(2), (QStringList{"1", "0"}));
    EXPECT_EQ(choiceValues(3), (QStringList{"0", "1", "2"}));
    EXPECT_EQ(choiceValues(1), (QStringList{"0"}));

    // Texts and notes: 1333 stay whole, 1334 are cut.
    for (int length : {1333, 1334, 2000}) {
        // U+5B57 is one QChar but three bytes in UTF-8, so the limit is tested as characters and
        // not as bytes. Lengths 1334 and 2000 both come back as 1333. After such a cut the answer
        // text sets toEndOfText, the note does not.
        const QString text(length, QChar(0x5B57));
        back = s.logic.myChange_textarea_jy3(QStringLiteral("v5"), text);
        EXPECT_EQ(back.write, length > 1333) << length;
        EXPECT_EQ(s.logic.FTJJson->value(QStringLiteral("variable_v5")).toString().size(), 1333);
        if (back.write) {
            EXPECT_EQ(back.value.size(), 1333);
            EXPECT_TRUE(back.toEndOfText);
        }
        back = s.logic.myChange_edit_bcsm(QStringLiteral("A1"), text);
        EXPECT_EQ(back.write, length > 1333) << length;
        EXPECT_FALSE(back.toEndOfText);
        EXPECT_EQ(s.logic.FTJJson->value(QStringLiteral("response_A1")).toString().size(), 1333);
    }
    // The last stored member is last in the file.
    EXPECT_EQ(s.logic.FTJJson->keys().last(), QStringLiteral("response_A1"));
}

TEST(PfglSelfCheck, CountsByPartKind)
{
    // A1 has an ordinary link, A3 an anonymous one with quotation marks around its kind, and A4
    // the word null, which counts as empty. A2 belongs to the other part and is not shown in the
    // first block.
    const QByteArray links = R"({"evidence_A1":"投标文件3","evidence_A3":"“暗标文件”2","evidence_A4":"null",)"
                             R"("evidence_A2":"暗标文件1;暗标文件2"})";
    {
        Showing s(QStringLiteral("L1"), QString(), &links);
        EXPECT_EQ(s.logic.FzPsxCount, 3);
        EXPECT_EQ(s.logic.FyPsxCount, 2);   // at the build: shown items with a value
        s.view.page = 4;
        s.logic.topLinkClicked(QStringLiteral("top_dydw"));
        // After a change the count goes by the kind text of the links and no longer by shown items
        // with a value. A3's anonymous link drops out, so 2 becomes 1 although a link was added.
        EXPECT_EQ(s.logic.FyPsxCount, 1);   // the kind rule: A1 alone
        s.logic.delYmClicked(QStringLiteral("A1"), QStringLiteral("投标文件3"));
        EXPECT_EQ(s.logic.FyPsxCount, 1);
        s.logic.delYmClicked(QStringLiteral("A1"), QStringLiteral("投标文件4"));
        EXPECT_EQ(s.logic.FyPsxCount, 0);   // the anonymous links still do not count
        EXPECT_EQ(s.evidence("A1"), QString());
        EXPECT_EQ(s.view.left.value(QStringLiteral("psx_ym_A1")), QString());
    }
    {
        Showing s(QStringLiteral("L1"), QStringLiteral("2"), &links);
        EXPECT_EQ(s.logic.FzPsxCount, 1);
        EXPECT_EQ(s.logic.FyPsxCount, 1);
        s.logic.delYmClicked(QStringLiteral("A2"), QStringLiteral("暗标文件1"));
        // Counting by kind covers the link data and not just the shown items, so A3 counts here
        // although A2 is the one item in the table.
        EXPECT_EQ(s.logic.FyPsxCount, 2);   // A2 and A3 carry the anonymous kind
        EXPECT_EQ(s.logic.FDQPdf_Value3, QStringLiteral("投标文件"));
    }
}

TEST(PfglSelfCheck, FinishAsksWhenItemsAreUnlinked)
{
    Showing s;
    s.view.answer = false;
    s.logic.topLinkClicked(QStringLiteral("top_dwwc"));
    // The three numbers are the shown items, the linked ones and their difference. A refusal
    // leaves the window open, and the second click asks afresh.
    EXPECT_EQ(s.view.questions,
              QStringList{QStringLiteral("提示|共 3 项设置项，已关联 2 项，未关联 1 项。确定要退出吗？")});
    EXPECT_EQ(s.view.closed, 0);
    s.view.answer = true;
    s.logic.topLinkClicked(QStringLiteral("top_dwwc"));
    EXPECT_EQ(s.view.closed, 1);
}

TEST(PfglSelfCheck, ItemSelectionAndFileChoice)
{
    Showing s;
    // A click reported under a name other than psx_zbt does not select, so A1 stays current.
    s.logic.psxClicked(QStringLiteral("other"), QStringLiteral("psx_2"), QStringLiteral("A3"), QStringLiteral("服务承诺"));
    EXPECT_EQ(s.logic.FDQPsx_element_id, QStringLiteral("A1"));
    s.view.page = 2;
    s.logic.topLinkClicked(QStringLiteral("top_qjdw"));
    s.logic.psxClicked(QStringLiteral("psx_zbt"), QStringLiteral("psx_2"), QStringLiteral("A3"),
                       QStringLiteral("<i>服务</i>"));
    EXPECT_EQ(s.logic.FDQPsx_element_id, QStringLiteral("A3"));
    EXPECT_EQ(s.view.classes.value(QStringLiteral("psx_2")), QStringLiteral("bidder-list current"));
    EXPECT_EQ(s.view.classes.value(QStringLiteral("psx_1")), QStringLiteral("bidder-list"));
    EXPECT_EQ(s.view.top.value(QStringLiteral("top_bt")), QStringLiteral("&lt;i&gt;服务&lt;/i&gt;"));
    EXPECT_TRUE(s.logic.FQjdw_jxz);   // selection keeps the range

    const QString second = s.dir.file(QStringLiteral("price.pdf"));
    writeFile(second, "%PDF-1.4\n");
    s.logic.FPfglPdfFiles1.insert(2, second);
    s.logic.FPfglPdfFiles3.insert(2, QStringLiteral("报价文件"));
    s.logic.FPfglPdfFiles1.insert(3, s.dir.file(QStringLiteral("gone.pdf")));
    // Four choices that open nothing: an empty value, one that is no number, an entry whose file
    // does not exist, and a number without an entry. None loads a PDF or changes the kind text,
    // yet the range begun above is cancelled afterwards.
    for (const char* v : {"", "x", "3", "9"})
        s.logic.myChange_select_xzwj(QString::fromLatin1(v));
    EXPECT_EQ(s.view.pdfs.size(), 1);
    EXPECT_EQ(s.logic.FDQPdf_Value3, QStringLiteral("投标文件"));
    EXPECT_FALSE(s.logic.FQjdw_jxz);
    s.logic.myChange_select_xzwj(QStringLiteral("2"));
    EXPECT_EQ(s.view.pdfs.last(), second);
    EXPECT_EQ(s.logic.FDQPdf_Value3, QStringLiteral("报价文件"));
}

TEST(PfglSelfCheck, LinkFileFaults)
{
    suite::test::ScratchDir program;
    writeFile(program.file(QStringLiteral("log4me.ini")), "[log4me]\npath=logs\nlevel=info\n");
    auto logged = [&] {
        QByteArray all;
        for (const QFileInfo& f : QDir(program.file(QStringLiteral("logs"))).entryInfoList(QDir::Files))
            all += readFile(f.filePath());
        // decode() gives a proxy that refers to the decoder, a temporary here, so it is turned
        // into a QString within the same expression.
        return QStringDecoder("GB18030").decode(all).operator QString();
    };
    for (const QByteArray& bad : {QByteArray("{broken"), QByteArray()}) {
        // An empty entry stands for no link file at all, the other for a file with broken JSON.
        // Both must end without link data and with the file's text, if any, in the log.
        const QByteArray* links = bad.isEmpty() ? nullptr : &bad;
        log4me::log4meStart(program.path());
        Showing s(QStringLiteral("L1"), QString(), links);
        log4me::log4meStop();
        EXPECT_FALSE(s.logic.FTJJson.has_value());
        EXPECT_TRUE(logged().contains(QStringLiteral("PSXGL show --- 评审数据文件为空：") + QString::fromUtf8(bad)));
        QDir(program.file(QStringLiteral("logs"))).removeRecursively();
        EXPECT_TRUE(s.logic.pfgl_SaveGljg());   // nothing changed, nothing written
        EXPECT_EQ(readFile(s.logic.FGltjJsonFile), bad);
        // The first answer starts a new object in place of the unreadable data, so the saved file
        // holds the two answers in the order they were given and nothing of the broken text.
        s.logic.myChange_edit_jy0(QStringLiteral("v1"), QStringLiteral("8"));
        s.view.page = 2;
        s.logic.topLinkClicked(QStringLiteral("top_dydw"));
        ASSERT_TRUE(s.logic.pfgl_SaveGljg());
        EXPECT_EQ(readFile(s.logic.FGltjJsonFile), QByteArray(R"({"variable_v1":"8","evidence_A1":"投标文件2"})"));
    }

    // Closing unchanged leaves the bytes, spacing included.
    const QByteArray spaced = "{ \"evidence_A1\" : \"投标文件3\" ,\n \"z\":\"1\" }\n";
    {
        Showing s(QStringLiteral("L1"), QString(), &spaced);
        // Choosing an item does not change the links, so the save has nothing to write. A rewrite
        // would be compact and lose these blanks and line breaks.
        s.logic.psxClicked(QStringLiteral("psx_zbt"), QStringLiteral("psx_2"), QStringLiteral("A3"), QStringLiteral("t"));
        EXPECT_TRUE(s.logic.pfgl_SaveGljg());
        writeFile(s.dir.file(QStringLiteral("copy")), spaced);
        const auto same = suite::test::runTool(QStringLiteral("cmp"), {s.logic.FGltjJsonFile, s.dir.file("copy")});
        EXPECT_EQ(same.exitCode, 0) << same.out.constData();
    }

    // A failed write keeps the earlier answers.
    {
        Showing s;
        s.logic.myChange_edit_jy0(QStringLiteral("v1"), QStringLiteral("99"));
        bool failedOnce = false;
        // Looks for the first step whose failure the save reports. A round without a fault has
        // really saved, so the file and the changed answer are set up again before the next one.
        // The check after the loop fails if no fault fired in eight rounds.
        for (long n = 1; n <= 8 && !failedOnce; ++n) {
            platform::filefault::arm(n);
            const bool ok = s.logic.pfgl_SaveGljg();
            const bool fired = platform::filefault::fired();
            platform::filefault::arm(0);
            if (!fired) {
                // Every step passed: the save went through, go on from scratch.
                EXPECT_TRUE(ok);
                writeFile(s.logic.FGltjJsonFile, kLinks);
                s.logic.myChange_edit_jy0(QStringLiteral("v1"), QStringLiteral("99"));
                continue;
            }
            failedOnce = true;
            EXPECT_FALSE(ok) << "step " << n;
            EXPECT_EQ(readFile(s.logic.FGltjJsonFile), kLinks) << "step " << n;
            // The answer still counts as unsaved after the failure, so the repeated save below
            // writes it, with v1 moved to the end of the file.
            EXPECT_TRUE(s.logic.FChanged);
        }
        EXPECT_TRUE(failedOnce);
        ASSERT_TRUE(s.logic.pfgl_SaveGljg());
        EXPECT_TRUE(readFile(s.logic.FGltjJsonFile).endsWith(R"("variable_v1":"99"})"));
    }
}
