/*
 * Reads .xlsx worksheets in one streaming pass each and stores the cells either in full Sheets,
 * with formulas, sizes and styles, or in CompactSheets that keep values, style numbers and merged
 * areas. Loader::loadStructure() opens the package and lists the sheets; a SheetWalk then turns
 * XML events into ReadCells for a SheetSink, where the two stores part ways. The full model needs
 * the shared strings before its sheets, while compact loading reads them on a second thread and
 * checks the cells' indexes afterwards. What a sheet's rules refuse is kept until its pass ends
 * and then raised as WorkbookLoadError.
 */
#include "common/workbook/XlsxReader.h"

#include "common/workbook/XlsxParts.h"
#include "common/zip/ZipArchive.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <pugixml.hpp>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

namespace workbook {

// what() carries "part: reason" for logs; the three fields stay apart so that message() can word
// them for the user.
WorkbookLoadError::WorkbookLoadError(const QString& file, const QString& part, const QString& reason)
    : std::runtime_error((part + QStringLiteral(": ") + reason).toStdString())
    , m_file(file)
    , m_part(part)
    , m_reason(reason)
{
}

QString WorkbookLoadError::message() const
{
    // Shows the file's name without its folder. One arg() call with three texts fills the places
    // at once, so a "%1" inside a part name is not replaced in turn.
    return QStringLiteral("工作簿 %1 的 %2 读不出：%3").arg(QFileInfo(m_file).fileName(), m_part, m_reason);
}

// Turns "_xHHHH_" into the UTF-16 unit it names: "_x000D_" gives a carriage return. A decoded
// character is not looked at again, so "_x005F_x000D_" gives the literal text "_x000D_": the first
// seven characters become "_" and the rest is copied. Anything that does not fit the pattern stays
// as it is.
QString decodeEscapes(const QString& text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) == u'_' && i + 6 < text.size() && text.at(i + 1) == u'x' && text.at(i + 6) == u'_') {
            bool ok = false;
            const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok && text.mid(i + 2, 4).size() == 4) {
                out += QChar(code);
                i += 7;
                continue;
            }
        }
        out += text.at(i++);
    }
    return out;
}

// Moves the relative references of a formula and copies everything else. By 1 row and 2 columns,
// "A1+$B$2*C$3" becomes "C2+$B$2*E$3": a "$" pins the column or row behind it. The text is scanned
// once, with string literals, quoted sheet names and other names taken whole so that nothing
// inside them moves.
QString shiftFormula(const QString& formula, int rows, int columns)
{
    QString out;
    out.reserve(formula.size() + 8);
    auto identifier = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'$'; };
    for (qsizetype i = 0; i < formula.size();) {
        const QChar c = formula.at(i);
        if (c == u'"') {   // a string literal ("" inside stands for one quote)
            // In "A1"&A1 only the second A1 may move. An unclosed literal runs to the end of the
            // formula.
            qsizetype j = i + 1;
            while (j < formula.size()) {
                if (formula.at(j) == u'"') {
                    if (j + 1 < formula.size() && formula.at(j + 1) == u'"') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += formula.mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        if (c == u'\'') {   // a quoted sheet name
            // In 'Q1'!A1 the name is copied and the A1 after it moves. A doubled quote inside a
            // name just ends one run and begins the next, so it is copied too.
            const qsizetype j = formula.indexOf(u'\'', i + 1);
            const qsizetype end = j < 0 ? formula.size() : j + 1;
            out += formula.mid(i, end - i);
            i = end;
            continue;
        }
        // A reference can begin only where a name can, so the "A1" in "_A1" is not tried.
        if ((c.isLetter() || c == u'$') && (i == 0 || !identifier(formula.at(i - 1)))) {
            // [$]letters[$]digits, not followed by a name character or "(".
            qsizetype j = i;
            const bool absColumn = formula.at(j) == u'$';
            if (absColumn)
                ++j;
            const qsizetype lettersFrom = j;
            while (j < formula.size() && formula.at(j).unicode() < 128 && formula.at(j).isLetter())
                ++j;
            const qsizetype letters = j - lettersFrom;
            const bool absRow = j < formula.size() && formula.at(j) == u'$';
            if (absRow)
                ++j;
            const qsizetype digitsFrom = j;
            while (j < formula.size() && formula.at(j).isDigit())
                ++j;
            // "LOG10(" has the shape of a reference but is a function, hence the test for "(";
            // "A1B" fails as a name character follows. More than three letters make no column, so
            // "Sheet1" stays a name.
            const bool reference = letters >= 1 && letters <= 3 && j > digitsFrom
                                   && (j == formula.size() || (!identifier(formula.at(j)) && formula.at(j) != u'('));
            int row = 0, column = 0;
            // The "$" signs are left out here, so "$B$2" is parsed as "B2" and gives row 1, column
            // 1, both counted from 0. Text outside the sheet's range fails and is copied as a
            // name.
            if (reference
                && parseCellReference(QString(formula.mid(lettersFrom, letters) + formula.mid(digitsFrom, j - digitsFrom)),
                                      &row, &column)) {
                if (!absRow)
                    row += rows;
                if (!absColumn)
                    column += columns;
                // A1 moved up one row would be row -1; the whole reference, "$" signs included,
                // becomes #REF!.
                if (row < 0 || column < 0 || row >= kMaxRows || column >= kMaxColumns)
                    out += QStringLiteral("#REF!");
                else
                    out += (absColumn ? QStringLiteral("$") : QString()) + columnLetters(column)
                           + (absRow ? QStringLiteral("$") : QString()) + QString::number(row + 1);
                i = j;
                continue;
            }
            // Not a reference: copy the whole name so its tail is not taken for one.
            qsizetype k = i + 1;
            while (k < formula.size() && identifier(formula.at(k)))
                ++k;
            out += formula.mid(i, k - i);
            i = k;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

namespace {

using xlsx::is;
using xlsx::child;

// Days since the epoch of the workbook's date system for an ISO date of a
// "d" cell.
bool isoDateSerial(const QString& text, bool date1904, double* serial)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Text that does not read as a date and time is tried as a date alone, at midnight.
    if (!t.isValid()) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        if (!d.isValid())
            return false;
        t = QDateTime(d, QTime(0, 0), Qt::UTC);
    }
    t.setTimeSpec(Qt::UTC);   // a wall-clock time, read as it stands
    const QDateTime epoch(date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    // Noon is half a day: "2024-01-01T12:00:00" gives 45292.5 in the 1900 system.
    double days = double(epoch.msecsTo(t)) / 86400000.0;
    // 1 March 1900 lies 61 days after the epoch and keeps 61; 28 February lies 60 days after it
    // and becomes 59, so 60 is left for the day that never was.
    if (!date1904 && days < 61)   // the 1900 system counts a 29 February that never was
        days -= 1;
    *serial = days;
    return true;
}

// An integer attribute as pugixml's as_int and as_llong read one: blanks,
// a sign, decimal digits or "0x" and hex digits, the value clamped at the
// type's limits; 0 when there are no digits.
template <typename T>
T integerValue(std::string_view text)
{
    using U = std::make_unsigned_t<T>;
    // Gathers the digits in the unsigned type, where wrapping is defined, and settles the sign and
    // the clamping at the end. Text after the digits is ignored, so "12pt" gives 12.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    U result = 0;
    bool overflow = false;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] | ' ') == 'x') {
        i += 2;
        while (i < text.size() && text[i] == '0')
            ++i;
        const size_t from = i;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c >= '0' && c <= '9')
                result = U(result * 16 + U(c - '0'));
            else if ((c | ' ') >= 'a' && (c | ' ') <= 'f')
                result = U(result * 16 + U((c | ' ') - 'a' + 10));
            else
                break;
        }
        overflow = i - from > sizeof(U) * 2;
    } else {
        // Leading zeros are skipped so that the number of digits left tells the size.
        while (i < text.size() && text[i] == '0')
            ++i;
        const size_t from = i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            result = U(result * 10 + U(text[i] - '0'));
        const size_t digits = i - from;
        const size_t most = sizeof(U) == 8 ? 20 : 10;
        const char lead = sizeof(U) == 8 ? '1' : '4';
        // For 32 bits the largest value is 4294967295, ten digits. More digits overflow; ten
        // beginning with less than 4 fit. Ten beginning with 4 fit if the top bit is set:
        // 4294967295 keeps it, while 4294967296 has wrapped to 0. With 64 bits the same holds for
        // twenty digits beginning with 1.
        overflow = digits >= most
                   && !(digits == most && (text[from] < lead || (text[from] == lead && (result >> (sizeof(U) * 8 - 1)))));
    }
    const U most = U(std::numeric_limits<T>::max());
    // The size of the lowest value, one more than the highest: 2147483648 for int, so
    // "-2147483648" is exact and "-2147483649" is clamped.
    const U least = U(0) - U(std::numeric_limits<T>::min());
    if (negative)
        return overflow || result > least ? std::numeric_limits<T>::min() : T(U(0) - result);
    return overflow || result > most ? std::numeric_limits<T>::max() : T(result);
}

