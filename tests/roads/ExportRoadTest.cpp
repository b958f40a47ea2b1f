// The shipped sample tender exported as a bidder exports it, on the real
// windows: opened, its lot ticked, the items 检验数据 lists answered, the
// check clean (on the export page's road also a picture loaded, a JPG
// added beside a PDF, the row table's rates and product and the Word letter
// entered over the sample's own answers, the printed bid then holding the
// entered product and rates, the imported letter's text, the HTML form's
// text and both pictures at a readable size), then
//  - the export page (导出标书): the part PDFs made, the whole bid sealed
//    with the USB key (the Gossamy seal tool's own form, driven offscreen
//    by sealtool-run with the sample bidder's token), the self-check table
//    opened, 加密并导出文件 into a folder;
//  - the PDF tab's 生成标书 and the menu's 生成标书 and 导出文件, with the
//    answers that used to end in silence (取消 in the certificate choice,
//    否 to sealing again and to generating again) and an export folder
//    that cannot take the bid; both pack the whole bid as the export page
//    does, its anonymous part (the template form 技术偏离说明, typed with
//    "&", "<" and ">") included, and after an export the menu's 导出文件 is
//    closed until the bid is saved and generated again.
// Each exported bid file is read with outside tools only: pdftotext, qpdf,
// pdfsig on the printable copies, unzip, openssl cms -decrypt of the agency's
// and the server's key shares with the keys the build made for the sample,
// openssl enc -d of the pieces, md5sum against the digest record's MD5VALUE.
//
// The answers are one step (orlinderoad::answerTheSample, shared with the
// key roads of ExportTrustRoadTest) so further items of the sample join the
// same roads.
#include "ExportRoadSupport.h"

#include "model/NodeWalk.h"
#include "platform/FolderSpace.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QRegularExpression>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

using orlinderoad::OrlindeRun;
using orlinderoad::said;
using orlinderoad::waitUntil;
using exportroad::clickPageButton;
using exportroad::waitForMessage;
using suite::test::js;
using suite::test::readFile;
using suite::test::runTool;
using suite::test::waitJs;

namespace {

const QString kExportDir = QStringLiteral("市政道路照明设备采购项目B0000000000000000000000000000001");
const QString kBidName = QStringLiteral("示例照明科技有限公司_DUN-ZB-2026-0042");
const QString kLot1 = orlinderoad::kSampleLot;

class SampleExportRoad : public orlinderoad::SampleTenderRoad {
protected:
    void SetUp() override
    {
        SampleTenderRoad::SetUp();
        if (const QString tool = exportroad::missingTool(); !tool.isEmpty())
            SUITE_MISSING_PIECE("outside tool not installed: " + tool.toStdString());
        if (!suite::test::haveTool(QStringLiteral("soffice")))
            SUITE_MISSING_PIECE("soffice is not installed (the office converts the sample's Word answer)");
        ASSERT_NO_FATAL_FAILURE(sealed.prepare(scope.prompter));
    }

    std::unique_ptr<OrlindeRun> start() { return sealed.start(package, scope.prompter); }
    int sealToolRuns() const { return sealed.sealToolRuns(); }

