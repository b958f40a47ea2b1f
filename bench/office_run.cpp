// Driver of bench/bench_office.
//   office-run make DIR        20 Word documents and 5 workbooks from the
//                              office fixtures, written into DIR
//   office-run convert OUT F…  every file to PDF in OUT through one office
#include "docgen/office/OfficeConvert.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include <cstdio>

using namespace docgen::office;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: office-run make DIR | convert OUT FILE...\n");
        return 2;
    }
    OfficeInstance office;
    OfficeApp apps(&office);
    try {
        if (args[1] == QLatin1String("make")) {
            const QString fixtures = QStringLiteral(SUITE_FIXTURES_DIR "/office/");
            for (int i = 0; i < 25; ++i) {
                const bool word = i < 20;
                OfficeDocument doc = apps.DocumentsOpen(fixtures + (word ? "letter.fodt" : "sheets.fods"));
                if (word)
                    doc.FindReplaceAll(QStringLiteral("LetterHeading"), QStringLiteral("Document %1").arg(i));
                doc.call(QStringLiteral("save_as"),
                         {{QStringLiteral("file"), QStringLiteral("%1/f%2.%3").arg(args[2]).arg(i, 2, 10, QLatin1Char('0'))
                                                       .arg(word ? (i % 2 ? "docx" : "doc") : "xlsx")},
                          {QStringLiteral("filter"), word ? (i % 2 ? "MS Word 2007 XML" : "MS Word 97")
                                                          : "Calc MS Excel 2007 XML"}});
                doc.Close();
            }
        } else {
            OfficeRun run;
            run.tempDir = args[2] + QLatin1Char('/');
            for (int i = 3; i < args.size(); ++i) {
                const QString suffix = QFileInfo(args[i]).suffix().toLower();
                QString out;
                if (suffix.startsWith(QLatin1String("xls"))) {
                    if (ExcelBookToPdf(apps, args[i], out, run) != 0)
                        return 1;
                } else {
                    OfficeDocument doc = apps.DocumentsOpen(args[i]);
                    WordDocToPdf(doc, out, run);
                    doc.Close();
                }
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "office-run: %s\n", e.what());
        return 1;
    }
    office.end();
    return 0;
}
