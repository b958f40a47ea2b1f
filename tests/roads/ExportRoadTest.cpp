// The shipped sample tender exported as a bidder exports it, on the real
// windows: opened, its lot ticked, the items 检验数据 lists answered, the
// check clean, then
//  - the export page (导出标书): the part PDFs made, the whole bid sealed
//    with the USB key (the Gossamy seal tool's own form, driven offscreen
//    by sealtool-run with the sample bidder's token), the self-check table
//    opened, 加密并导出文件 into a folder;
//  - the PDF tab's 生成标书 and the menu's 生成标书 and 导出文件, with the
//    answers that used to end in silence (取消 in the certificate choice,
//    否 to sealing again and to generating again) and an export folder
//    that cannot take the bid.
// Each exported bid file is read with outside tools only: pdftotext, qpdf,
// pdfsig on the printable copies, unzip, openssl cms -decrypt of the agency's
// and the server's key shares with the keys the build made for the sample,
// openssl enc -d of the pieces, md5sum against the digest record's MD5VALUE.
//
// The answers are one step (answerTheSample) so further items of the
// sample join the same roads.
#include "OrlindeRoadSupport.h"

#include "common/OfficeProbe.h"
#include "export/EncProvider.h"
#include "export/PackageRecords.h"
#include "export/forms/CaForms.h"
#include "export/forms/frmExportMsg.h"
#include "export/forms/frmXuanZeZhengShu.h"
#include "export/forms/frmXuanZeZhengShu3.h"
#include "model/NodeWalk.h"
#include "platform/FolderSpace.h"
#include "platform/SettingsStore.h"
#include "platform/seal/ComponentRegistry.h"
#include "shell/UnitPFGL_HtmlMain.h"
#include "tests/export/EncFixtures.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cerrno>

using orlinderoad::OrlindeRun;
using orlinderoad::said;
using orlinderoad::waitUntil;
using suite::test::js;
using suite::test::readFile;
using suite::test::runTool;
using suite::test::waitJs;

namespace {

const QString kPin = QStringLiteral("1234");   // the sample bidder's token
const QString kPki = QStringLiteral(SAMPLE_PKI_DIR);
const QString kExportDir = QStringLiteral("市政道路照明设备采购项目B0000000000000000000000000000001");
const QString kBidName = QStringLiteral("示例照明科技有限公司_DUN-ZB-2026-0042");
const QString kLot1 = QStringLiteral("B0000000000000000000000000000001");

// The windows a bidder answers during an export, answered as the bidder
// does: the USB key in the certificate choices, the PIN, the first key of
// a list; the self-check table and the success window closed. What was
// answered is kept, in order.
class Answerer {
public:
    bool cancelSourceDialog = false;   // 取消 in the PDF tab's certificate choice
    QStringList seen;

    Answerer()
    {
        m_timer.setInterval(40);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }

private:
    void answer()
    {
        // The modal window on top; on a window system the stack may name
        // another while a dialog is up, so the visible dialogs count too.
        QList<QWidget*> candidates{QApplication::activeModalWidget()};
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(top))
                candidates << top;
        for (QWidget* w : candidates)
            if (w && w->isVisible() && answerOne(w))
                return;
    }

