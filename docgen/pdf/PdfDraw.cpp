#include "docgen/pdf/PdfDraw.h"

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <QCryptographicHash>
#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QRawFont>
#include <QPageLayout>
#include <QPageSize>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <set>

namespace docgen::pdf {

QFont songti(double points, bool bold)
{
    QFont f;
    // Latin runs in the CJK face lose their ToUnicode entries in Qt's
    // writer (digits after letters copy as nothing), so Latin text takes a
    // serif Latin face and the rest the CJK face.
    f.setFamilies({QStringLiteral("DejaVu Serif"), QStringLiteral("Noto Serif CJK SC")});
    f.setPointSizeF(points);
    f.setBold(bold);
    // Kerning would make the measured widths differ from the drawn ones.
    f.setKerning(false);
    return f;
}

DrawnPdf::DrawnPdf(QSizeF pagePoints, QIODevice* out) : m_buffer(&m_bytes)
{
    if (!out) {
        m_buffer.open(QIODevice::WriteOnly);
        out = &m_buffer;
    }
    m_writer = std::make_unique<QPdfWriter>(out);
    m_writer->setResolution(72);
    m_writer->setCreator(QString());
    m_writer->setPageLayout(QPageLayout(QPageSize(pagePoints, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    m_painter.begin(m_writer.get());
}

DrawnPdf::~DrawnPdf()
{
    if (m_painter.isActive())
        m_painter.end();
}

void DrawnPdf::newPage()
{
    m_writer->newPage();
    ++m_pages;
}

QByteArray DrawnPdf::finish()
{
    if (m_painter.isActive())
        m_painter.end();
    if (m_buffer.isOpen())
        m_buffer.close();
    return m_bytes;
}

namespace {

// The unified ideograph our CJK face draws with the same glyph as a
// radical code point, or 0. NFKC knows the Kangxi radicals but not most of
// the radicals supplement (U+2ED3 for 长, U+2EDA for 页), so the face
// decides; the regular face only, loaded once the first radical turns up.
char16_t radicalIdeograph(char16_t radical)
{
    static const QHash<char16_t, char16_t> table = [] {
        QHash<char16_t, char16_t> m;
        QString unified, radicals;
        for (char16_t c = 0x4E00; c <= 0x9FFF; ++c)
            unified += QChar(c);
        for (char16_t c = 0x2E80; c <= 0x2FDF; ++c)
            radicals += QChar(c);
        QFont cjk(QStringLiteral("Noto Serif CJK SC"));
        cjk.setPointSizeF(12);
        const QRawFont raw = QRawFont::fromFont(cjk);
        const QList<quint32> rg = raw.glyphIndexesForString(radicals);
        const QList<quint32> ug = raw.glyphIndexesForString(unified);
        QHash<quint32, char16_t> wanted;
        for (qsizetype i = 0; i < rg.size(); ++i)
            if (rg[i] != 0)
                wanted.insert(rg[i], char16_t(0x2E80 + i));
        for (qsizetype i = 0; i < ug.size(); ++i) {
            const auto it = wanted.constFind(ug[i]);
            if (it != wanted.constEnd() && !m.contains(it.value()))
                m.insert(it.value(), char16_t(0x4E00 + i));
        }
        return m;
    }();
    return table.value(radical, 0);
}

// One hex code of a CMap destination, mended.
QByteArray mendDestination(const QByteArray& hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    if (raw.size() % 2 != 0)
        return hex;
    QString text;
    for (int i = 0; i + 1 < raw.size(); i += 2)
        text += QChar(char16_t((uchar(raw[i]) << 8) | uchar(raw[i + 1])));
    QString mended;
    bool changed = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x0009) {
            mended += QLatin1Char(' ');
            changed = true;
        } else if (u >= 0x2E80 && u <= 0x2FDF) {
            const char16_t same = radicalIdeograph(u);
            const QString n = same != 0 ? QString(QChar(same)) : QString(c).normalized(QString::NormalizationForm_KC);
            mended += n;
            changed = changed || n != QString(c);
        } else {
            mended += c;
        }
    }
    if (!changed)
        return hex;
    QByteArray out;
    for (const QChar c : mended) {
        out += char(c.unicode() >> 8);
        out += char(c.unicode() & 0xFF);
    }
    return out.toHex().toUpper();
}

bool needsMending(char16_t u) { return u == 0x0009 || (u >= 0x2E80 && u <= 0x2FDF); }

// Rewrites one ToUnicode CMap: every bfchar destination is mended; a
// bfrange whose run of destinations touches a code to mend is written out
// as single bfchar entries.
QByteArray mendCMap(const QByteArray& cmap)
{
    static const QRegularExpression block(
        QStringLiteral("(\\d+)\\s+begin(bfchar|bfrange)(.*?)endbf(?:char|range)"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression hexItem(QStringLiteral("<([0-9A-Fa-f]*)>|\\[|\\]"));
    const QString text = QString::fromLatin1(cmap);
    QString out;
    qsizetype pos = 0;
    auto it = block.globalMatch(text);
    QStringList extraChars;   // bfchar entries split out of ranges
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(pos, m.capturedStart() - pos);
        pos = m.capturedEnd();
        const bool isChar = m.captured(2) == QLatin1String("bfchar");
        // The tokens of the block body: hex strings and brackets.
        QStringList tokens;
        auto ht = hexItem.globalMatch(m.captured(3));
        while (ht.hasNext()) {
            const auto t = ht.next();
            tokens << (t.captured(1).isNull() && !t.captured(0).startsWith('<') ? t.captured(0) : t.captured(1));
        }
        QStringList entries;
        if (isChar) {
            for (qsizetype i = 0; i + 1 < tokens.size(); i += 2)
                entries << QStringLiteral("<%1> <%2>").arg(tokens[i],
                                                           QString::fromLatin1(mendDestination(tokens[i + 1].toLatin1())));
            out += QStringLiteral("%1 beginbfchar\n%2\nendbfchar").arg(entries.size()).arg(entries.join('\n'));
            continue;
        }
        for (qsizetype i = 0; i + 2 < tokens.size();) {
            const QString lo = tokens[i], hi = tokens[i + 1];
            if (tokens[i + 2] == QLatin1String("[")) {
                QStringList dests;
                qsizetype j = i + 3;
                for (; j < tokens.size() && tokens[j] != QLatin1String("]"); ++j)
                    dests << QString::fromLatin1(mendDestination(tokens[j].toLatin1()));
                entries << QStringLiteral("<%1> <%2> [<%3>]").arg(lo, hi, dests.join(QStringLiteral("> <")));
                i = j + 1;
                continue;
            }
            const QString start = tokens[i + 2];
            i += 3;
            const uint a = lo.toUInt(nullptr, 16), b = hi.toUInt(nullptr, 16);
            const QByteArray startRaw = QByteArray::fromHex(start.toLatin1());
            bool touches = false;
            if (startRaw.size() == 2 && b >= a && b - a < 256) {
                const uint s = (uchar(startRaw[0]) << 8) | uchar(startRaw[1]);
                for (uint k = 0; k <= b - a && !touches; ++k)
                    touches = needsMending(char16_t(s + k));
                if (touches) {
                    const int width = lo.size();
                    for (uint k = 0; k <= b - a; ++k) {
                        const QByteArray dest = QByteArray::number(s + k, 16).rightJustified(4, '0').toUpper();
                        extraChars << QStringLiteral("<%1> <%2>").arg(QString::number(a + k, 16).rightJustified(width, '0').toUpper(),
                                                                     QString::fromLatin1(mendDestination(dest)));
                    }
                    continue;
                }
            }
            entries << QStringLiteral("<%1> <%2> <%3>").arg(lo, hi, start);
        }
        out += QStringLiteral("%1 beginbfrange\n%2\nendbfrange").arg(entries.size()).arg(entries.join('\n'));
    }
    out += text.mid(pos);
    if (!extraChars.isEmpty()) {
        // A CMap block holds at most 100 entries.
        QString blocks;
        for (qsizetype i = 0; i < extraChars.size(); i += 100) {
            const QStringList part = extraChars.mid(i, 100);
            blocks += QStringLiteral("%1 beginbfchar\n%2\nendbfchar\n").arg(part.size()).arg(part.join('\n'));
        }
        const qsizetype end = out.indexOf(QStringLiteral("endcmap"));
        out.insert(end < 0 ? out.size() : end, blocks);
    }
    return out.toLatin1();
}

} // namespace

namespace {

// Qt embeds subsets but names them as whole fonts; a subset's name carries
// a six-letter tag ("ABCDEF+Name"), different for different subsets.
void tagSubset(QPDFObjectHandle font)
{
    QPDFObjectHandle base = font.getKey("/BaseFont");
    if (!base.isName() || base.getName().find('+') != std::string::npos)
        return;
    const std::string name = base.getName().substr(1);
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromStdString(name + std::to_string(font.getObjGen().getObj())), QCryptographicHash::Md5);
    std::string tag;
    for (int i = 0; i < 6; ++i)
        tag += char('A' + uchar(digest[i]) % 26);
    const QPDFObjectHandle tagged = QPDFObjectHandle::newName("/" + tag + "+" + name);
    font.replaceKey("/BaseFont", tagged);
    QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
    if (!descendants.isArray())
        return;
    for (QPDFObjectHandle cid : descendants.aitems()) {
        if (!cid.isDictionary())
            continue;
        cid.replaceKey("/BaseFont", tagged);
        QPDFObjectHandle descriptor = cid.getKey("/FontDescriptor");
        if (descriptor.isDictionary())
            descriptor.replaceKey("/FontName", tagged);
    }
}

} // namespace

void fixDrawnText(QPDF& pdf)
{
    std::set<QPDFObjGen> done;
    for (QPDFObjectHandle obj : pdf.getAllObjects()) {
        if (!obj.isDictionary() || !obj.getKey("/Type").isNameAndEquals("/Font"))
            continue;
        if (obj.getKey("/Subtype").isNameAndEquals("/Type0"))
            tagSubset(obj);
        QPDFObjectHandle map = obj.getKey("/ToUnicode");
        if (!map.isStream() || !done.insert(map.getObjGen()).second)
            continue;
        std::shared_ptr<Buffer> data = map.getStreamData(qpdf_dl_generalized);
        const QByteArray cmap(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
        const QByteArray mended = mendCMap(cmap);
        if (mended != cmap)
            map.replaceStreamData(mended.toStdString(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    }
}

std::unique_ptr<QPDF> loadDrawn(const QByteArray& bytes, const char* description)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processMemoryFile(description, bytes.constData(), size_t(bytes.size()));
    fixDrawnText(*pdf);
    return pdf;
}

std::unique_ptr<QPDF> loadDrawnFile(const QString& fileName)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processFile(QFile::encodeName(fileName).constData());
    fixDrawnText(*pdf);
    return pdf;
}

int watermarkFontSize(const QString& text, QPaintDevice* device)
{
    // The largest size from 100 down whose rotated text fits, 24 at the
    // least. Widths grow with the size, so the search starts at a guess and
    // steps from there: the answer of trying every size down, with a few
    // measurements (each size loads its faces). The first guess takes every
    // character as one em wide, as the CJK face draws them, and is mended
    // once by the width measured there.
    constexpr double cos30 = 0.766044443118978, sin30 = 0.642787609686539;
    auto widthAt = [&](int n) { return QFontMetricsF(songti(n), device).horizontalAdvance(text); };
    auto fits = [](double w) { return w / 2 * cos30 < 200 && w / 2 * sin30 < 500; };
    const double widest = std::min(400 / cos30, 1000 / sin30);
    auto guess = [&](double width, int at) {
        return width > 0 ? std::clamp(int(at * widest / width), 25, 100) : 100;
    };
    int n = guess(std::max<qsizetype>(text.size(), 1), 1);
    double w = widthAt(n);
    if (const int mended = guess(w, n); mended != n) {
        n = mended;
        w = widthAt(n);
    }
    if (fits(w)) {
        while (n < 100 && fits(widthAt(n + 1)))
            ++n;
        return n;
    }
    while (--n >= 25)
        if (fits(widthAt(n)))
            return n;
    return 24;
}

} // namespace docgen::pdf
