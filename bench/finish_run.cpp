// Driver of bench/bench_finish.
//   finish-run make DIR FILES PAGES   inputs DIR/in_NN.pdf: CJK text pages
//                                     drawn with Qt, every fifth page a scan
//   finish-run final OUT PASSWORD [--part-pages N] DIR/in_*.pdf...
//                                     the final merge of a bid without the
//                                     merge program: merge, outline,
//                                     watermark, check code, numbers,
//                                     protection in one write. The outline's
//                                     targets come from each input's page
//                                     count: N pages each when given (the
//                                     bid's assembly knows them from making
//                                     the parts), else counted here first

#include "docgen/pdf/MergeJobs.h"
#include "docgen/pdf/PDFUtils.h"
#include "docgen/pdf/PdfDraw.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>

using namespace docgen::pdf;

namespace {

int make(const QString& dir, int files, int pages)
{
    // One noisy "scan", drawn into every fifth page (as a scanner's JPEG would be).
    QImage scan(1240, 1754, QImage::Format_Grayscale8);
    QRandomGenerator rng(7);
    for (int y = 0; y < scan.height(); ++y) {
        uchar* line = scan.scanLine(y);
        for (int x = 0; x < scan.width(); ++x)
            line[x] = uchar(200 + rng.bounded(56));
    }
    const QString body = QStringLiteral("投标文件正文第%1份第%2页：技术方案、施工组织设计、质量保证措施、安全文明施工。");
    for (int f = 1; f <= files; ++f) {
        DrawnPdf doc(QSizeF(595, 842));
        QPainter& p = doc.painter();
        for (int n = 1; n <= pages; ++n) {
            if (n > 1)
                doc.newPage();
            if (n % 5 == 0) {
                p.drawImage(QRectF(0, 0, 595, 842), scan);
                continue;
            }
            p.setFont(songti(11));
            for (int line = 0; line < 40; ++line)
                p.drawText(QPointF(50, 60 + 18 * line), body.arg(f).arg(n));
        }
        QFile out(QDir(dir).filePath(QStringLiteral("in_%1.pdf").arg(f, 2, 10, QLatin1Char('0'))));
        if (!out.open(QIODevice::WriteOnly) || out.write(doc.finish()) < 0)
            return 1;
    }
    return 0;
}

int final(const QString& out, const QString& password, int partPages, const QStringList& inputs)
{
    TDirTree tree;
    int startPage = 0;   // each part's bookmark lands on its own first page
    for (int i = 0; i < inputs.size(); ++i) {
        TDirEntry e;
        e.key = DirKey::fromInteger(i + 1);
        e.depth = i % 4 == 0 ? 0 : 1;
        e.number = i + 1;
        e.name = QStringLiteral("第%1部分").arg(i + 1);
        e.startPage = startPage;
        tree.insert(e);
        int pages = partPages;
        if (pages <= 0 && QGetPdfPageCount(inputs[i], pages) != 0)
            return 1;
        startPage += pages;
    }
    MergeRoad road;   // no merge program: the kit's one pass
    return vel_m_MergePdfFileListAndAddInfo(road, inputs, out, password, QStringLiteral("仅供招标使用"),
                                            QStringLiteral("JYM0123456789"), 0, 0, &tree);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() == 5 && a[1] == "make")
        return make(a[2], a[3].toInt(), a[4].toInt());
    if (a.size() >= 5 && a[1] == "final") {
        const bool given = a.size() >= 7 && a[4] == "--part-pages";
        const int r = given ? final(a[2], a[3], a[5].toInt(), a.mid(6)) : final(a[2], a[3], 0, a.mid(4));
        // The finished file is on disk under its name (or the old one stays):
        // what is left, Qt's and the libraries' teardown, is nobody's wait,
        // as in the program, which goes on after finishing.
        std::fflush(nullptr);
        std::_Exit(r);
    }
    std::fprintf(stderr, "usage: finish-run make DIR FILES PAGES | final OUT PASSWORD [--part-pages N] IN...\n");
    return 2;
}
