/*
 * Saves edited cells by patching the source package and not by writing a new workbook. For each
 * sheet with edits, save parses its XML, lets SheetEditor rewrite just the edited cells in the
 * tree, and keeps the new bytes in a map of replaced parts. If anything changed, dropCalcChain
 * takes the calculation chain out as well. Only then does copyPackage write the target from the
 * source, the replaced parts and the removed ones, so a sheet that fails earlier leaves the target
 * untouched.
 */
#include "common/workbook/XlsxCellWriter.h"

#include "common/workbook/XlsxParts.h"
#include "common/workbook/XlsxReader.h"

#include <QLocale>
#include <QMap>

#include <cmath>
#include <cstring>
#include <map>

namespace workbook {

namespace {

using xlsx::child;
using xlsx::is;

// Collects what pugixml writes; the output may arrive in several pieces, so each is appended.
struct ByteWriter : pugi::xml_writer {
    QByteArray bytes;
    void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), qsizetype(size)); }
};

QByteArray serialise(const pugi::xml_document& doc)
{
    ByteWriter w;
    // Raw format adds no indentation or line breaks. The declaration flag only stops pugixml from
    // adding a default one; a declaration node in the tree is still written.
    doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return w.bytes;
}

// A text as an inline string may hold: characters XML cannot carry, and an
// underscore that would read as an escape, written as `_xHHHH_`.
QString escapeText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A CR would come back as LF: XML reads line ends as LF.
        const bool control = c.unicode() < 0x20 && c != u'\t' && c != u'\n';
        // The text "_x0041_" would be read back as "A", so its first underscore becomes "_x005F_"
        // and the rest follows unchanged. The four characters between are not tested for hex
        // digits: escaping one underscore too many still reads back as the same text.
        const bool escapeLike = c == u'_' && i + 6 < text.size() && text.at(i + 1) == u'x' && text.at(i + 6) == u'_';
        // A carriage return, for example, is written as "_x000D_", with the code padded to four
        // digits.
        if (control || escapeLike || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
            out += QStringLiteral("_x") + QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper()
                   + QLatin1Char('_');
        else
            out += c;
    }
    return out;
}

// Edits one worksheet's tree in place. The maps hold handles into the document, so it must outlive
// the editor, and each new row or cell has to be entered in them to keep later insertions in
// order.
class SheetEditor {
public:
    SheetEditor(pugi::xml_node root) : m_root(root)
    {
        const char* name = root.name();
        const char* colon = std::strchr(name, ':');
        // Keeps the colon: a root named "x:worksheet" gives "x:". New elements need the same
        // prefix to be in the sheet's namespace.
        if (colon)
            m_prefix = QByteArray(name, colon - name + 1);
    }

    void apply(const Sheet& sheet)
    {
        pugi::xml_node data = sheetData();
        // Must come first: cellNode and unshare find rows, cells and formula groups only through
        // these maps.
        indexRows(data);
        for (const auto& [row, column] : sheet.edited()) {
            pugi::xml_node c = cellNode(data, row, column);
            const Cell* cell = sheet.cell(row, column);
            // An edited position without a cell is one that was cleared. It is written as an empty
            // cell, so its element and format stay.
            write(c, cell ? *cell : Cell());
        }
    }

private:
    // The result is a temporary, so its constData may be used only within the same expression.
    QByteArray name(const char* local) const { return m_prefix + local; }

    pugi::xml_node sheetData()
    {
        if (pugi::xml_node d = child(m_root, "sheetData"))
            return d;
        // It follows these, when present; anything else follows it.
        pugi::xml_node after;
        // The names are in the order the schema sets, so the last one found is the right
        // neighbour. With none present, sheetData becomes the first child.
        for (const char* before : {"sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols"})
            if (pugi::xml_node n = child(m_root, before))
                after = n;
        return after ? m_root.insert_child_after(name("sheetData").constData(), after)
                     : m_root.prepend_child(name("sheetData").constData());
    }

    void indexRows(pugi::xml_node data)
    {
        int index = -1;
        for (pugi::xml_node row : data.children()) {
            if (!is(row, "row"))
                continue;
            // The attribute counts from 1 and the map from 0: r="5" gives 4, and a following row
            // without the attribute gets 5.
            index = row.attribute("r") ? row.attribute("r").as_int() - 1 : index + 1;
            m_rows[index] = row;
            int column = -1;
            for (pugi::xml_node c : row.children()) {
                if (!is(c, "c"))
                    continue;
                int r = 0;
                // A cell without a usable reference stands right of the one before. The row always
                // comes from the enclosing element, and the one parsed into r is not used.
                if (!c.attribute("r") || !parseCellReference(QString::fromUtf8(c.attribute("r").value()), &r, &column))
                    ++column;
                m_cells[{index, column}] = c;
                pugi::xml_node f = child(c, "f");
                // Groups the cells of a shared formula by their index, the cell with the formula
                // text included, for unshare.
                if (f && !std::strcmp(f.attribute("t").value(), "shared"))
                    m_shared[f.attribute("si").value()].push_back({index, column, c});
            }
        }
    }

