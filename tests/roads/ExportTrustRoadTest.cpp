// The encrypted bid file on every export road of the real program, for a
// tender whose supplier key is the general certificate client's (kind 0)
// and one whose key is the province's own (kind 8), with two software-token
// keys of the supplier installed: the program as its main starts it (the
// certificate adapters are its own, nothing of them installed here), the
// bid generated, then each road run as a bidder runs it, the second key
// chosen wherever the program asks which: the PDF tab's generate button, the
// export page's 加密并导出文件 and 操作 → 导出文件, in two orders, so that
// each kind's first export after start-up is another road. Every bid file
// is read with outside tools only: "sign", keypublic.cer and every piece's
// SIGN are the chosen key's (openssl cms -verify against its certificate),
// the supplier's wrapped share opens with that key (openssl cms -decrypt)
// and joins with the plain ones to the file key, whose pieces decrypt
// (openssl enc -d) and join to the package the digest record names
// (md5sum). The key's PIN is asked once per export.
#include "OrlindeRoadSupport.h"
#include "tests/roads/ExportTenders.h"

#include "common/OfficeProbe.h"
#include "export/PackageRecords.h"
#include "export/forms/CaForms.h"
#include "export/forms/frmExportMsg.h"
#include "export/forms/frmXuanZeZhengShu.h"
#include "export/forms/frmXuanZeZhengShu3.h"
#include "model/NodeWalk.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using orlinderoad::OrlindeRun;
using orlinderoad::waitUntil;
using suite::test::js;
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
    case Road::PdfTab: return "the PDF tab's generate button";
    case Road::ExportPage: return "the export page's 加密并导出文件";
    case Road::Menu: return "操作 → 导出文件";
    }
    return "";
}

// The bidder at the windows an export shows: the USB key as the encryption
// certificate, the second of the two keys wherever the program asks which,
// the PIN typed where a window asks it.
class Bidder {
public:
    Bidder()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start(30);
    }
    void reset() { choosers = logins = passwordChecks = 0; }

    int choosers = 0;         // the general client's certificate chooser
    int logins = 0;           // the province's key login (key and PIN)
    int passwordChecks = 0;   // 校验密码

private:
    void answer()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        if (auto* d = qobject_cast<TfrmXuanZeZhengShu3*>(w)) {
            QTest::mouseClick(d->RBtn2_ukey, Qt::LeftButton);
            QTest::mouseClick(d->btn_queding, Qt::LeftButton);
        } else if (auto* d = qobject_cast<TfrmXuanZeZhengShu*>(w)) {
            d->RadioBtn2_ukey->setChecked(true);
            QTest::mouseClick(d->btn_queding, Qt::LeftButton);
        } else if (auto* c = qobject_cast<TfrmChooseCert*>(w)) {
            ++choosers;
            QTreeWidgetItem* second = c->lst_certs->topLevelItem(1);
            if (second) {
                c->lst_certs->scrollToItem(second);
                QTest::mouseClick(c->lst_certs->viewport(), Qt::LeftButton, {},
                                  c->lst_certs->visualItemRect(second).center());
            }
            QTest::mouseClick(c->btn_ok, Qt::LeftButton);
        } else if (auto* l = qobject_cast<TBJCA_LogFrom*>(w)) {
            ++logins;
            l->userCert->setCurrentIndex(1);
            QTest::keyClicks(l->certPassword, exportroad::kPin);
            QTest::mouseClick(l->btn_ok, Qt::LeftButton);
        } else if (auto* p = qobject_cast<Tfrm_Login_Bjcaht*>(w)) {
            ++passwordChecks;
            QTest::keyClicks(p->edt_password, exportroad::kPin);
            QTest::mouseClick(p->btn_ok, Qt::LeftButton);
        }
    }
    QTimer m_timer;
};

class ExportTrustRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        SUITE_REQUIRE_TOOL("openssl");
        SUITE_REQUIRE_TOOL("unzip");
        SUITE_REQUIRE_TOOL("md5sum");
        SUITE_REQUIRE_TOOL("base64");
        SUITE_REQUIRE_TOOL("soffice");
        if (suite::test::runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import uno")})
                .exitCode != 0)
            GTEST_SKIP() << "python3-uno is not installed";
        ASSERT_TRUE(exportroad::pki().error.isEmpty()) << exportroad::pki().error.toStdString();
        PackageRecords::setDigestRecordKey(exportroad::kRecordKey);
    }
    void TearDown() override { PackageRecords::setDigestRecordKey(QString()); }

    // The program started on a tender of the supplier-key kind; every road
    // in order, each into a folder of its own, each bid file read back.
    void walk(int supplierKeyKind, const std::vector<Road>& roads)
    {
        const QString tender = packages.file(QStringLiteral("tender.egp"));
        ASSERT_EQ(exportroad::makeTender(tender, supplierKeyKind), QString());
        const exportroad::InstalledKeys keys;
        OrlindeRun run(tender, scope.prompter);
        opensave::OpenBidState& bid = run.main->openBid();
        ASSERT_TRUE(bid.gTenderOpen) << run.messages().join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(bid.SupplierKeyKind, supplierKeyKind);
        OfficeProbeRun probe;
        run.main->SetOfficeProbe(&probe);
        probe.startProbe(suite::test::stageDir() + QStringLiteral("/plugs/tempHestrin.doc"));
        const auto lots = xmlbind::items(bid.gProject, "PACKAGES", "PACKAGE");
        ASSERT_EQ(lots.size(), 1u);
        ASSERT_TRUE(run.tickLot(xmlbind::childText(lots.front(), "ID")));
        run.main->actTbnr->trigger();
        // The sample's items are left as they ship: the whole-bid check
        // passes here (the answers road fills them).
        run.workbench->checkBidData = [] { return false; };
        run.main->showCheckResults = [](QWidget*) {};
        scope.prompter->defaultAnswer = platform::Prompter::Answer::Yes;

        Bidder bidder;
        for (size_t i = 0; i < roads.size(); ++i) {
            const Road road = roads[i];
            SCOPED_TRACE(std::string(nameOf(road)) + (i == 0 ? ", the first export after start-up" : ", a later export"));
            suite::test::ScratchDir target, scratch;
            bidder.reset();
            scope.prompter->clear();
            // The menu road tests no key: where the key's PIN is not carried
            // to it, the key asks it itself.
            if (road == Road::Menu)
                scope.prompter->queueSecret(exportroad::kPin);
            runRoad(run, road, target.path());
            const QStringList said = run.messages();
            const QStringList files = exportroad::filesBelow(target.path(), QStringLiteral(".file"));
            ASSERT_EQ(files.size(), 1) << shownBy(*scope.prompter) << " | status "
                                       << run.main->RzStatusPane4->text().toStdString();
            const exportroad::BidFileReading r = exportroad::readBidFile(files.front(), supplierKeyKind == 8, scratch.path());
            EXPECT_EQ(r.error, QString());
            EXPECT_EQ(r.certificateOf, QStringLiteral("key 2"));
            EXPECT_EQ(r.signedBy, QStringLiteral("key 2"));
            EXPECT_FALSE(r.piecesSignedBy.isEmpty());
            for (const QString& s : r.piecesSignedBy)
                EXPECT_EQ(s, QStringLiteral("key 2"));
            EXPECT_EQ(r.shareOpenedBy, QStringLiteral("key 2"));
            EXPECT_TRUE(r.shareIsThePlainOne);
            EXPECT_TRUE(r.keyRebuilt);
            EXPECT_FALSE(r.md5Value.isEmpty());
            EXPECT_EQ(r.joinedMd5, r.md5Value);

            // The PIN once: typed at the key's login or at 校验密码, or
            // asked by the key itself.
            int secrets = 0;
            for (const auto& s : scope.prompter->shown())
                secrets += s.kind == QLatin1String("secret");
            EXPECT_EQ(bidder.logins + bidder.passwordChecks + secrets, 1)
                << "logins " << bidder.logins << ", 校验密码 " << bidder.passwordChecks << ", asked " << secrets;
            EXPECT_LE(bidder.choosers, 1);
            for (const QString& m : said)
                EXPECT_FALSE(m.contains(QStringLiteral("未取得可用的证书编号"))) << m.toStdString();
            EXPECT_FALSE(run.main->isLocked());
            EXPECT_TRUE(bid.gTenderOpen);
            EXPECT_EQ(run.main->EncPackx, nullptr);
            EXPECT_TRUE(run.main->exportState().gKeyPassword.isEmpty()) << "the PIN outlived its export";
        }
        run.end();
    }

    void runRoad(OrlindeRun& run, Road road, const QString& target)
    {
        TfrmMain* main = run.main;
        switch (road) {
        case Road::PdfTab:
            main->asbtn_dctbwj->click();
            ASSERT_EQ(main->pcMain->currentWidget(), main->tsTbPdf);
            main->tbwj_edtSavePath1->setText(target);
            QTest::mouseClick(main->tbwj_btnCreatePDF, Qt::LeftButton);
            EXPECT_EQ(main->tbwj_pageCon->currentWidget(), main->tbwj_tsComplete)
                << main->RzStatusPane4->text().toStdString();
            break;
        case Road::ExportPage: {
            // The action stays closed while the sample's items are
            // unanswered; its page is what the bidder reaches.
            main->act_wjdcExecute();
            ASSERT_TRUE(waitJs(main->wjdc_HtPanel,
                               "!!window.orlinde && !!document.getElementById('btn_shengcheng_axmdc')"));
            // Each part the page offers: the whole bid and its anonymous part.
            for (const char* button : {"btn_shengcheng_axmdc", "btn_shengcheng_axmdc_ab"}) {
                if (!js(main->wjdc_HtPanel, QStringLiteral("!!document.getElementById('%1')").arg(button)).toBool())
                    continue;
                const qsizetype made = run.messages().count(QStringLiteral("生成成功！"));
                js(main->wjdc_HtPanel, QStringLiteral("document.getElementById('%1').click(); true").arg(button));
                ASSERT_TRUE(waitUntil([&] { return run.messages().count(QStringLiteral("生成成功！")) > made; }, 300000))
                    << button << ": " << run.messages().join(QLatin1Char('|')).toStdString();
                ASSERT_TRUE(waitUntil([&] { return !main->isLocked() && main->isEnabled(); }));
            }
            // The button opens once the part is sealed; this tender asks no
            // seal (the seal tool has its own road), so the bidder's click
            // comes once the page lets it.
            run.prompts->queuePath(target);
            const qsizetype before = run.messages().size();
            js(main->wjdc_HtPanel,
               "var b = document.getElementById('btn_daochu'); b.removeAttribute('disabled'); b.click(); true");
            // The run ends with its message, success or not.
            ASSERT_TRUE(waitUntil([&] { return run.messages().size() > before && !main->isLocked() && main->isEnabled(); },
                                  300000))
                << run.messages().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(run.messages().last(), QStringLiteral("导出成功！"));
            break;
        }
        case Road::Menu:
            main->actPdf->trigger();
            ASSERT_TRUE(waitUntil([&] { return main->actExport->isEnabled(); }))
                << "操作 → 导出文件 stays closed after 生成标书: " << main->RzStatusPane4->text().toStdString();
            run.prompts->queuePath(target);
            main->actExport->trigger();
            if (main->forms().frmExportMsg)
                main->forms().frmExportMsg->close();
            break;
        }
    }

    orlinderoad::PromptScope scope;
    suite::test::ScratchDir packages;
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
