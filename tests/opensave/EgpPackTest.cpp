// The bid data package and the plain zip of the packers.

#include "OpenSaveSupport.h"

#include "boq/pricedbill/BidBillWriter.h"
#include "common/ProgressState.h"
#include "export/EgpPack.h"
#include "tests/dbfixture/ProjectFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace opensave::test;
using suite::test::readFile;
using suite::test::runTool;
using suite::test::writeFile;

namespace {

// Runs EgpPack_Ex on an unpacked sample package. The files lie in work, and the context c holds
// the file list and project read from there; a test changes the disk or c, packs, and then reads
// the archive or the manifest in c.packingArea.
class EgpPackEx : public ::testing::Test {
protected:
    void SetUp() override
    {
        work = dir.file(QStringLiteral("work"));
        ASSERT_TRUE(makeSample(dir.file(QStringLiteral("s.egp")), work));
        load();
    }
    // Reads the list and the project afresh from disk, which drops entries and changes a test made
    // in memory. The part flags, the bill writer and the prompter's messages are not reset, and
    // files already written to work stay there.
    void load()
    {
        c.workDir = work;
        c.fileList = model::Annex::LoadANNEX(work + QStringLiteral("/filelist.xml"));
        c.project = model::BIDDATA::LoadPROJECT(work + QStringLiteral("/zbxm.xml"));
        c.workListFile = work + QStringLiteral("/TBWorkList.xml");
        c.prompter = &prompter;
    }
    // Writes the file to disk but lists it in memory only, so a later load forgets the entry and
    // not the file. XZDZ is filled so that a test can see it left out of the written manifest.
    void addEntry(const QString& wjm, int kind, const QByteArray& content = "file")
    {
        writeFile(work + QLatin1Char('/') + wjm, content);
        auto f = c.fileList->Add();
        f->setWJM(wjm);
        f->setNRMC(QStringLiteral("n"));
        f->setWJLB(kind);
        f->setXZDZ(QStringLiteral("addr"));
    }
    // Asks unzip for bare names, one to a line in archive order, and decodes them as GBK, without
    // which the Chinese names would not compare equal. The line break at the end of the output
    // yields an empty piece, which is skipped.
    QStringList entries(const QString& egp)
    {
        const auto r = runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), egp});
        QStringList out;
        for (const QByteArray& line : r.out.split('\n'))
            if (!line.isEmpty())
                out << QStringDecoder("GBK").decode(line);
        return out;
    }

    suite::test::ScratchDir dir;
    QString work;
    exportpack::BidDataContext c;
    platform::ScriptedPrompter prompter;
};

TEST_F(EgpPackEx, PacksTheTakenOverFilesWithAFreshManifest)
{
    SUITE_REQUIRE_TOOL("unzip");
    // Kinds 55, 57 and 16 are expected to stay out of the package while kind 7 goes in. The exact
    // list below also fixes the order, with the manifest first and TBWorkList.xml last.
    addEntry(QStringLiteral("resources/tb/L1_FBKB_0.pdf"), 55);
    addEntry(QStringLiteral("resources/tb/L1_FBKB_2.pdf"), 57);
    addEntry(QStringLiteral("resources/tb/conv.pdf"), 16);
    addEntry(QStringLiteral("resources/tb/answer.docx"), 7);
    const QString egp = dir.file(QStringLiteral("bid.bin"));
    ASSERT_TRUE(exportpack::EgpPack_Ex(egp, c)) << qPrintable(prompter.messages().join(QLatin1Char('|')));
    EXPECT_EQ(c.packingArea, work + QStringLiteral("/outDaBao"));
    const QStringList names = entries(egp);
    EXPECT_EQ(names, (QStringList{"filelist.xml", "zbxm.xml", "zbwj/附件一 技术要求.docx", "resources/qd/工程量清单.xls",
                                  "resources/pfbz.xml", "resources/tb/6F1C0A2E9B7D4E5F8A1B2C3D4E5F6A71.jpg",
                                  "resources/tb/answer.docx", "TBWorkList.xml"}));
    const QByteArray manifest = readFile(c.packingArea + QStringLiteral("/filelist.xml"));
    EXPECT_TRUE(manifest.startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><ANNEX>"));
    EXPECT_FALSE(manifest.contains("XZDZ"));
    SUITE_REQUIRE_TOOL("xmllint");
    EXPECT_EQ(runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), c.packingArea + QStringLiteral("/filelist.xml")}).exitCode, 0);

    // With SfdcXdoc other than "1" the kind-6 and kind-7 files stay out.
    load();
    // The reload dropped the earlier entry, so it is added again; otherwise its absence would
    // prove nothing. The same egp is packed over, so a name left from the first package would show
    // too.
    addEntry(QStringLiteral("resources/tb/answer.docx"), 7);
    c.project->setSfdcXdoc(QStringLiteral("0"));
    ASSERT_TRUE(exportpack::EgpPack_Ex(egp, c));
    EXPECT_FALSE(entries(egp).contains(QStringLiteral("resources/tb/answer.docx")));
}

