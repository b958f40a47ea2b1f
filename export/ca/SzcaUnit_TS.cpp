/*
 * Picks one certificate key from the folders the registered engine lists, reads its certificates,
 * and signs, envelopes and opens text. sz_CaInit sets selKeyObj; signing and opening answer an
 * empty string while no folder is selected, though sz_AxSign first runs sz_CaInit itself when CaID
 * is filled. CaPassword and FPinAnswer are shared: the login dialog or keyPinOnce fills them, and
 * later certificate reading, signing and opening reuse that password.
 */
#include "export/ca/SzcaUnit_TS.h"

#include "export/CertFields.h"
#include "export/ca/CaDialogs.h"
#include "export/ca/TokenOps.h"
#include "platform/Prompter.h"
#include "platform/seal/ComponentRegistry.h"
#include "tools/envelope/OpenSsl.h"

#include <QDir>
#include <QFileInfo>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/x509.h>

namespace exportca {

namespace {

const QString kCaption = QStringLiteral("提示");
const QString kNoEngine = QStringLiteral("调用CA出错，请确认是否安装了CA驱动");
const QString kReaderFailed = QStringLiteral("获取证书信息失败！！！");

QString serialOf(const QByteArray& der)
{
    // d2i_X509 moves the pointer it is given past the parsed bytes, so it gets a copy.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    const envelope::X509Ptr cert(d2i_X509(nullptr, &p, der.size()));
    if (!cert)
        return {};
    const std::unique_ptr<BIGNUM, envelope::OpenSslDeleter<BN_free>> bn(
        ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert.get()), nullptr));
    if (!bn)
        return {};
    // The digits are upper-case and come in pairs, so serial 10 becomes "0A". The string must be
    // released with OPENSSL_free once copied.
    char* hex = BN_bn2hex(bn.get());
    const QString out = hex ? QString::fromLatin1(hex) : QString();
    OPENSSL_free(hex);
    return out;
}

} // namespace

X509ReaderView readCertificateText(const QString& certificateText)
{
    X509ReaderView out;
    // The text must be bare Base64. Line breaks inside it are skipped by the decoder, but the
    // letters of a PEM header would be decoded as data.
    const QByteArray der = QByteArray::fromBase64(certificateText.trimmed().toLatin1());
    const encpack::CertView v = encpack::viewOf(der);
    if (!v.ok)
        return out;
    out.parsed = true;
    // Signing is tested first, so a certificate allowing both signing and key encipherment is type
    // 2. One whose key usage names neither use stays 0, and sz_CaInit passes over it.
    if (!v.hasKeyUsage || v.digitalSignature)
        out.type = 2;
    else if (v.keyEncipherment || v.dataEncipherment)
        out.type = 1;
    out.serialNumber = serialOf(der);
    out.validTo = v.notAfter;
    out.subjectItem0 = v.commonName;
    out.subjectItem255 = v.subject;
    return out;
}

TSZCATSApp::TSZCATSApp(platform::Prompter* prompter) : m_prompter(prompter)
{
    // The component is created just to see whether it is there. The answer is kept for the
    // adapter's lifetime, while engineKeys creates the engine afresh on each call.
    keyEng = platform::ComponentRegistry().create(QString::fromLatin1(platform::classid::SzcaUKeyEngines)) != nullptr;
    IsOk = keyEng;
    if (!IsOk)
        message(kNoEngine);
}

TSZCATSApp::~TSZCATSApp()
{
    platform::wipeSecret(CaPassword);
    CaID.clear();
    ContName.clear();
    Cert_qm.clear();
    Cert_jm.clear();
    Cert_Subject_CN.clear();
    Cert_Subject.clear();
}

platform::Prompter& TSZCATSApp::prompter() const
{
    return m_prompter ? *m_prompter : platform::Prompter::instance();
}

void TSZCATSApp::message(const QString& text) const
{
    prompter().message(text, kCaption, platform::Prompter::Icon::Information);
}

