/*
 * Reads a private key, its certificate and, on request, a picture from a folder, then makes and
 * opens CMS messages with them through OpenSSL. open() runs inspect(), asks for the PIN and hands
 * it to openWithPin(), which fills the Impl that the other methods read. Signing, decryption and
 * the certificate getters therefore give empty results before a successful open and after close().
 * signData() hashes its input and goes on through signDigest(), so one path builds the signature.
 */
#include "platform/seal/SoftwareToken.h"

#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace platform {

namespace {

struct Pkcs12Deleter { void operator()(PKCS12* p) const { PKCS12_free(p); } };
using Pkcs12Ptr = std::unique_ptr<PKCS12, Pkcs12Deleter>;

// Takes the oldest entry of the calling thread's OpenSSL error queue, usually the root cause, and
// drops the rest so that they can't turn up in a later message. It has to run before any
// ERR_clear_error(), or the text is empty.
QString sslError()
{
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (e == 0)
        return QString();
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// The one PKCS#12 file of a folder.
SoftwareToken::Status findPkcs12(const QString& folder, QString* path, QString* error)
{
    const QFileInfo dir(folder);
    if (folder.isEmpty() || !dir.isDir()) {
        setError(error, QStringLiteral("证书目录不存在：%1").arg(folder));
        return SoftwareToken::Status::NoFolder;
    }
    // Name filters ignore case by default, so "A.P12" matches too. Files that can't be read are
    // left out: one readable and one unreadable file count as one, and a lone unreadable one gives
    // NoPkcs12.
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.p12"), QStringLiteral("*.pfx")},
                                                     QDir::Files | QDir::Readable, QDir::Name);
    if (files.isEmpty()) {
        setError(error, QStringLiteral("证书目录中没有证书文件（.p12 或 .pfx）：%1").arg(folder));
        return SoftwareToken::Status::NoPkcs12;
    }
    if (files.size() > 1) {
        setError(error, QStringLiteral("证书目录中有多个证书文件，无法确定使用哪一个：%1").arg(folder));
        return SoftwareToken::Status::SeveralPkcs12;
    }
    *path = QDir(folder).filePath(files.first());
    return SoftwareToken::Status::Ok;
}

// Null covers a file that does not open, one above 1 MiB (exactly 1048576 bytes still passes) and
// one that is not PKCS#12; the callers report all three as DamagedPkcs12. Decoding the outer
// structure takes no PIN.
Pkcs12Ptr readPkcs12(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > 1024 * 1024)
        return {};
    const QByteArray bytes = f.readAll();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    Pkcs12Ptr p12(d2i_PKCS12(nullptr, &p, bytes.size()));
    ERR_clear_error();
    return p12;
}

// With a null picture, as inspect() passes, the image is decoded just to check it. *picture is
// written on success alone, as ARGB32 whatever pixel format the PNG had.
SoftwareToken::Status loadPicture(const QString& folder, QImage* picture, QString* error)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(SoftwareToken::kPictureName));
    if (!QFileInfo(path).isFile()) {
        setError(error, QStringLiteral("证书目录中没有印章图片 %1：%2")
                            .arg(QString::fromLatin1(SoftwareToken::kPictureName), folder));
        return SoftwareToken::Status::NoPicture;
    }
    QImage image(path, "PNG");
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        setError(error, QStringLiteral("印章图片无法读取：%1").arg(path));
        return SoftwareToken::Status::DamagedPicture;
    }
    if (picture)
        *picture = image.convertToFormat(QImage::Format_ARGB32);
    return SoftwareToken::Status::Ok;
}

// SM2 keys come out of PKCS#12 as EC keys on the SM2 curve.
bool isSm2(EVP_PKEY* key)
{
    if (EVP_PKEY_is_a(key, "SM2"))
        return true;
    if (!EVP_PKEY_is_a(key, "EC"))
        return false;
    char name[80] = {};
    size_t len = 0;
    if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof name, &len) != 1)
        return false;
    return QByteArray(name, static_cast<qsizetype>(len)).compare("SM2", Qt::CaseInsensitive) == 0;
}

// The memory BIO owns the printed bytes and does not end them with NUL, so the length is passed
// along and the text is copied before BIO_free(). The flags have to yield UTF-8.
QString nameText(const X509_NAME* name, unsigned long flags)
{
    BIO* bio = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(bio, name, 0, flags);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    const QString text = QString::fromUtf8(data, n);
    BIO_free(bio);
    return text;
}

} // namespace

// What an open token holds. key, cert and chain are owned here and freed by reset(), not by a
// destructor of Impl; a key that is not null is what isOpen() goes by.
struct SoftwareToken::Impl {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* chain = nullptr;
    QImage picture;

    // Can run on an empty or half-filled Impl, since these OpenSSL free functions accept null.
    // Clearing the pointers afterwards prevents a double free on the next call.
    void reset()
    {
        EVP_PKEY_free(key);   // frees the key material with it
        X509_free(cert);
        sk_X509_pop_free(chain, X509_free);
        key = nullptr;
        cert = nullptr;
        chain = nullptr;
        picture = QImage();
    }
};