    bool answerOne(QWidget* w)
    {
        if (auto* d = qobject_cast<TfrmXuanZeZhengShu3*>(w)) {
            seen << (d->FLX == 1 ? QStringLiteral("签章证书选择") : QStringLiteral("加密证书选择"));
            (d->FLX == 1 ? d->RBtn_ukey : d->RBtn2_ukey)->click();
            d->btn_queding->click();
        } else if (auto* d = qobject_cast<TfrmXuanZeZhengShu*>(w)) {
            seen << QStringLiteral("请选择:") + (cancelSourceDialog ? QStringLiteral("取消") : QStringLiteral("确定"));
            d->RadioBtn_ukey->setChecked(true);
            d->RadioBtn2_ukey->setChecked(true);
            (cancelSourceDialog ? d->btn_quxiao : d->btn_queding)->click();
        } else if (auto* d = qobject_cast<Tfrm_Login_Bjcaht*>(w)) {
            seen << QStringLiteral("PIN");
            d->edt_password->setText(kPin);
            d->btn_ok->click();
        } else if (auto* d = qobject_cast<TBJCA_LogFrom*>(w)) {
            seen << QStringLiteral("PIN");
            d->certPassword->setText(kPin);
            d->btn_ok->click();
        } else if (auto* d = qobject_cast<TfrmChooseCert*>(w)) {
            seen << QStringLiteral("key");
            d->btn_ok->click();
        } else if (auto* d = qobject_cast<TfrmPFGL_HtmlMain*>(w)) {
            seen << QStringLiteral("评分自查表");
            d->reject();
        } else if (auto* d = qobject_cast<TfrmExportMsg*>(w)) {
            seen << QStringLiteral("提示信息");
            d->Button2->click();
        } else {
            return false;
        }
        return true;
    }
    QTimer m_timer;
};

// One exported bid as it lies in the export folder.
struct ExportedBid {
    QString dir;                  // the export folder
    QString file;                 // the .file
    QString package;              // the plain package in 备份
    QStringList printables;       // the printable copies in the export folder
};

class SampleExportRoad : public orlinderoad::SampleTenderRoad {
protected:
    void SetUp() override
    {
        SampleTenderRoad::SetUp();
        for (const char* tool : {"openssl", "unzip", "md5sum", "pdftotext", "pdfsig", "qpdf", "base64"})
            if (!suite::test::haveTool(QString::fromLatin1(tool)))
                GTEST_SKIP() << tool << " is not installed";
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
            GTEST_SKIP() << "the office converts the sample's Word answer";
        ASSERT_TRUE(QFileInfo::exists(kPki + QStringLiteral("/token/bidder.p12"))) << "the build makes the sample's keys";
        // The USB key of the supplier, registered as the bidder registers it,
        // and the record key every writer of bid files shares.
        platform::ComponentRegistry().registerComponent(QString::fromLatin1(encpack::kGeneralClientClassId),
                                                        platform::ComponentKind::SignComponent,
                                                        kPki + QStringLiteral("/token"));
        platform::SettingsStore::currentUser().writeString(QString::fromLatin1(PackageRecords::kRecordKeySettingsPath),
                                                           QString::fromLatin1(PackageRecords::kRecordKeyValueName),
                                                           enctest::kRecordKey);
        // PINs for the token whenever it asks through the prompter.
        for (int i = 0; i < 12; ++i)
            scope.prompter->queueSecret(kPin);
    }

    // Orlinde as its main starts it, with the seal tool of the USB-key
    // route replaced by its form driven offscreen (one seal on page 1,
    // 保存); while refuseSeal exists the tool leaves the PDF unsealed.
    std::unique_ptr<OrlindeRun> start()
    {
        refuseSeal = tools.file(QStringLiteral("refuse"));
        sealRuns = tools.file(QStringLiteral("seal-runs.txt"));
        const QByteArray script =
            QStringLiteral("#!/bin/sh\necho \"$1\" >> \"%1\"\nif [ -e \"%2\" ]; then cp \"$1\" \"$2\"; exit 0; fi\n"
                           "exec \"%3\" gossamy --token \"%4\" --pin %5 --seal 0:300:300 --press save -- \"$@\"\n")
                .arg(sealRuns, refuseSeal, QStringLiteral(SEALTOOL_RUN), kPki + QStringLiteral("/token"), kPin)
                .toUtf8();
        auto run = std::make_unique<OrlindeRun>(package, scope.prompter, [&](OrlindeRun& r) {
            EXPECT_TRUE(r.replaceTool(QStringLiteral("tool/SealTool/DUNMERE/gossamy"), script));
        });
        probe.startProbe(suite::test::stageDir() + QStringLiteral("/plugs/tempHestrin.doc"));
        run->main->SetOfficeProbe(&probe);
        return run;
    }

