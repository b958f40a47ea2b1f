// Driver of bench/bench_seal_route (never run by the tests):
//   seal-route-run <seal-tool folder> <in.pdf> <out.pdf> <temp folder>
// One DovIvod_XZCA on the USB-key route (Gossamy in the given folder), with
// the viewer's page counter of the program; exit code 0 when the result is 1.
#include "docgen/forms/PDFiumMain.h"
#include "export/seal/PdfSeal.h"
#include "platform/Prompter.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fputs("usage: seal-route-run <seal-tool folder> <in.pdf> <out.pdf> <temp folder>\n", stderr);
        return 2;
    }
    platform::ConsolePrompter prompter(platform::Prompter::Answer::No);
    TPDFiumMainForm viewer;
    exportseal::TSealContext context;
    context.SealCertKind = 0;
    context.sealToolDir = args[1] + QLatin1Char('/');
    context.tempDir = args[4];
    context.prompter = &prompter;
    context.GetPdfCountByFile = [&](const QString& f) { return viewer.GetPdfCountByFile(f); };
    return exportseal::DovIvod_XZCA(context, args[2], args[3], 1, 1) == 1 ? 0 : 1;
}
