// The part PDFs of the export page with member doubles that write marker
// PDFs and a stand-in seal, and the page's click dispatch.

#include "ExportFixture.h"

#include "bid/ProjectUpkeep.h"
#include "export/PartPdfs.h"
#include "model/NodeWalk.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"
#include "platform/seal/SealEngine.h"
#include "platform/seal/SoftwareToken.h"
#include "tests/seal/SealFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace exportpagetest;
using namespace exportpack;
using suite::test::readFile;
using suite::test::runTool;

namespace {

// One bid with the routines' hooks answered and recorded.
struct PartRun {
    // The hooks capture this and c points at the bid and prompter members, so a PartRun has to
    // stay where it was built; a copy would still record into the original. The flags are read
    // when a hook runs, which lets a test set them after construction.
    explicit PartRun(const BidSpec& spec = {}) : b(spec), bid(b.bid())
    {
        c.bid = &bid;
        c.prompter = &prompter;
        c.page = [this](const QString& s) { scripts << s; };
        c.hooks.checkBidData = [this] { return findings; };
        c.hooks.showFindings = [this] { calls << "findings"; };
        c.hooks.closeExcelPage = [this] { calls << "closeExcel"; };
        c.hooks.showWait = [this](const QString& t) { calls << "wait:" + t; };
        c.hooks.hideWait = [this] { calls << "hideWait"; };
        c.hooks.clearGenerationLists = [this] { calls << "clearLists"; };
        // Stands in for the merge. The call is recorded as kind, lot and lot count before the
        // failure check, so a failed merge still leaves its trace, and a null name is how the
        // failure is reported.
        c.hooks.buildPart = [this](PartKind kind, const QString& lot, int lots) {
            calls << QStringLiteral("build:%1:%2:%3").arg(int(kind)).arg(lot).arg(lots);
            if (failMerge)
                return QString();
            QString name;
            // The digit in the first three names equals the bjbz value that selects the part, so
            // lot L1 with bjbz 0 yields L1_FBKB_0.pdf. The whole bid gets a fixed name without the
            // lot.
            switch (kind) {
            case PartKind::Anonymous: name = lot + "_FBKB_2.pdf"; break;
            case PartKind::Price: name = lot + "_FBKB_1.pdf"; break;
            case PartKind::NonPrice: name = lot + "_FBKB_0.pdf"; break;
            case PartKind::Whole: name = "8F2C4B7D1E3A5C6B9D0E2F4A6B8C0D1E.pdf"; break;
            }
            // The running number makes each build's bytes distinct, so a test can tell a replaced
            // file from one left over: the second generation must contain "built 2".
            return b.put(name, Bid::pdf("built " + QString::number(++builds)));
        };
        // The one hook that forwards to the real routine, so the link tests check actual edits of
        // the JSON file instead of a recorded call.
        c.hooks.removeLinks = [](const QString& f, const QString& m, const QString& l) {
            return opensave::RemoveGLYM(f, m, l);
        };
        c.hooks.showPdf = [this](const QString& f) { calls << "show:" + f; };
        // A negative dialogKind plays the cancelled dialog. Otherwise the choice goes only into
        // the state, so a test that finds it in YDZSQZ has shown that the sealing routine stored
        // it there.
        c.hooks.chooseSealCert = [this] {
            calls << "sealDialog";
            if (dialogKind < 0)
                return false;
            b.state.SealCertKind = dialogKind;
            return true;
        };
        c.hooks.seal = [this](const QString& in, const QString& out, int total, int current, int kind) {
            calls << QStringLiteral("seal:%1:%2:%3").arg(total).arg(current).arg(kind);
            // Notes how many file steps were done when sealing starts, which is after the part was
            // copied. The failed-replacement case uses this number to place its fault behind the
            // copy.
            sealSteps = platform::filefault::steps();
            // Zero means not sealed, and no output file is written in that case.
            if (!sealWorks)
                return 0;
            QByteArray bytes = readFile(in);
            // The appended marker lets a test compare the result with the old bytes plus this
            // line, which proves both that the input was the part and that the output replaced it.
            bytes += "% sealed\n";
            suite::test::writeFile(out, bytes);
            return 1;
        };
        c.hooks.showScoringTable = [this](const ScoringTableFields& f) { table = f; ++tables; };
        c.hooks.log = [this](const QString& l) { logs << l; };
    }
    void create(const QString& fbkb, const QString& bjbz) { CreatePartPdf(c, b.spec.lotId, fbkb, bjbz, "1"); }
    QStringList messages() const { return prompter.messages(); }
    // Matches a complete script, not a fragment, so the expected text must come from the same
    // script builders the page code uses.
    bool scripted(const QString& script) const { return scripts.contains(script); }

