#include "content/rowtables/RowTableEditor.h"

#include "boq/dm_Unit.h"
#include "common/ClientHelpers.h"
#include "content/rowtables/RowTablePage.h"
#include "model/NodeWalk.h"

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
    if (page.autoCalcYHL && page.forms.yhlTextEdit != 0) {
        if (editor::FormElement* e = page.forms.element(page.forms.yhlTextEdit)) {
            const std::optional<double> mean = table.meanRate();
            e->text = mean ? QString::number(*mean, 'g', 15) : QString();
        }
    } else if (page.autoCalcYHL && dm) {
        table.brandRates(*dm);
        page.forms.brandRates.clear();
        for (const QVariantMap& r : dm->Rows(QStringLiteral("GPPYHL_MemTable")))
            page.forms.brandRates.push_back({r.value("PMXH").toString(), r.value("PPXH").toString(),
                                             r.value("PPMC").toString(), QString::number(r.value("YHL").toDouble(), 'g', 15)});
    }
    if (dm)
        table.markModels(*dm);
}

struct Cell {
    QString id, sjlx, zdz;   // zdz as stored
};

struct Discount {
    QString id, yhl, spxh;
};

} // namespace

bool isRowTable(const IXMLNode& content)
{
    return childText(content, "NRLB") == QLatin1String("2") && childText(content, "BGFS") == QLatin1String("0");
}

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
    table->attachEvents(std::move(warn), [&page, raw, dm] { recalculate(page, *raw, dm); });
    editor::addAppendButtons(group, content);
    page.rowTables.push_back(std::move(table));
    return *raw;
}

editor::RowWriter ReadRowTable(TRowTablePage& page, const IXMLNode& content)
{
    TRowTable& t = page.table();
    if (t.Editing())
        t.Post();   // the pending input counts
    const QStringList products = page.productFields();
    const QStringList rates = page.rateFields();
    std::vector<std::vector<Cell>> rows;
    std::vector<Discount> discounts;
    for (int r = 0; r < t.RecordCount(); ++r) {
        // Blank only when every field is empty, rates and products included.
        if (t.RowBlank(r))
            continue;
        if (std::any_of(products.begin(), products.end(), [&](const QString& f) { return t.Value(r, f).isEmpty(); }))
            continue;
        const QString product = products.isEmpty() ? QString() : t.Value(r, products.last());
        std::vector<Cell> cells;
        for (const IXMLNode& col : xmlbind::items(content, "GRID", "COLUMN")) {
            const QString id = childText(col, "ID"), sjlx = childText(col, "SJLX");
            QString value;
            if (sjlx == QLatin1String("R")) {
                // Exactly the column's own rate fields: ID, the separator, a sub-section.
                const QString prefix = id + QLatin1Char('|');
                QStringList own;
                for (const QString& f : rates)
                    if (f.startsWith(prefix))
                        own << f;
                if (!own.isEmpty() || t.FieldIndex(id) < 0) {
                    cells.push_back({id, sjlx, product});
                    for (const QString& f : own)
                        discounts.push_back({f.mid(prefix.size()), t.Value(r, f), product});
                    continue;
                }
                value = t.Value(r, id);   // without a lot the rate is a plain text field
            } else if (sjlx == QLatin1String("P")) {
                value = t.Value(r, QStringLiteral("P_") + id);
            } else if (t.FieldIndex(id) >= 0) {
                value = t.Value(r, id);
            }
            if (!value.isEmpty())
                cells.push_back({id, sjlx, ClientHelpers::XmlEscape(value)});
        }
        rows.push_back(std::move(cells));
    }
    return [rows = std::move(rows), discounts = std::move(discounts)](const IXMLNode& xxnr) {
        const IXMLNode rowData = xxnr->childNode(QStringLiteral("ROWDATA"));
        for (const std::vector<Cell>& cells : rows) {
            const IXMLNode row = rowData->addChild(QStringLiteral("ROW"));
            for (const Cell& v : cells) {
                const IXMLNode cell = row->addChild(QStringLiteral("CELL"));
                cell->setString(ItemForm::TextChild, "ID", v.id);
                cell->setString(ItemForm::TextChild, "SJLX", v.sjlx);
                cell->setString(ItemForm::TextChild, "ZDZ", v.zdz);
            }
        }
        if (discounts.empty())
            return;
        const IXMLNode list = xxnr->childNode(QStringLiteral("DISCOUNTS"));
        for (const Discount& d : discounts) {
            const IXMLNode x = list->addChild(QStringLiteral("DISCOUNT"));
            x->setString(ItemForm::TextChild, "ID", d.id);
            x->setString(ItemForm::TextChild, "YHL", d.yhl);
            x->setString(ItemForm::TextChild, "SPXH", d.spxh);
        }
    };
}

QString describeRowTables(const EditorPage& page)
{
    QString out;
    for (const auto& p : page.rowTables) {
        TRowTable& t = p->table();
        QStringList names;
        for (const TRowField& f : t.fields())
            names << f.name;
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
