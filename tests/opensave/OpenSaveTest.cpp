// The open and save roads on the sample package and broken variants of it;
// results are checked with unzip, xmllint and sqlite3 where they can tell.

#include "OpenSaveSupport.h"

#include "common/velCommon.h"
#include "bid/BidSave.h"
#include "model/NodeWalk.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

using namespace opensave;
using namespace opensave::test;
using suite::test::readFile;
using suite::test::runTool;
using suite::test::writeFile;

namespace {

// Takes a bid package through opening, changing and saving, then checks the state, files and
// messages that result. The fixture supplies the package, its source folder and the backup path,
// and an OpenRun couples one OpenBidState with a scripted prompter, recording hooks and product
// tables. Its open() fills that state and the work folder, and actSaveExecute packs them back into
// the package. An opened package stays locked, so a test that opens it again from a second OpenRun
// first calls velCommon::UnlockProjectFile. The last test sends a table of broken packages down
// the same path.
const QString kLot1 = QStringLiteral("B0000000000000000000000000000001");
const QString kLot2 = QStringLiteral("B0000000000000000000000000000002");
const QString kDamaged = QStringLiteral("招标文件格式错误或已损坏,无法打开,请重新下载后再试");
const QString kRestore = QStringLiteral("打开当前文件错误,是否从备份文件自动恢复？");
const QString kIncomplete = QStringLiteral("招标文件中的附件不完整,无法正常打开。");
const QString kTemplate = QStringLiteral("resources/mb/投标函模板.docx");

// Entry names are stored in GBK and unzip hands back their raw bytes, so they must be decoded
// before they can be compared with a QString. A new decoder for each call keeps a half-read
// character of one name from running into the next.
QString gbk(const QByteArray& raw)
{
    QStringDecoder d("GBK");
    return d.decode(raw);
}

// Replaces every occurrence, matching on UTF-8 bytes. The first assertion keeps a case from
// passing on an unchanged file once the sample's text has moved on. A failed assertion leaves only
// this helper; the calling test records the failure and runs on.
void replaceInFile(const QString& file, const QString& from, const QString& to)
{
    QByteArray b = readFile(file);
    ASSERT_TRUE(b.contains(from.toUtf8())) << qPrintable(file) << " lacks " << qPrintable(from);
    b.replace(from.toUtf8(), to.toUtf8());
    ASSERT_TRUE(writeFile(file, b));
}

// WJM values of a manifest as xmllint reads them.
QStringList manifestPaths(const QString& manifest)
{
    // Reading the manifest with xmllint keeps this list independent of the program's own loader,
    // against which the save test later compares its length.
    const auto r = runTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("//FILE/@WJM"), manifest});
    QStringList out;
    for (QString line : QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line = line.trimmed();
        // xmllint prints each attribute as WJM="value". Five characters stand before the value and
        // one quote after it, so 6 come off the length: WJM="a.xml" has 11 characters, and mid(5,
        // 5) gives a.xml.
        if (line.startsWith(QLatin1String("WJM=\"")))
            out << line.mid(5, line.size() - 6);
    }
    return out;
}

using OpenSaveTest = SamplePackageTest;

