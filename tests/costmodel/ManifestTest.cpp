// Manifest entries each writer lists, the workbench opener's pass and the
// bid-list PDF reader (kind 207), on packages laid out in a scratch folder.

#include "cost/model/Annex.h"
#include "cost/model/BidListPdf.h"
#include "cost/model/PackageManifest.h"
#include "cost/model/PackageOpener.h"
#include "cost/model/ZT_GCLQD.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QPdfWriter>

#include <gtest/gtest.h>

using namespace cost;
using namespace cost::Annex;
using suite::test::readFile;
using suite::test::runTool;
using suite::test::ScratchDir;
using suite::test::writeFile;

namespace {

QString makePdf(const QString& path, int pages)
{
    // The path is returned even if the file could not be opened; a test notices that only when it
    // reads the PDF.
    QPdfWriter writer(path);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        // The first page exists as soon as painting starts, so only the later ones are requested:
        // pages = 3 calls newPage twice and gives three pages.
        if (i) writer.newPage();
        painter.drawText(100, 100, QStringLiteral("page %1").arg(i + 1));
    }
    // Ending the painter completes the PDF, so the returned path names a finished document that
    // can be read or copied at once.
    painter.end();
    return path;
}

// Entries as "WJLB|NRMC|BXH-or-none" lines, read without creating anything.
QStringList entriesOf(const QString& manifest)
{
    QStringList out;
    IXMLANNEX m = LoadANNEX(manifest);
    for (int i = 0; i < m->Count(); ++i) {
        const auto e = m->Item(i);
        // A null result means that the attribute is absent and is shown as "-", while a present
        // but empty BXH leaves nothing after the last bar. "201|标段|-" and "201|标段|" are therefore
        // two different outcomes.
        const auto bxh = e->findAttribute(QStringLiteral("BXH"));
        // The two-argument arg() fills %2 and %3 in one pass, so a name that itself holds a
        // percent mark and a digit is not substituted again.
        out << QStringLiteral("%1|%2|%3").arg(e->WJLB()).arg(e->NRMC(), bxh ? *bxh : QStringLiteral("-"));
    }
    return out;
}

