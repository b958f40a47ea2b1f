#pragma once
// What the export roads share: the bidder's answers to the windows of an
// export (the USB key, the PIN in 校验密码, the key login or the key's own
// PIN box, the chosen key of a list), the staged seal tools replaced by
// their forms driven offscreen over the keys registered as the README says
// (the key chosen in the tool's own list), the export page's buttons, and
// the exported bid read with outside tools only (qpdf, pdftotext, pdfsig,
// unzip, base64, md5sum, openssl).

#include "OrlindeRoadSupport.h"
#include "tests/roads/ExportTenders.h"

#include "common/OfficeProbe.h"
#include "common/forms/WidgetPrompter.h"
#include "export/EncProvider.h"
#include "export/PackageRecords.h"
#include "export/forms/CaForms.h"
#include "export/forms/frmExportMsg.h"
#include "export/forms/frmXuanZeZhengShu.h"
#include "export/forms/frmXuanZeZhengShu3.h"
#include "platform/SettingsStore.h"
#include "platform/seal/ComponentRegistry.h"
#include "shell/UnitPFGL_HtmlMain.h"
#include "tests/export/EncFixtures.h"
#include "tests/support/CertificateBody.h"
#include "tests/support/TextRoom.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace exportroad {

inline const QString kPki = QStringLiteral(SAMPLE_PKI_DIR);

// The sample bidder's one key, as the build made it.
inline BidderKeys sampleBidder()
{
    return {{kPki + QStringLiteral("/bidder.pem")}, {kPki + QStringLiteral("/bidder.key")}, 0, false};
}

// The windows a bidder answers during an export, answered as the bidder
// does, with clicks and keys: the USB key as the seal and the encryption
// certificate, the chosen key wherever the program asks which, the PIN
// typed where a window asks it, the self-check table looked at and closed,
// the success window closed. What was answered is kept, in order.
class Answerer {
public:
    bool cancelSourceDialog = false;   // 取消 in the PDF tab's certificate choice
    int key = 0;                       // the key chosen from a list, from 0
    // The keys chosen from the next lists before key, in order.
    QList<int> keysFirst;
    // How the next 校验密码 are answered before the PIN is typed again, in
    // order: "取消", or a text typed and confirmed (empty: 确定 on the empty
    // box). Each is taken once and kept in seen as "校验密码:" and itself.
    QStringList passwordRefusals;
    // Runs once the next PIN typed at 校验密码 was confirmed.
    std::function<void()> afterPassword;
    QStringList seen;
    // The choices a key login showed cut at its list's edge.
    QStringList cutChoices;

    Answerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start(30);
    }