TEST_F(OpenSaveTest, SampleOpensIntoTheWorkFolderWithItsDocumentsBound)
{
    OpenRun run(workRoot);
    ASSERT_EQ(run.open(pkg), OpenOutcome::Opened) << qPrintable(run.messages().join(QLatin1Char('|')));
    // The prompter records the file chooser as an empty text, so a list of exactly one empty
    // string means that no message box or question appeared.
    EXPECT_EQ(run.messages(), QStringList{QString()});   // the file chooser only
    const OpenBidState& s = run.state;
    const QString wd = workRoot + QStringLiteral("/tender");
    EXPECT_EQ(s.gWorkDir, wd);
    EXPECT_EQ(s.gPdfOutputDir, wd + QStringLiteral("/pdfoutput"));
    for (const char* dir : {"resources/tb", "pdfoutput", "tbFilePut", "pdfoutputBack", "zbwj", "resources/qd"})
        EXPECT_TRUE(QFileInfo(wd + QLatin1Char('/') + QLatin1String(dir)).isDir()) << dir;
    EXPECT_FALSE(QFileInfo::exists(wd + QStringLiteral("/qzFile")));   // HASKEY is not "2"
    EXPECT_TRUE(QFileInfo(wd + QStringLiteral("/zbwj/招标文件.pdf")).isFile());
    EXPECT_EQ(s.gTenderDbFile, wd + QStringLiteral("/khddb.s3db"));
    EXPECT_EQ(s.gWorkListFile, wd + QStringLiteral("/TBWorkList.xml"));
    EXPECT_EQ(s.FCreatePdfCount, -1);
    EXPECT_TRUE(run.hooks.pages.contains(QStringLiteral("ts_xbzbxx")));

    // The outside checkers are optional in this test: without sqlite3 or xmllint only their blocks
    // are passed over and the checks on the bound state still run. The -readonly switch keeps the
    // query from touching the database in the work folder.
    if (suite::test::haveChecker(QStringLiteral("sqlite3"))) {
        const auto q = runTool(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), s.gTenderDbFile,
                                                           QStringLiteral("SELECT ZZMC FROM CXK_ZZXX")});
        EXPECT_EQ(QString::fromUtf8(q.out).trimmed(), QStringLiteral("建筑业企业资质证书"));
    }

    // The project file was rewritten in GBK with the grid columns in display order.
    const QByteArray projectBytes = readFile(s.gProjectXmlFile);
    // Compared byte for byte, so a byte order mark, a line break after the declaration or another
    // encoding name would fail here.
    EXPECT_TRUE(projectBytes.startsWith("<?xml version=\"1.0\" encoding=\"GBK\"?><PROJECT>"));
    if (suite::test::haveChecker(QStringLiteral("xmllint"))) {
        EXPECT_EQ(runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), s.gProjectXmlFile}).exitCode, 0);
        const auto ids = runTool(QStringLiteral("xmllint"),
                                 {QStringLiteral("--xpath"), QStringLiteral("//CONTENT[ID='N03']/GRID/COLUMN/ID/text()"),
                                  s.gProjectXmlFile});
        // The order of the list is the point: the columns must stand in the file in display order,
        // and a sorted or set comparison would miss a wrong order.
        EXPECT_EQ(QString::fromUtf8(ids.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                  (QStringList{"C_MC", "C_GQ", "C_JE"}));
        const auto hidden = runTool(QStringLiteral("xmllint"),
                                    {QStringLiteral("--xpath"), QStringLiteral("string(//COLUMN[ID='C_GQ']/SFXS)"),
                                     s.gProjectXmlFile});
        EXPECT_EQ(QString::fromUtf8(hidden.out).trimmed(), QStringLiteral("0"));
        const auto kind = runTool(QStringLiteral("xmllint"),
                                  {QStringLiteral("--xpath"), QStringLiteral("string(//COLUMN[ID='C_GQ']/SJLX)"),
                                   s.gProjectXmlFile});
        EXPECT_EQ(QString::fromUtf8(kind.out).trimmed(), QStringLiteral("L"));
    }

    // Bound project, lots and directories.
    ASSERT_TRUE(s.gProject);
    EXPECT_TRUE(s.gTenderOpen);
    EXPECT_EQ(s.gProject->ID(), QStringLiteral("P20261217000001"));
    std::map<QString, QString> mbtg;
    for (const auto& d : xmlbind::items(s.gProject, "DIRECTORIES", "DIRECTORY"))
        mbtg[xmlbind::childText(d, "ID")] = xmlbind::childText(d, "MBTG");
    // Comparing whole maps catches a missing or an extra directory as well as a wrong flag, while
    // the order of the directories in the file plays no part.
    EXPECT_EQ(mbtg, (std::map<QString, QString>{{"D01", "0"}, {"D02", "1"}, {"D03", "1"}, {"D04", "0"}, {"D05", "1"},
                                                {"D06", "0"}, {"D07", "1"}, {"D08", "1"}}));
    // The sample holds two lots, so none is chosen in advance and the hint flag is up.
    // ASingleLotIsChosenAndChangedWorkIsOfferedForSavingFirst checks the reverse of these three
    // values.
    EXPECT_FALSE(s.isSelectedPackage);
    EXPECT_TRUE(s.showPackageHint);
    EXPECT_FALSE(s.gSinglePackage);
    EXPECT_EQ(s.SupplierKeyKind, 2);   // HNCA-1
    EXPECT_EQ(s.AgencyKeyKind, 5);     // bjca
    EXPECT_EQ(s.ServerKeyKind, 8);     // tshlht
    EXPECT_EQ(s.GysKeyid, QStringLiteral("KEY-0001"));
    EXPECT_EQ(s.gManifestFiles, (QMap<QString, QString>{{"工程量清单", "resources/qd/工程量清单.xls"}}));
    EXPECT_EQ(s.gScoringStandardFile, QStringLiteral("resources/pfbz.xml"));

    // The work log gained this opening's entry with the machine record.
    ASSERT_TRUE(s.gWorkList);
    // The sample's log already has one item and opening appends the second, hence the SXH of 2.
    // The save test carries the count on: the saved package holds two, and reopening it makes
    // three.
    EXPECT_EQ(s.gWorkList->WORKITEM()->Count(), 2);
    EXPECT_EQ(s.gWorkItem->SXH(), QStringLiteral("2"));
    EXPECT_EQ(s.gWorkItem->WORKTYPE(), QStringLiteral("0"));
    // Only the length is fixed here, since the value depends on when the test runs.
    EXPECT_EQ(s.gWorkItem->TIME().size(), 14);
    QStringEncoder enc("GBK");
    // The identifier is stored as Base64 over its GBK bytes, not over UTF-8. Its six characters
    // make 12 GBK bytes and so 16 Base64 characters; UTF-8 would give 18 bytes and 24 characters,
    // a different string.
    EXPECT_EQ(s.gWorkItem->PARAMETERS()->PCMachineGuid(),
              QString::fromLatin1(QByteArray(enc.encode(QStringLiteral("客户端识别码"))).toBase64()));
    EXPECT_EQ(s.gWorkItem->PARAMETERS()->SN(), QStringLiteral("4.15.9.99"));
    EXPECT_EQ(s.gWorkItem->PARAMETERS()->MAC(), QStringLiteral("AA-BB-CC-DD-EE-FF"));

    // Product and supplier tables.
    auto& db = run.tables.db();
    EXPECT_EQ(run.tables.rowCount(QStringLiteral("PTIME_MemTable")), 3);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT PKGID FROM PTIME_MemTable WHERE ID='PT01'")).toString(), kLot1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT PKGID FROM PTIME_MemTable WHERE ID='PT02'")).toString(), kLot2);
    // PT03 belongs to no lot. QString() compares equal to any empty string, so both NULL and an
    // empty text in the column satisfy this.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT PKGID FROM PTIME_MemTable WHERE ID='PT03'")).toString(), QString());
    EXPECT_EQ(run.tables.rowCount(QStringLiteral("PM_PARAMETER_MemTable")), 3);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT XSW FROM PM_PARAMETER_MemTable WHERE ID='CS01'")).toInt(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT SFBL FROM PM_PARAMETER_MemTable WHERE ID='CS02'")).toInt(), 0);
    EXPECT_EQ(run.tables.rowCount(QStringLiteral("MODEL_MemTable")), 2);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM MODEL_MemTable WHERE XZBZ=0 AND PPMC='明亮牌'")).toInt(), 2);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT GYSMC FROM ZBGHSTable")).toString(), QStringLiteral("光&电代理有限公司"));
    EXPECT_EQ(run.tables.rowCount(QStringLiteral("Model_Param_MemTable")), 0);

    // The recovery copy was made and the package is locked.
    EXPECT_EQ(readFile(bak), readFile(pkg));
    // flock ties a lock to the open file description, not to the process, so a second open() of
    // the same file meets the lock even from inside this test. A read-only descriptor is enough to
    // ask for LOCK_EX, and LOCK_NB turns the wait into an immediate error.
    const int fd = ::open(QFile::encodeName(pkg).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);

    // Opening it again changes nothing.
    run.prompter.clear();
    // The choice is still asked for, then refused by its path. Clearing the prompter first makes
    // the list below hold this second attempt alone.
    EXPECT_EQ(run.open(pkg), OpenOutcome::AlreadyOpen);
    EXPECT_EQ(run.messages(), (QStringList{QString(), QStringLiteral("此文件已经被打开!")}));
}