    // A picture for 售后服务 and a JPG beside the PDF of 资格证明文件 (its
    // converted PDF dropped by 重新编辑), both of the first lot, each
    // confirmed on its form page.
    void answerPictures(OrlindeRun& run)
    {
        const auto picture = [&](const QString& name, QSize size, QColor colour) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(colour);
            const QString path = packages.file(name);
            EXPECT_TRUE(image.save(path));
            return path;
        };
        const auto answer = [&](const QString& directory, const QString& item, const QString& button, const QString& file) {
            run.clickNode(run.leaf(directory));
            // An answer already converted shows its PDF first: 重新编辑.
            if (run.pageShown() == QLatin1String("tp_nrlb2"))
                QTest::mouseClick(run.workbench->tpnrlb2_btn_cxbj, Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return run.pageShown() == QLatin1String("tp_form"); }, suite::test::kPatienceMs))
                << directory.toStdString() << " shows " << run.pageShown().toStdString();
            QGroupBox* holder = orlinderoad::group(run, item);
            ASSERT_NE(holder, nullptr) << item.toStdString();
            QPushButton* add = orlinderoad::buttonIn(holder, button);
            ASSERT_NE(add, nullptr) << button.toStdString();
            scope.prompter->clear();
            scope.prompter->queuePath(file);
            QTest::mouseClick(add, Qt::LeftButton);
            QTest::mouseClick(run.workbench->tpForm_btn_ok, Qt::LeftButton);
            EXPECT_TRUE(said(scope.prompter).isEmpty()) << said(scope.prompter).join(QLatin1Char('|')).toStdString();
        };
        ASSERT_NO_FATAL_FAILURE(answer(QStringLiteral("售后服务"), QStringLiteral("售后服务承诺"), QStringLiteral("载入图片"),
                                       picture(QStringLiteral("服务网点.jpg"), {900, 600}, QColor(40, 120, 200))));
        ASSERT_NO_FATAL_FAILURE(answer(QStringLiteral("资格证明文件"), QStringLiteral("营业执照"), QStringLiteral("添加文件"),
                                       picture(QStringLiteral("营业执照正本.jpg"), {1000, 700}, QColor(200, 160, 40))));
    }

    // The sample's answers of the row table (分项报价明细) and the Word item
    // (投标函) entered again on their pages, other than the sample brings
    // them: a rate per sub-section and another model chosen with 选择商品,
    // 确认修改; a Word file of the bidder's imported with 导入投标文件.
    void answerRowTableAndWord(OrlindeRun& run)
    {
        ASSERT_NO_FATAL_FAILURE(orlinderoad::answerRowTable(run, QStringLiteral("分项报价明细"),
                                                            {kRates[0], kRates[1]}, kModel));
        scope.prompter->clear();
        QTest::mouseClick(run.workbench->tpForm_btn_ok, Qt::LeftButton);
        EXPECT_TRUE(said(scope.prompter).isEmpty()) << said(scope.prompter).join(QLatin1Char('|')).toStdString();
        const QString doc = packages.file(QStringLiteral("投标函.doc"));
        ASSERT_TRUE(QFile::copy(suite::test::stageDir() + QStringLiteral("/tool/Hestrin/temp.doc"), doc));
        ASSERT_NO_FATAL_FAILURE(orlinderoad::importWordOnItsPage(run, scope.prompter, sealed.probe, QStringLiteral("投标函"),
                                                                 QStringLiteral("N01"), doc));
    }
    // What answerRowTableAndWord enters (the sample brings MX-120 at 5 and 8
    // and a letter "…我方愿按招标文件的要求参加投标。").
    inline static const QString kModel = QStringLiteral("MX-150");
    inline static const QString kRates[2] = {QStringLiteral("6"), QStringLiteral("9")};
    inline static const QString kWordText = QStringLiteral("转换测试文档");
    inline static const QString kSampleWordText = QStringLiteral("我方愿按招标文件的要求参加投标");

    // What the bidder entered, as the printed whole bid shows it: the row
    // table's product by name and its rate per sub-section, the imported
    // letter's text in place of the sample's, the HTML form's text, both
    // pictures at a readable size.
    static void checkAnswersPrinted(const QString& pdf)
    {
        const QString text = QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).out);
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("LED路灯\\s+120\\s+%1\\s+%2\\s+%3")
                                                         .arg(kRates[0], kRates[1], QRegularExpression::escape(kModel)))))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("LED路灯\\s+120\\s+5\\s+8\\s+MX-120"))))
            << "the sample's own row is printed";
        EXPECT_TRUE(text.contains(kWordText)) << "the imported letter";
        EXPECT_FALSE(text.contains(kSampleWordText)) << "the sample's own letter is printed";
        EXPECT_FALSE(text.contains(QStringLiteral("M01"))) << "a model's ID printed";
        EXPECT_TRUE(text.contains(QStringLiteral("24小时到场"))) << "the form's text in place of its box";
        const QList<orlinderoad::PdfImage> images = orlinderoad::pdfImages(pdf);
        for (const QSize size : {QSize(900, 600), QSize(1000, 700)}) {
            const auto found = std::find_if(images.cbegin(), images.cend(), [&](const orlinderoad::PdfImage& i) {
                return i.width == size.width() && i.height == size.height();
            });
            ASSERT_NE(found, images.cend()) << size.width() << "x" << size.height() << " is not in the bid";
            EXPECT_GE(found->widthPt, 150.0) << size.width() << "x" << size.height();
        }
    }

    static QStringList filesBelow(const QString& dir) { return exportroad::filesBelow(dir); }

    // The bid file and its printable copies, read from outside; the Word
    // answer's text among the whole bid's.
    static void checkExportedBid(const exportroad::ExportedBid& e, const QString& wordText = QStringLiteral("致招标人"))
    {
        exportroad::checkExportedBid(e, {QStringLiteral("投标函"), wordText});
    }

    // Closing the main window after an export asks to save the bid.
    void expectCloseAsksToSave(OrlindeRun& run)
    {
        scope.prompter->clear();
        run.end();
        EXPECT_TRUE(said(scope.prompter).contains(QStringLiteral("投标内容已经被改动，您确定要保存吗？")))
            << said(scope.prompter).join(QLatin1Char('|')).toStdString();
    }

    // The sample's own answer of its anonymous part, and what the bidder
    // types there on the PDF tab's and the menu's roads.
    inline static const QString kSampleDeviation = QStringLiteral("无<正偏离>");
    inline static const QString kTypedDeviation = QStringLiteral("A&B<C>");

    exportroad::SealedExport sealed;
    suite::test::ScratchDir target;
};

} // namespace

