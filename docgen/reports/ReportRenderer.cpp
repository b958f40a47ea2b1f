/*
 * Lays a JSON layout and a source of rows out as a PDF, either a paged table or a single-page
 * form. Rows come from a stored dataset or a row source through one interface; a table is walked
 * twice, first to measure line heights and cut pages, then to draw with those same heights, so the
 * source must give the same rows in the same order each time it is started. Qt draws into a
 * temporary file, which is then reloaded, given its document information and written to the target
 * through a replace guard. Failures inside the writing step come back as false with an error text
 * and a page count of zero.
 */
#include "docgen/reports/ReportRenderer.h"

#include "common/RmbConvert.h"
#include "docgen/pdf/PdfDraw.h"
#include "platform/FileReplace.h"

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <stdexcept>

namespace docgen::reports {

using docgen::pdf::DrawnPdf;
using docgen::pdf::songti;

// The names are tried in order, so an earlier name wins over an earlier column: with fields B, a
// and names A, B the answer is 1, the position of a. Case is ignored, and -1 means none matched.
int ReportDataset::fieldIndex(const QStringList& names) const
{
    for (const QString& n : names)
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].compare(n, Qt::CaseInsensitive) == 0)
                return i;
    return -1;
}

// An unknown field, a row out of range or a row shorter than the field list gives an invalid
// QVariant, which callers print as blank or add as zero.
QVariant ReportDataset::value(int row, const QStringList& names) const
{
    const int i = fieldIndex(names);
    if (i < 0 || row < 0 || row >= rows.size() || i >= rows[row].size())
        return {};
    return rows[row][i];
}

// A key not yet among the fields adds a column and pads the earlier rows with nulls, so rows stay
// as wide as the field list. Appending {A:1} and then {B:2} to an empty dataset leaves the rows
// (1, null) and (null, 2).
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

// Points in a millimetre, about 2.835: layouts give lengths in millimetres, while pages are drawn
// in points.
constexpr double kMm = 72.0 / 25.4;
constexpr double kPadX = 1.0 * kMm;
constexpr double kPadY = 0.8 * kMm;
const QString kPageFooter = QStringLiteral("第 %1 页 共 %2 页");

// Lets a layout write one name as a plain string or several as an array. A string gives an empty
// toArray(), so just one of the two branches adds names; a missing value gives an empty list.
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

// With form "2", 3.14159 shows as 3.14; with "integer", 2.5 shows as 3, since llround rounds
// halves away from zero. Blank values stay blank instead of turning into 0, and text that is no
// number, or a form that is neither known nor a number, leaves the text as it stands.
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

// {name} in a text from the row's fields first, then the variables;
// {name:2} shows the value in a number form, as a column's "number" does.
QString expand(const QString& text, const ReportDataset* data, int row, const QVariantMap& vars)
{
    // Group 1 holds the names, group 2 the optional number form. Names may not contain braces or a
    // colon, so a brace without its partner is copied as plain text.
    static const QRegularExpression place(QStringLiteral("\\{([^{}:]+)(?::([^{}:]+))?\\}"));
    QString out;
    qsizetype pos = 0;
    auto it = place.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(pos, m.capturedStart() - pos);
        pos = m.capturedEnd();
        // {A|B} lists alternatives: the first name that is found supplies the value.
        const QStringList names = m.captured(1).split(QLatin1Char('|'));
        const QString form = m.captured(2);
        QString value;
        bool found = false;
        // A field that exists wins even when its value is empty; the variables are asked only when
        // the row has none of the names.
        if (data && row >= 0 && data->fieldIndex(names) >= 0) {
            value = reportCellText(data->value(row, names), form);
            found = true;
        }
        for (qsizetype i = 0; !found && i < names.size(); ++i)
            for (auto v = vars.cbegin(); v != vars.cend(); ++v)
                if (v.key().compare(names[i], Qt::CaseInsensitive) == 0) {
                    value = reportCellText(v.value(), form);
                    found = true;
                    break;
                }
        // A place whose names are found nowhere adds nothing, so it vanishes from the text rather
        // than showing its braces.
        out += value;
    }
    out += text.mid(pos);
    return out;
}