TEST_F(EgpPackEx, IncompletePackagesAndBillFaultsAreRefusedBeforeWriting)
{
    const QString egp = dir.file(QStringLiteral("bid.bin"));
    c.HasNonPricePart = true;
    c.HasPricePart = true;
    addEntry(QStringLiteral("resources/tb/part4.pdf"), 4);
    EXPECT_FALSE(exportpack::EgpPack_Ex(egp, c));
    EXPECT_EQ(prompter.messages(), QStringList{QStringLiteral("生成的投标文件不完整，不能导出！")});
    EXPECT_FALSE(QFileInfo::exists(egp));

    // A bill content whose directory lists two lots.
    prompter.clear();
    // The prompter is cleared because messages are compared as a whole list. The reload removes
    // the kind-4 entry, but both part flags are still set for the second refusal.
    load();
    auto content = c.project->DIRECTORIES()->Item(1)->CONTENTS()->Item(0);   // D02: two lots
    content->setNRLB(model::ContentKind::BillDatabase);
    EXPECT_FALSE(exportpack::EgpPack_Ex(egp, c));
    EXPECT_EQ(prompter.messages(), QStringList{QStringLiteral("招标文件数据有误，清单对应标段不唯一！")});
    EXPECT_FALSE(QFileInfo::exists(egp));
}

TEST_F(EgpPackEx, BillDocumentsAreListedWithTheirDigests)
{
    SUITE_REQUIRE_TOOL("unzip");
    auto content = c.project->DIRECTORIES()->Item(2)->CONTENTS()->Item(0);   // D03: one lot
    content->setNRLB(model::ContentKind::BillDatabase);
    writeFile(work + QStringLiteral("/db/bill.s3db"), "db");
    content->POSTDATA()->Item(0)->XXNRS()->Item(0)->setNRZ(QStringLiteral("db/bill.s3db"));
    QString seenDb;
    // Takes the place of the real bill writer. It receives the database path already joined to the
    // work folder, writes its documents into the packing area, reports success through ok and
    // returns their names relative to that area, each ended by a bar.
    c.tb_sctbwj = [&](const QString& db, const QString& area, const QString& lot, const QString&, bool* ok) {
        seenDb = db;
        QDir().mkpath(area + QStringLiteral("/resources/gclqd"));
        writeFile(area + QStringLiteral("/resources/gclqd/BD.xml"), "<ZT_BDXX/>");
        writeFile(area + QStringLiteral("/resources/gclqd/ZY1.xml"), "<ZT_ZYXX/>");
        *ok = true;
        return QStringLiteral("resources/gclqd/BD.xml|resources/gclqd/ZY1.xml|");
    };
    const QString egp = dir.file(QStringLiteral("bid.bin"));
    ASSERT_TRUE(exportpack::EgpPack_Ex(egp, c)) << qPrintable(prompter.messages().join(QLatin1Char('|')));
    EXPECT_EQ(seenDb, work + QStringLiteral("/db/bill.s3db"));
    const QStringList names = entries(egp);
    EXPECT_TRUE(names.contains(QStringLiteral("resources/gclqd/BD.xml")));
    EXPECT_TRUE(names.contains(QStringLiteral("resources/gclqd/ZY1.xml")));
    auto manifest = model::Annex::LoadANNEX(c.packingArea + QStringLiteral("/filelist.xml"));
    // The last name returned becomes the last manifest entry, so this is ZY1.xml: kind 202, with
    // the lot number in BXH and the upper-case hex MD5 of the file's bytes in QMSJ.
    const auto last = manifest->Item(manifest->Count() - 1);
    EXPECT_EQ(last->WJLB(), 202);
    EXPECT_EQ(last->NRMC(), QStringLiteral("N03"));
    EXPECT_EQ(last->BXH(), QStringLiteral("B0000000000000000000000000000001"));
    EXPECT_EQ(last->QMSJ(), QString::fromLatin1(QCryptographicHash::hash("<ZT_ZYXX/>", QCryptographicHash::Md5).toHex().toUpper()));
}

