// The export page in WebEngine offscreen: the built areas against goldens
// for both layouts, the lot name cut, tender text shown as text, the clicks
// through the page's channel, and the export button after the last seal.

#include "ExportFixture.h"

#include "bid/forms/ProgramPage.h"
#include "export/ExportPage.h"
#include "model/NodeWalk.h"
#include "platform/Prompter.h"
#include "tests/support/WebViewScript.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace exportpagetest;
using namespace exportpack;
using suite::test::js;
using suite::test::waitJs;

namespace {

// Drives the real page template in a web view and checks what the export page builds into it. A
// test fills a Bid with manifest parts, takes an ExportBid from it and hands both to Page, which
// waits for the template, builds the page and runs the resulting script; the assertions then read
// the document back through JavaScript. Clicks travel the other way, from a button through the
// view's bridge to the dispatcher and on to recording callbacks. Parts and lot choices must be in
// the bid before the build, because the page shows the bid as it stood then.
struct Page {
    TProgramPage view;
    Page()
    {
        view.setHtmlDir(QStringLiteral(EXPORTPAGE_HTML_DIR));
        view.resize(1000, 700);
        EXPECT_TRUE(view.loadTemplate("mb_wjdc.html"));
        EXPECT_TRUE(waitJs(view, "!!window.orlinde && !!document.getElementById('veljk_dcan')"));
    }
    ExportPageBuild build(Bid& b, ExportBid& bid, platform::Prompter* prompter)
    {
        // The target flag comes from the template text itself, so a template that lacks the areas
        // shows up here. The script must return true, which means that it has run before any test
        // reads the document.
        ExportPageContext c;
        c.bid = &bid;
        c.tree = b.tree();
        c.prompter = prompter;
        const ExportPageBuild out = BuildExportPage(c, templateHasTargets(view.templateText("mb_wjdc.html")));
        EXPECT_EQ(js(view, buildScript(out)).toBool(), true);
        return out;
    }
    QString html(const char* id) { return js(view, QStringLiteral("document.getElementById('%1').innerHTML").arg(id)).toString(); }
    PageScript script()
    {
        // Unlike js(), this does not wait for a result. Tests that look at what such a script
        // changed must poll with waitJs instead of reading the document once.
        return [this](const QString& s) { view.page()->runJavaScript(s); };
    }
};

QString golden(const char* name)
{
    QFile f(QStringLiteral(EXPORTPAGE_GOLDEN_DIR) + QString::fromLatin1(name));
    // A golden that cannot be opened is reported by name and then yields empty text, so the
    // caller's comparison goes on with an empty expectation.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(f.readAll());
}

} // namespace

