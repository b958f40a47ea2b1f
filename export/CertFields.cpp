/*
 * Reads certificates, signatures and envelopes with OpenSSL and answers questions about them:
 * whose certificate it is, whose key signed some content, and for which certificate a message was
 * wrapped. Certificates travel between the functions as DER bytes, obtained from text or a PKCS
 * #12 file, and each function parses what it is given anew, so there is no shared state and no
 * required order of calls. Failure comes back as an empty value, false or NoEnvelope. Signatures
 * go through OpenSSL's CMS calls, while the recipient of an envelope is found by a small BER
 * reader kept here, because two envelope types are accepted.
 */
#include "export/CertFields.h"

#include "tools/envelope/OpenSsl.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/x509v3.h>

#include <memory>
#include <vector>

namespace encpack {

namespace {

using envelope::BioPtr;
using envelope::OpenSslDeleter;
using envelope::PkeyPtr;
using envelope::X509Ptr;
using Asn1ObjectPtr = std::unique_ptr<ASN1_OBJECT, OpenSslDeleter<ASN1_OBJECT_free>>;
using Asn1TypePtr = std::unique_ptr<ASN1_TYPE, OpenSslDeleter<ASN1_TYPE_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, OpenSslDeleter<PKCS12_free>>;

// OPENSSL_free is a macro and has no address, so this function stands in for it as the deleter's
// template argument.
void freeText(unsigned char* p)
{
    OPENSSL_free(p);
}
using TextPtr = std::unique_ptr<unsigned char, OpenSslDeleter<freeText>>;

// The unpacked stack owns its elements, so pop_free releases each one and then the stack itself;
// BagsFree works the same way.
struct SafesFree {
    void operator()(STACK_OF(PKCS7) * s) const { sk_PKCS7_pop_free(s, PKCS7_free); }
};
struct BagsFree {
    void operator()(STACK_OF(PKCS12_SAFEBAG) * s) const { sk_PKCS12_SAFEBAG_pop_free(s, PKCS12_SAFEBAG_free); }
};

// Gives null for empty or unreadable input, which callers test before any use. d2i_X509 moves the
// pointer it is given, hence the local p.
X509Ptr parse(const QByteArray& der)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    return X509Ptr(der.isEmpty() ? nullptr : d2i_X509(nullptr, &p, der.size()));
}

// With a null out pointer i2d_X509 allocates the buffer itself; the bytes are copied before owned
// frees it. An encoding failure gives an empty array.
QByteArray derOf(X509* cert)
{
    unsigned char* out = nullptr;
    const int n = i2d_X509(cert, &out);
    const TextPtr owned(out);
    return n > 0 ? QByteArray(reinterpret_cast<const char*>(out), n) : QByteArray();
}

// Converts whichever ASN.1 string type the certificate uses to UTF-8 first. A negative length
// means the conversion failed and gives a null string.
QString utf8Of(const ASN1_STRING* s)
{
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, s);
    const TextPtr owned(utf8);
    return n >= 0 ? QString::fromUtf8(reinterpret_cast<const char*>(utf8), n) : QString();
}

QString nameText(const X509_NAME* name)
{
    const BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio)
        return {};
    // Clearing ESC_MSB keeps non-ASCII characters as UTF-8; with it set, a Chinese name would come
    // out as backslash escapes and match no plain name.
    X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    // The memory belongs to the BIO, so the text must be copied before bio goes out of scope.
    const long n = BIO_get_mem_data(bio.get(), &data);
    return QString::fromUtf8(data, static_cast<qsizetype>(n));
}

QDateTime timeOf(const ASN1_TIME* t)
{
    struct tm tm {};
    // The null test matters because ASN1_TIME_to_tm takes a null time to mean the current time.
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return {};
    // tm counts years from 1900 and months from 0, so a tm_year of 125 and a tm_mon of 0 mean
    // January 2025. The result is in UTC, not local time.
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                     Qt::UTC);
}

} // namespace

