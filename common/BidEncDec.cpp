#include "common/BidEncDec.h"

#include "common/DigestThread.h"

#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUuid>

#include <cstdio>
#include <cstring>

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace BidEncDec {

namespace {

constexpr qint64 kChunk = 1 << 20;   // bytes per read while copying
constexpr qint64 kStreamChunk = 1 << 18;   // while encrypting or decrypting: stays in the cache
constexpr int kBlock = 16;
constexpr int kMaxPieces = 1000;     // the piece number has three digits

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

CipherCtx newCipher(const QByteArray& key, bool encrypt, bool padding)
{
    if (key.size() != kBlock)
        throw VELException(QStringLiteral("(VELErr:)Invalid key"));
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx
        || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr,
                             reinterpret_cast<const unsigned char*>(key.constData()), nullptr,
                             encrypt ? 1 : 0) != 1)
        throw std::runtime_error("AES initialisation failed");
    EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0);
    return ctx;
}

void openOrThrow(QFile& f, QIODevice::OpenMode mode)
{
    if (!f.open(mode | QIODevice::Unbuffered))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(f.fileName(), f.errorString()).toStdString());
}

void writeAll(QFile& out, const char* data, qint64 n)
{
    if (n > 0 && out.write(data, n) != n)
        throw std::runtime_error(QStringLiteral("%1: %2").arg(out.fileName(), out.errorString()).toStdString());
}

// Reads exactly n bytes; a short read means the file is not what its size
// promised.
void readExactly(QFile& in, char* data, qint64 n)
{
    qint64 got = 0;
    while (got < n) {
        const qint64 r = in.read(data + got, n - got);
        if (r <= 0)
            throw VELException(QString::fromLatin1(kInvalidFileFormat));
        got += r;
    }
}

using common::Chunk;
using common::newChunk;
using DigestThread = common::Md5Thread;

// Encrypts `count` bytes from the current position of `in` into `out`,
// PKCS#7-padded; the plain bytes go to inDigest and the cipher text to
// outDigest when they are given. Buffers small enough to stay in the cache
// go round, as in decryptStream: fresh memory for every chunk cost more in
// page faults than the cipher itself.
void encryptStream(QFile& in, qint64 count, QFile& out, const QByteArray& key, DigestThread* inDigest = nullptr,
                   DigestThread* outDigest = nullptr)
{
    CipherCtx ctx = newCipher(key, true, true);
    const qint64 step = kStreamChunk;
    qint64 left = count;
    int outLen = 0;
    Chunk plain;
    Chunk enc;
    while (left > 0) {
        const qint64 n = std::min(left, step);
        if (!plain || inDigest)
            plain = inDigest ? inDigest->spare(step) : newChunk(step);
        readExactly(in, plain.get(), n);
        if (inDigest)
            inDigest->feed(plain, n, step);
        if (!enc || outDigest)
            enc = outDigest ? outDigest->spare(step + kBlock) : newChunk(step + kBlock);
        if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(enc.get()), &outLen,
                             reinterpret_cast<const unsigned char*>(plain.get()), static_cast<int>(n)) != 1)
            throw std::runtime_error("AES encryption failed");
        writeAll(out, enc.get(), outLen);
        if (outDigest)
            outDigest->feed(enc, outLen, step + kBlock);
        left -= n;
    }
    const Chunk last = newChunk(kBlock);
    if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(last.get()), &outLen) != 1)
        throw std::runtime_error("AES encryption failed");
    writeAll(out, last.get(), outLen);
    if (outDigest)
        outDigest->feed(last, outLen);
}

