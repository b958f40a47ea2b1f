#pragma once
// The bid-file cipher: random file keys as hexadecimal text, AES-128 (ECB,
// PKCS#7) over whole files, cutting a file into numbered pieces and joining
// them, and the split of a file key into key shares. Files are streamed in
// small chunks; nothing is held in memory whole.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace BidEncDec {

// Raised by the cutting and joining routines (and by the file cipher on a
// damaged cipher text).
class VELException : public std::runtime_error {
public:
    explicit VELException(const QString& message)
        : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

inline constexpr const char* kInvalidFileFormat = "(VELErr:)Invalid file format";

// A new 32-digit upper-case key text from a fresh random GUID.
QString NewRandomKeyHex();
// 32 hexadecimal digits (either case) -> 16 key bytes; raises VELException
// for anything else.
QByteArray HexToKeyBytes(const QString& keyText);
// 16 bytes -> 32 upper-case digits.
QString KeyBytesToHex(const QByteArray& bytes);

// Whole-file AES-128 (ECB, PKCS#7). Return 1; raise on a file error, on a
// key that is not 16 bytes, and on a cipher text shorter than one block or
// with a padding value outside 1..16.
int EncryptFileAes(const QString& source, const QString& target, const QByteArray& key);
int DecryptFileAes(const QString& source, const QString& target, const QByteArray& key);
int EncryptFileHexKey(const QString& source, const QString& target, const QString& keyText);
int DecryptFileHexKey(const QString& source, const QString& target, const QString& keyText);

// Cuts source into pieces "<folder>/<name>$NNN.cut"; the piece list gets the
// paths in order. Number of pieces, -1 when the source is missing. Raises
// VELException on a short read or when more than 1000 pieces would be
// needed (the piece number has three digits).
int SplitFile(const QString& source, const QString& targetFolder, qint64 pieceSize,
              QStringList& pieces);
// Appends every listed file to target in order; false when anything failed.
bool JoinFiles(const QStringList& pieces, const QString& target);

// Cuts and encrypts: the list ends up holding the ".enc" pieces. Piece count,
// -1 when the source is missing, -2 when any step failed. When asked, the
// MD5 of the source and of every encrypted piece (32 upper-case hex digits)
// come from the same pass, so no file is read twice.
int SplitAndEncryptFile(const QString& source, const QString& targetFolder, qint64 pieceSize,
                        QStringList& pieces, const QString& keyText, QString* sourceMd5 = nullptr,
                        QStringList* pieceMd5s = nullptr);
// How the joined file reaches its name: both write beside it and rename it
// over it once whole; Durable forces it to disk first, Scratch (a file
// removed with its folder within the run) does not.
enum class JoinedFile { Durable, Scratch };
// Decrypts every ".enc" piece straight onto the end of target, in list
// order, and deletes the pieces once target is complete; no ".cut" file is
// written. The MD5 of target (32 upper-case hex digits) comes from the same
// pass when asked, and so do the pieces' own (the MD5 of each piece file
// as stored, in list order). Any failure raises, and target is then not
// written.
bool DecryptJoinFilesInto(const QStringList& pieces, const QString& target, const QString& keyText,
                          QString* targetMd5 = nullptr, JoinedFile form = JoinedFile::Durable,
                          QStringList* pieceMd5s = nullptr);
// Decrypts every ".enc" piece to its ".cut" name (the ".enc" is deleted and
// the list entry renamed), then joins. Decryption errors raise.
bool DecryptAndJoinFiles(QStringList& pieces, const QString& target, const QString& keyText);

// n+1 key shares (32 upper-case hex digits each) of a 16-byte file key.
QStringList SplitKey(const QByteArray& key, int n);
// The 16-byte file key the shares of SplitKey were made from; empty when
// they are not such shares (wrong count, not hexadecimal, filling wrong).
QByteArray JoinKey(const QStringList& shares);

// Piece name for a source file and piece index ("X.bin" -> "X.bin$000.cut").
QString pieceFileName(const QString& targetFolder, const QString& source, int index,
                      const QString& extension = QStringLiteral(".cut"));

} // namespace BidEncDec
