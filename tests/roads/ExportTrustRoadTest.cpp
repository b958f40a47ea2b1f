// The encrypted bid file on every export road of the real program, for a
// tender whose supplier key is the general certificate client's (kind 0),
// one of another authority's (kind 5, also the general client) and one
// whose key is the province's own (kind 8), all made from the complete
// sample, with two software-token keys registered exactly as the README
// tells a bidder (its lines written into registry.ini, one line a key).
// The program starts as its main starts it (the certificate adapters are
// its own, nothing of them installed here); the bidder answers what
// 检验数据 lists, and runs each road as a user does, the second key chosen
// in the program's own key lists (选择证书; 证书登录 for the province's
// keys) wherever it asks which, the PIN typed into 校验密码, the key login
// or the key's own PIN box, the seal placed with the seal tool's own form
// (Gossamy for the general client, Tavrel for the province's key, driven
// offscreen by sealtool-run over the same registration), its key chosen in
// the tool's own list. With another company's key registered first, the
// bidder picks that one first on every road and in the seal tool: it is
// refused by its name, and the right one chosen next exports:
//  - the PDF tab: 操作 → 生成标书, 导出投标文件, the folder chosen, the
//    tab's 生成标书;
//  - the export page (导出标书): 生成PDF文件 of each part, 签章, 评分自查表,
//    then 加密并导出文件 once the page opens it;
//  - 操作 → 生成标书 and 操作 → 导出文件, through the menu;
// in two orders, so each kind's first export after start-up is another
// road. Every bid file is read with outside tools only: "sign",
// keypublic.cer and every piece's SIGN are the chosen key's (openssl cms
// -verify against its certificate), the supplier's wrapped share opens
// with that key and the server's and agency's with theirs (openssl cms
// -decrypt), the shares join to the file key, whose pieces decrypt (openssl
// enc -d) and join to the package the digest record names and the one in
// 备份 (md5sum); the printable whole bid passes qpdf, holds the answers'
// text (pdftotext) and carries the seal (pdfsig) of the chosen key (openssl
// on the dumped signature), as the sample's export roads read theirs. The
// key is chosen and its PIN asked once per export; the menu's export after
// one that tested the key asks neither and signs with that key.
#include "ExportRoadSupport.h"
#include "tests/roads/RealDialogs.h"

#include "platform/FileReplace.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>

#include <gtest/gtest.h>

using orlinderoad::OrlindeRun;
using orlinderoad::said;
using orlinderoad::waitUntil;
using exportroad::clickPageButton;
using exportroad::waitForMessage;
using suite::test::js;
using suite::test::runTool;
using suite::test::waitJs;

