/*
 * Lays text and pictures out by hand on a painter and turns the result into a finished PDF. The
 * drawing functions start from a fresh black-pen page, measure and place text through a small
 * helper bound to that document, and hand it to a common save step, which reloads the painted
 * bytes in qpdf before writing. A cursor y runs down the page in points and, for lines of text, is
 * the baseline. The contents and picture pages compare it with the page height and start new pages
 * themselves; the cover stays on one page.
 */
#include "docgen/pdf/PdfPages.h"

#include "docgen/pdf/PDFUtils.h"
#include "docgen/pdf/PdfDraw.h"
#include "docgen/pdf/QpdfFile.h"

#include "model/sheets/MergeJob.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>

#include <cmath>

namespace docgen::pdf {

namespace {

constexpr double W = 595;
constexpr double H = 842;
// Pictures beyond this many pixels a side are not decoded.
constexpr int kMaxPictureSide = 20000;

// Text drawn on a baseline at (x, y), measured in its face.
struct Writer {
    DrawnPdf& doc;
    // Measured against the document's own device, so that widths agree with what its painter
    // draws.
    QFontMetricsF metrics(const QFont& f) { return QFontMetricsF(f, doc.device()); }
    double width(const QFont& f, const QString& t) { return metrics(f).horizontalAdvance(t); }
    double height(const QFont& f) { return metrics(f).height(); }
    void left(const QFont& f, double x, double y, const QString& t)
    {
        doc.painter().setFont(f);
        doc.painter().drawText(QPointF(x, y), t);
    }
    void centred(const QFont& f, double x, double y, const QString& t) { left(f, x - width(f, t) / 2, y, t); }
    void rightEnd(const QFont& f, double x, double y, const QString& t) { left(f, x - width(f, t), y, t); }
    // Wraps between any two characters, as Chinese text needs, and text too long for r runs on
    // below it instead of being cut.
    void box(const QFont& f, const QRectF& r, int align, const QString& t)
    {
        doc.painter().setFont(f);
        doc.painter().drawText(r, align | Qt::TextWrapAnywhere | Qt::TextDontClip, t);
    }
};

// The kit's information and the page mode that shows the outline panel,
// with the drawn text layer mended, saved to the file.
int save(DrawnPdf& doc, const QString& outFile)
{
    // The painter's output must be complete before qpdf can parse it, so finish() comes first and
    // nothing is drawn afterwards. A std::exception from any step becomes the plain result 1.
    try {
        const QByteArray bytes = doc.finish();
        std::unique_ptr<QPDF> pdf = loadDrawn(bytes, "drawn pages");
        pdf->getRoot().replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
        setKitInformation(*pdf);
        return writePdf(*pdf, outFile) ? 0 : 1;
    } catch (const std::exception&) {
        return 1;
    }
}

// The caller owns the result; the callers here put it into a unique_ptr at once.
DrawnPdf* newA4()
{
    auto* doc = new DrawnPdf(QSizeF(W, H));
    doc->painter().setPen(Qt::black);
    return doc;
}

int drawCover(int Layout, const CoverValues& v, const QString& OutFile)
{
    if (Layout != 1)
        return 1;
    std::unique_ptr<DrawnPdf> doc(newA4());
    Writer w{*doc};
    const QFont f18 = songti(18), b18 = songti(18, true), b40 = songti(40, true);
    // The header wraps at W - 110 from x 50.
    const double h18 = w.height(f18);
    // Top-aligned text has its baseline one ascent below the box top, so this top puts the first
    // baseline at 50 + h18.
    w.box(f18, QRectF(50, 50 + h18 - w.metrics(f18).ascent(), W - 110, H), Qt::AlignLeft | Qt::AlignTop,
          QStringLiteral("项目名称：") + v.value(QStringLiteral("XMMC")));
    const QString title = v.value(QStringLiteral("WJMC"));
    w.box(b40, QRectF(50, 170, W - 110, 100), Qt::AlignCenter, title.isEmpty() ? QStringLiteral("投标文件") : title);
    struct Row {
        const char16_t* label;
        const char* key;
        double fixedY;   // < 0: after the row above
        double height;
    };
    static const Row rows[] = {{u"项目编号：", "XMBH", 280, 60}, {u"包 编 号：", "BBH", -1, 60},
                               {u"包 名 称：", "BMC", -1, 90},  {u"投 标 人：", "GYSMC", 580, 80},
                               {u"招标机构：", "DLJGMC", -1, 80}};
    double y = 0;
    for (const Row& r : rows) {
        // The fixed position is taken before the empty check, so a row without a value gives its
        // place to the next: with no "XMBH", "BBH" is drawn at 280.
        if (r.fixedY >= 0)
            y = r.fixedY;
        const QString value = v.value(QString::fromLatin1(r.key));
        if (value.isEmpty())
            continue;
        w.box(f18, QRectF(50, y, 100, r.height), Qt::AlignRight | Qt::AlignTop, QString::fromUtf16(r.label));
        w.box(b18, QRectF(150, y, W - 210, r.height), Qt::AlignLeft | Qt::AlignTop, value);
        // Lines are estimated from the unwrapped width: 800 points over 385 counts as 3 lines.
        y += std::ceil(w.width(b18, value) / (W - 210)) * w.height(b18);
        y += 10;
    }
    return save(*doc, OutFile);
}

} // namespace

// Both cover functions draw the same page, and OutFile is read but not changed.
int MakePdfCoverPage(int Layout, const CoverValues& Values, QString& OutFile)
{
    return drawCover(Layout, Values, OutFile);
}

int MakePdfCoverPage2(int Layout, const CoverValues& Values, QString& OutFile)
{
    return drawCover(Layout, Values, OutFile);
}

int MakePdfTocPage(const QString& OutFile, const TDirTree& Tree)
{
    int pages = 0;
    return MakePdfTocPage(1, OutFile, Tree, pages);
}

int MakePdfTocPage(int Layout, const QString& OutFile, const TDirTree& Tree, int& Pages)
{
    Pages = 0;
    if (Layout != 1)
        return 1;
    std::unique_ptr<DrawnPdf> doc(newA4());
    Writer w{*doc};
    const QFont f22 = songti(22), f12 = songti(12);
    double y = w.height(f22) + 50;
    w.centred(f22, W / 2, y, QStringLiteral("目  录"));
    y += 6;
    const double h = w.height(f12);
    const double d = w.width(f12, QStringLiteral("."));
    for (const auto& [key, e] : Tree) {
        if (e.depth == 2 && e.numberingFlag == 1)
            continue;
        // Depth 1 gives 3 spaces and x 65, depth 2 gives 7 and x 85; x stops at 320 however deep
        // the entry.
        const int spaces = e.depth >= 1 ? 4 * e.depth - 1 : 0;
        QString text = model::sheets::bookmarkName(e.toOutlineEntry());
        const double x = std::min(320.0, 50.0 + 5 * spaces);
        const QString p = QString::number((e.startPage < 0 ? 0 : e.startPage) + 1);
        const double r = w.width(f12, QStringLiteral(" . ") + p);
        const double u = w.width(f12, p);
        // A is the room for the last line, which shares its row with the page number; B is for the
        // lines before it.
        const double A = W - x - (r + 70);
        const double B = W - x - 90;
        // The head leaves at least one character behind, so the page number always has text beside
        // it. Each pass removes n ≥ 1 characters, which ends the loop; a single character that is
        // still too wide leaves through the break.
        while (w.width(f12, text) > A) {
            // The longest head no wider than B, at least 5 characters.
            qsizetype n = text.size() - 1;
            while (n > 5 && w.width(f12, text.left(n)) > B)
                --n;
            if (n < 1)
                break;
            y += h + 3;
            w.left(f12, x, y, text.left(n));
            text = text.mid(n);
            if (y > H - 65) {
                doc->newPage();
                y = 50;
            }
        }
        y += h + 3;
        if (y > H - 55) {
            doc->newPage();
            y = 50;
        }
        w.left(f12, x, y, text);
        w.rightEnd(f12, W - 70, y, p);
        // What is left after the text, the number, the 70-point margin and the " . " already
        // counted in r. That counted dot is the + 1 below: space 100 with dots 6 wide gives 16 + 1
        // = 17.
        const double space = W - x - (70 + r + w.width(f12, text));
        const int dots = d >= space ? 1 : int(std::floor(space / d)) + 1;
        w.rightEnd(f12, W - (70 + u), y - 3, QLatin1Char(' ') + QString(dots, QLatin1Char('.')) + QLatin1Char(' '));
    }
    // Set before saving, so the count stands even when the save answers 1.
    Pages = doc->pageCount();
    return save(*doc, OutFile);
}

int PicturesToPdf(const QString& OutFile, const QString& PageTitle, const QStringList& Captions,
                  const QStringList& Files)
{
    std::unique_ptr<DrawnPdf> doc(newA4());
    Writer w{*doc};
    const QFont f16 = songti(16), f22 = songti(22);
    double y = 0;
    if (!PageTitle.isEmpty()) {
        y = w.height(f22) + 50;
        w.centred(f22, W / 2, y, PageTitle);
    }
    y += 10;
    const double h16 = w.height(f16);
    QString previous;
    for (qsizetype i = 0; i < Captions.size(); ++i) {
        const QString c = Captions[i];
        const QString f = i < Files.size() ? Files[i] : QString();
        // Compared with the caption just before, empty ones included: "A", "A" draws it once, "A",
        // "", "A" twice.
        const bool isNew = !c.isEmpty() && c != previous;
        previous = c;
        QImage image;
        if (!f.isEmpty() && QFileInfo(f).isFile()) {
            QImageReader reader(f);
            // The size is asked for before decoding, so an oversized picture costs no pixel
            // memory; a format that cannot tell its size is not decoded either.
            const QSize size = reader.size();
            if (size.isValid() && size.width() <= kMaxPictureSide && size.height() <= kMaxPictureSide)
                image = reader.read();
        }
        if (image.isNull()) {
            if (isNew) {
                y += 10 + h16;
                if (H < y + 60) {
                    doc->newPage();
                    y = 50;
                }
                w.left(f16, 50, y, c);
            }
            continue;
        }
        const double iw = image.width(), ih = image.height();
        const double t = isNew ? h16 : 5;
        const double a = y + 10 + t;
        // ih is the unscaled height. With y 400, no new caption and ih 400, a is 415 and 925
        // exceeds 842, so a new page starts. At a ≤ 300 the picture stays and is shrunk instead.
        if (H < a + ih + 110 && a > 300) {
            doc->newPage();
            y = 50;
        }
        if (isNew) {
            const double b = y + 10 + t;
            if (H >= b + ih + 70 || b <= 300) {
                y = b;
            } else {
                doc->newPage();
                y = t + 60;
            }
            w.left(f16, 50, y, c);
        } else {
            y += 10;
        }
        // Fitted into the box keeping the picture's proportions.
        const double bw = W - 110, bh = std::max(1.0, H - y - 60);
        // Capped at 1, so small pictures are not enlarged and a pixel is at most a point. 970 ×
        // 600 at y 100 gives min(1, 0.5, 1.14), placed as 485 × 300.
        const double scale = std::min({1.0, bw / iw, bh / ih});
        const QSizeF placed(iw * scale, ih * scale);
        y += 10;
        doc->painter().drawImage(QRectF(QPointF(50, y), placed), image);
        y += placed.height();
    }
    return save(*doc, OutFile);
}

} // namespace docgen::pdf
