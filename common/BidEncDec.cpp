#include "common/BidEncDec.h"

#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace BidEncDec {

namespace {

constexpr qint64 kChunk = 1 << 20;   // bytes per read while streaming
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

struct DigestCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using DigestCtx = std::unique_ptr<EVP_MD_CTX, DigestCtxFree>;

DigestCtx newMd5()
{
    DigestCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 initialisation failed");
    return ctx;
}

void digestUpdate(EVP_MD_CTX* ctx, const void* data, qint64 n)
{
    if (ctx && n > 0 && EVP_DigestUpdate(ctx, data, static_cast<size_t>(n)) != 1)
        throw std::runtime_error("MD5 failed");
}

QString digestHex(EVP_MD_CTX* ctx)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx, md, &len) != 1)
        throw std::runtime_error("MD5 failed");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(md), static_cast<qsizetype>(len)).toHex())
        .toUpper();
}

// Encrypts `count` bytes from the current position of `in` into `out`,
// PKCS#7-padded; the plain bytes go into inDigest and the cipher text into
// outDigest when they are given.
void encryptStream(QFile& in, qint64 count, QFile& out, const QByteArray& key, EVP_MD_CTX* inDigest = nullptr,
                   EVP_MD_CTX* outDigest = nullptr)
{
    CipherCtx ctx = newCipher(key, true, true);
    std::vector<char> buf(static_cast<size_t>(std::min(count, kChunk)) + 1);
    std::vector<unsigned char> enc(buf.size() + kBlock);
    qint64 left = count;
    int outLen = 0;
    while (left > 0) {
        const qint64 n = std::min(left, kChunk);
        readExactly(in, buf.data(), n);
        digestUpdate(inDigest, buf.data(), n);
        if (EVP_CipherUpdate(ctx.get(), enc.data(), &outLen,
                             reinterpret_cast<const unsigned char*>(buf.data()), static_cast<int>(n)) != 1)
            throw std::runtime_error("AES encryption failed");
        writeAll(out, reinterpret_cast<const char*>(enc.data()), outLen);
        digestUpdate(outDigest, enc.data(), outLen);
        left -= n;
    }
    if (EVP_CipherFinal_ex(ctx.get(), enc.data(), &outLen) != 1)
        throw std::runtime_error("AES encryption failed");
    writeAll(out, reinterpret_cast<const char*>(enc.data()), outLen);
    digestUpdate(outDigest, enc.data(), outLen);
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
    const qint64 blocks = in.size() / kBlock;   // bytes past the last whole block are ignored
    if (blocks < 1)
        throw VELException(QString::fromLatin1(kInvalidFileFormat));
    CipherCtx ctx = newCipher(key, false, false);
    platform::ReplaceGuard replace(target);
    QFile out;
    openReplacing(replace, out);

    // Everything but the last block streams through; the last one carries
    // the padding.
    qint64 left = (blocks - 1) * kBlock;
    std::vector<char> buf(static_cast<size_t>(std::min<qint64>(std::max<qint64>(left, kBlock), kChunk)));
    std::vector<unsigned char> dec(buf.size() + kBlock);
    int outLen = 0;
    while (left > 0) {
        const qint64 n = std::min<qint64>(left, kChunk);
        readExactly(in, buf.data(), n);
        if (EVP_CipherUpdate(ctx.get(), dec.data(), &outLen,
                             reinterpret_cast<const unsigned char*>(buf.data()), static_cast<int>(n)) != 1)
            throw std::runtime_error("AES decryption failed");
        writeAll(out, reinterpret_cast<const char*>(dec.data()), outLen);
        left -= n;
    }
    unsigned char last[kBlock];
    readExactly(in, buf.data(), kBlock);
    if (EVP_CipherUpdate(ctx.get(), last, &outLen,
                         reinterpret_cast<const unsigned char*>(buf.data()), kBlock) != 1
        || outLen != kBlock)
        throw std::runtime_error("AES decryption failed");
    const int pad = last[kBlock - 1];
    // A wrong key or a damaged file shows here; refuse it rather than write
    // a wrong length.
    if (pad < 1 || pad > kBlock)
        throw VELException(QString::fromLatin1(kInvalidFileFormat));
    writeAll(out, reinterpret_cast<const char*>(last), kBlock - pad);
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
        DigestCtx whole = sourceMd5 ? newMd5() : DigestCtx();
        // Each piece is encrypted straight from the source: the same ".enc"
        // files as cutting to ".cut" first, with half the disk traffic.
        for (int i = 0; i < count; ++i) {
            const QString name = pieceFileName(targetFolder, source, i, QStringLiteral(".enc"));
            platform::ReplaceGuard replace(name);
            QFile out;
            openReplacing(replace, out);
            pieces.append(name);
            DigestCtx piece = pieceMd5s ? newMd5() : DigestCtx();
            encryptStream(in, std::min(step, size - i * step), out, key, whole.get(), piece.get());
            commitReplacing(replace, out);
            if (pieceMd5s)
                pieceMd5s->append(digestHex(piece.get()));
        }
        if (sourceMd5)
            *sourceMd5 = digestHex(whole.get());
        return count;
    } catch (...) {
        return -2;
    }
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

} // namespace BidEncDec