// Decrypts the whole of `in` onto the end of `out`; the plain bytes go to
// digest when it is given.
void decryptStream(QFile& in, QFile& out, const QByteArray& key, DigestThread* digest = nullptr,
                   DigestThread* cipherDigest = nullptr)
{
    const qint64 blocks = in.size() / kBlock;   // bytes past the last whole block are ignored
    if (blocks < 1)
        throw VELException(QString::fromLatin1(kInvalidFileFormat));
    CipherCtx ctx = newCipher(key, false, false);
    // Everything but the last block streams through; the last one carries
    // the padding. Buffers small enough to stay in the cache go round: one
    // pair, or with a digest thread the plain ones it is done with.
    const qint64 step = kStreamChunk;
    qint64 left = (blocks - 1) * kBlock;
    int outLen = 0;
    Chunk enc = newChunk(std::min(left, step));
    Chunk plain;
    while (left > 0) {
        const qint64 n = std::min<qint64>(left, step);
        if (cipherDigest)
            enc = cipherDigest->spare(step);
        readExactly(in, enc.get(), n);
        if (cipherDigest)
            cipherDigest->feed(enc, n, step);
        if (!plain || digest)
            plain = digest ? digest->spare(step + kBlock) : newChunk(step + kBlock);
        if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.get()), &outLen,
                             reinterpret_cast<const unsigned char*>(enc.get()), static_cast<int>(n)) != 1)
            throw std::runtime_error("AES decryption failed");
        writeAll(out, plain.get(), outLen);
        if (digest)
            digest->feed(plain, outLen, step + kBlock);
        left -= n;
    }
    char lastIn[kBlock];
    const Chunk last = newChunk(kBlock);
    readExactly(in, lastIn, kBlock);
    if (cipherDigest) {
        // The file's digest: its last block and any bytes past it.
        const qint64 rest = in.size() - blocks * kBlock;
        const Chunk tail = newChunk(kBlock + rest);
        std::memcpy(tail.get(), lastIn, kBlock);
        if (rest > 0)
            readExactly(in, tail.get() + kBlock, rest);
        cipherDigest->feed(tail, kBlock + rest);
        cipherDigest->cut();
    }
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(last.get()), &outLen,
                         reinterpret_cast<const unsigned char*>(lastIn), kBlock) != 1
        || outLen != kBlock)
        throw std::runtime_error("AES decryption failed");
    const int pad = static_cast<unsigned char>(last[kBlock - 1]);
    // A wrong key or a damaged file shows here; refuse it rather than write
    // a wrong length. Every padding byte must count the padding, or about one
    // wrong key in sixteen would pass.
    bool padded = pad >= 1 && pad <= kBlock;
    for (int i = kBlock - pad; padded && i < kBlock; ++i)
        padded = static_cast<unsigned char>(last[i]) == pad;
    if (!padded)
        throw VELException(QString::fromLatin1(kInvalidFileFormat));
    writeAll(out, last.get(), kBlock - pad);
    if (digest)
        digest->feed(last, kBlock - pad);
}

// Output files are written beside their target and renamed over it once
// complete, so a failure leaves the earlier file as it was.
void openReplacing(const platform::ReplaceGuard& replace, QFile& out)
{
    if (!replace.isOpen())
        throw std::runtime_error(QStringLiteral("cannot replace %1: %2")
                                     .arg(QFile::decodeName(QByteArray::fromStdString(replace.target())),
                                          replace.errorString())
                                     .toStdString());
    out.setFileName(replace.tempFile());
    openOrThrow(out, QIODevice::WriteOnly | QIODevice::Truncate);
}

void commitReplacing(platform::ReplaceGuard& replace, QFile& out)
{
    out.close();
    if (out.error() != QFileDevice::NoError || !replace.commit())
        throw std::runtime_error(QStringLiteral("cannot replace %1: %2")
                                     .arg(QFile::decodeName(QByteArray::fromStdString(replace.target())),
                                          out.error() != QFileDevice::NoError ? out.errorString()
                                                                              : replace.errorString())
                                     .toStdString());
}