TEST_F(OpenSaveTest, SaveWritesTheManifestFilesWithDigestsAndRefreshesTheBak)
{
    // Unlike the opening test, this one rests on the outside tools throughout, so they are
    // required at the start.
    SUITE_REQUIRE_TOOL("unzip");
    SUITE_REQUIRE_TOOL("xmllint");
    SUITE_REQUIRE_TOOL("sqlite3");
    OpenRun run(workRoot);
    ASSERT_EQ(run.open(pkg), OpenOutcome::Opened);
    // Opening leaves nothing to save, so the change mark is set by hand; saveEnabled needs it
    // together with an open tender and no lock.
    run.state.ContentChanged = true;
    EXPECT_TRUE(saveEnabled(run.state));
    ASSERT_EQ(actSaveExecute(run.state, run.prompter, run.hooks, true), SaveOutcome::Saved);
    EXPECT_EQ(run.hooks.smart, QStringList{QStringLiteral("保存成功!")});
    EXPECT_EQ(run.state.statusSaveText, QStringLiteral("保存内容:成功"));
    EXPECT_FALSE(run.state.ContentChanged);
    EXPECT_FALSE(run.state.isLocked);
    EXPECT_EQ(run.state.FSaveCount, 1);
    EXPECT_EQ(readFile(bak), readFile(pkg));
    // The safety copy beside the package lives only while a save is running. Success removes it,
    // and FailedSaveKeepsThePackageTheSafetyCopyAndTheChangeMark shows that a failure leaves it
    // behind.
    EXPECT_FALSE(QFileInfo::exists(scratch.file(QStringLiteral("~tender.bak"))));

    // Entries: filelist.xml first, then exactly the manifest's files, the
    // work log and the tender's own database (listed or not).
    const auto list = runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), pkg});
    ASSERT_EQ(list.exitCode, 0);
    QStringList entries;
    // The output is split while still in raw bytes. That cannot cut a character in two, because no
    // GBK byte pair contains the line feed byte.
    for (const QByteArray& line : list.out.split('\n'))
        if (!line.isEmpty())
            entries << gbk(line);
    ASSERT_FALSE(entries.isEmpty());
    // The position has to be checked on the unsorted list, before the comparison below puts both
    // lists in order.
    EXPECT_EQ(entries.first(), QStringLiteral("filelist.xml"));
    const QString out = scratch.file(QStringLiteral("unzipped"));
    ASSERT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-q"), pkg, QStringLiteral("-d"), out}).exitCode, 0);
    const QStringList wjms = manifestPaths(out + QStringLiteral("/filelist.xml"));
    QStringList expected = wjms;
    expected << QStringLiteral("filelist.xml") << QStringLiteral("TBWorkList.xml");
    // The database is packed whether or not the manifest names it. Adding it only when absent
    // keeps the expected list free of a duplicate, which would fail the comparison.
    if (!expected.contains(QStringLiteral("khddb.s3db")))
        expected << QStringLiteral("khddb.s3db");
    expected.sort();
    QStringList sortedEntries = entries;
    sortedEntries.sort();
    // Sorted lists are compared instead of sets, so an entry packed twice fails just as a missing
    // or an extra one does.
    EXPECT_EQ(sortedEntries, expected);
    // Rebuilt bidder entries are among them.
    for (const char* rebuilt : {"resources/tb/6F1C0A2E9B7D4E5F8A1B2C3D4E5F6A72.docx",
                                "resources/tb/6F1C0A2E9B7D4E5F8A1B2C3D4E5F6A74.pdf",
                                "resources/tb/6F1C0A2E9B7D4E5F8A1B2C3D4E5F6A75.png"})
        EXPECT_TRUE(wjms.contains(QString::fromLatin1(rebuilt))) << rebuilt;
    EXPECT_FALSE(wjms.contains(QStringLiteral("khddb.s3db")));
    // sqlite3 answers integrity_check with the single word ok when it finds no damage, so this
    // shows that the database was packed whole and in a consistent state.
    EXPECT_EQ(runTool(QStringLiteral("sqlite3"), {out + QStringLiteral("/khddb.s3db"), QStringLiteral("PRAGMA integrity_check")})
                  .out.trimmed(),
              "ok");

    // Every QMSJ is the upper-case MD5 of the file unzip wrote.
    std::map<QString, std::string> onDisk;   // decoded name -> raw path
    // The files on disk carry undecoded GBK names. Walking and opening them with std::filesystem
    // and ifstream uses the name bytes as they are, whereas a path made from a QString would be
    // encoded anew and might name no file. The map leads from the decoded manifest name back to
    // those bytes.
    for (const auto& e : std::filesystem::recursive_directory_iterator(out.toStdString()))
        if (e.is_regular_file()) {
            const std::string rel = std::filesystem::relative(e.path(), out.toStdString()).native();
            onDisk[gbk(QByteArray::fromStdString(rel))] = e.path().native();
        }
    auto manifest = model::Annex::LoadANNEX(out + QStringLiteral("/filelist.xml"));
    // Ties the program's reader to xmllint's count, so a file that LoadANNEX dropped could not
    // escape the digest loop below.
    ASSERT_EQ(manifest->Count(), wjms.size());
    for (int i = 0; i < manifest->Count(); ++i) {
        const auto f = manifest->Item(i);
        ASSERT_TRUE(onDisk.count(f->WJM())) << qPrintable(f->WJM());
        std::ifstream in(onDisk[f->WJM()], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The digest is taken from the bytes unzip extracted, so it covers the whole way into the
        // archive and out again. Upper case matters, since the strings are compared exactly.
        EXPECT_EQ(f->QMSJ(), QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(bytes),
                                                                          QCryptographicHash::Md5).toHex().toUpper()))
            << qPrintable(f->WJM());
        if (f->WJM().endsWith(QLatin1String(".xml"))) {
            EXPECT_EQ(runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), out + QLatin1Char('/') + f->WJM()}).exitCode, 0);
        }
    }
    // These two are not listed in the manifest, so the loop above never reaches them.
    for (const char* xml : {"filelist.xml", "TBWorkList.xml"})
        EXPECT_EQ(runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), out + QLatin1Char('/') + QLatin1String(xml)}).exitCode, 0);
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), pkg}).exitCode, 0);

    // The saved package opens again and its work log grows.
    velCommon::UnlockProjectFile();
    // A second work root makes this opening depend on the saved package alone, not on files the
    // first run left in its folder.
    OpenRun again(scratch.file(QStringLiteral("work2")));
    ASSERT_EQ(again.open(pkg), OpenOutcome::Opened) << qPrintable(again.messages().join(QLatin1Char('|')));
    EXPECT_EQ(again.state.gWorkList->WORKITEM()->Count(), 3);
}