namespace {

enum class Road { PdfTab, ExportPage, Menu };

// What the program said and asked, for a failure's text.
std::string shownBy(const platform::ScriptedPrompter& p)
{
    QStringList out;
    for (const auto& s : p.shown())
        out << s.kind + QLatin1Char(':') + s.caption + QLatin1Char(':') + s.text;
    return out.join(QStringLiteral(" | ")).toStdString();
}

const char* nameOf(Road r)
{
    switch (r) {
    case Road::PdfTab: return "the PDF tab's 生成标书";
    case Road::ExportPage: return "the export page's 加密并导出文件";
    case Road::Menu: return "操作 → 导出文件";
    }
    return "";
}

// A widget clicked as the user clicks it: where it is shown and usable.
void clickShown(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString() << " is not shown";
    ASSERT_TRUE(w->isEnabled()) << w->objectName().toStdString() << " is disabled";
    QTest::mouseClick(w, Qt::LeftButton);
}

class ExportTrustRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString tool = exportroad::missingTool(); !tool.isEmpty())
            SUITE_MISSING_PIECE("outside tool not installed: " + tool.toStdString());
        if (!suite::test::haveTool(QStringLiteral("soffice")))
            SUITE_MISSING_PIECE("soffice is not installed (the office converts the sample's Word answer)");
        if (runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import uno")}).exitCode != 0)
            SUITE_MISSING_PIECE("python3-uno is not installed");
        ASSERT_TRUE(exportroad::pki().error.isEmpty()) << exportroad::pki().error.toStdString();
        exportroad::SealedExport::shareKeys(scope.prompter);
    }

    // The program started on a tender of the supplier-key kind, the sample's
    // items answered; every road in order, each into a folder of its own,
    // each bid file read back. With firstTry, the first export page road's
    // export is tried that way first, once 加密并导出文件 is open, then
    // runs as given.
    // With otherCompanyFirst another company's key is registered before the
    // bidder's second key, and every road (and seal) first tries that one.
    enum class FirstTry { None, RefusedPin, FailWhilePacking };
    void walk(int supplierKeyKind, const std::vector<Road>& roads, FirstTry firstTry = FirstTry::None,
              bool otherCompanyFirst = false)
    {
        const QString tender = packages.file(QStringLiteral("tender.egp"));
        ASSERT_EQ(exportroad::makeTender(tender, supplierKeyKind), QString());
        const exportroad::Pki& pki = exportroad::pki();
        const exportroad::RegisteredAsTheReadmeSays keys(
            {otherCompanyFirst ? pki.otherFolder : pki.keyFolder[0], pki.keyFolder[1]});
        // The seal tools seal with the second key, the one the bidder chooses.
        sealed.sealArgs = QStringList{QStringLiteral("--choose"), QStringLiteral("1"), QStringLiteral("--seal"),
                                      QStringLiteral("0:300:300"), QStringLiteral("--press"), QStringLiteral("save")};
        if (otherCompanyFirst)
            sealed.sealArgs = QStringList{QStringLiteral("--choose"), QStringLiteral("0"), QStringLiteral("--seal"),
                                          QStringLiteral("0:300:300")}
                + sealed.sealArgs;
        const std::unique_ptr<OrlindeRun> started = sealed.start(tender, scope.prompter);
        OrlindeRun& run = *started;
        opensave::OpenBidState& bid = run.main->openBid();
        ASSERT_TRUE(bid.gTenderOpen) << run.messages().join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(bid.SupplierKeyKind, supplierKeyKind);
        ASSERT_NO_FATAL_FAILURE(orlinderoad::answerTheSample(run, scope.prompter, packages.path()));
        const QString sealTool = supplierKeyKind == 8 ? QStringLiteral("tavrel") : QStringLiteral("gossamy");

        exportroad::Answerer answers;
        answers.key = 1;
        bidder = &answers;
        // Whether the bid holds a key a key test chose (and its PIN).
        bool keyKept = false;
        for (size_t i = 0; i < roads.size(); ++i) {
            const Road road = roads[i];
            SCOPED_TRACE(std::string(nameOf(road)) + (i == 0 ? ", the first export after start-up" : ", a later export"));
            suite::test::ScratchDir target;
            bidder->seen.clear();
            scope.prompter->clear();
            if (otherCompanyFirst && road != Road::ExportPage) {
                ASSERT_NO_FATAL_FAILURE(refusedByName(run, road, target.path()));
                keyKept = false;
                bidder->seen.clear();
                scope.prompter->clear();
            }
            const qsizetype sealsBefore = sealed.sealToolRuns();
            const qsizetype sealWordsBefore = sealed.sealToolWords().size();
            std::function<void()> beforeExport;
            if ((firstTry != FirstTry::None || otherCompanyFirst) && road == Road::ExportPage)
                beforeExport = [&, tryIt = firstTry] {
                    if (otherCompanyFirst) {
                        ASSERT_NO_FATAL_FAILURE(refusedByName(run, road, target.path()));
                    }
                    if (tryIt == FirstTry::RefusedPin) {
                        ASSERT_NO_FATAL_FAILURE(refusePin(run, target.path()));
                    } else if (tryIt == FirstTry::FailWhilePacking) {
                        ASSERT_NO_FATAL_FAILURE(failWhilePacking(run));
                    }
                    // What the export that follows asks, from here.
                    bidder->seen.clear();
                };
            if (road == Road::ExportPage)
                firstTry = FirstTry::None;
            ASSERT_NO_FATAL_FAILURE(runRoad(run, road, target.path(), beforeExport));
            const QStringList files = exportroad::filesBelow(target.path(), QStringLiteral(".file"));
            ASSERT_EQ(files.size(), 1) << shownBy(*scope.prompter) << " | status "
                                       << run.main->RzStatusPane4->text().toStdString();
            const QFileInfo file(target.path() + QLatin1Char('/') + files.front());
            const QString dir = file.absolutePath();

            // Sealed once with the tender's seal tool, which was told whose
            // key may seal and asked which key in its own list; another
            // company's key was refused there by its name.
            EXPECT_EQ(sealed.sealToolsRun().mid(sealsBefore), QStringList{sealTool});
            EXPECT_EQ(sealed.sealSuppliers().value(sealed.sealToolRuns() - 1), exportroad::kSupplier);
            const QStringList sealWords = sealed.sealToolWords().mid(sealWordsBefore);
            const QString keyList = supplierKeyKind == 8 ? QStringLiteral("key list: 证书登录: ") : QStringLiteral("key list: 证书选择: ");
            EXPECT_EQ(sealWords.filter(keyList).size(), otherCompanyFirst ? 2 : 1) << sealWords.join('\n').toStdString();
            EXPECT_EQ(sealWords.filter(QStringLiteral("message: 您所使用的数字证书名称与本招标文件的供应端名称不一致")).size(),
                      otherCompanyFirst ? 1 : 0)
                << sealWords.join('\n').toStdString();
            // The printable whole bid beside the file (the export page names
            // it 投标文件（供打印）.pdf, the other roads add the part's name).
            const QStringList printables = QDir(dir).entryList({QStringLiteral("投标文件（供打印）*.pdf")}, QDir::Files)
                                               .filter(QRegularExpression(QStringLiteral("^((?!暗标).)*$")));
            ASSERT_EQ(printables.size(), 1) << exportroad::filesBelow(target.path()).join(QLatin1Char('\n')).toStdString();
            // The second key's, wherever the program used a key.
            exportroad::checkExportedBid({dir, file.filePath(),
                                          dir + QStringLiteral("/备份/") + file.completeBaseName() + QStringLiteral(".bin"),
                                          {dir + QLatin1Char('/') + printables.front()}},
                                         {QStringLiteral("投标函"), QStringLiteral("致招标人")},
                                         exportroad::pki().both(1, supplierKeyKind == 8));

            // The key chosen in a list of both and its PIN asked once: at
            // the key's login, at 校验密码 or in the key's own PIN box. The
            // menu road tests no key of its own: after an export that did,
            // it signs with that key and asks neither.
            const bool kept = road == Road::Menu && keyKept;
            const qsizetype logins = bidder->seen.count(QStringLiteral("证书登录"));
            const qsizetype lists = bidder->seen.count(QStringLiteral("证书选择"));
            const qsizetype passwordChecks = bidder->seen.count(QStringLiteral("校验密码"));
            const qsizetype pinBoxes = bidder->seen.count(QStringLiteral("PIN"));
            EXPECT_EQ(logins + passwordChecks + pinBoxes, kept ? 0 : 1)
                << "logins " << logins << ", 校验密码 " << passwordChecks << ", PIN box " << pinBoxes;
            EXPECT_EQ(logins + lists, kept ? 0 : 1) << bidder->seen.join('|').toStdString();
            EXPECT_EQ(bidder->cutChoices, QStringList()) << "the key login shows its choices whole";
            for (const QString& m : run.messages())
                EXPECT_FALSE(m.contains(QStringLiteral("未取得可用的证书编号"))) << m.toStdString();
            EXPECT_FALSE(run.main->isLocked());
            EXPECT_TRUE(bid.gTenderOpen);
            EXPECT_EQ(run.main->EncPackx, nullptr);
            // The PIN the road's key test checked is kept for the bid.
            if (road != Road::Menu || supplierKeyKind == 8)
                keyKept = true;
            if (keyKept) {
                EXPECT_EQ(run.main->exportState().gKeyPassword, exportroad::kPin);
            }
        }
        bidder = nullptr;
        // Closing the bid forgets the key's PIN.
        run.main->close();
        EXPECT_TRUE(run.main->exportState().gKeyPassword.isEmpty());
        EXPECT_TRUE(run.main->exportState().gCertSubject.isEmpty());
        run.end();
    }

    // The road tried with another company's key chosen first: the export
    // ends with the name check's one message and writes nothing; the bid
    // stays open and its key is forgotten.
    void refusedByName(OrlindeRun& run, Road road, const QString& target)
    {
        TfrmMain* main = run.main;
        SCOPED_TRACE("another company's key chosen first");
        bidder->keysFirst = {0};
        const qsizetype before = said(scope.prompter).size();
        if (road == Road::ExportPage) {
            run.prompts->queuePath(target);
            ASSERT_NO_FATAL_FAILURE(clickPageButton(run, QStringLiteral("btn_daochu")));
            ASSERT_TRUE(waitUntil([&] { return said(scope.prompter).size() > before && !main->isLocked() && main->isEnabled(); },
                                  300000));
        } else {
            ASSERT_NO_FATAL_FAILURE(runRoad(run, road, target, {}, false));
        }
        const QStringList saidNow = said(scope.prompter).mid(before);
        EXPECT_TRUE(saidNow.contains(QStringLiteral("您所使用的数字证书名称与本招标文件的供应端名称不一致,请插入证书名称为")
                                     + exportroad::kSupplier + QStringLiteral("的Key，重新导出文件！")))
            << saidNow.join('|').toStdString();
        EXPECT_FALSE(saidNow.contains(QStringLiteral("导出成功！")));
        EXPECT_TRUE(bidder->keysFirst.isEmpty()) << "no key list came";
        EXPECT_TRUE(exportroad::filesBelow(target, QStringLiteral(".file")).isEmpty());
        EXPECT_FALSE(main->isLocked());
        EXPECT_TRUE(main->openBid().gTenderOpen) << "the bid was closed";
        EXPECT_TRUE(main->exportState().gKeyPassword.isEmpty());
        bidder->keysFirst.clear();
    }

    // Whether 生成标书 finds the PDFs generated from the bid as saved (and
    // asks whether to generate them again); a bid changed since, as every
    // export leaves it, is saved first and generated without asking.
    static bool generatedAsSaved(OrlindeRun& run)
    {
        const opensave::OpenBidState& bid = run.main->openBid();
        return bid.FCreatePdfCount == bid.FSaveCount && !bid.ContentChanged;
    }

    // 操作 → 生成标书; where the PDFs are there already, the question
    // answered as given. The generated PDFs are listed.
    void generateFromTheMenu(OrlindeRun& run, platform::Prompter::Answer regenerate)
    {
        TfrmMain* main = run.main;
        const bool again = generatedAsSaved(run);
        if (again)
            scope.prompter->queueAnswer(regenerate);
        const qsizetype asked = said(scope.prompter).size();
        ASSERT_TRUE(orlinderoad::chooseFromMenu(main, QStringLiteral("操作"), main->actPdf))
            << "操作 → 生成标书 is closed: " << main->RzStatusPane4->text().toStdString();
        ASSERT_TRUE(waitUntil([&] { return !main->isLocked() && main->isEnabled(); }, 300000));
        if (again) {
            EXPECT_EQ(said(scope.prompter).mid(asked).value(0), QStringLiteral("您已经生成投标文件，是否重新生成？"));
        }
        ASSERT_EQ(main->pcMain->currentWidget(), main->tsTbwj)
            << shownBy(*scope.prompter) << " | " << main->RzStatusPane4->text().toStdString();
        ASSERT_FALSE(main->FBidPdfOutputs.tbwjStrList.isEmpty());
    }

    // The export tried with 校验密码 cancelled, then with an empty PIN
    // confirmed: each time it ends with the one message that names the
    // cause, writes nothing, and leaves the main window open with the bid.
    void refusePin(OrlindeRun& run, const QString& target)
    {
        TfrmMain* main = run.main;
        QWidget* const page = main->pcMain->currentWidget();
        for (const QString& answer : {QStringLiteral("取消"), QString()}) {
            SCOPED_TRACE(answer.isEmpty() ? "an empty PIN confirmed" : "校验密码 cancelled");
            scope.prompter->clear();
            bidder->passwordRefusals = {answer};
            run.prompts->queuePath(target);
            ASSERT_NO_FATAL_FAILURE(clickPageButton(run, QStringLiteral("btn_daochu")));
            ASSERT_TRUE(waitUntil([&] { return bidder->passwordRefusals.isEmpty() && !run.messages().isEmpty()
                                               && !main->isLocked() && main->isEnabled(); },
                                  300000))
                << "校验密码 not asked, or the export did not end: " << shownBy(*scope.prompter);
            EXPECT_TRUE(bidder->seen.contains(QStringLiteral("校验密码:") + answer));
            QStringList messages;
            for (const auto& s : scope.prompter->shown())
                if (s.kind == QLatin1String("message"))
                    messages << s.text;
            EXPECT_EQ(messages, QStringList{QStringLiteral("没有输入数字证书（电子钥匙）的密码，不能导出投标文件！")})
                << shownBy(*scope.prompter);
            EXPECT_FALSE(said(scope.prompter).contains(QStringLiteral("投标内容已经被改动，您确定要保存吗？")));
            EXPECT_TRUE(exportroad::filesBelow(target, QStringLiteral(".file")).isEmpty());
            EXPECT_TRUE(main->isVisible()) << "the main window closed";
            EXPECT_TRUE(main->openBid().gTenderOpen) << "the bid was closed";
            EXPECT_EQ(main->pcMain->currentWidget(), page) << "the export page left";
            EXPECT_EQ(main->EncPackx, nullptr);
            EXPECT_TRUE(main->exportState().gKeyPassword.isEmpty());
        }
    }

    // The export made to fail while its wait window is up (once the PIN is
    // confirmed, the next file write fails, as on a full disk), answered on
    // the program's own message boxes: each comes up in front with no wait
    // window over it; no bid file is written and the bid stays open. The
    // scripted prompter is back afterwards.
    void failWhilePacking(OrlindeRun& run)
    {
        TfrmMain* main = run.main;
        suite::test::ScratchDir folder;
        {
            roads::RealDialogs dialogs;
            dialogs.answerOtherDialogs = false;   // the key's windows are the bidder's
            dialogs.queueFile(folder.path());
            bidder->afterPassword = [] { platform::filefault::arm(1); };
            ASSERT_NO_FATAL_FAILURE(clickPageButton(run, QStringLiteral("btn_daochu")));
            const auto boxes = [&] {
                qsizetype n = 0;
                for (const roads::Seen& s : dialogs.seen)
                    n += s.kind == QLatin1String("message");
                return n;
            };
            const bool ended = waitUntil([&] { return boxes() > 0 && !main->isLocked() && main->isEnabled(); }, 300000);
            const bool fired = platform::filefault::fired();
            platform::filefault::arm(0);
            ASSERT_TRUE(ended) << dialogs.texts().join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(fired) << "no write failed: " << dialogs.texts().join(QLatin1Char('|')).toStdString();
            for (const roads::Seen& s : dialogs.seen) {
                SCOPED_TRACE((s.kind + QLatin1Char(':') + s.text).toStdString());
                EXPECT_TRUE(s.inFront);
                EXPECT_FALSE(s.waitShown);
            }
            EXPECT_TRUE(exportroad::filesBelow(folder.path(), QStringLiteral(".file")).isEmpty());
            EXPECT_TRUE(main->isVisible()) << "the main window closed";
            EXPECT_TRUE(main->openBid().gTenderOpen) << "the bid was closed";
        }
        auto scripted = std::make_unique<exportroad::PinBoxPrompter>();
        scripted->defaultAnswer = platform::Prompter::Answer::No;
        scope.prompter = run.prompts = scripted.get();
        platform::Prompter::setInstance(std::move(scripted));
        exportroad::SealedExport::shareKeys(scope.prompter);
    }

    // beforeExport, when given, runs on the export page once 加密并导出文件
    // is open, before the export the road makes.
    // succeeds: whether the road is to export (it checks that it did).
    void runRoad(OrlindeRun& run, Road road, const QString& target, const std::function<void()>& beforeExport = {},
                 bool succeeds = true)
    {
        TfrmMain* main = run.main;
        switch (road) {
        case Road::PdfTab: {
            // The generated PDFs shown (否: those there are kept), 导出投标文件,
            // the folder, then the tab's 生成标书, which generates again
            // (是: 否 ends the export).
            ASSERT_NO_FATAL_FAILURE(generateFromTheMenu(run, platform::Prompter::Answer::No));
            ASSERT_NO_FATAL_FAILURE(clickShown(main->asbtn_dctbwj));
            ASSERT_EQ(main->pcMain->currentWidget(), main->tsTbPdf);
            run.prompts->queuePath(target);
            ASSERT_NO_FATAL_FAILURE(clickShown(main->tbwj_btnChoiceFolder));
            ASSERT_EQ(QDir::fromNativeSeparators(main->tbwj_edtSavePath1->text()), target);
            const bool again = generatedAsSaved(run);
            EXPECT_TRUE(again);
            if (again)
                scope.prompter->queueAnswer(platform::Prompter::Answer::Yes);
            ASSERT_NO_FATAL_FAILURE(clickShown(main->tbwj_btnCreatePDF));
            ASSERT_TRUE(waitUntil([&] { return !main->isLocked() && main->isEnabled(); }, 300000));
            if (succeeds) {
                EXPECT_EQ(main->tbwj_pageCon->currentWidget(), main->tbwj_tsComplete)
                    << shownBy(*scope.prompter) << " | " << main->RzStatusPane4->text().toStdString();
            }
            break;
        }
        case Road::ExportPage: {
            // 导出标书, opened by the answers.
            ASSERT_TRUE(waitUntil([&] { return main->act_wjdc->isEnabled(); }, suite::test::kPatienceMs))
                << "导出标书 stays closed: " << main->state().content.ContentDone << " of "
                << main->state().content.ContentTotal;
            ASSERT_NO_FATAL_FAILURE(clickShown(main->dh_btn_wjdc));
            ASSERT_TRUE(waitJs(main->wjdc_HtPanel, "!!window.orlinde && !!document.getElementById('btn_daochu')"))
                << "the page is blank";
            // 生成PDF文件 of each part the page offers: the whole bid and
            // its anonymous part.
            for (const QString& part : {QStringLiteral("axmdc"), QStringLiteral("axmdc_ab")}) {
                SCOPED_TRACE(part.toStdString());
                const qsizetype before = said(scope.prompter).size();
                ASSERT_NO_FATAL_FAILURE(clickPageButton(run, QStringLiteral("btn_shengcheng_") + part));
                ASSERT_TRUE(waitForMessage(scope.prompter, QStringLiteral("生成成功！"), before)) << shownBy(*scope.prompter);
                ASSERT_TRUE(waitUntil([&] { return !main->isLocked() && main->isEnabled(); }));
            }
            // 签章 of the whole bid: the page then opens 加密并导出文件.
            EXPECT_TRUE(js(main->wjdc_HtPanel, "document.getElementById('btn_daochu').disabled").toBool())
                << "加密并导出文件 open before the seal";
            ASSERT_NO_FATAL_FAILURE(clickPageButton(run, QStringLiteral("btn_qianzhang_axmdc")));
            ASSERT_TRUE(waitJs(main->wjdc_HtPanel, "!document.getElementById('btn_daochu').disabled", 300000))
                << shownBy(*scope.prompter);
            ASSERT_TRUE(waitUntil([&] { return !main->isLocked() && main->isEnabled(); }));
            // 评分自查表, looked at once.
            ASSERT_NO_FATAL_FAILURE(clickPageButton(run, QStringLiteral("btn_psxdw_axmdc")));
            ASSERT_TRUE(waitUntil([&] { return bidder->seen.count(QStringLiteral("评分自查表")) == 1 && !main->isLocked() && main->isEnabled(); }))
                << bidder->seen.join(QLatin1Char('|')).toStdString() << " | locked " << main->isLocked() << " | "
                << shownBy(*scope.prompter);
            if (beforeExport) {
                ASSERT_NO_FATAL_FAILURE(beforeExport());
            }
            run.prompts->queuePath(target);
            const qsizetype before = run.messages().size();
            ASSERT_NO_FATAL_FAILURE(clickPageButton(run, QStringLiteral("btn_daochu")));
            // The run ends with its message, success or not.
            ASSERT_TRUE(waitUntil([&] { return run.messages().size() > before && !main->isLocked() && main->isEnabled(); },
                                  300000))
                << shownBy(*scope.prompter);
            EXPECT_EQ(run.messages().last(), QStringLiteral("导出成功！")) << shownBy(*scope.prompter);
            break;
        }
        case Road::Menu:
            ASSERT_NO_FATAL_FAILURE(generateFromTheMenu(run, platform::Prompter::Answer::Yes));
            run.prompts->queuePath(target);
            ASSERT_TRUE(orlinderoad::chooseFromMenu(main, QStringLiteral("操作"), main->actExport))
                << "操作 → 导出文件 is closed after 生成标书: " << main->RzStatusPane4->text().toStdString();
            ASSERT_TRUE(waitUntil([&] { return !main->isLocked() && main->isEnabled(); }, 300000));
            if (succeeds) {
                EXPECT_TRUE(main->RzStatusPane4->text().startsWith(QStringLiteral("文件导出完成:")))
                    << shownBy(*scope.prompter) << " | " << main->RzStatusPane4->text().toStdString();
            }
            break;
        }
    }

    exportroad::Answerer* bidder = nullptr;   // the walk's
    orlinderoad::PromptScope scope{std::make_unique<exportroad::PinBoxPrompter>()};
    suite::test::ScratchDir packages;
    exportroad::SealedExport sealed;
};

} // namespace