// An encrypted piece is scratch: it is zipped and deleted within the run,
// and the archive it goes into is what must reach the disk. So it is
// written beside its name and renamed over it once whole (a reader never
// sees part of one), but not forced to disk, which for a large package
// would write every byte twice.
class ScratchPiece {
public:
    explicit ScratchPiece(const QString& target) : m_target(target)
    {
        const QFileInfo info(target);
        m_temp.setFileTemplate(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                               + QStringLiteral(".XXXXXX"));
        if (!m_temp.open())
            throw std::runtime_error(QStringLiteral("%1: %2").arg(target, m_temp.errorString()).toStdString());
    }
    QFile& file() { return m_temp; }
    void commit()
    {
        if (!m_temp.flush() || m_temp.error() != QFileDevice::NoError)
            throw std::runtime_error(QStringLiteral("%1: %2").arg(m_target, m_temp.errorString()).toStdString());
        m_temp.close();
        if (std::rename(QFile::encodeName(m_temp.fileName()).constData(), QFile::encodeName(m_target).constData()) != 0)
            throw std::runtime_error(QStringLiteral("cannot write %1").arg(m_target).toStdString());
        m_temp.setAutoRemove(false);
    }

private:
    QString m_target;
    QTemporaryFile m_temp;
};

QString withFolderSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// ".cut" <-> ".enc": only the last extension changes.
QString replaceLastExtension(const QString& path, const QString& ext)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? path.left(dot) : path) + ext;
}

int pieceCount(qint64 size, qint64 pieceSize)
{
    if (pieceSize < 1)
        throw VELException(QStringLiteral("(VELErr:)Invalid piece size"));
    const qint64 count = size / pieceSize + (size % pieceSize > 0 ? 1 : 0);
    if (count > kMaxPieces)
        throw VELException(QStringLiteral("(VELErr:)Too many pieces"));
    return static_cast<int>(count);
}

} // namespace

QString NewRandomKeyHex()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

QByteArray HexToKeyBytes(const QString& keyText)
{
    if (keyText.size() != 2 * kBlock)
        throw VELException(QStringLiteral("(VELErr:)Invalid key"));
    for (QChar c : keyText)
        if (!isxdigit(c.unicode() < 128 ? c.toLatin1() : 'g'))
            throw VELException(QStringLiteral("(VELErr:)Invalid key"));
    return QByteArray::fromHex(keyText.toLatin1());
}

QString KeyBytesToHex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex()).toUpper();
}

int EncryptFileAes(const QString& source, const QString& target, const QByteArray& key)
{
    QFile in(source);
    openOrThrow(in, QIODevice::ReadOnly);
    platform::ReplaceGuard replace(target);
    QFile out;
    openReplacing(replace, out);
    encryptStream(in, in.size(), out, key);
    commitReplacing(replace, out);
    return 1;
}

int DecryptFileAes(const QString& source, const QString& target, const QByteArray& key)
{
    QFile in(source);
    openOrThrow(in, QIODevice::ReadOnly);
    platform::ReplaceGuard replace(target);
    QFile out;
    openReplacing(replace, out);
    decryptStream(in, out, key);
    commitReplacing(replace, out);
    return 1;
}

int EncryptFileHexKey(const QString& source, const QString& target, const QString& keyText)
{
    return EncryptFileAes(source, target, HexToKeyBytes(keyText));
}

int DecryptFileHexKey(const QString& source, const QString& target, const QString& keyText)
{
    return DecryptFileAes(source, target, HexToKeyBytes(keyText));
}

QString pieceFileName(const QString& targetFolder, const QString& source, int index,
                      const QString& extension)
{
    return withFolderSlash(targetFolder) + QFileInfo(source).fileName() + QLatin1Char('$')
        + QString::number(1000 + index).right(3) + extension;
}

int SplitFile(const QString& source, const QString& targetFolder, qint64 pieceSize,
              QStringList& pieces)
{
    if (!QFileInfo(source).isFile())
        return -1;
    pieces.clear();
    QFile in(source);
    openOrThrow(in, QIODevice::ReadOnly);
    const qint64 size = in.size();
    const int count = pieceCount(size, pieceSize < 1 ? size : pieceSize);
    const qint64 step = pieceSize < 1 ? size : pieceSize;
    std::vector<char> buf(static_cast<size_t>(std::min(step, kChunk)));
    for (int i = 0; i < count; ++i) {
        const QString name = pieceFileName(targetFolder, source, i);
        platform::ReplaceGuard replace(name);
        QFile out;
        openReplacing(replace, out);
        pieces.append(name);
        qint64 left = std::min(step, size - i * step);
        while (left > 0) {
            const qint64 n = std::min(left, kChunk);
            readExactly(in, buf.data(), n);
            writeAll(out, buf.data(), n);
            left -= n;
        }
        commitReplacing(replace, out);
    }
    return static_cast<int>(pieces.size());
}