TEST_F(OpenSaveTest, FailedSaveKeepsThePackageTheSafetyCopyAndTheChangeMark)
{
    OpenRun run(workRoot);
    ASSERT_EQ(run.open(pkg), OpenOutcome::Opened);
    const QByteArray before = readFile(pkg);
    // The template is a file the manifest lists. With it gone from the work folder the save cannot
    // pack everything it has to, which is a way to make it fail midway without touching the
    // package.
    ASSERT_TRUE(QFile::remove(run.state.gWorkDir + QLatin1Char('/') + kTemplate));
    run.state.ContentChanged = true;
    EXPECT_EQ(actSaveExecute(run.state, run.prompter, run.hooks, true), SaveOutcome::Failed);
    // Package, .bak and safety copy must all still hold the bytes from before the save, so a
    // failure at this point loses none of them.
    EXPECT_EQ(readFile(pkg), before);
    EXPECT_EQ(readFile(bak), before);
    EXPECT_EQ(readFile(scratch.file(QStringLiteral("~tender.bak"))), before);
    // The mark has to survive a failure: it keeps saving enabled and makes the next open ask about
    // the unsaved work.
    EXPECT_TRUE(run.state.ContentChanged);
    EXPECT_FALSE(run.state.isLocked);
    // The counter counts attempts, not successes: 1 after this failure and 2 after the next one
    // below.
    EXPECT_EQ(run.state.FSaveCount, 1);
    EXPECT_EQ(run.state.statusSaveText, QStringLiteral("保存内容:失败！"));
    EXPECT_EQ(run.hooks.smart, QStringList{QStringLiteral("保存失败！!")});

    // Without a sender there is no pop-up, but the status pane is written.
    run.hooks.smart.clear();
    EXPECT_EQ(actSaveExecute(run.state, run.prompter, run.hooks, false), SaveOutcome::Failed);
    EXPECT_TRUE(run.hooks.smart.isEmpty());
    EXPECT_EQ(run.state.FSaveCount, 2);
}