    int sealToolRuns() const
    {
        return QString::fromUtf8(readFile(sealRuns)).count(QLatin1Char('\n'));
    }

    // The lot ticked, 投标内容 shown and every item 检验数据 lists answered.
    void answerTheSample(OrlindeRun& run)
    {
        ASSERT_TRUE(run.main->openBid().gTenderOpen) << run.messages().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(run.tickLot(kLot1));
        run.main->actTbnr->trigger();
        ASSERT_NE(run.workbench, nullptr);
        const QString proof = packages.file(QStringLiteral("业绩证明.pdf"));
        orlinderoad::writeProofPdf(proof, QStringLiteral("业绩证明"));
        ASSERT_NO_FATAL_FAILURE(orlinderoad::uploadProof(run, scope.prompter, proof));
        // The form last: its 确认修改 brings the progress up to date (the
        // upload alone leaves it behind).
        ASSERT_NO_FATAL_FAILURE(orlinderoad::answerLetterForm(run, scope.prompter));
        const QStringList findings = orlinderoad::runCheck(run, scope.prompter);
        ASSERT_TRUE(findings.isEmpty()) << findings.join(QLatin1Char('\n')).toStdString();
    }

    // The export folder's files (relative, sorted).
    static QStringList filesBelow(const QString& dir)
    {
        QStringList names;
        QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(dir).relativeFilePath(it.next());
        names.sort();
        return names;
    }

    // The bid file and its printable copies, read from outside.
    void checkExportedBid(const ExportedBid& e)
    {
        for (const QString& pdf : e.printables) {
            SCOPED_TRACE(pdf.toStdString());
            const auto check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
            EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
        }
        const QString whole = e.printables.value(0);
        const QString text = QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {whole, QStringLiteral("-")}).out);
        EXPECT_TRUE(text.contains(QStringLiteral("投标函"))) << text.left(400).toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("致招标人"))) << "the Word answer's text";
        const QString sig = QString::fromUtf8(runTool(QStringLiteral("pdfsig"), {whole}).out);
        EXPECT_EQ(sig.count(QStringLiteral("Signature is Valid.")), 1) << sig.toStdString();
        EXPECT_TRUE(sig.contains(QStringLiteral("示例照明科技有限公司"))) << "sealed with the bidder's key";

        // The pieces decrypt to the package the digest record names.
        suite::test::ScratchDir scratch;
        const enctest::OutsideRead read = enctest::readWithOutsideTools(e.file, scratch.path());
        ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
        ASSERT_EQ(read.md5Value.size(), 32) << "MDIGEST's MD5VALUE";
        EXPECT_EQ(read.joinedMd5, read.md5Value);
        EXPECT_EQ(enctest::md5sumOf(e.package), read.md5Value) << "the plain package in 备份";

        // Each key share opens with its holder's key: the platform's server,
        // the agency, the bidder.
        const enctest::ManifestView v = enctest::manifestOf(e.file, scratch.path());
        const QString users[3] = {QStringLiteral("SERVER"), QStringLiteral("DLJG"), QStringLiteral("GYS")};
        const QString keys[3] = {kPki + QStringLiteral("/server.key"), kPki + QStringLiteral("/agency.key"),
                                 kPki + QStringLiteral("/bidder.key")};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(users[i].toStdString());
            EXPECT_EQ(v.enck[i].keyUser, users[i]);
            const QString der = scratch.file(QStringLiteral("share%1.der").arg(i));
            suite::test::writeFile(der, QByteArray::fromBase64(v.enck[i].value.toLatin1()));
            const auto opened = runTool(QStringLiteral("openssl"), {QStringLiteral("cms"), QStringLiteral("-decrypt"),
                                                                    QStringLiteral("-inform"), QStringLiteral("DER"),
                                                                    QStringLiteral("-in"), der, QStringLiteral("-inkey"),
                                                                    keys[i]});
            EXPECT_EQ(opened.exitCode, 0) << opened.err.toStdString();
            EXPECT_EQ(opened.out, v.deck[i].value.toUtf8().toBase64());
        }
        // The bid file signed by the bidder: "sign" over keypublic.cer.
        const QString unzipped = scratch.file(QStringLiteral("unzipped"));
        suite::test::writeFile(scratch.file(QStringLiteral("sign.der")),
                               QByteArray::fromBase64(readFile(unzipped + QStringLiteral("/sign")).trimmed()));
        const auto verified = runTool(QStringLiteral("openssl"),
                                      {QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"),
                                       QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"),
                                       scratch.file(QStringLiteral("sign.der")), QStringLiteral("-content"),
                                       unzipped + QStringLiteral("/keypublic.cer"), QStringLiteral("-CAfile"),
                                       kPki + QStringLiteral("/bidder.pem"), QStringLiteral("-purpose"),
                                       QStringLiteral("any"), QStringLiteral("-out"), QStringLiteral("/dev/null")});
        EXPECT_EQ(verified.exitCode, 0) << verified.err.toStdString();
    }

    // Closing the main window asks nothing when the bid is as saved.
    void expectCloseAsksNothing(OrlindeRun& run)
    {
        scope.prompter->clear();
        run.end();
        EXPECT_FALSE(said(scope.prompter).contains(QStringLiteral("投标内容已经被改动，您确定要保存吗？")))
            << said(scope.prompter).join(QLatin1Char('|')).toStdString();
    }

    OfficeProbeRun probe;
    suite::test::ScratchDir tools, target;
    QString refuseSeal, sealRuns;
};