bool JoinFiles(const QStringList& pieces, const QString& target)
{
    try {
        platform::ReplaceGuard replace(target);
        QFile out;
        openReplacing(replace, out);
        std::vector<char> buf(kChunk);
        for (const QString& piece : pieces) {
            QFile in(piece);
            openOrThrow(in, QIODevice::ReadOnly);
            qint64 left = in.size();
            while (left > 0) {
                const qint64 n = std::min(left, kChunk);
                readExactly(in, buf.data(), n);
                writeAll(out, buf.data(), n);
                left -= n;
            }
        }
        commitReplacing(replace, out);
        return true;
    } catch (...) {
        return false;
    }
}

int SplitAndEncryptFile(const QString& source, const QString& targetFolder, qint64 pieceSize,
                        QStringList& pieces, const QString& keyText, QString* sourceMd5,
                        QStringList* pieceMd5s)
{
    pieces.clear();
    if (pieceMd5s)
        pieceMd5s->clear();
    try {
        if (!QFileInfo(source).isFile())
            return -1;
        const QByteArray key = HexToKeyBytes(keyText);
        QFile in(source);
        openOrThrow(in, QIODevice::ReadOnly);
        const qint64 size = in.size();
        const qint64 step = pieceSize < 1 ? size : pieceSize;
        const int count = pieceCount(size, step);
        std::unique_ptr<DigestThread> whole(sourceMd5 ? new DigestThread : nullptr);
        std::unique_ptr<DigestThread> piece(pieceMd5s ? new DigestThread : nullptr);
        // Each piece is encrypted straight from the source: the same ".enc"
        // files as cutting to ".cut" first, with half the disk traffic.
        for (int i = 0; i < count; ++i) {
            const QString name = pieceFileName(targetFolder, source, i, QStringLiteral(".enc"));
            ScratchPiece out(name);
            pieces.append(name);
            encryptStream(in, std::min(step, size - i * step), out.file(), key, whole.get(), piece.get());
            out.commit();
            if (piece)
                piece->cut();
        }
        if (whole) {
            whole->cut();
            *sourceMd5 = whole->results().value(0);
        }
        if (piece)
            *pieceMd5s = piece->results();
        return count;
    } catch (...) {
        return -2;
    }
}

bool DecryptJoinFilesInto(const QStringList& pieces, const QString& target, const QString& keyText,
                          QString* targetMd5, JoinedFile form, QStringList* pieceMd5s)
{
    const QByteArray key = HexToKeyBytes(keyText);
    std::unique_ptr<DigestThread> digest(targetMd5 ? new DigestThread : nullptr);
    std::unique_ptr<DigestThread> cipherDigest(pieceMd5s ? new DigestThread : nullptr);
    auto decryptAll = [&](QFile& out) {
        for (const QString& piece : pieces) {
            QFile in(piece);
            openOrThrow(in, QIODevice::ReadOnly);
            decryptStream(in, out, key, digest.get(), cipherDigest.get());
        }
    };
    if (form == JoinedFile::Scratch) {
        ScratchPiece out(target);
        decryptAll(out.file());
        out.commit();
    } else {
        platform::ReplaceGuard replace(target);
        QFile out;
        openReplacing(replace, out);
        decryptAll(out);
        commitReplacing(replace, out);
    }
    for (const QString& piece : pieces)
        QFile::remove(piece);
    if (digest) {
        digest->cut();
        *targetMd5 = digest->results().value(0);
    }
    if (cipherDigest)
        *pieceMd5s = cipherDigest->results();
    return true;
}

