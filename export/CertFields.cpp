#include "export/CertFields.h"

#include <QDir>
#include <QFile>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/x509v3.h>

namespace encpack {

namespace {

X509* parse(const QByteArray& der)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    return der.isEmpty() ? nullptr : d2i_X509(nullptr, &p, der.size());
}

QString nameText(const X509_NAME* name)
{
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        return {};
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    const QString out = QString::fromUtf8(data, static_cast<qsizetype>(n));
    BIO_free(bio);
    return out;
}

QDateTime timeOf(const ASN1_TIME* t)
{
    struct tm tm {};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return {};
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                     Qt::UTC);
}

} // namespace

// Subject key identifier of a certificate as upper-case hex; from the
// public key's SHA-1 when the extension is absent.
QString keyIdOf(const QByteArray& der)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    X509* cert = d2i_X509(nullptr, &p, der.size());
    if (!cert)
        return {};
    QByteArray id;
    if (const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(cert)) {
        id = QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(ski)), ASN1_STRING_length(ski));
    } else {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        if (X509_pubkey_digest(cert, EVP_sha1(), md, &len) == 1)
            id = QByteArray(reinterpret_cast<const char*>(md), static_cast<qsizetype>(len));
    }
    X509_free(cert);
    return QString::fromLatin1(id.toHex()).toUpper();
}

// The value of a certificate's extension by OID: its octets as upper-case
// hex, or (rawHex 0) the string those octets encode. Empty when the
// certificate lacks it.
QString extensionOf(const QByteArray& der, const QString& oid, int rawHex)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    X509* cert = d2i_X509(nullptr, &p, der.size());
    if (!cert)
        return {};
    QString out;
    ASN1_OBJECT* object = OBJ_txt2obj(oid.toLatin1().constData(), 1);
    const int at = object ? X509_get_ext_by_OBJ(cert, object, -1) : -1;
    if (at >= 0) {
        const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(X509_get_ext(cert, at));
        const QByteArray octets(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)), ASN1_STRING_length(value));
        if (rawHex == 1) {
            out = QString::fromLatin1(octets.toHex()).toUpper();
        } else {
            const unsigned char* q = reinterpret_cast<const unsigned char*>(octets.constData());
            if (ASN1_TYPE* type = d2i_ASN1_TYPE(nullptr, &q, octets.size())) {
                unsigned char* utf8 = nullptr;
                const int n = type->type == V_ASN1_OBJECT || type->type == V_ASN1_NULL || type->type == V_ASN1_BOOLEAN
                    ? -1
                    : ASN1_STRING_to_UTF8(&utf8, type->value.asn1_string);
                if (n >= 0)
                    out = QString::fromUtf8(reinterpret_cast<const char*>(utf8), n);
                OPENSSL_free(utf8);
                ASN1_TYPE_free(type);
            }
        }
    }
    ASN1_OBJECT_free(object);
    X509_free(cert);
    return out;
}

CertView viewOf(const QByteArray& der)
{
    CertView v;
    X509* cert = parse(der);
    if (!cert)
        return v;
    v.ok = true;
    v.subject = nameText(X509_get_subject_name(cert));
    v.issuer = nameText(X509_get_issuer_name(cert));
    const X509_NAME* subject = X509_get_subject_name(cert);
    const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (at >= 0) {
        unsigned char* utf8 = nullptr;
        const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
        if (n >= 0)
            v.commonName = QString::fromUtf8(reinterpret_cast<const char*>(utf8), n);
        OPENSSL_free(utf8);
    }
    v.notBefore = timeOf(X509_get0_notBefore(cert));
    v.notAfter = timeOf(X509_get0_notAfter(cert));
    const uint32_t flags = X509_get_extension_flags(cert);
    v.hasKeyUsage = (flags & EXFLAG_KUSAGE) != 0;
    const uint32_t usage = X509_get_key_usage(cert);
    v.digitalSignature = (usage & KU_DIGITAL_SIGNATURE) != 0;
    v.keyEncipherment = (usage & KU_KEY_ENCIPHERMENT) != 0;
    v.dataEncipherment = (usage & KU_DATA_ENCIPHERMENT) != 0;
    if (const EVP_PKEY* key = X509_get0_pubkey(cert)) {
        if (EVP_PKEY_is_a(key, "SM2"))
            v.keyType = QStringLiteral("SM2");
        else if (EVP_PKEY_is_a(key, "RSA"))
            v.keyType = QStringLiteral("RSA");
        else if (EVP_PKEY_is_a(key, "EC"))
            v.keyType = QStringLiteral("EC");
    }
    X509_free(cert);
    return v;
}

QString pkcs12FileOf(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.p12"), QStringLiteral("*.pfx")},
                                                     QDir::Files | QDir::Readable, QDir::Name);
    return files.size() == 1 ? QDir(folder).filePath(files.first()) : QString();
}

QByteArray pkcs12Certificate(const QString& path, const QString& password)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, bytes.size());
    if (!p12)
        return {};
    QByteArray first;
    QByteArray withKeyId;
    if (STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(p12)) {
        for (int i = 0; i < sk_PKCS7_num(safes) && withKeyId.isEmpty(); ++i) {
            PKCS7* safe = sk_PKCS7_value(safes, i);
            if (OBJ_obj2nid(safe->type) != NID_pkcs7_data)
                continue;   // encrypted bags need the PIN
            STACK_OF(PKCS12_SAFEBAG)* bags = PKCS12_unpack_p7data(safe);
            for (int j = 0; bags && j < sk_PKCS12_SAFEBAG_num(bags) && withKeyId.isEmpty(); ++j) {
                const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, j);
                if (PKCS12_SAFEBAG_get_nid(bag) != NID_certBag || PKCS12_SAFEBAG_get_bag_nid(bag) != NID_x509Certificate)
                    continue;
                X509* cert = PKCS12_SAFEBAG_get1_cert(bag);
                if (!cert)
                    continue;
                unsigned char* out = nullptr;
                const int n = i2d_X509(cert, &out);
                if (n > 0) {
                    const QByteArray der(reinterpret_cast<const char*>(out), n);
                    // The key's own certificate carries the bag's local key id.
                    if (PKCS12_get_attr_gen(PKCS12_SAFEBAG_get0_attrs(bag), NID_localKeyID))
                        withKeyId = der;
                    else if (first.isEmpty())
                        first = der;
                }
                OPENSSL_free(out);
                X509_free(cert);
            }
            sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
        }
        sk_PKCS7_pop_free(safes, PKCS7_free);
    }
    if (withKeyId.isEmpty() && first.isEmpty() && !password.isEmpty()) {
        QByteArray pass = password.toUtf8();
        EVP_PKEY* key = nullptr;
        X509* cert = nullptr;
        if (PKCS12_parse(p12, pass.constData(), &key, &cert, nullptr) == 1 && cert) {
            unsigned char* out = nullptr;
            const int n = i2d_X509(cert, &out);
            if (n > 0)
                withKeyId = QByteArray(reinterpret_cast<const char*>(out), n);
            OPENSSL_free(out);
        }
        X509_free(cert);
        EVP_PKEY_free(key);
        OPENSSL_cleanse(pass.data(), static_cast<size_t>(pass.size()));
    }
    PKCS12_free(p12);
    return withKeyId.isEmpty() ? first : withKeyId;
}

} // namespace encpack
