// Command-line driver for the layout benchmark (test-only): the per-lot
// export of an open bid as a whole process, verification on, no windows.
//
//   layouts-run <work folder> <project file name> <export folder>
//
// The work folder holds the project, filelist.xml, TBWorkList.xml and
// pdfoutput/parts.txt: one generated part a line, "name<TAB>part text".
// Questions are answered Yes, the folder dialog with the export folder.

#include "export/layouts/LayoutExport.h"
#include "model/BIDDATA.h"
#include "platform/Prompter.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: layouts-run <work folder> <project file name> <export folder>\n");
        return 2;
    }
    try {
        const QString work = QString::fromLocal8Bit(argv[1]);
        opensave::OpenBidState bid;
        bid.gWorkDir = work;
        bid.gPdfOutputDir = work + QStringLiteral("/pdfoutput");
        bid.gFileListXml = work + QStringLiteral("/filelist.xml");
        bid.gProjectXmlFile = work + QLatin1Char('/') + QString::fromLocal8Bit(argv[2]);
        bid.gWorkListFile = work + QStringLiteral("/TBWorkList.xml");
        bid.gProject = model::BIDDATA::LoadPROJECT(bid.gProjectXmlFile);
        bid.gFileList = model::Annex::LoadANNEX(bid.gFileListXml);
        docgen::pdf::BidPdfOutputs pdfs;
        QFile parts(bid.gPdfOutputDir + QStringLiteral("/parts.txt"));
        if (!parts.open(QIODevice::ReadOnly))
            throw std::runtime_error("no parts.txt");
        for (const QString& line : QString::fromUtf8(parts.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char('\t'));
            pdfs.tbwjStrList << f.value(0);
            pdfs.gBidPdfParts.add(f.value(0), f.value(1));
        }
        platform::ScriptedPrompter prompter;
        prompter.queuePath(QString::fromLocal8Bit(argv[3]));
        exportroads::IExportHooks hooks;
        exportroads::ExportRun run{bid, pdfs, prompter, hooks, -1, nullptr};
        const bool ok = exportroads::familyExport(run, exportroads::Family::abdc, QString());
        for (const auto& s : prompter.shown())
            if (s.kind == QLatin1String("message"))
                std::fprintf(stderr, "%s: %s\n", qPrintable(s.caption), qPrintable(s.text));
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "layouts-run: %s\n", e.what());
        return 1;
    }
}
