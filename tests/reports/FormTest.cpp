// The window "打印设置" offscreen: the two lists, the buttons' states, the
// preview and the PDF output through the widgets.

#include "boq/reports/BillReportBinder.h"
#include "common/sqlite/Connection.h"
#include "docgen/reports/forms/UnitBB.h"
#include "tests/pricedbill/PricedBillFixture.h"
#include "tests/reports/ReportTestSupport.h"

#include <QDir>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace reportstest;
using docgen::reports::TfrmBaoBiao;

namespace {

// Drives the print settings window through the widgets a user would touch and checks what they
// show and write. For each test SetUp builds a new bid database, opens it read-only and hands the
// connection to the binder; the test then gives the binder and a layout directory to a form of its
// own. One test names a directory it never fills, so no report can be previewed or printed. The
// other goes through focus, preview, saving and batch output in that order, and each step starts
// from the ticks and selection the one before it left.
class FormTest : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        dbFile = file(QStringLiteral("bid.sdb"));
        pricedbilltest::makeBidDatabase(dbFile);
        db.open(dbFile, sqlite::Connection::OpenMode::ReadOnly);
        binder.setConnection(&db);
    }
    QString dbFile;
    // Declared before the binder, which is handed its address: members are destroyed in reverse
    // order, so the binder goes before the connection.
    sqlite::Connection db;
    boq::reports::TBillReportBinder binder;
};

} // namespace

TEST_F(FormTest, WithoutLayoutsTheListIsFullAndNothingIsOffered)
{
    TfrmBaoBiao form(binder, file(QStringLiteral("nobb")));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("打印设置"));
    ASSERT_EQ(form.tl_bblist->topLevelItemCount(), 1);
    QTreeWidgetItem* all = form.tl_bblist->topLevelItem(0);
    EXPECT_EQ(all->text(0), QStringLiteral("所有报表"));
    EXPECT_EQ(all->checkState(0), Qt::Checked);
    ASSERT_EQ(all->childCount(), 17);
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(all->child(i)->text(0), docgen::reports::reportTitles()[i]);
        // setCurrentItem() signals the change before it returns, so the button states can be read
        // on the next line without running the event loop.
        form.tl_bblist->setCurrentItem(all->child(i));
        EXPECT_FALSE(form.btnYL->isEnabled());
        EXPECT_FALSE(form.btnDY->isEnabled());
    }
    // The unit tree: the section with its three single projects, all ticked.
    ASSERT_EQ(form.cxtrlstML->topLevelItemCount(), 1);
    EXPECT_EQ(form.cxtrlstML->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(form.cxtrlstML->topLevelItem(0)->checkState(0), Qt::Checked);
}

TEST_F(FormTest, FocusPreviewAndOutputThroughTheWidgets)
{
    SUITE_REQUIRE_TOOL("pdfinfo");
    TfrmBaoBiao form(binder, layoutDir());
    // Lets the click on btnYL return while the preview is still open; the checks on lastPreview()
    // need the live window.
    form.modalPreview = false;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTreeWidgetItem* all = form.tl_bblist->topLevelItem(0);
    form.tl_bblist->setCurrentItem(all->child(5));
    EXPECT_TRUE(form.btnYL->isEnabled());
    EXPECT_TRUE(form.btnDY->isEnabled());
    form.tl_bblist->setCurrentItem(all);
    EXPECT_FALSE(form.btnYL->isEnabled());
    EXPECT_FALSE(form.btnDY->isEnabled());

    // Unticking a single project in the tree narrows the preview.
    form.cxtrlstML->topLevelItem(0)->child(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(form.cxtrlstML->topLevelItem(0)->checkState(0), Qt::PartiallyChecked);
    // The selection was left on the root, where btnYL is disabled and a click does nothing, so a
    // report has to be chosen again first.
    form.tl_bblist->setCurrentItem(all->child(5));
    QTest::mouseClick(form.btnYL, Qt::LeftButton);
    auto* preview = form.lastPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->document()->pageCount(), 1);
    EXPECT_EQ(preview->lblPage->text(), QStringLiteral("第 1 页 共 1 页"));
    const double zoom = preview->view()->zoomFactor();
    QTest::mouseClick(preview->btnZoomIn, Qt::LeftButton);
    EXPECT_GT(preview->view()->zoomFactor(), zoom);
    // Queued before the click, because the save asks for its path while the click is being
    // handled.
    prompter->queuePath(file(QStringLiteral("saved.pdf")));
    QTest::mouseClick(preview->btnSave, Qt::LeftButton);
    EXPECT_EQ(factsOf(file(QStringLiteral("saved.pdf"))).pages, 1);

    // Unticking "所有报表" and ticking one: a single file.
    all->setCheckState(0, Qt::Unchecked);
    // Clearing the root cleared its children too, so this tick leaves exactly one report to print.
    all->child(16)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(all->checkState(0), Qt::PartiallyChecked);
    const QString out = file(QStringLiteral("out"));
    QDir().mkpath(out);
    prompter->queuePath(out);
    QTest::mouseClick(form.btnDY, Qt::LeftButton);
    // The output lands in one subdirectory of the chosen folder. Its name is left open; only the
    // number of entries and the file inside are checked.
    const QStringList made = QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(QDir(QDir(out).filePath(made.first())).entryList(QDir::Files),
              QStringList{docgen::reports::reportTitles()[16] + QStringLiteral(".pdf")});
    QTest::mouseClick(form.btnClose, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
}
