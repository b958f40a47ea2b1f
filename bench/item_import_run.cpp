// Driver of bench/bench_item_import.
//   item-import-run make FILE.docx [PAGES]   a Word document of PAGES pages (50)
//   item-import-run import WORK FILE         imports FILE into a Word item of a
//                                            project in WORK, as the content list does
#include "content/ItemFiles.h"
#include "docgen/office/OfficeConvert.h"
#include "model/BIDDATA.h"
#include "platform/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

using namespace docgen::office;

namespace {

// A flat text document with one heading and paragraphs per page.
QByteArray flatDocument(int pages)
{
    QByteArray body;
    // Page 1 takes style H, which has no page break, and later pages take HB, which breaks before
    // the heading. Three pages therefore need two breaks, and no blank page comes first.
    for (int p = 1; p <= pages; ++p) {
        body += "<text:h text:style-name=\"" + QByteArray(p == 1 ? "H" : "HB") + "\">第" + QByteArray::number(p)
                + "页 投标文件内容</text:h>";
        // Twelve paragraphs are meant to fit on one page. If they ran over, the document would
        // have more pages than asked for, since only headings force a break.
        for (int i = 0; i < 12; ++i)
            body += "<text:p>投标人承诺按招标文件要求提供货物和服务，本段为第" + QByteArray::number(i + 1)
                    + "段说明文字，用于填满页面。The bidder confirms the delivery terms.</text:p>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
           "office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.text\">"
           "<office:automatic-styles><style:style style:name=\"H\" style:family=\"paragraph\"/>"
           "<style:style style:name=\"HB\" style:family=\"paragraph\"><style:paragraph-properties fo:break-before=\"page\"/>"
           "</style:style></office:automatic-styles><office:body><office:text>"
           + body + "</office:text></office:body></office:document>";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Three arguments are the least that either command needs, counting the program name. Import
    // needs one more and is checked again further down.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: item-import-run make FILE.docx [PAGES] | import WORK FILE\n");
        return 2;
    }
    try {
        if (args[1] == QLatin1String("make")) {
            // The flat text is an intermediate file next to the target: a.docx is made from
            // a.docx.fodt.
            const QString flat = args[2] + QStringLiteral(".fodt");
            QFile f(flat);
            if (!f.open(QIODevice::WriteOnly) || f.write(flatDocument(args.size() > 3 ? args[3].toInt() : 50)) < 0)
                return 1;
            // Closing flushes the buffered text to disk. Without it the office could open a file
            // that lacks its end.
            f.close();
            OfficeInstance office;
            OfficeApp apps(&office);
            OfficeDocument doc = apps.DocumentsOpen(flat);
            // The filter name decides the format that is written. The .docx ending alone would
            // not.
            doc.call(QStringLiteral("save_as"),
                     {{QStringLiteral("file"), args[2]}, {QStringLiteral("filter"), QStringLiteral("MS Word 2007 XML")}});
            // Order matters: the document is closed while its office still runs, then the office
            // ends, and only then is the source file removed.
            doc.Close();
            office.end();
            QFile::remove(flat);
            return 0;
        }
        // Any first word other than make arrives here and is treated as import.
        if (args.size() < 4)
            return 2;
        const QString work = args[2];
        // Also creates WORK, which must exist before the project file can be opened for writing.
        QDir().mkpath(work + QStringLiteral("/tmp"));
        const QString projectFile = work + QStringLiteral("/project.xml");
        QFile p(projectFile);
        if (!p.open(QIODevice::WriteOnly))
            return 1;
        // A minimal project: one directory D holding one content C. The import call below
        // addresses the directory by this id, so the two must match.
        p.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROJECT><ID>P</ID><DIRECTORIES><DIRECTORY><ID>D</ID>"
                "<MBTG>0</MBTG><CONTENTS><CONTENT><ID>C</ID><NRLB>6</NRLB></CONTENT></CONTENTS></DIRECTORY>"
                "</DIRECTORIES></PROJECT>");
        // LoadPROJECT reads this file by name, so the text has to be on disk before that.
        p.close();
        auto prompter = std::make_unique<platform::ScriptedPrompter>();
        // The path must be queued before the next line moves the prompter away, because the local
        // pointer is null afterwards.
        prompter->queuePath(args[3]);
        platform::Prompter::setInstance(std::move(prompter));
        content::ItemFilesContext ctx;
        ctx.project = model::BIDDATA::LoadPROJECT(projectFile);
        ctx.workDir = work;
        ctx.vbaUsable = true;
        ctx.tempDir = work + QStringLiteral("/tmp");
        // Captures ctx by reference, so the temp folder is read when a conversion runs, and ctx
        // must outlive every use of this function.
        ctx.wordToPdf = [&](const QString& file, QString& pdf) {
            OfficeRun run;
            run.tempDir = ctx.tempDir + QLatin1Char('/');
            return WordFileToPdf(file, pdf, run);
        };
        content::TItemFiles files(ctx);
        QString stored;
        const int result = files.advGridButtonClickSC(QStringLiteral("D"), QString(), stored);
        // Runs before the result is checked, so the shared office is ended after a failed import
        // as well as after a good one.
        EndSharedOffice();
        if (result != 0) {
            std::fprintf(stderr, "item-import-run: the import failed\n");
            return 1;
        }
        // Reached only when the import returned 0. Prints the value that the call left in stored.
        std::printf("%s\n", qPrintable(stored));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "item-import-run: %s\n", e.what());
        return 1;
    }
    return 0;
}