// A flag attribute as pugixml's as_bool reads one: by its first character.
bool booleanValue(std::string_view text)
{
    // A missing attribute arrives as empty text and counts as false.
    return !text.empty() && (text[0] == '1' || text[0] == 't' || text[0] == 'T' || text[0] == 'y' || text[0] == 'Y');
}

// A decimal number as the cells hold one: blanks around it allowed, finite.
bool numberValue(std::string_view text, double* value)
{
    // Empty text is no number, which lets callers pass a missing attribute straight in. The value
    // is written even on failure, so it counts only when true is returned.
    bool ok = false;
    *value = QByteArrayView(text.data(), qsizetype(text.size())).trimmed().toDouble(&ok);
    return ok && std::isfinite(*value);   // "inf" and "nan" are no cell values
}

QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool cellReferenceOf(std::string_view text, int* row, int* column)
{
    // ASCII as it is (the usual case); anything else through the text's own rule.
    char16_t ascii[16];
    // Spares a heap string for each cell. The format's longest plain address, "XFD1048576", has 10
    // characters, so 16 hold the usual ones.
    if (text.size() > sizeof ascii / sizeof ascii[0])
        return parseCellReference(utf8(text), row, column);
    for (size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return parseCellReference(utf8(text), row, column);
        ascii[i] = char16_t(text[i]);
    }
    return parseCellReference(QStringView(ascii, qsizetype(text.size())), row, column);
}

// The first text child of an element as pugixml's child_value reads it (a
// run of character data, or one CDATA section, directly inside), met in a
// document's events: begin() as the element starts, then every event at
// its depth.
class FirstText {
public:
    void begin()
    {
        // The state moves from Waiting through InRun to Done. Pieces of one run are joined, so "1"
        // and "2" give "12"; a comment between them ends the run and leaves "1".
        m_text.clear();
        m_state = Waiting;
    }
    void text(std::string_view part, bool cdata)
    {
        if (m_state == Done)
            return;
        if (cdata) {
            // CDATA counts only when no text came before it; after a run it just ends that run.
            if (m_state == Waiting)
                m_text.assign(part);
            m_state = Done;
            return;
        }
        m_text.append(part);
        m_state = InRun;
    }
    // A child element, comment or instruction ends a run.
    void interrupt()
    {
        // While still waiting this changes nothing, so text that follows a leading child element
        // is taken.
        if (m_state == InRun)
            m_state = Done;
    }
    const std::string& value() const { return m_text; }

private:
    // Starts as Done, so text before the first begin() is ignored.
    enum { Waiting, InRun, Done } m_state = Done;
    std::string m_text;
};