private:
    void answer()
    {
        for (QWidget* w : orlinderoad::windowsToAnswer())
            if (answerOne(w))
                return;
    }

    static void type(QLineEdit* edit, const QString& text)
    {
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    bool answerOne(QWidget* w)
    {
        if (auto* d = qobject_cast<TfrmXuanZeZhengShu3*>(w)) {
            seen << (d->FLX == 1 ? QStringLiteral("签章证书选择") : QStringLiteral("加密证书选择"));
            QTest::mouseClick(d->FLX == 1 ? d->RBtn_ukey : d->RBtn2_ukey, Qt::LeftButton);
            QTest::mouseClick(d->btn_queding, Qt::LeftButton);
        } else if (auto* d = qobject_cast<TfrmXuanZeZhengShu*>(w)) {
            seen << QStringLiteral("请选择:") + (cancelSourceDialog ? QStringLiteral("取消") : QStringLiteral("确定"));
            QTest::mouseClick(d->RadioBtn_ukey, Qt::LeftButton);
            QTest::mouseClick(d->RadioBtn2_ukey, Qt::LeftButton);
            QTest::mouseClick(cancelSourceDialog ? d->btn_quxiao : d->btn_queding, Qt::LeftButton);
        } else if (auto* d = qobject_cast<TfrmChooseCert*>(w)) {
            seen << QStringLiteral("证书选择");
            const int key = nextKey();
            if (QTreeWidgetItem* chosen = d->lst_certs->topLevelItem(key)) {
                d->lst_certs->scrollToItem(chosen);
                QTest::mouseClick(d->lst_certs->viewport(), Qt::LeftButton, {},
                                  d->lst_certs->visualItemRect(chosen).center());
            }
            QTest::mouseClick(d->btn_ok, Qt::LeftButton);
        } else if (auto* d = qobject_cast<TBJCA_LogFrom*>(w)) {
            seen << QStringLiteral("证书登录");
            const QFontMetrics metrics(d->userCert->font());
            for (int i = 0; i < d->userCert->count(); ++i) {
                d->userCert->setCurrentIndex(i);
                if (metrics.horizontalAdvance(d->userCert->currentText()) > suite::test::comboTextRoom(*d->userCert))
                    cutChoices << d->userCert->currentText();
            }
            const int key = nextKey();
            if (key < d->userCert->count())
                d->userCert->setCurrentIndex(key);
            type(d->certPassword, kPin);
            QTest::mouseClick(d->btn_ok, Qt::LeftButton);
        } else if (auto* d = qobject_cast<Tfrm_Login_Bjcaht*>(w)) {
            if (passwordRefusals.isEmpty()) {
                seen << QStringLiteral("校验密码");
                type(d->edt_password, kPin);
                QTest::mouseClick(d->btn_ok, Qt::LeftButton);
                if (afterPassword)
                    std::exchange(afterPassword, nullptr)();
            } else {
                const QString answer = passwordRefusals.takeFirst();
                seen << QStringLiteral("校验密码:") + answer;
                const bool cancel = answer == QStringLiteral("取消");
                type(d->edt_password, cancel ? QString() : answer);
                QTest::mouseClick(cancel ? d->btn_cancel : d->btn_ok, Qt::LeftButton);
            }
        } else if (auto* d = qobject_cast<QInputDialog*>(w); d && d->textEchoMode() == QLineEdit::Password) {
            // The key's own PIN box (the program's prompter).
            seen << QStringLiteral("PIN");
            if (QLineEdit* edit = d->findChild<QLineEdit*>())
                type(edit, kPin);
            if (auto* buttons = d->findChild<QDialogButtonBox*>())
                QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        } else if (auto* d = qobject_cast<TfrmPFGL_HtmlMain*>(w)) {
            seen << QStringLiteral("评分自查表");
            d->reject();
        } else if (auto* d = qobject_cast<TfrmExportMsg*>(w)) {
            seen << QStringLiteral("提示信息");
            QTest::mouseClick(d->Button2, Qt::LeftButton);
        } else {
            return false;
        }
        return true;
    }
    int nextKey() { return keysFirst.isEmpty() ? key : keysFirst.takeFirst(); }
    QTimer m_timer;
};

// The scripted prompter with the key's own PIN box left to the program's
// widget prompter, so the bidder types the PIN into the real box.
class PinBoxPrompter : public platform::ScriptedPrompter {
public:
    bool askSecret(const QString& text, const QString& caption, QString* secret) override
    {
        return m_widgets.askSecret(text, caption, secret);
    }

private:
    WidgetPrompter m_widgets;
};

// One exported bid as it lies in the export folder.
struct ExportedBid {
    QString dir;                  // the export folder
    QString file;                 // the .file
    QString package;              // the plain package in 备份
    QStringList printables;       // the printable copies in the export folder
};

// The outside tools an export road reads its bid with; empty when all are there.
inline QString missingTool()
{
    for (const char* tool : {"openssl", "unzip", "md5sum", "pdftotext", "pdfsig", "qpdf", "base64"})
        if (!suite::test::haveTool(QString::fromLatin1(tool)))
            return QString::fromLatin1(tool);
    return {};
}

// The bidder's keys as the bidder has them: the record key every writer of
// bid files shares, PINs for the token whenever it asks through the
// prompter (and with prepare the sample bidder's USB key registered as the
// README says); and Orlinde started with the seal tools of the USB-key
// routes (Gossamy's and Tavrel's) replaced by their forms driven offscreen
// over the registered keys (sealArgs: by default one seal on page 1, 保存;
// the key a list asks for chosen with --choose), each run's words kept.
// While refuseSeal exists a tool leaves the PDF unsealed.
class SealedExport {
public:
    QStringList sealArgs{QStringLiteral("--seal"), QStringLiteral("0:300:300"), QStringLiteral("--press"),
                         QStringLiteral("save")};

