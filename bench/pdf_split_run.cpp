// Driver of bench/bench_pdfsplit: makes the bid PDF and splits it as the
// generate step does.
//   pdf-split-run make <file> <pages>
//   pdf-split-run split <folder> <name> <limit> <password>
#include "docgen/pdf/BidPdfOutputs.h"
#include "docgen/pdf/SplitEncrypt.h"
#include "tests/pdf/PdfFixtures.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() == 4 && a[1] == "make") {
        suite::test::makeTextPdf(a[2], a[3].toInt(), QStringLiteral("bid"));
        return 0;
    }
    if (a.size() == 6 && a[1] == "split") {
        QStringList names{a[3]};
        docgen::pdf::NamedTexts parts;
        parts.add(a[3], QStringLiteral("12|报价部分"));
        const int r = docgen::pdf::SplitEncryptPdfFiles(names, parts, a[4].toInt(), a[5], 0, a[2]);
        std::printf("%s\n", names.join(' ').toUtf8().constData());
        return r;
    }
    std::fprintf(stderr, "usage: pdf-split-run make <file> <pages> | split <folder> <name> <limit> <password>\n");
    return 2;
}
