/*
 * Turns a content's grid description into a record table and answers what the grid and the
 * recalculation ask of it. The constructor works in a fixed order: fieldsOf makes the fields and
 * the visible columns, fillPresetRows appends the preset rows, and PostedRows lays the lot's
 * posted rows over them and appends the rest. M_YTZS carries the preset state from that filling to
 * presetCell and deleteCurrent. attachEvents comes after construction, so that filling raises
 * neither warnings nor recalculations. markModels, meanRate and brandRates read the finished rows
 * through the product and rate fields.
 */
#include "content/rowtables/RowTablePage.h"
#include "model/RowTableRates.h"
#include "model/ContentKind.h"

#include "boq/dm_Unit.h"
#include "common/ClientHelpers.h"
#include "common/sqlite/Transaction.h"
#include "content/editor/ColumnRules.h"
#include "model/NodeWalk.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace content {

namespace {

using xmlbind::ElementView;

// The fallback replaces a missing or non-numeric text alone: "0" and negative numbers come through
// as they are. Blanks around the number are dropped, so " 12 " gives 12.
int decimalOr(const QString& text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

// Comma-separated column IDs, such as "A,B", kept in the row itself: the cells named here are
// locked, and a row where the list is not empty cannot be deleted.
const QString kPresetField = QStringLiteral("M_YTZS");

// Stored texts are unescaped; most hold no entity at all.
QString unescaped(const QString& text)
{
    return text.contains(QLatin1Char('&')) ? ClientHelpers::XmlUnescape(text) : text;
}

// One field of every model by its ID, the first in the table's order, as a
// look-up by ID finds it: read once for a whole table rather than per row.
QHash<QString, QVariantMap> modelsById(TMainDM& dm)
{
    QHash<QString, QVariantMap> byId;
    for (const QVariantMap& m : dm.Rows(QStringLiteral("MODEL_MemTable"))) {
        const QString id = m.value("ID").toString();
        // A plain insert would let the last model of a repeated ID win.
        if (!byId.contains(id))
            byId.insert(id, m);
    }
    return byId;
}

// The longest text a number, amount or rate editor can give: a field of CD
// bytes would cut the sign and the decimal point's digits off a typed value.
int typedFieldSize(const QString& type, int cd, int xsw, bool rate)
{
    if (rate)
        return std::max(cd, 6);   // "100.00"
    // Room for three digits before the point: with two decimals 4 + 2 = 6 holds "100.00", without
    // decimals 3 holds "100". A larger CD wins.
    if (type == QLatin1String("Y"))
        return std::max(cd, xsw > 0 ? 4 + xsw : 3);
    if (type == QLatin1String("Q"))
        return cd + 1;
    // Two more than CD, for a sign and a decimal point: CD 8 gives 10.
    if (editor::isNumberType(type))
        return cd + 2;
    return cd;
}

} // namespace

namespace {

// The tender's grid read once for a table: its columns, and the lot's rate
// sub-sections when it has rates.
struct GridSpec {
    std::vector<ElementView> columns;
    std::vector<model::RateSubsection> subsections;
    // False leaves an "R" column as one ordinary field, in fieldsOf and in putCell alike. True
    // with an empty sub-section list gives it no field at all.
    bool rates = false;
};

// The table's fields and the page's visible columns: a rate column once per
// sub-section, a product column as its key and its name.
std::vector<TRowField> fieldsOf(const GridSpec& grid, std::vector<TRowColumn>& columns, bool& hasProduct)
{
    // The preset list is a field without an entry in columns, so the grid does not show it.
    std::vector<TRowField> fields{{kPresetField, 320, QString(), false, false}};
    for (const ElementView& col : grid.columns) {
        const QString id = col.childText("ID"), label = col.childText("ZDSM"), type = col.childText("SJLX");
        // The values follow the member order of TRowColumn; tag, product and rate keep their
        // defaults until a branch below sets them.
        TRowColumn view{id, label, type, col.childText("SJXX"), decimalOr(col.childText("CD"), 1),
                        decimalOr(col.childText("XSW"), 0)};
        if (type == QLatin1String("R") && grid.rates) {
            for (const model::RateSubsection& s : grid.subsections) {
                // Column A with sub-sections 1 and 2 gives the fields "A|1" and "A|2". putCell
                // builds the same names, so both places must change together.
                const QString field = id + QLatin1Char('|') + s.id;
                // Named with its sub-section: a warning lists the rate fields apart.
                fields.push_back({field, typedFieldSize(type, view.CD, view.XSW, true),
                                  label + QLatin1Char('(') + s.name + QLatin1Char(')'), true});
                TRowColumn rate = view;
                rate.field = field;
                rate.caption = label + QStringLiteral("\n\r(") + s.name + QLatin1Char(')');
                rate.rate = true;
                columns.push_back(rate);
            }
            continue;
        }
        if (type == QLatin1String("P")) {
            hasProduct = true;
            // Key and name are two fields, but the grid shows the name alone. The key's field is
            // found again by cutting two characters off the name's field, so the "M_" prefix must
            // keep its length.
            fields.push_back({QStringLiteral("P_") + id, view.CD, label, true, false});
            fields.push_back({QStringLiteral("M_") + id, 200, label, false});
            view.field = QStringLiteral("M_") + id;
            view.product = true;
            columns.push_back(view);
            continue;
        }
        int size = typedFieldSize(type, view.CD, view.XSW, false);
        if (type == QLatin1String("C")) {
            // An odd length is rounded up to an even field size, 5 to 6, while the column keeps 5
            // for its editor. A missing CD counts as 2 here, not as the 1 read above.
            const int cd = decimalOr(col.childText("CD"), 2);
            size = cd + (cd % 2);
            view.CD = cd;
        }
        const bool preset = decimalOr(col.childText("SFYT"), 0) == 1;
        // Preset goes before currency: a preset "Q" column gets 2, not 1.
        view.tag = preset ? 2 : type == QLatin1String("Q") ? 1 : 0;
        fields.push_back({id, size, label, col.childText("SFWK") == QLatin1String("false")});
        columns.push_back(view);
    }
    return fields;
}

// Preset rows: the first preset column's values as they stand, the later
// ones unescaped; M_YTZS lists the columns a row's values came from.
void fillPresetRows(TRowTable& t, const GridSpec& grid)
{
    // The first preset column fixes the number of rows, and later ones fill those rows by
    // position. With three values in A and two in B, rows 0 and 1 end with "A,B" in M_YTZS and row
    // 2 with "A".
    bool first = true;
    for (const ElementView& col : grid.columns) {
        // A product column, or a rate column split by sub-section, has no field under its bare ID
        // and is passed over. It does not use up the first flag, so the next preset column with a
        // field makes the rows.
        if (decimalOr(col.childText("SFYT"), 0) != 1 || t.FieldIndex(col.childText("ID")) < 0)
            continue;
        const QString id = col.childText("ID");
        const std::vector<ElementView> values = col.items("YTSJ", "YTZ");
        for (int i = 0; i < static_cast<int>(values.size()); ++i) {
            if (first) {
                t.Append();
                t.SetFieldValue(id, values[i].text());
                t.SetFieldValue(kPresetField, id);
            } else {
                if (i >= t.RecordCount())
                    break;   // fewer values than the first preset column
                t.SetRecNo(i);
                t.SetFieldValue(id, unescaped(values[i].text()));
                // Two grid columns with the same ID would otherwise list it twice. Splitting at
                // the commas compares whole IDs, so A1 is not found inside A10.
                if (!t.FieldValue(kPresetField).split(QLatin1Char(',')).contains(id))
                    t.SetFieldValue(kPresetField, t.FieldValue(kPresetField) + QLatin1Char(',') + id);
            }
            t.Post();
        }
        first = false;
    }
}

// The table item posted for the lot.
std::optional<ElementView> postedTable(const ElementView& c, const QString& lotId)
{
    // The first table item of the lot is taken. A post of the lot without one does not end the
    // search; later posts are still looked at.
    for (const ElementView& post : c.items("POSTDATA", "POST")) {
        if (post.childText("BBH") != lotId)
            continue;
        for (const ElementView& item : post.items("XXNRS", "XXNR"))
            if (model::contentKind(item) == model::ContentKind::Table)
                return item;
    }
    return std::nullopt;
}

// The rows posted for the lot: over the preset rows first, then appended.
class PostedRows {
public:
    // The table and the grid are held by reference and must outlive this object; the page uses it
    // as a temporary for a single fill.
    PostedRows(TRowTable& t, const GridSpec& grid, TMainDM* dm) : t(t), grid(grid), dm(dm)
    {
        // The data type of each column id (the first column of an id wins).
        for (const ElementView& g : grid.columns) {
            const QString id = g.childText("ID");
            if (!typeOf.contains(id))
                typeOf.insert(id, g.childText("SJLX"));
        }
    }

