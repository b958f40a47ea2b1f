#include "common/workbook/XlsxReader.h"

#include "common/workbook/XlsxParts.h"
#include "common/zip/ZipArchive.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <pugixml.hpp>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace workbook {

WorkbookLoadError::WorkbookLoadError(const QString& file, const QString& part, const QString& reason)
    : std::runtime_error((part + QStringLiteral(": ") + reason).toStdString())
    , m_file(file)
    , m_part(part)
    , m_reason(reason)
{
}

QString WorkbookLoadError::message() const
{
    return QStringLiteral("工作簿 %1 的 %2 读不出：%3").arg(QFileInfo(m_file).fileName(), m_part, m_reason);
}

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

QString shiftFormula(const QString& formula, int rows, int columns)
{
    QString out;
    out.reserve(formula.size() + 8);
    auto identifier = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'$'; };
    for (qsizetype i = 0; i < formula.size();) {
        const QChar c = formula.at(i);
        if (c == u'"') {   // a string literal ("" inside stands for one quote)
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
            const qsizetype j = formula.indexOf(u'\'', i + 1);
            const qsizetype end = j < 0 ? formula.size() : j + 1;
            out += formula.mid(i, end - i);
            i = end;
            continue;
        }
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
            const bool reference = letters >= 1 && letters <= 3 && j > digitsFrom
                                   && (j == formula.size() || (!identifier(formula.at(j)) && formula.at(j) != u'('));
            int row = 0, column = 0;
            if (reference
                && parseCellReference(QString(formula.mid(lettersFrom, letters) + formula.mid(digitsFrom, j - digitsFrom)),
                                      &row, &column)) {
                if (!absRow)
                    row += rows;
                if (!absColumn)
                    column += columns;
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
    if (!t.isValid()) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        if (!d.isValid())
            return false;
        t = QDateTime(d, QTime(0, 0), Qt::UTC);
    }
    t.setTimeSpec(Qt::UTC);   // a wall-clock time, read as it stands
    const QDateTime epoch(date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    double days = double(epoch.msecsTo(t)) / 86400000.0;
    if (!date1904 && days < 61)   // the 1900 system counts a 29 February that never was
        days -= 1;
    *serial = days;
    return true;
}

QString itemText(const pugi::xml_node& item)
{
    // A plain text, or rich-text runs joined; phonetic runs are not part of it.
    QString text;
    for (pugi::xml_node n : item.children()) {
        if (is(n, "t"))
            text += QString::fromUtf8(n.child_value());
        else if (is(n, "r"))
            text += QString::fromUtf8(child(n, "t").child_value());
    }
    return decodeEscapes(text);
}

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
        const pugi::xml_document doc = package.parse(part);
        const pugi::xml_node sst = doc.document_element();
        for (pugi::xml_node si : sst.children())
            if (is(si, "si"))
                sharedStrings.push_back(itemText(si));
    }

    void readStyles(const QString& part)
    {
        const pugi::xml_document doc = package.parse(part);
        const pugi::xml_node root = doc.document_element();
        for (pugi::xml_node n : child(root, "numFmts").children())
            if (is(n, "numFmt"))
                book.numberFormats[n.attribute("numFmtId").as_int()] = QString::fromUtf8(n.attribute("formatCode").value());
        for (pugi::xml_node xf : child(root, "cellXfs").children())
            if (is(xf, "xf"))
                book.cellFormats.push_back(xf.attribute("numFmtId").as_int());
    }

    // Shared formulas: the master's text, and cells that take it.
    struct Shared {
        int row = -1, column = -1;
        QString formula;
    };

    // A cell or row value: "inf" and "nan" are no cell values.
    static bool number(const char* text, double* value)
    {
        bool ok = false;
        *value = QByteArray::fromRawData(text, qsizetype(std::strlen(text))).trimmed().toDouble(&ok);
        return ok && std::isfinite(*value);
    }

    // A cell that takes a shared formula of another.
    struct Taker {
        int row, column;
        QString si;
    };
    struct SharedFormulas {
        std::map<QString, Shared> masters;
        std::vector<Taker> takers;
    };

    void readSheet(Sheet& sheet)
    {
        const QString& part = sheet.partName;
        const pugi::xml_document doc = package.parse(part);
        const pugi::xml_node root = doc.document_element();
        if (sheet.type != SheetType::Worksheet)
            return;
        readSheetFormat(sheet, root);
        SharedFormulas shared;
        int rowIndex = -1;
        for (pugi::xml_node row : child(root, "sheetData").children())
            if (is(row, "row"))
                readRow(sheet, row, rowIndex, shared);
        for (const Taker& t : shared.takers) {
            const auto m = shared.masters.find(t.si);
            if (m == shared.masters.end())
                continue;   // a formula still, of text the file does not give
            sheet.cellForUpdate(t.row, t.column)->formula =
                shiftFormula(m->second.formula, t.row - m->second.row, t.column - m->second.column);
        }
        readMergedAreas(sheet, root);
    }

    // The default sizes, the column widths and styles.
    void readSheetFormat(Sheet& sheet, const pugi::xml_node& root)
    {
        const pugi::xml_node format = child(root, "sheetFormatPr");
        double value = 0;
        if (number(format.attribute("defaultRowHeight").value(), &value))
            sheet.defaultRowHeight = value;
        if (number(format.attribute("defaultColWidth").value(), &value))
            sheet.defaultColumnWidth = value;
        else if (number(format.attribute("baseColWidth").value(), &value))
            sheet.defaultColumnWidth = value + 0.43;
        for (pugi::xml_node col : child(root, "cols").children()) {
            if (!is(col, "col"))
                continue;
            const int first = col.attribute("min").as_int(), last = col.attribute("max").as_int();
            if (first < 1 || last < first || last > kMaxColumns)
                fail(sheet.partName, QStringLiteral("列 %1:%2 超出工作表的列数").arg(first).arg(last));
            if (number(col.attribute("width").value(), &value))
                sheet.columnWidths.push_back({first - 1, last - 1, value});
            if (const int style = col.attribute("style").as_int(); style > 0)
                sheet.columnStyles.push_back({first - 1, last - 1, style});
        }
    }

    void readRow(Sheet& sheet, const pugi::xml_node& row, int& rowIndex, SharedFormulas& shared)
    {
        const QString& part = sheet.partName;
        if (pugi::xml_attribute r = row.attribute("r")) {
            const long long n = r.as_llong();
            if (n < 1 || n > kMaxRows)
                fail(part, QStringLiteral("行 %1 超出工作表的行数").arg(QString::fromUtf8(r.value())));
            rowIndex = int(n - 1);
        } else {
            ++rowIndex;
            if (rowIndex >= kMaxRows)
                fail(part, QStringLiteral("行数超出工作表的行数"));
        }
        double value = 0;
        if (number(row.attribute("ht").value(), &value))
            sheet.rowHeights[rowIndex] = value;
        if (row.attribute("customFormat").as_bool())
            sheet.rowStyles[rowIndex] = row.attribute("s").as_int();
        int columnIndex = -1;
        for (pugi::xml_node c : row.children()) {
            if (!is(c, "c"))
                continue;
            int cellRow = rowIndex;
            if (pugi::xml_attribute r = c.attribute("r")) {
                if (!parseCellReference(QString::fromUtf8(r.value()), &cellRow, &columnIndex))
                    fail(part, QStringLiteral("单元格地址 %1 无效或超出工作表").arg(QString::fromUtf8(r.value())));
            } else if (++columnIndex >= kMaxColumns) {
                fail(part, QStringLiteral("列数超出工作表的列数"));
            }
            sheet.putCell(cellRow, columnIndex, readCell(part, c, cellRow, columnIndex, shared));
        }
    }

    Cell readCell(const QString& part, const pugi::xml_node& c, int cellRow, int columnIndex, SharedFormulas& shared)
    {
        Cell cell;
        cell.style = c.attribute("s").as_int();
        const char* type = c.attribute("t").value();
        pugi::xml_node v, f, inlineText;
        for (pugi::xml_node n : c.children()) {
            if (is(n, "v")) v = n;
            else if (is(n, "f")) f = n;
            else if (is(n, "is")) inlineText = n;
        }
        const char* raw = v.child_value();
        const QString where = cellReference(cellRow, columnIndex);
        if (!std::strcmp(type, "s")) {
            if (v) {
                bool ok = false;
                const qsizetype index = QByteArray(raw).trimmed().toLongLong(&ok);
                if (!ok || index < 0 || size_t(index) >= sharedStrings.size())
                    fail(part, QStringLiteral("单元格 %1 的共享文字序号 %2 不存在").arg(where, QString::fromUtf8(raw)));
                cell.kind = CellKind::Text;
                cell.text = sharedStrings[size_t(index)];
            }
        } else if (!std::strcmp(type, "inlineStr")) {
            if (inlineText) {
                cell.kind = CellKind::Text;
                cell.text = itemText(inlineText);
            }
        } else if (!std::strcmp(type, "str")) {
            if (v) {
                cell.kind = CellKind::Text;
                cell.text = decodeEscapes(QString::fromUtf8(raw));
            }
        } else if (!std::strcmp(type, "b")) {
            if (v) {
                cell.kind = CellKind::Boolean;
                cell.number = QByteArray(raw).trimmed() == "1" || QByteArray(raw).trimmed() == "true" ? 1 : 0;
            }
        } else if (!std::strcmp(type, "e")) {
            if (v) {
                cell.kind = CellKind::Error;
                cell.text = QString::fromUtf8(raw).trimmed();
            }
        } else if (!std::strcmp(type, "d")) {
            if (v) {
                if (!isoDateSerial(QString::fromUtf8(raw).trimmed(), book.date1904, &cell.number))
                    fail(part, QStringLiteral("单元格 %1 的日期 %2 无效").arg(where, QString::fromUtf8(raw)));
                cell.kind = CellKind::Number;
            }
        } else if (v && *raw) {
            if (!number(raw, &cell.number))
                fail(part, QStringLiteral("单元格 %1 的数值 %2 无效").arg(where, QString::fromUtf8(raw)));
            cell.kind = CellKind::Number;
        }
        if (f) {
            cell.hasFormula = true;
            cell.formula = QString::fromUtf8(f.child_value());
            if (!std::strcmp(f.attribute("t").value(), "shared")) {
                const QString si = QString::fromUtf8(f.attribute("si").value());
                if (!cell.formula.isEmpty())
                    shared.masters.emplace(si, Shared{cellRow, columnIndex, cell.formula});
                else
                    shared.takers.push_back({cellRow, columnIndex, si});
            }
        }
        return cell;
    }

    void readMergedAreas(Sheet& sheet, const pugi::xml_node& root)
    {
        for (pugi::xml_node m : child(root, "mergeCells").children()) {
            if (!is(m, "mergeCell"))
                continue;
            const QString ref = QString::fromUtf8(m.attribute("ref").value());
            CellRange area;
            const QStringList ends = ref.split(u':');
            if (ends.size() > 2 || !parseCellReference(ends.first(), &area.firstRow, &area.firstColumn)
                || !parseCellReference(ends.last(), &area.lastRow, &area.lastColumn))
                fail(sheet.partName, QStringLiteral("合并区域 %1 无效或超出工作表").arg(ref));
            if (area.lastRow < area.firstRow)
                std::swap(area.lastRow, area.firstRow);
            if (area.lastColumn < area.firstColumn)
                std::swap(area.lastColumn, area.firstColumn);
            sheet.mergedAreas.push_back(area);
        }
    }

    void load()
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
        if (const xlsx::Relationship* r = rels.byType("sharedStrings"))
            readSharedStrings(r->target);
        if (const xlsx::Relationship* r = rels.byType("styles"))
            readStyles(r->target);

        for (pugi::xml_node s : child(root, "sheets").children()) {
            if (!is(s, "sheet"))
                continue;
            Sheet sheet;
            sheet.name = QString::fromUtf8(s.attribute("name").value());
            const QByteArray state = s.attribute("state").value();
            sheet.state = state == "hidden" ? SheetState::Hidden
                          : state == "veryHidden" ? SheetState::VeryHidden : SheetState::Visible;
            const QString id = xlsx::relationshipId(s);
            const xlsx::Relationship* r = rels.byId(id);
            if (!r)
                fail(xlsx::relationshipsPartOf(workbookPart),
                     QStringLiteral("工作表 %1 的关系 %2 不存在").arg(sheet.name, id));
            sheet.partName = r->target;
            sheet.type = r->isType("worksheet") ? SheetType::Worksheet
                         : r->isType("chartsheet") ? SheetType::Chartsheet : SheetType::Other;
            book.sheets.push_back(std::move(sheet));
        }
        for (Sheet& sheet : book.sheets)
            readSheet(sheet);
    }
};

} // namespace

Workbook XlsxReader::load(const QString& file)
{
    Loader loader;
    loader.file = file;
    loader.package.file = file;
    loader.load();
    return std::move(loader.book);
}

} // namespace workbook
