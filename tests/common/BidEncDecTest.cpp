// The bid-file cipher against openssl: pieces decrypt one by one with
// `openssl enc -d -aes-128-ecb` and join to the source; key shares rebuild
// the key.

#include "common/BidEncDec.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

using namespace BidEncDec;
using namespace suite::test;

namespace {

QByteArray randomBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = static_cast<char>(gen.bounded(256));
    return b;
}

QByteArray md5(const QByteArray& b)
{
    return QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex();
}

// Decrypts one file with openssl; the plain bytes, or a failure.
::testing::AssertionResult opensslDecrypt(const QString& file, const QString& keyHex, QByteArray& plain,
                                          bool noPad = false)
{
    QStringList args{"enc", "-d", "-aes-128-ecb", "-K", keyHex, "-in", file};
    if (noPad)
        args << "-nopad";
    const ToolResult r = runTool("openssl", args);
    if (r.exitCode != 0)
        return ::testing::AssertionFailure() << "openssl failed on " << file.toStdString() << ": "
                                             << r.err.toStdString();
    plain = r.out;
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(BidEncDec, KeyTexts)
{
    const QString k1 = NewRandomKeyHex();
    const QString k2 = NewRandomKeyHex();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(k1).hasMatch()) << k1.toStdString();
    EXPECT_NE(k1, k2);
    const QByteArray bytes = HexToKeyBytes(k1.toLower());
    ASSERT_EQ(bytes.size(), 16);
    EXPECT_EQ(KeyBytesToHex(bytes), k1);
    EXPECT_EQ(KeyBytesToHex(QByteArray::fromHex("000102030405060708090a0b0c0d0e0f")),
              QStringLiteral("000102030405060708090A0B0C0D0E0F"));
    for (const QString& bad : {QString("ABC"), QString(33, 'A'), QString("G").repeated(32), QString()})
        EXPECT_THROW(HexToKeyBytes(bad), VELException) << bad.toStdString();
}