    // Must stay declared before bid: members are initialised in declaration order, and bid is
    // built from b.
    Bid b;
    ExportBid bid;
    PartPdfContext c;
    platform::ScriptedPrompter prompter;
    QStringList scripts, calls, logs;
    bool findings = false, failMerge = false, sealWorks = true;
    int dialogKind = 0, builds = 0, tables = 0;
    long sealSteps = 0;
    ScoringTableFields table;
};

// The digest comes from the external tool, independent of the code under test. The first 32
// characters of its output are the hex digest, and upper case matches the form stored in QMSJ.
QString md5sum(const QString& file)
{
    const auto r = runTool("md5sum", {file});
    return QString::fromLatin1(r.out.left(32)).toUpper();
}

const QString kExportOn = scriptRemoveAttribute("btn_daochu", "disabled");
const QString kExportOff = scriptSetAttribute("btn_daochu", "disabled", "disabled");

} // namespace

TEST(PartPdfs, EachPartGeneratedOnceAndTwiceKeepsOneEntry)
{
    SUITE_REQUIRE_TOOL("md5sum");
    // One row per part: the two selectors passed to the routine, then the manifest kind, display
    // name, button id suffix and XDLJ value expected from them. Kind 55 appears for both 1/0 and
    // 0/0; name, suffix and XDLJ tell those two apart.
    struct Case {
        const char* fbkb;
        const char* bjbz;
        int kind;
        const char* nrmc;
        const char* suffix;
        const char* xdlj;
    };
    const Case cases[] = {
        {"1", "0", 55, "投标文件非报价PDF", "fbkb_fbj", ""},
        {"1", "1", 56, "投标文件报价PDF", "fbkb_bj", ""},
        {"1", "2", 57, "投标文件暗标PDF", "fbkb_ab", ""},
        {"0", "0", 55, "投标PDF文件", "axmdc", "1"},
        {"0", "2", 57, "投标文件暗标PDF", "axmdc_ab", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.fbkb) + "/" + k.bjbz);
        BidSpec spec;
        spec.fbkb = k.fbkb;
        PartRun r(spec);
        r.b.add("L2_FBKB_x.pdf", k.kind, "L2");   // another lot's entry of the kind goes too
        // The remembered certificate kinds start at values other than the expected -1, so the
        // checks after the loop can only pass if the generation reset them.
        r.b.state.SealCertKind = 1;
        r.b.state.EncCertKind = 2;
        r.b.state.SealCertKindRemembered = r.b.state.EncCertKindRemembered = true;
        // The second round runs against the entry left by the first. It must replace that entry,
        // not add one, and the digest must follow the new file content.
        for (int round = 1; round <= 2; ++round) {
            r.create(k.fbkb, k.bjbz);
            const auto entries = r.b.entries(k.kind);
            ASSERT_EQ(entries.size(), 1u);
            const auto e = entries.front();
            const QString file = r.b.work + "/" + e->WJM();
            EXPECT_EQ(e->QMSJ(), md5sum(file));
            EXPECT_EQ(e->NRMC(), QString::fromUtf8(k.nrmc));
            EXPECT_EQ(e->BXH(), "L1");
            EXPECT_EQ(entryAttr(e, "XDLJ"), QString::fromUtf8(k.xdlj));
            EXPECT_TRUE(readFile(file).contains("built " + QByteArray::number(round)));
        }
        // With -1 stored, no kind is remembered and the next sealing asks through the dialog
        // again.
        EXPECT_EQ(xmlbind::childText(r.b.project, "YDZSQZ"), "-1");
        EXPECT_EQ(r.b.state.SealCertKind, -1);
        EXPECT_EQ(r.b.state.EncCertKind, -1);
        EXPECT_FALSE(r.b.state.SealCertKindRemembered || r.b.state.EncCertKindRemembered);
        EXPECT_TRUE(r.b.contentChanged);
        const QString suffix = QString::fromLatin1(k.suffix);
        // Each button id is the prefix plus the row's suffix, so the 1/0 row expects
        // btn_chakan_fbkb_fbj and its two siblings to be enabled.
        for (const char* button : {"btn_chakan_", "btn_qianzhang_", "btn_psxdw_"})
            EXPECT_TRUE(r.scripted(scriptRemoveAttribute(QString::fromLatin1(button) + suffix, "disabled")));
        const PartIds ids = partIds(QString(k.fbkb) == "1", QString(k.bjbz).toInt());
        EXPECT_TRUE(r.scripted(scriptShowPicture(ids.scHolder, ids.scPicture, kBuildPicture)));
        EXPECT_TRUE(r.scripted(scriptSetInner(ids.qzHolder, QString())));
        EXPECT_TRUE(r.scripted(scriptSetInner("veljk_dclj", QString())));
        EXPECT_EQ(r.messages(), (QStringList{"生成成功！", "生成成功！"}));
        // One hideWait per generation, so two rounds give two; a missing one would leave the wait
        // display up.
        EXPECT_EQ(r.calls.count("hideWait"), 2);
    }
}