    void fill(const ElementView& posted, int presetRows)
    {
        const std::vector<ElementView> discounts = posted.items("DISCOUNTS", "DISCOUNT");
        const std::vector<ElementView> rows = posted.items("ROWDATA", "ROW");
        // The index is both the place in ROWDATA and the row number the discounts are looked up
        // by. With two preset rows and five posted ones, posted rows 0 and 1 go over the preset
        // rows and 2 to 4 are appended. A preset cell that no posted cell names keeps its text.
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
            if (i < presetRows)
                t.SetRecNo(i);
            else
                t.Append();
            for (const ElementView& cell : rows[i].children("CELL"))
                putCell(cell, discounts, i);
            t.Post();
        }
    }

private:
    // Where a cell's id goes, by the id's bytes: a table has a few ids and
    // thousands of cells.
    struct CellTarget {
        QString id;
        // Points into typeOf, which must not change once targets are being made.
        const QString* type = nullptr;   // null: no column to go to
        int field = -1;
    };

    const CellTarget& targetOf(const char* idUtf8)
    {
        // The look-up key borrows the cell's bytes without a copy. The key inserted below makes
        // its own copy, because it has to outlive the cell.
        auto target = targets.find(QByteArray::fromRawData(idUtf8, static_cast<qsizetype>(std::strlen(idUtf8))));
        if (target == targets.end()) {
            CellTarget made;
            made.id = QString::fromUtf8(idUtf8);
            if (const auto type = typeOf.constFind(made.id); type != typeOf.constEnd())
                made.type = &*type;
            // Negative for product columns and split rate columns, whose fields carry longer
            // names; putCell deals with those before it looks at this index.
            made.field = t.FieldIndex(made.id);
            target = targets.insert(QByteArray(idUtf8), made);
        }
        // The reference holds until the next insert into targets, so it is good for one cell and
        // not to be kept.
        return *target;
    }

