#include "export/BidFileChecks.h"

#include "common/BidEncDec.h"
#include "export/CertFields.h"
#include "export/EncPackUnit.h"
#include "export/RecordValues.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>

#include <pugixml.hpp>

namespace exportpack {

namespace {

using Piece = BidFileView::Piece;
using Share = BidFileView::Share;

const QString kNoSupplierCertificate = QStringLiteral("文件校验出错，文件不完整!!");

const QString kCertificate = QStringLiteral("keypublic.cer");
const QString kSign = QStringLiteral("sign");

// The routes of an encrypted bid file, as its records name them.
enum class Route { UsbKey, ScanCode, Cloud, CustomPassword };

// How a share is kept for its holder in the file.
enum class Kept { Plain, Empty, ForSupplier, ForAgency, ForServer, ByMobileClient, CloudEnvelope };

// What the route of a file writes, under the tender's key-user set and
// signing switch.
struct Rules {
    Route route = Route::UsbKey;
    bool province = false;      // the province's own CA
    bool older = false;         // key-user set empty or "-1"
    bool supplier = false, agency = false, server = false;
    bool exportsCertificate = false;   // keypublic.cer
    bool signsCertificate = false;     // sign
    bool signsPieces = false;          // SIGN not empty
    bool keyTested = false;            // gyskeyid names the key
};

QString metaValue(const BidFileView& f, const QString& key)
{
    for (const auto& [k, v] : f.metas)
        if (k == key)
            return v;
    return {};
}

Rules rulesOf(const BidFileView& f, const VerifyContext& c)
{
    Rules r;
    const QString jmfs = metaValue(f, QStringLiteral("JMFS"));
    r.route = c.jmlx == QLatin1String("128") ? Route::CustomPassword
        : jmfs == QLatin1String("1")         ? Route::ScanCode
        : jmfs == QLatin1String("3")         ? Route::Cloud
                                             : Route::UsbKey;
    r.province = encpack::providerKindOf(c.supplierKeyKind) == encpack::ProviderKind::Province;
    r.older = encpack::isOlderLayout(c.jmlx);
    r.supplier = encpack::supplierIsKeyUser(c.jmlx);
    r.agency = encpack::agencyIsKeyUser(c.jmlx);
    r.server = encpack::serverIsKeyUser(c.jmlx);
    const bool signs = c.sfqm == QLatin1String("1") || r.supplier;
    switch (r.route) {
    case Route::UsbKey:
        r.exportsCertificate = r.older || signs;
        r.signsCertificate = signs || c.jmlx.isEmpty();
        r.signsPieces = c.sfqm != QLatin1String("0");
        r.keyTested = signs;
        break;
    case Route::ScanCode:
        r.exportsCertificate = r.signsCertificate = r.signsPieces = true;
        break;
    case Route::Cloud:
        r.exportsCertificate = r.signsCertificate = true;
        r.signsPieces = signs || c.jmlx.isEmpty();
        break;
    case Route::CustomPassword:
        break;
    }
    return r;
}

// How the route keeps the share of position xh (1 to 3).
Kept keptAs(const Rules& r, int xh)
{
    switch (r.route) {
    case Route::CustomPassword:
        return Kept::Empty;
    case Route::UsbKey:
        if (r.older)
            return xh == 1 ? (r.province ? Kept::Plain : Kept::ForAgency) : xh == 2 ? Kept::ForSupplier : Kept::Plain;
        if (xh == 1)
            return r.server ? Kept::ForServer : Kept::Plain;
        if (xh == 2)
            return r.agency ? Kept::ForAgency : Kept::Plain;
        return r.supplier ? Kept::ForSupplier : Kept::Plain;
    case Route::ScanCode:
    case Route::Cloud: {
        const Kept wrapped = r.route == Route::ScanCode ? Kept::ByMobileClient : Kept::CloudEnvelope;
        return (r.older && xh == 2) || (!r.older && r.supplier && xh == 3) ? wrapped : Kept::Plain;
    }
    }
    return Kept::Plain;
}

QByteArray base64Der(QByteArray text)
{
    text.replace('\r', QByteArray()).replace('\n', QByteArray());
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

QString upperMd5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()).toUpper();
}

bool sameText(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// ---- entries

QString checkEntries(const BidFileView& f, const Rules& r)
{
    QStringList allowed{QStringLiteral("bidinfo"), QStringLiteral("bidinfo.enc"), QStringLiteral("velfbxx.xml"),
                        QStringLiteral("velfbxx.xml.enc")};
    if (r.route != Route::CustomPassword)
        allowed << QStringLiteral("BinMDigest.xml.enc");
    if (r.exportsCertificate)
        allowed << kCertificate;
    if (r.signsCertificate)
        allowed << kSign;
    if (r.route == Route::Cloud)
        allowed << QStringLiteral("YDZSJMINFO.enc");
    for (const Piece& p : f.pieces) {
        bool ok = false;
        const double size = p.size.trimmed().toDouble(&ok);
        if (!ok || p.actualSize < 16 || p.actualSize % 16 != 0 || size != double(p.actualSize))
            return kFileIncomplete;
        allowed << p.name;
    }
    for (const QString& n : f.entries)
        if (!allowed.contains(n))
            return kFileIncomplete;
    if (r.exportsCertificate && !f.entries.contains(kCertificate))
        return kNoSupplierCertificate;
    if (r.signsCertificate && !f.entries.contains(kSign))
        return kSignatureFailed;
    return {};
}

// A record beside its encrypted form says the same.
QString checkForms(const BidFileView& f)
{
    const auto differ = [&](const QString& plain, const std::optional<QByteArray>& fromEnc) {
        return f.records.contains(plain) && f.records.contains(plain + QStringLiteral(".enc"))
            && (!fromEnc || *fromEnc != f.records.value(plain));
    };
    if (differ(QStringLiteral("bidinfo"), f.manifestFromEnc))
        return kManifestFailed;
    if (differ(QStringLiteral("velfbxx.xml"), f.lotFileFromEnc))
        return kLotFileFailed;
    return {};
}

// ---- the key shares

// The certificates a share may be wrapped for.
struct Holders {
    QByteArray supplier, agency, server;
};

bool envelopeFor(const QString& value, const QByteArray& holder, const Holders& all, bool ownPair)
{
    const QByteArray der = base64Der(value.toLatin1());
    const encpack::EnvelopeRecipient to = encpack::envelopeRecipient(der, holder);
    if (to == encpack::EnvelopeRecipient::NoEnvelope)
        return false;
    if (to == encpack::EnvelopeRecipient::Certificate || holder.isEmpty())
        return true;
    // The supplier's key may keep its own encryption pair beside the
    // signing one: its share then names that, never another holder.
    return ownPair && encpack::envelopeRecipient(der, all.agency) != encpack::EnvelopeRecipient::Certificate
        && encpack::envelopeRecipient(der, all.server) != encpack::EnvelopeRecipient::Certificate;
}

// The cloud route's wrapped share: Base64 of a JSON object whose encData is
// an envelope for its encryptionCert.
bool cloudEnvelope(const QString& value)
{
    const QJsonDocument json = QJsonDocument::fromJson(base64Der(value.toLatin1()));
    if (!json.isObject())
        return false;
    const QJsonObject o = json.object();
    const QByteArray cert = encpack::certificateDerOf(o.value(QLatin1String("encryptionCert")).toString().toLatin1());
    return !cert.isEmpty()
        && encpack::envelopeRecipient(base64Der(o.value(QLatin1String("encData")).toString().toLatin1()), cert)
        == encpack::EnvelopeRecipient::Certificate;
}

bool keptRight(Kept kept, const QString& value, const QString& plain, const Holders& h)
{
    switch (kept) {
    case Kept::Plain:
        return value == plain;
    case Kept::Empty:
        return value.isEmpty();
    case Kept::ForSupplier:
        return !h.supplier.isEmpty() && envelopeFor(value, h.supplier, h, true);
    case Kept::ForAgency:
        return envelopeFor(value, h.agency, h, false);
    case Kept::ForServer:
        return envelopeFor(value, h.server, h, false);
    case Kept::ByMobileClient:
        return !value.isEmpty() && value != plain;
    case Kept::CloudEnvelope:
        return cloudEnvelope(value);
    }
    return false;
}

// One plain and one kept share for each position, named for the holder the
// key-user set gives it, the plain ones joining to the file key.
QString checkShares(const BidFileView& f, const Rules& r, const VerifyContext& c, const Holders& h)
{
    QStringList deck(3), enck(3);
    QList<bool> seenDeck(3, false), seenEnck(3, false);
    for (const Share& sh : f.shares) {
        bool ok = false;
        const int xh = sh.xh.trimmed().toInt(&ok);
        if (!ok || xh < 1 || xh > 3)
            return kManifestFailed;
        const bool isDeck = sh.tag == QLatin1String("DECK");
        QList<bool>& seen = isDeck ? seenDeck : seenEnck;
        if (seen[xh - 1] || sh.keyUser != PackageRecords::shareKeyUser(xh, c.jmlx))
            return kManifestFailed;
        seen[xh - 1] = true;
        (isDeck ? deck : enck)[xh - 1] = sh.value;
    }
    if (seenDeck.contains(false) || seenEnck.contains(false))
        return kManifestFailed;
    const QByteArray key = BidEncDec::JoinKey(deck);
    if (key.isEmpty() || QString::fromLatin1(key.toHex()).toUpper() != f.code.trimmed().toUpper())
        return kManifestFailed;
    for (int i = 0; i < 3; ++i)
        if (!keptRight(keptAs(r, i + 1), enck[i], deck[i], h))
            return kManifestFailed;
    return {};
}

QString checkManifest(const BidFileView& f, const Rules& r, const VerifyContext& c, const Holders& h)
{
    if (f.xmbh != c.projectId || f.gysid != c.supplierNo)
        return kManifestFailed;
    // The custom password writes no key-user set; every other route the
    // tender's.
    if (f.jmlx != (r.route == Route::CustomPassword ? QString() : c.jmlx))
        return kManifestFailed;
    return checkShares(f, r, c, h);
}

// ---- velfbxx.xml

struct LotFile {
    QString gyskeyid;
};

QString checkLotFile(const BidFileView& f, const VerifyContext& c, LotFile& out)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(f.lotFile.constData(), size_t(f.lotFile.size())))
        return kLotFileFailed;
    const pugi::xml_node root = doc.document_element();
    const pugi::xml_attribute xmid = root.attribute("xmid");
    if (QString::fromUtf8(root.name()) != QLatin1String("velfbxx") || !xmid
        || QString::fromUtf8(xmid.value()) != c.projectId)
        return kLotFileFailed;
    out.gyskeyid = QString::fromUtf8(root.attribute("gyskeyid").value());
    return {};
}

