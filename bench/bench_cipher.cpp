// Cutting and encrypting a 200 MB package into 20 MiB pieces, beside
// `openssl enc -aes-128-ecb` over the same bytes. Target: within 1.3x.

#include "common/BidEncDec.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 kPackageSize = 200LL * 1000 * 1000;
// 200,000,000 bytes over 20,971,520 is 9.54, so a full cut gives nine whole pieces and one shorter
// one. The benchmark below checks for exactly 10, so a change to either size must change that
// number too.
constexpr qint64 kPieceSize = 20LL * 1024 * 1024;

struct Package {
    QTemporaryDir dir;
    QString file;
    QString key = BidEncDec::NewRandomKeyHex();
    Package()
    {
        file = dir.filePath("package.bin");
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        // The fixed seed gives the same package bytes on each run, while the key is new for each
        // process.
        QRandomGenerator gen(1);
        for (qint64 written = 0; written < kPackageSize; written += chunk.size()) {
            gen.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
            // The last write is cut short: after 190 chunks of 1 MiB, 770,560 bytes remain.
            f.write(chunk.constData(), std::min<qint64>(chunk.size(), kPackageSize - written));
        }
        QDir().mkpath(dir.filePath("pieces"));
    }
};

// Built on the first call, which both benchmarks make before their timing loop, so writing the 200
// MB is not measured.
Package& package()
{
    static Package p;
    return p;
}

void BM_SplitAndEncryptFile(benchmark::State& state)
{
    Package& p = package();
    for (auto _ : state) {
        QStringList pieces;
        const int n = BidEncDec::SplitAndEncryptFile(p.file, p.dir.filePath("pieces"), kPieceSize, pieces, p.key);
        if (n != 10)
            state.SkipWithError("cut failed");
        // Deleting the pieces stays out of the timing, and the next pass starts with them gone.
        state.PauseTiming();
        for (const QString& piece : pieces)
            QFile::remove(piece);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kPackageSize);
}

void BM_OpensslEnc(benchmark::State& state)
{
    Package& p = package();
    const QString out = p.dir.filePath("openssl.enc");
    for (auto _ : state) {
        const int rc = QProcess::execute("openssl", {"enc", "-e", "-aes-128-ecb", "-K", p.key, "-in", p.file,
                                                     "-out", out});
        if (rc != 0)
            state.SkipWithError("openssl enc failed");
        state.PauseTiming();
        QFile::remove(out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kPackageSize);
}

} // namespace

// Wall-clock time is needed because openssl works in a child process, whose CPU time is not this
// process's own.
BENCHMARK(BM_SplitAndEncryptFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_OpensslEnc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