bool DecryptAndJoinFiles(QStringList& pieces, const QString& target, const QString& keyText)
{
    const QByteArray key = HexToKeyBytes(keyText);
    for (QString& piece : pieces) {
        const QString cut = replaceLastExtension(piece, QStringLiteral(".cut"));
        DecryptFileAes(piece, cut, key);
        QFile::remove(piece);
        piece = cut;
    }
    return JoinFiles(pieces, target);
}

QStringList SplitKey(const QByteArray& key, int n)
{
    if (key.size() != kBlock || n < 1)
        throw VELException(QStringLiteral("(VELErr:)Invalid key"));
    const QByteArray k2 = HexToKeyBytes(NewRandomKeyHex());

    // Deal the key bytes column by column over n blocks; a block runs out at
    // column c and is filled with 16 - c from there.
    std::vector<QByteArray> rows(static_cast<size_t>(n) + 1, QByteArray(kBlock, '\0'));
    std::vector<int> fillFrom(static_cast<size_t>(n), -1);
    int next = 0;
    for (int c = 0; c < kBlock; ++c) {
        for (int b = 0; b < n; ++b) {
            if (fillFrom[b] >= 0)
                rows[b][c] = static_cast<char>(kBlock - fillFrom[b]);
            else if (next < kBlock)
                rows[b][c] = key[next++];
            else {
                fillFrom[b] = c;
                rows[b][c] = static_cast<char>(kBlock - c);
            }
        }
    }
    CipherCtx ctx = newCipher(k2, true, false);
    for (int b = 0; b < n; ++b) {
        unsigned char enc[kBlock];
        int len = 0;
        if (EVP_CipherUpdate(ctx.get(), enc, &len,
                             reinterpret_cast<const unsigned char*>(rows[b].constData()), kBlock) != 1
            || len != kBlock)
            throw std::runtime_error("AES encryption failed");
        rows[b] = QByteArray(reinterpret_cast<const char*>(enc), kBlock);
    }
    rows[n] = k2;

    QByteArray sequence;
    sequence.reserve(kBlock * (n + 1));
    for (int c = 0; c < kBlock; ++c)
        for (int r = 0; r <= n; ++r)
            sequence.append(rows[r][c]);
    QStringList shares;
    for (int s = 0; s <= n; ++s)
        shares.append(KeyBytesToHex(sequence.mid(s * kBlock, kBlock)));
    return shares;
}

QByteArray JoinKey(const QStringList& shares)
{
    const int rowsCount = static_cast<int>(shares.size());
    if (rowsCount < 2)
        return {};
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    QByteArray sequence;
    for (const QString& s : shares) {
        if (!hex.match(s).hasMatch())
            return {};
        sequence += QByteArray::fromHex(s.toLatin1());
    }
    const int n = rowsCount - 1;
    std::vector<QByteArray> rows(static_cast<size_t>(rowsCount), QByteArray(kBlock, '\0'));
    for (int c = 0; c < kBlock; ++c)
        for (int r = 0; r <= n; ++r)
            rows[r][c] = sequence.at(c * rowsCount + r);
    CipherCtx ctx = newCipher(rows[n], false, false);
    for (int b = 0; b < n; ++b) {
        unsigned char plain[kBlock];
        int len = 0;
        if (EVP_CipherUpdate(ctx.get(), plain, &len, reinterpret_cast<const unsigned char*>(rows[b].constData()),
                             kBlock) != 1
            || len != kBlock)
            return {};
        rows[b] = QByteArray(reinterpret_cast<const char*>(plain), kBlock);
    }
    // The key bytes were dealt column by column, so they read back in that
    // order; a block that ran out is filled with 16 - c from that column on.
    QByteArray key;
    for (int c = 0; c < kBlock && key.size() < kBlock; ++c)
        for (int b = 0; b < n && key.size() < kBlock; ++b)
            key.append(rows[b][c]);
    for (int b = 0; b < n; ++b) {
        const int used = (kBlock - b + n - 1) / n;   // key bytes block b holds
        for (int c = used; c < kBlock; ++c)
            if (static_cast<unsigned char>(rows[b][c]) != kBlock - used)
                return {};
    }
    return key;
}

} // namespace BidEncDec