// The events of a document as its reader walks them: the depth of every
// element and the local names above it.
class Walk : public xmlbind::XmlEvents {
protected:
    using Attributes = std::vector<Attribute>;
    // The value of the attribute of that exact name (no prefix), or null.
    static const std::string_view* attribute(const Attributes& a, std::string_view name)
    {
        // The pointer leads into the event's own attributes. Null tells an absent attribute from
        // an empty one, which rows and cells need for "r".
        for (const Attribute& x : a)
            if (x.prefix.empty() && x.local == name)
                return &x.value;
        return nullptr;
    }
    static std::string_view valueOf(const Attributes& a, std::string_view name)
    {
        // Absent and empty look the same here; the number readers turn both into 0, false or "no
        // number".
        const std::string_view* v = attribute(a, name);
        return v ? *v : std::string_view();
    }
    int m_depth = 0;   // of the element open now; the root is at 1
};

// A rich text as a cell shows it: its plain "t" children and each run's
// first "t" joined, phonetic runs left out; for shared strings and inline
// strings alike.
class RichText {
public:
    // The item element opens at depth.
    void begin(int depth)
    {
        // Depths are measured from the item. With an "si" at 2, a plain "t" and a run "r" lie at 3
        // and the run's "t" at 4. A phonetic run's "t" is at 4 too, but sets no m_inRun and is
        // left out.
        m_depth = depth;
        m_text.clear();
        m_inT = m_inRun = m_runHasT = false;
    }
    // An element opens at depth (inside the item).
    void start(std::string_view local, int depth)
    {
        if (m_inT)
            m_t.interrupt();
        if (depth == m_depth + 1) {
            if (local == "t") {
                m_inT = true;
                m_tDepth = depth;
                m_t.begin();
            } else if (local == "r") {
                m_inRun = true;
                m_runHasT = false;
            }
        } else if (depth == m_depth + 2 && m_inRun && !m_runHasT && local == "t") {
            // Set at the first "t", so a second one in the same run adds nothing.
            m_runHasT = true;
            m_inT = true;
            m_tDepth = depth;
            m_t.begin();
        }
    }
    void end(int depth)
    {
        if (m_inT && depth == m_tDepth) {
            m_text += m_t.value();
            m_inT = false;
        } else if (m_inT) {
            // A child of the t element closed: the text after it is another node.
        }
        if (depth == m_depth + 1)
            m_inRun = false;
    }
    void text(std::string_view part, bool cdata, int depth)
    {
        if (m_inT && depth == m_tDepth)
            m_t.text(part, cdata);
    }
    void other(int depth)
    {
        if (m_inT && depth == m_tDepth)
            m_t.interrupt();
    }
    // Escapes are decoded after the pieces are joined.
    QString value() const { return decodeEscapes(QString::fromStdString(m_text)); }

private:
    int m_depth = 0, m_tDepth = 0;
    bool m_inT = false, m_inRun = false, m_runHasT = false;
    FirstText m_t;
    std::string m_text;
};

// The shared strings part: every "si" child of the root.
class SharedStringsWalk : public Walk {
public:
    explicit SharedStringsWalk(std::vector<QString>& out) : m_out(out) {}
    void start(std::string_view local, const Attributes&) override
    {
        // Counted up first, so every test below sees the depth of the element that opens; end()
        // counts down last for the same reason.
        ++m_depth;
        if (m_inItem)
            m_item.start(local, m_depth);
        else if (m_depth == 2 && local == "si") {
            m_inItem = true;
            m_item.begin(m_depth);
        }
    }
    void end() override
    {
        if (m_inItem) {
            m_item.end(m_depth);
            if (m_depth == 2) {
                // An empty "si" adds an empty text as well: cells name strings by position, and
                // skipping one would shift all that follow.
                m_out.push_back(m_item.value());
                m_inItem = false;
            }
        }
        --m_depth;
    }
    void text(std::string_view part, bool cdata) override
    {
        if (m_inItem)
            m_item.text(part, cdata, m_depth);
    }
    void other() override
    {
        if (m_inItem)
            m_item.other(m_depth);
    }

private:
    std::vector<QString>& m_out;
    bool m_inItem = false;
    RichText m_item;
};

// A cell as a sheet's part gives it, before it goes to a model: a text
// from the shared strings by its place there.
struct ReadCell {
    Cell cell;
    // At -1 the cell names no shared string. Otherwise cell.text is still empty and the sink looks
    // the text up or keeps the number.
    int shared = -1;           // the shared string a "s" cell names
    bool hasFormula = false;
    // This view and formulaGroup point into the walk's buffers, which the next cell reuses, so a
    // sink must copy them before cell() returns.
    std::string_view formula;  // the f element's text
    bool sharedFormula = false;
    std::string_view formulaGroup;   // its si
};

// What a sheet's pass hands on, in document order.
class SheetSink {
public:
    virtual ~SheetSink() = default;
    virtual void defaultRowHeight(double) {}
    virtual void defaultColumnWidth(double) {}
    // First and last column counted from 0, both included.
    virtual void columnWidth(int, int, double) {}
    virtual void columnStyle(int, int, int) {}
    virtual void rowHeight(int, double) {}
    virtual void rowStyle(int, int) {}
    // Cells come in the order of the document, which need not be that of the sheet, and one may
    // come twice. The sink may move the cell's contents out.
    virtual void cell(int row, int column, ReadCell& cell) = 0;
    virtual void mergedArea(const CellRange& area) = 0;
};

// One pass over a worksheet part, with the reader's rules and refusals:
// the first sheetFormatPr, cols, sheetData and mergeCells of the root; a
// refusal of each section is kept and raised after the pass in the order
// the sections were read in before (columns, rows, merged areas), so a
// part that is not well-formed is refused as such first.
class SheetWalk : public Walk {
public:
    // shared: the workbook's shared strings, or null while they are still
    // being read (highestShared then tells the largest number a cell gives).
    SheetWalk(const std::vector<QString>* shared, bool date1904, SheetSink& sink)
        : m_shared(shared), m_date1904(date1904), m_sink(sink)
    {
    }

    qsizetype highestShared = -1;

    // The first refusal of each section; empty means none. Once set, the rest of that section is
    // skipped while the pass goes on.
    QString columnsRefusal, rowsRefusal, mergeRefusal;