// The recovery copies are files of their own: a tool that rewrites the
// saved package in place (cp keeps the file, as a download tool does)
// leaves the .bak with the saved bytes, and the next open recovers them.
TEST_F(OpenSaveTest, APackageRewrittenInPlaceIsRecoveredFromItsBak)
{
    SUITE_REQUIRE_TOOL("cmp");
    SUITE_REQUIRE_TOOL("cp");
    SUITE_REQUIRE_TOOL("stat");
    // Gives the inode number and the hard link count, such as "1234 1". Two names with different
    // inodes and a count of 1 cannot share their bytes, so rewriting one leaves the other alone.
    auto inode = [](const QString& f) {
        return runTool(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%i %h"), f}).out.trimmed();
    };
    auto same = [](const QString& a, const QString& b) {
        return runTool(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b}).exitCode == 0;
    };
    const QString damaged = scratch.file(QStringLiteral("damaged.egp"));
    const QString good = scratch.file(QStringLiteral("good.egp"));
    {
        OpenRun run(workRoot);
        ASSERT_EQ(run.open(pkg), OpenOutcome::Opened);
        // Marks the saved project so that it differs from the untouched sample. Finding the
        // attribute after recovery proves that the bytes of this save came back and not some
        // earlier state.
        run.state.gProject->setAttribute(QStringLiteral("SAVED"), QStringLiteral("1"));
        run.state.ContentChanged = true;
        ASSERT_EQ(actSaveExecute(run.state, run.prompter, run.hooks, false), SaveOutcome::Saved);
        // This copy is the reference for everything that follows; it lies outside the names that
        // open and save write to.
        ASSERT_EQ(runTool(QStringLiteral("cp"), {pkg, good}).exitCode, 0);
        EXPECT_TRUE(same(bak, pkg));
        EXPECT_NE(inode(bak).split(' ').first(), inode(pkg).split(' ').first());
        EXPECT_TRUE(inode(bak).endsWith(" 1"));
        EXPECT_TRUE(inode(pkg).endsWith(" 1"));
        velCommon::UnlockProjectFile();
    }
    // Taken after the save, as a save may put a new file in the package's place. The comparison
    // after cp then proves that the same file was overwritten, without which the test would say
    // nothing about shared bytes.
    const QByteArray pkgInode = inode(pkg);
    ASSERT_TRUE(writeFile(damaged, QByteArray(4096, 'x')));
    ASSERT_EQ(runTool(QStringLiteral("cp"), {damaged, pkg}).exitCode, 0);
    ASSERT_EQ(inode(pkg), pkgInode);   // the same file, rewritten
    EXPECT_TRUE(same(bak, good));

    OpenRun again(scratch.file(QStringLiteral("work2")));
    // Answers the restore question. It has to be queued before the open, which asks while it runs.
    again.prompter.queueAnswer(platform::Prompter::Answer::Yes);
    ASSERT_EQ(again.open(pkg), OpenOutcome::Opened) << qPrintable(again.messages().join(QLatin1Char('|')));
    EXPECT_TRUE(again.messages().contains(kRestore));
    EXPECT_TRUE(same(pkg, good));
    EXPECT_TRUE(same(bak, good));
    EXPECT_EQ(again.state.gProject->findAttribute(QStringLiteral("SAVED")), std::optional<QString>(QStringLiteral("1")));

    // A failed save leaves its safety copy: a file of its own too.
    ASSERT_TRUE(QFile::remove(again.state.gWorkDir + QLatin1Char('/') + kTemplate));
    again.state.ContentChanged = true;
    ASSERT_EQ(actSaveExecute(again.state, again.prompter, again.hooks, false), SaveOutcome::Failed);
    const QString safety = scratch.file(QStringLiteral("~tender.bak"));
    EXPECT_TRUE(same(safety, good));
    EXPECT_TRUE(inode(safety).endsWith(" 1"));
    velCommon::UnlockProjectFile();
    // The safety copy gets the same treatment as the .bak: the package is rewritten in place once
    // more, and neither copy may follow it.
    ASSERT_EQ(runTool(QStringLiteral("cp"), {damaged, pkg}).exitCode, 0);
    EXPECT_TRUE(same(safety, good));
    EXPECT_TRUE(same(bak, good));
}

TEST_F(OpenSaveTest, SaveDoesNothingWithoutATenderOrWhileLocked)
{
    OpenBidState state;
    platform::ScriptedPrompter prompter;
    RecordingHooks hooks;
    state.ContentChanged = true;
    // The change mark is set but no tender is open, so the save returns before it shows or writes
    // anything.
    EXPECT_EQ(actSaveExecute(state, prompter, hooks, true), SaveOutcome::NotRun);
    EXPECT_FALSE(saveEnabled(state));
    state.gTenderOpen = true;
    // With the tender now marked open, only the lock is left to hold the save back.
    state.isLocked = true;
    EXPECT_EQ(actSaveExecute(state, prompter, hooks, true), SaveOutcome::NotRun);
    EXPECT_FALSE(saveEnabled(state));
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_TRUE(hooks.smart.isEmpty());
    state.isLocked = false;
    // The last of the three conditions: open and unlocked, but with no change there is nothing to
    // enable.
    state.ContentChanged = false;
    EXPECT_FALSE(saveEnabled(state));
}

TEST_F(OpenSaveTest, AnEarlierWorkFolderOfTheSameNameIsReplaced)
{
    // The folder is named after the package, so tender.egp meets whatever an earlier session left
    // under work/tender.
    const QString wd = workRoot + QStringLiteral("/tender");
    ASSERT_TRUE(QDir().mkpath(wd + QStringLiteral("/old")));
    ASSERT_TRUE(writeFile(wd + QStringLiteral("/old/stale.txt"), "stale"));
    OpenRun run(workRoot);
    ASSERT_EQ(run.open(pkg), OpenOutcome::Opened);
    EXPECT_FALSE(QFileInfo::exists(wd + QStringLiteral("/old")));
    // The exact list shows that the old folder was removed and not merely moved aside under
    // another visible name.
    EXPECT_EQ(QDir(workRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("tender")});
}

TEST_F(OpenSaveTest, ASmallBackupIsRenewedAndALargerOneKept)
{
    // Four bytes cannot be a usable copy, so the open writes a new one. The 100 bytes further down
    // are no zip either and are still kept: an existing backup is judged by its size here, not by
    // its content.
    writeFile(bak, "tiny");
    {
        OpenRun run(workRoot);
        ASSERT_EQ(run.open(pkg), OpenOutcome::Opened);
        EXPECT_EQ(readFile(bak), readFile(pkg));
    }
    velCommon::UnlockProjectFile();
    const QByteArray older(100, 'o');
    writeFile(bak, older);
    OpenRun run(scratch.file(QStringLiteral("work2")));
    ASSERT_EQ(run.open(pkg), OpenOutcome::Opened);
    EXPECT_EQ(readFile(bak), older);
}