    void putCell(const ElementView& cell, const std::vector<ElementView>& discounts, int row)
    {
        const CellTarget& target = targetOf(cell.childUtf8("ID"));
        if (!target.type)
            return;   // no column to go to
        const QString& id = target.id;
        const QString& type = *target.type;
        // The rates come from the discounts of this row, not from the cell's ZDZ. The cell still
        // has to be there: without one for the column, the row's rates are not set.
        if (type == QLatin1String("R") && grid.rates) {
            for (const auto& [subsection, rate] :
                 model::postedRowRates(discounts, row, static_cast<int>(grid.subsections.size())))
                t.SetFieldValue(id + QLatin1Char('|') + subsection, unescaped(rate));
        } else if (type == QLatin1String("P")) {
            const QString value = unescaped(cell.childText("ZDZ"));
            t.SetFieldValue(QStringLiteral("P_") + id, value);
            if (dm) {
                // The model table is read at the first product cell and kept for the rest of the
                // fill.
                if (!models)
                    models = modelsById(*dm);
                // A key without a matching model still stays in its "P_" field; the name field is
                // then left as it was.
                if (const auto m = models->constFind(value); m != models->constEnd())
                    t.SetFieldValue(QStringLiteral("M_") + id, m->value("CPMC").toString());
            }
        } else if (target.field >= 0) {
            t.SetFieldValue(target.field, unescaped(cell.childText("ZDZ")));
        }
    }