    // The depth chooses what an element can be: sections at 2, "col", "row" and "mergeCell" at 3,
    // "c" at 4, and "v", "f" and "is" at 5. Each level also needs its parent accepted, through
    // m_section, m_inRow or m_inCell, so the cells of a refused row or a second "sheetData" are
    // passed over.
    void start(std::string_view local, const Attributes& a) override
    {
        ++m_depth;
        if (m_captureDepth && m_depth == *m_captureDepth + 1)
            m_capture->interrupt();
        if (m_inInline)
            m_inline.start(local, m_depth);
        switch (m_depth) {
        case 2:
            m_section = None;
            if (local == "sheetFormatPr" && !m_seenFormat) {
                m_seenFormat = true;
                double value = 0;
                if (numberValue(valueOf(a, "defaultRowHeight"), &value))
                    m_sink.defaultRowHeight(value);
                // The explicit width wins; the base width is used when that is missing or no
                // number, so 10 gives 10.43.
                if (numberValue(valueOf(a, "defaultColWidth"), &value))
                    m_sink.defaultColumnWidth(value);
                else if (numberValue(valueOf(a, "baseColWidth"), &value))
                    m_sink.defaultColumnWidth(value + 0.43);
            } else if (local == "cols" && !m_seenCols) {
                m_seenCols = true;
                m_section = Columns;
            } else if (local == "sheetData" && !m_seenData) {
                m_seenData = true;
                m_section = Rows;
            } else if (local == "mergeCells" && !m_seenMerge) {
                m_seenMerge = true;
                m_section = Merge;
            }
            break;
        case 3:
            if (m_section == Columns && local == "col")
                column(a);
            else if (m_section == Rows && local == "row")
                row(a);
            else if (m_section == Merge && local == "mergeCell")
                merge(a);
            break;
        case 4:
            if (m_inRow && local == "c")
                cellStart(a);
            break;
        case 5:
            if (!m_inCell)
                break;
            if (local == "v") {
                // begin() clears the text, so a second "v" in the same cell replaces the first.
                m_v.begin();
                m_hasV = true;
                capture(m_v);
            } else if (local == "f") {
                m_f.begin();
                m_hasF = true;
                m_fShared = valueOf(a, "t") == "shared";
                m_fGroup.assign(valueOf(a, "si"));
                capture(m_f);
            } else if (local == "is") {
                m_hasInline = true;
                m_inInline = true;
                m_inline.begin(m_depth);
            }
            break;
        default:
            break;
        }
    }

    void end() override
    {
        // Runs before the depth is counted down, as the inline text must see the depth of the
        // element that closes. At 5 it is the "is" itself.
        if (m_inInline) {
            m_inline.end(m_depth);
            if (m_depth == 5)
                m_inInline = false;
        }
        if (m_captureDepth && m_depth == *m_captureDepth) {
            m_capture->interrupt();
            m_captureDepth.reset();
        }
        if (m_depth == 4 && m_inCell)
            cellEnd();
        else if (m_depth == 3 && m_inRow)
            m_inRow = false;
        else if (m_depth == 2)
            m_section = None;
        --m_depth;
    }

    void text(std::string_view part, bool cdata) override
    {
        if (m_captureDepth && m_depth == *m_captureDepth)
            m_capture->text(part, cdata);
        if (m_inInline)
            m_inline.text(part, cdata, m_depth);
    }

    void other() override
    {
        if (m_captureDepth && m_depth == *m_captureDepth)
            m_capture->interrupt();
        if (m_inInline)
            m_inline.other(m_depth);
    }

private:
    enum Section { None, Columns, Rows, Merge };

    void capture(FirstText& t)
    {
        m_capture = &t;
        m_captureDepth = m_depth;
    }

    void column(const Attributes& a)
    {
        if (!columnsRefusal.isEmpty())
            return;
        // The file counts columns from 1, the sinks from 0: min 2 and max 4 become 1 and 3. A
        // missing attribute reads as 0 and is refused.
        const int first = integerValue<int>(valueOf(a, "min")), last = integerValue<int>(valueOf(a, "max"));
        if (first < 1 || last < first || last > kMaxColumns) {
            columnsRefusal = QStringLiteral("列 %1:%2 超出工作表的列数").arg(first).arg(last);
            return;
        }
        double value = 0;
        if (numberValue(valueOf(a, "width"), &value))
            m_sink.columnWidth(first - 1, last - 1, value);
        // Style 0 is not handed on, so a sink hears just of columns with a style of their own.
        if (const int style = integerValue<int>(valueOf(a, "style")); style > 0)
            m_sink.columnStyle(first - 1, last - 1, style);
    }

    void row(const Attributes& a)
    {
        if (!rowsRefusal.isEmpty())
            return;
        // A row without "r" follows the one before it: after r="5", index 4, comes index 5. Read
        // as long long so that a number past int still fails the range test as itself.
        if (const std::string_view* r = attribute(a, "r")) {
            const long long n = integerValue<long long>(*r);
            if (n < 1 || n > kMaxRows) {
                rowsRefusal = QStringLiteral("行 %1 超出工作表的行数").arg(utf8(*r));
                return;
            }
            m_rowIndex = int(n - 1);
        } else if (++m_rowIndex >= kMaxRows) {
            rowsRefusal = QStringLiteral("行数超出工作表的行数");
            return;
        }
        double value = 0;
        if (numberValue(valueOf(a, "ht"), &value))
            m_sink.rowHeight(m_rowIndex, value);
        // The row's "s" counts only together with customFormat.
        if (booleanValue(valueOf(a, "customFormat")))
            m_sink.rowStyle(m_rowIndex, integerValue<int>(valueOf(a, "s")));
        // So that a first cell without an address becomes column 0.
        m_columnIndex = -1;
        // Set last: a refused row returns earlier, and its cells are then ignored.
        m_inRow = true;
    }

