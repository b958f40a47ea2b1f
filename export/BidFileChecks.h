#pragma once
// What an encrypted bid file proves of itself beyond being unpacked,
// decrypted and rebuilt: the verifier reads every record once into a view,
// and the view is judged by the route its records name, each record read
// the way the platform reads it. No file is touched here.

#include "export/BidFileVerify.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace exportpack {

// The texts of the faults an encrypted bid file shows beyond being read:
// its pieces or entries, its signatures, its key shares, its lot file.
inline const QString kFileIncomplete = QStringLiteral("文件校验出错，文件不完整！！！！");
inline const QString kSignatureFailed = QStringLiteral("文件校验出错，文件验签失败！");
inline const QString kManifestFailed = QStringLiteral("文件校验出错，解密文件出错！！！");
inline const QString kLotFileFailed = QStringLiteral("文件校验出错，文件不完整!!!");

struct BidFileView {
    // Every entry as unpacked, and the bytes of each that is no piece.
    QStringList entries;
    QHash<QString, QByteArray> records;
    // bidinfo.enc and velfbxx.xml.enc decrypted under the record key; none
    // when the file has no such entry or it does not decrypt.
    std::optional<QByteArray> manifestFromEnc, lotFileFromEnc;
    // velfbxx.xml as the verification read it (plain, or from its .enc).
    QByteArray lotFile;

    // The manifest.
    struct Piece {
        QString name, size, sign;
        qint64 actualSize = -1;
        QString md5;   // of the piece as stored
    };
    struct Share {
        QString tag, xh, value, keyUser;
    };
    std::vector<Piece> pieces;
    std::vector<Share> shares;
    QString code, gysid, gyscaid, xmbh, jmlx;
    QList<QPair<QString, QString>> metas;

    // YDZSJMINFO.enc decrypted and read as its record.
    bool scanRecordRead = false;
    QString scanRecordOrgCode, scanRecordFileKey;
};

// "" when the file passes, else the message of the first fault.
QString checkEncryptedFile(const BidFileView& file, const VerifyContext& context);

} // namespace exportpack
