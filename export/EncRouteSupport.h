#pragma once
// What the three routes of the encryption component do alike: their start,
// the files of the work folder, the pieces of the package, the key shares
// and their envelopes, the manifest's piece entries, share pairs and
// identity, the digest record, and the clean-up of the run's transient
// files.

#include "model/BIDINFO.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace encpack {

class TEncPack;

// Every route's start: ErrCode 10, and 14 (false) without a usable record
// key, since no bid file could be finished without it.
bool startRoute(TEncPack& pack);

// The files a route makes in its work folder.
struct RouteFiles {
    explicit RouteFiles(const QString& workDir);
    QString cerGys, cerDljg, cerFwq, velfbxx, signFile, bidinfo, digestEnc;
    // What an earlier run left must not go into this archive.
    static void removeEarlier(const QStringList& files);
};

// The package cut into pieces under the file key, with the package's
// digest and the pieces' from the encrypting pass.
struct Pieces {
    QStringList files;
    QString packageMd5;
    QStringList md5s;
};
// False when no piece was made.
bool cutIntoPieces(const QString& package, const QString& folder, qint64 pieceSize, const QString& fileKey,
                   Pieces& pieces);

// The file key's three shares and the envelope list, which starts as the
// plain shares; each route wraps the shares of its key holders.
struct KeyShares {
    explicit KeyShares(const QString& fileKey);   // SplitKey, n = 2
    explicit KeyShares(const QStringList& plain);
    QStringList shares;
    QStringList envelopes;
};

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

void addMeta(const model::BIDINFO::IXMLBIDINFO& manifest, const QString& key, const QString& value);

// For each share in turn one DECK (the plain share) and one ENCK (its entry
// in the envelope list), both with the share's key user under jmlx.
void addShareEntries(const model::BIDINFO::IXMLBIDINFO& manifest, const QStringList& shares,
                     const QStringList& envelopes, const QString& jmlx);

// How every route ends its manifest: the share pairs, the route's own
// metas, "Govern", the file key, the supplier, its CA id (GYSCAID), the
// project and the key-user set.
void completeManifest(const model::BIDINFO::IXMLBIDINFO& manifest, const TEncPack& pack, const KeyShares& keys,
                      const QString& fileKey, const QString& caId,
                      const QList<std::pair<QString, QString>>& metas = {});

// The package's digest record, encrypted into the work folder; false (and
// ErrCode 14) when it cannot be.
bool writePackageDigest(TEncPack& pack, const QString& packageMd5);

// The end the scan-code and cloud routes share: the digest record of the
// package (14 when it cannot be encrypted), the key id in velfbxx.xml (29,
// 30), then the archive of BinMDigest.xml.enc, bidinfo, keypublic.cer,
// sign, velfbxx.xml, the extra records and the pieces (0, or 4). Sets
// pack.ErrCode.
void finishScannedBidFile(TEncPack& pack, const QString& packageMd5, const QString& keyId,
                          const QStringList& extraRecords, const QStringList& pieces, const QString& encfname);

} // namespace encpack
