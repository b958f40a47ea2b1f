// The export run end to end: the real packing, encryption and verification
// over the fixture bid; names made safe and cut, the printable copies, the
// manifest, the status texts and log lines, every early ending, the key
// test on software-token keys, and what a failure leaves behind.

#include "ExportFixture.h"

#include "export/EncPackUnit.h"
#include "export/EncryptAndExport.h"
#include "export/PackageRecords.h"
#include "export/ca/CaProviders.h"
#include "export/encstep/EncPackStep.h"
#include "model/AnnexRules.h"
#include "model/NodeWalk.h"
#include "platform/FileReplace.h"
#include "platform/FolderSpace.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "tests/export/CaFixtures.h"
#include "tests/export/EncFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

#include <map>

#include <gtest/gtest.h>

#include <algorithm>

using namespace exportpagetest;
using namespace exportpack;
using suite::test::readFile;
using suite::test::runTool;
using suite::test::writeFile;

namespace {

// Runs whole exports over a scratch bid and checks both the outcome and the traces left behind.
// Exporting joins a filled bid, a scripted prompter and recording hooks into one run context; a
// test adjusts these, calls go(), then compares messages, status lines, manifest kinds and files
// on disk. Tests of early endings replace single hooks to stop the run at a chosen step. The
// KeyTest cases add software keys and the real encryption step, and they share process-wide state,
// namely registered keys, the provider factory, the record key and the armed move failure, which
// has to be reset after use.
const QString kSupplier70 = "<>:" + QString(35, QChar(0x67D0));   // 某 x 35: 73 GBK bytes
// Each of the three characters not allowed in a file name becomes an underscore, and the rest is
// cut by GBK bytes: 3 + 28 * 2 = 59, while a 29th character would make 61.
const QString kSupplierCut = "___" + QString(28, QChar(0x67D0));

// A staged one-lot bid ready for export: the three parts, content files,
// the scoring items linked.
BidSpec readySpec()
{
    BidSpec s;
    s.xmmc = "市政<道路>:改造";
    s.gysmc = kSupplier70;
    return s;
}

// One export run with its surroundings. The context keeps pointers to bid, state and prompter, and
// the hooks capture this, so an Exporting must stay where it was constructed and must not be
// copied or moved.
struct Exporting {
    // into: the folder the folder dialog answers (a fresh one when empty).
    explicit Exporting(const BidSpec& spec = readySpec(), const QString& into = QString()) : b(spec), bid(b.bid())
    {
        // No page is built in these tests, so the chapter flags that BuildExportPage would set are
        // set by hand.
        b.hasNonPrice = b.hasPrice = b.hasAnonymous = true;
        b.addPart(55, true);
        b.addPart(56, true);
        b.addPart(57);
        b.put("resources/tb/a.docx", "word");
        // The display name has no extension and takes the one of the stored file, giving
        // 技术_方案__1.docx in the backup. The next entry's name already ends in .xls and must not get
        // a second extension.
        b.add("resources/tb/a.docx", 2, "", "技术<方案>:1");
        b.put("resources/tb/b.XLS", "sheet");
        b.add("resources/tb/b.XLS", 2, "", "报价表.xls");   // an uploaded file's own name
        b.put("resources/tb/c.pdf", "pdf");
        // The PDF is content too, but it does not appear among the attachments that
        // PlainExportLaysOutTheExportFolder expects.
        b.add("resources/tb/c.pdf", 2, "", "图纸");
        // Only the scoring item A1 has a link here. The test for incomplete links adds a scoring
        // file that also asks for B.
        b.put("resources/tb/link.json", R"({"evidence_A1":"1"})");
        b.add("resources/tb/link.json", 61, b.spec.lotId);
        // Only manifest entries are added, with no files behind them, so the run must cope with
        // leftovers whose file is gone.
        b.add("old4.pdf", 4);   // leftovers of an interrupted export
        b.add("bill.xml", 201);
        picked = into.isEmpty() ? out.path() : into;
        // One answer is queued, for one folder dialog. A test that wants the dialog cancelled
        // replaces the prompter.
        prompter.queuePath(picked);
        c.bid = &bid;
        c.state = &b.state;
        c.prompter = &prompter;
        c.hooks.status = [this](const QString& t) { status << t; };
        c.hooks.log = [this](const QString& t) { logs << t; };
        // The lock state is recorded at the moment of the save, so a test can tell a save made
        // before locking from one made under the lock.
        c.hooks.saveBid = [this] { calls << QString("save") + (b.locked ? ":locked" : ":unlocked"); };
        c.hooks.showWait = [this](const QString&) { calls << "wait"; };
        c.hooks.hideWait = [this] { calls << "hideWait"; };
        c.hooks.showExportPath = [this](const QString& html) { exportPath = html; };
        // The run announces its component and later announces null. Both strings contain
        // "component", so one filter on calls shows the whole life of the pointer in order.
        c.hooks.componentChanged = [this](encpack::TEncPack* p) { component = p; calls << (p ? "component" : "no component"); };
        // These must equal what the fixture writes into the project, because the verification at
        // the end compares them. Changing projectId is how a test makes that step fail.
        c.hooks.verify.projectId = kProjectId;
        c.hooks.verify.supplierNo = kSupplierNo;
        c.hooks.verify.jmlx = b.spec.jmlx;
        c.hooks.verify.recordKey = enctest::kRecordKey;
    }
    ExportRunResult go() { return EncryptAndExportBid(c); }
    // Tells a test where the run will write before it runs, so an earlier file can be placed there
    // first.
    ExportNames names() const { return exportNames(picked, b.project); }
    QStringList kinds() const
    {
        QStringList k;
        for (int i = 0; i < b.fileList->Count(); ++i)
            k << QString::number(kindOf(b.fileList->Item(i)));
        return k;
    }
    bool leftoverKinds() const
    {
        for (const QString& k : kinds()) {
            const int n = k.toInt();
            // These kinds live in the manifest only during an export. The page's own parts (55 to
            // 57) and the links (61) are left out, as they must survive it.
            if (n == 4 || n == 12 || n == 13 || (n >= 50 && n <= 54) || n == 201 || n == 202)
                return true;
        }
        return false;
    }

