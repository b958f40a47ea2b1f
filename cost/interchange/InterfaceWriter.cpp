#include "cost/interchange/InterfaceWriter.h"

#include "common/sqlite/Connection.h"
#include "cost/model/CostValueForms.h"
#include "cost/model/InterfaceFile.h"
#include "cost/model/UnitWorkRules.h"
#include "platform/Prompter.h"

#include <QLocale>

#include <pugixml.hpp>

#include <cmath>
#include <cstring>
#include <future>

namespace cost::interchange {

using namespace cost::UnitWork;
namespace cp = cost::ConstructionProject;

namespace {

const QString kHint = QStringLiteral("提示");

// ProjectCosts attribute and ZYXX column; an empty column is written empty.
struct CostColumn {
    void (cp::TXMLProjectCosts::*set)(const QString&);
    const char* column;
};
const CostColumn kCostColumns[] = {
    {&cp::TXMLProjectCosts::setBill, "FBFXQD"},
    {&cp::TXMLProjectCosts::setPreliminaries, "CSXMQD"},
    {&cp::TXMLProjectCosts::setSafe, "AQWMFHJ"},
    {&cp::TXMLProjectCosts::setOtherPreliminaries, ""},
    {&cp::TXMLProjectCosts::setOther, "QTXMQD"},
    {&cp::TXMLProjectCosts::setProvisionalSums, "ZLJEHJ"},
    {&cp::TXMLProjectCosts::setMaterialAppraisals, "CLZGJHJ"},
    {&cp::TXMLProjectCosts::setSpecialtyAppraisals, "ZYZGJHJ"},
    {&cp::TXMLProjectCosts::setDayWorks, "JRGHJ"},
    {&cp::TXMLProjectCosts::setService, "ZCBFWFHJ"},
    {&cp::TXMLProjectCosts::setStatutoryFees, "QDGF"},
    {&cp::TXMLProjectCosts::setTax, "QDSJ"},
    {&cp::TXMLProjectCosts::setLabor, "QDRGF"},
    {&cp::TXMLProjectCosts::setMaterial, "QDCLF"},
    {&cp::TXMLProjectCosts::setMainMaterial, "WJJC"},
    {&cp::TXMLProjectCosts::setEquipment, "SBF"},
    {&cp::TXMLProjectCosts::setMachine, "QDJXF"},
    {&cp::TXMLProjectCosts::setOverhead, "QDGLF"},
    {&cp::TXMLProjectCosts::setRiskRate, ""},
    {&cp::TXMLProjectCosts::setProfit, "QDLR"},
};

// Every row of a statement, column names upper-cased.
QList<QVariantMap> rowsOf(sqlite::Connection& db, const QString& sql, const QVariantList& values = {})
{
    sqlite::Statement st = db.prepare(sql);
    st.bindAll(values);
    QList<QVariantMap> rows;
    const QStringList names = [&] {
        QStringList n = st.columnNames();
        for (QString& c : n)
            c = c.toUpper();
        return n;
    }();
    while (st.step()) {
        QVariantMap row;
        for (int i = 0; i < names.size(); ++i)
            row.insert(names.at(i), st.value(i));
        rows << row;
    }
    return rows;
}

QString textOf(const QVariantMap& row, const char* column)
{
    return fieldText(row.value(QLatin1String(column)));
}

double realOf(const QVariantMap& row, const char* column)
{
    const QVariant v = row.value(QLatin1String(column));
    return v.isNull() ? 0.0 : v.toDouble();
}

// Looked up without creating: an element the file lacks stays absent.
template <typename T>
std::shared_ptr<T> existing(const xmlbind::IXMLNode& node, const char* name)
{
    return std::dynamic_pointer_cast<T>(node->findChild(QString::fromLatin1(name)));
}

void writeMakeUp(const xmlbind::IXMLNode& owner, const std::vector<TInterfaceWriter::Cell>& values);

// QtType 0 reads Quantity; absent or any other value, Quantitys. Read
// without creating the attribute.
bool contentOnQuantity(const IXMLResElementItem& element)
{
    const auto type = element->findAttribute(QStringLiteral("QtType"));
    bool ok = false;
    return type && type->trimmed().toInt(&ok) == 0 && ok;
}

} // namespace

namespace {

// A real in general form with up to 15 significant digits.
QByteArray realDigits(double d)
{
    static const QByteArray zero("0");
    if (d == 0)
        return zero;
    if (!std::isfinite(d))
        return QByteArray::number(d);
    if (d == std::trunc(d) && std::fabs(d) < 1e15)
        return QByteArray::number(qint64(d));
    // The shortest digits are the 15-digit form whenever they are at most
    // 15 and plain; only the rest takes the slow exact rounding.
    const QByteArray shortest = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    if (!shortest.contains('e')) {
        int digits = 0;
        bool leading = true;
        for (char c : shortest) {
            if (c < '0' || c > '9' || (leading && c == '0'))
                continue;
            leading = false;
            ++digits;
        }
        if (digits <= 15)
            return shortest;
    }
    return QByteArray::number(d, 'g', 15);
}

QString realText(double d)
{
    return QString::fromLatin1(realDigits(d));
}

// fieldText of a column of the current row, without a QVariant.
TInterfaceWriter::Cell columnCell(const sqlite::Statement& st, int i)
{
    // Zero is the commonest value of a make-up: one shared text.
    static const QByteArray zero("0");
    TInterfaceWriter::Cell c;
    switch (st.kind(i)) {
    case sqlite::Statement::Kind::Null: break;
    case sqlite::Statement::Kind::Integer: {
        const qint64 v = st.integer(i);
        c.number = v == 0 ? zero : QByteArray::number(v);
        break;
    }
    case sqlite::Statement::Kind::Real: {
        const double v = st.real(i);
        c.number = v == 0 ? zero : realDigits(v);
        break;
    }
    default:
        c.text = st.text(i);
        c.isText = true;
    }
    return c;
}

// Sets an attribute to a cell. Digits go straight into the element, and
// only when they differ; stored text goes through the binding, which
// drops what XML cannot hold.
void put(const xmlbind::IXMLNode& node, const char* name, const TInterfaceWriter::Cell& cell)
{
    if (cell.isText) {
        node->setAttribute(QString::fromLatin1(name), cell.text);
        return;
    }
    pugi::xml_node element = node->dom();
    pugi::xml_attribute a = element.attribute(name);
    if (!a)
        a = element.append_attribute(name);
    if (std::strcmp(a.value(), cell.number.constData()) != 0)
        a.set_value(cell.number.constData());
}

void writeMakeUp(const xmlbind::IXMLNode& owner, const std::vector<TInterfaceWriter::Cell>& values)
{
    const auto pc = owner->findChild(QStringLiteral("PriceCost"));
    if (!pc)
        return;
    for (size_t i = 0; i < unitwork::kPriceMakeUp.size(); ++i)
        put(pc, unitwork::kPriceMakeUp[i].attribute, values[i]);
}

} // namespace

QString fieldText(const QVariant& value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
        return realText(value.toDouble());
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QString::number(value.toLongLong());
    default:
        return value.toString();
    }
}