TEST(BidEncDec, FileCipherMatchesOpenssl)
{
    SUITE_REQUIRE_TOOL("openssl");
    ScratchDir dir;
    const QString key = NewRandomKeyHex();
    // Sizes around the block edge: a whole block gains a whole padding block.
    const struct { int size; int encrypted; } cases[] = {
        {0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {4096, 4112}, {(1 << 20) + 5, (1 << 20) + 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray plain = randomBytes(c.size, c.size + 1);
        const QString src = dir.file("plain.bin"), enc = dir.file("plain.enc"), dec = dir.file("plain.dec");
        ASSERT_TRUE(writeFile(src, plain));
        EXPECT_EQ(EncryptFileHexKey(src, enc, key), 1);
        EXPECT_EQ(QFileInfo(enc).size(), c.encrypted);
        // The same bytes as openssl's own encryption.
        const ToolResult ref = runTool("openssl", {"enc", "-e", "-aes-128-ecb", "-K", key, "-in", src});
        ASSERT_EQ(ref.exitCode, 0) << ref.err.toStdString();
        EXPECT_EQ(readFile(enc), ref.out);
        QByteArray back;
        ASSERT_TRUE(opensslDecrypt(enc, key, back));
        EXPECT_EQ(back, plain);
        EXPECT_EQ(DecryptFileHexKey(enc, dec, key), 1);
        EXPECT_EQ(readFile(dec), plain);
    }
}

TEST(BidEncDec, DecryptRefusesDamagedCipherText)
{
    ScratchDir dir;
    const QString key = NewRandomKeyHex();
    ASSERT_TRUE(writeFile(dir.file("short.enc"), QByteArray(15, 'x')));
    EXPECT_THROW(DecryptFileHexKey(dir.file("short.enc"), dir.file("out"), key), std::exception);
    EXPECT_THROW(DecryptFileHexKey(dir.file("missing.enc"), dir.file("out"), key), std::exception);
    // Bytes past the last whole block are ignored.
    ASSERT_TRUE(writeFile(dir.file("p"), "hello"));
    EncryptFileHexKey(dir.file("p"), dir.file("p.enc"), key);
    QFile f(dir.file("p.enc"));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("xyz");
    f.close();
    EXPECT_EQ(DecryptFileHexKey(dir.file("p.enc"), dir.file("p.dec"), key), 1);
    EXPECT_EQ(readFile(dir.file("p.dec")), QByteArray("hello"));
}

TEST(BidEncDec, DecryptRefusesPaddingThatIsNotWhole)
{
    // What a wrong key usually leaves: a last byte that could count padding
    // while the bytes it counts say otherwise. Nothing may be written.
    SUITE_REQUIRE_TOOL("openssl");
    ScratchDir dir;
    const QString key = NewRandomKeyHex();
    const struct { QByteArray last; bool valid; } cases[] = {
        {QByteArray(15, 'A') + '\x05', false},
        {QByteArray(12, 'A') + QByteArray("\x04\x04\x03\x04", 4), false},
        {QByteArray(16, '\x10'), true},
        {QByteArray(12, 'A') + QByteArray(4, '\x04'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last.toHex().toStdString());
        ASSERT_TRUE(writeFile(dir.file("raw"), QByteArray(32, 'B') + c.last));
        const ToolResult enc = runTool("openssl", {"enc", "-e", "-aes-128-ecb", "-nopad", "-K", key,
                                                   "-in", dir.file("raw"), "-out", dir.file("c.enc")});
        ASSERT_EQ(enc.exitCode, 0) << enc.err.toStdString();
        QFile::remove(dir.file("c.dec"));
        if (c.valid) {
            EXPECT_EQ(DecryptFileHexKey(dir.file("c.enc"), dir.file("c.dec"), key), 1);
            EXPECT_EQ(readFile(dir.file("c.dec")),
                      QByteArray(32, 'B') + c.last.left(16 - c.last.back()));
        } else {
            EXPECT_THROW(DecryptFileHexKey(dir.file("c.enc"), dir.file("c.dec"), key), std::exception);
            EXPECT_FALSE(QFileInfo::exists(dir.file("c.dec")));
        }
    }
}

TEST(BidEncDec, CutAndEncryptDecryptsPieceByPieceWithOpenssl)
{
    SUITE_REQUIRE_TOOL("openssl");
    ScratchDir dir;
    QDir().mkpath(dir.file("out"));
    const QByteArray source = randomBytes(10 * 1024 + 7, 42);
    const QString src = dir.file("a.b.bin");
    ASSERT_TRUE(writeFile(src, source));
    const QString key = NewRandomKeyHex();
    QStringList pieces;
    ASSERT_EQ(SplitAndEncryptFile(src, dir.file("out"), 4096, pieces, key), 3);
    ASSERT_EQ(pieces.size(), 3);
    QByteArray joined;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pieces[i], dir.file(QStringLiteral("out/a.b.bin$00%1.enc").arg(i)));
        QByteArray plain;
        ASSERT_TRUE(opensslDecrypt(pieces[i], key, plain));
        joined += plain;
    }
    EXPECT_EQ(md5(joined), md5(source));
    EXPECT_TRUE(QDir(dir.file("out")).entryList({"*.cut"}, QDir::Files).isEmpty());

    // And back with our own routine: the ".cut" pieces stay, the ".enc" go.
    ASSERT_TRUE(DecryptAndJoinFiles(pieces, dir.file("joined.bin"), key));
    EXPECT_EQ(md5(readFile(dir.file("joined.bin"))), md5(source));
    EXPECT_EQ(QDir(dir.file("out")).entryList({"*.cut"}, QDir::Files).size(), 3);
    EXPECT_TRUE(QDir(dir.file("out")).entryList({"*.enc"}, QDir::Files).isEmpty());
    EXPECT_TRUE(pieces[0].endsWith("a.b.bin$000.cut"));
}

// The digests of a cut come from the encrypting pass and agree with md5sum
// of the source and of each piece; the pieces decrypted straight into one
// file give the source and its digest, and leave no piece behind. A damaged
// piece raises and writes no target.
TEST(BidEncDec, DigestsFromThePassAndStraightJoin)
{
    SUITE_REQUIRE_TOOL("md5sum");
    ScratchDir dir;
    QDir().mkpath(dir.file("out"));
    const QByteArray source = randomBytes(3 * (1 << 20) + 5, 7);   // chunks of 1 MiB and a short one
    const QString src = dir.file("p.bin");
    ASSERT_TRUE(writeFile(src, source));
    const QString key = NewRandomKeyHex();
    auto md5sum = [](const QString& f) {
        return QString::fromLatin1(runTool("md5sum", {f}).out.left(32)).toUpper();
    };
    for (const qint64 pieceSize : {qint64(1 << 20), qint64(1500000), qint64(0)}) {
        QStringList pieces, digests;
        QString whole;
        const int n = SplitAndEncryptFile(src, dir.file("out"), pieceSize, pieces, key, &whole, &digests);
        ASSERT_GT(n, 0);
        EXPECT_EQ(whole, md5sum(src)) << pieceSize;
        ASSERT_EQ(digests.size(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(digests[i], md5sum(pieces[i])) << pieceSize << " piece " << i;

        // With a digest and without one (the buffers are then reused), to a
        // durable and to a scratch file.
        const JoinedFile form = pieceSize == 0 ? JoinedFile::Scratch : JoinedFile::Durable;
        QString joinedMd5;
        QStringList readDigests;
        ASSERT_TRUE(DecryptJoinFilesInto(pieces, dir.file("joined.bin"), key, &joinedMd5, form, &readDigests));
        EXPECT_EQ(readFile(dir.file("joined.bin")), source);
        EXPECT_EQ(joinedMd5, whole);
        EXPECT_EQ(readDigests, digests) << "the pieces' own digests from the decrypting pass";
        EXPECT_TRUE(QDir(dir.file("out")).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QFile::remove(dir.file("joined.bin"));
        ASSERT_EQ(SplitAndEncryptFile(src, dir.file("out"), pieceSize, pieces, key), n);
        ASSERT_TRUE(DecryptJoinFilesInto(pieces, dir.file("joined.bin"), key, nullptr,
                                         pieceSize == 0 ? JoinedFile::Durable : JoinedFile::Scratch));
        EXPECT_EQ(readFile(dir.file("joined.bin")), source) << pieceSize;
        QFile::remove(dir.file("joined.bin"));
    }
    // Bytes past a piece's last block are not decrypted, but they are part
    // of the piece's digest.
    {
        QStringList pieces;
        ASSERT_EQ(SplitAndEncryptFile(src, dir.file("out"), 1 << 20, pieces, key), 4);
        QFile second(pieces[1]);
        ASSERT_TRUE(second.open(QIODevice::Append) && second.write("x", 1) == 1);
        second.close();
        const QString grown = md5sum(pieces[1]);
        QStringList readDigests;
        ASSERT_TRUE(DecryptJoinFilesInto(pieces, dir.file("joined.bin"), key, nullptr, JoinedFile::Scratch,
                                         &readDigests));
        EXPECT_EQ(readFile(dir.file("joined.bin")), source);
        EXPECT_EQ(readDigests.value(1), grown);
        QFile::remove(dir.file("joined.bin"));
    }
    // A damaged last piece: neither form leaves a target or a temporary
    // file, and the pieces stay.
    for (const JoinedFile form : {JoinedFile::Durable, JoinedFile::Scratch}) {
        QStringList pieces;
        ASSERT_EQ(SplitAndEncryptFile(src, dir.file("out"), 1 << 20, pieces, key), 4);
        QFile last(pieces.last());
        ASSERT_TRUE(last.resize(10));   // shorter than one block
        EXPECT_ANY_THROW(DecryptJoinFilesInto(pieces, dir.file("joined.bin"), key, nullptr, form));
        EXPECT_FALSE(QFileInfo::exists(dir.file("joined.bin")));
        EXPECT_EQ(QDir(dir.path()).entryList({"*joined*"}, QDir::Files | QDir::Hidden).size(), 0);
        EXPECT_EQ(QDir(dir.file("out")).entryList(QDir::Files).size(), 4);
    }
}

TEST(BidEncDec, PieceCounts)
{
    ScratchDir dir;
    const QString key = NewRandomKeyHex();
    const struct { qint64 size; qint64 piece; int result; qint64 lastPiece; } cases[] = {
        {3000, 1000, 3, 1000},   // exact multiple: no empty last piece
        {3001, 1000, 4, 1},      // one byte more: a last piece of one byte
        {0, 1000, 0, -1},        // empty source: no piece
        {0, 0, -2, -1},          // empty source and no piece size: the cut fails
        {2500, 0, 1, 2500},      // no piece size: one piece
        {2500, -5, 1, 2500},
        {1001, 1, -2, -1},       // more than 1000 pieces do not fit the numbering
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.size).arg(c.piece).toStdString());
        const QString out = dir.file(QStringLiteral("o%1_%2").arg(c.size).arg(c.piece));
        QDir().mkpath(out);
        ASSERT_TRUE(writeFile(dir.file("src.bin"), QByteArray(c.size, 'q')));
        QStringList pieces;
        EXPECT_EQ(SplitAndEncryptFile(dir.file("src.bin"), out, c.piece, pieces, key), c.result);
        if (c.lastPiece >= 0) {
            ASSERT_FALSE(pieces.isEmpty());
            const QString cut = out + "/last.plain";
            DecryptFileHexKey(pieces.last(), cut, key);
            EXPECT_EQ(QFileInfo(cut).size(), c.lastPiece);
        }
        if (c.result == -2 && c.piece == 1) {
            EXPECT_TRUE(QDir(out).isEmpty()) << "nothing is written for a refused cut";
        }
        // SplitFile gives the same counts in plain pieces.
        QStringList plainPieces;
        if (c.result >= 0) {
            EXPECT_EQ(SplitFile(dir.file("src.bin"), out, c.piece, plainPieces), c.result);
        } else {
            EXPECT_THROW(SplitFile(dir.file("src.bin"), out, c.piece, plainPieces), VELException);
        }
    }
    QStringList pieces{"stale"};
    EXPECT_EQ(SplitAndEncryptFile(dir.file("none.bin"), dir.path(), 10, pieces, key), -1);
    EXPECT_TRUE(pieces.isEmpty());
    EXPECT_EQ(SplitFile(dir.file("none.bin"), dir.path(), 10, pieces), -1);
    // A key that is no key is a failed step.
    EXPECT_EQ(SplitAndEncryptFile(dir.file("src.bin"), dir.path(), 10, pieces, "XYZ"), -2);
}

TEST(BidEncDec, SplitAndJoinPlainPieces)
{
    ScratchDir dir;
    const QByteArray source = randomBytes(5000, 7);
    ASSERT_TRUE(writeFile(dir.file("x.bin"), source));
    QStringList pieces;
    ASSERT_EQ(SplitFile(dir.file("x.bin"), dir.path() + "/", 2048, pieces), 3);
    EXPECT_EQ(QFileInfo(pieces[0]).fileName(), QStringLiteral("x.bin$000.cut"));
    EXPECT_EQ(QFileInfo(pieces[2]).size(), 5000 - 4096);
    ASSERT_TRUE(JoinFiles(pieces, dir.file("y.bin")));
    EXPECT_EQ(readFile(dir.file("y.bin")), source);
    pieces << dir.file("gone.cut");
    EXPECT_FALSE(JoinFiles(pieces, dir.file("z.bin")));
}

TEST(BidEncDec, KeySharesRebuildTheKey)
{
    SUITE_REQUIRE_TOOL("openssl");
    ScratchDir dir;
    for (int n : {1, 2, 3}) {
        SCOPED_TRACE(n);
        const QByteArray key = HexToKeyBytes(NewRandomKeyHex());
        const QStringList shares = SplitKey(key, n);
        ASSERT_EQ(shares.size(), n + 1);
        QByteArray sequence;
        for (const QString& s : shares) {
            EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(s).hasMatch());
            sequence += HexToKeyBytes(s);
        }
        // The shares are the matrix read column by column; its last row is K2.
        std::vector<QByteArray> rows(n + 1, QByteArray(16, '\0'));
        for (int i = 0; i < sequence.size(); ++i)
            rows[i % (n + 1)][i / (n + 1)] = sequence[i];
        const QString k2 = KeyBytesToHex(rows[n]);
        std::vector<QByteArray> blocks;
        for (int b = 0; b < n; ++b) {
            const QString f = dir.file(QStringLiteral("row%1").arg(b));
            ASSERT_TRUE(writeFile(f, rows[b]));
            QByteArray plain;
            ASSERT_TRUE(opensslDecrypt(f, k2, plain, true));
            blocks.push_back(plain);
        }
        // Deal back: column by column over the blocks.
        QByteArray rebuilt;
        for (int c = 0; c < 16 && rebuilt.size() < 16; ++c)
            for (int b = 0; b < n && rebuilt.size() < 16; ++b)
                rebuilt += blocks[b][c];
        EXPECT_EQ(rebuilt.toHex(), key.toHex());
        if (n == 2) {
            // Eight key bytes and eight bytes of value 8 in each block.
            EXPECT_EQ(blocks[0].mid(8), QByteArray(8, '\x08'));
            EXPECT_EQ(blocks[1].mid(8), QByteArray(8, '\x08'));
        }
        EXPECT_NE(SplitKey(key, n), shares) << "K2 is new every time";
        EXPECT_EQ(JoinKey(shares).toHex(), key.toHex());
        // What is no set of shares joins to nothing (with n = 1 the key fills
        // its block, so a changed share cannot show).
        QStringList changed = shares;
        changed[0][5] = changed[0][5] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        QStringList notHex = shares;
        notHex[n] = QString(32, QLatin1Char('G'));
        for (const QStringList& bad : {n > 1 ? changed : notHex, notHex, shares.mid(0, 1), QStringList{}})
            EXPECT_TRUE(JoinKey(bad).isEmpty()) << bad.join(QLatin1Char(',')).toStdString();
    }
}