    // Members are constructed in this order: bid is made from b, and the constructor body reads
    // out to set picked. Moving b below bid would build bid from an unconstructed object.
    Bid b;
    ExportBid bid;
    suite::test::ScratchDir out;
    QString picked;
    platform::ScriptedPrompter prompter;
    ExportRunContext c;
    QStringList status, logs, calls;
    QString exportPath;
    encpack::TEncPack* component = nullptr;
};

// What the run said in message boxes (the choosers left out).
QStringList said(const platform::ScriptedPrompter& p)
{
    QStringList out;
    for (const auto& s : p.shown())
        if (s.kind == "message")
            out << s.text;
    return out;
}

// Whether grep finds the text in the run's log lines (written to a file).
bool logHolds(const QStringList& lines, const QString& text, const QString& folder)
{
    const QString file = folder + "/run.log";
    // This leaves run.log in the given folder, which is often the picked one, so any full listing
    // of that folder has to be taken before.
    writeFile(file, lines.join('\n').toUtf8());
    return runTool("grep", {"-c", "-F", text, file}).exitCode == 0;
}

QString md5sum(const QString& file)
{
    // The tool prints the digest first, 32 hex digits long. It is put in upper case to compare
    // equal with the digests stored in the manifest.
    return QString::fromLatin1(runTool("md5sum", {file}).out.left(32)).toUpper();
}

// The temp folder and the program's private one below it.
QStringList tempEntries()
{
    // Looks one level deep in both folders, hidden entries included. The prefix keeps a name in
    // the private folder apart from the same name in the general one.
    const QString own = platform::privateTempDir();
    QStringList names = QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& n : QDir(own).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        names << "own/" + n;
    return names;
}

QStringList childProcesses()
{
    QStringList kids;
    const QString self = QString::number(getpid());
    QDirIterator it("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString stat = QString::fromLatin1(readFile(it.next() + "/stat"));
        // The process name stands in parentheses and may itself hold spaces or brackets, so
        // splitting starts after the last one. From "12 (a b) S 77 ..." this gives "S" and "77",
        // the state and the parent's id. Entries under /proc without such a text yield too few
        // fields and are skipped.
        const QStringList f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 1 && f.at(1) == self)
            kids << it.fileName();
    }
    return kids;
}

QStringList filesIn(const QString& dir)
{
    QStringList names;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(dir).relativeFilePath(it.next());
    // The iterator promises no order, so the list is sorted before it is compared. Folders are not
    // listed, and tests that care about an empty one use entryList instead.
    names.sort();
    return names;
}

// The digest record key is shared by the whole process. The scope clears it again even when an
// assertion leaves the test early, so no later test runs with it.
struct RecordKeyScope {
    RecordKeyScope() { PackageRecords::setDigestRecordKey(enctest::kRecordKey); }
    ~RecordKeyScope() { PackageRecords::setDigestRecordKey(QString()); }
};

} // namespace