// A column of a layout's rows, read from the layout once.
struct Column {
    // How many layout columns the cell covers, at least 1, as the constructor clamps it.
    int span = 1;
    Qt::Alignment align = Qt::AlignLeft;
    bool wrap = true;
    bool rowNumber = false;
    bool hasText = false;
    QString text;
    QStringList fields;
    QString form;   // the number form
    // The field's position in the last field list asked about (held, so
    // it is the same list while shared): the rows of a source share one.
    mutable QStringList known;
    // -1 when the last list asked about has none of the fields; kept too, so a missing field is
    // not searched for again on each row.
    mutable int knownAt = -1;

    explicit Column(const QJsonObject& c)
        : span(std::max(1, c.value(QStringLiteral("span")).toInt(1))),
          align(alignOf(c.value(QStringLiteral("align")).toString())),
          wrap(c.value(QStringLiteral("wrap")).toBool(true)),
          rowNumber(c.value(QStringLiteral("rowNumber")).toBool()),
          hasText(c.contains(QStringLiteral("text"))),
          text(c.value(QStringLiteral("text")).toString()),
          fields(namesOf(c.value(QStringLiteral("fields")))),
          form(c.value(QStringLiteral("number")).toVariant().toString())
    {
    }

    // data.value(row, fields).
    QVariant value(const ReportDataset& data, int row) const
    {
        if (data.fields.isEmpty())
            return {};
        // Compares the lists' shared storage, not their contents, so the check costs the same for
        // any number of fields. Another list, or one changed since, has storage of its own and
        // causes a new lookup; holding the copy in known also keeps that storage from being freed
        // and reused by a different list.
        if (!known.isSharedWith(data.fields)) {
            known = data.fields;
            knownAt = data.fieldIndex(fields);
        }
        if (knownAt < 0 || row < 0 || row >= data.rows.size() || knownAt >= data.rows[row].size())
            return {};
        return data.rows[row][knownAt];
    }
};

QList<Column> columnsOf(const QJsonArray& cols)
{
    QList<Column> out;
    for (const QJsonValue& c : cols)
        out << Column(c.toObject());
    return out;
}

// Text that is already expanded and formatted, ready to be measured and drawn; its column follows
// from the spans of the cells before it.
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
    // Includes the vertical padding; set by measure once the cells are complete.
    double height = 0;
};

// The lines from the first row of a group on, and that row, whose fields
// fill the headers of the group's pages (none when the report has no rows).
struct Run {
    ReportDataset row;
    // -1 makes expand skip the row, so the headers are filled from the variables alone.
    int rowIndex = -1;
    size_t firstLine = 0;
};

struct Page {
    int run = 0;
    size_t firstLine = 0;
    size_t lines = 0;
};

// The columns of the layout a total line sums, and their sums so far.
struct Totals {
    // The three lists run in parallel: entry k of each belongs to the same summed column, and
    // columns holds its index in the layout.
    QList<int> columns;
    QList<QStringList> names;
    QList<double> sums;

    Totals(const QJsonArray& cols, const QJsonObject& total)
    {
        // A column is summed when any of its field names is listed under "sum". A layout without
        // that total gives empty lists, and add then does nothing.
        const QStringList summed = namesOf(total.value(QStringLiteral("sum")));
        for (int i = 0; i < cols.size(); ++i) {
            const QStringList n = namesOf(cols[i].toObject().value(QStringLiteral("fields")));
            bool hit = false;
            for (const QString& x : summed)
                hit = hit || n.contains(x, Qt::CaseInsensitive);
            if (hit) {
                columns << i;
                names << n;
            }
        }
        // Must follow the loop, as the number of sums is taken from the columns found.
        reset();
    }
    void reset() { sums = QList<double>(columns.size(), 0.0); }
    // Each amount as its cell shows it, to the cent, so a total is the sum
    // of the amounts printed above it.
    void add(const ReportDataset& row)
    {
        // Two rows of 0.126 print as 0.13 each and so total 0.26, not the 0.25 that the raw sum
        // would round to. Values that are not numbers count as zero.
        for (int k = 0; k < columns.size(); ++k)
            sums[k] += double(std::llround(row.value(0, names[k]).toDouble() * 100.0)) / 100.0;
    }
};