TEST_F(OpenSaveTest, ABackupThatCannotBeWrittenIsToldAtOpenAndTheSaveFails)
{
    // A folder where the .bak belongs: no copy can take its place.
    ASSERT_TRUE(QDir().mkpath(bak));
    OpenRun run(workRoot);
    ASSERT_EQ(run.open(pkg), OpenOutcome::Opened);
    const QStringList told = run.messages().filter(QStringLiteral("备份"));
    ASSERT_EQ(told.size(), 1) << run.messages().join(QLatin1Char('|')).toStdString();
    // Only the fixed text and the path are compared; what follows them may vary with the system.
    EXPECT_TRUE(told.at(0).startsWith(QStringLiteral("无法写入备份文件：") + bak));
    EXPECT_TRUE(run.state.gTenderOpen);   // the tender can still be read

    // The save fails as announced and leaves the package as it was.
    const QByteArray before = readFile(pkg);
    run.state.ContentChanged = true;
    EXPECT_EQ(actSaveExecute(run.state, run.prompter, run.hooks, true), SaveOutcome::Failed);
    EXPECT_EQ(readFile(pkg), before);
    EXPECT_TRUE(run.state.ContentChanged);
}

TEST_F(OpenSaveTest, ASingleLotIsChosenAndChangedWorkIsOfferedForSavingFirst)
{
    const QString xml = folder + QStringLiteral("/zbxm.xml");
    QByteArray b = readFile(xml);
    const qsizetype from = b.indexOf("<PACKAGE><ID>" + kLot2.toUtf8());
    // The 10 is the length of the closing tag </PACKAGE>, so the cut takes the second lot from its
    // opening tag through its closing one and leaves well-formed XML.
    const qsizetype to = b.indexOf("</PACKAGE>", from) + 10;
    ASSERT_GT(from, 0);
    b.remove(from, to - from);
    writeFile(xml, b);
    const QString single = scratch.file(QStringLiteral("single.egp"));
    ASSERT_TRUE(zipFolder(folder, single));

    OpenRun run(workRoot);
    ASSERT_EQ(run.open(pkg), OpenOutcome::Opened);
    run.state.ContentChanged = true;
    // Clears the record of the first opening, so that entry 0 below is the first thing the second
    // one shows: the question about saving comes even before the file chooser.
    run.prompter.clear();
    run.prompter.queueAnswer(platform::Prompter::Answer::Yes);
    ASSERT_EQ(run.open(single), OpenOutcome::Opened);
    EXPECT_EQ(run.messages().value(0), QStringLiteral("投标内容已经被改动，您确定要保存吗？"));
    // The count belongs to the first package and survives the change to the second. The line after
    // it checks that this save also renewed the first package's .bak.
    EXPECT_EQ(run.state.FSaveCount, 1);            // the first bid was saved
    EXPECT_EQ(readFile(bak), readFile(pkg));
    EXPECT_FALSE(run.state.ContentChanged);
    EXPECT_TRUE(run.state.isSelectedPackage);
    EXPECT_TRUE(run.state.gSinglePackage);
    EXPECT_FALSE(run.state.showPackageHint);
    EXPECT_EQ(run.state.gProject->PACKAGES()->Item(0)->SFXY(), 1);
}

TEST_F(OpenSaveTest, AProductListThatDoesNotConvertReachesTheErrorHandler)
{
    // The quantity is spelled out in characters instead of digits, which remains valid XML but
    // throws once the product list is converted to numbers.
    replaceInFile(folder + QStringLiteral("/zbxm.xml"), "<CD>20</CD>", "<CD>二十</CD>");
    ASSERT_TRUE(zipFolder(folder, pkg));
    OpenRun run(workRoot);
    // Set by hand so that finding it false afterwards can only be the work of the clean-up that
    // runs as the exception passes through.
    run.state.isLocked = true;
    EXPECT_THROW(run.open(pkg), std::invalid_argument);
    EXPECT_FALSE(run.state.isLocked);                 // the clean-up ran
    // Rows go in one after another with no rollback: a good opening gives 3 in each of these two
    // tables, this one stops after 1.
    EXPECT_EQ(run.tables.rowCount(QStringLiteral("PTIME_MemTable")), 1);   // rows before the fault stay
    EXPECT_EQ(run.tables.rowCount(QStringLiteral("PM_PARAMETER_MemTable")), 1);
}

TEST(OpenSaveNames, WorkFolderAndBackupNames)
{
    // The work folder takes the name up to the first dot, so a.b.egp gives a, while the backup
    // below drops only the last suffix and gives a.b.bak. The slash that ends the root is not
    // doubled.
    EXPECT_EQ(workDirFor(QStringLiteral("/w/"), QStringLiteral("/p/a.b.egp")), QStringLiteral("/w/a"));
    EXPECT_EQ(workDirFor(QStringLiteral("/w"), QStringLiteral("/p/x:y?.egp")), QStringLiteral("/w/x_y_"));
    // Nothing stands before the first dot here. An empty name would make the work folder the root
    // itself, and an earlier work folder is removed on opening, so an underscore takes its place.
    EXPECT_EQ(workDirFor(QStringLiteral("/w"), QStringLiteral("/p/.egp")), QStringLiteral("/w/_"));
    EXPECT_EQ(bakFileFor(QStringLiteral("/p/a.b.egp")), QStringLiteral("/p/a.b.bak"));
    EXPECT_EQ(safetyFileFor(QStringLiteral("/p/x.egp")), QStringLiteral("/p/~x.bak"));
}