TEST(PartPdfs, ExportButtonAfterAGenerationWithSealingRequired)
{
    // Staged bid with all three parts; sealing required by SFQZ or HASKEY "2".
    for (const char* which : {"SFQZ", "HASKEY"}) {
        SCOPED_TRACE(which);
        BidSpec spec;
        (QString(which) == "SFQZ" ? spec.sfqz : spec.haskey) = which == QString("SFQZ") ? "1" : "2";
        PartRun r(spec);
        // These flags say which parts the bid is expected to have. Kinds 55 and 56 are then staged
        // as already sealed, which leaves only the anonymous part outstanding.
        r.b.hasNonPrice = r.b.hasPrice = r.b.hasAnonymous = true;
        r.b.addPart(55, true);
        r.b.addPart(56, true);
        r.create("1", "2");   // the anonymous part needs no seal: ready
        EXPECT_TRUE(r.scripted(kExportOn));
        // The scripts accumulate over all calls, so they are cleared between generations;
        // otherwise the earlier enabling script would satisfy or break the next checks.
        r.scripts.clear();
        r.create("1", "1");   // a new price part is not sealed
        EXPECT_TRUE(r.scripted(kExportOff));
        EXPECT_FALSE(r.scripted(kExportOn));
        r.scripts.clear();
        r.create("1", "2");   // the price part now waits for its seal
        // Neither script is sent: the unsealed price part holds back the enabling, while the
        // anonymous part just built needs no seal and so gives no cause to disable the button.
        EXPECT_FALSE(r.scripted(kExportOn));
        EXPECT_FALSE(r.scripted(kExportOff));
    }
    // Without sealing: enabled once every expected part exists.
    PartRun r;
    // Only two parts are expected here, so the button stays untouched after the first and is
    // enabled after the second, without a price part.
    r.b.hasNonPrice = r.b.hasAnonymous = true;
    r.create("1", "0");
    EXPECT_FALSE(r.scripted(kExportOn));
    r.create("1", "2");
    EXPECT_TRUE(r.scripted(kExportOn));
}

TEST(PartPdfs, RegenerationDropsOnlyItsOwnScoringLinks)
{
    struct Case {
        const char* bjbz;
        QStringList kept;
    };
    // The quoted file name inside each link value decides its owner: evidence_A points into the
    // anonymous part, evidence_B into the bid document. The note names neither and must survive
    // the regeneration of another part.
    const Case cases[] = {
        {"2", {"evidence_B"}},                 // anonymous part: its links go
        {"0", {"evidence_A", "note"}},         // another part: the others go
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bjbz);
        PartRun r;
        const QString link =
            r.b.put("resources/tb/links.json", R"({"evidence_A":"“暗标文件”:3","evidence_B":"投标文件:2","note":"x"})");
        // Registering the file as kind 61 for lot L1 is what ties it to the lot; it is the same
        // kind the scoring links routine creates.
        r.b.add("resources/tb/links.json", 61, "L1");
        r.create("1", k.bjbz);
        // QJsonObject returns its keys sorted, so the comparison with the expected list does not
        // depend on their order in the file.
        QStringList keys = QJsonDocument::fromJson(readFile(link)).object().keys();
        // For the anonymous part only the evidence links are compared, so the note is taken out
        // before the check whether or not it is still there.
        if (QString(k.bjbz) == "2")
            keys.removeAll("note");
        EXPECT_EQ(keys, k.kept);
    }
}

