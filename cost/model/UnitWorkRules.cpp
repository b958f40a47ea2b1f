/*
 * Converts between the unit-work XML tree and plain row records, in both directions. Walks and
 * readers go through the tree and hand out position codes, summary rows and day-work entries; the
 * rebuild functions empty a table and fill it again from the caller's rows, while main materials
 * are updated in place. Fixed tables drive much of this: position schemes give the code letters,
 * and the fee-kind table serves both reading and rebuilding the summary. Nothing is kept between
 * calls, but the rebuild functions clear their target first, so the rows must hold everything that
 * is to remain.
 */
#include "cost/model/UnitWorkRules.h"

#include "cost/model/CostValueForms.h"

#include "model/XmlText.h"

#include <QHash>

namespace cost::unitwork {

// --- Position codes ----------------------------------------------------------

const PositionScheme kBillTableScheme{QStringLiteral("1"), QStringLiteral("2"), QLatin1Char('F'),
                                      QLatin1Char('Q'), QLatin1Char('D'), true};
// Both parents are "4", so only the letters tell the two top-level lists apart: the first
// divisional work is "4E0;" and the first top item "4D0;".
const PositionScheme kByPriceScheme{QStringLiteral("4"), QStringLiteral("4"), QLatin1Char('E'),
                                    QLatin1Char('D'), QLatin1Char('O'), false};

namespace {

// Adds one level to a code: the parent's code, the level's letter, the index from 0 and a closing
// semicolon. Item 2 of the first divisional work of the bill table is "1F0;Q2;", and its first
// norm "1F0;Q2;D0;". The index is the place among siblings, so inserting or removing a sibling
// changes the codes of those after it and of everything below them.
QString childCode(const QString& parent, QChar letter, int index)
{
    return parent + letter + QString::number(index) + QLatin1Char(';');
}

// Carries the scheme and the callbacks through the recursion. Both are held by reference, so an
// instance must not outlive the call that made it.
struct PositionWalk {
    const PositionScheme& scheme;
    const PositionWalker& walker;

    // The callback sees a norm before its nested norms, and its answer decides whether they are
    // visited. Without a callback the descent goes on, but a scheme with nestedNorms false stops
    // it whatever the callback returns.
    void norm(const IXMLNorm& n, const QString& code) const
    {
        const bool deeper = walker.norm ? walker.norm(n, code) : true;
        if (!deeper || !scheme.nestedNorms)
            return;
        // Looked up without creating: a walk leaves the tree as it was.
        const auto res = std::dynamic_pointer_cast<TXMLResElements>(n->findChild(QStringLiteral("ResElements")));
        // The cast gives null both for a missing child and for one of another type; either way
        // there are no nested norms to visit.
        if (!res)
            return;
        const auto nested = res->Norm();
        // Nested norms reuse the norm letter, so depth shows only in the number of parts:
        // "2Q0;D1;D0;" is the first norm inside the second norm of the first top item.
        for (int i = 0; i < nested->Count(); ++i)
            norm(nested->Item(i), childCode(code, scheme.norm, i));
    }

    void item(const IXMLListProjects& it, const QString& code) const
    {
        // Callbacks are optional; an unset one is skipped and the walk still goes down to the
        // children.
        if (walker.item)
            walker.item(it, code);
        const auto norms = it->Norm();
        for (int i = 0; i < norms->Count(); ++i)
            norm(norms->Item(i), childCode(code, scheme.norm, i));
    }

