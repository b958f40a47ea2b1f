#include "docgen/reports/ReportRenderer.h"

#include "common/RmbConvert.h"
#include "docgen/pdf/PdfDraw.h"
#include "platform/FileReplace.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <QCoreApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

namespace docgen::reports {

using docgen::pdf::DrawnPdf;
using docgen::pdf::songti;

int ReportDataset::fieldIndex(const QStringList& names) const
{
    for (const QString& n : names)
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].compare(n, Qt::CaseInsensitive) == 0)
                return i;
    return -1;
}

QVariant ReportDataset::value(int row, const QStringList& names) const
{
    const int i = fieldIndex(names);
    if (i < 0 || row < 0 || row >= rows.size() || i >= rows[row].size())
        return {};
    return rows[row][i];
}

void ReportDataset::append(const QVariantMap& row)
{
    QVariantList values(fields.size());
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        int i = fieldIndex({it.key()});
        if (i < 0) {
            fields << it.key();
            for (QVariantList& r : rows)
                r.append(QVariant());
            values.append(QVariant());
            i = int(fields.size()) - 1;
        }
        values[i] = it.value();
    }
    rows.append(values);
}

namespace {

constexpr double kMm = 72.0 / 25.4;
constexpr double kPadX = 1.0 * kMm;
constexpr double kPadY = 0.8 * kMm;
const QString kPageFooter = QStringLiteral("第 %1 页 共 %2 页");

QStringList namesOf(const QJsonValue& v)
{
    QStringList out;
    if (v.isString())
        out << v.toString();
    for (const QJsonValue& x : v.toArray())
        out << x.toString();
    return out;
}

Qt::Alignment alignOf(const QString& a)
{
    if (a == QLatin1String("center"))
        return Qt::AlignHCenter;
    if (a == QLatin1String("right"))
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

QString plainText(const QVariant& v)
{
    return RmbConvert::valueText(v);
}

} // namespace

QString reportCellText(const QVariant& v, const QString& form)
{
    const QString text = plainText(v);
    if (text.trimmed().isEmpty() || form.isEmpty() || form == QLatin1String("stored"))
        return text;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        return text;
    if (form == QLatin1String("integer"))
        return QString::number(std::llround(d));
    const int places = form.toInt(&ok);
    return ok ? QString::number(d, 'f', places) : text;
}

namespace {

// {name} in a text from the row's fields first, then the variables.
QString expand(const QString& text, const ReportDataset* data, int row, const QVariantMap& vars)
{
    static const QRegularExpression place(QStringLiteral("\\{([^{}]+)\\}"));
    QString out;
    qsizetype pos = 0;
    auto it = place.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(pos, m.capturedStart() - pos);
        pos = m.capturedEnd();
        const QStringList names = m.captured(1).split(QLatin1Char('|'));
        QString value;
        bool found = false;
        if (data && row >= 0 && data->fieldIndex(names) >= 0) {
            value = plainText(data->value(row, names));
            found = true;
        }
        for (qsizetype i = 0; !found && i < names.size(); ++i)
            for (auto v = vars.cbegin(); v != vars.cend(); ++v)
                if (v.key().compare(names[i], Qt::CaseInsensitive) == 0) {
                    value = plainText(v.value());
                    found = true;
                    break;
                }
        out += value;
    }
    out += text.mid(pos);
    return out;
}

struct Cell {
    QString text;
    int span = 1;
    Qt::Alignment align = Qt::AlignLeft;
    bool wrap = true;
    bool number = false;   // one line, the font made smaller until it fits
};

struct Line {
    QList<Cell> cells;
    bool bold = false;
    double height = 0;
};

struct Page {
    int groupRow = -1;   // the row whose fields fill the headers
    QList<Line> lines;
};

class Layouter {
public:
    Layouter(const QJsonObject& layout, const ReportDataset& data, const QVariantMap& vars, DrawnPdf& doc,
             QSizeF page)
        : L(layout), D(data), V(vars), doc(doc), page(page)
    {
        const QJsonArray m = L.value(QStringLiteral("margins")).toArray();
        ml = (m.size() > 0 ? m[0].toDouble() : 15) * kMm;
        mt = (m.size() > 1 ? m[1].toDouble() : 15) * kMm;
        mr = (m.size() > 2 ? m[2].toDouble() : 15) * kMm;
        mb = (m.size() > 3 ? m[3].toDouble() : 15) * kMm;
        const QJsonArray cols = L.value(QStringLiteral("columns")).toArray();
        double sum = 0;
        for (const QJsonValue& c : cols)
            sum += c.toObject().value(QStringLiteral("width")).toDouble(20);
        const double usable = page.width() - ml - mr;
        double x = ml;
        for (const QJsonValue& c : cols) {
            const double w = c.toObject().value(QStringLiteral("width")).toDouble(20) / sum * usable;
            colX << x;
            colW << w;
            x += w;
        }
        colX << x;
    }