// --- broken packages ---------------------------------------------------------

struct BrokenCase {
    // Shown in the trace of a failure, and also read by the test: a name that begins with
    // "damaged" gets the extra comparison of package and backup at the end, so renaming a case can
    // drop that check.
    const char* name;
    // Changes the sample (folder, package, backup path) before the open.
    std::function<void(const QString& folder, const QString& pkg, const QString& bak, const QString& root)> prepare;
    // Given in order to the questions asked. A case that opens with answers listed counts as
    // restored from its backup and has its template file checked.
    std::vector<platform::Prompter::Answer> answers;
    OpenOutcome outcome;
    QStringList messages;   // expected texts shown, in order (prefix match)
};

// Changes to the source folder reach the open only after it has been packed again. The assertion
// sits in a void function so that the prepare lambdas can use it.
void rezip(const QString& folder, const QString& pkg)
{
    ASSERT_TRUE(zipFolder(folder, pkg));
}

// Lists the archive by hand because names such as ../evil.txt cannot come from packing a folder.
// The sample's own entries go first under GBK names and the odd one last, so the archive is
// ordinary up to that entry.
std::vector<RawEntry> sampleEntriesPlus(const QString& folder, const RawEntry& extra)
{
    std::vector<RawEntry> out;
    for (const QString& rel : listTree(folder))
        out.push_back({QStringEncoder("GBK").encode(rel), readFile(folder + QLatin1Char('/') + rel)});
    out.push_back(extra);
    return out;
}