TEST_F(EgpPackEx, BillDocumentsOfTheRealWriter)
{
    SUITE_REQUIRE_TOOL("unzip");
    SUITE_REQUIRE_TOOL("xmllint");
    auto content = c.project->DIRECTORIES()->Item(2)->CONTENTS()->Item(0);   // D03: one lot
    content->setNRLB(model::ContentKind::BillDatabase);
    QDir().mkpath(work + QStringLiteral("/resources/gclqd"));
    dbfixture::ProjectFixture::create(work + QStringLiteral("/resources/gclqd/bill.sdb"));
    content->POSTDATA()->Item(0)->XXNRS()->Item(0)->setNRZ(QStringLiteral("resources/gclqd/bill.sdb"));
    boq::BusyFlag busy;
    common::ProgressState progress;
    // The callback hands out references to locals of this test, while c belongs to the fixture and
    // outlives them, so this writer may be called only within the test body.
    c.tb_sctbwj = boq::billWriterFor([&]() -> boq::BidBillWriterEnv { return {busy, prompter, progress, {}}; });
    const QString egp = dir.file(QStringLiteral("bid.bin"));
    ASSERT_TRUE(exportpack::EgpPack_Ex(egp, c)) << qPrintable(prompter.messages().join(QLatin1Char('|')));

    auto manifest = model::Annex::LoadANNEX(c.packingArea + QStringLiteral("/filelist.xml"));
    QStringList sections, units;
    for (int i = 0; i < manifest->Count(); ++i) {
        const auto e = manifest->Item(i);
        // Kind 201 is the section document and 202 a unit document; entries of other kinds, such
        // as those the sample already lists, are passed over.
        if (e->WJLB() == 201)
            sections << e->WJM();
        else if (e->WJLB() == 202)
            units << e->WJM();
    }
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(units.size(), 3);   // the fixture's three unit projects
    const QStringList names = entries(egp);
    // Each listed document must be in the archive and be well-formed XML in the packing area;
    // xmllint exits with a nonzero code when it cannot parse a file.
    for (const QString& name : sections + units) {
        EXPECT_TRUE(names.contains(name)) << qPrintable(name);
        EXPECT_EQ(runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), c.packingArea + QLatin1Char('/') + name})
                      .exitCode,
                  0)
            << qPrintable(name);
    }
    EXPECT_FALSE(busy.isSet());
}

TEST(Packers, ZipTakesPathsRelativeToTheWorkFolder)
{
    SUITE_REQUIRE_TOOL("unzip");
    suite::test::ScratchDir dir;
    exportpack::PackContext c;
    c.workDir = dir.file(QStringLiteral("w"));
    QDir().mkpath(c.workDir + QStringLiteral("/sub"));
    writeFile(c.workDir + QStringLiteral("/sub/a.txt"), "a");
    writeFile(dir.file(QStringLiteral("outside.txt")), "o");
    const QString z = dir.file(QStringLiteral("z.zip"));
    // An empty list counts as success. The next call stores its file as sub/a.txt, the path below
    // workDir, and the last is refused because outside.txt lies beside that folder and has no such
    // path.
    EXPECT_TRUE(exportpack::Zip({}, z, false, c));
    EXPECT_TRUE(exportpack::Zip({c.workDir + QStringLiteral("/sub/a.txt")}, z, true, c));
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), z}).out, QByteArray("sub/a.txt\n"));
    EXPECT_FALSE(exportpack::Zip({dir.file(QStringLiteral("outside.txt"))}, z, false, c));
}

} // namespace