    // Finds the cell's element or makes it, and its row if need be, at the place that keeps rows
    // and columns ascending.
    pugi::xml_node cellNode(pugi::xml_node data, int row, int column)
    {
        if (auto it = m_cells.find({row, column}); it != m_cells.end())
            return it->second;
        pugi::xml_node r;
        if (auto it = m_rows.find(row); it != m_rows.end()) {
            r = it->second;
        } else {
            // The first row below the new one, or none when the new row goes last.
            auto next = m_rows.upper_bound(row);
            r = next == m_rows.end() ? data.append_child(name("row").constData())
                                     : data.insert_child_before(name("row").constData(), next->second);
            r.append_attribute("r") = row + 1;
            m_rows[row] = r;
        }
        r.remove_attribute("spans");   // a hint of the columns used, which this cell may widen
        pugi::xml_node before;
        // The map is sorted by row and then column, and the wanted key is not in it, so the first
        // hit in this row is the nearest cell to the right. The new cell goes before it, or at the
        // row's end when there is none.
        for (auto it = m_cells.lower_bound({row, column}); it != m_cells.end() && it->first.first == row; ++it) {
            before = it->second;
            break;
        }
        pugi::xml_node c = before ? r.insert_child_before(name("c").constData(), before) : r.append_child(name("c").constData());
        c.append_attribute("r") = cellReference(row, column).toUtf8().constData();
        m_cells[{row, column}] = c;
        return c;
    }

    // A shared formula's master about to change: every cell of its group
    // gets its own formula text first.
    void unshare(pugi::xml_node c)
    {
        pugi::xml_node f = child(c, "f");
        // Only the master carries the formula text. A cell that merely refers to the group is left
        // alone, as the others do not depend on it.
        if (!f || std::strcmp(f.attribute("t").value(), "shared") || !*f.child_value())
            return;
        const std::string si = f.attribute("si").value();
        const QString master = QString::fromUtf8(f.child_value());
        int masterRow = 0, masterColumn = 0;
        // The master's own position is the base from which the other cells' offsets are counted.
        for (const Member& m : m_shared[si])
            if (m.node == c) {
                masterRow = m.row;
                masterColumn = m.column;
            }
        for (const Member& m : m_shared[si]) {
            pugi::xml_node mf = child(m.node, "f");
            // Without these attributes the element is an ordinary formula that stands by itself.
            for (const char* a : {"t", "si", "ref"})
                mf.remove_attribute(a);
            // Shifted by the distance from the master: for a master in C2 and a member in C5, 3
            // rows and 0 columns.
            mf.text().set(shiftFormula(master, m.row - masterRow, m.column - masterColumn).toUtf8().constData());
        }
        m_shared.erase(si);
    }

    void write(pugi::xml_node c, const Cell& cell)
    {
        // Must run before the children are removed, since it reads the formula text from them.
        unshare(c);
        for (pugi::xml_node n = c.first_child(); n;) {
            // Taken before the removal, because n is no longer valid after it.
            pugi::xml_node next = n.next_sibling();
            c.remove_child(n);
            n = next;
        }
        // These describe the old content. The style attribute is not among them, so the cell keeps
        // its format.
        for (const char* a : {"t", "cm", "vm", "ph"})
            c.remove_attribute(a);
        // A cell new to the file carries the format it was typed under.
        if (cell.style > 0 && !c.attribute("s"))
            c.append_attribute("s") = cell.style;
        if (cell.hasFormula) {
            // Written without a value, so no result of the old content stands beside the new
            // formula.
            c.append_child(name("f").constData()).text().set(cell.formula.toUtf8().constData());
            return;
        }
        switch (cell.kind) {
        case CellKind::Number:
            if (!std::isfinite(cell.number)) {
                // The format has no infinity: "inf" would make the file one
                // to repair. Overflow is #NUM! in every spreadsheet.
                c.append_attribute("t") = "e";
                c.append_child(name("v").constData()).text().set("#NUM!");
                break;
            }
            c.append_child(name("v").constData())
                .text()
                .set(QLocale::c().toString(cell.number, 'g', QLocale::FloatingPointShortest).toUtf8().constData());
            break;
        case CellKind::Text: {
            c.append_attribute("t") = "inlineStr";
            pugi::xml_node t = c.append_child(name("is").constData()).append_child(name("t").constData());
            const QString text = escapeText(cell.text);
            // Without the attribute, a reader may drop spaces at the ends of the text.
            if (text != text.trimmed() || text.contains(u'\n'))
                t.append_attribute("xml:space") = "preserve";
            t.text().set(text.toUtf8().constData());
            break;
        }
        case CellKind::Boolean:
            c.append_attribute("t") = "b";
            c.append_child(name("v").constData()).text().set(cell.number != 0 ? "1" : "0");
            break;
        case CellKind::Error:
            c.append_attribute("t") = "e";
            c.append_child(name("v").constData()).text().set(cell.text.toUtf8().constData());
            break;
        // The bare element stays, and with it the cell's format.
        case CellKind::Empty:
            break;
        }
    }

