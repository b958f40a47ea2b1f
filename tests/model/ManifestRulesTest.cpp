// The attachment manifest: the sample tender package walked as the open
// does, the kind table, digests against md5sum, the package manifest's file
// form and the verifier.

#include "model/AnnexRules.h"

#include "model/XmlFile.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace model::Annex;
using namespace suite::test;

namespace {

// A writable copy of the sample tender package.
void copyTender(const QString& to)
{
    // QDirIterator walks the subdirectories too, and each file keeps its place relative to the
    // fixture: model/tender/resources/pf/psx.json ends up as resources/pf/psx.json under the
    // target.
    const QString from = fixturePath("model/tender");
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + "/" + QDir(from).relativeFilePath(src);
        // QFile::copy makes no directories, so the parent has to exist before the copy.
        QDir().mkpath(QFileInfo(dst).path());
        // A failed ASSERT returns from this helper only; the calling test runs on with a partial
        // copy, already marked as failed.
        ASSERT_TRUE(QFile::copy(src, dst)) << dst.toStdString();
        // QFile::copy carries the permissions over, so a read-only fixture would give files that
        // the tests could not overwrite.
        QFile(dst).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
}

QString md5sumUpper(const QString& file)
{
    // The tool prints 32 hex digits and then the file name, hence the cut at 32. Upper case is how
    // the manifest holds its digests in QMSJ.
    const auto r = runTool("md5sum", {file});
    EXPECT_EQ(r.exitCode, 0);
    return QString::fromLatin1(r.out.left(32)).toUpper();    // as `md5sum | tr a-f A-F`
}

} // namespace

TEST(ManifestOpen, SamplePackageOpens)
{
    ScratchDir dir;
    copyTender(dir.path());
    IXMLANNEX annex;
    const OpenWalk w = walkManifestAtOpen(dir.path(), &annex);
    ASSERT_EQ(w.error, "") << w.error.toStdString();
    // The project and scoring files come back as full paths, while the workbook map holds paths
    // relative to the package, as the manifest lists them. Its key lacks the QD_ that the file
    // name starts with.
    EXPECT_EQ(w.projectFile, dir.file("zbxm.xml"));
    EXPECT_EQ(w.scoringFile, dir.file("resources/pf/psx.json"));
    // This must be an ASSERT: at() throws if the key is absent.
    ASSERT_EQ(w.workbookFiles.size(), 1u);
    EXPECT_EQ(w.workbookFiles.at("教学楼改造"), "resources/qd/QD_教学楼改造.xlsx");
    ASSERT_EQ(annex->Count(), 7);
    // A "\" path names the same file as a "/" one.
    EXPECT_EQ(entryFile(dir.path(), annex->Item(2)), dir.file("resources/fj/licence-template.pdf"));
    // Walking added nothing to the entries.
    EXPECT_EQ(annex->Item(0)->attributeCount(), 7);
}