// ---- signatures and the certificate that made them

// A CMS signature by the certificate over content, carrying it.
bool signedWith(const QString& signature, const QByteArray& content, const QByteArray& cert)
{
    const QByteArray der = base64Der(signature.toLatin1());
    return !der.isEmpty() && !cert.isEmpty() && encpack::signedByCarrying(der, content, cert);
}

// The province's CA signs the Base64 of what it is given.
QByteArray signedForm(const Rules& r, const QByteArray& content)
{
    return r.province ? content.toBase64() : content;
}

QByteArray withoutFinalLineBreak(QByteArray text)
{
    if (text.endsWith("\r\n"))
        text.chop(2);
    return text;
}

QString checkUsbKeySignatures(const BidFileView& f, const Rules& r, const QByteArray& cert, const LotFile& lot)
{
    const QByteArray certText = f.records.value(kCertificate);
    if (r.exportsCertificate && cert.isEmpty())
        return kSignatureFailed;
    if (r.signsCertificate) {
        // The general CA signs the file, the province's the certificate text.
        const QByteArray content = r.province ? withoutFinalLineBreak(certText).toBase64() : certText;
        if (!signedWith(QString::fromLatin1(f.records.value(kSign)), content, cert))
            return kSignatureFailed;
    }
    // Without keypublic.cer (a tender whose supplier neither holds a share
    // nor signs) the pieces' signer is the one their signatures carry.
    QByteArray signer = cert;
    if (signer.isEmpty() && !f.pieces.empty())
        signer = encpack::carriedSignerCertificate(base64Der(f.pieces.front().sign.toLatin1()));
    for (const Piece& p : f.pieces)
        if (r.signsPieces ? !signedWith(p.sign, signedForm(r, p.md5.toUtf8()), signer) : !p.sign.isEmpty())
            return kSignatureFailed;
    const QString keyId = cert.isEmpty() ? QString() : encpack::keyIdOf(cert);
    if (r.exportsCertificate ? !sameText(f.gyscaid, keyId) : !f.gyscaid.isEmpty())
        return kSignatureFailed;
    // gyskeyid: the key id the province's key test read, or the certificate
    // the general one exported.
    const bool named = !r.keyTested ? lot.gyskeyid.isEmpty()
        : r.province                 ? sameText(lot.gyskeyid, keyId)
                                     : encpack::certificateDerOf(lot.gyskeyid.toLatin1()) == cert;
    return named ? QString() : kSignatureFailed;
}

