// Driver of bench/bench_convert.
//   convert-run make DIR N     N Word documents (.doc) from the office
//                              fixture, written into DIR as f00.doc …
//   convert-run run WORK N     one directory of N Word-document items
//                              (WORK/fNN.doc) through ContentToPdf on one
//                              run (its office started inside); prints the
//                              number of PDFs produced
#include "docgen/convert/ContentToPdf.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>

#include <cstdio>

using namespace docgen::office;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: convert-run make DIR N | run WORK N\n");
        return 2;
    }
    const int n = args[3].toInt();
    // Both modes take the file names from here, so run looks for exactly what make wrote. The
    // number is padded to two digits: 7 gives f07.doc, 100 gives f100.doc.
    const auto name = [](int i) { return QStringLiteral("f%1.doc").arg(i, 2, 10, QLatin1Char('0')); };
    try {
        if (args[1] == QLatin1String("make")) {
            // One office serves all N documents, so only the first pass follows an office start.
            OfficeInstance office;
            OfficeApp apps(&office);
            const QString fixture = QStringLiteral(SUITE_FIXTURES_DIR "/office/letter.fodt");
            for (int i = 0; i < n; ++i) {
                // The fixture is opened again on each pass because the replacement below uses up
                // its LetterHeading text. Saving under another name leaves the fixture itself as
                // it was.
                OfficeDocument doc = apps.DocumentsOpen(fixture);
                doc.FindReplaceAll(QStringLiteral("LetterHeading"), QStringLiteral("Document %1").arg(i));
                doc.call(QStringLiteral("save_as"), {{QStringLiteral("file"), args[2] + QLatin1Char('/') + name(i)},
                                                     {QStringLiteral("filter"), QStringLiteral("MS Word 97")}});
                doc.Close();
            }
            // Ended only after the last document has been closed.
            office.end();
            return 0;
        }
        QString inner;
        // Each item carries the bare file name; the folder goes in separately as workDir below.
        for (int i = 0; i < n; ++i)
            inner += QStringLiteral("<CONTENT><NRLB>6</NRLB><NRMC>D%1</NRMC><POSTDATA><POST><BBH/><XXNRS><XXNR>"
                                    "<NRLB>6</NRLB><NRZ>%2</NRZ></XXNR></XXNRS></POST></POSTDATA></CONTENT>")
                         .arg(i)
                         .arg(name(i));
        const xmlbind::DocumentPtr doc = xmlbind::XmlDocument::loadText(QStringLiteral("<CONTENTS>") + inner
                                                                        + QStringLiteral("</CONTENTS>"));
        docgen::convert::ConvertSettings settings;
        settings.workDir = args[2];
        settings.vbaUsable = true;
        docgen::convert::TConvertRun run(settings);
        QString files;
        const int result = run.ContentToPdf(doc->documentElement(), QStringLiteral("bench"), files, 1, QString());
        // The PDFs come back as one text joined by semicolons, so two separators mean 3 files. A
        // nonzero result prints 0 while the exit code stays 0, so a caller has to read the printed
        // count.
        std::printf("%lld\n", result == 0 ? static_cast<long long>(files.count(QLatin1Char(';')) + 1) : 0LL);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "convert-run: %s\n", e.what());
        return 1;
    }
    return 0;
}