TEST_F(SampleExportRoad, TheExportPageFromOpenToAVerifiedBidFile)
{
    exportroad::Answerer answers;
    auto run = start();
    ASSERT_NO_FATAL_FAILURE(orlinderoad::answerTheSample(*run, scope.prompter, packages.path()));
    ASSERT_NO_FATAL_FAILURE(answerPictures(*run));
    ASSERT_NO_FATAL_FAILURE(answerRowTableAndWord(*run));
    // Nothing left for the check after them.
    const QStringList findings = orlinderoad::runCheck(*run, scope.prompter);
    ASSERT_TRUE(findings.isEmpty()) << findings.join(QLatin1Char('\n')).toStdString();
    opensave::OpenBidState& bid = run->main->openBid();

    // 导出标书: the page of the chosen lot, its whole bid and anonymous part.
    ASSERT_TRUE(waitUntil([&] { return run->main->act_wjdc->isEnabled(); }, suite::test::kPatienceMs))
        << "the page stays closed: " << run->main->state().content.ContentDone << " of "
        << run->main->state().content.ContentTotal;
    run->main->act_wjdc->trigger();
    ASSERT_TRUE(waitJs(run->main->wjdc_HtPanel, QStringLiteral("!!document.getElementById('btn_daochu')")))
        << "the page is blank";
    EXPECT_EQ(js(run->main->wjdc_HtPanel, QStringLiteral("document.getElementById('btn_daochu').disabled")).toBool(), true);
    EXPECT_EQ(js(run->main->wjdc_HtPanel,
                 QStringLiteral("document.getElementById('btn_daochu').getAttribute('BID')")).toString(),
              kLot1);
    EXPECT_TRUE(js(run->main->wjdc_HtPanel, QStringLiteral("!!document.getElementById('btn_psxdw_axmdc')")).toBool())
        << "the self-check table is offered";
    EXPECT_TRUE(bid.HasNonPricePart && bid.HasAnonymousPart && !bid.HasPricePart);

    // 生成PDF文件 for both parts.
    for (const QString& part : {QStringLiteral("axmdc"), QStringLiteral("axmdc_ab")}) {
        SCOPED_TRACE(part.toStdString());
        scope.prompter->clear();
        clickPageButton(*run, QStringLiteral("btn_shengcheng_") + part);
        ASSERT_TRUE(waitForMessage(scope.prompter, QStringLiteral("生成成功！")))
            << run->messages().join(QLatin1Char('|')).toStdString();
    }

    // 签章 of the whole bid with the USB key; a first run of the tool that
    // places no seal is answered 否 and says so.
    suite::test::writeFile(sealed.refuseSeal, "");
    scope.prompter->clear();
    scope.prompter->queueAnswer(platform::Prompter::Answer::No);
    clickPageButton(*run, QStringLiteral("btn_qianzhang_axmdc"));
    ASSERT_TRUE(waitForMessage(scope.prompter, QStringLiteral("没有完成签章：投标PDF文件未签章，投标文件不能导出。"), 0, suite::test::kPatienceMs))
        << said(scope.prompter).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(said(scope.prompter).front(), QStringLiteral("您盖章失败(未完成签章)，是否重新签章？"));
    EXPECT_TRUE(js(run->main->wjdc_HtPanel, QStringLiteral("document.getElementById('btn_daochu').disabled")).toBool());
    QFile::remove(sealed.refuseSeal);
    const int before = sealToolRuns();
    clickPageButton(*run, QStringLiteral("btn_qianzhang_axmdc"));
    ASSERT_TRUE(waitJs(run->main->wjdc_HtPanel, QStringLiteral("!document.getElementById('btn_daochu').disabled"), 120000))
        << said(scope.prompter).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(sealToolRuns(), before + 1);
    EXPECT_TRUE(waitJs(run->main->wjdc_HtPanel, QStringLiteral("!!document.getElementById('img_axmdb_qz')")));

    // 评分自查表 opened once, then 加密并导出文件.
    clickPageButton(*run, QStringLiteral("btn_psxdw_axmdc"));
    ASSERT_TRUE(waitUntil([&] { return answers.seen.contains(QStringLiteral("评分自查表")) && !run->main->isLocked(); }));
    scope.prompter->clear();
    scope.prompter->queuePath(target.path());
    clickPageButton(*run, QStringLiteral("btn_daochu"));
    ASSERT_TRUE(waitForMessage(scope.prompter, QStringLiteral("导出成功！")))
        << said(scope.prompter).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(answers.seen.contains(QStringLiteral("签章证书选择")));
    EXPECT_TRUE(answers.seen.contains(QStringLiteral("加密证书选择")));
    EXPECT_EQ(run->main->RzStatusPane4->text(), QStringLiteral("文件导出完成:") + target.path() + QLatin1Char('/') + kExportDir);
    EXPECT_TRUE(waitJs(run->main->wjdc_HtPanel,
                       QStringLiteral("document.getElementById('veljk_dclj').innerText.indexOf('文件导出路径：') >= 0")));
    // The page after the export, for a person to look at.
    run->main->grab().save(QStringLiteral(ROADS_SHOT_DIR "/orlinde-export-page.png"));

    const QString dir = target.path() + QLatin1Char('/') + kExportDir;
    QStringList laidOut{kBidName + QStringLiteral(".file"), QStringLiteral("投标文件暗标部分（供打印）.pdf"),
                        QStringLiteral("投标文件（供打印）.pdf"), QStringLiteral("备份/") + kBidName + QStringLiteral(".bin"),
                        QStringLiteral("备份/投标文件暗标部分（供打印）.pdf"), QStringLiteral("备份/投标文件（供打印）.pdf")};
    laidOut.sort();
    EXPECT_EQ(filesBelow(dir), laidOut);
    exportroad::checkExportedBid({dir, dir + QLatin1Char('/') + kBidName + QStringLiteral(".file"),
                                  dir + QStringLiteral("/备份/") + kBidName + QStringLiteral(".bin"),
                                  {dir + QStringLiteral("/投标文件（供打印）.pdf"),
                                   dir + QStringLiteral("/投标文件暗标部分（供打印）.pdf")}},
                                 {QStringLiteral("投标函"), kWordText}, exportroad::sampleBidder(), {kSampleDeviation});
    checkAnswersPrinted(dir + QStringLiteral("/投标文件（供打印）.pdf"));

    // The export's entries came and went: the bid counts as changed.
    EXPECT_TRUE(run->main->ContentChanged());

    // 加密并导出文件 once more into the same folder: the changed bid is saved
    // first, then 覆盖提示 names the earlier bid file, and 否 leaves it as
    // it was.
    const QString file = dir + QLatin1Char('/') + kBidName + QStringLiteral(".file");
    const QString earlier = enctest::md5sumOf(file);
    scope.prompter->clear();
    scope.prompter->queuePath(target.path());
    scope.prompter->queueAnswer(platform::Prompter::Answer::No);
    clickPageButton(*run, QStringLiteral("btn_daochu"));
    ASSERT_TRUE(waitUntil([&] { return !said(scope.prompter).isEmpty() && !run->main->isLocked(); }));
    EXPECT_EQ(said(scope.prompter),
              QStringList{QStringLiteral("文件\"") + QDir::toNativeSeparators(file) + QStringLiteral("\"已经存在，您确定要覆盖此文件吗？")});
    EXPECT_EQ(enctest::md5sumOf(file), earlier);
    EXPECT_FALSE(run->main->ContentChanged());
    scope.prompter->clear();
    run->end();
    EXPECT_FALSE(said(scope.prompter).contains(QStringLiteral("投标内容已经被改动，您确定要保存吗？")));
}

