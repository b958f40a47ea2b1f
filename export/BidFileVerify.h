#pragma once
// Verification of an exported bid file before the export reports success:
// the file is unpacked again in a private folder and examined, the
// encrypted form decrypted and rebuilt into its package first. The
// verifiers show nothing: they answer true, or false with the message for
// the first failure. Every folder they unpack into is removed when they
// end, pass or fail, since it holds the decrypted bid and its file key.

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace exportpack {

// What the export's encryption component wrote into an encrypted bid file:
// its entries in archive order, and the upper-case MD5 of every entry that
// is not a piece (the records, the certificate, "sign", velfbxx.xml). The
// verification refuses a file that differs from it.
struct WrittenBidFile {
    QStringList entries;
    QHash<QString, QString> digests;
    bool isEmpty() const { return entries.isEmpty(); }
    void clear()
    {
        entries.clear();
        digests.clear();
    }
};

// What the verifiers compare the file with: the open bid's project, and
// what the export wrote when it knows that.
struct VerifyContext {
    QString projectId;    // the project's ID
    QString supplierNo;   // its GYSBH
    QString jmlx;         // its key-user set JMLX
    QString recordKey;    // the fixed record key (32 hexadecimal digits)
    // Unpacking progress in percent; returning false stops it.
    std::function<bool(double)> progress;
    QString sfqm = {};    // its signing switch SFQM: "1" asks every piece signed
    const WrittenBidFile* written = nullptr;   // the encryption component's, or none
};

// A bid data package (".bin"): unpacked into ATmpPath/<name without its
// extension>, then manifest, digests, work log, project document and the
// price columns; after them, the packed project document must be the open
// project's (its ID and GYSBH).
bool JYWZX_BIN(const QString& AFileName, const QString& ATmpPath, QString& AResMsg, const VerifyContext& context);
// An encrypted bid file (".file"): unpacked into ATmpPath (an existing
// empty folder, removed at the end), the pieces decrypted and joined, the
// digest record compared, then the rebuilt package through JYWZX_BIN.
// After those, what the file itself proves without the bidder's key: each
// piece's listed size and signed digest, no unlisted piece or entry, the
// "sign" of keypublic.cer made by that certificate's key, the key shares
// well-formed and joining to the file key, and the file the same as the
// one the export wrote (context.written).
bool JYWZX_FILE(const QString& AFileName, const QString& ATmpPath, QString& AResMsg, const VerifyContext& context);

// The one verification every export road runs: a new private folder under
// the user's temp folder, the verifier by the lower-case extension (".file",
// ".bin"; ".mzs" and ".wzs" are not verified and pass), then the folder
// removed.
bool VerifyExportedFile(const QString& fileName, QString& message, const VerifyContext& context);

} // namespace exportpack
