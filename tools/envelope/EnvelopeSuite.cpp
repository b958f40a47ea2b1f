#include "tools/envelope/EnvelopeSuite.h"

#include <openssl/core_names.h>
#include <openssl/params.h>
#include <openssl/rsa.h>

#include "tools/envelope/Certificate.h"
#include "tools/envelope/OpenSsl.h"

namespace envelope {

namespace {

Bytes publicKeyEncrypt(EVP_PKEY* pkey, const Bytes& in, void (*configure)(EVP_PKEY_CTX*))
{
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0)
        throwOpenSslError("unable to set up the key encryption");
    configure(ctx.get());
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
    if (static_cast<std::size_t>(EVP_CIPHER_get_key_length(cipher.get())) != key.size()
        || static_cast<std::size_t>(EVP_CIPHER_get_iv_length(cipher.get())) != iv.size())
        throw EnvelopeError(std::string("wrong key or IV size for ") + cipherName);
    if (EVP_EncryptInit_ex2(ctx.get(), cipher.get(), key.data(), iv.data(), nullptr) <= 0)
        throwOpenSslError("content encryption failed");
    const int block = EVP_CIPHER_get_block_size(cipher.get());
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

Bytes EncryptKeyWithSM2(const Bytes& key, const std::string& certificateText)
{
    const PkeyPtr pkey = GetPublickeyFromX509String(certificateText);
    if (!EVP_PKEY_is_a(pkey.get(), "SM2"))
        throw EnvelopeError("the certificate's public key is not an SM2 key");
    return publicKeyEncrypt(pkey.get(), key, [](EVP_PKEY_CTX* ctx) {
        // SM3 for the key derivation and C3.
        char digest[] = "SM3";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_ASYM_CIPHER_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_end()};
        if (EVP_PKEY_CTX_set_params(ctx, params) <= 0)
            throwOpenSslError("unable to select SM3 for SM2 encryption");
    });
}

Bytes EncryptKeyWithRSA(const Bytes& key, const std::string& certificateText)
{
    const PkeyPtr pkey = GetPublickeyFromX509String(certificateText);
    if (!EVP_PKEY_is_a(pkey.get(), "RSA"))
        throw EnvelopeError("the certificate's public key is not an RSA key");
    return publicKeyEncrypt(pkey.get(), key, [](EVP_PKEY_CTX* ctx) {
        if (EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) <= 0)
            throwOpenSslError("unable to select PKCS #1 v1.5 padding");
    });
}

Bytes GetSm4Encrypt(const Bytes& data, const Bytes& key, const Bytes& iv)
{
    return cbcEncrypt("SM4-CBC", data, key, iv);
}

Bytes Get3DesEncrypt(const Bytes& data, const Bytes& key, const Bytes& iv)
{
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