// Upper-case hexadecimal key identifier: the certificate's own subject key identifier if it has
// one, otherwise the SHA-1 of its public key (40 digits). envelopeRecipient compares this text
// with the identifier in an envelope, so case and fallback must stay as they are. Empty if the
// certificate cannot be read.
QString keyIdOf(const QByteArray& der)
{
    const X509Ptr cert = parse(der);
    if (!cert)
        return {};
    QByteArray id;
    if (const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(cert.get())) {
        id = QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(ski)), ASN1_STRING_length(ski));
    } else {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        if (X509_pubkey_digest(cert.get(), EVP_sha1(), md, &len) == 1)
            id = QByteArray(reinterpret_cast<const char*>(md), static_cast<qsizetype>(len));
    }
    return QString::fromLatin1(id.toHex()).toUpper();
}

QString extensionOf(const QByteArray& der, const QString& oid, int rawHex)
{
    const X509Ptr cert = parse(der);
    if (!cert)
        return {};
    // The final 1 accepts only the dotted number form, not OpenSSL's object names.
    const Asn1ObjectPtr object(OBJ_txt2obj(oid.toLatin1().constData(), 1));
    const int at = object ? X509_get_ext_by_OBJ(cert.get(), object.get(), -1) : -1;
    if (at < 0)
        return {};
    const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(X509_get_ext(cert.get(), at));
    const QByteArray octets(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)), ASN1_STRING_length(value));
    if (rawHex == 1)
        return QString::fromLatin1(octets.toHex()).toUpper();
    const unsigned char* q = reinterpret_cast<const unsigned char*>(octets.constData());
    const Asn1TypePtr type(d2i_ASN1_TYPE(nullptr, &q, octets.size()));
    // For these three types the value union does not hold a string, so reading asn1_string below
    // would follow a wrong or null pointer.
    if (!type || type->type == V_ASN1_OBJECT || type->type == V_ASN1_NULL || type->type == V_ASN1_BOOLEAN)
        return {};
    return utf8Of(type->value.asn1_string);
}

// Only an unreadable certificate leaves ok unset; a missing common name or an unlisted key type
// just leaves its field as CertView initialises it.
CertView viewOf(const QByteArray& der)
{
    CertView v;
    const X509Ptr cert = parse(der);
    if (!cert)
        return v;
    v.ok = true;
    const X509_NAME* subject = X509_get_subject_name(cert.get());
    v.subject = nameText(subject);
    v.issuer = nameText(X509_get_issuer_name(cert.get()));
    // Searching from -1 finds the first common name in the subject.
    const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (at >= 0)
        v.commonName = utf8Of(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
    v.notBefore = timeOf(X509_get0_notBefore(cert.get()));
    v.notAfter = timeOf(X509_get0_notAfter(cert.get()));
    // Without the extension X509_get_key_usage returns all bits set, so the three usage flags
    // below all read true. hasKeyUsage tells that case from a certificate that really lists them.
    v.hasKeyUsage = (X509_get_extension_flags(cert.get()) & EXFLAG_KUSAGE) != 0;
    const uint32_t usage = X509_get_key_usage(cert.get());
    v.digitalSignature = (usage & KU_DIGITAL_SIGNATURE) != 0;
    v.keyEncipherment = (usage & KU_KEY_ENCIPHERMENT) != 0;
    v.dataEncipherment = (usage & KU_DATA_ENCIPHERMENT) != 0;
    if (const EVP_PKEY* key = X509_get0_pubkey(cert.get())) {
        if (EVP_PKEY_is_a(key, "SM2"))
            v.keyType = QStringLiteral("SM2");
        else if (EVP_PKEY_is_a(key, "RSA"))
            v.keyType = QStringLiteral("RSA");
        else if (EVP_PKEY_is_a(key, "EC"))
            v.keyType = QStringLiteral("EC");
    }
    return v;
}

// Returns the value of the first subject part that begins with key, ignoring case. The key
// includes its equals sign: for "CN=A, OU=B, O=C" and "O=", the part "OU=B" does not match and the
// result is "C". Splitting at both comma and slash also handles the "/CN=A/O=C" form.
QString subjectItemOf(const QString& subject, const QString& key)
{
    for (QString part : subject.split(QRegularExpression(QStringLiteral("[,/]")))) {
        part = part.trimmed();
        if (part.startsWith(key, Qt::CaseInsensitive))
            return part.mid(key.size()).trimmed();
    }
    return {};
}

// The names must match exactly, including case. The organisation counts as a second chance unless
// commonNameOnly is set.
bool holderIsSupplier(const QString& subject, const QString& supplier, bool commonNameOnly)
{
    if (subjectItemOf(subject, QStringLiteral("CN=")) == supplier)
        return true;
    return !commonNameOnly && subjectItemOf(subject, QStringLiteral("O=")) == supplier;
}

QString supplierMismatchMessage(const QString& supplier)
{
    return QStringLiteral("您所使用的数字证书名称与本招标文件的供应端名称不一致,请插入证书名称为") + supplier
        + QStringLiteral("的Key，重新导出文件！");
}

// Returns a path only when the folder holds exactly one candidate; with none or several it gives
// an empty string rather than choosing one.
QString pkcs12FileOf(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.p12"), QStringLiteral("*.pfx")},
                                                     QDir::Files | QDir::Readable, QDir::Name);
    return files.size() == 1 ? QDir(folder).filePath(files.first()) : QString();
}