    double textHeight(const QFont& f, double width, const QString& text, bool wrap)
    {
        const QFontMetricsF fm(f, doc.device());
        if (text.isEmpty() || !wrap)
            return fm.height();
        return fm.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::TextWrapAnywhere | Qt::AlignLeft, text)
            .height();
    }

    // The layout's heading rows (a field with a value, "headingRow") leave
    // the fields it names blank: a heading has no quantity or amount.
    bool headingRow(const ReportDataset& data, int row, const QStringList& fields) const
    {
        const QJsonObject h = L.value(QStringLiteral("headingRow")).toObject();
        if (h.isEmpty() || fields.isEmpty())
            return false;
        bool named = false;
        for (const QString& f : namesOf(h.value(QStringLiteral("blank"))))
            named = named || fields.contains(f, Qt::CaseInsensitive);
        return named
               && plainText(data.value(row, {h.value(QStringLiteral("field")).toString()})).trimmed()
                      == h.value(QStringLiteral("value")).toVariant().toString();
    }

    double cellWidth(int col, int span) const
    {
        const int end = std::min<int>(int(colX.size()) - 1, col + span);
        return colX[end] - colX[col] - 2 * kPadX;
    }

    void measure(Line& line)
    {
        const QFont f = songti(9, line.bold);
        double h = QFontMetricsF(f, doc.device()).height();
        int col = 0;
        for (const Cell& c : line.cells) {
            if (col >= colW.size())
                break;
            h = std::max(h, textHeight(f, cellWidth(col, c.span), c.text, c.wrap));
            col += c.span;
        }
        line.height = h + 2 * kPadY;
    }

    Line dataLine(const QJsonArray& cols, const ReportDataset& data, int row, bool bold, int number = 0)
    {
        Line line;
        line.bold = bold;
        for (const QJsonValue& cv : cols) {
            const QJsonObject c = cv.toObject();
            Cell cell;
            cell.span = std::max(1, c.value(QStringLiteral("span")).toInt(1));
            cell.align = alignOf(c.value(QStringLiteral("align")).toString());
            cell.wrap = c.value(QStringLiteral("wrap")).toBool(true);
            const QString form = c.value(QStringLiteral("number")).toVariant().toString();
            // A number is one value: it is never broken over lines.
            cell.number = !form.isEmpty() && !c.contains(QStringLiteral("text"));
            if (cell.number)
                cell.wrap = false;
            if (c.value(QStringLiteral("rowNumber")).toBool())
                cell.text = QString::number(number);
            else if (c.contains(QStringLiteral("text")))
                cell.text = expand(c.value(QStringLiteral("text")).toString(), &data, row, V);
            else if (headingRow(data, row, namesOf(c.value(QStringLiteral("fields")))))
                cell.text.clear();   // a heading has no quantity or amount
            else
                cell.text = reportCellText(data.value(row, namesOf(c.value(QStringLiteral("fields")))), form);
            line.cells << cell;
        }
        measure(line);
        return line;
    }