TInterfaceWriter::TInterfaceWriter(sqlite::Connection& db, platform::Prompter& prompter)
    : now([] { return QDateTime::currentDateTime(); }), FDb(db), FPrompter(prompter)
{
}

TInterfaceWriter::~TInterfaceWriter()
{
    for (auto& r : FReleases)
        r.wait();
}

void TInterfaceWriter::refuse(const QString& text)
{
    FPrompter.message(text, kHint);
    throw WriterAbort(text);
}

void TInterfaceWriter::checkTree(const cp::IXMLProjectfee& fee, const QString& APath)
{
    const interfacefile::WorksTreeShape shape = interfacefile::worksTreeShape(fee);
    if (!shape.refusal.isEmpty())
        refuse(shape.refusal);
    // Single projects must be numbered 1..n, as the import numbered the tree.
    QList<int> perSingle;
    const QList<QVariantMap> singles = rowsOf(FDb, QStringLiteral("select XMID from XMXX order by XMID"));
    for (int i = 0; i < singles.size(); ++i) {
        if (singles.at(i).value(QStringLiteral("XMID")).toLongLong() != i + 1)
            refuse(QString::fromUtf8(interfacefile::kSingleMismatchText));
        perSingle << FDb.scalar(QStringLiteral("select count(*) from ZYXX where XMID=?"), {i + 1}).toInt();
    }
    const QString mismatch = interfacefile::matchProjectToTree(shape, perSingle);
    if (!mismatch.isEmpty())
        refuse(mismatch);
    // Unit k of single i must be that single's: a unit moved elsewhere keeps
    // the counts but would take another unit's element.
    QString refusal;
    interfacefile::walkWorksTree(fee, {{}, [&](int i, int k, const cp::IXMLUnitWorks& ref) {
        if (!refusal.isEmpty())
            return;
        const QList<QVariantMap> unit = rowsOf(FDb, QStringLiteral("select XMID from ZYXX where ZYID=?"), {k});
        if (unit.size() != 1 || unit.first().value(QStringLiteral("XMID")).toLongLong() != i)
            refusal = QString::fromUtf8(interfacefile::kUnitMismatchText);
        else
            interfacefile::unitWorkPathOrThrow(APath, ref->RelFileName());
    }});
    if (!refusal.isEmpty())
        refuse(refusal);
}