// Clicks a button of the export page once it is there and enabled.
void clickPageButton(OrlindeRun& run, const QString& id)
{
    ASSERT_TRUE(waitJs(run.main->wjdc_HtPanel,
                       QStringLiteral("(function(){var b=document.getElementById('%1');return !!window.orlinde && !!b"
                                      " && !b.disabled;})()")
                           .arg(id)))
        << id.toStdString();
    js(run.main->wjdc_HtPanel, QStringLiteral("document.getElementById('%1').click(); true").arg(id));
}

bool waitForMessage(platform::ScriptedPrompter* prompter, const QString& text, int ms = 240000)
{
    return waitUntil([&] { return said(prompter).contains(text); }, ms);
}

} // namespace

TEST_F(SampleExportRoad, TheExportPageFromOpenToAVerifiedBidFile)
{
    Answerer answers;
    auto run = start();
    ASSERT_NO_FATAL_FAILURE(answerTheSample(*run));
    opensave::OpenBidState& bid = run->main->openBid();

    // 导出标书: the page of the chosen lot, its whole bid and anonymous part.
    ASSERT_TRUE(waitUntil([&] { return run->main->act_wjdc->isEnabled(); }, 10000))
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
    suite::test::writeFile(refuseSeal, "");
    scope.prompter->clear();
    scope.prompter->queueAnswer(platform::Prompter::Answer::No);
    clickPageButton(*run, QStringLiteral("btn_qianzhang_axmdc"));
    ASSERT_TRUE(waitForMessage(scope.prompter, QStringLiteral("没有完成签章：投标PDF文件未签章，投标文件不能导出。"), 60000))
        << said(scope.prompter).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(said(scope.prompter).front(), QStringLiteral("您盖章失败(未完成签章)，是否重新签章？"));
    EXPECT_TRUE(js(run->main->wjdc_HtPanel, QStringLiteral("document.getElementById('btn_daochu').disabled")).toBool());
    QFile::remove(refuseSeal);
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
    checkExportedBid({dir, dir + QLatin1Char('/') + kBidName + QStringLiteral(".file"),
                      dir + QStringLiteral("/备份/") + kBidName + QStringLiteral(".bin"),
                      {dir + QStringLiteral("/投标文件（供打印）.pdf"), dir + QStringLiteral("/投标文件暗标部分（供打印）.pdf")}});

    // The export changed nothing of the saved bid: closing asks nothing.
    EXPECT_FALSE(run->main->ContentChanged());
    expectCloseAsksNothing(*run);
}