// False means the engine could not be created; true with an empty list means no key is inserted.
// sz_CaInit shows a different message for each.
bool TSZCATSApp::engineKeys(QStringList* keys, QString* error) const
{
    const auto engine = platform::ComponentRegistry().create(QString::fromLatin1(platform::classid::SzcaUKeyEngines), error);
    if (!engine)
        return false;
    *keys = engine->tokenFolders();
    return true;
}

QString TSZCATSApp::keyIdOfKey(const QString& folder) const
{
    return encpack::keyIdOf(signingCertOf(folder, CaPassword));
}

// Lists the signing certificate first, then the encryption one, leaving out what cannot be read.
// Without a separate encryption folder the second read is skipped, since it would repeat the first
// certificate.
QStringList TSZCATSApp::certificatesOfKey(const QString& folder) const
{
    QStringList out;
    const QByteArray sign = signingCertOf(folder, CaPassword);
    if (!sign.isEmpty())
        out << QString::fromLatin1(sign.toBase64());
    if (encryptionFolderOf(folder) != folder) {
        const QByteArray enc = encryptionCertOf(folder, CaPassword);
        if (!enc.isEmpty())
            out << QString::fromLatin1(enc.toBase64());
    }
    return out;
}

// The reader and the crypto object come with the engine's driver: they are
// there when registered themselves or when the engine is.
bool TSZCATSApp::helperAvailable(const char* programId) const
{
    return keyEng || platform::ComponentRegistry().canCreate(QString::fromLatin1(programId));
}

bool TSZCATSApp::readerAvailable() const
{
    return helperAvailable(platform::classid::SzcaX509Reader);
}

// Selects a key in one of three ways: a single key is taken if it fits CaID, several keys are
// searched for CaID, and without a CaID the user chooses. The result is 1 only when a signing
// certificate was found.
int TSZCATSApp::sz_CaInit()
{
    if (!keyEng)
        return 0;
    // CaID and CaPassword survive this reset because they steer the selection. An id filled in by
    // an earlier run therefore binds the next run to the same key.
    selKeyObj.clear();
    ContName.clear();
    Cert_qm.clear();
    Cert_jm.clear();
    Cert_end = QDateTime();
    Cert_Subject_CN.clear();
    Cert_Subject.clear();
    QStringList keys;
    if (!engineKeys(&keys)) {
        message(QStringLiteral("调用CA出错，请确认是否安装了CA驱动或者是否已经插入到电脑上！"));
        return 0;
    }
    if (keys.isEmpty()) {
        message(QStringLiteral("没有检测到CA，请确认CA是否已经插入到电脑上！"));
        return 0;
    }
    const QString demanded = CaID.trimmed();
    if (keys.size() == 1) {
        const QString id = keyIdOfKey(keys.first());
        // Case and outer blanks do not count: " ab12" fits "AB12". A mismatch returns before
        // selKeyObj is set, so no later call uses the other key.
        if (!demanded.isEmpty() && demanded.toUpper() != id.trimmed().toUpper()) {
            message(QStringLiteral("请插入UKEY ID为：") + CaID + QStringLiteral("的电子钥匙后重新生成文件！"));
            return 0;
        }
        if (demanded.isEmpty())
            CaID = id;
        selKeyObj = keys.first();
    } else if (!demanded.isEmpty()) {
        for (const QString& key : std::as_const(keys))
            if (keyIdOfKey(key).trimmed().toUpper() == demanded.toUpper()) {
                selKeyObj = key;
                break;
            }
        if (selKeyObj.isEmpty()) {
            message(QStringLiteral("请插入UKEY ID为：") + CaID + QStringLiteral("的电子钥匙！"));
            return 0;
        }
    } else {
        QString choices;
        for (const QString& key : std::as_const(keys)) {
            if (!readerAvailable()) {
                message(kReaderFailed);
                return 0;
            }
            QString name;
            for (const QString& cert : certificatesOfKey(key)) {
                const X509ReaderView v = readCertificateText(cert);
                if (v.parsed && (v.type == 1 || v.type == 2)) {
                    name = v.subjectItem0;
                    break;
                }
            }
            const QString id = keyIdOfKey(key);
            choices += certChoiceEntry(name, id);
        }
        if (choices.isEmpty()) {
            message(QStringLiteral("没有检测到CA，请确认CA是否已经插入到电脑上！！！"));
            return 0;
        }
        // Confirming without a choice or without a password counts as cancelling. selKeyObj then
        // stays empty and the method ends with 0 below.
        KeyLoginResult login = showKeyLogin(choices);
        if (login.seleButton == 1 && !login.userCertID.isEmpty() && !login.certPW.isEmpty()) {
            platform::wipeSecret(CaPassword);
            CaPassword = login.certPW;
            FPinAnswer = encpack::IEncProvider::PinAnswer::Given;
            CaID = choiceKeyId(login.userCertID);
            // keyIdOfKey reads certificates under CaPassword, so the new password has to be stored
            // before this search.
            for (const QString& key : std::as_const(keys))
                if (keyIdOfKey(key) == CaID) {
                    selKeyObj = key;
                    break;
                }
        } else {
            FPinAnswer = encpack::IEncProvider::PinAnswer::Cancelled;
        }
        platform::wipeSecret(login.certPW);
    }
    if (selKeyObj.isEmpty())
        return 0;
    ContName = QFileInfo(selKeyObj).fileName();
    // The password is only used when the key signs or opens: a wrong one
    // shows up as an empty signature.
    const QStringList certs = certificatesOfKey(selKeyObj);
    for (const QString& cert : certs) {
        if (!readerAvailable()) {
            message(kReaderFailed);
            return 0;
        }
        const X509ReaderView v = readCertificateText(cert);
        if (!v.parsed)
            continue;
        // Certificates are sorted by their type, not by the folder they came from; of two with the
        // same type the later one stays.
        if (v.type == 1) {
            Cert_jm = cert;
        } else if (v.type == 2) {
            Cert_qm = cert;
            Cert_end = v.validTo;
            Cert_Subject_CN = v.subjectItem0;
            Cert_Subject = v.subjectItem255;
        }
    }
    // Without an encryption pair of its own the signing pair serves both.
    if (Cert_jm.isEmpty() && encryptionFolderOf(selKeyObj) == selKeyObj)
        Cert_jm = Cert_qm;
    return Cert_qm.isEmpty() ? 0 : 1;
}