QVariantMap TInterfaceWriter::sums(const QString& where, const QVariantList& values)
{
    QStringList terms;
    for (const CostColumn& c : kCostColumns)
        if (*c.column)
            terms << QStringLiteral("round(sum(%1),5) %1").arg(QLatin1String(c.column));
    const QList<QVariantMap> rows =
        rowsOf(FDb, QStringLiteral("select ") + terms.join(QLatin1Char(',')) + QStringLiteral(" from zyxx") + where,
               values);
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

void TInterfaceWriter::writeCosts(const cp::IXMLProjectCosts& costs, const QVariantMap& row)
{
    for (const CostColumn& c : kCostColumns)
        (costs.get()->*c.set)(*c.column ? textOf(row, c.column) : QString());
}

int TInterfaceWriter::dc_SaveConsProg(const cp::IXMLConstructionProject& AItem, const QString& APath)
{
    const QList<QVariantMap> section = rowsOf(FDb, QStringLiteral("SELECT * FROM BDXX"));
    if (section.size() != 1)
        refuse(QString::fromUtf8(kSectionMismatchText));
    const cp::IXMLProjectfee fee = AItem->Projectfee();
    checkTree(fee, APath);

    const QVariantMap& bd = section.first();
    interfacefile::SectionValues values;
    values.name = textOf(bd, "BDMC");
    values.tenderee = textOf(bd, "ZBR");
    values.agent = textOf(bd, "ZBDL");
    values.agentNumber = textOf(bd, "ZBDLID");
    values.total = realOf(bd, "XMZJ");
    FSegment = values.name;
    interfacefile::writeSectionLevel(AItem, values, programVersion, machineIdText, now());
    writeCosts(fee->ProjectCosts(), sums(QString(), {}));

    const auto singles = fee->SectionalWorks();
    int k = 0;
    for (int i = 1; i <= singles->Count(); ++i) {
        const cp::IXMLSectionalWorks item = singles->Item(i - 1);
        const QList<QVariantMap> single = rowsOf(FDb, QStringLiteral("SELECT * FROM XMXX where xmid=?"), {i});
        if (single.size() != 1)
            refuse(QString::fromUtf8(interfacefile::kSingleMismatchText));
        item->setName(textOf(single.first(), "XMMC"));
        item->setSegment(FSegment);
        item->setTotal(textOf(single.first(), "XMZJ"));
        writeCosts(item->ProjectCosts(), sums(QStringLiteral(" where xmid=?"), {i}));
        const auto refs = item->UnitWorks();
        for (int r = 0; r < refs->Count(); ++r) {
            ++k;
            const cp::IXMLUnitWorks ref = refs->Item(r);
            ref->setNumber(QString::number(k));
            const QList<QVariantMap> unit = rowsOf(FDb, QStringLiteral("SELECT * FROM ZYXX where zyid=?"), {k});
            if (unit.size() != 1)
                refuse(QString::fromUtf8(interfacefile::kUnitMismatchText));
            ref->setName(textOf(unit.first(), "ZYMC"));
            ref->setTotal(textOf(unit.first(), "ZYZJ"));
            dc_SaveUnitWork(ref, APath, i, k);
        }
    }
    return 0;
}

int TInterfaceWriter::dc_SaveUnitWork(const cp::IXMLUnitWorks& AItem, const QString& APath, int, int AZyid)
{
    const QString file = interfacefile::unitWorkPathOrThrow(APath, AItem->RelFileName());
    // The unit's bill rows are read while the document loads (the
    // connection is used by no one else meanwhile).
    auto rows = std::async(std::launch::async, [this, AZyid] { loadBillRows(AZyid); });
    IXMLUnitWorks doc;
    try {
        doc = LoadUnitWorks(file);
    } catch (...) {
        rows.wait();
        throw;
    }
    rows.get();

    QList<unitwork::FeeRow> fees;
    for (const QVariantMap& r : rowsOf(FDb, QStringLiteral("select * from zyfyb where zyid=?"), {AZyid}))
        fees << unitwork::FeeRow{textOf(r, "BZ"), textOf(r, "FYBM"), textOf(r, "FYMC"), textOf(r, "JFXS"),
                                 textOf(r, "JE")};
    unitwork::rebuildSummary(doc->Summary(), fees);

    updateBillTable(doc->BillTable());

    QList<unitwork::OtherItemRow> others;
    for (const QVariantMap& r : rowsOf(FDb, QStringLiteral("select * from QTXMQD where zyid=?"), {AZyid}))
        others << unitwork::OtherItemRow{textOf(r, "XH"),  textOf(r, "FYLB"), textOf(r, "XMMC"),
                                         textOf(r, "JLDW"), textOf(r, "SL"),   textOf(r, "JSS"),
                                         textOf(r, "ZHDJ"), textOf(r, "HJ")};
    unitwork::rebuildExtraTable(doc->ExtraTable(), others);

    QList<unitwork::FeeDetailRow> details;
    for (int kind : {31, 321, 322, 331, 332, 333, 34})
        for (const QVariantMap& r :
             rowsOf(FDb, QStringLiteral("select * from ZYFYMXB where zyid=? and FYLB=?"), {AZyid, kind}))
            details << unitwork::FeeDetailRow{QString::number(kind), textOf(r, "XH"), textOf(r, "FYBM"),
                                              textOf(r, "MC"),       textOf(r, "DW"), textOf(r, "SL"),
                                              textOf(r, "DJ"),       textOf(r, "JE"), textOf(r, "BZ")};
    unitwork::rebuildFeeDetails(doc, details);

    QList<unitwork::MainMaterialRow> materials;
    for (const QVariantMap& r : rowsOf(
             FDb, QStringLiteral("select BZ3,HL,YSJ,SCJ from CJHZB where ZYID=? and zycl=1"), {AZyid}))
        materials << unitwork::MainMaterialRow{textOf(r, "BZ3"), realOf(r, "HL"), realOf(r, "YSJ"),
                                               realOf(r, "SCJ")};
    unitwork::updateMainMaterials(doc->Resource(), materials);

    unitwork::rebuildStatutoryFees(doc->StatutoryFees(), fees);
    unitwork::rebuildTaxTable(doc->TaxTable(), fees);

    QString error;
    if (!interfacefile::saveInterfaceDocument(doc, file, &error))
        throw std::runtime_error(error.toStdString());
    // A large document takes a while to free: that happens beside the next
    // unit, the packing, or the writer's end.
    FReleases.push_back(std::async(std::launch::async, [d = std::move(doc)]() mutable { d.reset(); }));
    FBillRows.clear();
    FBillIndex.clear();
    FContentRows.clear();
    FContentIndex.clear();
    return 0;
}

// ------------------------------------------------------------ bill table

void TInterfaceWriter::loadBillRows(int AZyid)
{
    FBillRows.clear();
    FBillIndex.clear();
    FContentRows.clear();
    FContentIndex.clear();
    // Read once per unit into the look-ups the elements ask, instead of a
    // statement per element: the same rows, the same "exactly one" rule.
    QStringList columns{QStringLiteral("BZ4"), QStringLiteral("ZMID"), QStringLiteral("XMTZ"), QStringLiteral("GCSL"),
                        QStringLiteral("QDZHDJ"), QStringLiteral("HJ")};
    for (const unitwork::PriceMakeUpField& f : unitwork::kPriceMakeUp)
        columns << QString::fromLatin1(f.field);
    const qint64 bills = FDb.scalar(QStringLiteral("select count(*) from FBFXQD where ZYID=?"), {AZyid}).toLongLong();
    FBillRows.reserve(size_t(bills));
    FBillIndex.reserve(bills);
    {
        sqlite::Statement st = FDb.prepare(QStringLiteral("select %1 from FBFXQD where ZYID=?").arg(columns.join(u',')));
        st.bind(1, AZyid);
        while (st.step()) {
            if (st.isNull(0))
                continue;
            const QString code = st.text(0);
            const auto it = FBillIndex.find(code);
            if (it != FBillIndex.end()) {
                it.value() = -1;
                continue;
            }
            FBillIndex.insert(code, int(FBillRows.size()));
            BillRow& r = FBillRows.emplace_back();
            r.zmid = st.integer(1);
            r.attr = st.isNull(2) ? QString() : fieldText(st.value(2));
            r.quantity = columnCell(st, 3);
            r.price = columnCell(st, 4);
            r.total = columnCell(st, 5);
            r.makeUp.reserve(size_t(columns.size() - 6));
            for (int i = 6; i < columns.size(); ++i)
                r.makeUp.push_back(columnCell(st, i));
        }
    }
    sqlite::Statement st = FDb.prepare(
        QStringLiteral("select ZMID,BZ3,HL,YSJ from HLB where ZMID in (select ZMID from FBFXQD where ZYID=?)"));
    st.bind(1, AZyid);
    while (st.step()) {
        if (st.isNull(1))
            continue;
        const QPair<qint64, QString> key{st.integer(0), st.text(1)};
        const auto it = FContentIndex.find(key);
        if (it != FContentIndex.end()) {
            it.value() = -1;
            continue;
        }
        FContentIndex.insert(key, int(FContentRows.size()));
        FContentRows.push_back({columnCell(st, 2), columnCell(st, 3)});
    }
}

const TInterfaceWriter::BillRow* TInterfaceWriter::onlyBillRow(const QString& code) const
{
    const int at = FBillIndex.value(code, -1);
    return at >= 0 ? &FBillRows[size_t(at)] : nullptr;
}

const TInterfaceWriter::ContentRow* TInterfaceWriter::onlyContentRow(qint64 zmid, const QString& code) const
{
    const int at = FContentIndex.value({zmid, code}, -1);
    return at >= 0 ? &FContentRows[size_t(at)] : nullptr;
}

void TInterfaceWriter::updateBillTable(const IXMLBillTable& table)
{
    unitwork::PositionWalker walker;
    walker.item = [this](const IXMLListProjects& item, const QString& code) { updateItem(item, code); };
    walker.norm = [this](const IXMLNorm& norm, const QString& code) {
        if (!onlyBillRow(code))
            return false;   // nothing below an unmatched norm changes
        updateNorm(norm, code);
        return true;
    };
    unitwork::walkBillTable(table, walker);
}

void TInterfaceWriter::updateItem(const IXMLListProjects& item, const QString& code)
{
    const BillRow* row = onlyBillRow(code);
    if (!row)
        return;
    item->setAttr(row->attr);
    put(item, "Quantity", row->quantity);
    put(item, "Price", row->price);
    put(item, "Total", row->total);
    writeMakeUp(item, row->makeUp);
    const auto analysis = existing<TXMLBillAnalysis>(item, "BillAnalysis");
    const auto elements = analysis ? existing<TXMLBillResElements>(analysis, "BillResElements") : nullptr;
    if (!elements)
        return;
    const qint64 zmid = row->zmid;
    for (int i = 0; i < elements->Count(); ++i) {
        const IXMLBillResElementItem e = elements->Item(i);
        const auto c = e->findAttribute(QStringLiteral("Code"));
        if (!c)
            continue;
        if (const ContentRow* content = onlyContentRow(zmid, *c)) {
            put(e, "Quantity", content->quantity);
            put(e, "Price", content->price);
        }
    }
}

void TInterfaceWriter::updateNorm(const IXMLNorm& norm, const QString& code)
{
    const BillRow* row = onlyBillRow(code);
    if (!row)
        return;
    put(norm, "Quantity", row->quantity);
    put(norm, "Price", row->price);
    put(norm, "Total", row->total);
    writeMakeUp(norm, row->makeUp);
    const auto res = existing<TXMLResElements>(norm, "ResElements");
    if (!res)
        return;
    const qint64 zmid = row->zmid;
    const auto items = res->ResElementItem();
    for (int i = 0; i < items->Count(); ++i)
        updateContent(items->Item(i), zmid);
}

void TInterfaceWriter::updateContent(const IXMLResElementItem& element, qint64 zmid)
{
    if (const auto id = element->findAttribute(QStringLiteral("ResID")))
        if (const ContentRow* content = onlyContentRow(zmid, *id)) {
            // Back where the import read it from, so an unedited content
            // keeps both its quantities.
            put(element, contentOnQuantity(element) ? "Quantity" : "Quantitys", content->quantity);
        }
    for (int i = 0; i < element->Count(); ++i)
        updateContent(element->Item(i), zmid);
}

} // namespace cost::interchange