TEST(PartPdfs, RefusalsLeaveTheManifestAlone)
{
    PartRun findings;
    findings.findings = true;
    // The lock is set beforehand to show that the refusal releases it. The refusal also has to
    // come before the lists are cleared and before a manifest entry is made.
    findings.b.locked = true;
    findings.create("1", "0");
    EXPECT_EQ(findings.messages(), QStringList{"录入的投标内容不完整，不能生成标书文件。"});
    EXPECT_TRUE(findings.calls.contains("findings"));
    EXPECT_FALSE(findings.calls.contains("clearLists"));
    EXPECT_FALSE(findings.b.locked);
    EXPECT_EQ(findings.b.count(55), 0);

    PartRun merge;
    merge.failMerge = true;
    // An existing price entry is staged so that a failed merge has something to lose. The whole
    // manifest text is compared, which also catches a changed attribute.
    merge.b.addPart(56);
    const QString before = merge.b.fileList->xml();
    merge.create("1", "1");
    EXPECT_EQ(merge.messages(), QStringList{"生成投标文件失败！！！！！"});
    EXPECT_EQ(merge.b.fileList->xml(), before);
    // The wait display must be taken down on the failure path too, as the last hook call.
    EXPECT_EQ(merge.calls.last(), "hideWait");
    EXPECT_NE(xmlbind::childText(merge.b.project, "YDZSQZ"), "-1");

    // Above one lot the whole bid is the lot's own document.
    PartRun lots;
    // Called directly because create() passes a lot count of 1. The count arrives as text and
    // shows up as the last field of the recorded build call.
    CreatePartPdf(lots.c, "L1", "0", "0", "2");
    EXPECT_TRUE(lots.calls.contains("build:3:L1:2"));
}