// Each case damages a fresh copy of the package and then walks it. An empty message means the
// package must still open; recoverable decides whether the walk is given a callback for restoring
// missing files.
TEST(ManifestOpen, RefusalsAndRecovery)
{
    struct Case {
        const char* name;
        std::function<void(const QString& root)> change;
        bool recoverable;
        QString message;
    } cases[] = {
        {"no manifest", [](const QString& r) { QFile::remove(r + "/filelist.xml"); }, false,
         "招标文件格式内部错误，缺少filelist.xml文件,无法打开"},
        {"kind 0 missing is fine", [](const QString& r) { QFile::remove(r + "/zbwj/招标文件.pdf"); }, false, ""},
        {"kind 2 missing is fine", [](const QString& r) { QFile::remove(r + "/resources/cp/qm86.jpg"); }, false, ""},
        {"kind 21 missing", [](const QString& r) { QFile::remove(r + "/resources/qd/QD_教学楼改造.xlsx"); }, false,
         "招标文件中的附件不完整,无法正常打开。"},
        {"kind 1 missing", [](const QString& r) { QFile::remove(r + "/zbxm.xml"); }, false,
         "招标文件中的附件不完整,无法正常打开。"},
        {"kind 1 missing, backup has it", [](const QString& r) { QFile::remove(r + "/zbxm.xml"); }, true, ""},
        {"no kind 1", [](const QString& r) {
             // Entry 0 is the kind 1 entry. Only the entry goes while zbxm.xml stays on disk, so
             // the message differs from the one for a missing file.
             auto a = LoadANNEX(r + "/filelist.xml");
             a->Delete(0);
             ASSERT_TRUE(saveWorkManifest(a, r));
         }, false, "招标文件中缺少招标数据xml文件。"},
        {"path leaving the package", [](const QString& r) {
             // This case is recoverable on purpose: with a callback at hand, a count of zero calls
             // shows that the path was refused before any restoring was tried.
             auto a = LoadANNEX(r + "/filelist.xml");
             auto e = a->Add();
             e->setWJM("../../etc/hostname");
             e->setWJLB(3);
             ASSERT_TRUE(saveWorkManifest(a, r));
         }, true, "招标文件中的附件不完整,无法正常打开。"},
        {"entry without kind", [](const QString& r) {
             // WJLB is never set here. An absent kind is a conversion error, not kind 0, which
             // would have let the missing x.txt pass.
             auto a = LoadANNEX(r + "/filelist.xml");
             a->Add()->setWJM("x.txt");
             ASSERT_TRUE(saveWorkManifest(a, r));
         }, false, "Could not convert variant of type (Null) into type (Integer)"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        copyTender(dir.path());
        c.change(dir.path());
        int asked = 0;
        // The callback writes a placeholder, not the real project document, and the case with a
        // backup still expects success. The walk therefore asks for the file to be there and does
        // not hold its content against the listed digest.
        RecoverMissing recover = [&](const IXMLFILE_&, const QString& target) {
            ++asked;
            return writeFile(target, "restored");
        };
        const OpenWalk w = walkManifestAtOpen(dir.path(), nullptr, c.recoverable ? recover : RecoverMissing());
        EXPECT_EQ(w.error, c.message) << c.name;
        // The failure code and the text must agree: None goes with an empty error and with nothing
        // else.
        EXPECT_EQ(w.failure == OpenWalkFailure::None, w.error.isEmpty()) << c.name;
        if (QByteArray(c.name) == "path leaving the package") {
            EXPECT_EQ(asked, 0) << "a refused path is never restored";
        }
    }
}

TEST(ManifestKinds, KindTable)
{
    for (int k : {0, 2, 4, 7, 11, 12, 13})
        EXPECT_FALSE(openRequiresFile(k)) << k;
    // 999 stands for a kind nobody listed: at open, an unknown kind needs its file, and the kinds
    // that may be missing are the exceptions.
    for (int k : {1, 3, 6, 16, 20, 21, 22, 60, 204, 225, 999})
        EXPECT_TRUE(openRequiresFile(k)) << k;
    for (int k : {2, 7, 11, 16, 22, 50, 204, 225})
        EXPECT_TRUE(saveRebuildsKind(k)) << k;
    for (int k : {1, 4, 12, 51, 55, 61})
        EXPECT_FALSE(saveRebuildsKind(k)) << k;
    for (int k : {0, 3, 16, 55, 56, 57})
        EXPECT_FALSE(packingTakesKind(k, "")) << k;
    // The second argument matters for kinds 6 and 7: in these rows "" and "1" let them in, "0" and
    // "2" keep them out. Kind 2 is taken even with "0", and the kinds in the loop above stay out
    // even with "".
    EXPECT_TRUE(packingTakesKind(6, ""));
    EXPECT_TRUE(packingTakesKind(7, "1"));
    EXPECT_FALSE(packingTakesKind(6, "0"));
    EXPECT_FALSE(packingTakesKind(7, "2"));
    EXPECT_TRUE(packingTakesKind(2, "0"));
    for (int k : {55, 56, 60, 61, 204})
        EXPECT_FALSE(verifierChecksDigest(k)) << k;
    for (int k : {1, 2, 57, 201, 202})
        EXPECT_TRUE(verifierChecksDigest(k)) << k;
    EXPECT_EQ(volumeKind("商务"), 50);
    EXPECT_EQ(volumeKind("其它"), 54);
    EXPECT_EQ(volumeKind("附录"), -1);
    // The key is what follows the first underscore, so later ones survive (A_B_C gives B_C); a
    // name without an underscore is its own key.
    EXPECT_EQ(workbookKey("QD_教学楼"), "教学楼");
    EXPECT_EQ(workbookKey("教学楼"), "教学楼");
    EXPECT_EQ(workbookKey("A_B_C"), "B_C");
}

TEST(ManifestDigests, AgreeWithMd5sum)
{
    SUITE_REQUIRE_TOOL("md5sum");
    ScratchDir dir;
    copyTender(dir.path());
    auto annex = LoadANNEX(dir.file("filelist.xml"));
    for (int i = 0; i < annex->Count(); ++i) {
        const QString file = entryFile(dir.path(), annex->Item(i));
        // A file without a digest turns into "?", which can match no md5sum output, so it fails
        // here with its path instead of throwing.
        EXPECT_EQ(fileDigest(file).value_or("?"), md5sumUpper(file)) << file.toStdString();
        EXPECT_EQ(annex->Item(i)->QMSJ(), md5sumUpper(file)) << "sample digests are current";
    }
    // Renewal after a change.
    ASSERT_TRUE(writeFile(dir.file("resources/cp/qm86.jpg"), "another picture"));
    // Renewal reads the files again and writes QMSJ into the entries in place. The manifest on
    // disk is not reloaded for the check below.
    renewDigests(annex, dir.path());
    EXPECT_EQ(annex->Item(6)->QMSJ(), md5sumUpper(dir.file("resources/cp/qm86.jpg")));
    EXPECT_FALSE(fileDigest(dir.file("none")).has_value());
}

TEST(ManifestEntries, UniquePerPathAndKind)
{
    auto annex = NewANNEX();
    auto a = addEntryUnique(annex, "resources/tb/A.pdf", "甲", 2, "LOT-1");
    // Separators are evened out before paths are compared, so this call finds the first entry and
    // hands it back. The new name is dropped: the markup below still says 甲.
    EXPECT_EQ(addEntryUnique(annex, "resources\\tb\\A.pdf", "乙", 2), a);
    addEntryUnique(annex, "resources/tb/A.pdf", "甲", 7);
    addEntryUnique(annex, "gclqd.xml", "gclqd", 11);
    addEntryUnique(annex, "x.pdf", "x", 4);
    // Five calls leave four entries: A.pdf under kind 2 and again under kind 7, gclqd.xml and
    // x.pdf. Removing the rebuilt kinds then takes 2, 7 and 11, which leaves kind 4.
    EXPECT_EQ(annex->Count(), 4);
    EXPECT_EQ(a->xml(), "<FILE WJM=\"resources/tb/A.pdf\" NRMC=\"甲\" WJLB=\"2\" BXH=\"LOT-1\"/>");
    EXPECT_EQ(removeKinds(annex, saveRebuiltKinds()), 3);
    ASSERT_EQ(annex->Count(), 1);
    EXPECT_EQ(annex->Item(0)->WJLB(), 4);
}

TEST(ManifestPackage, TakeOverWriteAndVerify)
{
    SUITE_REQUIRE_TOOL("xmllint");
    ScratchDir work;
    copyTender(work.path());
    auto open = LoadANNEX(work.file("filelist.xml"));
    // Set so that the check for a dropped XDLJ below has something to drop.
    open->Item(1)->setXDLJ("1");
    auto e3 = open->Add();
    e3->setWJM("zbwj/招标文件.pdf");
    e3->setWJLB(3);

    // The open manifest now has 7 + 1 = 8 entries. Kinds 0 and 3 take away two, which gives the 6
    // expected with "1"; "0" also drops the kind 6 entry, which gives 5.
    auto pack = takeOverForPackage(open, "0");
    // Kinds 0 and 3 stay out; with SfdcXdoc "0" kind 6 too.
    ASSERT_EQ(pack->Count(), 5);
    for (int i = 0; i < pack->Count(); ++i) {
        EXPECT_FALSE(pack->Item(i)->findAttribute("XZDZ").has_value());
        EXPECT_FALSE(pack->Item(i)->findAttribute("XDLJ").has_value());
        EXPECT_NE(pack->Item(i)->WJLB(), 6);
    }
    EXPECT_EQ(pack->Item(0)->QMSJ(), open->Item(0)->QMSJ());
    EXPECT_EQ(takeOverForPackage(open, "1")->Count(), 6);

    // The bid package: the listed files plus its manifest.
    ScratchDir pk;
    for (int i = 0; i < pack->Count(); ++i) {
        // Entries may be written with "\", which is an ordinary character in a Linux file name, so
        // it has to become "/" before the path is used.
        const QString rel = pack->Item(i)->WJM().replace('\\', '/');
        QDir().mkpath(QFileInfo(pk.file(rel)).path());
        ASSERT_TRUE(QFile::copy(work.file(rel), pk.file(rel)));
    }
    ASSERT_TRUE(savePackageManifest(pack, pk.path()));
    const QByteArray bytes = readFile(pk.file("filelist.xml"));
    // In the package form the root follows the declaration without a line break; breaks and tabs
    // start inside ANNEX.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><ANNEX>\r\n\t<FILE "));
    EXPECT_EQ(runTool("xmllint", {"--noout", pk.file("filelist.xml")}).exitCode, 0);
    EXPECT_EQ(verifyPackageManifest(pk.path()), "");

    // A kind-60 digest is not compared; a kind-2 one is.
    ASSERT_TRUE(writeFile(pk.file("resources/pf/psx.json"), "{}"));
    EXPECT_EQ(verifyPackageManifest(pk.path()), "");
    ASSERT_TRUE(writeFile(pk.file("resources/cp/qm86.jpg"), "changed"));
    // The messages differ only in their closing marks: three for a digest that does not match, two
    // for a listed file that is missing, one for a missing manifest (see VerifierManifestStep).
    // Keep them apart when editing. The damage adds up from step to step, so the order of these
    // checks matters.
    EXPECT_EQ(verifyPackageManifest(pk.path()), "文件校验出错，投标文件不完整！！！");
    QFile::remove(pk.file("resources/cp/qm86.jpg"));
    EXPECT_EQ(verifyPackageManifest(pk.path()), "文件校验出错，投标文件不完整！！");
    ASSERT_TRUE(writeFile(pk.file("filelist.xml"), "<ANNEX>"));
    EXPECT_EQ(verifyPackageManifest(pk.path()), "文件校验出错，投标数据文件不能正常解析！");
}

// The verifier's manifest step: a missing manifest is an incomplete file, a
// kind that is no number an unreadable manifest (before any digest), and
// the project document's file comes back for the later steps.
TEST(ManifestPackage, VerifierManifestStep)
{
    ScratchDir pk;
    // Starts non-empty to show that the output is cleared even when the verifier gives up at once.
    QString project = "stale";
    EXPECT_EQ(verifyPackageManifest(pk.path(), &project), "文件校验出错，投标文件不完整！");
    EXPECT_EQ(project, "");
    ASSERT_TRUE(writeFile(pk.file("p.xml"), "<PROJECT/>"));
    ASSERT_TRUE(writeFile(pk.file("a.pdf"), "a"));
    const QString digest = md5sumUpper(pk.file("p.xml"));
    // The QMSJ of "0" matches no file. In the rows with a bad or absent kind it would give the
    // digest message if digests came first; in the kind 55 row it passes because that kind is not
    // compared. The first row needs a true digest, since kind 1 is.
    const struct {
        QString entries;
        QString message;
        QString project;
    } cases[] = {
        {"<FILE WJM=\"p.xml\" WJLB=\"1\" QMSJ=\"" + digest + "\"/>", "", pk.file("p.xml")},
        {"<FILE WJM=\"a.pdf\" WJLB=\"x\" QMSJ=\"0\"/>", "文件校验出错，投标数据文件不能正常解析！", ""},
        {"<FILE WJM=\"a.pdf\" QMSJ=\"0\"/>", "文件校验出错，投标数据文件不能正常解析！", ""},
        {"<FILE WJM=\"a.pdf\" WJLB=\"55\" QMSJ=\"0\"/>", "", ""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(writeFile(pk.file("filelist.xml"), ("<ANNEX>" + c.entries + "</ANNEX>").toUtf8()));
        EXPECT_EQ(verifyPackageManifest(pk.path(), &project), c.message) << c.entries.toStdString();
        // The variable is shared by all rows, so the second row also shows that the path found by
        // the first is cleared.
        EXPECT_EQ(project, c.project) << c.entries.toStdString();
    }
}

TEST(ManifestPackage, Completeness)
{
    // Each kind gets a file name of its own, and none of these files is created: completeness is
    // judged from the entries alone.
    auto withKinds = [](std::initializer_list<int> kinds) {
        auto a = NewANNEX();
        for (int k : kinds)
            addEntryUnique(a, QString("f%1.pdf").arg(k), "", k);
        return a;
    };
    const QString refused = "生成的投标文件不完整，不能导出！";
    // With the first two flags set, kinds 4 and 12 are both needed. Setting the third changes the
    // rule: those two no longer do, and kind 53 alone is enough. With no flag set, nothing is
    // asked for.
    EXPECT_EQ(checkPackageComplete(withKinds({4, 12}), {true, true, false}), "");
    EXPECT_EQ(checkPackageComplete(withKinds({4}), {true, true, false}), refused);
    EXPECT_EQ(checkPackageComplete(withKinds({4, 12}), {true, true, true}), refused);
    EXPECT_EQ(checkPackageComplete(withKinds({53}), {true, true, true}), "");
    EXPECT_EQ(checkPackageComplete(withKinds({1, 2}), {}), "");
}

TEST(ManifestBidList, KindTwoOhSevenSearch)
{
    ScratchDir dir;
    auto a = NewANNEX();
    // The paths differ, so the two entries of one kind are not merged.
    addEntryUnique(a, "qd.pdf", "", 207);
    addEntryUnique(a, "qd2.pdf", "", 207);
    ASSERT_TRUE(xmlbind::saveXmlText(a->xml(), dir.file("filelisttbwj.xml"), xmlbind::FileForm::readable()));
    QString pdf;
    // The message says filelist.xml whatever manifest name was asked for.
    EXPECT_EQ(findBidListPdf(dir.path(), "filelistkzj.xml", &pdf), "投标清单文件格式内部错误,不存在filelist.xml文件!");
    // First file missing: the search ends with nothing found.
    EXPECT_EQ(findBidListPdf(dir.path(), "filelisttbwj.xml", &pdf), "");
    EXPECT_EQ(pdf, "");
    ASSERT_TRUE(writeFile(dir.file("qd.pdf"), "%PDF"));
    // Only the first of the two listed files exists now, so there is one match and no complaint
    // about several.
    EXPECT_EQ(findBidListPdf(dir.path(), "filelisttbwj.xml", &pdf), "");
    EXPECT_EQ(pdf, dir.file("qd.pdf"));
    ASSERT_TRUE(writeFile(dir.file("qd2.pdf"), "%PDF"));
    EXPECT_EQ(findBidListPdf(dir.path(), "filelisttbwj.xml", &pdf), "投标清单文件格式错误,存在多个清单投标PDF文件！");
    // The result is emptied on this error, although the previous call had left qd.pdf in it.
    EXPECT_EQ(pdf, "");
}