    void cellStart(const Attributes& a)
    {
        if (!rowsRefusal.isEmpty())
            return;
        // A cell with an address takes both row and column from it, even where the row differs
        // from the enclosing one. One without follows its neighbour: after "B7" comes column index
        // 2, in the enclosing row.
        m_cellRow = m_rowIndex;
        if (const std::string_view* r = attribute(a, "r")) {
            if (!cellReferenceOf(*r, &m_cellRow, &m_columnIndex)) {
                rowsRefusal = QStringLiteral("单元格地址 %1 无效或超出工作表").arg(utf8(*r));
                return;
            }
        } else if (++m_columnIndex >= kMaxColumns) {
            rowsRefusal = QStringLiteral("列数超出工作表的列数");
            return;
        }
        m_style = integerValue<int>(valueOf(a, "s"));
        m_type.assign(valueOf(a, "t"));
        // The flags are reset but the text buffers are not, so cellEnd() must ask m_hasV before it
        // trusts the value's text to be this cell's own.
        m_hasV = m_hasF = m_hasInline = m_fShared = false;
        m_inCell = true;
    }

    QString where() const { return cellReference(m_cellRow, m_columnIndex); }

    // Builds the cell once all its children are in, since the value's meaning depends on "t" and
    // the children may come in varying order. A typed cell without its value keeps the default
    // kind, yet still carries its style.
    void cellEnd()
    {
        m_inCell = false;
        if (!rowsRefusal.isEmpty())
            return;
        ReadCell read;
        Cell& cell = read.cell;
        cell.style = m_style;
        const std::string& raw = m_v.value();
        const std::string_view type = m_type;
        if (type == "s") {
            if (m_hasV) {
                bool ok = false;
                const qsizetype index = QByteArrayView(raw.data(), qsizetype(raw.size())).trimmed().toLongLong(&ok);
                // With 3 strings the numbers 0 to 2 pass. While the strings are still being read
                // there is no size to compare with; the highest number is kept instead, and
                // CompactWorkbook::load() compares it after the join.
                if (!ok || index < 0 || (m_shared && size_t(index) >= m_shared->size())) {
                    rowsRefusal = QStringLiteral("单元格 %1 的共享文字序号 %2 不存在").arg(where(), utf8(raw));
                    return;
                }
                cell.kind = CellKind::Text;
                read.shared = int(index);
                highestShared = std::max(highestShared, index);
            }
        } else if (type == "inlineStr") {
            if (m_hasInline) {
                cell.kind = CellKind::Text;
                cell.text = m_inline.value();
            }
        } else if (type == "str") {
            if (m_hasV) {
                cell.kind = CellKind::Text;
                cell.text = decodeEscapes(utf8(raw));
            }
        } else if (type == "b") {
            if (m_hasV) {
                const QByteArray b = QByteArray(raw.data(), qsizetype(raw.size())).trimmed();
                cell.kind = CellKind::Boolean;
                // Any other value counts as false rather than being refused.
                cell.number = b == "1" || b == "true" ? 1 : 0;
            }
        } else if (type == "e") {
            if (m_hasV) {
                cell.kind = CellKind::Error;
                cell.text = utf8(raw).trimmed();
            }
        } else if (type == "d") {
            if (m_hasV) {
                if (!isoDateSerial(utf8(raw).trimmed(), m_date1904, &cell.number)) {
                    rowsRefusal = QStringLiteral("单元格 %1 的日期 %2 无效").arg(where(), utf8(raw));
                    return;
                }
                cell.kind = CellKind::Number;
            }
        } else if (m_hasV && !raw.empty()) {
            // Reached for "n", no type and unknown types alike. An empty "v" was let through above
            // as a cell without a value, but text that is no number refuses the sheet.
            if (!numberValue(raw, &cell.number)) {
                rowsRefusal = QStringLiteral("单元格 %1 的数值 %2 无效").arg(where(), utf8(raw));
                return;
            }
            cell.kind = CellKind::Number;
        }
        // The value read above stays beside the formula as its stored result.
        if (m_hasF) {
            read.hasFormula = true;
            read.formula = m_f.value();
            read.sharedFormula = m_fShared;
            read.formulaGroup = m_fGroup;
        }
        // Cells without value or formula are passed on too, as their style may matter.
        m_sink.cell(m_cellRow, m_columnIndex, read);
    }

    void merge(const Attributes& a)
    {
        if (!mergeRefusal.isEmpty())
            return;
        const QString ref = utf8(valueOf(a, "ref"));
        CellRange area;
        // "B2" alone gives one part, so first and last are the same text and the area is one cell.
        // Three or more parts are refused.
        const QStringList ends = ref.split(u':');
        if (ends.size() > 2 || !parseCellReference(ends.first(), &area.firstRow, &area.firstColumn)
            || !parseCellReference(ends.last(), &area.lastRow, &area.lastColumn)) {
            mergeRefusal = QStringLiteral("合并区域 %1 无效或超出工作表").arg(ref);
            return;
        }
        // "D5:B2" is stored as B2 to D5, so an area runs from its top left to its bottom right.
        if (area.lastRow < area.firstRow)
            std::swap(area.lastRow, area.firstRow);
        if (area.lastColumn < area.firstColumn)
            std::swap(area.lastColumn, area.firstColumn);
        m_sink.mergedArea(area);
    }

    const std::vector<QString>* m_shared;
    bool m_date1904;
    SheetSink& m_sink;
    Section m_section = None;
    bool m_seenFormat = false, m_seenCols = false, m_seenData = false, m_seenMerge = false;
    bool m_inRow = false, m_inCell = false;
    int m_rowIndex = -1, m_columnIndex = -1, m_cellRow = -1;
    int m_style = 0;
    std::string m_type;
    FirstText m_v, m_f;
    bool m_hasV = false, m_hasF = false, m_hasInline = false, m_fShared = false;
    std::string m_fGroup;
    bool m_inInline = false;
    RichText m_inline;
    // Set by capture() and used only while m_captureDepth holds a value.
    FirstText* m_capture = nullptr;
    std::optional<int> m_captureDepth;
};

// The state of one load. The caller sets file and package.file, then runs loadStructure() before
// any sheet: that fills the sheet list, the date system and, unless told otherwise, the shared
// strings that readSheet() takes texts from.
struct Loader {
    QString file;
    xlsx::Package package;
    Workbook book;
    std::vector<QString> sharedStrings;

    [[noreturn]] void fail(const QString& part, const QString& reason) const
    {
        throw WorkbookLoadError(file, part, reason);
    }