// Looks for the certificate in the unencrypted bags first, so many files need no password at all.
// The password is used only if that search finds nothing. The result is DER, or empty if the file
// cannot be read or yields no certificate.
QByteArray pkcs12Certificate(const QString& path, const QString& password)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const Pkcs12Ptr p12(d2i_PKCS12(nullptr, &p, bytes.size()));
    if (!p12)
        return {};
    QByteArray first;
    QByteArray withKeyId;
    const std::unique_ptr<STACK_OF(PKCS7), SafesFree> safes(PKCS12_unpack_authsafes(p12.get()));
    // Both loops stop at the first certificate with a local key id; until then the search goes on,
    // because a certificate without one is only a fallback.
    for (int i = 0; safes && i < sk_PKCS7_num(safes.get()) && withKeyId.isEmpty(); ++i) {
        PKCS7* safe = sk_PKCS7_value(safes.get(), i);
        if (OBJ_obj2nid(safe->type) != NID_pkcs7_data)
            continue;   // encrypted bags need the PIN
        const std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), BagsFree> bags(PKCS12_unpack_p7data(safe));
        for (int j = 0; bags && j < sk_PKCS12_SAFEBAG_num(bags.get()) && withKeyId.isEmpty(); ++j) {
            const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags.get(), j);
            if (PKCS12_SAFEBAG_get_nid(bag) != NID_certBag || PKCS12_SAFEBAG_get_bag_nid(bag) != NID_x509Certificate)
                continue;
            // get1 hands over a reference of its own, which cert releases; the bag remains the
            // property of its stack.
            const X509Ptr cert(PKCS12_SAFEBAG_get1_cert(bag));
            const QByteArray der = cert ? derOf(cert.get()) : QByteArray();
            // The key's own certificate carries the bag's local key id.
            if (der.isEmpty())
                continue;
            // Files often hold issuer certificates too, so one without the id is merely remembered
            // in first.
            if (PKCS12_get_attr_gen(PKCS12_SAFEBAG_get0_attrs(bag), NID_localKeyID))
                withKeyId = der;
            else if (first.isEmpty())
                first = der;
        }
    }
    if (withKeyId.isEmpty() && first.isEmpty() && !password.isEmpty()) {
        QByteArray pass = password.toUtf8();
        EVP_PKEY* key = nullptr;
        X509* cert = nullptr;
        const bool parsed = PKCS12_parse(p12.get(), pass.constData(), &key, &cert, nullptr) == 1;
        // Ownership is taken before the result is looked at, so both objects are freed on every
        // path. The private key is not used here.
        const PkeyPtr ownedKey(key);
        const X509Ptr ownedCert(cert);
        // Wipes the UTF-8 copy of the password made above; the caller's string is untouched.
        OPENSSL_cleanse(pass.data(), static_cast<size_t>(pass.size()));
        if (parsed && cert)
            withKeyId = derOf(cert);
    }
    return withKeyId.isEmpty() ? first : withKeyId;
}