QString TSZCATSApp::sz_AxSign(const QString& ASource)
{
    if (selKeyObj.isEmpty() && !CaID.trimmed().isEmpty())
        sz_CaInit();
    if (selKeyObj.isEmpty())
        return {};
    if (!keyPinOnce(CaPassword, FPinAnswer, prompter()))
        return {};
    // What gets signed is the Base64 text of the UTF-8 bytes, so a verifier must encode likewise:
    // "abc" is signed as "YWJj".
    QByteArray content = ASource.toUtf8().toBase64();
    QString signature = tokenSign(selKeyObj, CaPassword, prompter(), content, &FPinAnswer);
    signature.remove(QLatin1Char('\r'));
    signature.remove(QLatin1Char('\n'));
    return signature;
}

// Needs neither a selected key nor a PIN, because the recipient's certificate supplies the public
// key. The content is Base64 text, which sz_AxSM2DecEnvelop decodes again.
QString TSZCATSApp::sz_AxSM2Envelop(const QString& AInData, const QString& Acert)
{
    if (AInData.isEmpty() || Acert.trimmed().isEmpty())
        return {};
    if (!helperAvailable(platform::classid::SzcaPKCrypto))
        return {};
    return envelopeFor(AInData.toUtf8().toBase64(), Acert);
}

QString TSZCATSApp::sz_AxSM2DecEnvelop(const QString& AInData)
{
    if (selKeyObj.isEmpty() || AInData.isEmpty())
        return {};
    if (!keyPinOnce(CaPassword, FPinAnswer, prompter()))
        return {};
    // The private key for envelopes lies in the encryption folder when there is one, and the same
    // password has to open it.
    const QByteArray content =
        tokenOpen(encryptionFolderOf(selKeyObj), CaPassword, prompter(), AInData, &FPinAnswer);
    if (content.isEmpty())
        return {};
    return QString::fromUtf8(QByteArray::fromBase64(content));
}

} // namespace exportca
