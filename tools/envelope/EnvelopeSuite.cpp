/*
 * Encrypts content keys and content through OpenSSL for the two envelope suites. Both key
 * transports meet in publicKeyEncrypt and differ only in the callback that sets its parameters,
 * while both content ciphers meet in cbcEncrypt and differ in the cipher name. The suite classes
 * forward to the free functions, which check the key type or the sizes before encrypting. An SM2
 * key comes from a certificate or from plain text, and the text is tried in several encodings
 * until one yields a key.
 */
#include "tools/envelope/EnvelopeSuite.h"

#include <openssl/core_names.h>
#include <openssl/params.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "tools/envelope/Certificate.h"
#include "tools/envelope/OpenSsl.h"

namespace envelope {

namespace {

// Runs one public key encryption, with configure setting the algorithm's own parameters. It has to
// run after the init call, which selects the operation those parameters belong to, and it reports
// failure by throwing.
Bytes publicKeyEncrypt(EVP_PKEY* pkey, const Bytes& in, void (*configure)(EVP_PKEY_CTX*))
{
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0)
        throwOpenSslError("unable to set up the key encryption");
    configure(ctx.get());
    // The first call, without a buffer, only asks for the largest possible size. The second writes
    // the ciphertext and sets outLen to the real length, which can be smaller for SM2 because the
    // DER integers inside vary in length, hence the final resize.
    std::size_t outLen = 0;
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &outLen, in.data(), in.size()) <= 0)
        throwOpenSslError("key encryption failed");
    Bytes out(outLen);
    if (EVP_PKEY_encrypt(ctx.get(), out.data(), &outLen, in.data(), in.size()) <= 0)
        throwOpenSslError("key encryption failed");
    out.resize(outLen);
    return out;
}

Bytes cbcEncrypt(const char* cipherName, const Bytes& data, const Bytes& key, const Bytes& iv)
{
    CipherPtr cipher(EVP_CIPHER_fetch(nullptr, cipherName, nullptr));
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!cipher || !ctx)
        throwOpenSslError(std::string("cipher not available: ") + cipherName);
    // OpenSSL takes the key and IV as bare pointers and reads as many octets as the cipher needs,
    // so a shorter vector would be read past its end without this test.
    if (static_cast<std::size_t>(EVP_CIPHER_get_key_length(cipher.get())) != key.size()
        || static_cast<std::size_t>(EVP_CIPHER_get_iv_length(cipher.get())) != iv.size())
        throw EnvelopeError(std::string("wrong key or IV size for ") + cipherName);
    if (EVP_EncryptInit_ex2(ctx.get(), cipher.get(), key.data(), iv.data(), nullptr) <= 0)
        throwOpenSslError("content encryption failed");
    const int block = EVP_CIPHER_get_block_size(cipher.get());
    // Padding adds between one octet and a full block, so one spare block is enough. With SM4, 20
    // octets of data get a 36-octet buffer: the update writes 16, the final call 16 more, and the
    // result is cut to 32.
    Bytes out(data.size() + static_cast<std::size_t>(block));
    int len = 0;
    int finalLen = 0;
    if (EVP_EncryptUpdate(ctx.get(), out.data(), &len, data.data(), static_cast<int>(data.size())) <= 0
        || EVP_EncryptFinal_ex(ctx.get(), out.data() + len, &finalLen) <= 0)
        throwOpenSslError("content encryption failed");
    out.resize(static_cast<std::size_t>(len + finalLen));
    return out;
}

} // namespace

namespace {

// The lambda captures nothing, which lets it pass as the plain function pointer publicKeyEncrypt
// expects.
Bytes sm2Encrypt(EVP_PKEY* pkey, const Bytes& data)
{
    return publicKeyEncrypt(pkey, data, [](EVP_PKEY_CTX* ctx) {
        // SM3 for the key derivation and C3.
        char digest[] = "SM3";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_ASYM_CIPHER_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_end()};
        if (EVP_PKEY_CTX_set_params(ctx, params) <= 0)
            throwOpenSslError("unable to select SM3 for SM2 encryption");
    });
}

// Two digits make one octet, in either case: "4A" gives 4 * 16 + 10 = 74. Empty text, an odd
// length or a foreign character returns false, and out may then hold the octets decoded so far.
bool decodeHex(const std::string& text, Bytes& out)
{
    if (text.empty() || text.size() % 2 != 0)
        return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        const int hi = digit(text[i]);
        const int lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
}

bool decodeBase64(const std::string& text, Bytes& out)
{
    if (text.empty() || text.size() % 4 != 0)
        return false;
    // Four characters decode to three octets, so the 88 characters of a 65-octet point decode to
    // 66, one of them padding that is dropped below.
    out.assign(text.size() / 4 * 3 + 1, 0);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0)
        return false;
    std::size_t len = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts the padding as zero octets.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
        --len;
    out.resize(len);
    return true;
}