    // One cell of a shared formula's group, with zero-based row and column.
    struct Member {
        int row;
        int column;
        pugi::xml_node node;
    };
    pugi::xml_node m_root;
    QByteArray m_prefix;
    std::map<int, pugi::xml_node> m_rows;
    std::map<std::pair<int, int>, pugi::xml_node> m_cells;
    std::map<std::string, std::vector<Member>> m_shared;
};

// The relationship and content type of the calculation chain removed;
// its part's name (empty when the package has none).
QString dropCalcChain(xlsx::Package& package, const QString& workbookPart, QMap<QString, QByteArray>* replaced)
{
    // The chain lists the cells that hold formulas. Edits can add or remove such cells, so the old
    // list may no longer match the sheets.
    const xlsx::Relationships rels = package.relationships(workbookPart);
    const xlsx::Relationship* chain = rels.byType("calcChain");
    if (!chain)
        return {};
    const QString part = chain->target;
    pugi::xml_document relsDoc = package.parse(rels.partName, true);
    for (pugi::xml_node n : relsDoc.document_element().children())
        if (is(n, "Relationship") && QString::fromUtf8(n.attribute("Id").value()) == chain->id) {
            relsDoc.document_element().remove_child(n);
            // Leaves the loop at once, as the removed node must not be used to step on.
            break;
        }
    // The package itself is not changed; the new bytes wait in the map for copyPackage.
    replaced->insert(rels.partName, serialise(relsDoc));
    const QString types = QStringLiteral("[Content_Types].xml");
    if (package.contains(types)) {
        pugi::xml_document doc = package.parse(types, true);
        for (pugi::xml_node n : doc.document_element().children())
            if (is(n, "Override")
                && QString::fromUtf8(n.attribute("PartName").value()).compare(QLatin1Char('/') + part, Qt::CaseInsensitive) == 0) {
                doc.document_element().remove_child(n);
                break;
            }
        replaced->insert(types, serialise(doc));
    }
    return part;
}

} // namespace

// Returns false on failure and puts the message in error unless that is null.
bool XlsxCellWriter::save(const Workbook& book, const QString& source, const QString& target, QString* error)
{
    QMap<QString, QByteArray> replaced;
    QStringList removed;
    try {
        xlsx::Package package;
        package.open(source);
        bool edits = false;
        for (const Sheet& sheet : book.sheets) {
            if (sheet.edited().empty())
                continue;
            // Edits can only be put into a sheet the source already has; one without a part there
            // stops the save before anything is written.
            if (sheet.partName.isEmpty() || !package.contains(sheet.partName))
                throw WorkbookLoadError(source, sheet.partName, QStringLiteral("工作表 %1 不在源工作簿中").arg(sheet.name));
            pugi::xml_document doc = package.parse(sheet.partName, true);
            SheetEditor(doc.document_element()).apply(sheet);
            replaced.insert(sheet.partName, serialise(doc));
            edits = true;
        }
        // Without edits the calculation chain still fits and stays, and the package is copied with
        // nothing replaced or removed.
        if (edits) {
            const QString chain = dropCalcChain(package, package.officeDocument(), &replaced);
            if (!chain.isEmpty())
                removed << chain;
        }
    } catch (const WorkbookLoadError& e) {
        if (error)
            *error = e.message();
        return false;
    }
    // The first step that writes, reached only when each edited sheet has been prepared.
    const ziplayer::ZipResult written = ziplayer::copyPackage(source, target, replaced, removed);
    if (!written.ok()) {
        if (error)
            *error = QStringLiteral("工作簿 %1 不能保存：%2").arg(target, xlsx::zipReason(written));
        return false;
    }
    return true;
}

} // namespace workbook