TEST(ExportRun, PlainExportLaysOutTheExportFolder)
{
    SUITE_REQUIRE_TOOL("unzip");
    SUITE_REQUIRE_TOOL("md5sum");
    SUITE_REQUIRE_TOOL("xmllint");
    Exporting r;
    // Taken after the fixture exists, so its own scratch folders count on both sides and only what
    // the run leaves behind makes a difference.
    const QStringList tempBefore = tempEntries();
    const QStringList kidsBefore = childProcesses();
    r.b.contentChanged = true;
    const ExportRunResult result = r.go();
    ASSERT_TRUE(result.exported) << said(r.prompter).join('|').toStdString();

    // From 市政<道路>:改造 the two brackets and the colon each become an underscore, and the lot id L1
    // follows without a separator.
    const QString dir = r.picked + "/市政_道路__改造L1";
    EXPECT_EQ(result.exportDir, dir);
    const QString bidFile = dir + "/" + kSupplierCut + "_ZB-2024-001.bin";
    EXPECT_EQ(result.bidFile, bidFile);
    EXPECT_EQ(filesIn(r.picked), (QStringList{
        "市政_道路__改造L1/" + kSupplierCut + "_ZB-2024-001.bin",
        "市政_道路__改造L1/备份/投标文件报价部分（供打印）.pdf",
        "市政_道路__改造L1/备份/投标文件暗标部分（供打印）.pdf",
        "市政_道路__改造L1/备份/投标文件非报价部分（供打印）.pdf",
        "市政_道路__改造L1/备份/附件/技术_方案__1.docx",
        "市政_道路__改造L1/备份/附件/报价表.xls",
        "市政_道路__改造L1/投标文件报价部分（供打印）.pdf",
        "市政_道路__改造L1/投标文件暗标部分（供打印）.pdf",
        "市政_道路__改造L1/投标文件非报价部分（供打印）.pdf",
    }));
    struct Copy {
        const char* print;
        int kind;
    };
    for (const Copy& k : {Copy{"非报价部分", 55}, Copy{"报价部分", 56}, Copy{"暗标部分", 57}}) {
        const QString part = r.b.work + "/" + r.b.entries(k.kind).front()->WJM();
        // Each printable copy is written twice, into the export folder and into its backup, and
        // both must equal the page's part byte for byte.
        for (const QString& d : {dir, dir + "/备份"})
            EXPECT_EQ(md5sum(d + "/投标文件" + k.print + "（供打印）.pdf"), md5sum(part)) << k.print;
    }
    // The package lists the printable copies, not the part entries of the page.
    const QString listing = QString::fromUtf8(runTool("unzip", {"-l", bidFile}).out);
    EXPECT_TRUE(listing.contains("filelist.xml"));
    EXPECT_TRUE(listing.contains("zbxm.xml"));
    EXPECT_TRUE(listing.contains("TBWorkList.xml"));
    EXPECT_FALSE(listing.contains("_FBKB_")) << listing.toStdString();
    EXPECT_EQ(runTool("unzip", {"-tq", bidFile}).exitCode, 0);

    // filelist.xml still lists the copies until the next save.
    const QString manifest = r.b.work + "/filelist.xml";
    EXPECT_EQ(runTool("xmllint", {"--noout", manifest}).exitCode, 0);
    const QByteArray written = readFile(manifest);
    EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(written.contains("WJLB=\"12\""));
    // The bill entry of kind 201 was in the manifest at the start, so its absence shows that
    // leftovers are removed before filelist.xml is written.
    EXPECT_FALSE(written.contains("WJLB=\"201\""));
    // Kind 1 has its digest.
    EXPECT_EQ(r.b.entries(1).front()->QMSJ(), md5sum(r.b.work + "/zbxm.xml"));

    // The full list is compared, so a new, dropped or reordered status line fails here.
    // Verification comes after the bid file is in place and the bid is saved.
    EXPECT_EQ(r.status, (QStringList{"保存数据包！", "正在打包加密中！", "导出文件:成功", "正在保存投标文件！",
                                     "正在校验投标文件！", "文件导出完成:" + dir}));
    EXPECT_EQ(r.logs, (QStringList{"准备打包EgpPack_Ex！！！", "结束打包EgpPack_Ex！！！"}));
    EXPECT_EQ(said(r.prompter), QStringList{"导出成功！"});
    EXPECT_EQ(r.calls.first(), "hideWait");
    EXPECT_TRUE(r.calls.contains("save:unlocked"));
    EXPECT_TRUE(r.exportPath.contains("mt50")) << r.exportPath.toStdString();
    EXPECT_TRUE(r.exportPath.contains("文件导出路径：" + dir));

    EXPECT_FALSE(r.leftoverKinds()) << r.kinds().join(',').toStdString();
    EXPECT_TRUE(r.b.contentChanged);
    EXPECT_FALSE(r.b.locked);
    EXPECT_EQ(tempEntries(), tempBefore);
    EXPECT_EQ(childProcesses(), kidsBefore);   // the web views' helpers are older
    // The printable copies in the work folder went with their entries.
    EXPECT_EQ(QDir(r.b.work).entryList({"*.pdf"}, QDir::Files).size(), 3);
}

// After an export the bid counts as changed: the entries of its printable
// copies came and went, the manifest in memory lost them while the work
// folder's filelist.xml still lists them until the next save. A folder that
// cannot take the bid is refused before anything is saved, copied or packed.
TEST(ExportRun, AnExportLeavesTheBidChangedUntilItIsSaved)
{
    SUITE_REQUIRE_TOOL("xmllint");
    for (const bool leftover : {false, true}) {
        SCOPED_TRACE(leftover ? "a leftover of an interrupted export" : "a saved bid without leftovers");
        Exporting r;
        // Without this the change mark could come from clearing the leftovers. The clean case
        // proves that the printable copies alone set it.
        if (!leftover)
            removeEntries(r.b.fileList, [](int k) { return k == 4 || k == 201; });
        // As a save leaves it: every entry with its digest.
        model::Annex::renewDigests(r.b.fileList, r.b.work);
        // Starting from false, a true value after the run can only have been set by the run
        // itself.
        r.b.contentChanged = false;
        ASSERT_TRUE(r.go().exported) << said(r.prompter).join('|').toStdString();
        EXPECT_TRUE(r.b.contentChanged);
        EXPECT_EQ(r.b.count(4) + r.b.count(13), 0) << "the manifest in memory keeps no printable copy";
        const QByteArray written = readFile(r.b.work + "/filelist.xml");
        EXPECT_EQ(runTool("xmllint", {"--noout", r.b.work + "/filelist.xml"}).exitCode, 0);
        // The counterpart of the in-memory check above: both kinds are gone from the manifest but
        // still stand in the file that was written while the copies existed.
        for (const char* kind : {"WJLB=\"4\"", "WJLB=\"13\""})
            EXPECT_TRUE(written.contains(kind)) << kind;
        EXPECT_TRUE(written.contains("WJLB=\"55\""));
    }
    for (const int error : {EACCES, ENOSPC}) {
        SCOPED_TRACE(error);
        Exporting r;
        r.b.contentChanged = true;
        // The failure applies to the next probe of a folder, with the error code given. EACCES and
        // ENOSPC must lead to different messages, since the user has to do different things about
        // them.
        platform::folderfault::failNextProbe(error);
        EXPECT_FALSE(r.go().exported);
        ASSERT_EQ(said(r.prompter).size(), 1);
        EXPECT_TRUE(said(r.prompter).front().startsWith(error == EACCES ? "不能在所选目录中保存投标文件：没有写入权限。"
                                                                        : "所选目录所在的磁盘空间不足"))
            << said(r.prompter).front().toStdString();
        EXPECT_EQ(r.calls, QStringList{"hideWait"}) << "nothing saved, no component";
        EXPECT_TRUE(r.status.isEmpty());
        EXPECT_TRUE(filesIn(r.picked).isEmpty());
        EXPECT_EQ(r.b.count(4), 1) << "not even the leftovers went";
    }
}