// Accepts 65 octets starting with 04, or the 64 octets of the two coordinates alone, which get the
// 04 put in front. Other lengths, and points OpenSSL refuses, give null instead of an exception,
// so the caller can try another reading of the text.
PkeyPtr sm2KeyOfPoint(Bytes point)
{
    if (point.size() == 64)
        point.insert(point.begin(), 0x04);
    if (point.size() != 65 || point[0] != 0x04)
        return nullptr;
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr));
    char group[] = "SM2";
    // The parameters only point at group and point, so both must stay alive until
    // EVP_PKEY_fromdata has run.
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()),
        OSSL_PARAM_construct_end()};
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0
        || EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, const_cast<OSSL_PARAM*>(params)) <= 0)
        return nullptr;
    return PkeyPtr(key);
}

PkeyPtr sm2KeyOfSpki(const Bytes& der)
{
    const unsigned char* p = der.data();
    EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size()));
    if (!key)
        return nullptr;
    // From here out owns the key, so the early returns below release it while key stays usable for
    // the queries.
    PkeyPtr out(key);
    // An EC key on the SM2 curve is read as EC: take it as SM2.
    if (!EVP_PKEY_is_a(key, "SM2")) {
        char group[64] = {0};
        std::size_t len = 0;
        if (!EVP_PKEY_is_a(key, "EC")
            || EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &len) != 1
            || std::string(group) != "SM2")
            return nullptr;
        unsigned char point[128];
        std::size_t pointLen = 0;
        if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &pointLen) != 1)
            return nullptr;
        // Rebuilds the key from its point alone, so it carries the SM2 type that a key read as EC
        // lacks.
        return sm2KeyOfPoint(Bytes(point, point + pointLen));
    }
    return out;
}

} // namespace

Bytes EncryptKeyWithSM2(const Bytes& key, const std::string& certificateText)
{
    const PkeyPtr pkey = GetPublickeyFromX509String(certificateText);
    if (!EVP_PKEY_is_a(pkey.get(), "SM2"))
        throw EnvelopeError("the certificate's public key is not an SM2 key");
    return sm2Encrypt(pkey.get(), key);
}

Bytes EncryptWithSM2PublicKeyText(const Bytes& data, const std::string& publicKeyText)
{
    std::string text;
    // Line breaks and blanks are dropped first, since both decoders work on exact groups of
    // characters and would refuse wrapped text.
    for (char c : publicKeyText)
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t')
            text.push_back(c);
    Bytes bytes;
    PkeyPtr key;
    // Hex goes first because hex digits are also Base64 characters: a point of 130 hex digits must
    // not be taken for Base64. Text that passes as hex but yields no point still gets its Base64
    // reading, first as a bare point and then as a SubjectPublicKeyInfo.
    if (decodeHex(text, bytes))
        key = sm2KeyOfPoint(bytes);
    if (!key && decodeBase64(text, bytes)) {
        key = sm2KeyOfPoint(bytes);
        if (!key)
            key = sm2KeyOfSpki(bytes);
    }
    if (!key)
        throw EnvelopeError("the public key text is not an SM2 public key");
    return sm2Encrypt(key.get(), data);
}

Bytes EncryptKeyWithRSA(const Bytes& key, const std::string& certificateText)
{
    const PkeyPtr pkey = GetPublickeyFromX509String(certificateText);
    if (!EVP_PKEY_is_a(pkey.get(), "RSA"))
        throw EnvelopeError("the certificate's public key is not an RSA key");
    // The ciphertext has the modulus length whatever the key size: a 24-octet key under a 2048-bit
    // modulus gives 256 octets.
    return publicKeyEncrypt(pkey.get(), key, [](EVP_PKEY_CTX* ctx) {
        if (EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) <= 0)
            throwOpenSslError("unable to select PKCS #1 v1.5 padding");
    });
}

// The sizes are left to cbcEncrypt, which throws EnvelopeError unless key and IV are 16 octets
// each.
Bytes GetSm4Encrypt(const Bytes& data, const Bytes& key, const Bytes& iv)
{
    return cbcEncrypt("SM4-CBC", data, key, iv);
}

Bytes Get3DesEncrypt(const Bytes& data, const Bytes& key, const Bytes& iv)
{
    // Checked ahead of the test in cbcEncrypt, so a wrong size surfaces as std::invalid_argument
    // with a message naming the parameter.
    if (key.size() != 24)
        throw std::invalid_argument("3DES密钥必须是24字节长 (key)");
    if (iv.size() != 8)
        throw std::invalid_argument("3DES的初始化向量IV必须是8字节长 (iv)");
    return cbcEncrypt("DES-EDE3-CBC", data, key, iv);
}

Bytes Sm2Suite::encryptKey(const Bytes& key, const std::string& certificateText) const
{
    return EncryptKeyWithSM2(key, certificateText);
}

// The key and IV must have the lengths that keySize and ivSize of the same suite report, 16 and 16
// here; RsaSuite needs 24 and 8.
Bytes Sm2Suite::encryptContent(const Bytes& data, const Bytes& key, const Bytes& iv) const
{
    return GetSm4Encrypt(data, key, iv);
}

Bytes RsaSuite::encryptKey(const Bytes& key, const std::string& certificateText) const
{
    return EncryptKeyWithRSA(key, certificateText);
}

Bytes RsaSuite::encryptContent(const Bytes& data, const Bytes& key, const Bytes& iv) const
{
    return Get3DesEncrypt(data, key, iv);
}

} // namespace envelope
