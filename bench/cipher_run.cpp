// Command-line driver for the cipher benchmark: runs one road of the
// bid-file cipher as a whole process, so it is timed the same way as
// `openssl enc`.
//
//   cipher-run encrypt <file> <pieces-folder> <piece-bytes> <key-hex>
//   cipher-run decrypt <pieces-folder> <target> <key-hex> [--no-digest]
// decrypt streams the pieces into target as the bid-file verifier does: the
// MD5 of the plain bytes from the same pass (printed), the target scratch,
// so not forced to disk; --no-digest leaves the MD5 out (the work of
// `openssl enc -d` alone).

#include "common/BidEncDec.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    try {
        if (a.size() == 6 && a.at(1) == QLatin1String("encrypt")) {
            QStringList pieces;
            const int n = BidEncDec::SplitAndEncryptFile(a.at(2), a.at(3), a.at(4).toLongLong(), pieces,
                                                         a.at(5));
            if (n < 0) {
                std::fprintf(stderr, "cipher-run: encrypt failed (%d)\n", n);
                return 1;
            }
            return 0;
        }
        const bool noDigest = a.size() == 6 && a.at(5) == QLatin1String("--no-digest");
        if ((a.size() == 5 || noDigest) && a.at(1) == QLatin1String("decrypt")) {
            QStringList pieces;
            const QDir dir(a.at(2));
            for (const QString& name : dir.entryList({QStringLiteral("*.enc")}, QDir::Files, QDir::Name))
                pieces << dir.filePath(name);
            QString md5;
            if (pieces.isEmpty()
                || !BidEncDec::DecryptJoinFilesInto(pieces, a.at(3), a.at(4), noDigest ? nullptr : &md5,
                                                 BidEncDec::JoinedFile::Scratch)) {
                std::fprintf(stderr, "cipher-run: decrypt failed\n");
                return 1;
            }
            if (!noDigest)
                std::printf("md5: %s\n", qPrintable(md5));
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cipher-run: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: cipher-run encrypt <file> <pieces-folder> <piece-bytes> <key-hex>\n"
                         "       cipher-run decrypt <pieces-folder> <target> <key-hex> [--no-digest]\n");
    return 2;
}