// A dataset's rows in the layout's order.
class DatasetRows : public ReportRows {
public:
    DatasetRows(const ReportDataset& data, const QStringList& orderBy) : m_data(data)
    {
        for (int i = 0; i < data.rows.size(); ++i)
            m_order << i;
        // Values are compared as numbers, with text that is no number counting as 0. The sort is
        // stable, so rows with equal values keep the dataset's order.
        if (!orderBy.isEmpty())
            std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
                return data.value(a, orderBy).toDouble() < data.value(b, orderBy).toDouble();
            });
    }
    QStringList start() override
    {
        m_next = 0;
        return m_data.fields;
    }
    bool next(QVariantList& values, QHash<QString, ReportDataset>& bands) override
    {
        if (m_next >= m_order.size())
            return false;
        const int r = m_order[m_next++];
        values = m_data.rows[r];
        // A dataset may carry details for fewer rows than it has; the rest get no bands, and the
        // assignment also clears those of the row before.
        bands = r < m_data.details.size() ? m_data.details[r] : QHash<QString, ReportDataset>();
        return true;
    }

private:
    // Not a copy: the dataset must outlive this source and stay unchanged while it is read, since
    // m_order holds row positions in it.
    const ReportDataset& m_data;
    QList<int> m_order;
    qsizetype m_next = 0;
};

// Holds the whole source in memory, which sorting needs; details get one entry per row, so both
// lists keep the same index.
ReportDataset readAll(ReportRows& rows)
{
    ReportDataset d;
    d.fields = rows.start();
    QVariantList values;
    QHash<QString, ReportDataset> bands;
    while (rows.next(values, bands)) {
        d.rows << values;
        d.details << bands;
    }
    return d;
}

// Geometry, measuring and drawing for one document. The constructor fixes the margins and column
// edges, then one call of drawTable or drawForm does the work. Lines are built by the same code in
// both table passes, and only measure behaves differently while m_replay is set.
class Layouter {
public:
    Layouter(const QJsonObject& layout, ReportRows& rows, const QVariantMap& vars, DrawnPdf& doc, QSizeF page)
        : L(layout), R(rows), V(vars), doc(doc), page(page)
    {
        // Margins are given as left, top, right, bottom in millimetres, each missing one being 15.
        const QJsonArray m = L.value(QStringLiteral("margins")).toArray();
        ml = (m.size() > 0 ? m[0].toDouble() : 15) * kMm;
        mt = (m.size() > 1 ? m[1].toDouble() : 15) * kMm;
        mr = (m.size() > 2 ? m[2].toDouble() : 15) * kMm;
        mb = (m.size() > 3 ? m[3].toDouble() : 15) * kMm;
        const QJsonArray cols = L.value(QStringLiteral("columns")).toArray();
        double sum = 0;
        // Widths are shares, not lengths: the columns together always fill the space between the
        // margins. On upright A4 with 15 mm margins about 510 points are usable, so widths 20 and
        // 60 become about 128 and 383 points.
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
        // One edge more than there are columns, so the right side of the last cell can be looked
        // up like any other.
        colX << x;
    }