// The scan-code and cloud routes sign nothing: digests stand in for
// signatures, of keypublic.cer in "sign" and of each piece in SIGN.
QString checkDigestSignatures(const BidFileView& f, const Rules& r, const LotFile& lot)
{
    const QByteArray certText = f.records.value(kCertificate);
    if (certText.trimmed().isEmpty() || QString::fromLatin1(f.records.value(kSign)) != upperMd5(certText))
        return kSignatureFailed;
    for (const Piece& p : f.pieces)
        if (p.sign != (r.signsPieces ? p.md5 : QString())) {
            return kSignatureFailed;
        }
    if (r.route == Route::ScanCode) {
        // The scanned encryption public key is the certificate, its id and
        // the lot file's key id.
        const QString publicKey = QString::fromUtf8(certText);
        if (f.gyscaid != QStringLiteral("2_") + publicKey || lot.gyskeyid != publicKey
            || metaValue(f, QStringLiteral("ENCRYPTPUBKEY")) != publicKey)
            return kSignatureFailed;
        return {};
    }
    if (f.gyscaid != QStringLiteral("3_") + lot.gyskeyid) {
        return kSignatureFailed;
    }
    return {};
}

// The custom password signs nothing; the file key is the MD5 of the
// password it records.
QString checkCustomPassword(const BidFileView& f, const LotFile& lot)
{
    for (const Piece& p : f.pieces)
        if (!p.sign.isEmpty())
            return kSignatureFailed;
    QStringEncoder gbk("GBK");
    const QByteArray password = gbk.encode(f.gyscaid);
    if (gbk.hasError() || f.gyscaid.isEmpty() || upperMd5(password) != f.code.trimmed().toUpper()
        || !lot.gyskeyid.isEmpty())
        return kSignatureFailed;
    return {};
}