    TRowTable& t;
    const GridSpec& grid;
    TMainDM* dm;
    QHash<QString, QString> typeOf;
    QHash<QByteArray, CellTarget> targets;
    std::optional<QHash<QString, QVariantMap>> models;
};

} // namespace

TRowTablePage::TRowTablePage(const xmlbind::IXMLNode& contentNode, const xmlbind::IXMLNode& lotPackage, const QString& lotId,
                             TMainDM* dm)
{
    const ElementView c(contentNode);
    sxh = decimalOr(c.childText("SXH"), 1);
    // Just the text "1" takes the buttons away; a missing or different one leaves them.
    rowButtons = c.childText("SFYXZJH") != QLatin1String("1");
    const ElementView lot(lotPackage);
    const std::vector<ElementView> catalogue = lot.items("CATALOGS", "CATALOG");
    for (const ElementView& line : catalogue)
        productItems << line.childText("PMBH");
    GridSpec grid;
    const std::optional<std::vector<model::RateSubsection>> rateColumns = model::rateSubsections(lot, lotId);
    grid.subsections = rateColumns.value_or(std::vector<model::RateSubsection>{});
    grid.rates = rateColumns.has_value();
    grid.columns = c.items("GRID", "COLUMN");

    // This call also fills columns and sets hasProduct, which the loop below and the marking at
    // the end rely on.
    m_table = std::make_unique<TRowTable>(fieldsOf(grid, columns, hasProduct));
    TRowTable& t = *m_table;
    for (const TRowColumn& col : columns)
        if (col.product)
            t.setReadOnlyField(col.field);
    fillPresetRows(t, grid);
    // Taken before the posted rows come in, since it divides overwriting from appending.
    const int presetRows = t.RecordCount();
    if (const std::optional<ElementView> posted = postedTable(c, lotId))
        PostedRows(t, grid, dm).fill(*posted, presetRows);
    // Filling leaves the cursor on the last row touched.
    t.SetRecNo(0);
    // Only a table with a product column owns the marks of its models.
    if (hasProduct && dm)
        markModels(*dm);
}

int TRowTablePage::gridHeight(int rows)
{
    // 20 rows give 420; up to 14 rows the height stays at 300, and from 29 rows on at 600.
    return std::clamp(20 * (rows + 1), 300, 600);
}

bool TRowTablePage::presetCell(int row, const QString& field) const
{
    const QString preset = m_table->Value(row, kPresetField);
    if (preset.isEmpty())
        return false;
    // Whole IDs are compared, without regard to case: "a1" matches in "A1,B" but not in "A10,B".
    const QStringList pieces = preset.split(QLatin1Char(','));
    return std::any_of(pieces.begin(), pieces.end(),
                       [&](const QString& p) { return p.compare(field, Qt::CaseInsensitive) == 0; });
}

bool TRowTablePage::mayEdit(int row, const QString& field) const
{
    return !presetCell(row, field);
}

bool TRowTablePage::deleteCurrent(QString* refusal)
{
    TRowTable& t = *m_table;
    // False with the refusal text untouched means that there was no row to delete.
    if (t.IsEmpty())
        return false;
    if (!t.FieldValue(kPresetField).isEmpty()) {
        if (refusal)
            *refusal = QStringLiteral("该行数据不允许删除！");
        return false;
    }
    t.Delete();
    return true;
}

QStringList TRowTablePage::productFields() const
{
    QStringList names;
    // The visible column holds the name's field; cutting its "M_" leaves the ID for the key's
    // field.
    for (const TRowColumn& c : columns)
        if (c.product)
            names << QStringLiteral("P_") + c.field.mid(2);
    return names;
}

QStringList TRowTablePage::rateFields() const
{
    QStringList names;
    for (const TRowColumn& c : columns)
        if (c.rate)
            names << c.field;
    return names;
}

std::optional<double> TRowTablePage::meanRate() const
{
    const QStringList rates = rateFields();
    double sum = 0;
    int count = 0;
    for (int r = 0; r < m_table->RecordCount(); ++r)
        for (const QString& f : rates) {
            sum += m_table->Value(r, f).toDouble();   // empty or not a number: 0
            ++count;
        }
    // Without rows or without rate fields there is nothing to divide by.
    if (count == 0)
        return std::nullopt;
    // Scaling by 100 before the rounding keeps two decimals: cells 80, 90 and an empty one give
    // 170 / 3, so 56.67.
    return std::round(sum / count * 100.0) / 100.0;
}

