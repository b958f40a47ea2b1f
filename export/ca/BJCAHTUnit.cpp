/*
 * Signs texts and files, and seals and opens envelopes, with the keys found in the installed token
 * folders. connect fetches the folders, collect reads and filters their certificates, and choose
 * narrows them to one, which stays selected until a later selection replaces it. The getters and
 * signBytes make that selection themselves when none has been made. Signing and opening both pass
 * keyPinOnce with the same CertPassword and FPinAnswer, whereas sealing for a recipient needs only
 * the certificate text.
 */
#include "export/ca/BJCAHTUnit.h"

#include "export/ca/TokenOps.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"
#include "platform/seal/ComponentRegistry.h"
#include "platform/seal/SoftwareToken.h"

#include <QFile>
#include <QStringEncoder>

namespace exportca {

namespace {

const QString kCaption = QStringLiteral("提示");

} // namespace

QString GetSubjectItemValue(const QString& subject, const QString& key)
{
    // For the subject "CN=Alpha,O=Beta" the key "CN=" gives "Alpha" and "O=" gives "Beta", which
    // has no comma after it. The empty key is tested separately because indexOf finds it at
    // position 0.
    const qsizetype at = subject.indexOf(key);
    if (key.isEmpty() || at < 0)
        return {};
    const QString rest = subject.mid(at + key.size());
    const qsizetype comma = rest.indexOf(QLatin1Char(','));
    return comma > 0 ? rest.left(comma) : rest;
}

TBJCAHTApp::TBJCAHTApp(platform::Prompter* prompter) : m_prompter(prompter)
{
    // m_prompter is already set by the initialiser list, so message can be used this early.
    if (!connect())
        message(QStringLiteral("调用CA出错，请确认是否安装了CA驱动"));
}

TBJCAHTApp::~TBJCAHTApp()
{
    platform::wipeSecret(CertPassword);
}

platform::Prompter& TBJCAHTApp::prompter() const
{
    return m_prompter ? *m_prompter : platform::Prompter::instance();
}

void TBJCAHTApp::message(const QString& text) const
{
    prompter().message(text, kCaption, platform::Prompter::Icon::Information);
}

// Replaces the folder list as a whole. A component that lists no folders still counts as
// connected; the lack of keys then shows up as an empty collection.
bool TBJCAHTApp::connect()
{
    const auto component = platform::ComponentRegistry().create(QString::fromLatin1(platform::classid::NetONEXMainX));
    FisOK = component != nullptr;
    FMainX = component ? component->tokenFolders() : QStringList();
    return FisOK;
}

QList<ChoosableCert> TBJCAHTApp::collect(int keyUsage, const QString& subject, const QString& issuer) const
{
    QList<ChoosableCert> out;
    for (const QString& folder : FMainX) {
        // A folder that yields no certificate for the usage is passed over without a message, so
        // one unreadable key does not hide the others.
        std::optional<ChoosableCert> c = keyCertificate(folder, keyUsage == kKeyUsageSign, CertPassword);
        if (!c)
            continue;
        // Both filters are case-sensitive substring tests on the certificate's text, and an empty
        // filter lets everything through.
        if (!subject.isEmpty() && !c->view.subject.contains(subject))
            continue;
        if (!issuer.isEmpty() && !c->view.issuer.contains(issuer))
            continue;
        out << *c;
    }
    return out;
}

// A single match is taken without asking. No match goes to the chooser as well, with an empty
// list, where every index is out of range and so ends as no choice.
std::optional<ChoosableCert> TBJCAHTApp::choose(int keyUsage)
{
    FCertificateCollectionX = collect(keyUsage, Subject.trimmed(), QString());
    if (FCertificateCollectionX.size() == 1)
        return FCertificateCollectionX.first();
    const int at = chooseCertificate(FCertificateCollectionX);
    if (at < 0)
        return std::nullopt;
    return FCertificateCollectionX.at(at);
}

// Answers 0 whether or not a certificate was taken, so success shows only in FSignCertificateX. A
// cancelled choice keeps the certificate selected before.
int TBJCAHTApp::SeleSignCert()
{
    if (FisOK)
        if (std::optional<ChoosableCert> c = choose(kKeyUsageSign))
            FSignCertificateX = std::move(c);
    return 0;
}

int TBJCAHTApp::SeleEncrCert()
{
    if (FisOK)
        if (std::optional<ChoosableCert> c = choose(kKeyUsageEncrypt))
            FEncrCertificateX = std::move(c);
    return 0;
}

QString TBJCAHTApp::GetSignKeyID()
{
    if (!FSignCertificateX)
        SeleSignCert();
    return FSignCertificateX ? encpack::keyIdOf(FSignCertificateX->der) : QString();
}

QString TBJCAHTApp::GetSignSubject()
{
    if (!FSignCertificateX)
        SeleSignCert();
    if (!FSignCertificateX)
        return {};
    // This also narrows later selections: SeleEncrCert afterwards lists only encryption
    // certificates whose subject contains this whole text.
    Subject = FSignCertificateX->view.subject;
    return Subject;
}

QString TBJCAHTApp::GetSignExtensionString(const QString& Aoid, int ArawHex)
{
    if (!FSignCertificateX)
        SeleSignCert();
    return FSignCertificateX ? encpack::extensionOf(FSignCertificateX->der, Aoid, ArawHex) : QString();
}

QString TBJCAHTApp::ExportSignCert()
{
    if (!FSignCertificateX)
        SeleSignCert();
    return FSignCertificateX ? QString::fromLatin1(FSignCertificateX->der.toBase64()) : QString();
}

QString TBJCAHTApp::ExportEncrCert()
{
    if (!FEncrCertificateX)
        SeleEncrCert();
    return FEncrCertificateX ? QString::fromLatin1(FEncrCertificateX->der.toBase64()) : QString();
}

// The certificate is settled before the PIN, so a cancelled choice does not lead to a PIN
// question. An empty result covers both refusals as well as a failed signature.
QString TBJCAHTApp::signBytes(const QByteArray& data)
{
    if (!FSignCertificateX)
        SeleSignCert();
    if (!FSignCertificateX || !keyPinOnce(CertPassword, FPinAnswer, prompter()))
        return {};
    return tokenSign(FSignCertificateX->folder, CertPassword, prompter(), data, &FPinAnswer);
}

bool TBJCAHTApp::FileSign(const QString& forg, const QString& fsign)
{
    QFile source(forg);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = source.readAll();
    source.close();
    const QString signature = signBytes(content);
    // Leaving here keeps an existing fsign untouched; the target is replaced only once there is a
    // signature to put in it.
    if (signature.isEmpty())
        return false;
    QStringEncoder gbk("GBK");
    const QByteArray text = gbk.encode(signature + QStringLiteral("\r\n"));
    return platform::replaceFileContents(fsign, text) && QFile::exists(fsign);
}

QString TBJCAHTApp::SignMessage(const QString& AstrData)
{
    return signBytes(AstrData.toUtf8());
}

QString TBJCAHTApp::EncryptMessage(const QString& AstrData, const QString& AencCert)
{
    if (AstrData.isEmpty() || AencCert.trimmed().isEmpty())
        return {};
    // A connection that failed in the constructor is tried again here, so a component registered
    // since then is picked up without a new object.
    if (!FisOK && !connect()) {
        message(QStringLiteral("调用CA出错，请确认是否安装了CA驱动"));
        return {};
    }
    // The sealed content is the base64 form of the UTF-8 text, which DecryptMessage undoes in
    // reverse order: "A" is sealed as "QQ==" and comes back as "A".
    return envelopeFor(AstrData.toUtf8().toBase64(), AencCert);
}

// Hands out an envelope only after an installed key has opened it and given back the same text.
// The recipient's subject and issuer steer DecryptMessage to the matching key. A cancelled choice
// or PIN counts as a mismatch too, so its message can follow one from DecryptMessage.
QString TBJCAHTApp::EncryptMessageAndDecrypt(const QString& AstrData, const QString& AencCert)
{
    QString envelope = EncryptMessage(AstrData, AencCert);
    if (envelope.isEmpty())
        return {};
    const encpack::CertView recipient = encpack::viewOf(QByteArray::fromBase64(AencCert.trimmed().toLatin1()));
    if (DecryptMessage(envelope, recipient.subject, recipient.issuer) != AstrData) {
        message(QStringLiteral("解密校验出错！请重新导出投标文件！"));
        return {};
    }
    return envelope;
}

QString TBJCAHTApp::DecryptMessage(const QString& AstrData, const QString& ArSubject, const QString& ArIssuer)
{
    if (AstrData.isEmpty())
        return {};
    if (!FisOK && !connect()) {
        message(QStringLiteral("调用CA出错，请确认是否安装了CA驱动"));
        return {};
    }
    const QList<ChoosableCert> matches = collect(kKeyUsageEncrypt, ArSubject.trimmed(), ArIssuer.trimmed());
    if (matches.isEmpty()) {
        message(QStringLiteral("没有发现数字证书！！！！"));
        return {};
    }
    int at = 0;
    if (matches.size() > 1) {
        at = chooseCertificate(matches);
        if (at < 0)
            return {};
    }
    const ChoosableCert& cert = matches.at(at);
    // Tested before the PIN question, so the user is not asked for the PIN of a key that cannot be
    // reached.
    if (platform::SoftwareToken::inspect(cert.folder, false) != platform::SoftwareToken::Status::Ok) {
        message(QStringLiteral("您选择的证书私钥不可访问！"));
        return {};
    }
    if (!keyPinOnce(CertPassword, FPinAnswer, prompter()))
        return {};
    const QByteArray content = tokenOpen(cert.folder, CertPassword, prompter(), AstrData, &FPinAnswer);
    if (content.isEmpty())
        return {};
    return QString::fromUtf8(QByteArray::fromBase64(content));
}

} // namespace exportca