// The cloud route's working record names the same organisation and key.
QString checkScanRecord(const BidFileView& f, const LotFile& lot)
{
    if (!f.records.contains(QStringLiteral("YDZSJMINFO.enc")))
        return {};
    if (!f.scanRecordRead || f.scanRecordOrgCode.trimmed() != lot.gyskeyid
        || f.scanRecordFileKey.trimmed().toUpper() != f.code.trimmed().toUpper())
        return kFileIncomplete;
    return {};
}

// The file is the one the export wrote, entry for entry.
QString checkWritten(const BidFileView& f, const WrittenBidFile& w)
{
    QStringList a = w.entries, b = f.entries;
    a.sort();
    b.sort();
    if (a != b)
        return kFileIncomplete;
    for (auto it = w.digests.constBegin(); it != w.digests.constEnd(); ++it) {
        if (f.records.contains(it.key()) && upperMd5(f.records.value(it.key())) == it.value())
            continue;
        if (it.key() == QLatin1String("bidinfo"))
            return kManifestFailed;
        if (it.key() == QLatin1String("velfbxx.xml"))
            return kLotFileFailed;
        if (it.key() == kCertificate || it.key() == kSign)
            return kSignatureFailed;
        if (it.key() == QLatin1String("BinMDigest.xml.enc"))
            return QStringLiteral("文件校验出错，文件不完整(smdigestFile)！");
        return QStringLiteral("文件校验出错，文件不完整！");
    }
    return {};
}

} // namespace

QString checkEncryptedFile(const BidFileView& f, const VerifyContext& c)
{
    const Rules r = rulesOf(f, c);
    const QByteArray cert =
        f.records.contains(kCertificate) ? encpack::certificateDerOf(f.records.value(kCertificate)) : QByteArray();
    const Holders holders{cert, encpack::certificateDerOf(c.agencyCert.toLatin1()),
                          encpack::certificateDerOf(c.serverCert.toLatin1())};
    LotFile lot;
    QString message = checkEntries(f, r);
    if (message.isEmpty())
        message = checkForms(f);
    if (message.isEmpty())
        message = checkManifest(f, r, c, holders);
    if (message.isEmpty())
        message = checkLotFile(f, c, lot);
    if (message.isEmpty()) {
        switch (r.route) {
        case Route::UsbKey:
            message = checkUsbKeySignatures(f, r, cert, lot);
            break;
        case Route::ScanCode:
        case Route::Cloud:
            message = checkDigestSignatures(f, r, lot);
            break;
        case Route::CustomPassword:
            message = checkCustomPassword(f, lot);
            break;
        }
    }
    if (message.isEmpty() && r.route == Route::Cloud)
        message = checkScanRecord(f, lot);
    if (message.isEmpty() && c.written && !c.written->isEmpty())
        message = checkWritten(f, *c.written);
    return message;
}

} // namespace exportpack