TEST_F(SampleExportRoad, TheGenerateButtonsAndTheMenuSayWhatTheyDid)
{
    Answerer answers;
    auto run = start();
    ASSERT_NO_FATAL_FAILURE(answerTheSample(*run));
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

    // 确定: sealed, packed, encrypted, verified into the folder.
    answers.cancelSourceDialog = false;
    scope.prompter->clear();
    run->main->tbwj_btnCreatePDF->click();
    ASSERT_TRUE(waitUntil([&] { return !run->main->isLocked(); }, 240000));
    EXPECT_EQ(run->main->tbwj_pageCon->currentWidget(), run->main->tbwj_tsComplete)
        << said(scope.prompter).join(QLatin1Char('|')).toStdString() << run->main->RzStatusPane4->text().toStdString();
    EXPECT_EQ(sealToolRuns(), 1);
    const QString dir = target.path() + QLatin1Char('/') + kExportDir;
    const QString file = dir + QLatin1Char('/') + kBidName + QStringLiteral(".file");
    ASSERT_TRUE(QFileInfo::exists(file)) << filesBelow(target.path()).join(QLatin1Char('|')).toStdString();
    QStringList printables;
    for (const QString& f : filesBelow(dir))
        if (!f.contains(QLatin1Char('/')) && f.endsWith(QStringLiteral(".pdf")))
            printables << dir + QLatin1Char('/') + f;
    ASSERT_EQ(printables.size(), 1);
    checkExportedBid({dir, file, dir + QStringLiteral("/备份/") + kBidName + QStringLiteral(".bin"), printables});

    // 操作 → 生成标书, then again: 否 keeps the PDFs and says so.
    scope.prompter->defaultAnswer = platform::Prompter::Answer::Yes;
    run->main->actPdf->trigger();
    ASSERT_FALSE(run->main->FBidPdfOutputs.tbwjStrList.isEmpty());
    const auto generated = run->main->FBidPdfOutputs.gBidPdfDigests;
    scope.prompter->clear();
    scope.prompter->queueAnswer(platform::Prompter::Answer::No);
    run->main->actPdf->trigger();
    EXPECT_EQ(said(scope.prompter), QStringList{QStringLiteral("您已经生成投标文件，是否重新生成？")});
    EXPECT_EQ(run->main->RzStatusPane4->text(), QStringLiteral("没有重新生成：投标文件仍是上次生成的PDF文件。"));
    EXPECT_EQ(run->main->pcMain->currentWidget(), run->main->tsTbwj);

    // 操作 → 导出文件, twice: an export that changed nothing leaves the
    // action open.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        run->main->UpdateActions();
        ASSERT_TRUE(run->main->actExport->isEnabled()) << run->main->actExport->statusTip().toStdString();
        scope.prompter->clear();
        scope.prompter->queuePath(target.path());
        scope.prompter->queueAnswer(platform::Prompter::Answer::Yes);   // the earlier file is replaced
        run->main->actExport->trigger();
        ASSERT_TRUE(waitUntil([&] { return !run->main->isLocked(); }, 240000));
        EXPECT_EQ(run->main->RzStatusPane4->text(), QStringLiteral("文件导出完成:") + QDir::toNativeSeparators(dir))
            << said(scope.prompter).join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(run->main->ContentChanged());
    }
    EXPECT_EQ(sealToolRuns(), 3);

    // A change since: the action closes, and the 操作 menu says why.
    run->main->SetContentChanged(true);
    run->main->UpdateActions();
    EXPECT_FALSE(run->main->actExport->isEnabled());
    run->main->tellWhyExportIsClosed();
    EXPECT_EQ(run->main->RzStatusPane4->text(),
              QStringLiteral("导出文件暂不可用：生成标书后投标内容有修改，请保存并重新执行“生成标书”后再导出文件。"));
    run->main->SetContentChanged(false);
    expectCloseAsksNothing(*run);
}