    void divisional(const IXMLDivisionalWorks& d, const QString& code) const
    {
        if (walker.divisional)
            walker.divisional(d, code);
        // Nested divisional works come before this one's own items. Each list counts from 0, and
        // the different letters keep codes such as "1F0;F0;" and "1F0;Q0;" apart.
        const auto nested = d->DivisionalWorks();
        for (int i = 0; i < nested->Count(); ++i)
            divisional(nested->Item(i), childCode(code, scheme.divisional, i));
        const auto items = d->ListProjects();
        for (int i = 0; i < items->Count(); ++i)
            item(items->Item(i), childCode(code, scheme.item, i));
    }
};

} // namespace

// The two top lists start from separate parent codes of the scheme, then share the same recursion.
// Callers that rely on document order get every divisional subtree before the first top-level
// item.
void walkPositions(const IXMLDivisionalWorksList& divisionals, const IXMLListProjectsList& items,
                   const PositionScheme& scheme, const PositionWalker& walker)
{
    const PositionWalk walk{scheme, walker};
    for (int i = 0; i < divisionals->Count(); ++i)
        walk.divisional(divisionals->Item(i), childCode(scheme.divisionalParent, scheme.divisional, i));
    for (int i = 0; i < items->Count(); ++i)
        walk.item(items->Item(i), childCode(scheme.itemParent, scheme.item, i));
}

void walkBillTable(const IXMLBillTable& table, const PositionWalker& walker)
{
    walkPositions(table->DivisionalWorks(), table->ListProjects(), kBillTableScheme, walker);
}

void walkByPrice(const IXMLPreliminariesByPrice& measures, const PositionWalker& walker)
{
    walkPositions(measures->DivisionalWorks(), measures->ListProjects(), kByPriceScheme, walker);
}

// --- Price make-up and content ----------------------------------------------

#define MAKEUP(attr, field) PriceMakeUpField{#attr, field, &TXMLPriceCost::attr, &TXMLPriceCost::set##attr}
// The macro turns one name into the attribute text and the getter and setter pointers, so Labor
// yields "Labor", &TXMLPriceCost::Labor and &TXMLPriceCost::setLabor. The array size is written
// out here and in the header; if it grows without a new row, the extra entries hold null pointers.
const std::array<PriceMakeUpField, 13> kPriceMakeUp{{
    MAKEUP(Labor, "QDRGF"),
    MAKEUP(Material, "QDCLF"),
    MAKEUP(Machine, "QDJXF"),
    MAKEUP(Overhead, "QDGLF"),
    MAKEUP(Profit, "QDLR"),
    MAKEUP(BaseLabor, "DERGF"),
    MAKEUP(BaseMaterial, "DECLF"),
    MAKEUP(BaseMachine, "DEJXF"),
    MAKEUP(BaseOverhead, "DEGLF"),
    MAKEUP(BaseProfit, "DELR"),
    MAKEUP(LaborQuantity, "ZHGR"),
    MAKEUP(Equipment, "SBF"),
    MAKEUP(Appraisal, "ZGJ"),
}};
#undef MAKEUP

// The getter reports an unreadable value by throwing XmlError, which is turned into 1 here so that
// one bad attribute does not end the whole import.
int effectiveQtType(const IXMLResElementItem& element)
{
    try {
        return element->QtType();
    } catch (const xmlbind::XmlError&) {
        return 1;
    }
}

// Since an unreadable QtType counts as 1, such an element takes its text from Quantitys.
QString contentText(const IXMLResElementItem& element)
{
    return effectiveQtType(element) == 0 ? element->Quantity() : element->Quantitys();
}

// --- Fee kinds and the summary ----------------------------------------------

const std::array<FeeKind, 34> kFeeKinds{{
    {"100201", "FBFX", "", 10, "1"},
    {"101001", "ZHGR_10", "FBFX", 1, "1.1"},
    {"10020101", "RGF_10", "FBFX", 1, "1.2"},
    {"10020102", "CLF_10", "FBFX", 1, "1.3"},
    {"10020103", "JXF_10", "FBFX", 1, "1.4"},
    {"10020104", "GLF_10", "FBFX", 1, "1.5"},
    {"10020105", "LR_10", "FBFX", 1, "1.6"},
    {"100204", "CSXM", "", 20, "2"},
    {"100203", "JSCS", "CSXM", 22, "2.1"},
    {"101002", "ZHGR_22", "JSCS", 1, "2.1.1"},
    {"10020301", "RGF_22", "JSCS", 1, "2.1.2"},
    {"10020302", "CLF_22", "JSCS", 1, "2.1.3"},
    {"10020303", "JXF_22", "JSCS", 1, "2.1.4"},
    {"10020304", "GLF_22", "JSCS", 1, "2.1.5"},
    {"10020305", "LR_22", "JSCS", 1, "2.1.6"},
    {"10020201", "QDAWF", "CSXM", 21, "2.2"},
    {"10020203", "ECBY", "CSXM", 21, "2.3"},
    {"10020202", "YJSGF", "CSXM", 21, "2.4"},
    {"10020204", "DYSGF", "CSXM", 21, "2.5"},
    {"10020207", "QT_21", "CSXM", 21, "2.6"},
    {"1011", "QTXM", "", 30, "3"},
    {"101101", "ZLJE", "QTXM", 31, "3.1"},
    {"101102", "ZYGCZGJ", "QTXM", 322, "3.2"},
    {"101103", "JRG", "QTXM", 33, "3.3"},
    {"101104", "ZCBFWF", "QTXM", 34, "3.4"},
    {"101199", "QT_30", nullptr, 1, "3.8"},
    {"1008", "GF", "", 41, "4"},
    {"100803", "GCPWF", "GF", 1, "4.1"},
    {"100801", "SHBZF", "GF", 1, "4.2"},
    {"100802", "ZFGJJ", "GF", 1, "4.3"},
    {"10080105", "GSBX", "GF", 1, "4.4"},
    {"100101", "SQZJHJ", "", 1, "5"},
    {"1009", "SJ", "", 51, "6"},
    {"1001", "GCZJ", "", 1, "7"},
}};

// The result points into the static table, so it stays valid for the whole run and can be stored
// in a SummaryRow.
const FeeKind* feeKindByCode(const QString& code)
{
    for (const FeeKind& k : kFeeKinds)
        if (code == QLatin1String(k.code))
            return &k;
    return nullptr;
}

namespace {

// A template because the summary and each of its items offer the same Count and Item, which lets
// one function handle the top level and all nested levels.
template <typename Holder>
void readSummaryItems(const Holder& holder, QList<SummaryRow>& rows)
{
    for (int i = 0; i < holder->Count(); ++i) {
        const IXMLSummaryItem item = holder->Item(i);
        // The sequence is the place among all siblings, unknown kinds included: if the second of
        // three has an unknown code, the rows get 1 and 3.
        if (const FeeKind* kind = feeKindByCode(item->KindCode()))
            rows << SummaryRow{i + 1, kind, item->Name(), item->CalcBasis(), item->Rate(), item->Total()};
        // Outside the condition on purpose of the result: known items below an item of unknown
        // kind still give rows, placed after their parent's row if it has one.
        readSummaryItems(item, rows);
    }
}

// Gives null for no match and also for a second one, so an ambiguous marker counts as absent. The
// pointer refers into the caller's list and holds only while that list is unchanged.
const FeeRow* onlyRow(const QList<FeeRow>& rows, const char* marker)
{
    const FeeRow* found = nullptr;
    for (const FeeRow& r : rows) {
        if (r.marker != QLatin1String(marker))
            continue;
        if (found)
            return nullptr;
        found = &r;
    }
    return found;
}

} // namespace

QList<SummaryRow> readSummary(const IXMLSummary& summary)
{
    QList<SummaryRow> rows;
    readSummaryItems(summary, rows);
    return rows;
}

// Works in a single pass because every parent stands before its children in kFeeKinds; a new kind
// placed above its parent would never be written. Number, name, rate and total come from the row,
// while the table supplies only the code and the place in the tree.
void rebuildSummary(const IXMLSummary& summary, const QList<FeeRow>& rows)
{
    summary->Clear();
    QHash<QString, IXMLSummaryItem> added;
    for (const FeeKind& kind : kFeeKinds) {
        // A null parent marks a kind that is recognised when reading but not written back. It must
        // be tested before the empty-string check below, which dereferences the pointer.
        if (!kind.under)
            continue;
        const FeeRow* row = onlyRow(rows, kind.marker);
        if (!row)
            continue;
        IXMLSummaryItem item;
        if (*kind.under == '\0') {
            item = summary->Add();
        } else {
            const auto parent = added.constFind(QLatin1String(kind.under));
            // A missing parent removes the whole branch. With two CSXM rows, CSXM is not added, so
            // JSCS is skipped, and then ZHGR_22 as well, since JSCS never enters the map.
            if (parent == added.constEnd())
                continue;
            item = (*parent)->Add();
        }
        item->setOrdCode(row->number);
        item->setCalcVariable(QStringLiteral("A"));
        item->setName(row->name);
        item->setKindCode(QLatin1String(kind.code));
        item->setCalcBasis(QString());
        item->setFormula(QString());
        item->setRate(row->rate);
        item->setTotal(row->total);
        item->setRemark(QString());
        // Registered by marker so that later kinds naming it as their parent can find it.
        added.insert(QLatin1String(kind.marker), item);
    }
}

// --- Other items and day works ----------------------------------------------

int extraItemFeeKind(const QString& name)
{
    // Only the first three names are compared in this bare form, so "材料(工程设备)暂估价" gives 321 with
    // either style of bracket. The names further down must match with their inner blanks and
    // brackets intact.
    QString bare = name;
    for (const QChar c : {QChar(u' '), QChar(u'('), QChar(u'（'), QChar(u')'), QChar(u'）')})
        bare.remove(c);
    bare = bare.trimmed();
    if (bare == QStringLiteral("暂列金额")) return 31;
    if (bare == QStringLiteral("暂估价")) return 32;
    if (bare == QStringLiteral("材料工程设备暂估价")) return 321;
    const QString trimmed = name.trimmed();
    if (trimmed == QStringLiteral("专业工程暂估价")) return 322;
    if (trimmed == QStringLiteral("计日工")) return 33;
    if (trimmed == QStringLiteral("总承包服务费")) return 34;
    if (trimmed == QStringLiteral("索赔与现场签证")) return 35;
    return 0;
}

namespace {

// Text that does not parse becomes 0, which is not a day-work kind, so callers need no separate
// error path.
int integerOrZero(const QString& text)
{
    int value = 0;
    bool overflow = false;
    return xmlbind::parseInt32(text, &value, &overflow) ? value : 0;
}

bool isDayWorkKind(int kind)
{
    return kind == 331 || kind == 332 || kind == 333;
}

// The sequence is passed by reference so that numbering runs on through the recursion; the caller
// has already counted the group itself. For a group holding one nested group with one item, plus
// one item of its own, the numbers are 1 for the group, 2 for the nested group, 3 for its item and
// 4 for the outer item.
void collectGroup(const IXMLDayWorkGroup& group, QList<DayWorkEntry>& out, int& sequence)
{
    const int kind = dayWorkGroupKind(group->Code(), group->Name());
    const auto groups = group->DayWorkGroup();
    for (int i = 0; i < groups->Count(); ++i) {
        ++sequence;
        collectGroup(groups->Item(i), out, sequence);
    }
    const auto items = group->DayWorkItem();
    for (int i = 0; i < items->Count(); ++i) {
        ++sequence;
        const IXMLDayWorkItem item = items->Item(i);
        // A group with a day-work kind decides for its own items, whatever their codes say; only
        // in other groups does the item's code count. Nested groups work out their kind afresh and
        // do not inherit it.
        const int own = isDayWorkKind(kind) ? kind : integerOrZero(item->Code());
        if (isDayWorkKind(own))
            out << DayWorkEntry{own, item, sequence};
    }
}

} // namespace

// A valid code wins over the name. Names are searched in the order 机械, 材料, 人工, so one containing
// both 人工 and 机械 gives 333. With no hit the parsed code is returned as it is, possibly 0 or an
// unrelated number, so callers must still check the result.
int dayWorkGroupKind(const QString& code, const QString& name)
{
    const int byCode = integerOrZero(code);
    if (isDayWorkKind(byCode)) return byCode;
    if (name.contains(QStringLiteral("机械"))) return 333;
    if (name.contains(QStringLiteral("材料"))) return 332;
    if (name.contains(QStringLiteral("人工"))) return 331;
    return byCode;
}

QList<DayWorkEntry> dayWorkEntries(const IXMLDayWorks& dayWorks)
{
    QList<DayWorkEntry> out;
    int sequence = 0;
    const auto groups = dayWorks->DayWorkGroup();
    for (int i = 0; i < groups->Count(); ++i) {
        ++sequence;
        collectGroup(groups->Item(i), out, sequence);
    }
    // Items outside any group have only their own code to go by, and they continue the numbering
    // where the groups ended.
    const auto items = dayWorks->DayWorkItem();
    for (int i = 0; i < items->Count(); ++i) {
        ++sequence;
        const IXMLDayWorkItem item = items->Item(i);
        const int kind = integerOrZero(item->Code());
        if (isDayWorkKind(kind))
            out << DayWorkEntry{kind, item, sequence};
    }
    return out;
}

// The fee kind is stored as text in CalcVariable, and the row's sequence becomes the Code.
void rebuildExtraTable(const IXMLExtraTable& table, const QList<OtherItemRow>& rows)
{
    table->Clear();
    for (const OtherItemRow& r : rows) {
        const IXMLExtraItem e = table->Add();
        e->setCode(r.sequence);
        e->setCalcVariable(r.kind);
        e->setName(r.name);
        // Kind is 1 for the two estimate kinds, 321 and 322, and 0 for the rest, including 32.
        e->setKind(r.kind == QLatin1String("321") || r.kind == QLatin1String("322") ? 1 : 0);
        e->setUnit(r.unit);
        e->setQuantity(r.quantity);
        e->setCalcBasis(r.calcText);
        e->setFormula(QString());
        e->setPrice(r.price);
        e->setRate(QStringLiteral("100"));
        e->setTotal(r.total);
        e->setRemark(QString());
    }
}

// Works in two stages: kinds 31, 321, 322 and 34 go straight to their lists in row order, then the
// day works are gathered by kind, because each group needs its total and should exist only if it
// has rows. Rows of any other kind are not written.
void rebuildFeeDetails(const IXMLUnitWorks& unit, const QList<FeeDetailRow>& rows)
{
    const auto provisional = unit->ProvisionalSums();
    const auto materials = unit->MaterialAppraisals();
    const auto specialty = unit->SpecialtyAppraisals();
    const auto dayWorks = unit->DayWorks();
    const auto services = unit->ServiceCosts();
    provisional->Clear();
    materials->Clear();
    specialty->Clear();
    dayWorks->DayWorkGroup()->Clear();
    dayWorks->DayWorkItem()->Clear();
    services->Clear();

    for (const FeeDetailRow& r : rows) {
        if (r.kind == QLatin1String("31")) {
            const auto e = provisional->Add();
            // The row's sequence stands in for an empty code here; the other kinds write their
            // code as it is.
            e->setCode(r.code.isEmpty() ? r.sequence : r.code);
            e->setName(r.name);
            e->setContent(QString());
            e->setUnit(r.unit);
            e->setQuantity(QStringLiteral("1"));
            e->setFormula(QString());
            e->setPrice(r.price);
            e->setRate(QStringLiteral("100"));
            e->setTotal(r.total);
            e->setRemark(QString());
        } else if (r.kind == QLatin1String("321")) {
            const auto e = materials->Add();
            e->setCode(r.code);
            e->setName(r.name);
            e->setSizeAndModel(QString());
            e->setUnit(r.unit);
            // A material estimate is its price alone.
            e->setQuantity(QStringLiteral("0"));
            e->setPrice(r.price);
            e->setTotal(QStringLiteral("0"));
            e->setRemark(QString());
        } else if (r.kind == QLatin1String("322")) {
            const auto e = specialty->Add();
            e->setCode(r.code);
            e->setName(r.name);
            e->setContent(QString());
            e->setUnit(r.unit);
            e->setQuantity(r.quantity);
            e->setFormula(QString());
            // An amount at the unit price 1.
            e->setPrice(QStringLiteral("1"));
            e->setRate(QString());
            e->setTotal(r.total);
            e->setRemark(QString());
        } else if (r.kind == QLatin1String("34")) {
            const auto e = services->Add();
            e->setCode(r.code);
            e->setName(r.name);
            // For service costs the row's remark becomes the Content and its price the Rate, while
            // the element's own Remark stays empty.
            e->setContent(r.remark);
            e->setUnit(r.unit);
            e->setQuantity(r.quantity);
            e->setFormula(QString());
            e->setCalcBasis(QString());
            e->setRate(r.price);
            e->setTotal(r.total);
            e->setRemark(QString());
        }
    }

    static const char* const groupNames[] = {"人工", "材料", "机械"};
    // Groups come out in the order 331, 332, 333 however the rows are mixed; within a group the
    // row order is kept. The loop bounds must match groupNames, which is indexed by kind - 331.
    for (int kind = 331; kind <= 333; ++kind) {
        const QString kindText = QString::number(kind);
        QList<const FeeDetailRow*> ofKind;
        double sum = 0;
        for (const FeeDetailRow& r : rows) {
            if (r.kind != kindText)
                continue;
            ofKind << &r;
            double amount = 0;
            // A total that is not a number adds nothing to the sum, yet its row is still written:
            // totals "10.5", "abc" and "2" give a group total of 12.5 and three items.
            if (xmlbind::parseNumber(r.total, &amount))
                sum += amount;
        }
        if (ofKind.isEmpty())
            continue;
        const auto group = dayWorks->DayWorkGroup()->Add();
        // Writing the kind as the code lets dayWorkGroupKind recognise the group on reading
        // without looking at its name.
        group->setCode(kindText);
        group->setName(QString::fromUtf8(groupNames[kind - 331]));
        group->setTotal(formatCostNumber(sum, NumberMask::D5));
        group->setRemark(QString());
        for (const FeeDetailRow* r : ofKind) {
            const auto e = group->DayWorkItem()->Add();
            e->setCode(r->code);
            e->setName(r->name);
            e->setSizeAndModel(QString());
            e->setUnit(r->unit);
            e->setQuantity(r->quantity);
            e->setCalcBasis(QString());
            e->setRate(QString());
            e->setFormula(QString());
            e->setPrice(r->price);
            e->setTotal(r->total);
            e->setRemark(QString());
        }
    }
}

// --- Resources, statutory fees and taxes -------------------------------------

int resourceCategory(int kind)
{
    switch (kind) {
    case 2: return 3;
    case 3: return 5;
    case 5: return 6;
    case 6: return 2;
    default: return kind;
    }
}

int resourceCategoryOf(const IXMLResourceItem& item)
{
    try {
        return resourceCategory(item->Kind());
    } catch (const xmlbind::XmlError&) {
        return 0;
    }
}

// "TRUE" and "-1" count as set, "0.0" as not set. The words are tested first because what remains
// is judged purely as a number.
bool provisionalPriceMark(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    double value = 0;
    return xmlbind::parseNumber(t, &value) && value != 0;
}

void updateMainMaterials(const IXMLResource& resource, const QList<MainMaterialRow>& rows)
{
    for (int i = 0; i < resource->Count(); ++i) {
        const IXMLResourceItem item = resource->Item(i);
        if (!item->MainMaterial())
            continue;
        // A missing ResID is compared as empty text, in the same way as a blank one.
        const QString resId = item->findAttribute(QStringLiteral("ResID")).value_or(QString()).trimmed();
        const MainMaterialRow* match = nullptr;
        int matches = 0;
        for (const MainMaterialRow& r : rows)
            if (r.resId.trimmed() == resId) {
                match = &r;
                ++matches;
            }
        // With no match or several, the item keeps its present quantity and prices, as it would be
        // unclear which row applies.
        if (matches != 1)
            continue;
        item->setQuantity(formatCostNumber(match->quantity, NumberMask::D5));
        item->setOrgPrice(formatCostNumber(match->orgPrice, NumberMask::D5));
        item->setPrice(formatCostNumber(match->price, NumberMask::D5));
    }
}

namespace {

// Unlike the summary, which needs a marker to be unique, this writes every row that carries the
// marker, duplicates included and in the given order.
template <typename Table>
void rebuildFeeTable(const Table& table, const QList<FeeRow>& rows, const char* marker, const char* kindCode)
{
    table->Clear();
    for (const FeeRow& r : rows) {
        if (r.marker != QLatin1String(marker))
            continue;
        // Set inside the loop so that a table with no matching row keeps the flag it had;
        // repeating it for further rows changes nothing.
        table->setSourceFromSummary(false);
        const auto e = table->Add();
        e->setOrdCode(r.number);
        e->setCalcVariable(QString());
        e->setName(r.name);
        e->setKindCode(QLatin1String(kindCode));
        e->setCalcBasis(QString());
        e->setFormula(QString());
        e->setRate(r.rate);
        e->setTotal(r.total);
        e->setRemark(QString());
    }
}

} // namespace

void rebuildStatutoryFees(const IXMLStatutoryFees& fees, const QList<FeeRow>& rows)
{
    rebuildFeeTable(fees, rows, "GF", "1008");
}

void rebuildTaxTable(const IXMLTaxTable& taxes, const QList<FeeRow>& rows)
{
    rebuildFeeTable(taxes, rows, "SJ", "1009");
}

} // namespace cost::unitwork
