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
// outline: one numbering, no empty chapter, each entry on its own text);
// then 导出文件, the bid file read as the export roads read it.
#include "BidContentFixture.h"
#include "ExportRoadSupport.h"

#include "common/OfficeProbe.h"
#include "content/BidCheckActions.h"
#include "content/LazyProgramPage.h"
#include "content/checks/TreeMarks.h"
#include "model/NodeWalk.h"

#include <QBuffer>
#include <QDialog>
#include <QDirIterator>
#include <QGroupBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTreeWidgetItemIterator>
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
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using orlinderoad::OrlindeRun;
using orlinderoad::runCheck;
using orlinderoad::buttonIn;
using orlinderoad::group;
using orlinderoad::said;
using orlinderoad::contentXml;

namespace {

class BidContentRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        package = packages.file(QStringLiteral("照明改造.egp"));
        ASSERT_TRUE(bidcontent::writeTender(package, wordTemplate(), keys()));
    }
    static QString wordTemplate() { return suite::test::stageDir() + QStringLiteral("/tool/Hestrin/temp.doc"); }
    // The key users of the sample tender, whose keys the build made.
    static bidcontent::KeyUsers keys()
    {
        return {suite::test::certificateBody(exportroad::kPki + QStringLiteral("/agency.pem")),
                suite::test::certificateBody(exportroad::kPki + QStringLiteral("/server.pem"))};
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
    suite::test::ScratchDir packages, outside, target;
    QString package;
    exportroad::SealedExport sealed;
};

QString pdfText(const QString& pdf, const QStringList& extra = {})
{
    return QString::fromUtf8(suite::test::runTool(QStringLiteral("pdftotext"), extra + QStringList{QStringLiteral("-layout"), pdf, QStringLiteral("-")}).out);
}

// The outline's entries (title and page, from 1), depth first.
void outline(const QJsonArray& items, QList<std::pair<QString, int>>& out, int depth = 0)
{
    for (const QJsonValue& v : items) {
        const QJsonObject o = v.toObject();
        out.append({QString(depth * 2, QLatin1Char(' ')) + o.value(QStringLiteral("title")).toString(),
                    o.value(QStringLiteral("destpageposfrom1")).toInt()});
        outline(o.value(QStringLiteral("kids")).toArray(), out, depth + 1);
    }
}

// The bid PDF as outside tools read it.
void checkBidPdf(const QString& pdf)
{
    SUITE_REQUIRE_TOOL("qpdf");
    SUITE_REQUIRE_TOOL("pdftotext");
    SUITE_REQUIRE_TOOL("pdfimages");
    EXPECT_EQ(suite::test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}).exitCode, 0);
    const QString text = pdfText(pdf);
    // The row table as the bidder saw it: the product by name, a rate per sub-section.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("LED路灯\\s+5\\s+8\\s+MX-120\\s+60天")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("东区路段")) && text.contains(QStringLiteral("西区路段")));
    EXPECT_FALSE(text.contains(QStringLiteral("M01")));
    // The forms' answers as text.
    for (const char* want : {"示例照明科技有限公司", "30日历天", "1280000.50", "Li Hua", "女", "我方授权王工为代理人"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want;
    // Both pictures readable: at least 150 points wide.
    const QList<orlinderoad::PdfImage> images = orlinderoad::pdfImages(pdf);
    EXPECT_GE(images.size(), 2);
    for (const orlinderoad::PdfImage& image : images)
        EXPECT_GE(image.widthPt, 150.0) << image.width << "x" << image.height;
    // The outline: one numbering, the tree's chapters only, each entry on its own text.
    const QJsonObject json =
        QJsonDocument::fromJson(suite::test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), pdf}).out).object();
    QList<std::pair<QString, int>> entries;
    outline(json.value(QStringLiteral("outlines")).toArray(), entries);
    QStringList titles;
    for (const auto& e : entries)
        titles << e.first + QLatin1Char('@') + QString::number(e.second);
    SCOPED_TRACE(titles.join('\n').toStdString());
    for (const auto& e : entries) {
        EXPECT_FALSE(e.first.contains(QRegularExpression(QStringLiteral("^\\s*(（[一二三四五六七八九十]+）|[一二三四五六七八九十]+、)\\s*(第.+章|[一二三四五六七八九十]+、)"))))
            << "numbered twice: " << e.first.toStdString();
        EXPECT_FALSE(e.first.contains(QStringLiteral("备用章节"))) << "an empty chapter";
        if (e.first.contains(QStringLiteral("授权委托书"))) {
            EXPECT_TRUE(pdfText(pdf, {QStringLiteral("-f"), QString::number(e.second), QStringLiteral("-l"), QString::number(e.second)})
                            .contains(QStringLiteral("我方授权王工为代理人")))
                << "the entry's page does not hold its text";
        }
    }
}

} // namespace

