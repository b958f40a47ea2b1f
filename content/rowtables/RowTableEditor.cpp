/*
 * Creates the row tables of an editor page, keeps the figures computed from them current, and
 * turns their rows into stored XML. BuildRowTable gives a new table to the page's list and
 * connects its events to recalculate. Saving has two stages: ReadRowTable posts the pending edit
 * and copies what it needs out of the table, and the function it returns later appends those
 * copies to the XML. describeRowTables prints the tables as plain text.
 */
#include "content/rowtables/RowTableEditor.h"
#include "model/ContentKind.h"

#include "boq/dm_Unit.h"
#include "common/ClientHelpers.h"
#include "content/rowtables/RowTablePage.h"
#include "model/NodeWalk.h"
#include "model/XmlText.h"

#include <pugixml.hpp>

#include <algorithm>

namespace content {

namespace {

using xmlbind::childText;
using xmlbind::IXMLNode;
using xmlbind::ItemForm;

// After a post or delete: the mean rate into the computed rate editor, or
// the per-brand table of the form; the models' marks rewritten.
void recalculate(EditorPage& page, TRowTablePage& table, TMainDM* dm)
{
    // A form with a rate editor gets the mean there, and an absent mean clears it. The per-brand
    // list is tried only when the form names no such editor, not when the named one cannot be
    // found.
    if (page.autoCalcYHL && page.forms.yhlTextEdit != 0) {
        if (editor::FormElement* e = page.forms.element(page.forms.yhlTextEdit)) {
            const std::optional<double> mean = table.meanRate();
            e->text = mean ? xmlbind::formatNumber(*mean) : QString();
        }
    } else if (page.autoCalcYHL && dm) {
        // Must run before the rows of GPPYHL_MemTable are read below. The form's list is emptied
        // and rebuilt each time, so results of earlier changes do not pile up.
        table.brandRates(*dm);
        page.forms.brandRates.clear();
        for (const QVariantMap& r : dm->Rows(QStringLiteral("GPPYHL_MemTable")))
            page.forms.brandRates.push_back({r.value("PMXH").toString(), r.value("PPXH").toString(),
                                             r.value("PPMC").toString(), xmlbind::formatNumber(r.value("YHL").toDouble())});
    }
    // Done whether or not the rates are calculated automatically.
    if (dm)
        table.markModels(*dm);
}

// A grid column as the save reads it, resolved once for every row.
struct SaveColumn {
    // Encoded once per column rather than again for each cell.
    QByteArray id, sjlx;   // UTF-8, as written
    int field = -1;        // the table field it reads; -1 none
    bool productCell = false;   // an "R" cell holding the row's product
    std::vector<std::pair<int, QByteArray>> rates;   // its rate fields and sub-section ids
};

// column is an index into the SaveColumn list, so it stays right when the lists are moved or
// copied along with the writer.
struct Cell {
    int column;
    QByteArray zdz;   // UTF-8, as stored
};

// One rate of one row: the sub-section's id, the rate as text and the row's product.
struct Discount {
    QByteArray id, yhl, spxh;
};

// XML forbids most control characters even in escaped form, so they are removed; a valid text is
// encoded as it is.
QByteArray xmlUtf8(const QString& text)
{
    return xmlbind::isValidXmlText(text) ? text.toUtf8() : xmlbind::stripInvalidXmlChars(text).toUtf8();
}

// An element with one text child (none for an empty text), appended.
void appendText(pugi::xml_node parent, const char* name, const QByteArray& text)
{
    pugi::xml_node e = parent.append_child(name);
    // set_value copies the bytes into the document, so a temporary array may be passed.
    if (!text.isEmpty())
        e.append_child(pugi::node_pcdata).set_value(text.constData());
}

} // namespace

bool isRowTable(const IXMLNode& content)
{
    return model::contentKind(content) == model::ContentKind::Table && childText(content, "BGFS") == QLatin1String("0");
}

// The table stays owned by the page; null when no table has this number.
TRowTablePage* EditorPage::rowTable(int sxh) const
{
    for (const auto& t : rowTables)
        if (t->sxh == sxh)
            return t.get();
    return nullptr;
}

TRowTablePage& BuildRowTable(EditorPage& page, PageGroup& group, const IXMLNode& content, const IXMLNode& lotPackage,
                             const QString& lotId, TMainDM* dm, std::function<void(const QString&)> warn)
{
    auto table = std::make_shared<TRowTablePage>(content, lotPackage, lotId, dm);
    table->sxh = group.sxh;   // the group's number, as the page matches it
    table->mainDM = dm;
    TRowTablePage* const raw = table.get();
    // The callback takes a plain pointer, since a shared one held by the table's own events would
    // keep the table alive for good. It also refers to page, which must stay in place as long as
    // these events can fire.
    table->attachEvents(std::move(warn), [&page, raw, dm] { recalculate(page, *raw, dm); });
    editor::addAppendButtons(group, content);
    // table is empty after the move, which is why raw was taken earlier. The returned reference
    // survives growth of the list, as the list holds pointers.
    page.rowTables.push_back(std::move(table));
    return *raw;
}

editor::RowWriter ReadRowTable(TRowTablePage& page, const IXMLNode& content)
{
    TRowTable& t = page.table();
    // Row() below returns stored rows, not the edit buffer; without the post the open record would
    // be saved with its old values.
    if (t.Editing())
        t.Post();   // the pending input counts
    std::vector<int> products;
    for (const QString& f : page.productFields())
        products.push_back(t.FieldIndex(f));
    const QStringList rates = page.rateFields();
    std::vector<SaveColumn> columns;
    for (const IXMLNode& col : xmlbind::items(content, "GRID", "COLUMN")) {
        const QString id = childText(col, "ID"), sjlx = childText(col, "SJLX");
        SaveColumn c;
        c.id = xmlUtf8(id);
        c.sjlx = xmlUtf8(sjlx);
        if (sjlx == QLatin1String("R")) {
            // Exactly the column's own rate fields: ID, the separator, a sub-section.
            const QString prefix = id + QLatin1Char('|');
            // The separator in the prefix keeps similar ids apart: for column "5" the field "5|12"
            // yields sub-section "12", while "51|12" does not match.
            for (const QString& f : rates)
                if (f.startsWith(prefix))
                    c.rates.push_back({t.FieldIndex(f), xmlUtf8(f.mid(prefix.size()))});
            // The cell holds the product when the column has rate fields, or when it has no field
            // of its own to read.
            c.productCell = !c.rates.empty() || t.FieldIndex(id) < 0;
            if (!c.productCell)
                c.field = t.FieldIndex(id);   // without a lot the rate is a plain text field
        } else if (sjlx == QLatin1String("P")) {
            c.field = t.FieldIndex(QStringLiteral("P_") + id);
        } else {
            c.field = t.FieldIndex(id);
        }
        columns.push_back(std::move(c));
    }
    std::vector<std::vector<Cell>> rows;
    std::vector<Discount> discounts;
    rows.reserve(t.RecordCount());
    for (int r = 0; r < t.RecordCount(); ++r) {
        // Blank only when every field is empty, rates and products included.
        if (t.RowBlank(r))
            continue;
        const QStringList values = t.Row(r);
        // One empty product field leaves the whole row out, whatever else it holds. Without
        // product fields the test is false and the row goes on.
        if (std::any_of(products.begin(), products.end(), [&](int f) { return values.value(f).isEmpty(); }))
            continue;
        // With several product fields, the last one supplies the value for the product cells and
        // discounts.
        const QByteArray product = products.empty() ? QByteArray() : xmlUtf8(values.value(products.back()));
        std::vector<Cell> cells;
        for (int k = 0; k < static_cast<int>(columns.size()); ++k) {
            const SaveColumn& c = columns[k];
            // A product cell is written even if empty, and each of the column's rate fields adds a
            // discount, empty rates included.
            if (c.productCell) {
                cells.push_back({k, product});
                for (const auto& [field, subsection] : c.rates)
                    discounts.push_back({subsection, xmlUtf8(values.value(field)), product});
                continue;
            }
            // A column without a field has index -1; value() then returns an empty string, and
            // like other empty values it produces no cell.
            const QString value = values.value(c.field);
            if (!value.isEmpty())
                cells.push_back({k, xmlUtf8(ClientHelpers::XmlEscape(value))});
        }
        rows.push_back(std::move(cells));
    }
    // The writer owns its lists, so later changes to the table do not affect it. It appends
    // without clearing, so running it twice on one node would double the rows.
    return [columns = std::move(columns), rows = std::move(rows), discounts = std::move(discounts)](const IXMLNode& xxnr) {
        // Thousands of small elements: built on the DOM directly, the
        // binding told once at the end.
        pugi::xml_node rowData = xxnr->childNode(QStringLiteral("ROWDATA"))->dom();
        for (const std::vector<Cell>& cells : rows) {
            pugi::xml_node row = rowData.append_child("ROW");
            for (const Cell& v : cells) {
                pugi::xml_node cell = row.append_child("CELL");
                appendText(cell, "ID", columns[v.column].id);
                appendText(cell, "SJLX", columns[v.column].sjlx);
                appendText(cell, "ZDZ", v.zdz);
            }
        }
        if (!discounts.empty()) {
            pugi::xml_node list = xxnr->childNode(QStringLiteral("DISCOUNTS"))->dom();
            for (const Discount& d : discounts) {
                pugi::xml_node x = list.append_child("DISCOUNT");
                appendText(x, "ID", d.id);
                appendText(x, "YHL", d.yhl);
                appendText(x, "SPXH", d.spxh);
            }
        }
        xxnr->ownerDocument()->touch();
    };
}

// Prints stored rows and does not post, so a pending edit is left alone and does not show.
QString describeRowTables(const EditorPage& page)
{
    QString out;
    for (const auto& p : page.rowTables) {
        TRowTable& t = p->table();
        QStringList names;
        for (const TRowField& f : t.fields())
            names << f.name;
        // The last two texts go in with a single arg call, so a percent sign and digit in a field
        // name are not taken for a placeholder.
        out += QStringLiteral("rowtable %1 rows %2 current %3%4: %5\n")
                   .arg(p->sxh)
                   .arg(t.RecordCount())
                   .arg(t.RecNo())
                   .arg(p->rowButtons ? QStringLiteral(" buttons") : QString(), names.join(QLatin1Char(' ')));
        for (int r = 0; r < t.RecordCount(); ++r)
            out += QStringLiteral("  row %1: %2\n").arg(r).arg(t.Row(r).join(QStringLiteral(" | ")));
    }
    return out;
}

} // namespace content
