#pragma once
// Owning handles for the OpenSSL objects the tools use, and the error type
// whose message Main prints after "ERROR:".

#include <memory>
#include <stdexcept>
#include <string>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace envelope {

class EnvelopeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <auto Free>
struct OpenSslDeleter {
    template <typename T>
    void operator()(T* p) const { Free(p); }
};

using BioPtr = std::unique_ptr<BIO, OpenSslDeleter<BIO_free>>;
using X509Ptr = std::unique_ptr<X509, OpenSslDeleter<X509_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, OpenSslDeleter<EVP_PKEY_CTX_free>>;
using CipherPtr = std::unique_ptr<EVP_CIPHER, OpenSslDeleter<EVP_CIPHER_free>>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, OpenSslDeleter<EVP_CIPHER_CTX_free>>;

// An EnvelopeError with `what` followed by OpenSSL's queued reasons, which
// are taken off the queue.
[[noreturn]] void throwOpenSslError(const std::string& what);

} // namespace envelope