TEST_F(SampleExportRoad, TheGenerateButtonsAndTheMenuSayWhatTheyDid)
{
    exportroad::Answerer answers;
    auto run = start();
    ASSERT_NO_FATAL_FAILURE(orlinderoad::answerTheSample(*run, scope.prompter, packages.path()));
    ASSERT_NO_FATAL_FAILURE(orlinderoad::answerDeviationForm(*run, scope.prompter, kTypedDeviation));
    run->main->asbtn_dctbwj->click();
    ASSERT_EQ(run->main->pcMain->currentWidget(), run->main->tsTbPdf);

    // A folder the bidder cannot write to is refused before anything is made.
    run->main->tbwj_edtSavePath1->setText(target.path());
    platform::folderfault::failNextProbe(EACCES);
    scope.prompter->clear();
    run->main->tbwj_btnCreatePDF->click();
    ASSERT_EQ(said(scope.prompter).size(), 1);
    EXPECT_TRUE(said(scope.prompter).front().startsWith(QStringLiteral("不能在所选目录中保存投标文件：没有写入权限。")))
        << said(scope.prompter).front().toStdString();
    EXPECT_TRUE(run->main->FBidPdfOutputs.tbwjStrList.isEmpty()) << "nothing generated";

    // 取消 in the certificate choice: generated, but nothing sealed or exported.
    answers.cancelSourceDialog = true;
    scope.prompter->clear();
    run->main->tbwj_btnCreatePDF->click();
    ASSERT_TRUE(waitUntil([&] { return !run->main->isLocked(); }, 240000));
    EXPECT_TRUE(answers.seen.contains(QStringLiteral("请选择:取消")));
    EXPECT_EQ(sealToolRuns(), 0) << "no seal tool started";
    EXPECT_EQ(run->main->RzStatusPane4->text(), QStringLiteral("没有选择证书， 不能导出投标文件！"));
    EXPECT_EQ(run->main->tbwj_pageCon->currentWidget(), run->main->tbwj_tsInfo);
    EXPECT_TRUE(filesBelow(target.path()).isEmpty());

    // 确定: sealed, packed, encrypted, verified into the folder; the whole
    // bid and its anonymous part, which is not sealed.
    answers.cancelSourceDialog = false;
    scope.prompter->clear();
    run->main->tbwj_btnCreatePDF->click();
    ASSERT_TRUE(waitUntil([&] { return !run->main->isLocked(); }, 240000));
    EXPECT_EQ(run->main->tbwj_pageCon->currentWidget(), run->main->tbwj_tsComplete)
        << said(scope.prompter).join(QLatin1Char('|')).toStdString() << run->main->RzStatusPane4->text().toStdString();
    EXPECT_EQ(sealToolRuns(), 1);
    const QString dir = target.path() + QLatin1Char('/') + kExportDir;
    const QString file = dir + QLatin1Char('/') + kBidName + QStringLiteral(".file");
    const QString package = dir + QStringLiteral("/备份/") + kBidName + QStringLiteral(".bin");
    const QStringList printables{dir + QStringLiteral("/投标文件（供打印）-投标PDF文件.pdf"),
                                 dir + QStringLiteral("/投标文件（供打印）-暗标部分.pdf")};
    ASSERT_TRUE(QFileInfo::exists(file)) << filesBelow(target.path()).join(QLatin1Char('|')).toStdString();
    for (const QString& p : printables)
        EXPECT_TRUE(QFileInfo::exists(p)) << filesBelow(dir).join(QLatin1Char('|')).toStdString();
    exportroad::checkExportedBid({dir, file, package, printables}, {QStringLiteral("投标函"), QStringLiteral("致招标人")},
                                 exportroad::sampleBidder(), {kTypedDeviation});
    EXPECT_TRUE(run->main->ContentChanged()) << "the export's entries came and went";

    // 操作 → 生成标书, then again: 否 keeps the PDFs and says so.
    scope.prompter->defaultAnswer = platform::Prompter::Answer::Yes;
    run->main->actPdf->trigger();
    ASSERT_FALSE(run->main->FBidPdfOutputs.tbwjStrList.isEmpty());
    QStringList listed;
    for (int i = 0; i < run->main->tbwjFileListBox->count(); ++i)
        listed << run->main->tbwjFileListBox->item(i)->text();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("投标PDF文件"), QStringLiteral("暗标部分")}));
    scope.prompter->clear();
    scope.prompter->queueAnswer(platform::Prompter::Answer::No);
    run->main->actPdf->trigger();
    EXPECT_EQ(said(scope.prompter), QStringList{QStringLiteral("您已经生成投标文件，是否重新生成？")});
    EXPECT_EQ(run->main->RzStatusPane4->text(), QStringLiteral("没有重新生成：投标文件仍是上次生成的PDF文件。"));
    EXPECT_EQ(run->main->pcMain->currentWidget(), run->main->tsTbwj);

    // 操作 → 导出文件: the same complete bid. The earlier file is replaced
    // after 覆盖提示; then the action stays closed until 保存 and 生成标书.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        run->main->UpdateActions();
        ASSERT_TRUE(run->main->actExport->isEnabled()) << run->main->actExport->statusTip().toStdString();
        const QString earlier = enctest::md5sumOf(file);
        scope.prompter->clear();
        scope.prompter->queuePath(target.path());
        scope.prompter->queueAnswer(platform::Prompter::Answer::Yes);   // the earlier file is replaced
        run->main->actExport->trigger();
        ASSERT_TRUE(waitUntil([&] { return !run->main->isLocked(); }, 240000));
        EXPECT_EQ(run->main->RzStatusPane4->text(), QStringLiteral("文件导出完成:") + QDir::toNativeSeparators(dir))
            << said(scope.prompter).join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(said(scope.prompter).value(0),
                  QStringLiteral("文件\"") + QDir::toNativeSeparators(file) + QStringLiteral("\"已经存在，您确定要覆盖此文件吗？"));
        EXPECT_NE(enctest::md5sumOf(file), earlier);
        exportroad::checkExportedBid({dir, file, package, printables}, {QStringLiteral("投标函"), QStringLiteral("致招标人")},
                                     exportroad::sampleBidder(), {kTypedDeviation});
        EXPECT_TRUE(run->main->ContentChanged());
        run->main->UpdateActions();
        EXPECT_FALSE(run->main->actExport->isEnabled());
        run->main->tellWhyExportIsClosed();
        EXPECT_EQ(run->main->RzStatusPane4->text(),
                  QStringLiteral("导出文件暂不可用：生成标书后投标内容有修改，请保存并重新执行“生成标书”后再导出文件。"));
        if (round == 2)
            break;
        // 保存: still closed, the PDFs belong to the bid before the save.
        QTest::mouseClick(run->main->bt1_btn_bc, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !run->main->isLocked() && !run->main->ContentChanged(); }));
        run->main->UpdateActions();
        EXPECT_FALSE(run->main->actExport->isEnabled());
        run->main->tellWhyExportIsClosed();
        EXPECT_EQ(run->main->RzStatusPane4->text(),
                  QStringLiteral("导出文件暂不可用：生成标书后投标内容又保存过，请重新执行“生成标书”后再导出文件。"));
        run->main->actPdf->trigger();
        ASSERT_TRUE(waitUntil([&] { return !run->main->isLocked(); }, 240000));
    }
    EXPECT_EQ(sealToolRuns(), 3);
    expectCloseAsksToSave(*run);
}
