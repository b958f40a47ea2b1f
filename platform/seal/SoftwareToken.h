#pragma once
// The software token that stands in for a USB key: a folder holding one
// PKCS#12 file (certificate and RSA or EC key, PIN-protected) and, for seal
// controls, the seal picture "seal.png". The PIN is asked through the
// prompter and wiped as soon as the key is out; the token files are only
// read, never copied.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <memory>

namespace platform {

class Prompter;

class SoftwareToken {
public:
    enum class Status {
        Ok,
        NoFolder,         // the folder is missing
        NoPkcs12,         // no .p12/.pfx file in it
        SeveralPkcs12,    // more than one: which one is meant is unclear
        DamagedPkcs12,    // the file does not parse as PKCS#12
        NoPicture,        // a seal control's folder without "seal.png"
        DamagedPicture,   // "seal.png" does not load
        Cancelled,        // the PIN question was cancelled
        WrongPin,
        UnsupportedKey,   // SM2 or another key that cannot sign CMS here
    };

    static constexpr const char* kPictureName = "seal.png";

    SoftwareToken();
    ~SoftwareToken();
    SoftwareToken(const SoftwareToken&) = delete;
    SoftwareToken& operator=(const SoftwareToken&) = delete;

    // Checks a folder without the PIN: one PKCS#12 that parses and, when
    // needPicture, a seal picture that loads.
    static Status inspect(const QString& folder, bool needPicture, QString* error = nullptr);

    // Asks the PIN (through prompter) and opens the key. On failure the
    // token stays closed and *error says why.
    Status open(const QString& folder, bool needPicture, Prompter& prompter, QString* error = nullptr);
    // Opens with a PIN given by the caller (a USB-key adapter that asked it
    // itself); the caller wipes its copy.
    Status openWithPin(const QString& folder, bool needPicture, const QByteArray& pin,
                       QString* error = nullptr);
    bool isOpen() const;
    // Frees the key.
    void close();

    QString subject() const;       // one line, RFC 2253
    QString commonName() const;
    QByteArray certificateDer() const;
    const QImage& sealPicture() const;

    // DER CMS SignedData, detached, SHA-256, with signed attributes and the
    // signing certificate, over data whose SHA-256 digest is given.
    QByteArray signDigest(const QByteArray& sha256, QString* error = nullptr) const;
    // The same over the data itself.
    QByteArray signData(const QByteArray& data, QString* error = nullptr) const;
    // Opens a CMS enveloped-data message (DER or BER) addressed to this
    // token's certificate with its key; the content octets, or empty with
    // *error when the message is not for this key or does not open.
    QByteArray decryptEnvelope(const QByteArray& message, QString* error = nullptr) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
