// The credit-library page against the local platform of the credit
// library's tests: opening without a PDF synchronises once; with one it
// asks nothing, also when the platform is gone.

#include "ContentFixtures.h"
#include "content/ItemFilePages.h"
#include "content/ItemFiles.h"
#include "content/DirectoryTrees.h"
#include "content/credit/forms/frm_xzmx.h"
#include "content/formTbnr.h"
#include "bid/OpenBidState.h"
#include "tests/credit/CreditSupport.h"

#include <QPainter>
#include <QPdfWriter>
#include <QStackedWidget>
#include <QTest>

using xmlbind::IXMLNode;

namespace {

class CreditPage : public credittest::CreditTest {};

} // namespace

TEST_F(CreditPage, OpeningSynchronisesOnceAndAnExistingPdfNeedsNoRequest)
{
    answer("/cxk", ok({QJsonObject{{QStringLiteral("id"), QStringLiteral("a")}}}));
    opensave::OpenBidState bid;
    bid.gProject = contenttest::loadProject(
        dir, "<GYSMC>某某建设有限公司</GYSMC><GYSBH>G001</GYSBH><PACKAGES>" + contenttest::package("pkg-1", "一标段", true)
                 + "</PACKAGES><DIRECTORIES>"
                 + contenttest::directory("dir-1", "", "诚信库", "1", {"pkg-1"},
                                          contenttest::contentXml("C", "19", "<NR>" + server.url("/cxk")
                                                                                 + "</NR><NRXZ>0</NRXZ><NRMC>资质</NRMC>"))
                 + "</DIRECTORIES>");
    bid.gWorkDir = dir.path();
    bid.gTenderDbFile = db;
    TfrmContent form;
    form.attach(&bid, suite::test::stageDir() + "/res/html/", nullptr, nullptr);
    form.show();
    content::TItemFilePages* pages = form.itemFiles;
    pages->internetConnected = [] { return true; };
    // The platform answers here, so the wait ends with its answer; the
    // library's own passes and time-outs keep a slow (loaded) machine from
    // sending a second attempt that the count below would take for a second sync.
    pages->selectionForm()->schedule.passMs = 1000;
    const IXMLNode directory = content::findDirectory(bid.gProject, "dir-1");

    form.editor().ShowContent("pkg-1", directory);
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(prompter->messages().isEmpty()) << prompter->messages().join('|').toStdString();
    EXPECT_TRUE(pages->cxk_pnl05->isVisibleTo(&form));
    EXPECT_EQ(sql("select BID, MLID, UGUID from CXK_JBXX"),
              QStringList{"pkg-1|dir-1|" + QCryptographicHash::hash(server.url("/cxk").toUtf8(), QCryptographicHash::Md5).toHex()});

    // A PDF made for the lot: the page shows it, the stopped platform is not asked.
    QDir(dir.path()).mkpath("resources/tb");
    {
        QPdfWriter writer(dir.file("resources/tb/c.pdf"));
        QPainter p(&writer);
        p.drawText(QPointF(100, 100), "pdf");
    }
    content::TItemFiles::recordCxkPdf(content::directoryContents(directory).front(), "pkg-1", "resources/tb/c.pdf");
    server.close();
    server.requests.clear();
    form.editor().ShowContent("pkg-1", directory);
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_EQ(pages->shownCxk(), dir.file("resources/tb/c.pdf"));
    EXPECT_TRUE(pages->cxk_pnl06->isVisibleTo(&form));
}