SoftwareToken::SoftwareToken() : d(std::make_unique<Impl>()) {}

SoftwareToken::~SoftwareToken()
{
    d->reset();
}

SoftwareToken::Status SoftwareToken::inspect(const QString& folder, bool needPicture, QString* error)
{
    QString path;
    Status s = findPkcs12(folder, &path, error);
    if (s != Status::Ok)
        return s;
    if (!readPkcs12(path)) {
        setError(error, QStringLiteral("证书文件已损坏，无法读取：%1").arg(path));
        return Status::DamagedPkcs12;
    }
    if (needPicture)
        return loadPicture(folder, nullptr, error);
    return Status::Ok;
}

SoftwareToken::Status SoftwareToken::open(const QString& folder, bool needPicture, Prompter& prompter,
                                          QString* error)
{
    close();
    // Problems with the folder are reported before the user is asked for a PIN.
    const Status s = inspect(folder, needPicture, error);
    if (s != Status::Ok)
        return s;
    QString pin;
    if (!prompter.askSecret(QStringLiteral("请输入证书口令（PIN）："), QStringLiteral("电子签章"), &pin)) {
        wipeSecret(pin);
        setError(error, QStringLiteral("没有输入证书口令，签章已取消。"));
        return Status::Cancelled;
    }
    // The PIN exists in two forms here: the QString is wiped once converted, the UTF-8 bytes after
    // openWithPin(), whatever status that returned.
    QByteArray pinBytes = pin.toUtf8();
    wipeSecret(pin);
    const Status opened = openWithPin(folder, needPicture, pinBytes, error);
    wipeSecret(pinBytes);
    return opened;
}

SoftwareToken::Status SoftwareToken::openWithPin(const QString& folder, bool needPicture,
                                                 const QByteArray& pin, QString* error)
{
    close();
    QString path;
    // The folder is searched again because callers can come here without open(), and its files may
    // have changed while the prompt was up.
    Status s = findPkcs12(folder, &path, error);
    if (s != Status::Ok)
        return s;
    Pkcs12Ptr p12 = readPkcs12(path);
    if (!p12) {
        setError(error, QStringLiteral("证书文件已损坏，无法读取：%1").arg(path));
        return Status::DamagedPkcs12;
    }
    // A copy that ends in NUL, wiped below: OpenSSL wants a C string.
    QByteArray pass(pin.constData(), pin.size());
    pass.append('\0');
    // The MAC check gets the PIN's length without the added NUL: for a PIN of 6 bytes pass holds
    // 7, and 6 is given. A file without a MAC goes straight to PKCS12_parse().
    const bool macOk = PKCS12_mac_present(p12.get())
        ? PKCS12_verify_mac(p12.get(), pass.constData(), static_cast<int>(pin.size())) == 1
        : true;
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* chain = nullptr;
    const bool parsed = macOk && PKCS12_parse(p12.get(), pass.constData(), &key, &cert, &chain) == 1;
    OPENSSL_cleanse(pass.data(), static_cast<size_t>(pass.size()));
    ERR_clear_error();
    if (!parsed) {
        setError(error, QStringLiteral("证书口令错误，签章未完成。"));
        return Status::WrongPin;
    }
    // Impl takes ownership before the checks, so a rejection below needs just reset() to free all
    // three.
    d->key = key;
    d->cert = cert;
    d->chain = chain;
    // PKCS12_parse() can succeed on a file that lacks a key or a certificate, so both are tested
    // for null before they are compared.
    if (!key || !cert || X509_check_private_key(cert, key) != 1) {
        d->reset();
        ERR_clear_error();
        setError(error, QStringLiteral("证书文件中没有与证书相配的私钥：%1").arg(path));
        return Status::DamagedPkcs12;
    }
    // Must come before the EC test, which an SM2 key stored as EC would pass.
    if (isSm2(key)) {
        d->reset();
        setError(error, QStringLiteral("该证书使用SM2密钥，本机的签名组件不能用SM2密钥签章，请使用RSA或ECC证书。"));
        return Status::UnsupportedKey;
    }
    if (!EVP_PKEY_is_a(key, "RSA") && !EVP_PKEY_is_a(key, "EC")) {
        d->reset();
        setError(error, QStringLiteral("证书的密钥类型不能用于签章，请使用RSA或ECC证书。"));
        return Status::UnsupportedKey;
    }
    if (needPicture) {
        s = loadPicture(folder, &d->picture, error);
        if (s != Status::Ok) {
            d->reset();
            return s;
        }
    }
    return Status::Ok;
}

bool SoftwareToken::isOpen() const
{
    return d->key != nullptr;
}

void SoftwareToken::close()
{
    d->reset();
}

QString SoftwareToken::subject() const
{
    if (!d->cert)
        return {};
    // Without ASN1_STRFLGS_ESC_MSB, characters outside ASCII stay as UTF-8, which nameText()
    // decodes; with it, "中" would come out as "\E4\B8\AD".
    return nameText(X509_get_subject_name(d->cert), XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
}

QString SoftwareToken::commonName() const
{
    if (!d->cert)
        return {};
    const X509_NAME* name = X509_get_subject_name(d->cert);
    // -1 starts the search at the first entry, so with several common names the first one in the
    // subject is taken.
    const int i = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (i < 0)
        return {};
    const ASN1_STRING* s = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i));
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, s);
    if (n < 0)
        return {};
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(utf8), n);
    OPENSSL_free(utf8);
    return text;
}