    void prepare(platform::ScriptedPrompter* prompter)
    {
        ASSERT_TRUE(QFileInfo::exists(kPki + QStringLiteral("/token/bidder.p12"))) << "the build makes the sample's keys";
        m_sampleKey = std::make_unique<RegisteredAsTheReadmeSays>(QStringList{kPki + QStringLiteral("/token")});
        shareKeys(prompter);
    }
    static void shareKeys(platform::ScriptedPrompter* prompter)
    {
        platform::SettingsStore::currentUser().writeString(QString::fromLatin1(PackageRecords::kRecordKeySettingsPath),
                                                           QString::fromLatin1(PackageRecords::kRecordKeyValueName),
                                                           enctest::kRecordKey);
        for (int i = 0; i < 12; ++i)
            prompter->queueSecret(kPin);
    }

    std::unique_ptr<orlinderoad::OrlindeRun> start(const QString& package, platform::ScriptedPrompter* prompter)
    {
        refuseSeal = m_tools.file(QStringLiteral("refuse"));
        sealRuns = m_tools.file(QStringLiteral("seal-runs.txt"));
        sealWords = m_tools.file(QStringLiteral("seal-words.txt"));
        QStringList quoted;
        for (const QString& a : sealArgs)
            quoted << QLatin1Char('"') + a + QLatin1Char('"');
        auto run = std::make_unique<orlinderoad::OrlindeRun>(package, prompter, [&](orlinderoad::OrlindeRun& r) {
            for (const char* name : {"gossamy", "tavrel"}) {
                // The supplier whose key may seal comes in the tool's
                // environment, as Orlinde gives it.
                const QByteArray script =
                    QStringLiteral("#!/bin/sh\necho \"%1 $1 $%7\" >> \"%2\"\n"
                                   "if [ -e \"%3\" ]; then cp \"$1\" \"$2\"; exit 0; fi\n"
                                   "\"%4\" %1 --settings \"%5\" --pin %6 %8 -- \"$@\" >> \"%9\" 2>/dev/null\n")
                        .arg(QLatin1String(name), sealRuns, refuseSeal, QStringLiteral(SEALTOOL_RUN),
                             platform::SettingsStore::currentUser().filePath(), kPin,
                             QString::fromLatin1(platform::kSealSupplierVariable), quoted.join(QLatin1Char(' ')),
                             sealWords)
                        .toUtf8();
                EXPECT_TRUE(r.replaceTool(QStringLiteral("tool/SealTool/DUNMERE/") + QLatin1String(name), script));
            }
        });
        probe.startProbe(suite::test::stageDir() + QStringLiteral("/plugs/tempHestrin.doc"));
        run->main->SetOfficeProbe(&probe);
        return run;
    }

