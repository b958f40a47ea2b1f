// Driver of bench/bench_office.
//   office-run make DIR        20 Word documents and 5 workbooks from the
//                              office fixtures, written into DIR
//   office-run convert [--offices N] OUT F…
//                              every file to PDF in OUT as one batch, on N
//                              offices started at once (default: as many
//                              as the batch and the cores pay for); prints
//                              "file<TAB>pdf;pdf…" per file
#include "docgen/office/OfficeConvert.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include <cstdio>

using namespace docgen::office;

// Convert returns before the single office below is set up, because its batch call is told how
// many offices to use. Make uses one office for all 25 documents, one after another.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: office-run make DIR | convert [--offices N] OUT FILE...\n");
        return 2;
    }
    if (args[1] == QLatin1String("convert")) {
        int offices = 0;
        // Requiring more than three arguments ensures that a value follows the option.
        if (args.size() > 3 && args[2] == QLatin1String("--offices")) {
            offices = args[3].toInt();
            // Drops the option and its value, so OUT is at index 2 and the files start at index 3
            // in both forms of the command.
            args.remove(2, 2);
        }
        OfficeRun run;
        run.tempDir = args[2] + QLatin1Char('/');
        const QStringList files = args.mid(3);
        // Zero means no count was given. A negative number, or text that toInt reads as 0, also
        // falls back to the computed count.
        const QList<BatchPdf> done = FilesToPdf(files, run, offices > 0 ? offices : BatchOfficeCount(files.size()));
        // One failed file does not stop the report: the others are still listed, and the exit code
        // is 1 if at least one failed.
        int failed = 0;
        for (const BatchPdf& b : done) {
            if (!b.error.isEmpty()) {
                std::fprintf(stderr, "office-run: %s: %s\n", qPrintable(b.file), qPrintable(b.error));
                ++failed;
            } else {
                std::printf("%s\t%s\n", qPrintable(b.file), qPrintable(b.pdfs.join(QLatin1Char(';'))));
            }
        }
        return failed ? 1 : 0;
    }
    OfficeInstance office;
    OfficeApp apps(&office);
    try {
        if (args[1] == QLatin1String("make")) {
            // The macro must expand to a string literal, because the compiler joins it to the text
            // after it.
            const QString fixtures = QStringLiteral(SUITE_FIXTURES_DIR "/office/");
            for (int i = 0; i < 25; ++i) {
                // Indexes 0 to 19 become Word documents, 20 to 24 workbooks.
                const bool word = i < 20;
                OfficeDocument doc = apps.DocumentsOpen(fixtures + (word ? "letter.fodt" : "sheets.fods"));
                // Puts the index into the heading, so the twenty letters differ in content.
                if (word)
                    doc.FindReplaceAll(QStringLiteral("LetterHeading"), QStringLiteral("Document %1").arg(i));
                // Extension and filter are chosen by the same tests and must agree: 0 gives
                // f00.doc in the Word 97 format, 1 gives f01.docx, 20 gives f20.xlsx.
                doc.call(QStringLiteral("save_as"),
                         {{QStringLiteral("file"), QStringLiteral("%1/f%2.%3").arg(args[2]).arg(i, 2, 10, QLatin1Char('0'))
                                                       .arg(word ? (i % 2 ? "docx" : "doc") : "xlsx")},
                          {QStringLiteral("filter"), word ? (i % 2 ? "MS Word 2007 XML" : "MS Word 97")
                                                          : "Calc MS Excel 2007 XML"}});
                // Closed on every pass, so the office does not gather 25 open documents.
                doc.Close();
            }
        } else {
            std::fprintf(stderr, "office-run: unknown command %s\n", qPrintable(args[1]));
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "office-run: %s\n", e.what());
        return 1;
    }
    office.end();
    return 0;
}
