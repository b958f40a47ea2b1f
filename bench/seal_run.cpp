// Driver of bench/bench_seal (never run by the tests):
//   seal-run make <out.pdf> <pages> <MB>   a PDF of that many pages and size
//   seal-run seal <in.pdf> <out.pdf> <token folder>
//                                          one seal on page 1; the PIN is
//                                          read from standard input
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include "platform/Prompter.h"
#include "platform/seal/SealEngine.h"
#include "platform/seal/SoftwareToken.h"

#include <QCoreApplication>
#include <QFile>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>
#include <string>

namespace {

// The requested size is split evenly over the pages by integer division: 10 MB over 4 pages gives
// 2621440 filler bytes each. The PDF's own structure comes on top, so the file ends up slightly
// larger than asked.
int make(const char* out, int pages, long long megabytes)
{
    QPDF pdf;
    pdf.emptyPDF();
    const size_t perPage = static_cast<size_t>(megabytes * 1024 * 1024 / pages);
    // The fixed seed makes the same arguments produce the same filler on each run, which keeps
    // timings comparable.
    std::mt19937_64 random(7);
    for (int n = 1; n <= pages; ++n) {
        // Incompressible bytes in an unused stream give the file its weight.
        std::string filler(perPage, '\0');
        // Fills eight bytes per draw; a tail shorter than eight keeps its zeros. With 20 bytes,
        // offsets 0 and 8 are filled and the last 4 stay zero.
        for (size_t i = 0; i + 8 <= filler.size(); i += 8) {
            const auto v = random();
            std::memcpy(&filler[i], &v, 8);
        }
        QPDFObjectHandle page = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>"));
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "0 0 1 rg 72 72 200 100 re f"));
        page.replaceKey("/PieceInfo", QPDFObjectHandle::newStream(&pdf, filler));
        // The false argument appends the page at the end instead of the front.
        pdf.addPage(page, false);
    }
    QPDFWriter w(pdf, out);
    // QPDFWriter compresses plain streams by default, which would spend time on random bytes
    // without shrinking them.
    w.setCompressStreams(false);
    w.write();
    return 0;
}

int seal(const QString& in, const QString& out, const QString& folder)
{
    std::string pin;
    // Takes the first line only, without its newline; empty input gives an empty PIN.
    std::getline(std::cin, pin);
    platform::ScriptedPrompter prompter;
    // Queued before token.open, which receives this prompter and can take the PIN from it.
    prompter.queueSecret(QString::fromStdString(pin));
    std::fill(pin.begin(), pin.end(), '\0');
    platform::SoftwareToken token;
    QString error;
    if (token.open(folder, true, prompter, &error) != platform::SoftwareToken::Status::Ok) {
        std::fprintf(stderr, "seal-run: %s\n", qPrintable(error));
        return 1;
    }
    platform::SealEngine engine;
    // The || chain stops at the first failure, so nothing is placed unless the PDF opened, and
    // nothing is saved unless the seal was placed. Page index 0 is the first page.
    if (!engine.open(in, &error) || !engine.placeSeal(0, QRectF(72, 72, 120, 120)) || !engine.save(out, token, &error)) {
        std::fprintf(stderr, "seal-run: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Both commands take exactly three arguments after their name, hence the size of 5; anything
    // else falls through to the usage text and exit code 2.
    if (args.size() == 5 && args[1] == QLatin1String("make"))
        return make(argv[2], args[3].toInt(), args[4].toLongLong());
    if (args.size() == 5 && args[1] == QLatin1String("seal"))
        return seal(args[2], args[3], args[4]);
    std::fprintf(stderr, "usage: seal-run make <out.pdf> <pages> <MB> | seal <in.pdf> <out.pdf> <token folder>\n");
    return 2;
}