TEST_F(BidContentRoad, EveryItemAnsweredCheckedGeneratedAndExported)
{
    ASSERT_NO_FATAL_FAILURE(sealed.prepare(scope.prompter));
    exportroad::Answerer answers;
    const std::unique_ptr<OrlindeRun> started = sealed.start(package, scope.prompter);
    OrlindeRun& run = *started;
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
        ASSERT_TRUE(suite::test::waitJs(right, QStringLiteral("!!window.orlinde && document.getElementById('fj_right_scwj') !== null")));
        scope.prompter->clear();
        scope.prompter->queuePath(pdf(QStringLiteral("营业执照.pdf"), QStringLiteral("License")));
        suite::test::js(right, QStringLiteral("document.getElementById('fj_right_scwj').click(); true"));
        ASSERT_TRUE(suite::test::waitJs(right, QStringLiteral("document.body.innerText.indexOf('营业执照.pdf') >= 0"), suite::test::kPatienceMs))
            << scope.prompter->messages().join(QLatin1Char('|')).toStdString();
        QTest::mouseClick(run.workbench->findChild<QPushButton*>(QStringLiteral("tphtp_bt_back")), Qt::LeftButton);
        EXPECT_EQ(run.pageShown(), QStringLiteral("tp_form")) << "返回 goes back to the form page";
        auto* files = run.workbench->tp_form->findChild<QLabel*>(QStringLiteral("attachedFiles_N0302"));
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->text(), QStringLiteral("已上传：营业执照.pdf"));
    }

    // The text beside it, confirmed as it stands.
    scope.prompter->clear();
    QTest::mouseClick(run.workbench->tpForm_btn_ok, Qt::LeftButton);
    EXPECT_TRUE(said(scope.prompter).isEmpty()) << said(scope.prompter).join('|').toStdString();

    // --- a picture loaded, a file list with refused and taken files ---------
    {
        run.clickNode(run.leaf(QStringLiteral("第四章 证明材料")));
        ASSERT_EQ(run.pageShown(), QStringLiteral("tp_form"));
        QGroupBox* photo = group(run, QStringLiteral("现场照片"));
        QGroupBox* scans = group(run, QStringLiteral("证书扫描件"));
        ASSERT_TRUE(photo && scans);
        scope.prompter->clear();
        scope.prompter->queuePath(picture(QStringLiteral("现场.jpg"), {800, 1100}, QColor(40, 120, 200)));
        QTest::mouseClick(buttonIn(photo, QStringLiteral("载入图片")), Qt::LeftButton);
        photo = group(run, QStringLiteral("现场照片"));
        scans = group(run, QStringLiteral("证书扫描件"));
        const QString fake = file(QStringLiteral("扫描件.png")), word = file(QStringLiteral("说明.docx"));
        suite::test::writeFile(fake, "not a picture at all");
        suite::test::writeFile(word, "PK\x03\x04");
        for (const QString& refused : {fake, word}) {
            scope.prompter->queuePath(refused);
            QTest::mouseClick(buttonIn(group(run, QStringLiteral("证书扫描件")), QStringLiteral("添加文件")), Qt::LeftButton);
        }
        EXPECT_EQ(said(scope.prompter), (QStringList{QStringLiteral("您选择的文件不是有效的图片文件，不能上传！"),
                                                     QStringLiteral("您选择的文件格式不符合要求，只能上传pdf、jpg、png格式的文件！")}));
        scope.prompter->queuePath(picture(QStringLiteral("证书.jpg"), {1000, 700}, QColor(200, 160, 40)));
        QTest::mouseClick(buttonIn(group(run, QStringLiteral("证书扫描件")), QStringLiteral("添加文件")), Qt::LeftButton);
        scope.prompter->queuePath(pdf(QStringLiteral("资质.pdf"), QStringLiteral("Qualification")));
        QTest::mouseClick(buttonIn(group(run, QStringLiteral("证书扫描件")), QStringLiteral("添加文件")), Qt::LeftButton);
        scope.prompter->clear();
        QTest::mouseClick(run.workbench->tpForm_btn_ok, Qt::LeftButton);
        EXPECT_TRUE(said(scope.prompter).isEmpty()) << said(scope.prompter).join('|').toStdString();
    }

    // --- the row table: a product, two rates, a period ------------------------
    {
        QTableView* grid = nullptr;
        ASSERT_NO_FATAL_FAILURE(orlinderoad::answerRowTable(run, QStringLiteral("第五章 分项报价"),
                                                            {QStringLiteral("5"), QStringLiteral("8")},
                                                            QStringLiteral("MX-120"), &grid));
        const int period = orlinderoad::rowTableColumn(grid, QStringLiteral("工期"));
        ASSERT_GE(period, 0);
        // The period chosen with its radio button, then straight to 确认修改.
        const QModelIndex choice = grid->model()->index(0, period);
        grid->setCurrentIndex(choice);
        grid->edit(choice);
        QWidget* radios = grid->indexWidget(choice);
        ASSERT_NE(radios, nullptr);
        for (QRadioButton* b : radios->findChildren<QRadioButton*>())
            if (b->text() == QStringLiteral("60天"))
                QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
        scope.prompter->clear();
        QTest::mouseClick(run.workbench->tpForm_btn_ok, Qt::LeftButton);
        EXPECT_TRUE(said(scope.prompter).isEmpty()) << said(scope.prompter).join('|').toStdString();
        const QString saved = contentXml(bid, QStringLiteral("N0501"));
        EXPECT_TRUE(saved.contains(QStringLiteral("<ZDZ>60天</ZDZ>"))) << "the period chosen before the save";
    }

    // --- the template form's list column: a text editor of CD div 2 characters --
    {
        run.clickNode(run.leaf(QStringLiteral("第六章 项目负责人")));
        QWidget* rows = run.workbench->tp_form->findChild<QWidget*>(QStringLiteral("templateForm"));
        ASSERT_NE(rows, nullptr);
        QLineEdit* name = nullptr;
        QLineEdit* sex = nullptr;
        for (QLineEdit* e : rows->findChildren<QLineEdit*>()) {
            if (e->property("tag").toInt() == 10100)
                name = e;
            if (e->property("tag").toInt() == 10200)
                sex = e;
        }
        ASSERT_TRUE(name) << "no name editor";
        ASSERT_TRUE(sex) << "no editor of the list column";
        EXPECT_EQ(sex->maxLength(), 2);
        EXPECT_EQ(sex->toolTip(), QStringLiteral("性别(字符型，限制长度2个字)"));
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("Li Hua"));
        sex->setFocus();
        // Typed as an input method gives it: one key event with the text.
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("女"));
        QApplication::sendEvent(sex, &typed);
        scope.prompter->clear();
        QTest::mouseClick(run.workbench->tpForm_btn_ok, Qt::LeftButton);
        EXPECT_TRUE(contentXml(bid, QStringLiteral("N0601")).contains(QStringLiteral("<ZDZ>女</ZDZ>")));
    }

    // --- the HTML form: saved empty the check names it, then filled -----------
    QWebEngineView* form = nullptr;
    const auto formShown = [&] { return (form = run.formView()) != nullptr; };
    {
        run.clickNode(run.leaf(QStringLiteral("一、投标函")));
        ASSERT_TRUE(orlinderoad::waitUntil(formShown));
        ASSERT_TRUE(suite::test::waitJs(form, QStringLiteral("document.getElementsByName('C03').length > 0")));
        const int doneBefore = run.main->state().content.ContentDone;
        QTest::mouseClick(run.workbench->tpForm_btn_ok, Qt::LeftButton);
        EXPECT_EQ(run.main->state().content.ContentDone, doneBefore) << "the progress counts the empty form";
        EXPECT_TRUE(runCheck(run, scope.prompter).contains(QStringLiteral("一、投标函|第一标段 路灯|投标函|内容缺录")))
            << "an empty form counts as answered";
        run.clickNode(run.leaf(QStringLiteral("一、投标函")));
        ASSERT_TRUE(orlinderoad::waitUntil(formShown));
        ASSERT_TRUE(suite::test::waitJs(form, QStringLiteral("document.getElementsByName('C03').length > 0")));
        suite::test::js(form, QStringLiteral(
            "(function(){var v={C01:'示例照明科技有限公司',C02:'30日历天',C03:'1280000.50'};for(var k in v){"
            "var e=document.getElementsByName(k)[0];e.value=v[k];e.dispatchEvent(new Event('input',{bubbles:true}));"
            "e.dispatchEvent(new Event('change',{bubbles:true}));}return true;})()"));
        scope.prompter->clear();
        QTest::mouseClick(run.workbench->tpForm_btn_ok, Qt::LeftButton);
        suite::test::deliverQueued();
        EXPECT_TRUE(said(scope.prompter).isEmpty()) << said(scope.prompter).join('|').toStdString();
    }

    // --- the power of attorney's text ------------------------------------------
    {
        run.clickNode(run.leaf(QStringLiteral("二、授权委托书")));
        auto* memo = run.workbench->tp_form->findChild<QPlainTextEdit*>();
        ASSERT_NE(memo, nullptr);
        memo->setPlainText(QStringLiteral("本授权委托书声明：我方授权王工为代理人参加本项目投标。"));
        QTest::mouseClick(run.workbench->tpForm_btn_ok, Qt::LeftButton);
    }

    // --- a Word file imported for the technical chapter -------------------------
    if (suite::test::haveChecker(QStringLiteral("soffice"))) {
        OfficeProbeRun probe;
        run.main->SetOfficeProbe(&probe);
        probe.startProbe(suite::test::stageDir() + QStringLiteral("/plugs/tempHestrin.doc"));
        const QString doc = file(QStringLiteral("技术方案.doc"));
        ASSERT_TRUE(QFile::copy(suite::test::stageDir() + QStringLiteral("/tool/Hestrin/temp.doc"), doc));
        ASSERT_NO_FATAL_FAILURE(orlinderoad::importWordOnItsPage(run, scope.prompter, probe, QStringLiteral("第七章 技术方案"),
                                                                 QStringLiteral("N0701"), doc));

        // --- nothing left for the check; the tree and the two displays agree -----
        const QStringList clean = runCheck(run, scope.prompter);
        EXPECT_TRUE(clean.isEmpty()) << clean.join('\n').toStdString();
        QStringList unticked;
        for (QTreeWidgetItemIterator it(run.tree()); *it; ++it)
            if ((*it)->childCount() == 0 && content::nodeMark(*it, bid.gWorkDir).imageIndex != content::checks::kFilledImage)
                unticked << (*it)->text(0);
        EXPECT_TRUE(unticked.isEmpty()) << unticked.join(',').toStdString();
        run.main->actSave->trigger();
        EXPECT_EQ(run.main->bt1_lab_jdtxx->text(), QStringLiteral("文件编制进度：100%"));
        EXPECT_EQ(run.main->RzProgressStatus1->value(), run.main->RzProgressStatus1->maximum()) << "after the save";

        // --- 生成标书 ---------------------------------------------------------------
        scope.prompter->defaultAnswer = platform::Prompter::Answer::Yes;
        scope.prompter->clear();
        // The generation page's bar moves with the parts, not only its text.
        QList<int> barValues;
        QProgressBar* bar = run.main->findChild<QProgressBar*>(QStringLiteral("tbwj_ProgressBar"));
        ASSERT_NE(bar, nullptr);
        const QMetaObject::Connection watch = QObject::connect(bar, &QProgressBar::valueChanged, bar,
            [&](int value) { barValues << value * 100 / std::max(1, bar->maximum()); });
        run.main->actPdf->trigger();
        QObject::disconnect(watch);
        const docgen::pdf::BidPdfOutputs& out = run.main->FBidPdfOutputs;
        ASSERT_FALSE(out.tbwjStrList.isEmpty()) << run.messages().join('|').toStdString();
        QStringList went;
        bool between = false;
        for (int v : barValues) {
            went << QString::number(v);
            between = between || (v > 0 && v < 100);
        }
        EXPECT_TRUE(between && barValues.contains(100)) << "the bar went " << went.join(',').toStdString();
        EXPECT_EQ(run.main->RzProgressStatus1->value(), run.main->RzProgressStatus1->maximum()) << "after the generation";
        EXPECT_EQ(run.main->bt1_lab_jdtxx->text(), QStringLiteral("文件编制进度：100%"));
        const QString bidPdf = bid.gPdfOutputDir + QLatin1Char('/') + out.tbwjStrList.front() + QStringLiteral(".pdf");
        // Left for a person to look at, as the other roads leave their pictures.
        QFile::remove(QStringLiteral(ROADS_SHOT_DIR "/bid-content-road.pdf"));
        QFile::copy(bidPdf, QStringLiteral(ROADS_SHOT_DIR "/bid-content-road.pdf"));
        checkBidPdf(bidPdf);

        // --- 导出文件: sealed, encrypted, and read from outside -----------------
        if (const QString tool = exportroad::missingTool(); !tool.isEmpty()) {
            GTEST_LOG_(INFO) << "the export is not read: " << tool.toStdString() << " is not installed";
        } else {
            run.main->UpdateActions();
            ASSERT_TRUE(run.main->actExport->isEnabled()) << run.main->actExport->statusTip().toStdString();
            scope.prompter->clear();
            scope.prompter->queuePath(target.path());
            run.main->actExport->trigger();
            ASSERT_TRUE(orlinderoad::waitUntil([&] { return !run.main->isLocked(); }, 240000));
            const QString dir = target.path() + QStringLiteral("/城区照明改造货物采购") + bidcontent::kLot1;
            const QString bidName = QStringLiteral("示例照明科技有限公司_DUN-ZB-2027-0007");
            EXPECT_EQ(run.main->RzStatusPane4->text(), QStringLiteral("文件导出完成:") + QDir::toNativeSeparators(dir))
                << said(scope.prompter).join('|').toStdString();
            EXPECT_EQ(sealed.sealToolRuns(), 1);
            QStringList printables;
            for (const QString& f : exportroad::filesBelow(dir))
                if (!f.contains(QLatin1Char('/')) && f.endsWith(QStringLiteral(".pdf")))
                    printables << dir + QLatin1Char('/') + f;
            ASSERT_EQ(printables.size(), 1) << exportroad::filesBelow(target.path()).join('|').toStdString();
            exportroad::checkExportedBid({dir, dir + QLatin1Char('/') + bidName + QStringLiteral(".file"),
                                          dir + QStringLiteral("/备份/") + bidName + QStringLiteral(".bin"), printables},
                                         {QStringLiteral("MX-120"), QStringLiteral("License")});
        }
    }
    run.end();
    // What the program wrote for itself went with it.
    const QStringList left = orlinderoad::privateTempLeft();
    EXPECT_TRUE(left.isEmpty()) << left.join('\n').toStdString();
}