TEST_F(ExportTrustRoad, GeneralClientKeyOnEveryRoad)
{
    walk(0, {Road::PdfTab, Road::ExportPage, Road::Menu});
}

TEST_F(ExportTrustRoad, ProvinceKeyOnEveryRoad)
{
    walk(8, {Road::Menu, Road::ExportPage, Road::PdfTab});
}

// 校验密码 cancelled, then an empty PIN confirmed, on the export page: each
// ends the export with one message and the bid open; the export with the
// PIN then writes a bid file that reads back.
TEST_F(ExportTrustRoad, RefusedPinEndsTheExportPageExportAndKeepsTheBid)
{
    walk(0, {Road::Menu, Road::ExportPage}, FirstTry::RefusedPin);
}

// An export that fails while its wait window is up says so in a box in
// front, no wait window over it; the next export writes its bid file.
TEST_F(ExportTrustRoad, AFailureWhilePackingIsSaidInFront)
{
    walk(0, {Road::Menu, Road::ExportPage}, FirstTry::FailWhilePacking);
}

// The export page as the first export after start-up, with the province
// key (its seal tool and its second key).
TEST_F(ExportTrustRoad, ProvinceKeyOnTheExportPageFirst)
{
    walk(8, {Road::ExportPage});
}

// A tender of another authority's key (the general client serves it), with
// another company's key registered before the bidder's: on every road and
// in the seal tool that key is tried first and refused by its name, and the
// bidder's, chosen next, exports.
TEST_F(ExportTrustRoad, AnotherCompanysKeyFirstIsRefusedOnEveryRoadAndTheRightOneExports)
{
    walk(5, {Road::Menu, Road::PdfTab, Road::ExportPage}, FirstTry::None, true);
}