    Line totalLine(const QJsonObject& t, const QList<int>& rows)
    {
        const QJsonArray cols = L.value(QStringLiteral("columns")).toArray();
        const QStringList sums = namesOf(t.value(QStringLiteral("sum")));
        const int captionCol = t.value(QStringLiteral("captionColumn")).toInt(0);
        Line line;
        line.bold = true;
        for (int i = 0; i < cols.size(); ++i) {
            const QJsonObject c = cols[i].toObject();
            Cell cell;
            cell.align = alignOf(c.value(QStringLiteral("align")).toString());
            const QStringList names = namesOf(c.value(QStringLiteral("fields")));
            bool summed = false;
            for (const QString& s : sums)
                summed = summed || names.contains(s, Qt::CaseInsensitive);
            if (i == captionCol) {
                cell.text = t.value(QStringLiteral("caption")).toString(QStringLiteral("合计"));
                cell.align = Qt::AlignHCenter;
            } else if (summed) {
                double total = 0;
                for (int r : rows)
                    total += D.value(r, names).toDouble();
                cell.text = QString::number(total, 'f', 2);
                cell.number = true;
                cell.wrap = false;
            }
            line.cells << cell;
        }
        measure(line);
        return line;
    }

    Line captionLine(const QJsonArray& cells)
    {
        Line line;
        line.bold = true;
        for (const QJsonValue& cv : cells) {
            const QJsonObject c = cv.toObject();
            Cell cell;
            cell.text = c.contains(QStringLiteral("caption")) ? c.value(QStringLiteral("caption")).toString()
                                                              : c.value(QStringLiteral("text")).toString();
            cell.span = std::max(1, c.value(QStringLiteral("span")).toInt(1));
            cell.align = Qt::AlignHCenter;
            line.cells << cell;
        }
        measure(line);
        return line;
    }