QByteArray SoftwareToken::certificateDer() const
{
    if (!d->cert)
        return {};
    unsigned char* der = nullptr;
    const int n = i2d_X509(d->cert, &der);
    if (n <= 0)
        return {};
    QByteArray out(reinterpret_cast<const char*>(der), n);
    OPENSSL_free(der);
    return out;
}

// A null image when the token is closed or was opened without needPicture. The reference lasts as
// long as the token, but close() or another open replaces the image behind it.
const QImage& SoftwareToken::sealPicture() const
{
    return d->picture;
}

QByteArray SoftwareToken::signDigest(const QByteArray& sha256, QString* error) const
{
    if (!isOpen()) {
        setError(error, QStringLiteral("证书没有打开。"));
        return {};
    }
    if (sha256.size() != 32) {
        setError(error, QStringLiteral("摘要长度不对。"));
        return {};
    }
    // The digest is made by the caller (the engine hashes while it writes),
    // so the signed attributes are set here and the signer signs them.
    const unsigned int flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
    // CMS_PARTIAL keeps the structure open, so that the signer, certificates and attributes can be
    // added before anything is signed.
    CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags);
    QByteArray out;
    bool ok = cms != nullptr;
    CMS_SignerInfo* si = ok ? CMS_add1_signer(cms, d->cert, d->key, EVP_sha256(), flags) : nullptr;
    ok = si != nullptr;
    // The file's other certificates go in as well, so a verifier can build the path;
    // CMS_add1_signer() has already added the signer's own.
    for (int i = 0; ok && d->chain && i < sk_X509_num(d->chain); ++i)
        ok = CMS_add1_cert(cms, sk_X509_value(d->chain, i)) == 1;
    ok = ok && CMS_signed_add1_attr_by_NID(si, NID_pkcs9_contentType, V_ASN1_OBJECT,
                                           OBJ_nid2obj(NID_pkcs7_data), -1) == 1;
    ok = ok && CMS_signed_add1_attr_by_NID(si, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING,
                                           sha256.constData(), static_cast<int>(sha256.size())) == 1;
    // Signs the encoded attributes, which carry the digest, so both must be in place by now. An
    // attribute added later would not be covered by the signature.
    ok = ok && CMS_SignerInfo_sign(si) == 1;
    if (ok) {
        unsigned char* der = nullptr;
        const int n = i2d_CMS_ContentInfo(cms, &der);
        if (n > 0) {
            out = QByteArray(reinterpret_cast<const char*>(der), n);
            OPENSSL_free(der);
        }
    }
    // An empty out stands for a failure at any step above. The error text is read here, before the
    // queue is cleared below.
    if (out.isEmpty())
        setError(error, QStringLiteral("签名失败：%1").arg(sslError()));
    CMS_ContentInfo_free(cms);
    ERR_clear_error();
    return out;
}

QByteArray SoftwareToken::signData(const QByteArray& data, QString* error) const
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.constData(), static_cast<size_t>(data.size()), md, &len, EVP_sha256(), nullptr) != 1) {
        setError(error, QStringLiteral("摘要计算失败。"));
        return {};
    }
    // SHA-256 gives the 32 bytes signDigest() insists on; the check that the token is open is left
    // to it too.
    return signDigest(QByteArray(reinterpret_cast<const char*>(md), static_cast<qsizetype>(len)), error);
}

QByteArray SoftwareToken::decryptEnvelope(const QByteArray& message, QString* error) const
{
    if (!isOpen()) {
        setError(error, QStringLiteral("证书没有打开。"));
        return {};
    }
    // The BIO reads message in place, without a copy, and can go as soon as the structure is
    // decoded.
    BIO* in = BIO_new_mem_buf(message.constData(), static_cast<int>(message.size()));
    CMS_ContentInfo* cms = in ? d2i_CMS_bio(in, nullptr) : nullptr;
    BIO_free(in);
    QByteArray out;
    if (cms && OBJ_obj2nid(CMS_get0_type(cms)) == NID_pkcs7_enveloped) {
        BIO* content = BIO_new(BIO_s_mem());
        // With the certificate given, only the recipient info for it is
        // tried: a message for someone else fails instead of opening to noise.
        if (content && CMS_decrypt(cms, d->key, d->cert, nullptr, content, CMS_BINARY) == 1) {
            char* data = nullptr;
            const long n = BIO_get_mem_data(content, &data);
            // A deep copy, as data points into the BIO that is freed next.
            out = QByteArray(data, static_cast<qsizetype>(n));
        }
        BIO_free(content);
    }
    if (out.isEmpty())
        setError(error, QStringLiteral("数字信封无法用本证书打开：%1").arg(sslError()));
    CMS_ContentInfo_free(cms);
    ERR_clear_error();
    return out;
}

} // namespace platform