TEST(ExportRun, EarlyEndingsChangeNothingTheyShouldNot)
{
    {
        SCOPED_TRACE("scoring links incomplete");
        Exporting r;
        // The scoring items are JSON text inside a JSON string. They ask for A1 and B while
        // link.json answers only A1, so the check stops the run before the folder dialog.
        r.b.put("resources/pfx.json", R"([{"znpsjson":"{\"pb_review_elementList\":[{\"psx_id\":\"A1\"},{\"psx_id\":\"B\"}]}"}])");
        EXPECT_FALSE(r.go().exported);
        EXPECT_EQ(said(r.prompter), QStringList{"评分自查表的内容关联不完整，不能导出文件！"});
        EXPECT_EQ(r.prompter.shown().size(), 1u);   // no folder dialog
        EXPECT_TRUE(r.status.isEmpty());
    }
    {
        SCOPED_TRACE("folder dialog cancelled");
        Exporting r;
        // A fresh prompter has no queued path, which counts as a cancelled dialog. It is assigned
        // in place, so the pointer in the run context stays valid.
        r.prompter = platform::ScriptedPrompter();
        r.b.contentChanged = true;
        EXPECT_FALSE(r.go().exported);
        EXPECT_FALSE(r.calls.contains("save:unlocked"));
        EXPECT_TRUE(r.status.isEmpty());
        EXPECT_EQ(r.b.count(4), 1);   // not even the leftovers went
    }
    {
        SCOPED_TRACE("overwrite declined");
        Exporting r;
        const QString bidFile = r.names().bidFile;
        QDir().mkpath(QFileInfo(bidFile).path());
        writeFile(bidFile, "earlier");
        r.prompter.defaultAnswer = platform::Prompter::Answer::No;
        EXPECT_FALSE(r.go().exported);
        EXPECT_EQ(r.prompter.shown().back().caption, "覆盖提示");
        EXPECT_EQ(r.prompter.shown().back().text,
                  "文件\"" + QDir::toNativeSeparators(bidFile) + "\"已经存在，您确定要覆盖此文件吗？");
        EXPECT_EQ(readFile(bidFile), "earlier");
        // By the time the overwrite question comes the leftovers are already cleared, unlike after
        // a cancelled folder dialog, where the kind-4 entry is still there.
        EXPECT_FALSE(r.leftoverKinds());
        EXPECT_FALSE(r.b.locked);
    }
    {
        SCOPED_TRACE("a tender without lots");
        BidSpec spec = readySpec();
        spec.lots = 0;
        Exporting r(spec);
        EXPECT_FALSE(r.go().exported);
        // The run ends without a message box, so the folder listing is what proves the clean-up.
        // It includes folders, which catches an empty one left behind.
        EXPECT_TRUE(said(r.prompter).isEmpty());
        // Nothing exported: the folders it made are gone again.
        EXPECT_EQ(QDir(r.picked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList())
            << r.status.join('|').toStdString();
        EXPECT_FALSE(r.leftoverKinds());
    }
    {
        SCOPED_TRACE("certificate dialog cancelled");
        BidSpec spec = readySpec();
        spec.haskey = "3";
        Exporting r(spec);
        int released = 0;
        r.c.hooks.chooseEncCert = [] { return false; };
        r.c.hooks.releaseComponent = [&](encpack::TEncPack&) { ++released; };
        EXPECT_FALSE(r.go().exported);
        EXPECT_EQ(r.status.last(), "没有选择证书， 不能导出投标文件！");
        // The component exists before the certificate dialog, so cancelling there must still
        // release it exactly once and announce null, or the owner would keep a pointer to a
        // released object.
        EXPECT_EQ(r.calls.filter("component"), (QStringList{"component", "no component"}));
        EXPECT_EQ(released, 1);
        EXPECT_EQ(r.component, nullptr);
        EXPECT_FALSE(r.leftoverKinds());
        // Cancelled: no printable copy, no 备份, no folder of its own.
        EXPECT_EQ(QDir(r.picked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList())
            << filesIn(r.picked).join('|').toStdString();
    }
    {
        SCOPED_TRACE("cancelled into a folder of an earlier export");
        BidSpec spec = readySpec();
        spec.haskey = "3";
        Exporting r(spec);
        const ExportNames n = r.names();
        QDir().mkpath(n.backupDir);
        // The folder already holds a copy under the very name this run would write. Cancelling
        // must neither overwrite nor delete it, and only folders made by this run, here the
        // attachments one, may go.
        writeFile(n.exportDir + "/投标文件报价部分（供打印）.pdf", "earlier");
        writeFile(n.backupDir + "/other.txt", "kept");
        r.c.hooks.chooseEncCert = [] { return false; };
        EXPECT_FALSE(r.go().exported);
        EXPECT_EQ(readFile(n.exportDir + "/投标文件报价部分（供打印）.pdf"), "earlier") << "the earlier copy stays as it was";
        EXPECT_EQ(readFile(n.backupDir + "/other.txt"), "kept");
        EXPECT_FALSE(QFileInfo::exists(n.attachmentsDir)) << "the folder this run made went";
    }
    {
        SCOPED_TRACE("a remembered scan-code kind asks nothing and tests no key");
        BidSpec spec = readySpec();
        spec.haskey = "1";
        Exporting r(spec);
        r.b.state.EncCertKind = 1;
        // With the kind remembered, the dialog hook must not be called at all. Kind 1 is the
        // scan-code way, where no key is tested, which the missing "Enc Init q" line shows.
        r.b.state.EncCertKindRemembered = true;
        int dialogs = 0;
        r.c.hooks.chooseEncCert = [&] { ++dialogs; return true; };
        // Returning false ends the run at the encryption step, so no real encryption is needed to
        // see which way was taken.
        r.c.hooks.encPack = [](const QString&, const QString&, const QString&, encpack::TEncPack*) { return false; };
        EXPECT_FALSE(r.go().exported);
        EXPECT_EQ(dialogs, 0);
        EXPECT_TRUE(r.logs.contains("选择了扫码加密！"));
        EXPECT_TRUE(r.logs.contains("扫码加密结束！"));
        EXPECT_FALSE(r.logs.contains("Enc Init q"));
        EXPECT_TRUE(r.status.contains("加密文件:加密失败"));
        EXPECT_EQ(said(r.prompter), QStringList{"导出失败！"});
    }
}

TEST(ExportRun, NamesStayInsideThePickedFolder)
{
    struct Case {
        const char* xmmc;
        const char* lot;
        const char* dir;
    };
    // The directory is the cleaned project name followed by the cleaned lot id. A slash becomes an
    // underscore, and a part made only of two dots is replaced, so ".." gives "__" while "../x"
    // gives ".._x". With both empty a single underscore remains, as an empty name would mean the
    // picked folder itself.
    const Case cases[] = {
        {"", "..", "__"},
        {"", "../x", ".._x"},
        {"a/b", ".", "a_b."},
        {"", "", "_"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.lot);
        BidSpec spec;
        spec.xmmc = k.xmmc;
        spec.lotId = k.lot;
        Bid b(spec);
        const ExportNames n = exportNames("/picked", b.project);
        EXPECT_EQ(n.exportDir, QString("/picked/") + k.dir);
        // The parent must be exactly the picked folder. Comparing the text alone would not show a
        // name that climbs out of it.
        EXPECT_EQ(QFileInfo(n.exportDir).path(), "/picked");
    }
}

TEST(ExportRun, FailuresKeepTheEarlierFile)
{
    REQUIRE_ENC_PKI();
    {
        SCOPED_TRACE("a failing encryption");
        BidSpec spec = readySpec();
        spec.haskey = "3";
        Exporting r(spec);
        r.b.state.EncCertKind = 0;
        r.b.state.EncCertKindRemembered = true;
        r.c.hooks.initComponent = [](encpack::TEncPack&) {};
        r.c.hooks.releaseComponent = [](encpack::TEncPack&) {};
        // Half a file is written before the failure, as an interrupted encryption would do. The
        // run must have pointed it at a name other than the final one, or the earlier bid would be
        // damaged.
        r.c.hooks.encPack = [](const QString&, const QString& enc, const QString&, encpack::TEncPack*) {
            writeFile(enc, "half");
            return false;
        };
        // An encrypted bid ends in .file and a plain one in .bin, so only the folder is taken from
        // names().
        const QString earlier = QFileInfo(r.names().bidFile).path() + "/" + kSupplierCut + "_ZB-2024-001.file";
        QDir().mkpath(QFileInfo(earlier).path());
        writeFile(earlier, "the earlier encrypted bid");
        writeFile(r.out.file("copy"), "the earlier encrypted bid");
        EXPECT_FALSE(r.go().exported);
        EXPECT_EQ(runTool("cmp", {earlier, r.out.file("copy")}).exitCode, 0);
        EXPECT_EQ(said(r.prompter), QStringList{"导出失败！"});
        // The first status line is skipped. Both later lines must report the failure, the one for
        // the encryption and the one for the export as a whole.
        EXPECT_EQ(r.status.mid(1, 3), (QStringList{"正在打包加密中！", "加密文件:加密失败", "导出文件:加密失败"}));
        // The plain package stays beside it under its GUID name.
        EXPECT_EQ(QDir(QFileInfo(earlier).path()).entryList({"*.file"}, QDir::Files),
                  QStringList{QFileInfo(earlier).fileName()});
        EXPECT_EQ(QDir(QFileInfo(earlier).path()).entryList({"*.bin"}, QDir::Files).size(), 1);
    }
    {
        SCOPED_TRACE("a failing verification");
        Exporting r;
        // The package is made normally and only its check fails, so this covers the stretch
        // between a finished package and its taking the final name.
        r.c.hooks.verify.projectId = "another project";
        const QString bidFile = r.names().bidFile;
        QDir().mkpath(QFileInfo(bidFile).path());
        writeFile(bidFile, "the earlier plain bid");
        EXPECT_FALSE(r.go().exported);
        EXPECT_EQ(readFile(bidFile), "the earlier plain bid");
        // Just the earlier file may remain, so the package that failed its check must be gone and
        // not lie beside it under another name.
        EXPECT_EQ(QDir(QFileInfo(bidFile).path()).entryList({"*.bin"}, QDir::Files),
                  QStringList{QFileInfo(bidFile).fileName()});
        EXPECT_EQ(said(r.prompter).last(), "文件校验出错，日志文件错误！");
        EXPECT_FALSE(r.leftoverKinds());
    }
}

// The key test and the encrypted export on software-token keys.
class KeyTest : public ::testing::Test {
protected:
    // The checks come first, because the providers and the key registration need the generated
    // certificates. The one key registered here belongs to Alice of Acme: its O is Acme and its CN
    // is Alice.
    void SetUp() override
    {
        SUITE_REQUIRE_TOOL("openssl");
        ASSERT_TRUE(catest::caPki().error.isEmpty()) << catest::caPki().error.toStdString();
        ASSERT_NE(enctest::pki(), nullptr);
        exportca::installCaProviders();
        catest::registerKeys({catest::caPki().alice});
    }
    void TearDown() override
    {
        // Keys and the provider factory are process-wide. Both are put back so that tests outside
        // this class do not find a software key.
        catest::unregisterKeys();
        encpack::setProviderFactory({});
    }
    // An encrypting bid of the supplier "Acme" (the key's O item).
    static BidSpec encrypting(const QString& supplier = "Acme")
    {
        BidSpec s = readySpec();
        s.gysmc = supplier;
        s.haskey = "1";
        // The agency's and the server's certificates have to be in the project itself, since the
        // encryption step receives the project and no certificates of its own.
        s.extraProject = "<SFQM>1</SFQM><DLJG_CERT>" + enctest::certBody(enctest::pki()->agencyRsaCert)
                         + "</DLJG_CERT><SERVER_CERT>" + enctest::certBody(enctest::pki()->serverRsaCert)
                         + "</SERVER_CERT>";
        return s;
    }
    // Answers the certificate and password dialogs and connects the real encryption step. The
    // hooks hold r by reference, so r must outlive the run; the password is copied, as the
    // parameter is gone by then. A test that wants its own encPack has to set it after this call.
    static void prepare(Exporting& r, const QString& password)
    {
        r.c.hooks.chooseEncCert = [&r] {
            // The hook does what the dialog would do: it stores the chosen kind and marks the
            // choice as confirmed, then reports that it was not cancelled.
            r.b.state.EncCertKind = 0;
            r.b.state.CertChoiceConfirmed = true;
            return true;
        };
        r.c.hooks.passwordDialog = [password](QString& pw) { pw = password; };
        r.c.hooks.encPack = [&r](const QString& pkg, const QString& enc, const QString& bak, encpack::TEncPack* p) {
            // The step's context is filled when the hook is called, not when it is set, so it sees
            // the project, key kind and state as the run left them. The certificate code is passed
            // by address and shared with the bid.
            encstep::TEncStepContext s;
            s.project = r.b.project;
            s.workDir = r.b.work;
            s.EncCertKind = r.b.state.EncCertKind;
            s.SupplierKeyKind = r.b.supplierKeyKind;
            s.certcode = &r.b.certcode;
            s.exportState = &r.b.state;
            s.EncPackx = p;
            s.prompter = &r.prompter;
            return encstep::EncPack(s, pkg, enc, bak);
        };
    }
};

TEST_F(KeyTest, EncryptedExportEndToEnd)
{
    SUITE_REQUIRE_TOOL("unzip");
    // Must stand before any export in this test and last until its end, because all three runs
    // below use the same record key.
    RecordKeyScope key;
    Exporting r(encrypting());
    const QStringList tempBefore = tempEntries();
    const QStringList kidsBefore = childProcesses();
    prepare(r, catest::kPin);
    const ExportRunResult result = r.go();
    ASSERT_TRUE(result.exported) << said(r.prompter).join('|').toStdString();
    const QString dir = result.exportDir;
    EXPECT_EQ(result.bidFile, dir + "/Acme_ZB-2024-001.file");
    EXPECT_TRUE(QFileInfo(dir + "/备份/Acme_ZB-2024-001.bin").isFile());
    EXPECT_FALSE(QFileInfo::exists(dir + "/Acme_ZB-2024-001.bin"));
    // The plain package is kept only in the backup folder. Left beside the encrypted file it would
    // lie open in the folder the user hands on.
    EXPECT_EQ(QDir(dir).entryList({"*.file", "*.bin"}, QDir::Files), QStringList{"Acme_ZB-2024-001.file"});
    EXPECT_EQ(runTool("unzip", {"-tq", result.bidFile}).exitCode, 0);
    // The order shows that the key is tested before packing starts, so a wrong key costs no
    // packing, and that the package is finished before its encryption begins.
    EXPECT_EQ(r.logs, (QStringList{"Enc Init q", "Enc Init e", "准备打包EgpPack_Ex！！！", "结束打包EgpPack_Ex！！！",
                                   "准备加密EgpPack_Ex！！！", "结束加密EgpPack_Ex！！！", "Enc Init q"}));
    EXPECT_TRUE(r.status.contains("加密文件:成功"));
    EXPECT_EQ(said(r.prompter), QStringList{"导出成功！"});
    EXPECT_EQ(r.component, nullptr);
    // The PIN the key test checked stays, in memory only, for the bid's
    // later exports.
    EXPECT_EQ(r.b.state.gKeyPassword, catest::kPin);
    EXPECT_FALSE(logHolds(r.logs, catest::kPin, r.out.path()));
    EXPECT_FALSE(r.leftoverKinds());
    EXPECT_EQ(tempEntries(), tempBefore);
    EXPECT_EQ(childProcesses(), kidsBefore);   // the web views' helpers are older

    // A second export into the same folder asks before it replaces the
    // earlier encrypted file: No keeps it as it was, Yes replaces it.
    const QString question = "文件\"" + QDir::toNativeSeparators(result.bidFile) + "\"已经存在，您确定要覆盖此文件吗？";
    const QString earlier = md5sum(result.bidFile);
    {
        // A second fixture with its own bid but the first one's picked folder, so the two runs
        // meet only in the export folder.
        Exporting declined(encrypting(), r.picked);
        declined.prompter.defaultAnswer = platform::Prompter::Answer::No;
        prepare(declined, catest::kPin);
        EXPECT_FALSE(declined.go().exported);
        ASSERT_FALSE(declined.prompter.shown().empty());
        EXPECT_EQ(declined.prompter.shown().back().text, question);
        EXPECT_EQ(declined.prompter.shown().back().caption, "覆盖提示");
        EXPECT_TRUE(said(declined.prompter).isEmpty());
        EXPECT_EQ(md5sum(result.bidFile), earlier);
        EXPECT_FALSE(declined.b.locked);
    }
    Exporting again(encrypting(), r.picked);
    again.prompter.defaultAnswer = platform::Prompter::Answer::Yes;
    prepare(again, catest::kPin);
    ASSERT_TRUE(again.go().exported) << said(again.prompter).join('|').toStdString();
    EXPECT_EQ(said(again.prompter), QStringList{"导出成功！"});
    // Here the question is searched for, because the success message follows it. In the declined
    // run it was the last thing shown.
    const auto asked = std::find_if(again.prompter.shown().begin(), again.prompter.shown().end(),
                                    [&](const auto& m) { return m.caption == "覆盖提示"; });
    ASSERT_NE(asked, again.prompter.shown().end());
    EXPECT_EQ(asked->text, question);
    // A changed digest proves that the file was replaced; the success message alone would not.
    EXPECT_NE(md5sum(result.bidFile), earlier);
}

TEST_F(KeyTest, KeyTestMessages)
{
    struct Case {
        const char* name;
        QString supplier;
        int supplierKeyKind;
        QStringList keys;
        QString password;
        QString message;
        QString log;
        QString pin = QString();   // typed into the key's own PIN question (none: cancelled)
    };
    const QString mismatch = "您所使用的数字证书名称与本招标文件的供应端名称不一致,请插入证书名称为%1的Key，重新导出文件！";
    // The key has O=Acme and CN=Alice. For key kind 0 a match on O is enough, so supplier Acme
    // passes. For kind 8 only the CN counts, so Acme is refused and Alice passes. An empty message
    // marks the rows that must reach the encryption.
    const QList<Case> cases = {
        {"O matches, CN differs: passes to the encryption", "Acme", 0, {catest::caPki().alice}, catest::kPin, "", ""},
        {"neither matches", "Other", 0, {catest::caPki().alice}, catest::kPin, mismatch.arg("Other"),
         "证书信息：O=Acme ,CN=Alice"},
        {"province: CN only", "Acme", 8, {catest::caPki().alice}, catest::kPin, mismatch.arg("Acme"),
         "证书信息：CN=Alice ,CN=Alice"},
        {"no key: no certificate id", "Acme", 0, {}, catest::kPin,
         "您所使用的数字证书未取得可用的证书编号,不可用于本系统！", ""},
        {"wrong password", "Acme", 0, {catest::caPki().alice}, "0000",
         "导出投标文件失败！\r\n您输入的数字证书（电子钥匙）的密码错误！", ""},
        {"password dialog cancelled or left empty", "Acme", 0, {catest::caPki().alice}, "",
         "没有输入数字证书（电子钥匙）的密码，不能导出投标文件！", ""},
        // The province's key asks its PIN itself; its name is the CN.
        {"province: CN matches, the key's PIN", "Alice", 8, {catest::caPki().alice}, "", "", "", catest::kPin},
        {"province: a wrong PIN", "Alice", 8, {catest::caPki().alice}, "",
         "导出投标文件失败！\r\n您输入的数字证书（电子钥匙）的密码错误！", "", "0000"},
        {"province: the PIN question cancelled", "Alice", 8, {catest::caPki().alice}, "",
         "没有输入数字证书（电子钥匙）的密码，不能导出投标文件！", ""},
        {"province: no key", "Alice", 8, {}, "", "您所使用的数字证书未取得可用的证书编号,不可用于本系统！", "",
         catest::kPin},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Sets the keys for each row anew, since the rows without a key must not find the one from
        // SetUp or from the row before.
        catest::registerKeys(k.keys);
        BidSpec spec = encrypting(k.supplier);
        Bid probe(spec);   // the names only
        Exporting r(spec);
        // The ExportBid was made in the constructor, before this value was known, so both objects
        // are set. With only one of them changed, the name check and the encryption step could see
        // different kinds.
        r.b.supplierKeyKind = k.supplierKeyKind;
        r.bid.supplierKeyKind = k.supplierKeyKind;
        prepare(r, k.password);
        // Nothing is queued for an empty pin, and the prompter then answers the key's question as
        // cancelled.
        if (!k.pin.isEmpty())
            r.prompter.queueSecret(k.pin);
        bool encrypted = false;
        // Replaces the real step that prepare connected. It only notes that the key test let the
        // run through, and returning false ends the run there.
        r.c.hooks.encPack = [&](const QString&, const QString&, const QString&, encpack::TEncPack*) {
            encrypted = true;
            return false;
        };
        r.c.hooks.initComponent = [](encpack::TEncPack&) {};
        r.c.hooks.releaseComponent = [](encpack::TEncPack&) {};
        r.go();
        // The province's key asked its PIN once, where it was found and its
        // name is the supplier's.
        int pinQuestions = 0;
        for (const auto& shown : r.prompter.shown())
            pinQuestions += shown.kind == "secret" ? 1 : 0;
        // Only the two conditions together with kind 8 lead to a question: a key is present and
        // its CN is the supplier's name. Supplier Acme with kind 8 is refused on the name, so the
        // user is not asked for a PIN in vain.
        EXPECT_EQ(pinQuestions, k.supplierKeyKind == 8 && !k.keys.isEmpty() && k.supplier == "Alice" ? 1 : 0);
        if (k.message.isEmpty()) {
            EXPECT_TRUE(encrypted);
            EXPECT_FALSE(r.b.certcode.isEmpty());
            EXPECT_EQ(r.b.state.gCertSubject.contains("Alice"), true);
            continue;
        }
        EXPECT_FALSE(encrypted);
        EXPECT_EQ(r.prompter.shown().back().text, k.message);
        EXPECT_EQ(r.prompter.shown().back().caption, "错误");
        if (!k.log.isEmpty()) {
            EXPECT_TRUE(r.logs.contains(k.log)) << r.logs.join('|').toStdString();
        }
        // A password that did not serve is one message that names it; the
        // export ends and the bid stays open.
        if (k.message.contains(QStringLiteral("密码"))) {
            EXPECT_EQ(said(r.prompter), QStringList{k.message});
        }
        EXPECT_TRUE(r.b.tenderOpen);
        EXPECT_FALSE(r.b.locked);
        // A password is kept for later exports only once it has served. After a failure an empty
        // field means that the next export asks again.
        EXPECT_TRUE(r.b.state.gKeyPassword.isEmpty());
        // Both ways of entering a secret are checked against the log, the program's dialog and the
        // key's own question. Empty ones are skipped, as an empty search text would match any
        // line.
        for (const QString& secret : {k.password, k.pin})
            if (!secret.isEmpty()) {
                EXPECT_FALSE(logHolds(r.logs, secret, r.out.path()));
            }
        EXPECT_FALSE(r.leftoverKinds());
        // An export that ended leaves no printable copy and no folder of its own.
        EXPECT_FALSE(QFileInfo::exists(r.names().exportDir)) << filesIn(r.picked).join('|').toStdString();
    }
}

namespace {

// Every file and folder below dir with the MD5 of each file.
std::map<QString, QString> tree(const QString& dir)
{
    std::map<QString, QString> out;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Folders get a fixed word instead of a digest, so an added or lost empty folder also
        // makes two trees differ. The map is sorted by path, which makes the comparison
        // independent of the order of the walk.
        out[QDir(dir).relativeFilePath(path)] = QFileInfo(path).isDir() ? QString("folder") : md5sum(path);
    }
    return out;
}

} // namespace