    // The lines of the whole report, split into runs that start a page.
    QList<QPair<int, QList<Line>>> runs()
    {
        QList<int> order;
        for (int i = 0; i < D.rows.size(); ++i)
            order << i;
        const QStringList orderBy = namesOf(L.value(QStringLiteral("orderBy")));
        if (!orderBy.isEmpty())
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return D.value(a, orderBy).toDouble() < D.value(b, orderBy).toDouble();
            });
        const QStringList groupKey = namesOf(L.value(QStringLiteral("groupKey")));
        QList<QList<int>> groups;
        for (int r : order) {
            if (groups.isEmpty()
                || (!groupKey.isEmpty() && plainText(D.value(r, groupKey)) != plainText(D.value(groups.last().first(), groupKey))))
                groups.append(QList<int>());
            groups.last() << r;
        }
        const QJsonArray cols = L.value(QStringLiteral("columns")).toArray();
        const QJsonObject style = L.value(QStringLiteral("rowStyle")).toObject();
        const QStringList styleField = namesOf(style.value(QStringLiteral("field")));
        QList<int> boldKinds;
        for (const QJsonValue& b : style.value(QStringLiteral("bold")).toArray())
            boldKinds << b.toInt();
        const QJsonArray bands = L.value(QStringLiteral("bands")).toArray();
        QList<QPair<int, QList<Line>>> out;
        for (const QList<int>& g : groups) {
            QList<Line> lines;
            int number = 0;
            for (int r : g) {
                ++number;
                const bool bold = !bands.isEmpty()
                                  || (!styleField.isEmpty() && boldKinds.contains(D.value(r, styleField).toInt()));
                lines << dataLine(cols, D, r, bold, number);
                for (const QJsonValue& bv : bands) {
                    const QJsonObject band = bv.toObject();
                    const QString name = band.value(QStringLiteral("name")).toString();
                    if (r >= D.details.size())
                        continue;
                    const ReportDataset sub = D.details[r].value(name);
                    if (sub.isEmpty())
                        continue;
                    if (band.contains(QStringLiteral("captions")))
                        lines << captionLine(band.value(QStringLiteral("captions")).toArray());
                    for (int k = 0; k < sub.rows.size(); ++k)
                        lines << dataLine(band.value(QStringLiteral("columns")).toArray(), sub, k, false);
                }
            }
            if (L.contains(QStringLiteral("groupTotal")))
                lines << totalLine(L.value(QStringLiteral("groupTotal")).toObject(), g);
            out.append({g.first(), lines});
        }
        if (out.isEmpty())
            out.append({-1, QList<Line>()});
        if (L.contains(QStringLiteral("reportTotal")))
            out.last().second << totalLine(L.value(QStringLiteral("reportTotal")).toObject(), order);
        return out;
    }

    double headTop(int groupRow, bool draw)
    {
        QPainter& p = doc.painter();
        double y = mt;
        const QFont tf = songti(16, true);
        const QFontMetricsF tm(tf, doc.device());
        if (draw) {
            p.setFont(tf);
            p.drawText(QRectF(ml, y, page.width() - ml - mr, tm.height()), Qt::AlignHCenter | Qt::AlignTop,
                       L.value(QStringLiteral("title")).toString());
        }
        y += tm.height() + 2 * kMm;
        const QFont hf = songti(10);
        const QFontMetricsF hm(hf, doc.device());
        for (const QJsonValue& lv : L.value(QStringLiteral("headers")).toArray()) {
            const QJsonArray parts = lv.isArray() ? lv.toArray() : QJsonArray{lv};
            for (const QJsonValue& part : parts) {
                const QJsonObject o = part.toObject();
                if (draw) {
                    p.setFont(hf);
                    p.drawText(QRectF(ml, y, page.width() - ml - mr, hm.height()),
                               alignOf(o.value(QStringLiteral("align")).toString()) | Qt::AlignTop,
                               expand(o.value(QStringLiteral("text")).toString(), &D, groupRow, V));
                }
            }
            y += hm.height() + 1 * kMm;
        }
        return y + 1 * kMm;
    }

    void drawLine(const Line& line, double y)
    {
        QPainter& p = doc.painter();
        p.setFont(songti(9, line.bold));
        int col = 0;
        for (const Cell& c : line.cells) {
            if (col >= colW.size())
                break;
            const int end = std::min<int>(int(colW.size()), col + c.span);
            const QRectF box(colX[col], y, colX[end] - colX[col], line.height);
            p.drawRect(box);
            const QRectF inner = box.adjusted(kPadX, kPadY, -kPadX, -kPadY);
            const int flags = c.align | Qt::AlignVCenter | (c.wrap ? Qt::TextWrapAnywhere : Qt::TextSingleLine);
            if (c.number) {
                // The whole value in its cell: a smaller face where it is wider.
                QFont f = songti(9, line.bold);
                const double wide = QFontMetricsF(f, doc.device()).horizontalAdvance(c.text);
                if (wide > inner.width() && wide > 0)
                    f.setPointSizeF(std::max(4.0, f.pointSizeF() * inner.width() / wide * 0.98));
                p.setFont(f);
                p.drawText(inner, flags, c.text);
                p.setFont(songti(9, line.bold));
            } else {
                p.drawText(inner, flags, c.text);
            }
            col = end;
        }
        for (; col < colW.size(); ++col)
            p.drawRect(QRectF(colX[col], y, colW[col], line.height));
    }

    QList<Page> paginate(const QList<QPair<int, QList<Line>>>& all, Line& header)
    {
        header = captionLine(L.value(QStringLiteral("columns")).toArray());
        const double footer = QFontMetricsF(songti(9), doc.device()).height() + 3 * kMm;
        const double bottom = page.height() - mb - footer;
        QList<Page> pages;
        for (const auto& run : all) {
            const double top = headTop(run.first, false) + header.height;
            Page cur;
            cur.groupRow = run.first;
            double y = top;
            for (const Line& l : run.second) {
                if (y + l.height > bottom && !cur.lines.isEmpty()) {
                    pages << cur;
                    cur.lines.clear();
                    y = top;
                }
                cur.lines << l;
                y += l.height;
            }
            pages << cur;
        }
        return pages;
    }

    void drawFooter(int n, int m)
    {
        const QFont f = songti(9);
        const QFontMetricsF fm(f, doc.device());
        QPainter& p = doc.painter();
        p.setFont(f);
        p.drawText(QRectF(ml, page.height() - mb - fm.height(), page.width() - ml - mr, fm.height()),
                   Qt::AlignRight | Qt::AlignBottom, kPageFooter.arg(n).arg(m));
    }

    int drawTable()
    {
        Line header;
        const QList<Page> pages = paginate(runs(), header);
        for (int i = 0; i < pages.size(); ++i) {
            if (i > 0)
                doc.newPage();
            doc.painter().setPen(QPen(Qt::black, 0.5));
            double y = headTop(pages[i].groupRow, true);
            drawLine(header, y);
            y += header.height;
            for (const Line& l : pages[i].lines) {
                drawLine(l, y);
                y += l.height;
            }
            drawFooter(i + 1, int(pages.size()));
        }
        return int(pages.size());
    }

    int drawForm()
    {
        QPainter& p = doc.painter();
        p.setPen(Qt::black);
        double y = mt;
        for (const QJsonValue& lv : L.value(QStringLiteral("lines")).toArray()) {
            const QJsonObject o = lv.toObject();
            const QFont f = songti(o.value(QStringLiteral("size")).toDouble(12), o.value(QStringLiteral("bold")).toBool());
            if (o.contains(QStringLiteral("top")))
                y = mt + o.value(QStringLiteral("top")).toDouble() * kMm;
            const QString text = expand(o.value(QStringLiteral("text")).toString(), &D, D.isEmpty() ? -1 : 0, V);
            const double w = page.width() - ml - mr;
            const double h = textHeight(f, w, text, true);
            p.setFont(f);
            p.drawText(QRectF(ml, y, w, h), alignOf(o.value(QStringLiteral("align")).toString()) | Qt::AlignTop
                                                   | Qt::TextWrapAnywhere, text);
            y += h + o.value(QStringLiteral("gap")).toDouble(4) * kMm;
        }
        return 1;
    }

    const QJsonObject& L;
    const ReportDataset& D;
    const QVariantMap& V;
    DrawnPdf& doc;
    QSizeF page;
    double ml = 0, mt = 0, mr = 0, mb = 0;
    QList<double> colX, colW;
};