    // Which seal tools ran, one a run.
    QStringList sealToolsRun() const
    {
        QStringList tools;
        for (const QString& line : QString::fromUtf8(suite::test::readFile(sealRuns)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            tools << line.section(QLatin1Char(' '), 0, 0);
        return tools;
    }
    int sealToolRuns() const { return sealToolsRun().size(); }
    // The supplier each run was told of.
    QStringList sealSuppliers() const
    {
        QStringList out;
        for (const QString& line : QString::fromUtf8(suite::test::readFile(sealRuns)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out << line.section(QLatin1Char(' '), 2);
        return out;
    }
    // What the tools' forms said and showed, every run's after the other.
    QStringList sealToolWords() const
    {
        return QString::fromUtf8(suite::test::readFile(sealWords)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    OfficeProbeRun probe;
    QString refuseSeal, sealRuns, sealWords;

private:
    suite::test::ScratchDir m_tools;
    std::unique_ptr<RegisteredAsTheReadmeSays> m_sampleKey;
};

// The bid file and its printable copies, read from outside: each copy
// passes qpdf, the whole bid holds the texts and one valid seal of the
// bidder; the bid file's certificate, its "sign" and every piece's SIGN
// are the chosen key's, the supplier's share opens with that key and the
// server's and agency's with theirs, the three join to the file key, whose
// pieces decrypt to the package the digest record names; that package holds
// one anonymous part (kind 13) with the anonymous texts when they are given.
inline void checkExportedBid(const ExportedBid& e, const QStringList& texts, const BidderKeys& keys = sampleBidder(),
                             const QStringList& anonymousTexts = {})
{
    using suite::test::runTool;
    for (const QString& pdf : e.printables) {
        SCOPED_TRACE(pdf.toStdString());
        const auto check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
        EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
    }
    const QString whole = e.printables.value(0);
    const QString text = QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {whole, QStringLiteral("-")}).out);
    for (const QString& want : texts)
        EXPECT_TRUE(text.contains(want)) << want.toStdString() << " in " << text.left(400).toStdString();
    const QString sig = QString::fromUtf8(runTool(QStringLiteral("pdfsig"), {whole}).out);
    EXPECT_EQ(sig.count(QStringLiteral("Signature is Valid.")), 1) << sig.toStdString();
    EXPECT_TRUE(sig.contains(kSupplier)) << "sealed with the bidder's key";

    suite::test::ScratchDir scratch;
    EXPECT_EQ(sealedBy(whole, keys, scratch.path()), QStringList{keys.chosenName()}) << "the seal's certificate (openssl)";
    const BidFileReading r = readBidFile(e.file, keys, scratch.path());
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    ASSERT_EQ(r.md5Value.size(), 32) << "MDIGEST's MD5VALUE";
    EXPECT_EQ(r.joinedMd5, r.md5Value);
    EXPECT_EQ(enctest::md5sumOf(e.package), r.md5Value) << "the plain package in 备份";
    // The platform's server, the agency, the bidder.
    EXPECT_EQ(r.shareHolders, (QStringList{QStringLiteral("SERVER"), QStringLiteral("DLJG"), QStringLiteral("GYS")}));
    EXPECT_TRUE(r.holdersSharesOpen);
    const QString chosen = keys.chosenName();
    EXPECT_EQ(r.shareOpenedBy, chosen);
    EXPECT_TRUE(r.shareIsThePlainOne);
    EXPECT_TRUE(r.keyRebuilt);
    EXPECT_EQ(r.certificateOf, chosen);
    EXPECT_EQ(r.signedBy, chosen) << "\"sign\" over keypublic.cer";
    EXPECT_FALSE(r.piecesSignedBy.isEmpty());
    for (const QString& s : r.piecesSignedBy)
        EXPECT_EQ(s, chosen) << "a piece's SIGN";
    if (anonymousTexts.isEmpty())
        return;
    const QStringList anonymous = packagedPdfTexts(scratch.path() + QStringLiteral("/joined.bin"), 13, scratch.path());
    ASSERT_EQ(anonymous.size(), 1) << "the anonymous part in the decrypted, joined package";
    for (const QString& want : anonymousTexts)
        EXPECT_TRUE(anonymous.front().contains(want)) << want.toStdString() << " in " << anonymous.front().toStdString();
}

// Waits for the message (after the first `after` said) to be said.
inline bool waitForMessage(platform::ScriptedPrompter* prompter, const QString& text, qsizetype after = 0,
                           int ms = 300000)
{
    return orlinderoad::waitUntil([&] { return orlinderoad::said(prompter).mid(after).contains(text); }, ms);
}

// Clicks a button of the export page once it is there and enabled.
inline void clickPageButton(orlinderoad::OrlindeRun& run, const QString& id)
{
    ASSERT_TRUE(suite::test::waitJs(run.main->wjdc_HtPanel,
                                    QStringLiteral("(function(){var b=document.getElementById('%1');return !!window.orlinde"
                                                   " && !!b && !b.disabled;})()")
                                        .arg(id),
                                    60000))
        << id.toStdString() << " is not offered enabled";
    suite::test::js(run.main->wjdc_HtPanel, QStringLiteral("document.getElementById('%1').click(); true").arg(id));
}

} // namespace exportroad