void TRowTablePage::markModels(TMainDM& dm) const
{
    // The keys are gathered first, so the rows are read once and not searched again for each
    // model.
    QSet<QString> used;
    const QStringList fields = productFields();
    for (int r = 0; r < m_table->RecordCount(); ++r)
        for (const QString& f : fields)
            used.insert(m_table->Value(r, f));
    // One unit of work for all the marks, not one per changed model.
    sqlite::Transaction marks(dm.db());
    for (const QString& item : productItems)
        for (const QVariantMap& m : dm.RowsWhere(QStringLiteral("MODEL_MemTable"), {{"PTIME_ID", item}})) {
            const QString id = m.value("ID").toString();
            const int mark = used.contains(id) ? 1 : 0;
            // A null mark reads as 0 through toInt, so without the isNull test an unused model
            // would keep its null instead of getting 0.
            if (m.value("XZBZ").isNull() || m.value("XZBZ").toInt() != mark)   // after every post: write only changes
                dm.UpdateWhere(QStringLiteral("MODEL_MemTable"), {{"ID", id}, {"PTIME_ID", item}}, {{"XZBZ", mark}});
        }
    marks.commit();
}

} // namespace content

namespace content {

void TRowTablePage::brandRates(TMainDM& dm) const
{
    const QString brands = QStringLiteral("GPPYHL_MemTable");
    // Emptied before the early return, so a table without rates or products leaves no earlier
    // totals behind.
    dm.Empty(brands);
    const QStringList rates = rateFields();
    const QStringList products = productFields();
    if (rates.isEmpty() || products.isEmpty())
        return;
    struct Total {
        QString PMXH, PPMC;
        double sum = 0;
        int count = 0;
    };
    // QHash has no fixed order; this list keeps the brands as the rows first name them, and they
    // are appended in that order.
    QList<QString> order;
    QHash<QString, Total> totals;
    const QHash<QString, QVariantMap> models = modelsById(dm);
    for (int r = 0; r < m_table->RecordCount(); ++r) {
        // With several product columns, the last one decides the row's brand.
        const QString product = m_table->Value(r, products.last());
        if (product.isEmpty())
            continue;
        const auto model = models.constFind(product);
        if (model == models.constEnd())
            continue;
        const QString brand = model->value("TM_ID").toString();
        if (!totals.contains(brand)) {
            order << brand;
            totals.insert(brand, {model->value("PTIME_ID").toString(), model->value("PPMC").toString()});
        }
        Total& t = totals[brand];
        for (const QString& f : rates)
            t.sum += m_table->Value(r, f).toDouble();
        // Empty cells count too, as in meanRate: two rows of one brand, with 90 and 80 and with 70
        // and an empty cell, give sum 240, count 4 and mean 60.
        t.count += static_cast<int>(rates.size());
    }
    for (const QString& brand : order) {
        // The count is not 0 here, as a brand enters the order together with at least one rate
        // cell.
        const Total& t = totals.value(brand);
        dm.Append(brands, {{"PPXH", brand}, {"PMXH", t.PMXH}, {"PPMC", t.PPMC}, {"YHLTOTAL", t.sum},
                           {"YHLCOUNT", t.count}, {"YHL", std::round(t.sum / t.count * 100.0) / 100.0}});
    }
}

void TRowTablePage::attachEvents(std::function<void(const QString&)> warn, std::function<void()> recalc)
{
    // The handler keeps the address of this page, so a page with its events attached must stay
    // where it is.
    m_table->BeforePost = [this, warn = std::move(warn)] {
        const QStringList empty = m_table->EmptyRequiredLabels();
        if (!empty.isEmpty() && warn)
            warn(emptyFieldsWarning(empty));
    };
    // A table without a product column gets no recalculation handlers, whatever the caller passes.
    if (hasProduct && recalc) {
        m_table->AfterPost = recalc;
        m_table->AfterDelete = recalc;
    }
}

} // namespace content