QSizeF pageSizeOf(const QJsonObject& layout)
{
    QSizeF a4(595.2756, 841.8898);
    const QJsonObject p = layout.value(QStringLiteral("page")).toObject();
    if (p.value(QStringLiteral("orientation")).toString() == QLatin1String("landscape"))
        a4.transpose();
    return a4;
}

} // namespace

ReportRenderer::ReportRenderer() = default;

void ReportRenderer::clear()
{
    m_layout = {};
    m_data = {};
    m_vars.clear();
    m_pages = 0;
}

bool ReportRenderer::loadFromFile(const QString& fileName, QString* error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return loadFromJson(f.readAll(), error);
}

bool ReportRenderer::loadFromJson(const QByteArray& json, QString* error)
{
    QJsonParseError pe;
    const QJsonDocument d = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError || !d.isObject() || !d.object().contains(QStringLiteral("title"))) {
        if (error)
            *error = pe.error != QJsonParseError::NoError ? pe.errorString() : QStringLiteral("not a layout");
        return false;
    }
    m_layout = d.object();
    return true;
}

QByteArray ReportRenderer::prepare(QString* error)
{
    m_pages = 0;
    if (!isLoaded()) {
        if (error)
            *error = QStringLiteral("no layout");
        return {};
    }
    try {
        const QSizeF size = pageSizeOf(m_layout);
        DrawnPdf doc(size);
        Layouter l(m_layout, m_data, m_vars, doc, size);
        const bool form = m_layout.value(QStringLiteral("kind")).toString() == QLatin1String("form");
        m_pages = form ? l.drawForm() : l.drawTable();
        const QByteArray drawn = doc.finish();
        std::unique_ptr<QPDF> pdf = docgen::pdf::loadDrawn(drawn, "report");
        const QString name = !producer.isEmpty() ? producer : QCoreApplication::applicationName();
        QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
        info.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString(name.toStdString()));
        info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(name.toStdString()));
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(
                                      m_layout.value(QStringLiteral("title")).toString().toStdString()));
        pdf->getTrailer().replaceKey("/Info", pdf->makeIndirectObject(info));
        QPDFWriter w(*pdf);
        w.setOutputMemory();
        w.setStaticID(false);
        w.write();
        std::unique_ptr<Buffer> buf(w.getBuffer());
        return QByteArray(reinterpret_cast<const char*>(buf->getBuffer()), qsizetype(buf->getSize()));
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        m_pages = 0;
        return {};
    }
}

bool ReportRenderer::exportPdf(const PdfExportSettings& settings, QString* error)
{
    const QString saved = producer;
    if (!settings.producer.isEmpty())
        producer = settings.producer;
    const QByteArray bytes = prepare(error);
    producer = saved;
    if (bytes.isEmpty())
        return false;
    return platform::replaceFileContents(settings.fileName, bytes, error);
}

} // namespace docgen::reports
