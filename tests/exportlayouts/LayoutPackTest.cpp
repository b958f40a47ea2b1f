// The cut-down packages of one lot, one lot and part kind, or one part,
// over a bid with two lots and three part kinds: which directories, lot
// entries, posted items and manifest kinds each keeps, and its POSTFBXX,
// read back from the archive with unzip and xmllint. The open bid stays
// byte for byte as it was, and no temporary file holds it.

#include "tests/exportlayouts/LayoutFixture.h"

#include "export/EgpPack.h"
#include "export/layouts/ExportRoads.h"
#include "model/BIDDATA.h"
#include "model/NodeWalk.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace layouttest;
using namespace suite::test;
using exportpack::LayoutPack;

namespace {

// The temp folder's files outside the bid's own scratch folder.
QStringList tempListing(const QString& scratch)
{
    QStringList files;
    QDirIterator it(QDir::tempPath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (const QString f = it.next(); !f.startsWith(scratch + "/"))
            files << f;
    files.sort();
    return files;
}

struct Summary {
    QString dirs, sybds, posts, kinds, fbxx;
};

// What the package holds, read with unzip alone.
Summary summarise(const QString& package, const QString& scratch)
{
    Summary s;
    const ToolResult unzipped = runTool("unzip", {"-q", "-o", package, "-d", scratch});
    EXPECT_EQ(unzipped.exitCode, 0);
    EXPECT_EQ(runTool("xmllint", {"--noout", scratch + "/filelist.xml"}).exitCode, 0);
    EXPECT_EQ(runTool("xmllint", {"--noout", scratch + "/ZB-7.xml"}).exitCode, 0);
    const auto project = model::BIDDATA::LoadPROJECT(scratch + "/ZB-7.xml");
    QStringList dirs, sybds, posts;
    for (const auto& d : xmlbind::items(project, "DIRECTORIES", "DIRECTORY")) {
        const QString id = xmlbind::childText(d, "ID");
        dirs << id;
        QStringList lots;
        for (const auto& b : xmlbind::children(xmlbind::child(d, "SYBDS"), "BID"))
            lots << b->text();
        sybds << id + ":" + lots.join('+');
        for (const auto& c : xmlbind::items(d, "CONTENTS", "CONTENT"))
            for (const auto& p : xmlbind::items(c, "POSTDATA", "POST"))
                posts << xmlbind::childText(p, "ID");
    }
    QStringList lots;
    for (const auto& p : xmlbind::items(project, "PACKAGES", "PACKAGE"))
        lots << xmlbind::childText(p, "ID");
    s.dirs = lots.join('+') + " " + dirs.join(',');
    s.sybds = sybds.join(' ');
    s.posts = posts.join(',');
    const auto fbxx = xmlbind::items(project, "POSTFBXXS", "POSTFBXX");
    for (const auto& f : fbxx)
        s.fbxx += "[" + xmlbind::childText(f, "BID") + "|" + xmlbind::childText(f, "WJLB") + "]";
    const auto annex = model::Annex::LoadANNEX(scratch + "/filelist.xml");
    QStringList kinds;
    for (int i = 0; i < annex->Count(); ++i) {
        const auto e = annex->Item(i);
        kinds << xmlbind::attributeText(e, "WJLB") + ":" + xmlbind::attributeText(e, "WJM");
        // Every packed entry carries the digest of the file packed.
        EXPECT_EQ(xmlbind::attributeText(e, "QMSJ"), enctest::md5sumOf(scratch + "/" + xmlbind::attributeText(e, "WJM")))
            << xmlbind::attributeText(e, "WJM").toStdString();
    }
    s.kinds = kinds.join(' ');
    return s;
}

} // namespace


TEST(LayoutPack, PerLotAndPerPartTable)
{
    SUITE_REQUIRE_TOOL("unzip");
    SUITE_REQUIRE_TOOL("xmllint");
    Bid b(Tender{});
    writeFile(b.work + "/P.pdf", "%PDF-1.4 the part");
    const QByteArray projectBefore = b.bid.gProject->ownerDocument()->xml().toUtf8();
    const QByteArray manifestBefore = b.bid.gFileList->ownerDocument()->xml().toUtf8();
    const QStringList tempBefore = tempListing(b.root.path());

    // Kept from the open manifest: 1 and the kind-2 entries; kind 12 only
    // per part; kind 7 is made again from the posted items.
    const QString open = "1:ZB-7.xml 2:resources/a.docx 2:resources/b.xlsx 2:resources/common.pdf";
    struct Case {
        LayoutPack kind;
        QString lot, part;
        Summary want;
    };
    const std::vector<Case> cases = {
        {LayoutPack::Lot, "B1", "",
         {"B1 D1,D2,D3,D5,D7", "D1:B2 D2:B1 D3:B1 D5:B1 D7:B1", "P1,P2a,P2c,P3,P5",
          open + " 2:resources/t1.pdf 7:resources/t0.pdf 2:resources/q1.jpg 2:resources/n5.pdf 4:P.pdf 11:gclqd.xml",
          "[B1|]"}},
        {LayoutPack::Lot, "B2", "",
         {"B2 D1,D2,D4", "D1:B2 D2:B2 D4:B2", "P1,P2b,P2c,P4",
          open + " 2:resources/t2.pdf 7:resources/t0.pdf 2:resources/q2.jpg 4:P.pdf 11:gclqd.xml", "[B2|]"}},
        {LayoutPack::LotPart, "B1", "1",
         {"B1 D2,D5", "D2:B1 D5:B1", "P2a,P2c,P5",
          open + " 12:old12.pdf 2:resources/t1.pdf 7:resources/t0.pdf 2:resources/n5.pdf 4:P.pdf 11:gclqd.xml",
          "[B1|1]"}},
        {LayoutPack::LotPart, "B2", "3",
         {"B2 D4", "D4:B2", "P4", open + " 12:old12.pdf 2:resources/q2.jpg 4:P.pdf 11:gclqd.xml", "[B2|3]"}},
        {LayoutPack::LotPart, "B2", "0",
         {"B2 D1", "D1:B2", "P1", open + " 12:old12.pdf 4:P.pdf 11:gclqd.xml", "[B2|0]"}},
        {LayoutPack::Part, "", "1",
         {"B1+B2 D2,D5", "D2:B1+B2 D5:B1", "P2a,P2b,P2c,P5",
          open + " 12:old12.pdf 2:resources/t1.pdf 2:resources/t2.pdf 7:resources/t0.pdf 2:resources/n5.pdf 4:P.pdf "
                 "11:gclqd.xml",
          "[|1]"}},
        {LayoutPack::Part, "", "3",
         {"B1+B2 D3,D4", "D3:B1 D4:B2", "P3,P4",
          open + " 12:old12.pdf 2:resources/q1.jpg 2:resources/q2.jpg 4:P.pdf 11:gclqd.xml", "[|3]"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 %2 %3").arg(int(c.kind)).arg(c.lot, c.part).toStdString());
        exportroads::ExportRun r = b.run();
        exportpack::LayoutPackContext ctx = exportroads::layoutPackContext(r);
        const QString package = b.root.file(QString("p%1.bin").arg(++n));
        ASSERT_TRUE(exportpack::EgpPack_Layout(c.kind, package, b.work + "/P.pdf", c.lot, c.part, ctx));
        const Summary s = summarise(package, b.root.file(QString("x%1").arg(n)));
        EXPECT_EQ(s.dirs, c.want.dirs);
        EXPECT_EQ(s.sybds, c.want.sybds);
        EXPECT_EQ(s.posts, c.want.posts);
        EXPECT_EQ(s.kinds, c.want.kinds);
        EXPECT_EQ(s.fbxx, c.want.fbxx);
        // unzip -l lists the manifest, the project copy, the work log and
        // every listed file.
        const QString listing = QString::fromUtf8(runTool("unzip", {"-l", package}).out);
        for (const QString& entry : c.want.kinds.split(' '))
            EXPECT_TRUE(listing.contains(entry.section(':', 1))) << entry.toStdString();
        EXPECT_TRUE(listing.contains("TBWorkList.xml"));
    }
    EXPECT_EQ(b.bid.gProject->ownerDocument()->xml().toUtf8(), projectBefore);
    EXPECT_EQ(b.bid.gFileList->ownerDocument()->xml().toUtf8(), manifestBefore);
    EXPECT_EQ(tempListing(b.root.path()), tempBefore);
}

// The refusals: no lot left, no directory left; a posted file that is
// missing (its kind-7 entry stays) or whose name leaves the work folder
// raises, naming it.
TEST(LayoutPack, Refusals)
{
    Bid b(Tender{});
    writeFile(b.work + "/P.pdf", "%PDF-1.4 the part");
    exportroads::ExportRun r = b.run();
    auto ctx = exportroads::layoutPackContext(r);
    const QString package = b.root.file("p.bin");
    EXPECT_FALSE(exportpack::EgpPack_abdc(package, b.work + "/P.pdf", "B9", ctx));
    EXPECT_FALSE(exportpack::EgpPack_axmfd(package, b.work + "/P.pdf", "8", ctx));
    EXPECT_FALSE(exportpack::EgpPack_abfd(package, b.work + "/P.pdf", "B2", "7", ctx));
    EXPECT_EQ(b.shown(), (QStringList{"message:提示:导出文件出错，没有包信息！！", "message:提示:导出文件出错，没有包信息！！",
                                      "message:提示:导出文件出错，没有包信息！！"}));
    EXPECT_FALSE(QFileInfo::exists(package));

    QFile::remove(b.work + "/resources/t0.pdf");
    EXPECT_THROW(exportpack::EgpPack_abdc(package, b.work + "/P.pdf", "B1", ctx), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(package));
}
