#pragma once
// What the three routes of the encryption component write alike: the
// clean-up of the run's transient files, envelopes without line breaks,
// the manifest's piece entries and its share pairs.

#include "model/BIDINFO.h"

#include <QString>
#include <QStringList>

namespace encpack {

class TEncPack;

// Removes files when the run leaves, whatever way it leaves.
struct RemoveOnExit {
    QStringList* pieces = nullptr;
    QStringList files;
    RemoveOnExit() = default;
    RemoveOnExit(QStringList* p, QStringList f) : pieces(p), files(std::move(f)) {}
    RemoveOnExit(const RemoveOnExit&) = delete;
    RemoveOnExit& operator=(const RemoveOnExit&) = delete;
    ~RemoveOnExit();
};

QString withoutLineBreaks(QString text);

// Writes a text exactly: its UTF-8 bytes, no byte-order mark, no final
// line break. A blank text writes nothing and gives false, as the
// program's text writer does; false also when the write failed.
bool writeTextExactly(const QString& fileName, const QString& text);

// Upper-case hex MD5 of a file; "" when it cannot be read.
QString upperFileMd5(const QString& fileName);

// One FILES entry under ENCFILES: SIZE, DATE, SIGN, the piece's file name.
void addPieceEntry(const model::BIDINFO::IXMLBIDINFO& manifest, const QString& piece, const QString& sign);

// For each share in turn one DECK (the plain share) and one ENCK (its entry
// in the envelope list), both with the share's key user under jmlx.
void addShareEntries(const model::BIDINFO::IXMLBIDINFO& manifest, const QStringList& shares,
                     const QStringList& envelopes, const QString& jmlx);

// The end the scan-code and cloud routes share: the digest record of the
// package (14 when it cannot be encrypted), the key id in velfbxx.xml (29,
// 30), then the archive of BinMDigest.xml.enc, bidinfo, keypublic.cer,
// sign, velfbxx.xml, the extra records and the pieces (0, or 4). Sets
// pack.ErrCode.
void finishScannedBidFile(TEncPack& pack, const QString& packageMd5, const QString& keyId,
                          const QStringList& extraRecords, const QStringList& pieces, const QString& encfname);

} // namespace encpack
