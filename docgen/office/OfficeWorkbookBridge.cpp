/*
 * Moves workbooks between files, the office process and the in-memory model. Conversions, stores
 * and recalculation all run through storeThrough, which opens the source read-only, works on the
 * open document and swaps the saved result into place only at the end. Reading into the model
 * starts at loadWorkbook, which picks a reader by the file's first bytes, and falls to
 * readWorkbook, whose single office answer sheetFrom turns into sheets. The passes of sheetFrom
 * build on one another, so their order matters: values, formulas, errors, Booleans, formats,
 * merges.
 */
#include "docgen/office/OfficeWorkbookBridge.h"

#include "common/workbook/NumberFormat.h"
#include "common/workbook/XlsReader.h"
#include "common/workbook/XlsxReader.h"
#include "docgen/office/OfficeSurface.h"
#include "platform/FileReplace.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>


namespace docgen::office {

namespace {

// The office's own filter names, handed to save_as as they stand, so the spelling must stay exact.
const QString kXlsxFilter = QStringLiteral("Calc MS Excel 2007 XML");
const QString kXlsFilter = QStringLiteral("MS Excel 97");

QString key(const char* k) { return QString::fromLatin1(k); }

// The document closes on every road out, a failed request's included.
struct OpenBook {
    OfficeDocument doc;
    explicit OpenBook(OfficeInstance& office, const QString& file)
        : doc(OfficeApp(&office).DocumentsOpen(file, true))
    {
    }
    ~OpenBook()
    {
        // An exception must not leave a destructor: while a failed request is already unwinding
        // the stack, a second one would end the program.
        try {
            doc.Close();
        } catch (const OfficeError&) {
            // An office that failed was ended with its request.
        }
    }
};

} // namespace

void OfficeWorkbookBridge::storeThrough(const QString& source, const QString& target, const QString& filter,
                                        Conversion how)
{
    if (!QFileInfo(source).isFile())
        throw OfficeError(("no workbook at " + source).toStdString());
    // Opened before the office is asked for anything, so a target that cannot be written fails
    // early. Declared before the book, the guard also outlives it. The result goes to a temporary
    // file until commit, which is why source and target may be the same path, as calculateAll
    // passes them.
    platform::ReplaceGuard out(target, 0600);
    if (!out.isOpen())
        throw OfficeError(out.errorString().toStdString());
    OpenBook book(m_office, source);
    if (how.dropHiddenSheets) {
        const QJsonArray sheets = book.doc.call(key("sheets")).toArray();
        // From the last sheet down, because a deletion shifts the indexes after it: with sheets 1
        // and 3 hidden, 3 goes first and 1 still means the same sheet.
        for (int i = int(sheets.size()) - 1; i >= 0; --i)
            if (!sheets.at(i).toObject().value(key("visible")).toBool())
                book.doc.call(key("delete_sheet"), {{key("sheet"), i}});
    }
    // After the deletions, so the stored results are those of the sheets that remain.
    if (how.recalculate)
        book.doc.call(key("calculate_all"));
    book.doc.call(key("save_as"), {{key("file"), out.tempFile()}, {key("filter"), filter}});
    if (!out.commit())
        throw OfficeError(out.errorString().toStdString());
}

void OfficeWorkbookBridge::toWorkingXlsx(const QString& source, const QString& target, Conversion how)
{
    ++m_conversions;
    storeThrough(source, target, kXlsxFilter, how);
}

void OfficeWorkbookBridge::storeWorkbook(const QString& workingXlsx, const QString& target)
{
    // Lower-cased, so "BID.XLS" is taken as xls. The check comes before storeThrough, so a refused
    // target costs no office work.
    const QString ext = QFileInfo(target).suffix().toLower();
    if (ext != u"xls" && ext != u"xlsx")
        throw OfficeError(("a workbook is stored as .xls or .xlsx, not as " + target).toStdString());
    storeThrough(workingXlsx, target, ext == u"xls" ? kXlsFilter : kXlsxFilter, {});
}

void OfficeWorkbookBridge::calculateAll(const QString& file)
{
    const QString ext = QFileInfo(file).suffix().toLower();
    // Source and target are the same file; the last argument keeps hidden sheets (false) and
    // recalculates (true).
    storeThrough(file, file, ext == u"xls" ? kXlsFilter : kXlsxFilter, {false, true});
}

QList<OfficeSheetValues> OfficeWorkbookBridge::sheetValues(const QString& file, bool calculate)
{
    // The book is read-only and closed without saving, so a recalculation here shows in the
    // returned values but not in the file.
    OpenBook book(m_office, file);
    if (calculate)
        book.doc.call(key("calculate_all"));
    QList<OfficeSheetValues> out;
    for (const QJsonValue& s : book.doc.call(key("sheet_values")).toArray()) {
        const QJsonObject o = s.toObject();
        OfficeSheetValues sheet;
        sheet.name = o.value(key("name")).toString();
        sheet.visible = o.value(key("visible")).toBool();
        for (const QJsonValue& c : o.value(key("cells")).toArray()) {
            const QJsonArray a = c.toArray();
            sheet.cells.append({a.at(0).toInt(), a.at(1).toInt(), a.at(2).toString()});
        }
        out.append(sheet);
    }
    return out;
}

} // namespace docgen::office