TEST(PartPdfs, SealReplacesThePartInPlace)
{
    // Lists the folders beside the work folder. Sealing goes through a temporary copy, and a
    // result of just "work" shows that nothing of it was left behind.
    auto privateFolders = [](const Bid& b) {
        return QDir(b.root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    };
    {
        SCOPED_TRACE("remembered kind 1: no dialog");
        PartRun r;
        r.b.project->childNode("YDZSQZ")->setText("1");
        const QString part = r.b.work + "/" + r.b.addPart(55)->WJM();
        const QByteArray before = readFile(part);
        EXPECT_EQ(SealPartPdf(r.c, part), 0);
        // The filter also matches sealDialog, so this one string proves both that the tool ran
        // once with kind 1 and that no dialog was opened.
        EXPECT_EQ(r.calls.filter("seal").join(","), "seal:1:1:1");
        EXPECT_EQ(readFile(part), before + "% sealed\n");
        EXPECT_EQ(r.b.state.SealCertKind, 1);
        EXPECT_TRUE(r.messages().isEmpty());
        EXPECT_EQ(privateFolders(r.b), QStringList{"work"});
    }
    {
        SCOPED_TRACE("no kind remembered: the dialog, then stored");
        PartRun r;
        r.b.project->childNode("YDZSQZ")->setText("-1");
        r.dialogKind = 2;
        const QString part = r.b.work + "/" + r.b.addPart(55)->WJM();
        EXPECT_EQ(SealPartPdf(r.c, part), 0);
        EXPECT_EQ(r.calls.filter("seal").join(","), "sealDialog,seal:1:1:2");
        EXPECT_EQ(xmlbind::childText(r.b.project, "YDZSQZ"), "2");
    }
    {
        SCOPED_TRACE("dialog cancelled");
        PartRun r;
        r.dialogKind = -1;
        const QString part = r.b.work + "/" + r.b.addPart(55)->WJM();
        const QByteArray before = readFile(part);
        // Cancelling is reported by -1 alone: no message, an unchanged part and no leftover
        // folder.
        EXPECT_EQ(SealPartPdf(r.c, part), -1);
        EXPECT_TRUE(r.messages().isEmpty());
        EXPECT_EQ(readFile(part), before);
        EXPECT_EQ(privateFolders(r.b), QStringList{"work"});
    }
    {
        SCOPED_TRACE("the seal did not seal");
        PartRun r;
        r.sealWorks = false;
        r.b.project->childNode("YDZSQZ")->setText("0");
        const QString part = r.b.work + "/" + r.b.addPart(55)->WJM();
        EXPECT_EQ(SealPartPdf(r.c, part), -1);
        EXPECT_TRUE(r.messages().isEmpty());
    }
    {
        SCOPED_TRACE("part file cannot be copied");
        PartRun r;
        r.b.project->childNode("YDZSQZ")->setText("0");
        const QString part = r.b.work + "/" + r.b.addPart(55)->WJM();
        // Makes the first file step fail, which is the copy of the part. The fault is disarmed
        // right after the call so that it cannot hit later file work.
        platform::filefault::arm(1);
        EXPECT_EQ(SealPartPdf(r.c, part), -1);
        platform::filefault::arm(0);
        EXPECT_EQ(r.messages(), QStringList{"签章失败！不能复制生成的投标文件！请检查文件是否被锁定！"});
        EXPECT_TRUE(r.calls.filter("seal").isEmpty());
        EXPECT_EQ(privateFolders(r.b), QStringList{"work"});
    }
    {
        SCOPED_TRACE("sealed file cannot replace the part");
        PartRun r;
        r.b.project->childNode("YDZSQZ")->setText("0");
        const QString part = r.b.work + "/" + r.b.addPart(55)->WJM();
        const QByteArray before = readFile(part);
        // A trial run with the fault far out of reach: it succeeds, and the seal hook records how
        // many steps the copy needs.
        platform::filefault::arm(1000000);
        ASSERT_EQ(SealPartPdf(r.c, part), 0);
        const long copySteps = r.sealSteps;
        // The trial run sealed the part, so the original bytes are put back before the run that is
        // meant to fail.
        suite::test::writeFile(part, before);
        platform::filefault::arm(copySteps + 1);   // the first step after the input copy
        EXPECT_EQ(SealPartPdf(r.c, part), -1);
        platform::filefault::arm(0);
        EXPECT_EQ(r.messages(), QStringList{"签章失败！不能替换签章后的投标文件！请检查文件是否被锁定！"});
        // A failed replacement must leave the unsealed part intact, not a missing or half-written
        // file.
        EXPECT_EQ(readFile(part), before);
    }
}

TEST(PartPdfs, ViewShowsOnlyAnExistingPdf)
{
    PartRun r;
    ViewPartPdf(r.c, r.b.work + "/missing.pdf");
    EXPECT_EQ(r.messages(), QStringList{"没有找到生成的文件，请重新生成！"});
    ViewPartPdf(r.c, r.b.put("x.txt", "x"));
    // The upper-case extension must be accepted as well. The exact list below then shows that
    // neither the missing file nor the text file was opened.
    const QString pdf = r.b.put("x.PDF", Bid::pdf("x"));
    ViewPartPdf(r.c, pdf);
    EXPECT_EQ(r.calls.filter("show:"), QStringList{"show:" + pdf});
}

TEST(PartPdfs, ScoringLinksPrepareTheLotsFiles)
{
    PartRun r;
    const QString part = r.b.work + "/" + r.b.addPart(57)->WJM();
    EXPECT_EQ(OpenPartScoringLinks(r.c, part, "L1", "1", "2"), 0);
    ASSERT_EQ(r.b.count(61), 1);
    const auto entry = r.b.entries(61).front();
    const QString name = entry->WJM();
    // The links file gets a generated name of 32 upper-case hex digits under resources/tb, and
    // starts as an empty JSON object.
    EXPECT_TRUE(QRegularExpression("^resources/tb/[0-9A-F]{32}\\.json$").match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(entry->NRMC(), "评审项关联结果文件");
    EXPECT_EQ(readFile(r.b.work + "/" + name), "{}");
    EXPECT_EQ(entry->QMSJ(), md5sum(r.b.work + "/" + name));
    EXPECT_EQ(r.table.FPfglPdfFiles1.value(1), part);
    EXPECT_EQ(r.table.FPfglPdfFiles2.value(1), "暗标文件");
    EXPECT_EQ(r.table.FPfglPdfFiles3.value(1), "暗标文件");
    EXPECT_EQ(r.table.FPfglJsonFile, r.b.work + "/resources/pfx.json");
    EXPECT_EQ(r.table.FGltjJsonFile, r.b.work + "/" + name);
    EXPECT_EQ(r.table.FBID, "L1");
    // Joins the two selectors to check both at once: fbkb 1 and bjbz 2 give "12".
    EXPECT_EQ(r.table.Fbz_FBKB + r.table.Fbz_BJBZ, "12");
    EXPECT_EQ(r.logs.first(), "wjdc_an_PSXGL : pdf file:" + part + "; bid:L1; fbkb:1; bjbz:2");
    EXPECT_TRUE(r.logs.contains("PSXGL : 新建 out json strGljgFile:{}"));

    // Twice: the same file; the table changed it, the digest follows.
    suite::test::writeFile(r.b.work + "/" + name, R"({"evidence_A1":"1"})");
    // The file was changed behind the manifest's back, so the stored digest is stale. The second
    // call must keep the entry and its name, keep the content and bring the digest up to date.
    OpenPartScoringLinks(r.c, part, "L1", "1", "1");
    EXPECT_EQ(r.b.count(61), 1);
    EXPECT_EQ(r.b.entries(61).front()->WJM(), name);
    EXPECT_EQ(r.b.entries(61).front()->QMSJ(), md5sum(r.b.work + "/" + name));
    EXPECT_EQ(r.table.FPfglPdfFiles2.value(1), "报价文件");

    // An empty name gets a new file.
    r.b.entries(61).front()->setWJM("");
    OpenPartScoringLinks(r.c, part, "L1", "0", "0");
    const QString renamed = r.b.entries(61).front()->WJM();
    EXPECT_NE(renamed, name);
    EXPECT_FALSE(renamed.isEmpty());
    EXPECT_EQ(readFile(r.b.work + "/" + renamed), "{}");
    EXPECT_EQ(r.table.FPfglPdfFiles2.value(1), "投标文件");

    // Without the tender's scoring-items file: a message, no table.
    BidSpec none;
    none.scoring = false;
    PartRun n(none);
    // Returns 0 here too, so the return value does not tell whether the table was shown; the
    // message and the table count do.
    EXPECT_EQ(OpenPartScoringLinks(n.c, part, "L1", "1", "0"), 0);
    EXPECT_EQ(n.messages(), QStringList{"没有评分关联项信息，不能打开评分关联窗口！"});
    EXPECT_EQ(n.tables, 0);
}

TEST(ExportPageClicks, DispatchOnlyWithTheSixAttributesUnlockedAndOneLot)
{
    PartRun r;
    r.b.addPart(55);
    QStringList done;
    QList<bool> enabled;
    ExportPageActions actions;
    // The suffix captures the lock state at the moment the action runs, which the final state
    // could not show: creating runs under the lock, exporting after its release.
    actions.createPart = [&](const QString& bid, const QString& fbkb, const QString& bjbz, const QString& bgs) {
        done << "create:" + bid + fbkb + bjbz + bgs + (r.b.locked ? ":locked" : "");
    };
    actions.viewPart = [&](const QString& f) { done << "view:" + QFileInfo(f).fileName(); };
    actions.sealPart = [&](const QString& f) { done << "seal:" + QFileInfo(f).fileName(); return 0; };
    actions.scoringLinks = [&](const QString& f, const QString&, const QString&, const QString&) {
        done << "links:" + QFileInfo(f).fileName();
        return 0;
    };
    actions.exportBid = [&] { done << QString("export") + (r.b.locked ? ":locked" : ":unlocked"); };
    actions.enableWindow = [&](bool on) { enabled << on; };
    auto click = [&](QVariantMap attrs) {
        wjdc_HtPanelElementClick(r.bid, attrs, actions, r.c.page, &r.prompter);
    };
    // The complete set of six attributes for a click on the non-price part of lot L1; the other
    // clicks are made by changing or removing single values.
    const QVariantMap base{{"name", "btn_shengcheng"}, {"id", "btn_shengcheng_fbkb_fbj"}, {"bgs", "1"},
                           {"bid", "L1"}, {"fbkb", "1"}, {"bjbz", "0"}};
    auto with = [&](const char* key, const QString& value) {
        QVariantMap m = base;
        m[key] = value;
        return m;
    };

    // A click while the bid is locked is dropped. The test has to clear the lock itself, since a
    // dropped click must not release a lock it did not take.
    r.b.locked = true;
    click(base);
    r.b.locked = false;
    QVariantMap missing = base;
    missing.remove("bjbz");
    click(missing);
    click(with("bgs", "2"));
    EXPECT_TRUE(done.isEmpty());
    EXPECT_FALSE(r.b.locked);
    EXPECT_EQ(enabled, (QList<bool>{false, true}));   // the BGS-2 click locked and released

    click(base);
    click(with("name", "btn_chakan"));
    click(with("name", "btn_qianzhang"));
    click(with("name", "btn_psxdw"));
    click(with("bjbz", "1"));   // create of the price part
    QVariantMap price = with("name", "btn_chakan");
    price["bjbz"] = "1";
    click(price);               // no price part file: nothing
    QVariantMap links = with("name", "btn_psxdw");
    links["bjbz"] = "1";
    // Unlike viewing, opening the links for a part without a file tells the user so; this click is
    // the source of the single message expected below.
    click(links);
    click(with("name", "btn_daochu"));
    // The create entries join lot, fbkb, bjbz and bgs: L1, 1, 0, 1 reads as L1101, and the price
    // part as L1111. The two price clicks without a file add nothing.
    EXPECT_EQ(done, (QStringList{"create:L1101:locked", "view:L1_FBKB_0.pdf", "seal:L1_FBKB_0.pdf",
                                 "links:L1_FBKB_0.pdf", "create:L1111:locked", "export:unlocked"}));
    EXPECT_EQ(r.messages(), QStringList{"文件不存在请重新生成投标文件！"});
    EXPECT_FALSE(r.b.locked);
    // The seal refresh marked the part.
    EXPECT_EQ(entryAttr(r.b.entries(55).front(), "XDLJ"), "2");
}

// A stand-in seal tool that really signs (the seal engine on a software
// token): the part file is replaced by the sealed copy, which pdfsig accepts.
TEST(PartPdfs, TheSealedFileReplacesThePart)
{
    for (const char* tool : {"openssl", "pdfsig"})
        if (!suite::test::haveTool(tool))
            SUITE_MISSING_PIECE("needs openssl and pdfsig");
    PartRun r;
    const QString tokenDir = r.b.root.file("token");
    QString why;
    ASSERT_TRUE(suite::test::makeToken(tokenDir, {}, &why)) << why.toStdString();
    platform::SoftwareToken token;
    ASSERT_EQ(token.openWithPin(tokenDir, true, "8642"), platform::SoftwareToken::Status::Ok);
    // Replaces the marker hook by a real signature. The steps run in order and stop at the first
    // failure, so the sealed file is saved only after opening and placing succeeded, and any
    // failure reports 0.
    r.c.hooks.seal = [&](const QString& in, const QString& out, int, int, int) {
        platform::SealEngine engine;
        if (!engine.open(in) || !engine.placeSeal(0, QRectF(20, 20, 60, 60)) || !engine.save(out, token))
            return 0;
        return 1;
    };
    r.b.project->childNode("YDZSQZ")->setText("0");
    r.b.add("L1_FBKB_0.pdf", 55, "L1");
    const QString part = r.b.work + "/L1_FBKB_0.pdf";
    // The engine has to open a genuine PDF, so one is written at the path the manifest entry
    // names. The zero count that follows makes the later single signature attributable to the
    // sealing.
    suite::test::makePlainPdf(part, 2);
    EXPECT_EQ(runTool("pdfsig", {part}).out.count("Signature is Valid."), 0);
    ASSERT_EQ(SealPartPdf(r.c, part), 0) << r.messages().join('|').toStdString();
    const auto sig = runTool("pdfsig", {part});
    EXPECT_EQ(sig.out.count("Signature is Valid."), 1) << sig.out.toStdString();
    // The token folder was created by this test beside the work folder; anything further would be
    // a leftover of the sealing.
    EXPECT_EQ(QDir(r.b.root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{"token", "work"}));
}