TEST(ExportPageWeb, BothLayoutsMatchTheirGoldens)
{
    struct Case {
        const char* name;
        BidSpec spec;
        QList<QPair<int, bool>> parts;   // kind, sealed
    };
    // The staged case keeps the default fbkb of "1" and has one sealed and one unsealed part. The
    // whole case sets fbkb to "0", empties the lot number and has a single kind-57 part, so its
    // golden also pins the page without a lot number.
    BidSpec staged;
    staged.sfqz = "1";
    BidSpec whole;
    whole.fbkb = "0";
    whole.lotNumber = "";
    const QList<Case> cases = {
        {"staged.html", staged, {{55, true}, {56, false}}},
        {"whole.html", whole, {{57, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bid b(c.spec);
        for (const auto& p : c.parts)
            b.addPart(p.first, p.second);
        ExportBid bid = b.bid();
        platform::ScriptedPrompter prompter;
        Page page;
        page.build(b, bid, &prompter);
        // One golden holds both areas, split by a line of four dashes. A regenerated golden must
        // keep that separator and this order.
        EXPECT_EQ(page.html("veljk_daochu") + "\n----\n" + page.html("veljk_dcan"), golden(c.name));
        EXPECT_TRUE(prompter.messages().isEmpty());
    }
    // The flags of the content tree: with FBKB other than "1" a price chapter makes no price part.
    Bid b(whole);
    ExportBid bid = b.bid();
    ExportPageContext c;
    c.bid = &bid;
    c.tree = b.tree();
    const ExportPageBuild out = BuildExportPage(c, true);
    // The result and the bid's own flags must agree. The tree still has its price chapter, so a
    // build that looked only at chapters and not at FBKB would fail on both lines.
    EXPECT_TRUE(out.parts.nonPrice && out.parts.anonymous && !out.parts.price);
    EXPECT_TRUE(b.hasNonPrice && b.hasAnonymous && !b.hasPrice);
}

TEST(ExportPageWeb, LotNamesAndLotCounts)
{
    {
        SCOPED_TRACE("a 40-character lot name");
        BidSpec spec;
        spec.lotName = QString(40, QChar(0x6807));   // 标
        Bid b(spec);
        ExportBid bid = b.bid();
        Page page;
        page.build(b, bid, nullptr);
        // The second .head-number is the lot name and the first the lot number. Of the 40
        // characters 15 stay, followed by three dots.
        EXPECT_EQ(js(page.view, "document.querySelectorAll('.head-number')[1].textContent").toString(),
                  "标段名称：" + QString(15, QChar(0x6807)) + "...");
    }
    {
        SCOPED_TRACE("tender text stays text");
        BidSpec spec;
        // Put into the page as markup, this name would become an image whose failed load sets
        // window.hit. The checks below therefore look for the elements, for the literal text and
        // for the side effect.
        spec.lotName = "<img src=x onerror=window.hit=1>";
        spec.lotNumber = "<b>7</b>";
        Bid b(spec);
        ExportBid bid = b.bid();
        Page page;
        page.build(b, bid, nullptr);
        EXPECT_EQ(js(page.view, "document.querySelectorAll('#veljk_daochu img[src=x], #veljk_daochu b').length").toInt(), 0);
        EXPECT_EQ(js(page.view, "document.querySelectorAll('.head-number')[0].textContent").toString(), "标段编号：<b>7</b>");
        EXPECT_TRUE(js(page.view, "document.querySelectorAll('.head-number')[1].textContent").toString().startsWith("标段名称：<img"));
        EXPECT_FALSE(js(page.view, "!!window.hit").toBool());
    }
    {
        // The page exports one lot: the tender's only one, or the one chosen
        // of several. With several and none or more than one chosen it says
        // what to do instead of staying blank.
        SCOPED_TRACE("lots and the choice");
        const struct {
            int lots;
            QString chosen;      // SFXY of each lot, in order
            QString note;        // the page's text in place of its boxes
            bool boxes;
        } cases[] = {
            {0, "", "", false},
            {2, "00", "本招标文件有2个标段，请先在“选择分包”中选择投标的标段。", false},
            {2, "11", "您选择了2个标段，本页一次导出一个标段的投标文件：请在“选择分包”中只选择一个标段，"
                      "或用菜单“操作”中的“导出文件”导出所选的全部标段。", false},
            {2, "01", "", true},
            {3, "100", "", true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.lots);
            SCOPED_TRACE(c.chosen.toStdString());
            BidSpec spec;
            spec.lots = c.lots;
            Bid b(spec);
            const auto lots = xmlbind::items(b.project, "PACKAGES", "PACKAGE");
            QString chosenId;
            // Character i of chosen goes to lot i: for "01" the first lot gets 0 and the second 1,
            // so chosenId is the second lot's ID. This must happen before the page is built.
            for (int i = 0; i < c.chosen.size(); ++i) {
                lots.at(i)->childNode("SFXY")->setText(c.chosen.mid(i, 1));
                if (c.chosen.at(i) == '1')
                    chosenId = xmlbind::childText(lots.at(i), "ID");
            }
            b.addPart(55);
            ExportBid bid = b.bid();
            platform::ScriptedPrompter prompter;
            Page page;
            page.build(b, bid, &prompter);
            // A tender without lots is the one case that opens a message box. A wrong number of
            // chosen lots is explained in the page itself, with no box.
            EXPECT_EQ(prompter.messages(), c.lots ? QStringList{} : QStringList{"没有标段信息不能导出投标文件"});
            if (!c.boxes) {
                EXPECT_EQ(js(page.view, "document.getElementById('veljk_daochu').innerText.trim()").toString(), c.note);
                EXPECT_EQ(page.html("veljk_dcan"), "");
                continue;
            }
            // Both buttons must carry the chosen lot's ID; with "01" a build that took the first
            // lot would fail here.
            EXPECT_EQ(js(page.view, "document.getElementById('btn_daochu').getAttribute('BID')").toString(), chosenId);
            EXPECT_EQ(js(page.view, "document.getElementById('btn_shengcheng_fbkb_fbj').getAttribute('BID')").toString(),
                      chosenId);
        }
    }
    {
        SCOPED_TRACE("content changed since the parts were made");
        BidSpec spec;
        spec.wjscbz = "10";
        Bid b(spec);
        b.addPart(55, true);
        b.addPart(56);
        b.addPart(57);
        ExportBid bid = b.bid();
        Page page;
        page.build(b, bid, nullptr);
        // Building the page is not read-only here: with WJSCBZ at "10" it drops the part entries,
        // sealed ones too, empties glpszls, moves the mark to "20" and sets contentChanged. The
        // project's own kind-1 entry must survive.
        EXPECT_EQ(b.count(55) + b.count(56) + b.count(57), 0);
        EXPECT_EQ(b.count(1), 1);
        EXPECT_EQ(xmlbind::childText(b.project, "WJSCBZ"), "20");
        EXPECT_TRUE(b.project->findChild("glpszls")->childElements().empty());
        EXPECT_TRUE(b.contentChanged);
        EXPECT_EQ(js(page.view, "document.querySelectorAll('#veljk_daochu img').length").toInt(), 0);
        EXPECT_EQ(js(page.view, "document.querySelectorAll('button[disabled]').length").toInt(), 7);
    }
}

TEST(ExportPageWeb, ClicksReachTheDispatcherAndTheLastSealEnablesExport)
{
    BidSpec spec;
    spec.sfqz = "1";
    Bid b(spec);
    // Kind 55 is sealed while 56 and 57 are not. Export stays disabled until 56 is sealed, and the
    // unsealed 57 does not hold it back.
    b.addPart(55, true);
    b.addPart(56);
    b.addPart(57);
    ExportBid bid = b.bid();
    Page page;
    page.build(b, bid, nullptr);
    ASSERT_TRUE(js(page.view, "document.getElementById('btn_daochu').disabled").toBool());

    QStringList done;
    ExportPageActions actions;
    actions.createPart = [&](const QString&, const QString&, const QString& bjbz, const QString&) { done << "create" + bjbz; };
    actions.sealPart = [&](const QString&) { done << "seal"; return 0; };
    actions.viewPart = [&](const QString&) { done << "view"; };
    const PageScript script = page.script();
    // The view is the connection's context object, so the connection ends with it. The lambda
    // holds bid, actions and script by reference, and they must live as long as clicks can arrive.
    QObject::connect(page.view.bridge(), &TPageBridge::linkActivated, &page.view,
                     [&](const QString&, const QVariantMap& attributes) {
                         wjdc_HtPanelElementClick(bid, attributes, actions, script);
                     });
    auto click = [&](const char* id) { js(page.view, QStringLiteral("document.getElementById('%1').click()").arg(id)); };

    // Three clicks that must do nothing: on a locked bid, on a button without its bjbz attribute,
    // and on one whose bgs is "2". The lock is lifted at once so that it cannot be what stops the
    // other two.
    b.locked = true;
    click("btn_chakan_fbkb_bj");
    b.locked = false;
    js(page.view, "document.getElementById('btn_chakan_fbkb_fbj').removeAttribute('bjbz')");
    click("btn_chakan_fbkb_fbj");
    js(page.view, "document.getElementById('btn_shengcheng_fbkb_ab').setAttribute('bgs','2')");
    click("btn_shengcheng_fbkb_ab");
    suite::test::deliverQueued();
    EXPECT_TRUE(done.isEmpty());

    // The page's calls arrive in their order: had one of the clicks above
    // done something, it would be counted before this one.
    click("btn_shengcheng_fbkb_bj");
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.size() == 1; }, suite::test::kPatienceMs));
    click("btn_qianzhang_fbkb_bj");
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.size() == 2; }, suite::test::kPatienceMs));
    EXPECT_EQ(done, (QStringList{"create1", "seal"}));
    // A sealPart result of 0 lets the dispatcher update the page through the non-waiting script,
    // hence the polling. The manifest entry must change as well, or a rebuilt page would show the
    // part unsealed again.
    EXPECT_TRUE(waitJs(page.view, "!document.getElementById('btn_daochu').disabled"));
    EXPECT_TRUE(waitJs(page.view, "!!document.querySelector('#dimg_fbkb_qz_bj #img_fbkb_qz_bj')"));
    EXPECT_EQ(entryAttr(b.entries(56).front(), "XDLJ"), "2");
}