    void readSharedStrings(const QString& part)
    {
        SharedStringsWalk walk(sharedStrings);
        package.walk(part, walk);
    }

    void readStyles(const QString& part)
    {
        const pugi::xml_document doc = package.parse(part);
        const pugi::xml_node root = doc.document_element();
        for (pugi::xml_node n : child(root, "numFmts").children())
            if (is(n, "numFmt"))
                book.numberFormats[n.attribute("numFmtId").as_int()] = QString::fromUtf8(n.attribute("formatCode").value());
        // A cell's style number is the position of its "xf" here, so each one adds an entry, with
        // 0 where numFmtId is missing.
        for (pugi::xml_node xf : child(root, "cellXfs").children())
            if (is(xf, "xf"))
                book.cellFormats.push_back(xf.attribute("numFmtId").as_int());
    }

    // One pass over a sheet's part into sink; its refusals raised after it.
    // Without the shared strings (read meanwhile), the largest number of
    // one that a cell names is returned, to be checked against them.
    qsizetype walkSheet(const Sheet& sheet, SheetSink& sink, bool withSharedStrings = true)
    {
        // Chart sheets and the like have no cells to give, but a damaged part among them still
        // refuses the workbook.
        if (sheet.type != SheetType::Worksheet) {
            package.parse(sheet.partName);   // checked, not read
            return -1;
        }
        SheetWalk walk(withSharedStrings ? &sharedStrings : nullptr, book.date1904, sink);
        package.walk(sheet.partName, walk);
        if (!walk.columnsRefusal.isEmpty())
            fail(sheet.partName, walk.columnsRefusal);
        if (!walk.rowsRefusal.isEmpty())
            fail(sheet.partName, walk.rowsRefusal);
        if (!walk.mergeRefusal.isEmpty())
            fail(sheet.partName, walk.mergeRefusal);
        return walk.highestShared;
    }

    // Shared formulas: the master's text, and cells that take it.
    struct Shared {
        // The master's own cell, from which the shift to each taker is measured.
        int row = -1, column = -1;
        QString formula;
    };

    // The model's sheet: every cell with its formula, the sizes.
    struct ModelSink : SheetSink {
        Sheet& sheet;
        const std::vector<QString>& shared;
        std::map<QString, Shared> masters;
        struct Taker {
            int row, column;
            QString si;
        };
        std::vector<Taker> takers;

        ModelSink(Sheet& s, const std::vector<QString>& strings) : sheet(s), shared(strings) {}
        void defaultRowHeight(double value) override { sheet.defaultRowHeight = value; }
        void defaultColumnWidth(double value) override { sheet.defaultColumnWidth = value; }
        void columnWidth(int first, int last, double width) override { sheet.columnWidths.push_back({first, last, width}); }
        void columnStyle(int first, int last, int style) override { sheet.columnStyles.push_back({first, last, style}); }
        void rowHeight(int row, double height) override { sheet.rowHeights[row] = height; }
        void rowStyle(int row, int style) override { sheet.rowStyles[row] = style; }
        void cell(int row, int column, ReadCell& read) override
        {
            Cell cell = std::move(read.cell);
            // No range check is needed: the walk was given the same strings and refused numbers
            // past their end.
            if (read.shared >= 0)
                cell.text = shared[size_t(read.shared)];
            if (read.hasFormula) {
                cell.hasFormula = true;
                cell.formula = utf8(read.formula);
                if (read.sharedFormula) {
                    const QString si = utf8(read.formulaGroup);
                    // A shared formula with text is its group's master, and the first one of a
                    // group stands. One without text takes the master's, but is noted for later as
                    // the master may follow it in the file.
                    if (!cell.formula.isEmpty())
                        masters.emplace(si, Shared{row, column, cell.formula});
                    else
                        takers.push_back({row, column, si});
                }
            }
            sheet.putCell(row, column, std::move(cell));
        }
        std::vector<CellRange> merged;
        void mergedArea(const CellRange& area) override { merged.push_back(area); }
    };

    // Takers get their formulas after the pass, when all masters are known. With "B2*C2" in D2,
    // the taker D5 lies 3 rows down and gets "B5*C5". The cells themselves are already in the
    // sheet by then.
    void readSheet(Sheet& sheet)
    {
        ModelSink sink(sheet, sharedStrings);
        walkSheet(sheet, sink);
        for (const ModelSink::Taker& t : sink.takers) {
            const auto m = sink.masters.find(t.si);
            if (m == sink.masters.end())
                continue;   // a formula still, of text the file does not give
            sheet.cellForUpdate(t.row, t.column)->formula =
                shiftFormula(m->second.formula, t.row - m->second.row, t.column - m->second.column);
        }
        sheet.mergedAreas = std::move(sink.merged);
    }

    // Everything but the sheets' cells, and the shared strings unless the
    // caller reads them itself (sharedStringsPart names them).
    QString sharedStringsPart;
    // Goes from the package to the workbook part, its relationships and the sheet list. The date
    // system is settled here, before any sheet is walked, since cells of type "d" are converted by
    // it during the pass.
    void loadStructure(bool withSharedStrings = true)
    {
        package.open(file);

        const QString workbookPart = package.officeDocument();
        const pugi::xml_document doc = package.parse(workbookPart);
        const pugi::xml_node root = doc.document_element();
        if (!is(root, "workbook"))
            fail(workbookPart, QStringLiteral("不是工作簿"));
        const QByteArray date1904 = child(root, "workbookPr").attribute("date1904").value();
        book.date1904 = date1904 == "1" || date1904 == "true";

        const xlsx::Relationships rels = package.relationships(workbookPart);
        if (const xlsx::Relationship* r = rels.byType("sharedStrings")) {
            sharedStringsPart = r->target;
            if (withSharedStrings)
                readSharedStrings(r->target);
        }
        if (const xlsx::Relationship* r = rels.byType("styles"))
            readStyles(r->target);

        for (pugi::xml_node s : child(root, "sheets").children()) {
            if (!is(s, "sheet"))
                continue;
            Sheet sheet;
            sheet.name = QString::fromUtf8(s.attribute("name").value());
            const QByteArray state = s.attribute("state").value();
            // An absent or unknown state counts as visible.
            sheet.state = state == "hidden" ? SheetState::Hidden
                          : state == "veryHidden" ? SheetState::VeryHidden : SheetState::Visible;
            const QString id = xlsx::relationshipId(s);
            // A sheet names its part through a relationship id. Without that relationship its part
            // cannot be found, so the whole workbook is refused.
            const xlsx::Relationship* r = rels.byId(id);
            if (!r)
                fail(xlsx::relationshipsPartOf(workbookPart),
                     QStringLiteral("工作表 %1 的关系 %2 不存在").arg(sheet.name, id));
            sheet.partName = r->target;
            // The kind comes from the relationship's type, as all sheets use the same element in
            // the list.
            sheet.type = r->isType("worksheet") ? SheetType::Worksheet
                         : r->isType("chartsheet") ? SheetType::Chartsheet : SheetType::Other;
            book.sheets.push_back(std::move(sheet));
        }
    }

