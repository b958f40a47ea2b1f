#pragma once
// Pages drawn with Qt's PDF writer (QPdfWriter + QPainter, 72 dpi, so one
// unit is one point, origin top-left) in the CJK face that stands for 宋体,
// and the clean-up of their text layer: Qt's writer maps CJK glyphs that
// share a shape with a radical to the radical's code point and the blank to
// U+0009, so copied text would come out wrong; every file we draw passes
// through fixDrawnText before it is kept.

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QSizeF>
#include <QString>

#include <memory>

namespace docgen::pdf {

// 宋体 at the size in points ("宋体 [Bold]" with bold).
QFont songti(double points, bool bold = false);

// A document drawn in memory, or into out (an open file: a long document
// is then never held). Pages are size points wide and high.
class DrawnPdf {
public:
    explicit DrawnPdf(QSizeF pagePoints, QIODevice* out = nullptr);
    ~DrawnPdf();
    DrawnPdf(const DrawnPdf&) = delete;
    DrawnPdf& operator=(const DrawnPdf&) = delete;

    QPainter& painter() { return m_painter; }
    QPaintDevice* device() { return m_writer.get(); }
    void newPage();
    int pageCount() const { return m_pages; }
    // Ends the drawing; the PDF bytes as Qt wrote them (none when drawn into a file).
    QByteArray finish();

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
    int m_pages = 1;
};

// Rewrites the ToUnicode maps of every font in the document: radical code
// points (U+2E80..U+2FDF) become the unified ideographs our faces draw with
// the same glyph (NFKC where none does), U+0009 becomes U+0020; the
// embedded subsets get the subset tag in their names.
void fixDrawnText(QPDF& pdf);

// Loads drawn bytes (kept alive by the caller) and fixes their text.
std::unique_ptr<QPDF> loadDrawn(const QByteArray& bytes, const char* description);
// The same for a drawn file, read as its objects are wanted (the file stays
// until the document is written).
std::unique_ptr<QPDF> loadDrawnFile(const QString& fileName);

// The watermark size search: from 100 down, the first size whose width w
// has w / 2 × cos 40° below 200 and w / 2 × sin 40° below 500, and 24 when
// even 25 is too wide. Measured with 宋体 on the given device.
int watermarkFontSize(const QString& text, QPaintDevice* device);

} // namespace docgen::pdf
