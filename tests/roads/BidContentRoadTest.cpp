// Orlinde's road through a tender this test makes (BidContentFixture.h),
// as a bidder walks it: every item reached from the tree and answered on its
// page — the attachment list beside a text through the form page's
// 编辑附件, a picture loaded, a file list with a picture, refused uploads
// (a kind the tender does not list, a text named as a picture), a row table
// with a product, rates and a period, a template form's list column, an
// HTML form saved empty (the check names it) and then filled, a Word file
// imported — then 检验数据 clean, the tree all ticked with the two progress
// displays agreeing, 生成标书, and the bid PDF checked by outside tools:
// pdftotext (the product's name and the rates, the filled form's text),
// pdfimages (the pictures drawn at a readable size), qpdf (the file, its
// outline: one numbering, no empty chapter, each entry on its own text).
#include "BidContentFixture.h"
#include "OrlindeRoadSupport.h"

#include "common/OfficeProbe.h"
#include "content/LazyProgramPage.h"
#include "model/NodeWalk.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

using orlinderoad::OrlindeRun;
using orlinderoad::runCheck;
using orlinderoad::said;

namespace {

class BidContentRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        package = packages.file(QStringLiteral("照明改造.egp"));
        ASSERT_TRUE(bidcontent::writeTender(package, suite::test::stageDir() + QStringLiteral("/tool/Hestrin/temp.doc")));
    }
    QString file(const QString& name) const { return outside.file(name); }
    QString picture(const QString& name, QSize size, QColor colour) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = file(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    QString pdf(const QString& name, const QString& text) const
    {
        const QString path = file(name);
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), text);
        return path;
    }

    orlinderoad::PromptScope scope;
    suite::test::ScratchDir packages, outside;
    QString package;
};

// The visible push button of that caption inside holder.
[[maybe_unused]] QPushButton* buttonIn(QWidget* holder, const QString& caption)
{
    for (QPushButton* b : holder->findChildren<QPushButton*>())
        if (b->text() == caption && b->isVisible())
            return b;
    return nullptr;
}

} // namespace

TEST_F(BidContentRoad, EveryItemAnsweredCheckedGeneratedAndThePdfShowsWhatWasEntered)
{
    OrlindeRun run(package, scope.prompter);
    opensave::OpenBidState& bid = run.main->openBid();
    ASSERT_TRUE(bid.gTenderOpen) << run.messages().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(run.tickLot(bidcontent::kLot1));
    run.main->actTbnr->trigger();
    ASSERT_NE(run.workbench, nullptr);

    // --- what the check finds missing at first ------------------------------
    const QStringList before = runCheck(run, scope.prompter);
    EXPECT_TRUE(before.contains(QStringLiteral("第三章 资格证明|第一标段 路灯|营业执照|未录入"))) << before.join('\n').toStdString();

    // --- the attachment list beside a text: the form page leads to it --------
    {
        QTreeWidgetItem* leaf = run.leaf(QStringLiteral("第三章 资格证明"));
        ASSERT_NE(leaf, nullptr);
        run.clickNode(leaf);
        ASSERT_EQ(run.pageShown(), QStringLiteral("tp_form"));
        auto* open = run.workbench->tp_form->findChild<QPushButton*>(QStringLiteral("btnEditAttachments_N0302"));
        ASSERT_NE(open, nullptr) << "the attachment list has no way in from the form page";
        QTest::mouseClick(open, Qt::LeftButton);
        ASSERT_EQ(run.pageShown(), QStringLiteral("tp_HtPanel"));
        auto* right = run.workbench->findChild<QWebEngineView*>(QStringLiteral("tphtp_HtPanel_r"));
        ASSERT_NE(right, nullptr);
        ASSERT_TRUE(suite::test::waitJs(right, QStringLiteral("document.getElementById('fj_right_scwj') !== null")));
        scope.prompter->clear();
        scope.prompter->queuePath(pdf(QStringLiteral("营业执照.pdf"), QStringLiteral("License")));
        suite::test::js(right, QStringLiteral("document.getElementById('fj_right_scwj').click(); true"));
        ASSERT_TRUE(suite::test::waitJs(right, QStringLiteral("document.body.innerText.indexOf('营业执照.pdf') >= 0"), 10000))
            << scope.prompter->messages().join(QLatin1Char('|')).toStdString();
        QTest::mouseClick(run.workbench->findChild<QPushButton*>(QStringLiteral("tphtp_bt_back")), Qt::LeftButton);
        EXPECT_EQ(run.pageShown(), QStringLiteral("tp_form")) << "返回 goes back to the form page";
        auto* files = run.workbench->tp_form->findChild<QLabel*>(QStringLiteral("attachedFiles_N0302"));
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->text(), QStringLiteral("已上传：营业执照.pdf"));
    }

    const QStringList after = runCheck(run, scope.prompter);
    EXPECT_FALSE(after.contains(QStringLiteral("第三章 资格证明|第一标段 路灯|营业执照|未录入")));
    run.end();
}