    void load()
    {
        loadStructure();
        for (Sheet& sheet : book.sheets)
            readSheet(sheet);
    }
};

// A sheet's cells as the compact store keeps them.
struct CompactSink : SheetSink {
    // Borrowed for one pass. Sizes and row or column styles fall to the empty methods of
    // SheetSink, and cell() hands on no formula, so none of these reach the compact store.
    CompactSheet& sheet;
    explicit CompactSink(CompactSheet& s) : sheet(s) {}
    void cell(int row, int column, ReadCell& read) override { sheet.add(row, column, read.cell, read.shared); }
    void mergedArea(const CellRange& area) override { sheet.mergedAreas.push_back(area); }
};

} // namespace

// Packs a cell into a fixed-size entry: a shared string as its index, other texts and errors as an
// index into m_texts, the rest as a number. The text is moved out of the cell, so the caller must
// not use it afterwards.
void CompactSheet::add(int row, int column, Cell& cell, int shared)
{
    Entry e;
    e.row = row;
    e.column = column;
    e.style = cell.style;
    e.kind = std::uint8_t(cell.kind);
    // Tested first, as a shared cell is of kind Text too but its own text is empty.
    if (shared >= 0) {
        e.from = Entry::Shared;
        e.index = std::uint32_t(shared);
    } else if (cell.kind == CellKind::Text || cell.kind == CellKind::Error) {
        e.from = Entry::Own;
        e.index = std::uint32_t(m_texts.size());
        m_texts.push_back(std::move(cell.text));
    } else {
        e.number = cell.number;
    }
    if (m_count > 0) {
        const Entry& last = at(m_count - 1);
        // Entries must rise strictly by row, then column. B3 after C3, or B3 twice, clears the
        // flag, and finish() then puts them right.
        if (!(last.row < row || (last.row == row && last.column < column)))
            m_ordered = false;
    }
    // A full block is left alone and a new one begun, so growing a large sheet does not copy the
    // entries already stored. All blocks but the last hold exactly kBlock entries.
    if (m_count % kBlock == 0) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(kBlock);
    }
    m_blocks.back().push_back(e);
    ++m_count;
    m_columns = std::max(m_columns, column + 1);
    // The row range that cell() remembers may no longer fit.
    m_row = -1;
}

// Must run after the last add() and before any lookup, since cell() searches by halving and
// rowCount() trusts the last entry. Sheets already in order skip the sort and its second copy of
// the entries.
void CompactSheet::finish()
{
    if (!m_ordered) {
        // Out of order, or a cell given twice: the last one given stands.
        std::vector<Entry> all;
        all.reserve(m_count);
        for (const std::vector<Entry>& b : m_blocks)
            all.insert(all.end(), b.begin(), b.end());
        // Stable, so entries for one cell keep the order they came in. B1=1, A1=2, B1=3 sort to
        // A1=2, B1=1, B1=3, and the loop below leaves A1=2, B1=3.
        std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) {
            return a.row < b.row || (a.row == b.row && a.column < b.column);
        });
        m_blocks.clear();
        m_count = 0;
        for (const Entry& e : all) {
            if (m_count > 0) {
                Entry& last = m_blocks.back().back();
                if (last.row == e.row && last.column == e.column) {
                    // Entries move, but m_texts keeps its order, so the text indexes still hold.
                    last = e;
                    continue;
                }
            }
            if (m_count % kBlock == 0) {
                m_blocks.emplace_back();
                m_blocks.back().reserve(kBlock);
            }
            m_blocks.back().push_back(e);
            ++m_count;
        }
        m_ordered = true;
    }
    if (!m_blocks.empty())
        m_blocks.back().shrink_to_fit();
    m_texts.shrink_to_fit();
    m_row = -1;
}

int CompactSheet::rowCount() const
{
    // The last entry has the highest row only once the entries are in order.
    return m_count == 0 ? 0 : at(m_count - 1).row + 1;
}

const CellRange* CompactSheet::mergedAreaAt(int row, int column) const
{
    for (const CellRange& area : mergedAreas)
        if (area.contains(row, column))
            return &area;
    return nullptr;
}