// Runs the same calls with the same inputs through each package writer, so that differences
// between the lists come from the kind alone. Two shorter parts follow: the line argument, and the
// workbench save into the files' own folder.
TEST(CostManifest, EachWriterListsItsEntriesInItsOrder)
{
    ScratchDir dir;
    KeptFiles kept;
    kept.sourceFile = dir.file("src/工程.YDB");
    kept.databaseFile = dir.file("src/project.db");
    kept.tenderListFile = dir.file("src/old.zbqdwj");
    kept.ydbxFile = dir.file("src/old.YDBX");
    // The parent folder has to exist before the file can be written. A failure stops the test
    // here, since it would otherwise look like a fault of the manifest.
    for (const QString& f : {kept.sourceFile, kept.databaseFile, kept.tenderListFile, kept.ydbxFile})
        ASSERT_TRUE(QDir().mkpath(QFileInfo(f).path()) && writeFile(f, "x"));
    const QString pdf = makePdf(dir.file("src/bid.pdf"), 2);

    struct Case {
        PackageWriterKind kind;
        QStringList expected;
    };
    // addKeptFiles and addBidPdf must succeed for all three kinds, yet 207 and 208 appear for
    // BidList alone, and 205 and 206 for TenderList alone. On 207, BXH carries the bid total:
    // 1234567.891234 is listed as 1234567.89123. The 202 entry has no BXH under any kind.
    const Case cases[] = {
        {PackageWriterKind::ControlPrice,
         {"202|建筑工程|-", "201|标段|-", "203|源YDB文件|-", "204|客户端数据库文件|-"}},
        {PackageWriterKind::BidList,
         {"202|建筑工程|-", "201|标段|", "203|源YDB文件|", "204|客户端数据库文件|",
          "207|清单投标PDF文件|1234567.89123", "208|清单投标PDF目录页码JSON文件|-"}},
        {PackageWriterKind::TenderList,
         {"202|建筑工程|-", "201|标段|-", "203|导入标准备数据文件|-", "204|客户端数据库文件|-",
          "205|源招标清单文件|-", "206|源YDBX文件|-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(manifestFileName(c.kind).toStdString());
        // One folder per kind, so that a file copied for one writer cannot satisfy the existence
        // check of the next.
        const QString pack = dir.file(QStringLiteral("pack%1").arg(int(c.kind)));
        PackageManifest manifest(c.kind);   // no fourth argument: BXH empty
        manifest.addUnitWork(QStringLiteral("建筑工程"), newGuidFileName(".xml"));
        manifest.addSection(QStringLiteral("标段"), newGuidFileName(".xml"));
        ASSERT_TRUE(manifest.addKeptFiles(kept, pack));
        ASSERT_TRUE(manifest.addBidPdf(pdf, QStringLiteral("{\"toc\":[]}"), 1234567.891234, pack));
        ASSERT_TRUE(manifest.write(pack));
        const QString listPath = pack + "/" + manifestFileName(c.kind);
        EXPECT_EQ(entriesOf(listPath), c.expected);

        // Every copied entry lies in the folder under its bare WJM, and the
        // GUID-named ones have 32 upper-case hex digits.
        IXMLANNEX m = LoadANNEX(listPath);
        // The documents of 201 and 202 are only named here and never written, so existence is
        // checked from 203 upwards.
        for (int i = 0; i < m->Count(); ++i) {
            const int kind = m->Item(i)->WJLB();
            const QString wjm = m->Item(i)->WJM();
            if (kind >= 203) {
                EXPECT_TRUE(QFileInfo::exists(pack + "/" + wjm)) << wjm.toStdString();
            }
            // Entries 203, 205 and 206 are left out, because no GUID name is required of them
            // here.
            if (kind == 204 || kind == 207 || kind == 208 || kind <= 202) {
                EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}\\.(xml|db|pdf|txt)$").match(wjm).hasMatch())
                    << wjm.toStdString();
            }
            if (kind == 208) {
                EXPECT_EQ(readFile(pack + "/" + wjm), "{\"toc\":[]}");
            }
        }
    }

    // The fourth command-line argument, trimmed, on 201, 203 and 204.
    PackageManifest withArg(PackageWriterKind::BidList, QStringLiteral("  LOT-7 "));
    // S.xml is never created. The manifest lists the name it is given, and entriesOf reads only
    // the list.
    withArg.addSection(QStringLiteral("标段"), "S.xml");
    ASSERT_TRUE(withArg.addKeptFiles(kept, dir.file("packArg")));
    ASSERT_TRUE(withArg.write(dir.file("packArg")));
    EXPECT_EQ(entriesOf(dir.file("packArg/filelisttbwj.xml")),
              QStringList({"201|标段|LOT-7", "203|源YDB文件|LOT-7", "204|客户端数据库文件|LOT-7"}));

    // The workbench save lists the work folder's own files by their names.
    PackageManifest save(PackageWriterKind::WorkbenchSave);
    // The target folder is the one the kept files already lie in, so source and destination are
    // the same place. The entries must then point at the existing names, as the WJM check on
    // project.db below shows.
    ASSERT_TRUE(save.addKeptFiles(kept, dir.file("src")));
    ASSERT_TRUE(save.write(dir.file("src")));
    EXPECT_EQ(entriesOf(dir.file("src/filelistkzj.xml")),
              QStringList({"204|源客户端文件|-", "203|源YDB文件|-", "205|源招标文件|-", "206|源YDBX文件|-"}));
    EXPECT_EQ(LoadANNEX(dir.file("src/filelistkzj.xml"))->Item(0)->WJM(), "project.db");
}

// A package folder with a manifest of (kind, WJM) entries; files listed in
// `present` are created.
QString layPackage(const ScratchDir& dir, const QString& name, const QString& manifestName,
                   const QList<QPair<int, QString>>& entries, const QStringList& present)
{
    const QString folder = dir.file(name);
    QDir().mkpath(folder);
    // The entries go straight to the root, past addUnitWork, addSection and addKeptFiles. A case
    // can thus hold duplicate kinds, names of files that do not exist and paths of any shape.
    PackageManifest m(PackageWriterKind::WorkbenchSave);
    for (const auto& [kind, wjm] : entries) {
        auto e = m.root()->Add();
        e->setWJLB(kind);
        e->setWJM(wjm);
    }
    writeCostDocument(m.root(), folder + "/" + manifestName, CostFileForm::Compact);
    for (const QString& f : present) {
        // Made for each file, because a name such as sub/D.db needs its own subfolder.
        QDir().mkpath(QFileInfo(folder + "/" + f).path());
        writeFile(folder + "/" + f, "data");
    }
    return folder;
}

// Lays one folder per case and compares the exact message, where an empty message stands for
// acceptance. Each refusal is set up so that one cause alone can explain it.
TEST(CostManifest, OpenerAcceptsCompletePackagesAndRefusesTheRest)
{
    ScratchDir dir;
    // Outside the package: a file a crafted WJM might reach.
    writeFile(dir.file("outside.db"), "secret");
    const QString kzj = "filelistkzj.xml";
    struct Case {
        const char* name;
        QList<QPair<int, QString>> entries;
        QStringList present;
        const char* message;   // empty: accepted
    };
    // The accepted case shows that 207 and 208 need not exist: missing.pdf and t.txt are never
    // created. In the duplicate cases all files are present, so only the number of entries refuses
    // them. In the four path cases the named file exists, as outside.db or sub/D.db, so the
    // refusal comes from the shape of the WJM and not from a missing file.
    const Case cases[] = {
        {"complete", {{202, "U.xml"}, {201, "S.xml"}, {204, "D.db"}, {207, "missing.pdf"}, {208, "t.txt"}},
         {"U.xml", "S.xml", "D.db"}, ""},
        {"two databases", {{204, "D.db"}, {204, "E.db"}}, {"D.db", "E.db"}, "打开文件有误！只能有一个库文件！"},
        {"two sections", {{201, "S.xml"}, {201, "T.xml"}, {204, "D.db"}}, {"S.xml", "T.xml", "D.db"},
         "打开文件有误！只能有一个清单主文件！"},
        {"unit file missing", {{202, "U.xml"}, {204, "D.db"}}, {"D.db"}, "文件不完整,无法正常打开"},
        {"no database", {{201, "S.xml"}}, {"S.xml"}, "文件不完整,少数据文件,无法正常打开!"},
        {"parent step", {{204, "../outside.db"}}, {}, "文件不完整,无法正常打开"},
        {"folder part", {{204, "sub/D.db"}}, {"sub/D.db"}, "文件不完整,无法正常打开"},
        {"backslash", {{204, "sub\\D.db"}}, {"sub/D.db"}, "文件不完整,无法正常打开"},
        {"absolute", {{204, dir.file("outside.db")}}, {}, "文件不完整,无法正常打开"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case gets p1, the complete package, which is opened again after the loop under
        // another manifest name.
        const QString folder = layPackage(dir, QStringLiteral("p%1").arg(++n), kzj, c.entries, c.present);
        const OpenResult r = readPackageManifest(folder, kzj);
        EXPECT_EQ(r.ok, QString(c.message).isEmpty());
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    }
    EXPECT_EQ(readPackageManifest(dir.file("p1"), "filelistzbwj.xml").message,
              "招标文件格式内部错误,缺少文件列表,无法打开!");

    // 203 and 206: the later entry wins.
    const QString both = layPackage(dir, "both", kzj, {{204, "D.db"}, {203, "a.YDB"}, {206, "b.YDBX"}},
                                    {"D.db", "a.YDB", "b.YDBX"});
    const OpenResult r = readPackageManifest(both, kzj);
    ASSERT_TRUE(r.ok);
    // Both a.YDB and b.YDBX exist on disk, so the empty sourceFile comes from the 206 entry taking
    // the place of the 203 one.
    EXPECT_TRUE(r.files.sourceFile.isEmpty());
    EXPECT_TRUE(r.files.ydbxFile.endsWith("/b.YDBX"));
    EXPECT_TRUE(r.files.database.endsWith("/D.db"));

    // An upper-case suffix behind a folder part is still recognised, while kzj is not an opener
    // extension and gives an empty name.
    EXPECT_EQ(openerManifestName("x/a.TKZJ"), "filelistkzj.xml");
    EXPECT_EQ(openerManifestName("a.vel"), "filelistkzj.xml");
    EXPECT_EQ(openerManifestName("a.招标清单文件"), "filelistzbwj.xml");
    EXPECT_EQ(openerManifestName("a.kzj"), "");
}

TEST(CostManifest, TenderListSectionNeedsKindOneAndFinalMark)
{
    ScratchDir dir;
    struct Case { const char* markup; const char* message; };
    // The kind is judged before the final mark: an element with neither attribute gets the message
    // about the kind. Another root element gets that message too, and only markup that cannot be
    // parsed is reported as damaged.
    const Case cases[] = {
        {R"(<ZT_BDXX WJLX="1" BJBZ="1"/>)", ""},
        {R"(<ZT_BDXX WJLX="3" BJBZ="1"/>)", "该文件不是招标清单文件，不能打开！"},
        {R"(<ZT_BDXX WJLX="1" BJBZ="0"/>)", "该文件不是最终生成的文件，不能打开！"},
        {R"(<ZT_BDXX/>)", "该文件不是招标清单文件，不能打开！"},
        // Never the parser's own words.
        {R"(<ANNEX/>)", "该文件不是招标清单文件，不能打开！"},
        {R"(<ZT_BDXX WJLX="1")", "招标文件格式错误或已损坏,无法打开!"},
    };
    for (const Case& c : cases) {
        const QString path = dir.file("s.xml");
        ASSERT_TRUE(writeFile(path, c.markup));
        EXPECT_EQ(checkTenderListSection(path), QString::fromUtf8(c.message)) << c.markup;
    }
}

TEST(CostManifest, BidListReaderTakesTheOnePdf)
{
    ScratchDir dir;
    const QString tb = "filelisttbwj.xml";
    const QString target = dir.file("out/bill.pdf");

    // S.xml and T.txt are listed but not created, since the reader needs only the 207 entry. The
    // PDF is added after the folder is laid.
    const QString good = layPackage(dir, "good", tb, {{201, "S.xml"}, {207, "P.pdf"}, {208, "T.txt"}}, {});
    makePdf(good + "/P.pdf", 3);
    BidListPdfResult r = readBidListPdf(good, tb, target);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.pageCount, 3);
    EXPECT_EQ(readFile(target), readFile(good + "/P.pdf"));
    if (suite::test::haveChecker("qpdf")) {
        EXPECT_EQ(runTool("qpdf", {"--check", target}).exitCode, 0);
    }

    const QString two = layPackage(dir, "two", tb, {{207, "P.pdf"}, {207, "Q.pdf"}}, {});
    // Both PDFs exist and are valid, so the refusal can only come from their number.
    makePdf(two + "/P.pdf", 1);
    makePdf(two + "/Q.pdf", 1);
    r = readBidListPdf(two, tb, dir.file("two.pdf"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "投标清单文件格式错误,存在多个清单投标PDF文件！");
    EXPECT_FALSE(QFileInfo::exists(dir.file("two.pdf")));

    r = readBidListPdf(dir.file("good"), "filelistkzj.xml", target);
    EXPECT_EQ(r.message, "投标清单文件格式内部错误,不存在filelist.xml文件!");

    // A damaged PDF is refused and an earlier target stays as it was.
    const QString bad = layPackage(dir, "bad", tb, {{207, "P.pdf"}}, {"P.pdf"});
    const QByteArray before = readFile(target);
    r = readBidListPdf(bad, tb, target);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.message.isEmpty());
    EXPECT_EQ(readFile(target), before);

    // A WJM leaving the folder is no PDF of the package.
    makePdf(dir.file("outside.pdf"), 1);
    // The PDF outside the folder is a valid one, so only its path can be the reason for the
    // refusal.
    const QString escape = layPackage(dir, "escape", tb, {{207, "../outside.pdf"}}, {});
    r = readBidListPdf(escape, tb, dir.file("escape.pdf"));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(QFileInfo::exists(dir.file("escape.pdf")));

    EXPECT_EQ(bidListManifestName("a.TBQDWJ"), "filelisttbwj.xml");
    EXPECT_EQ(bidListManifestName("a.zbqdwj"), "filelistzbwj.xml");
    EXPECT_EQ(bidListManifestName("a.tkzj"), "filelistkzj.xml");
}

} // namespace
