#pragma once
// What the export roads share: the bidder's answers to the windows of an
// export (USB key, PIN, first key of a list), the staged seal tool replaced
// by its form driven offscreen with the sample bidder's token, and the
// exported bid read with outside tools only (qpdf, pdftotext, pdfsig,
// openssl cms, md5sum).

#include "OrlindeRoadSupport.h"

#include "common/OfficeProbe.h"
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

#include <QDirIterator>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace exportroad {

inline const QString kPin = QStringLiteral("1234");   // the sample bidder's token
inline const QString kPki = QStringLiteral(SAMPLE_PKI_DIR);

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

// A folder's files (relative, sorted).
inline QStringList filesBelow(const QString& dir)
{
    QStringList names;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(dir).relativeFilePath(it.next());
    names.sort();
    return names;
}

// The outside tools an export road reads its bid with; empty when all are there.
inline QString missingTool()
{
    for (const char* tool : {"openssl", "unzip", "md5sum", "pdftotext", "pdfsig", "qpdf", "base64"})
        if (!suite::test::haveTool(QString::fromLatin1(tool)))
            return QString::fromLatin1(tool);
    return {};
}

// The bidder's keys, as the bidder has them: the USB key registered, the
// record key every writer of bid files shares, PINs for the token whenever
// it asks through the prompter; and Orlinde started with the seal tool of
// the USB-key route replaced by its form driven offscreen (one seal on
// page 1, 保存). While refuseSeal exists the tool leaves the PDF unsealed.
class SealedExport {
public:
    void prepare(platform::ScriptedPrompter* prompter)
    {
        ASSERT_TRUE(QFileInfo::exists(kPki + QStringLiteral("/token/bidder.p12"))) << "the build makes the sample's keys";
        platform::ComponentRegistry().registerComponent(QString::fromLatin1(encpack::kGeneralClientClassId),
                                                        platform::ComponentKind::SignComponent,
                                                        kPki + QStringLiteral("/token"));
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
        const QByteArray script =
            QStringLiteral("#!/bin/sh\necho \"$1\" >> \"%1\"\nif [ -e \"%2\" ]; then cp \"$1\" \"$2\"; exit 0; fi\n"
                           "exec \"%3\" gossamy --token \"%4\" --pin %5 --seal 0:300:300 --press save -- \"$@\"\n")
                .arg(sealRuns, refuseSeal, QStringLiteral(SEALTOOL_RUN), kPki + QStringLiteral("/token"), kPin)
                .toUtf8();
        auto run = std::make_unique<orlinderoad::OrlindeRun>(package, prompter, [&](orlinderoad::OrlindeRun& r) {
            EXPECT_TRUE(r.replaceTool(QStringLiteral("tool/SealTool/DUNMERE/gossamy"), script));
        });
        probe.startProbe(suite::test::stageDir() + QStringLiteral("/plugs/tempHestrin.doc"));
        run->main->SetOfficeProbe(&probe);
        return run;
    }

    int sealToolRuns() const { return QString::fromUtf8(suite::test::readFile(sealRuns)).count(QLatin1Char('\n')); }

    OfficeProbeRun probe;
    QString refuseSeal, sealRuns;

private:
    suite::test::ScratchDir m_tools;
};

// The bid file and its printable copies, read from outside: each copy
// passes qpdf, the whole bid holds the texts and one valid seal of the
// bidder, the pieces decrypt to the package the digest record names, each
// key share opens with its holder's key and the bid file is signed by the
// bidder.
inline void checkExportedBid(const ExportedBid& e, const QStringList& texts)
{
    using suite::test::readFile;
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
    EXPECT_TRUE(sig.contains(QStringLiteral("示例照明科技有限公司"))) << "sealed with the bidder's key";

    suite::test::ScratchDir scratch;
    const enctest::OutsideRead read = enctest::readWithOutsideTools(e.file, scratch.path());
    ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    ASSERT_EQ(read.md5Value.size(), 32) << "MDIGEST's MD5VALUE";
    EXPECT_EQ(read.joinedMd5, read.md5Value);
    EXPECT_EQ(enctest::md5sumOf(e.package), read.md5Value) << "the plain package in 备份";

    // The platform's server, the agency, the bidder.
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
    // "sign" over keypublic.cer.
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

inline bool waitForMessage(platform::ScriptedPrompter* prompter, const QString& text, int ms = 240000)
{
    return orlinderoad::waitUntil([&] { return orlinderoad::said(prompter).contains(text); }, ms);
}

} // namespace exportroad