bool CompactSheet::cell(int row, int column, Cell* out) const
{
    // First the row's cells, then the cell among them.
    const auto firstNotBefore = [this](size_t low, size_t high, auto before) {
        // Halves the range until it meets the first entry that "before" does not hold for; the
        // result is high when it holds for all.
        while (low < high) {
            const size_t mid = low + (high - low) / 2;
            if (before(at(mid)))
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    };
    // The range of the last row asked for is kept, so reading along a row searches for it once. As
    // this const method writes that range, one sheet must not be read from two threads at the same
    // time.
    if (row != m_row) {
        // With entries in rows 0, 0, 2, 2, 2, row 2 gives 2 to 5, while row 1 gives 2 to 2, an
        // empty range.
        m_rowFrom = firstNotBefore(0, m_count, [row](const Entry& e) { return e.row < row; });
        m_rowTo = firstNotBefore(m_rowFrom, m_count, [row](const Entry& e) { return e.row <= row; });
        m_row = row;
    }
    const size_t i = firstNotBefore(m_rowFrom, m_rowTo, [column](const Entry& e) { return e.column < column; });
    // The end is tested first: at m_rowTo lies the next row's entry or none at all.
    if (i == m_rowTo || at(i).column != column)
        return false;
    const Entry& e = at(i);
    *out = Cell();
    out->kind = CellKind(e.kind);
    out->style = e.style;
    // m_shared must be in place by now; CompactWorkbook::load() sets it after the sheets are read.
    if (e.from == Entry::Shared)
        out->text = (*m_shared)[e.index];
    else if (e.from == Entry::Own)
        out->text = m_texts[e.index];
    else
        out->number = e.number;
    return true;
}

namespace {

// The worksheets into compact sheets; the highest shared string a cell names.
qsizetype readCompactSheets(Loader& loader, CompactWorkbook& out, bool withSharedStrings)
{
    qsizetype highest = -1;
    for (const Sheet& sheet : loader.book.sheets) {
        CompactSheet compact;
        compact.name = sheet.name;
        CompactSink sink(compact);
        // Other kinds of sheet are walked for their checks but add no compact sheet, so positions
        // in worksheets can differ from those in book.sheets.
        highest = std::max(highest, loader.walkSheet(sheet, sink, withSharedStrings));
        if (sheet.type != SheetType::Worksheet)
            continue;
        compact.finish();
        out.worksheets.push_back(std::move(compact));
    }
    return highest;
}

} // namespace

// Tries the fast way first, with strings and sheets read side by side. If that meets a
// WorkbookLoadError, a failure in the strings or a number past their end, all of it is dropped and
// read again in order. The second reading then either raises the proper refusal or gives the
// result.
CompactWorkbook CompactWorkbook::load(const QString& file)
{
    CompactWorkbook out;
    Loader loader;
    loader.file = file;
    loader.package.file = file;
    bool sound = false;
    try {
        loader.loadStructure(false);
        // The shared strings on a thread of their own while the sheets are
        // read: a cell names one by its number, checked once both are done.
        std::exception_ptr stringsFailed;
        std::thread strings;
        if (!loader.sharedStringsPart.isEmpty())
            strings = std::thread([&] {
                try {
                    // Has a package of its own, so the two threads share no zip reader. The main
                    // thread leaves loader.sharedStrings alone until the join.
                    Loader own;
                    own.file = file;
                    own.package.file = file;
                    own.package.open(file);
                    own.readSharedStrings(loader.sharedStringsPart);
                    loader.sharedStrings = std::move(own.sharedStrings);
                } catch (...) {
                    // An exception leaving a thread would end the program; here it just marks the
                    // fast way as failed.
                    stringsFailed = std::current_exception();
                }
            });
        qsizetype highest = -1;
        try {
            highest = readCompactSheets(loader, out, false);
        } catch (...) {
            // The thread uses locals of this block, and destroying it unjoined would end the
            // program, so it is joined before the exception goes on.
            if (strings.joinable())
                strings.join();
            throw;
        }
        if (strings.joinable())
            strings.join();
        // With 5 strings a highest number of 4 is sound and 5 is not. When no cell names a string,
        // -1 passes even with no strings at all.
        sound = !stringsFailed && highest < qsizetype(loader.sharedStrings.size());
    } catch (const WorkbookLoadError&) {
        sound = false;
    }
    if (!sound) {
        // Something is refused: read again part after part, so the refusal
        // is the one reading in order meets first.
        out = CompactWorkbook();
        // A fresh loader, as the first may be left half filled. This time the strings come first
        // and each cell is checked against them.
        Loader again;
        again.file = file;
        again.package.file = file;
        again.loadStructure();
        readCompactSheets(again, out, true);
        loader.sharedStrings = std::move(again.sharedStrings);
        loader.book = std::move(again.book);
    }
    // All sheets share one unchanging list, which lives as long as the last sheet that holds it,
    // even apart from the workbook.
    const auto shared = std::make_shared<const std::vector<QString>>(std::move(loader.sharedStrings));
    for (CompactSheet& sheet : out.worksheets)
        sheet.m_shared = shared;
    out.book = std::move(loader.book);
    return out;
}

// Takes the book by value and empties its worksheets one by one as their cells move to the compact
// store, so the full and the compact form are not both held to the end. Other kinds of sheet stay
// as they are.
CompactWorkbook CompactWorkbook::fromWorkbook(Workbook book)
{
    CompactWorkbook out;
    for (Sheet& sheet : book.sheets) {
        if (sheet.type != SheetType::Worksheet)
            continue;
        CompactSheet compact;
        compact.name = sheet.name;
        compact.mergedAreas = sheet.mergedAreas;
        sheet.forEachCell([&](int row, int column, const Cell& cell) {
            Cell c;
            c.kind = cell.kind;
            c.style = cell.style;
            c.number = cell.number;
            c.text = cell.text;   // the formula stays behind, as the compact store keeps none
            // The model holds its texts resolved, so -1 stores each one as the sheet's own.
            compact.add(row, column, c, -1);
        });
        compact.finish();
        compact.m_shared = std::make_shared<const std::vector<QString>>();
        out.worksheets.push_back(std::move(compact));
        // The sheet as the package's structure gives it: no cells.
        Sheet bare;
        bare.name = sheet.name;
        bare.state = sheet.state;
        bare.type = sheet.type;
        bare.partName = sheet.partName;
        // Replaced only after the cells and merged areas have been copied out.
        sheet = std::move(bare);
    }
    out.book = std::move(book);
    return out;
}

const CompactSheet* CompactWorkbook::worksheet(int index) const
{
    // The index counts worksheets alone, not all sheets of the book; one out of range gives null.
    return index >= 0 && size_t(index) < worksheets.size() ? &worksheets[size_t(index)] : nullptr;
}

Workbook XlsxReader::load(const QString& file)
{
    Loader loader;
    loader.file = file;
    loader.package.file = file;
    loader.load();
    // book is a member of a local, which a plain return would copy.
    return std::move(loader.book);
}

} // namespace workbook