// A move that fails while the new bid file takes its place (the package into
// the backup folder, or the new file over the earlier one), made to fail by
// the file layer's fault seam: the export says so, and the export folder
// holds exactly what it held before, the earlier bid file and its backup
// included.
TEST_F(KeyTest, FailedMoveLeavesTheExportFolderAsItWas)
{
    RecordKeyScope key;
    struct Case {
        const char* name;
        bool encrypted;
        // Counts moves from 1 within placing the bid file. An encrypted export first moves the
        // package into the backup and then the new file over the earlier one; a plain export has
        // only the second move, so there it is number 1.
        long failingMove;
    };
    for (const Case& c : {Case{"encrypted: the package into the backup folder", true, 1},
                          Case{"encrypted: the new file over the earlier one", true, 2},
                          Case{"plain: the new file over the earlier one", false, 1}}) {
        SCOPED_TRACE(c.name);
        BidSpec spec = c.encrypted ? encrypting() : readySpec();
        // Makes the earlier export that must survive. Its scratch folder is also the target of the
        // second run, so first has to stay in scope until the trees are compared.
        Exporting first(spec);
        prepare(first, catest::kPin);
        const ExportRunResult earlier = first.go();
        ASSERT_TRUE(earlier.exported) << said(first.prompter).join('|').toStdString();
        const auto before = tree(earlier.exportDir);

        Exporting again(spec, first.picked);
        again.prompter.defaultAnswer = platform::Prompter::Answer::Yes;   // overwrite the plain file
        prepare(again, catest::kPin);
        const long failing = c.failingMove;
        // The failure is armed only around the real placeNewBidFile, so moves made elsewhere in
        // the export are not counted. It is disarmed before returning, or a later move in the
        // process could fail.
        again.c.hooks.placeBidFile = [failing](const QString& f, const QString& b, const QString& p, const QString& bp,
                                               QString* e) {
            platform::filefault::arm(failing);
            const bool ok = placeNewBidFile(f, b, p, bp, e);
            platform::filefault::arm(0);
            return ok;
        };
        const ExportRunResult r = again.go();
        EXPECT_FALSE(r.exported);
        // With failing move 2 the package has already gone into the backup, so equality here
        // requires that move to be undone and the earlier backup put back.
        EXPECT_EQ(tree(earlier.exportDir), before);
        ASSERT_FALSE(again.prompter.shown().empty());
        EXPECT_EQ(again.prompter.shown().back().caption, "导出错误");
        // The system's own error text must reach the user, not just a general notice that the
        // export failed.
        EXPECT_NE(said(again.prompter).join('|').indexOf(QStringLiteral("Input/output error")), -1)
            << said(again.prompter).join('|').toStdString();
        EXPECT_EQ(again.status.last(), "导出失败！");
        EXPECT_FALSE(again.status.contains("文件导出完成:" + earlier.exportDir));
    }
}

TEST(ExportRun, EncryptionDialogButtonRows)
{
    // Province key kind: two buttons share the row, the cloud button stays.
    const EncCertButtonLayout two = layoutEncCertButtons(8, 400, 100, 90, 130, 100, 40, 80, 80);
    EXPECT_EQ(two.usbX, 60);            // (400 - 90 - 130) / 3
    EXPECT_EQ(two.appX, 2 * 60 + 90);
    EXPECT_EQ(two.usbY, 30);
    EXPECT_FALSE(two.cloudMoved);
    // Any other kind: three of one width.
    const EncCertButtonLayout three = layoutEncCertButtons(0, 400, 100, 90, 130, 100, 40, 80, 80);
    EXPECT_EQ(three.usbX, 25);          // (400 - 300) / 4
    EXPECT_EQ(three.appX, 150);
    EXPECT_EQ(three.cloudX, 275);
    EXPECT_TRUE(three.cloudMoved);
    // The lower row follows the same rule with two buttons of 80: three gaps of 80 put the second
    // one at 80 + 80 + 80 = 240.
    EXPECT_EQ(three.okX, 80);           // (400 - 160) / 3
    EXPECT_EQ(three.cancelX, 240);
}