TEST_F(OpenSaveTest, BrokenPackagesGiveTheirMessagesAndWriteNothingOutsideTheWorkFolder)
{
    using A = platform::Prompter::Answer;
    const QString version = QStringLiteral("您的程序版本比较低，该招标文件需要版本为:4.15.10.66 及以上的客户端程序才能打开,"
                                           "请登录业务系统，在“组件下载”中下载最新投标文件制作系统。");
    const std::vector<BrokenCase> cases = {
        {"damaged zip, good backup restored",
         [](auto&, auto& p, auto& b, auto&) { QFile::copy(p, b); writeFile(p, "this is no zip archive"); },
         {A::Yes}, OpenOutcome::Opened, {kRestore}},
        {"damaged zip, backup refused",
         [](auto&, auto& p, auto& b, auto&) { QFile::copy(p, b); writeFile(p, "PK\x03\x04 broken"); },
         {A::No}, OpenOutcome::Stopped, {kRestore, kDamaged}},
        {"truncated zip without backup",
         [](auto&, auto& p, auto&, auto&) { QByteArray b = readFile(p); writeFile(p, b.left(b.size() / 2)); },
         {}, OpenOutcome::Stopped, {kDamaged}},
        {"no filelist.xml",
         [](auto& f, auto& p, auto&, auto&) { QFile::remove(f + "/filelist.xml"); rezip(f, p); },
         {}, OpenOutcome::Stopped, {QStringLiteral("招标文件格式内部错误，缺少filelist.xml文件,无法打开")}},
        {"a listed file missing",
         [](auto& f, auto& p, auto&, auto&) { QFile::remove(f + "/" + kTemplate); rezip(f, p); },
         {}, OpenOutcome::Stopped, {kIncomplete}},
        {"a listed file missing, restored from the backup",
         [](auto& f, auto& p, auto& b, auto&) { QFile::copy(p, b); QFile::remove(f + "/" + kTemplate); rezip(f, p); },
         {A::Yes}, OpenOutcome::Opened, {kRestore}},
        {"a listed path leaving the work folder",
         [](auto& f, auto& p, auto&, auto& root) {
             // The file is really there: from work/tender the path ../outside.txt leads to
             // work/outside.txt. The refusal must therefore come from where the path leads and not
             // from a missing file.
             QDir().mkpath(root);
             writeFile(root + "/outside.txt", "outside");
             replaceInFile(f + "/filelist.xml", "WJM=\"resources/pfbz.xml\"", "WJM=\"../outside.txt\"");
             rezip(f, p);
         },
         {}, OpenOutcome::Stopped, {kIncomplete}},
        {"no project entry",
         [](auto& f, auto& p, auto&, auto&) {
             // Replaces every WJLB of 1, so no entry of the project's kind is left in the
             // manifest.
             replaceInFile(f + "/filelist.xml", "WJLB=\"1\"", "WJLB=\"0\"");
             rezip(f, p);
         },
         {}, OpenOutcome::NoTender, {QStringLiteral("招标文件中缺少招标数据xml文件。")}},
        {"wrong region",
         [](auto& f, auto& p, auto&, auto&) { replaceInFile(f + "/zbxm.xml", "DUNMERE", "dunmere"); rezip(f, p); },
         {}, OpenOutcome::ProgramCloses, {QStringLiteral("请正确使用项目所在区域投标客户端！")}},
        {"client too old",
         [](auto& f, auto& p, auto&, auto&) {
             replaceInFile(f + "/zbxm.xml", "<EXE_VERSION>1.0.0<", "<EXE_VERSION>4.15.10.66<");
             rezip(f, p);
         },
         {}, OpenOutcome::ProgramCloses, {version}},
        {"client version equal in the common parts",
         [](auto& f, auto& p, auto&, auto&) {
             // Only three parts are given, and they equal the first three of 4.15.9.99. The
             // comparison ends there and the tender opens.
             replaceInFile(f + "/zbxm.xml", "<EXE_VERSION>1.0.0<", "<EXE_VERSION>4.15.9<");
             rezip(f, p);
         },
         {}, OpenOutcome::Opened, {}},
        {"a ../ entry",
         [](auto& f, auto& p, auto&, auto&) {
             writeRawZip(p, sampleEntriesPlus(f, {"../evil.txt", "evil"}));
         },
         {}, OpenOutcome::Stopped, {kDamaged}},
        {"a ..\\ entry",
         [](auto& f, auto& p, auto&, auto&) {
             // On this platform a backslash is an ordinary character in a file name, yet the entry
             // must be read as a path: resources, then two levels up, which would end at
             // work/evil.txt.
             writeRawZip(p, sampleEntriesPlus(f, {"resources\\..\\..\\evil.txt", "evil"}));
         },
         {}, OpenOutcome::Stopped, {kDamaged}},
        {"an absolute entry",
         [](auto& f, auto& p, auto&, auto& root) {
             // An absolute name that resolves to abs-evil.txt beside the package, where the check
             // near the end looks for it.
             writeRawZip(p, sampleEntriesPlus(f, {QFile::encodeName(root + "/../abs-evil.txt"), "evil"}));
         },
         {}, OpenOutcome::Stopped, {kDamaged}},
        {"a link entry",
         [](auto& f, auto& p, auto&, auto&) {
             // Mode 0120777 marks the entry as a symbolic link, and the data of such an entry is
             // its target, here /etc.
             writeRawZip(p, sampleEntriesPlus(f, {"resources/tb/link", "/etc", 0120777}));
         },
         {}, OpenOutcome::Stopped, {kDamaged}},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        suite::test::ScratchDir dir;
        const QString p = dir.file(QStringLiteral("tender.egp"));
        const QString f = dir.file(QStringLiteral("src"));
        const QString b = dir.file(QStringLiteral("tender.bak"));
        const QString root = dir.file(QStringLiteral("work"));
        ASSERT_TRUE(makeSample(p, f));
        c.prepare(f, p, b, root);
        // Listed after the case is prepared, so that the files it placed itself do not count as
        // new later on.
        const QStringList before = listTree(dir.path());
        OpenRun run(root);
        for (auto a : c.answers)
            run.prompter.queueAnswer(a);
        // A restore question that no case expected is declined; it then shows up in the message
        // count below.
        run.prompter.defaultAnswer = A::No;
        const OpenOutcome outcome = run.open(p);
        EXPECT_EQ(outcome, c.outcome);
        QStringList shown = run.messages();
        shown.removeAll(QString());   // the file chooser
        ASSERT_EQ(shown.size(), c.messages.size()) << qPrintable(shown.join(QLatin1Char('|')));
        for (int i = 0; i < shown.size(); ++i)
            EXPECT_TRUE(shown.at(i).startsWith(c.messages.at(i))) << qPrintable(shown.at(i));
        // A refused package is not the open one: chosen again, it is tried again.
        if (c.outcome == OpenOutcome::Stopped || c.outcome == OpenOutcome::NoTender) {
            OpenRun again(root);
            // Only the path is carried over from the refused run, since a path left in the state
            // must not be enough to call the package open.
            again.state.gTenderFile = run.state.gTenderFile;
            again.prompter.defaultAnswer = A::No;
            EXPECT_NE(again.open(p), OpenOutcome::AlreadyOpen);
            EXPECT_FALSE(again.messages().contains(QStringLiteral("此文件已经被打开!")));
        }
        if (c.outcome == OpenOutcome::ProgramCloses) {
            EXPECT_EQ(run.hooks.closed, 1);
        }
        // The product tables, read while the project file is written, count
        // only for a tender that opens.
        EXPECT_EQ(run.tables.rowCount(QStringLiteral("PTIME_MemTable")), c.outcome == OpenOutcome::Opened ? 3 : 0);
        // Nothing new outside the work root, apart from the recovery copies
        // beside the package.
        QStringList after = listTree(dir.path());
        // The work root and the .bak are the only places where opening may leave something; all
        // that was there before is taken out of the list as well.
        after.erase(std::remove_if(after.begin(), after.end(),
                                   [&](const QString& x) {
                                       return x.startsWith(QLatin1String("work/")) || before.contains(x)
                                              || x == QLatin1String("tender.bak");
                                   }),
                    after.end());
        EXPECT_TRUE(after.isEmpty()) << qPrintable(after.join(QLatin1Char('|')));
        // A refused tender leaves no work folder of its own.
        if (c.outcome != OpenOutcome::Opened) {
            EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/tender"))) << qPrintable(listTree(root).join('|'));
        }
        // exists() follows links, and /etc is there, so a link that had been extracted would be
        // seen.
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/tender/resources/tb/link")));
        // The listing above passes over everything under work/, so an entry that climbed just one
        // level out of work/tender has to be looked for by name.
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/evil.txt")));
        EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("abs-evil.txt"))));
        if (c.outcome == OpenOutcome::Opened && !c.answers.empty()) {
            // The template was missing from one of the restored packages, so finding it shows that
            // the work folder was filled from the backup.
            EXPECT_TRUE(QFileInfo(root + QStringLiteral("/tender/") + kTemplate).isFile());
            if (QByteArray(c.name).startsWith("damaged")) {
                EXPECT_EQ(readFile(p), readFile(b));   // the backup replaced the package
        }
        velCommon::UnlockProjectFile();
            }
    }
}

} // namespace