// Accepts PEM or bare Base64 text and returns the certificate re-encoded as DER, so the same
// certificate supplied in either form gives the same bytes to compare. Anything else gives an
// empty array.
QByteArray certificateDerOf(const QByteArray& text)
{
    envelope::X509Ptr cert;
    const QByteArray trimmed = text.trimmed();
    if (trimmed.startsWith("-----BEGIN")) {
        const envelope::BioPtr in(BIO_new_mem_buf(trimmed.constData(), static_cast<int>(trimmed.size())));
        if (in)
            cert.reset(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
    } else {
        // With this option an illegal character makes the result empty, instead of being skipped
        // and the remainder decoded.
        const QByteArray der = QByteArray::fromBase64(trimmed, QByteArray::AbortOnBase64DecodingErrors);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
        if (!der.isEmpty())
            cert.reset(d2i_X509(nullptr, &p, der.size()));
    }
    // A failed parse leaves entries in the thread's OpenSSL error queue, where later code could
    // mistake them for its own failure.
    ERR_clear_error();
    if (!cert)
        return {};
    unsigned char* out = nullptr;
    const int n = i2d_X509(cert.get(), &out);
    QByteArray der = n > 0 ? QByteArray(reinterpret_cast<const char*>(out), n) : QByteArray();
    OPENSSL_free(out);
    return der;
}

// True if signatureDer is CMS signed data with exactly one signer, made over content by the key of
// certDer. Only the key is proved: the flags turn off the check of the certificate's chain, and
// CMS_BINARY keeps line endings in the content from being translated.
bool signedBy(const QByteArray& signatureDer, const QByteArray& content, const QByteArray& certDer)
{
    const unsigned char* cp = reinterpret_cast<const unsigned char*>(certDer.constData());
    const envelope::X509Ptr cert(certDer.isEmpty() ? nullptr : d2i_X509(nullptr, &cp, certDer.size()));
    const envelope::BioPtr sig(BIO_new_mem_buf(signatureDer.constData(), static_cast<int>(signatureDer.size())));
    std::unique_ptr<CMS_ContentInfo, envelope::OpenSslDeleter<CMS_ContentInfo_free>> cms(
        cert && sig ? d2i_CMS_bio(sig.get(), nullptr) : nullptr);
    bool ok = false;
    if (cms && OBJ_obj2nid(CMS_get0_type(cms.get())) == NID_pkcs7_signed) {
        struct StackFree {
            void operator()(STACK_OF(X509) * s) const { sk_X509_free(s); }   // the certificate is not its
        };
        std::unique_ptr<STACK_OF(X509), StackFree> signers(sk_X509_new_null());
        const envelope::BioPtr data(BIO_new_mem_buf(content.constData(), static_cast<int>(content.size())));
        // The certificate given is the only one a signer may be: certificates
        // carried inside the message are not looked at.
        if (signers && data && sk_X509_push(signers.get(), cert.get()) > 0)
            ok = CMS_verify(cms.get(), signers.get(), nullptr, data.get(), nullptr,
                            CMS_NOINTERN | CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY)
                == 1;
        // CMS_verify passes a message when all its signers pass, so two signatures by the same key
        // would get through; the count limits it to one.
        STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
        ok = ok && infos && sk_CMS_SignerInfo_num(infos) == 1;
    }
    ERR_clear_error();
    return ok;
}

// Looks at the outer type only and decrypts nothing. Just the PKCS #7 enveloped type counts here,
// whereas envelopeRecipient also takes the GM/T one.
bool isEnvelope(const QByteArray& der)
{
    const envelope::BioPtr in(BIO_new_mem_buf(der.constData(), static_cast<int>(der.size())));
    std::unique_ptr<CMS_ContentInfo, envelope::OpenSslDeleter<CMS_ContentInfo_free>> cms(
        in ? d2i_CMS_bio(in.get(), nullptr) : nullptr);
    ERR_clear_error();
    return cms && OBJ_obj2nid(CMS_get0_type(cms.get())) == NID_pkcs7_enveloped;
}

// Besides verifying, the message must carry the signer's certificate. The comparison is byte for
// byte, so a message without a certificate, or with a different one for the same key, is refused.
bool signedByCarrying(const QByteArray& signatureDer, const QByteArray& content, const QByteArray& certDer)
{
    return signedBy(signatureDer, content, certDer) && carriedSignerCertificate(signatureDer) == certDer;
}

// Returns the DER of the certificate inside the message that its single signer refers to, or empty
// if there is none. The signature itself is not checked here; signedByCarrying combines the two.
QByteArray carriedSignerCertificate(const QByteArray& signatureDer)
{
    const envelope::BioPtr sig(BIO_new_mem_buf(signatureDer.constData(), static_cast<int>(signatureDer.size())));
    std::unique_ptr<CMS_ContentInfo, envelope::OpenSslDeleter<CMS_ContentInfo_free>> cms(
        sig ? d2i_CMS_bio(sig.get(), nullptr) : nullptr);
    QByteArray found;
    if (cms && OBJ_obj2nid(CMS_get0_type(cms.get())) == NID_pkcs7_signed) {
        STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
        struct CertsFree {
            // CMS_get1_certs returns its own references, so the certificates are freed along with
            // the stack, unlike the borrowed one in signedBy.
            void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
        };
        const std::unique_ptr<STACK_OF(X509), CertsFree> certs(CMS_get1_certs(cms.get()));
        CMS_SignerInfo* si = infos && sk_CMS_SignerInfo_num(infos) == 1 ? sk_CMS_SignerInfo_value(infos, 0) : nullptr;
        // Every certificate that answers to the signer must be the same one:
        // a second, altered copy beside the right one is no proof either.
        bool one = true;
        for (int i = 0; si && certs && i < sk_X509_num(certs.get()); ++i) {
            X509* c = sk_X509_value(certs.get(), i);
            // Zero means the certificate matches the signer's identifier, by issuer and serial
            // number or by key identifier.
            if (CMS_SignerInfo_cert_cmp(si, c) != 0)
                continue;
            const QByteArray der = derOf(c);
            // Once false, one stays false: two equal copies pass, but a copy that differs from the
            // one before clears the result after the loop.
            one = one && (found.isEmpty() || found == der);
            found = der;
        }
        if (!one)
            found.clear();
    }
    ERR_clear_error();
    return found;
}

namespace {

// One BER element inside bytes: its tag, where its content lies, where the
// element ends. Definite and indefinite lengths, one-octet tags.
struct Ber {
    unsigned char tag = 0;
    // Offsets into the byte array that was read, not copies. For 30 03 02 01 05 they are 0, 2, 5
    // and 5; for the indefinite form 30 80 02 01 05 00 00 they are 0, 2, 5 and 7, as end also
    // covers the two closing zeros.
    qsizetype start = 0, content = 0, contentEnd = 0, end = 0;
};

// Declared ahead because readBer and indefiniteEnd call each other; depth counts that nesting.
bool readBer(const QByteArray& b, qsizetype at, qsizetype limit, Ber& out, int depth = 0);

// The end of an indefinite-length content: its elements up to the two zero
// octets.
bool indefiniteEnd(const QByteArray& b, qsizetype at, qsizetype limit, qsizetype& contentEnd, qsizetype& end,
                   int depth)
{
    while (at + 2 <= limit) {
        if (b[at] == 0 && b[at + 1] == 0) {
            contentEnd = at;
            end = at + 2;
            return true;
        }
        // Inner elements are stepped over whole, so zero octets inside their content are not taken
        // for the end mark.
        Ber child;
        if (!readBer(b, at, limit, child, depth + 1))
            return false;
        at = child.end;
    }
    return false;
}

// Reads the element at offset at, which must end by limit. On false, out may be half filled and
// must not be used.
bool readBer(const QByteArray& b, qsizetype at, qsizetype limit, Ber& out, int depth)
{
    // The depth limit bounds the recursion that nested indefinite lengths cause. Low tag bits all
    // set announce a tag number in further octets, which is not supported.
    if (depth > 32 || at + 2 > limit || (b[at] & 0x1F) == 0x1F)
        return false;
    out.tag = static_cast<unsigned char>(b[at]);
    out.start = at;
    const unsigned char first = static_cast<unsigned char>(b[at + 1]);
    qsizetype p = at + 2;
    // 0x80 means the length is not given; BER allows that only for constructed elements, marked by
    // bit 0x20.
    if (first == 0x80) {
        out.content = p;
        return (out.tag & 0x20) && indefiniteEnd(b, p, limit, out.contentEnd, out.end, depth);
    }
    qsizetype length = first;
    // In the long form the low seven bits count the length octets that follow: 82 01 0A gives n =
    // 2 and a length of 1 * 256 + 10 = 266.
    if (first & 0x80) {
        const int n = first & 0x7F;
        if (n > 4 || p + n > limit)
            return false;
        length = 0;
        for (int i = 0; i < n; ++i)
            length = (length << 8) | static_cast<unsigned char>(b[p++]);
    }
    // Compared by subtraction, so a huge length cannot overflow the sum; p is at most limit here.
    if (length > limit - p)
        return false;
    out.content = p;
    out.contentEnd = p + length;
    out.end = out.contentEnd;
    return true;
}

// The elements inside a constructed element, in order.
std::vector<Ber> childrenOf(const QByteArray& b, const Ber& parent)
{
    std::vector<Ber> out;
    for (qsizetype at = parent.content; at < parent.contentEnd;) {
        Ber c;
        // One unreadable element empties the whole list, so the callers' size checks refuse the
        // message instead of working on a partial list.
        if (!readBer(b, at, parent.contentEnd, c))
            return {};
        out.push_back(c);
        at = c.end;
    }
    return out;
}

// The content without tag, length or closing zero octets; wholeOf includes them.
QByteArray contentOf(const QByteArray& b, const Ber& e)
{
    return b.mid(e.content, e.contentEnd - e.content);
}

QByteArray wholeOf(const QByteArray& b, const Ber& e)
{
    return b.mid(e.start, e.end - e.start);
}

// The enveloped-data types of the two suites: pkcs7-envelopedData and the
// GM/T envelopedData.
const QByteArray kRsaEnveloped = QByteArray::fromHex("2A864886F70D010703");
// Both constants hold only the identifier's content octets, since they are compared with
// contentOf.
const QByteArray kSm2Enveloped = QByteArray::fromHex("2A811CCF5506010402" "03");

// Encoded with tag and length, as is the serial number below, because both are compared with
// wholeOf.
QByteArray issuerDerOf(X509* cert)
{
    unsigned char* out = nullptr;
    const int n = i2d_X509_NAME(X509_get_issuer_name(cert), &out);
    const TextPtr owned(out);
    return n > 0 ? QByteArray(reinterpret_cast<const char*>(out), n) : QByteArray();
}

QByteArray serialDerOf(X509* cert)
{
    unsigned char* out = nullptr;
    const int n = i2d_ASN1_INTEGER(X509_get0_serialNumber(cert), &out);
    const TextPtr owned(out);
    return n > 0 ? QByteArray(reinterpret_cast<const char*>(out), n) : QByteArray();
}

} // namespace

// Tells whether the envelope names the given certificate as its one recipient. NoEnvelope means
// the bytes do not have the expected structure, Other that they do but name someone else. Nothing
// is decrypted, so no private key is needed.
EnvelopeRecipient envelopeRecipient(const QByteArray& der, const QByteArray& certDer)
{
    // ContentInfo { type, [0] EnvelopedData { version, [0] originator?,
    // recipientInfos SET, encryptedContentInfo, ... } }
    Ber info;
    // The outer element must fill the input exactly; trailing bytes are refused.
    if (!readBer(der, 0, der.size(), info) || info.end != der.size() || info.tag != 0x30)
        return EnvelopeRecipient::NoEnvelope;
    const std::vector<Ber> top = childrenOf(der, info);
    if (top.size() != 2 || top[0].tag != 0x06 || top[1].tag != 0xA0)
        return EnvelopeRecipient::NoEnvelope;
    const QByteArray type = contentOf(der, top[0]);
    if (type != kRsaEnveloped && type != kSm2Enveloped)
        return EnvelopeRecipient::NoEnvelope;
    const std::vector<Ber> wrapped = childrenOf(der, top[1]);
    if (wrapped.size() != 1 || wrapped[0].tag != 0x30)
        return EnvelopeRecipient::NoEnvelope;
    std::vector<Ber> fields = childrenOf(der, wrapped[0]);
    // Dropping the optional originator puts the recipient set at index 1 in either case.
    if (fields.size() >= 2 && fields[1].tag == 0xA0)
        fields.erase(fields.begin() + 1);
    if (fields.size() < 3 || fields[0].tag != 0x02 || fields[1].tag != 0x31 || fields[2].tag != 0x30)
        return EnvelopeRecipient::NoEnvelope;
    const std::vector<Ber> recipients = childrenOf(der, fields[1]);
    if (recipients.size() != 1 || recipients[0].tag != 0x30)
        return EnvelopeRecipient::NoEnvelope;
    // KeyTransRecipientInfo { version, rid, keyEncryptionAlgorithm, encryptedKey }
    const std::vector<Ber> ktri = childrenOf(der, recipients[0]);
    // An empty encrypted key is refused too, as it could not carry anything for the recipient.
    if (ktri.size() != 4 || ktri[0].tag != 0x02 || ktri[2].tag != 0x30 || ktri[3].tag != 0x04
        || ktri[3].contentEnd == ktri[3].content)
        return EnvelopeRecipient::NoEnvelope;
    const X509Ptr cert = parse(certDer);
    // The structure has passed by now, so an unreadable certificate means only that the envelope
    // cannot be matched to it.
    if (!cert)
        return EnvelopeRecipient::Other;
    const Ber& rid = ktri[1];
    // Tag 0x80 identifies the recipient by key identifier instead of issuer and serial number. The
    // test for an empty id keeps it from equalling an empty result of keyIdOf.
    if (rid.tag == 0x80) {
        const QByteArray id = contentOf(der, rid);
        return !id.isEmpty() && QString::fromLatin1(id.toHex()).toUpper() == keyIdOf(certDer)
            ? EnvelopeRecipient::Certificate
            : EnvelopeRecipient::Other;
    }
    if (rid.tag != 0x30)
        return EnvelopeRecipient::NoEnvelope;
    const std::vector<Ber> issuerSerial = childrenOf(der, rid);
    if (issuerSerial.size() != 2 || issuerSerial[0].tag != 0x30 || issuerSerial[1].tag != 0x02)
        return EnvelopeRecipient::NoEnvelope;
    // Issuer and serial number must both match byte for byte; the same name in another string
    // encoding counts as Other.
    return wholeOf(der, issuerSerial[0]) == issuerDerOf(cert.get())
            && wholeOf(der, issuerSerial[1]) == serialDerOf(cert.get())
        ? EnvelopeRecipient::Certificate
        : EnvelopeRecipient::Other;
}

} // namespace encpack