    double textHeight(const QFont& f, double width, const QString& text, bool wrap)
    {
        // Metrics are taken for the PDF device, so that the heights agree with what the painter
        // later draws there.
        const QFontMetricsF fm(f, doc.device());
        if (text.isEmpty() || !wrap)
            return fm.height();
        // The box is made far taller than any text so that only the width limits it. The wrap flag
        // matches the one used for drawing; with different flags a text could outgrow its box.
        return fm.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::TextWrapAnywhere | Qt::AlignLeft, text)
            .height();
    }

    // The layout's heading rows (a field with a value, "headingRow") leave
    // the fields it names blank: a heading has no quantity or amount.
    bool headingRow(const ReportDataset& data, int row, const QStringList& fields) const
    {
        // True when the column shows one of the fields listed under "blank" and the row's "field"
        // equals "value". Both sides are compared as text, so a layout may write the value as a
        // number or a string.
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
        // A span reaching past the last column is cut off at the table's right edge.
        const int end = std::min<int>(int(colX.size()) - 1, col + span);
        return colX[end] - colX[col] - 2 * kPadX;
    }

    void measure(Line& line)
    {
        // Drawing makes the lines laying out measured, in the same order.
        if (m_replay) {
            // m_taken is the index of the line now being built, because it is raised after a line
            // is handed on. The minimum keeps a longer second walk on the last measured height.
            line.height = (*m_replay)[std::min(m_taken, m_replay->size() - 1)];
            return;
        }
        const QFont f = songti(9, line.bold);
        double h = QFontMetricsF(f, doc.device()).height();
        int col = 0;
        for (const Cell& c : line.cells) {
            // Cells beyond the last column are not drawn either, so they must not make the line
            // taller.
            if (col >= colW.size())
                break;
            h = std::max(h, textHeight(f, cellWidth(col, c.span), c.text, c.wrap));
            col += c.span;
        }
        // The tallest cell sets the height, with one line of text as the least, so a line of empty
        // cells is still visible.
        line.height = h + 2 * kPadY;
    }

    Line dataLine(const QList<Column>& cols, const ReportDataset& data, int row, bool bold, int number = 0)
    {
        Line line;
        line.bold = bold;
        for (const Column& c : cols) {
            Cell cell;
            cell.span = c.span;
            cell.align = c.align;
            cell.wrap = c.wrap;
            // A number is one value: it is never broken over lines.
            cell.number = !c.form.isEmpty() && !c.hasText;
            // Kept on one line here; drawLine shrinks the font instead when the value is too wide.
            if (cell.number)
                cell.wrap = false;
            // The order decides which source wins: the row number, then fixed text, then the
            // blanking of heading rows, and last the field's own value.
            if (c.rowNumber)
                cell.text = QString::number(number);
            else if (c.hasText)
                cell.text = expand(c.text, &data, row, V);
            else if (headingRow(data, row, c.fields))
                cell.text.clear();   // a heading has no quantity or amount
            else
                cell.text = reportCellText(c.value(data, row), c.form);
            line.cells << cell;
        }
        measure(line);
        return line;
    }

    // Makes one cell for each layout column with a span of 1, so that the loop index matches the
    // indices in Totals. The caption column shows the caption even if it is also summed.
    Line totalLine(const QJsonObject& t, const Totals& totals)
    {
        const QJsonArray cols = L.value(QStringLiteral("columns")).toArray();
        const int captionCol = t.value(QStringLiteral("captionColumn")).toInt(0);
        Line line;
        line.bold = true;
        for (int i = 0; i < cols.size(); ++i) {
            const QJsonObject c = cols[i].toObject();
            Cell cell;
            cell.align = alignOf(c.value(QStringLiteral("align")).toString());
            const int summed = int(totals.columns.indexOf(i));
            if (i == captionCol) {
                cell.text = t.value(QStringLiteral("caption")).toString(QStringLiteral("合计"));
                cell.align = Qt::AlignHCenter;
            } else if (summed >= 0) {
                cell.text = QString::number(totals.sums[summed], 'f', 2);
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
        // A second pass, because the width available to a caption depends on the spans of the
        // cells before it.
        int col = 0;
        for (Cell& cell : line.cells) {
            if (col >= colW.size())
                break;
            cell.text = keepBracketsWhole(cell.text, songti(9, true), cellWidth(col, cell.span));
            col += cell.span;
        }
        measure(line);
        return line;
    }

    // A caption too wide for its column breaks before its bracket, so
    // "其中：规费（元）" keeps "（元）" whole on the next line instead of
    // splitting it wherever the width ends.
    QString keepBracketsWhole(const QString& text, const QFont& f, double width) const
    {
        const QFontMetricsF fm(f, doc.device());
        // Looks for the last full-width opening bracket. The text stays as it is when there is no
        // bracket or it comes first, when the layout already breaks the text, when all of it fits,
        // or when the bracketed part alone is too wide to stay whole.
        const qsizetype open = text.lastIndexOf(QChar(0xFF08));
        if (open <= 0 || text.contains(QLatin1Char('\n')) || fm.horizontalAdvance(text) <= width
            || fm.horizontalAdvance(text.mid(open)) > width)
            return text;
        return text.left(open) + QLatin1Char('\n') + text.mid(open);
    }

    // Every line of the report in order, the rows read one by one:
    // startRun(row) as a group begins with its first row (null: the report
    // has no rows), take(line) for each line.
    template <class StartRun, class Take>
    void walk(StartRun&& startRun, Take&& handOn)
    {
        // Both walks count from zero, so that line n of the second finds the height of line n of
        // the first.
        m_taken = 0;
        const auto take = [&](const Line& l) {
            handOn(l);
            // Raised for each line handed on, including the band captions measured beforehand; a
            // line that bypassed take would shift the replayed heights of all lines after it.
            ++m_taken;
        };
        ReportDataset cur;
        cur.fields = R.start();
        // A single row that each read overwrites, so the rest of the walk can treat it as a
        // dataset whose row 0 is current.
        cur.rows = {QVariantList()};
        cur.details = {QHash<QString, ReportDataset>()};
        const QStringList groupKey = namesOf(L.value(QStringLiteral("groupKey")));
        const QJsonArray cols = L.value(QStringLiteral("columns")).toArray();
        const QList<Column> rowColumns = columnsOf(cols);
        const QJsonObject style = L.value(QStringLiteral("rowStyle")).toObject();
        const QStringList styleField = namesOf(style.value(QStringLiteral("field")));
        // The values of the style field whose rows are printed bold.
        QList<int> boldKinds;
        for (const QJsonValue& b : style.value(QStringLiteral("bold")).toArray())
            boldKinds << b.toInt();
        const QJsonArray bands = L.value(QStringLiteral("bands")).toArray();
        QList<QList<Column>> bandColumns;
        for (const QJsonValue& bv : bands)
            bandColumns << columnsOf(bv.toObject().value(QStringLiteral("columns")).toArray());
        const QJsonObject groupTotal = L.value(QStringLiteral("groupTotal")).toObject();
        const QJsonObject reportTotal = L.value(QStringLiteral("reportTotal")).toObject();
        // Built even when the layout has no totals; they then sum no columns.
        Totals group(cols, groupTotal), report(cols, reportTotal);
        const auto endGroup = [&] {
            if (L.contains(QStringLiteral("groupTotal")))
                take(totalLine(groupTotal, group));
        };
        bool any = false;
        QString key;
        int number = 0;
        while (R.next(cur.rows[0], cur.details[0])) {
            // A group runs while its rows carry its first row's key.
            const QString k = groupKey.isEmpty() ? QString() : plainText(cur.value(0, groupKey));
            if (!any || (!groupKey.isEmpty() && k != key)) {
                // The old group's total is handed on before the new run starts, since a run begins
                // at the line count reached at that moment; the other way round the total would
                // print on the next group's page.
                if (any)
                    endGroup();
                startRun(&cur);
                any = true;
                key = k;
                // Row numbers and the group sums start again with each group, while the report
                // sums run on.
                number = 0;
                group.reset();
            }
            group.add(cur);
            report.add(cur);
            ++number;
            // In a layout with bands the main rows stand as headings over their band rows, so they
            // are all bold.
            const bool bold = !bands.isEmpty()
                              || (!styleField.isEmpty() && boldKinds.contains(cur.value(0, styleField).toInt()));
            take(dataLine(rowColumns, cur, 0, bold, number));
            for (int b = 0; b < bands.size(); ++b) {
                const QJsonObject band = bands[b].toObject();
                const ReportDataset sub = cur.details[0].value(band.value(QStringLiteral("name")).toString());
                // A band without rows leaves out its caption line as well.
                if (sub.isEmpty())
                    continue;
                if (band.contains(QStringLiteral("captions")))
                    take(m_bandCaptions[b]);
                for (int k = 0; k < sub.rows.size(); ++k)
                    take(dataLine(bandColumns[b], sub, k, false));
            }
        }
        // With no rows there is no group to close, but one run is still started so that the report
        // gets a page with its headings, and a place for the report total.
        if (any)
            endGroup();
        else
            startRun(nullptr);
        // Comes after the last group's total and so belongs to the last run; it opens no page of
        // its own unless the space runs out.
        if (L.contains(QStringLiteral("reportTotal")))
            take(totalLine(reportTotal, report));
    }

    // Gives the y at which the table's header line begins. With draw false it takes the same steps
    // without painting, so the space that paginate reserves equals the space that startPage uses.
    double headTop(const Run& run, bool draw)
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
            // An array puts several texts at the same height, such as one aligned left and one
            // right; a single object is treated as an array of one.
            const QJsonArray parts = lv.isArray() ? lv.toArray() : QJsonArray{lv};
            for (const QJsonValue& part : parts) {
                const QJsonObject o = part.toObject();
                if (draw) {
                    p.setFont(hf);
                    p.drawText(QRectF(ml, y, page.width() - ml - mr, hm.height()),
                               alignOf(o.value(QStringLiteral("align")).toString()) | Qt::AlignTop,
                               expand(o.value(QStringLiteral("text")).toString(), &run.row, run.rowIndex, V));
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
            // Cut off at the last column, as in cellWidth, so the box drawn and the width measured
            // agree.
            const int end = std::min<int>(int(colW.size()), col + c.span);
            const QRectF box(colX[col], y, colX[end] - colX[col], line.height);
            p.drawRect(box);
            const QRectF inner = box.adjusted(kPadX, kPadY, -kPadX, -kPadY);
            const int flags = c.align | Qt::AlignVCenter | (c.wrap ? Qt::TextWrapAnywhere : Qt::TextSingleLine);
            if (c.number) {
                // The whole value in its cell: a smaller face where it is wider.
                QFont f = songti(9, line.bold);
                const double wide = QFontMetricsF(f, doc.device()).horizontalAdvance(c.text);
                // A value 60 points wide in a cell with 40 to spare gets 9 × 40 / 60 × 0.98 = 5.88
                // points; the 0.98 leaves a little slack for rounding. The size does not go below
                // 4 points.
                if (wide > inner.width() && wide > 0)
                    f.setPointSizeF(std::max(4.0, f.pointSizeF() * inner.width() / wide * 0.98));
                p.setFont(f);
                p.drawText(inner, flags, c.text);
                // The smaller font holds for that cell alone; the cells after it need the line's
                // own font back.
                p.setFont(songti(9, line.bold));
            } else {
                p.drawText(inner, flags, c.text);
            }
            col = end;
        }
        // Columns that the cells did not reach get empty boxes, so the grid is complete on every
        // line.
        for (; col < colW.size(); ++col)
            p.drawRect(QRectF(colX[col], y, colW[col], line.height));
    }

    // The pages of the runs, each line's height given in order.
    QList<Page> paginate(const QList<Run>& runs, const std::vector<double>& heights, const Line& header)
    {
        // The footer line and 3 mm above it are kept free, so the last table line cannot run into
        // the page number.
        const double footer = QFontMetricsF(songti(9), doc.device()).height() + 3 * kMm;
        const double bottom = page.height() - mb - footer;
        QList<Page> pages;
        for (int r = 0; r < runs.size(); ++r) {
            // A run ends where the next one begins, the last one at the end of all lines.
            const size_t end = r + 1 < runs.size() ? runs[r + 1].firstLine : heights.size();
            const double top = headTop(runs[r], false) + header.height;
            Page cur{r, runs[r].firstLine, 0};
            double y = top;
            for (size_t i = runs[r].firstLine; i < end; ++i) {
                if (y + heights[i] > bottom && cur.lines > 0) {
                    pages << cur;
                    cur.firstLine = i;
                    cur.lines = 0;
                    y = top;
                }
                ++cur.lines;
                y += heights[i];
            }
            // Added even when it holds no lines, so each run has at least one page, and a new
            // group starts on a new page.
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

    // Two walks over the rows: the first measures the lines and lays the
    // pages out (the footers count them), the second draws them page by
    // page; no more than a row's lines are held at a time.
    int drawTable()
    {
        // Captions are built before m_replay is set; later, measure would give them the height of
        // some table line.
        const Line header = captionLine(L.value(QStringLiteral("columns")).toArray());
        // The bands' caption lines are the same under every row.
        for (const QJsonValue& bv : L.value(QStringLiteral("bands")).toArray())
            m_bandCaptions << captionLine(bv.toObject().value(QStringLiteral("captions")).toArray());
        QList<Run> runs;
        std::vector<double> heights;
        walk(
            [&](const ReportDataset* first) {
                Run run;
                if (first) {
                    // The values are shared copies: when the walk overwrites its row, Qt's lists
                    // detach and the run keeps its first row. The details are left out, as the
                    // headers do not use them.
                    run.row.fields = first->fields;
                    run.row.rows = first->rows;
                    run.rowIndex = 0;
                }
                run.firstLine = heights.size();
                runs << run;
            },
            [&](const Line& l) { heights.push_back(l.height); });
        // Has at least one entry, because the walk starts a run even without rows; startPage
        // relies on that when it reads pages[0].
        const QList<Page> pages = paginate(runs, heights, header);
        const int count = int(pages.size());

        int p = 0;
        size_t drawn = 0;
        double y = 0;
        const auto startPage = [&] {
            if (p > 0)
                doc.newPage();
            // The pen is set anew on each page, before the heading and the grid are drawn.
            doc.painter().setPen(QPen(Qt::black, 0.5));
            y = headTop(runs[pages[p].run], true);
            drawLine(header, y);
            y += header.height;
            drawn = 0;
        };
        startPage();
        // From here on, measure takes its heights from the first walk, so text is not measured
        // twice and the page breaks hold.
        m_replay = &heights;
        // Run starts are ignored here, as the page list already says which run each page belongs
        // to.
        walk([](const ReportDataset*) {},
             [&](const Line& l) {
                 // The page has all its lines, so it gets its footer before the next one begins.
                 // The bound on p keeps any surplus lines on the last page instead of reading past
                 // the list.
                 while (drawn == pages[p].lines && p + 1 < count) {
                     drawFooter(p + 1, count);
                     ++p;
                     startPage();
                 }
                 drawLine(l, y);
                 y += l.height;
                 ++drawn;
             });
        m_replay = nullptr;
        // Closes the page still in progress, as the walk adds a footer only when another line
        // follows. If the second walk gave fewer lines than the first, the pages left over are
        // still drawn, so the count in the footers stays true.
        for (;;) {
            drawFooter(p + 1, count);
            if (++p >= count)
                break;
            startPage();
        }
        return count;
    }

    // Stacks the layout's lines from the top margin down on one page. Only the first row is read,
    // and without one the places in the texts are filled from the variables.
    int drawForm()
    {
        // The first row's fields fill the form.
        ReportDataset first;
        first.fields = R.start();
        QVariantList values;
        QHash<QString, ReportDataset> bands;
        if (R.next(values, bands))
            first.rows << values;
        QPainter& p = doc.painter();
        p.setPen(Qt::black);
        double y = mt;
        for (const QJsonValue& lv : L.value(QStringLiteral("lines")).toArray()) {
            const QJsonObject o = lv.toObject();
            const QFont f = songti(o.value(QStringLiteral("size")).toDouble(12), o.value(QStringLiteral("bold")).toBool());
            // "top" places the line in millimetres below the top margin, whatever came before;
            // lines without it follow the previous one after its gap, 4 mm unless given.
            if (o.contains(QStringLiteral("top")))
                y = mt + o.value(QStringLiteral("top")).toDouble() * kMm;
            const QString text = expand(o.value(QStringLiteral("text")).toString(), &first, first.isEmpty() ? -1 : 0, V);
            const double w = page.width() - ml - mr;
            const double h = textHeight(f, w, text, true);
            p.setFont(f);
            p.drawText(QRectF(ml, y, w, h), alignOf(o.value(QStringLiteral("align")).toString()) | Qt::AlignTop
                                                   | Qt::TextWrapAnywhere, text);
            y += h + o.value(QStringLiteral("gap")).toDouble(4) * kMm;
        }
        return 1;
    }

    // References, not copies: the layout, the source, the variables and the document must outlive
    // the layouter.
    const QJsonObject& L;
    ReportRows& R;
    const QVariantMap& V;
    DrawnPdf& doc;
    QSizeF page;
    double ml = 0, mt = 0, mr = 0, mb = 0;
    QList<double> colX, colW;
    QList<Line> m_bandCaptions;
    const std::vector<double>* m_replay = nullptr;   // the heights laying out measured
    size_t m_taken = 0;                              // lines the walk has handed on
};

QSizeF pageSizeOf(const QJsonObject& layout)
{
    // A4 in points, 210 by 297 mm; landscape swaps the two sides.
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
    // The title marks a JSON object as a layout. On failure the layout loaded before stays in
    // place.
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
    // The document is written to a file and read back whole. The folder goes when this function
    // returns, after the bytes have been read.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.pdf"));
    if (!dir.isValid() || !writePdf(file, error))
        return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        m_pages = 0;
        return {};
    }
    return f.readAll();
}

bool ReportRenderer::writePdf(const QString& fileName, QString* error)
{
    // Zeroed first, so a call that fails early does not leave the page count of the previous
    // document.
    m_pages = 0;
    if (!isLoaded()) {
        if (error)
            *error = QStringLiteral("no layout");
        return false;
    }
    try {
        const QSizeF size = pageSizeOf(m_layout);
        // Qt's writer draws into a file beside the target, which the mended
        // document is read from as it is written.
        QTemporaryFile drawn(QFileInfo(fileName).absolutePath() + QStringLiteral("/.drawn-XXXXXX.pdf"));
        if (!drawn.open())
            throw std::runtime_error(drawn.errorString().toStdString());
        {
            // The inner block ends the painter and the document before the file is flushed and
            // loaded; loading earlier could meet an unfinished PDF.
            DrawnPdf doc(size, &drawn);
            const QStringList orderBy = namesOf(m_layout.value(QStringLiteral("orderBy")));
            // Rows read one at a time come in their own order; a layout that
            // sorts them has them all first.
            ReportDataset all;
            if (m_rows && !orderBy.isEmpty())
                all = readAll(*m_rows);
            std::unique_ptr<ReportRows> own;
            // Three cases: without a row source the stored dataset is used, sorted if the layout
            // asks; a row source with a sorting layout is read into memory and sorted; a row
            // source without sorting is passed on directly, and own stays null.
            if (!m_rows || !orderBy.isEmpty())
                own = std::make_unique<DatasetRows>(m_rows ? all : m_data, orderBy);
            Layouter l(m_layout, own ? *own : *m_rows, m_vars, doc, size);
            const bool form = m_layout.value(QStringLiteral("kind")).toString() == QLatin1String("form");
            m_pages = form ? l.drawForm() : l.drawTable();
            doc.finish();
        }
        if (!drawn.flush())
            throw std::runtime_error(drawn.errorString().toStdString());
        // QPDF fetches objects from the file when they are needed, so the temporary file must stay
        // until the writer is done; being declared earlier, it is destroyed after pdf.
        std::unique_ptr<QPDF> pdf = docgen::pdf::loadDrawnFile(drawn.fileName());
        const QString name = !producer.isEmpty() ? producer : QCoreApplication::applicationName();
        // A fresh dictionary takes the place of the one Qt wrote, so entries not set here
        // disappear.
        QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
        info.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString(name.toStdString()));
        info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(name.toStdString()));
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(
                                      m_layout.value(QStringLiteral("title")).toString().toStdString()));
        pdf->getTrailer().replaceKey("/Info", pdf->makeIndirectObject(info));
        // The new document goes to a temporary path first, and commit puts it in the target's
        // place, so an error while writing does not leave a half-written target.
        platform::ReplaceGuard out(fileName);
        if (!out.isOpen())
            throw std::runtime_error(out.error());
        {
            // In its own block so that the writer is gone, and its file closed, before commit
            // handles that file.
            QPDFWriter w(*pdf, out.tempPath().c_str());
            w.setStaticID(false);
            w.write();
        }
        if (!out.commit())
            throw std::runtime_error(out.error());
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        m_pages = 0;
        return false;
    }
}

// Lends the settings' producer to one write and then puts the old one back. writePdf turns
// standard exceptions into false, so the restore is reached after a failed write too; an empty
// setting keeps the renderer's own producer.
bool ReportRenderer::exportPdf(const PdfExportSettings& settings, QString* error)
{
    const QString saved = producer;
    if (!settings.producer.isEmpty())
        producer = settings.producer;
    const bool written = writePdf(settings.fileName, error);
    producer = saved;
    return written;
}

} // namespace docgen::reports