// A bill item whose tender database does not open: the page says so, and
// neither the save nor the tree nor the check take it for answered.
TEST_F(BidContentRoad, ABillItemWhoseDatabaseDoesNotOpenStaysUnanswered)
{
    const QString damaged = packages.file(QStringLiteral("清单损坏.egp"));
    ASSERT_TRUE(bidcontent::writeTender(damaged, wordTemplate(), keys(), QByteArrayLiteral("not a database")));
    OrlindeRun run(damaged, scope.prompter);
    opensave::OpenBidState& bid = run.main->openBid();
    ASSERT_TRUE(bid.gTenderOpen) << run.messages().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(run.tickLot(bidcontent::kLot1));
    run.main->actTbnr->trigger();
    ASSERT_NE(run.workbench, nullptr);

    // The bill page opens from the content list's 编辑内容.
    const QString link = QStringLiteral("abjnr_D08_") + bidcontent::kLot1;
    QWebEngineView* list = run.showTopList(QStringLiteral("document.getElementById('%1') !== null").arg(link));
    ASSERT_NE(list, nullptr);
    scope.prompter->clear();
    suite::test::js(list, QStringLiteral("document.getElementById('%1').click(); true").arg(link));
    ASSERT_TRUE(orlinderoad::waitUntil([&] { return !said(scope.prompter).isEmpty(); }, suite::test::kPatienceMs)) << run.pageShown().toStdString();
    EXPECT_EQ(said(scope.prompter), QStringList{QStringLiteral("连接数据库出错！不能打开文件！")});
    EXPECT_TRUE(orlinderoad::waitUntil([&] { return run.pageShown() == QLatin1String("tp_sdb"); }, suite::test::kPatienceMs)) << run.pageShown().toStdString();
    // Leaving the page saves it; then the bid is saved.
    run.clickNode(run.leaf(QStringLiteral("第三章 资格证明")));
    run.main->actSave->trigger();
    EXPECT_EQ(contentXml(bid, QStringLiteral("N0801")).count(QStringLiteral("<NRLB>17</NRLB>")), 1)
        << contentXml(bid, QStringLiteral("N0801")).toStdString();
    EXPECT_NE(content::nodeMark(run.leaf(QStringLiteral("第八章 工程量清单")), bid.gWorkDir).imageIndex,
              content::checks::kFilledImage);
    const QStringList found = runCheck(run, scope.prompter);
    EXPECT_TRUE(found.contains(QStringLiteral("第八章 工程量清单|第一标段 路灯|工程量清单|未录入"))) << found.join('\n').toStdString();
    run.end();
}