namespace docgen::office {

namespace {

// [firstRow, firstColumn, lastRow, lastColumn] as the bridge sends a range.
bool rangeOf(const QJsonValue& v, ::workbook::CellRange* out)
{
    // Both ends are inclusive and 0-based: [0,0,2,1] covers rows 0 to 2 and columns 0 to 1, six
    // cells. On false, out may already hold the rejected numbers, so callers use it only after
    // true.
    const QJsonArray a = v.toArray();
    if (a.size() != 4)
        return false;
    *out = {a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt()};
    return out->firstRow >= 0 && out->firstColumn >= 0 && out->lastRow >= out->firstRow
           && out->lastColumn >= out->firstColumn && out->lastRow < ::workbook::kMaxRows
           && out->lastColumn < ::workbook::kMaxColumns;
}

// Calls f(cell) for every cell of the range that holds something.
template <typename F>
void eachPresent(::workbook::Sheet& sheet, const ::workbook::CellRange& r, F&& f)
{
    // Absent cells are passed over, not created, so a format laid over a wide range does not
    // enlarge the sheet.
    for (int row = r.firstRow; row <= r.lastRow; ++row)
        for (int column = r.firstColumn; column <= r.lastColumn; ++column)
            if (::workbook::Cell* c = sheet.cellForUpdate(row, column))
                f(*c);
}

::workbook::Sheet sheetFrom(const QJsonObject& o, ::workbook::Workbook& book)
{
    using namespace ::workbook;
    Sheet sheet;
    sheet.name = o.value(key("name")).toString();
    sheet.state = o.value(key("visible")).toBool(true) ? SheetState::Visible : SheetState::Hidden;
    // The array position is the cell position: data[2][1] is row 2, column 1. Nulls and empty
    // strings leave no cell but still hold their place, so later values do not shift.
    const QJsonArray data = o.value(key("data")).toArray();
    if (data.size() > kMaxRows)
        throw OfficeError("the office sent more rows than a sheet holds");
    for (int row = 0; row < int(data.size()); ++row) {
        const QJsonArray values = data.at(row).toArray();
        if (values.size() > kMaxColumns)
            throw OfficeError("the office sent more columns than a sheet holds");
        for (int column = 0; column < int(values.size()); ++column) {
            const QJsonValue v = values.at(column);
            Cell cell;
            if (v.isDouble()) {
                cell.kind = CellKind::Number;
                cell.number = ::workbook::storedNumber(v.toDouble());
            } else if (v.isString() && !v.toString().isEmpty()) {
                cell.kind = CellKind::Text;
                cell.text = v.toString();
            } else {
                continue;
            }
            sheet.appendCell(row, column, std::move(cell));
        }
    }
    CellRange r;
    for (const QJsonValue& f : o.value(key("formulas")).toArray()) {
        if (!rangeOf(f, &r))
            continue;
        for (int row = r.firstRow; row <= r.lastRow; ++row)
            for (int column = r.firstColumn; column <= r.lastColumn; ++column) {
                // The data pass skipped empty results, so the cell is made here; without it the
                // dereference below would meet a null pointer.
                if (!sheet.cell(row, column))
                    sheet.putCell(row, column, Cell());   // a formula with an empty result
                sheet.cellForUpdate(row, column)->hasFormula = true;
            }
    }
    for (const QJsonValue& e : o.value(key("errors")).toArray()) {
        const QJsonArray a = e.toArray();
        // A missing coordinate becomes -1 and the entry is skipped, rather than landing on row 0
        // or column 0.
        const int row = a.at(0).toInt(-1), column = a.at(1).toInt(-1);
        if (row < 0 || column < 0 || row >= kMaxRows || column >= kMaxColumns)
            continue;
        if (!sheet.cell(row, column))
            sheet.putCell(row, column, Cell());
        Cell& c = *sheet.cellForUpdate(row, column);
        // Replaces whatever kind the data pass gave the cell. The Boolean passes below change
        // Number cells only, so an error stays an error.
        c.kind = CellKind::Error;
        c.text = a.at(2).toString();
    }
    // Booleans arrive as numbers in the data. Only 0 and 1 are turned; a 5 under a logical format
    // stays a number.
    auto toBoolean = [](Cell& c) {
        if (c.kind == CellKind::Number && (c.number == 0 || c.number == 1))
            c.kind = CellKind::Boolean;
    };
    for (const QJsonValue& l : o.value(key("booleans")).toArray()) {
        const QJsonArray a = l.toArray();
        if (Cell* c = sheet.cellForUpdate(a.at(0).toInt(-1), a.at(1).toInt(-1)))
            toBoolean(*c);
    }
    for (const QJsonValue& fv : o.value(key("formats")).toArray()) {
        const QJsonObject f = fv.toObject();
        // One style per format code, under the ids a file gives its own formats.
        const QString code = f.value(key("code")).toString();
        // The book is shared by its sheets, so a code met on an earlier sheet finds its style
        // again. As codes are added only when not found, at most one style matches.
        int style = -1;
        for (size_t i = 0; i < book.cellFormats.size(); ++i)
            if (const auto it = book.numberFormats.find(book.cellFormats[i]);
                it != book.numberFormats.end() && it->second == code)
                style = int(i);
        if (style < 0) {
            // Ids and styles grow together: after the style 0 that readWorkbook adds, the first
            // code gets id 164 and style 1, the second id 165 and style 2.
            const int id = 164 + int(book.numberFormats.size());
            book.numberFormats[id] = code;
            style = int(book.cellFormats.size());
            book.cellFormats.push_back(id);
        }
        const bool logical = f.value(key("logical")).toBool();
        for (const QJsonValue& rv : f.value(key("ranges")).toArray())
            if (rangeOf(rv, &r))
                eachPresent(sheet, r, [&](Cell& c) {
                    c.style = style;
                    if (logical)
                        toBoolean(c);
                });
    }
    for (const QJsonValue& m : o.value(key("merges")).toArray())
        if (rangeOf(m, &r)) {
            // For a merge [0,0,1,2] with only its first cell filled, an empty cell is put at row
            // 1, column 2. This runs after the formats, so that cell takes no style from them.
            sheet.mergedAreas.push_back(r);
            // The area's covered cells belong to the used area.
            if (!sheet.cell(r.lastRow, r.lastColumn))
                sheet.putCell(r.lastRow, r.lastColumn, Cell());
        }
    return sheet;
}

} // namespace

::workbook::Workbook OfficeWorkbookBridge::readWorkbook(const QString& file)
{
    if (!QFileInfo(file).isFile())
        throw OfficeError(("no workbook at " + file).toStdString());
    // Cleared before the request, so a request that fails leaves zeros and not the times of an
    // earlier read.
    m_lastRead = {};
    QElapsedTimer clock;
    clock.start();
    ::workbook::Workbook out;
    // Opened read-only, read and closed in one request (inside the office
    // where it runs our Python): the open, the values and the close are
    // the request's time.
    const QJsonObject data =
        m_office.call(key("book_data"), {{key("file"), QFileInfo(file).absoluteFilePath()}}).toObject();
    // restart returns the elapsed time and starts again from zero, so build below does not include
    // data.
    m_lastRead.data = clock.restart();
    out.date1904 = data.value(key("date1904")).toBool();
    // Must precede the sheets: sheetFrom numbers its new styles from the size of this list, and
    // index 0 has to stay General.
    out.cellFormats.push_back(0);   // style 0: General
    for (const QJsonValue& s : data.value(key("sheets")).toArray())
        out.sheets.push_back(sheetFrom(s.toObject(), out));
    m_lastRead.build = clock.restart();
    return out;
}

::workbook::Workbook OfficeWorkbookBridge::loadWorkbook(const QString& file)
{
    QFile probe(file);
    // Eight bytes cover both signatures, the zip one and the longer compound-file one. A file that
    // cannot be opened gives an empty head, matches neither and ends in readWorkbook, which raises
    // OfficeError when it is missing.
    const QByteArray head = probe.open(QIODevice::ReadOnly) ? probe.read(8) : QByteArray();
    probe.close();
    if (head.startsWith("PK\x03\x04"))
        return ::workbook::XlsxReader::load(file);
    // Only XlsUnreadable falls through to the office; another exception from either reader reaches
    // the caller.
    if (::workbook::XlsReader::isCompoundFile(head)) {
        try {
            return ::workbook::XlsReader::load(file);
        } catch (const ::workbook::XlsUnreadable&) {
            // the office reads what our reader does not take
        }
    }
    return readWorkbook(file);
}

} // namespace docgen::office
