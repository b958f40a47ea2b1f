#pragma once
// Verification of an exported bid file before the export reports success:
// the file is unpacked again in a private folder and examined, the
// encrypted form decrypted and rebuilt into its package first. The
// verifiers show nothing: they answer true, or false with the message for
// the first failure. Every folder they unpack into is removed when they
// end, pass or fail, since it holds the decrypted bid and its file key.

#include "model/BIDDATA.h"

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

// What the verifiers compare the file with: the open bid's project (its
// identity, key-user set, signing switch, the key holders' certificates and
// the supplier-key kind the tender names), and what the export wrote when
// it knows that.
struct VerifyContext {
    QString projectId;    // the project's ID
    QString supplierNo;   // its GYSBH
    QString jmlx;         // its key-user set JMLX
    QString recordKey;    // the fixed record key (32 hexadecimal digits)
    // Unpacking progress in percent; returning false stops it.
    std::function<bool(double)> progress;
    QString sfqm = {};    // its signing switch SFQM: "0" leaves the pieces unsigned
    const WrittenBidFile* written = nullptr;   // the encryption component's, or none
    // The agency's and the platform server's certificates (Base64 text) as
    // the tender carries them; a share wrapped for them must name them.
    QString agencyCert = {};
    QString serverCert = {};
    // 8: the province's own CA signs the Base64 of what it signs.
    int supplierKeyKind = 0;
};

// The context of the open project, with the fixed record key; the caller
// adds progress and what its export wrote.
VerifyContext verifyContextOf(const model::BIDDATA::IXMLPROJECT& project, int supplierKeyKind);

// A bid data package (".bin"): unpacked into ATmpPath/<name without its
// extension>, then manifest, digests, work log, project document and the
// price columns; after them, the manifest names one project document and
// it is the open project's (its ID and GYSBH).
bool JYWZX_BIN(const QString& AFileName, const QString& ATmpPath, QString& AResMsg, const VerifyContext& context);
// An encrypted bid file (".file"): unpacked into ATmpPath (an existing
// empty folder, removed at the end), the pieces decrypted and joined, the
// digest record compared, then the rebuilt package through JYWZX_BIN.
// After those, what the file itself proves without the bidder's key, read
// as the platform reads it by the route its records name (the USB key of
// the general or the province's CA, the scan code, the cloud certificate,
// the custom password): it holds the entries that route writes and no
// other, each piece as long as listed, a record and its encrypted form
// alike; the signatures in the route's own form, made by keypublic.cer's
// key and carrying that certificate; GYSCAID and gyskeyid naming it; one
// share per key holder of the tender's key-user set, each wrapped for its
// holder where the route wraps it and the plain ones joining to the file
// key; velfbxx.xml naming the project and lots it answers; and the file
// the same as the one the export wrote (context.written).
bool JYWZX_FILE(const QString& AFileName, const QString& ATmpPath, QString& AResMsg, const VerifyContext& context);

// The one verification every export road runs: a new private folder under
// the user's temp folder, the verifier by the lower-case extension (".file",
// ".bin"; ".mzs" and ".wzs" are not verified and pass), then the folder
// removed.
bool VerifyExportedFile(const QString& fileName, QString& message, const VerifyContext& context);

} // namespace exportpack
