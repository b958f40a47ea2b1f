// vel.mergepdf "<job.xml>": reads a merge job and writes its output in one
// pass of the finishing engine: the inputs merged, the job's bookmarks, the
// footer template filled under the pages after skipPages, the watermark,
// the check code as a stamp, and PWD as the owner password. The output
// appears only once complete. Nothing printed names the password.

#include "docgen/pdf/PdfFinish.h"

#include "model/sheets/MergeJob.h"

#include <QGuiApplication>

#include <cstdio>

using namespace docgen::pdf;
using model::MergePdfInfo::IXMLBookmark;

namespace {

// "封面" and "目录" at the head of the job lead to pages 1 and 2; every
// other bookmark's pageNo counts body pages from 0.
OutlineNode nodeOf(const IXMLBookmark& b, int skipPages, bool front)
{
    OutlineNode node;
    node.title = b->name();
    const int pageNo = b->pageNo().toInt();
    node.page = front ? pageNo + 1 : pageNo + skipPages + 1;
    node.red = front;
    for (int i = 0; i < b->Count(); ++i)
        node.children.push_back(nodeOf(b->Item(i), skipPages, false));
    return node;
}

} // namespace

int main(int argc, char** argv)
{
    // A hidden helper: it draws into PDFs only and never needs a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: vel.mergepdf <job.xml>\n");
        return 2;
    }
    try {
        const model::MergePdfInfo::IXMLPdfUtil job = model::MergePdfInfo::LoadPdfUtil(args[1]);
        FinishOptions o;
        for (int i = 0; i < job->MergeFiles()->Count(); ++i)
            o.inputs << job->MergeFiles()->Item(i);
        o.outFile = job->outFile();
        o.watermark = job->waterMark();
        o.stamp = job->JYM();
        o.skipPages = std::max(0, job->skipPages().toInt());
        o.footerTemplate = job->pageNo();
        o.footer = o.footerTemplate.isEmpty() ? FinishOptions::Footer::None : FinishOptions::Footer::Template;
        o.ownerPassword = job->PWD();
        o.producer = job->Producer();
        const auto marks = job->bookmarks();
        if (marks->Count() > 0) {
            std::vector<OutlineNode> outline;
            for (int i = 0; i < marks->Count(); ++i) {
                const IXMLBookmark b = marks->Item(i);
                const bool front = (i == 0 && b->name() == QStringLiteral("封面")) ||
                                   (i == 1 && b->name() == QStringLiteral("目录"));
                outline.push_back(nodeOf(b, o.skipPages, front));
            }
            o.outline = std::move(outline);
        }
        const FinishOutcome r = finishPdf(o);
        if (r.status == FinishStatus::Done)
            return 0;
        // What failed, by name, and why.
        QString why = r.status == FinishStatus::NoInput      ? QStringLiteral("no input files")
                      : r.status == FinishStatus::OpenFailed ? QStringLiteral("an input cannot be read: ")
                      : r.status == FinishStatus::Empty      ? QStringLiteral("an input has no pages: ")
                                                             : QStringLiteral("the output could not be written: ") + o.outFile;
        why += r.failedInput;
        if (!r.detail.isEmpty())
            why += QStringLiteral(" (") + r.detail + QLatin1Char(')');
        std::fprintf(stderr, "vel.mergepdf: %s\n", qPrintable(why));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vel.mergepdf: the job cannot be read: %s\n", e.what());
        return 1;
    }
}
