#include "cost/interchange/InterfaceWriter.h"

#include "common/sqlite/Connection.h"
#include "cost/model/CostValueForms.h"
#include "cost/model/InterfaceFile.h"
#include "cost/model/SectionUnits.h"
#include "cost/model/UnitWorkRules.h"
#include "platform/Prompter.h"
#include "model/XmlBinding.h"
#include "model/XmlText.h"

#include <QLocale>
#include <QScopeGuard>
#include <QThread>

#include <pugixml.hpp>

#include <cmath>
#include <charconv>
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

} // namespace

namespace {

// The digits of d when it is m / 10^k exactly for some k up to 6 with
// fewer than 16 digits in m: then they are its shortest form, written
// without the general conversion. (Checked against it on millions of
// values; the rest goes the general way.)
bool fewDecimals(double d, char* out, int* length)
{
    static const double kTen[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    const double a = std::fabs(d);
    if (!(a >= 0.01 && a < 1e9))
        return false;
    for (int k = 1; k <= 6; ++k) {
        const double m = std::nearbyint(a * kTen[k]);
        if (m >= 1e15)
            return false;
        if (m / kTen[k] != a)
            continue;
        char digits[24];
        int n = 0;
        for (unsigned long long v = static_cast<unsigned long long>(m); v; v /= 10)
            digits[n++] = char('0' + v % 10);
        int at = 0;
        if (d < 0)
            out[at++] = '-';
        if (n <= k) {
            out[at++] = '0';
            out[at++] = '.';
            for (int i = n; i < k; ++i)
                out[at++] = '0';
        }
        for (int i = n - 1; i >= 0; --i) {
            out[at++] = digits[i];
            if (i == k)
                out[at++] = '.';
        }
        *length = at;
        return true;
    }
    return false;
}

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
    char digits[32];
    int length = 0;
    if (fewDecimals(d, digits, &length))
        return QByteArray(digits, length);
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

// Text an attribute can hold: plain ASCII as it is, anything else through
// the binding's rule.
// A stored text as an attribute takes it: its UTF-8 when that holds only
// characters XML allows (the usual case, Chinese included), else read
// again as a string without what XML cannot hold.
QByteArray storedText(QByteArrayView utf8, const sqlite::Statement& st, int i)
{
    if (xmlbind::isCleanXmlUtf8(utf8))
        return QByteArray::fromRawData(utf8.data(), utf8.size());
    return xmlbind::stripInvalidXmlChars(st.text(i)).toUtf8();
}

// The attribute text of a number: digits in buf, or the general form
// kept in slow.
const char* realAttribute(double d, char (&buf)[32], QByteArray& slow)
{
    if (d == 0)
        return "0";
    if (d == std::trunc(d) && std::fabs(d) < 1e15) {
        *std::to_chars(buf, buf + sizeof buf - 1, qint64(d)).ptr = 0;
        return buf;
    }
    int length = 0;
    if (fewDecimals(d, buf, &length)) {
        buf[length] = 0;
        return buf;
    }
    slow = realDigits(d);
    return slow.constData();
}

// The items of a list: child elements of exactly that tag.
template <typename F>
void eachItem(pugi::xml_node holder, const char* tag, F f)
{
    int i = 0;
    for (pugi::xml_node c = holder.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && std::strcmp(c.name(), tag) == 0)
            f(c, i++);
}

// parent + letter + index + ";" in place; the caller cuts it back.
void appendCode(QByteArray& code, char letter, int index)
{
    code += letter;
    code += QByteArray::number(index);
    code += ';';
}

// QtType 0 reads Quantity; absent or any other value, Quantitys.
bool contentOnQuantity(pugi::xml_node element)
{
    const pugi::xml_attribute type = element.attribute("QtType");
    bool ok = false;
    return type && QString::fromUtf8(type.value()).trimmed().toInt(&ok) == 0 && ok;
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
    // Single projects must be numbered 1..n, as the import numbered the tree;
    // the one of key 0 holds the units directly under the section.
    QList<int> perSingle;
    const QList<QVariantMap> singles =
        rowsOf(FDb, QStringLiteral("select XMID from XMXX where XMID<>? order by XMID"), {kSectionUnitsXmid});
    for (int i = 0; i < singles.size(); ++i) {
        if (singles.at(i).value(QStringLiteral("XMID")).toLongLong() != i + 1)
            refuse(QString::fromUtf8(interfacefile::kSingleMismatchText));
        perSingle << FDb.scalar(QStringLiteral("select count(*) from ZYXX where XMID=?"), {i + 1}).toInt();
    }
    const int sectionUnits =
        FDb.scalar(QStringLiteral("select count(*) from ZYXX where XMID=?"), {kSectionUnitsXmid}).toInt();
    const QString mismatch = interfacefile::matchProjectToTree(shape, perSingle, sectionUnits);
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
    }, {}});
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

    int k = 0;
    // Reference k, of single project i.
    const auto writeUnit = [&](const cp::IXMLUnitWorks& ref, int i) {
        ++k;
        ref->setNumber(QString::number(k));
        const QList<QVariantMap> unit = rowsOf(FDb, QStringLiteral("SELECT * FROM ZYXX where zyid=?"), {k});
        if (unit.size() != 1)
            refuse(QString::fromUtf8(interfacefile::kUnitMismatchText));
        ref->setName(textOf(unit.first(), "ZYMC"));
        ref->setTotal(textOf(unit.first(), "ZYZJ"));
        dc_SaveUnitWork(ref, APath, i, k);
    };
    const auto singles = fee->SectionalWorks();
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
        for (int r = 0; r < refs->Count(); ++r)
            writeUnit(refs->Item(r), i);
    }
    // The units directly under the section, numbered on.
    const auto direct = fee->UnitWorks();
    for (int r = 0; r < direct->Count(); ++r)
        writeUnit(direct->Item(r), int(kSectionUnitsXmid));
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
    if (!interfacefile::saveInterfaceDocument(doc, file, &error, platform::Durability::Scratch))
        throw std::runtime_error(error.toStdString());
    // A large document takes a while to free: that happens beside the next
    // unit, the packing, or the writer's end.
    FReleases.push_back(std::async(std::launch::async, [d = std::move(doc)]() mutable { d.reset(); }));
    FBillRows.clear();
    FBillIndex.clear();
    FContentRows.clear();
    FContentIndex.clear();
    FTexts.clear();
    return 0;
}

// ------------------------------------------------------------ bill table

TInterfaceWriter::Value TInterfaceWriter::valueOf(const sqlite::Statement& st, int i, std::string& texts)
{
    Value v;
    const auto keep = [&](QByteArrayView utf8) {
        v.integer = qint64(texts.size());
        texts.append(utf8.data(), size_t(utf8.size()));
        texts.push_back('\0');
    };
    switch (st.kind(i)) {
    case sqlite::Statement::Kind::Null: break;
    case sqlite::Statement::Kind::Integer:
        v.kind = Value::Kind::Integer;
        v.integer = st.integer(i);
        break;
    case sqlite::Statement::Kind::Real:
        v.kind = Value::Kind::Real;
        v.real = st.real(i);
        break;
    case sqlite::Statement::Kind::Text:
        v.kind = Value::Kind::Text;
        keep(storedText(st.utf8(i), st, i));
        break;
    default:
        v.kind = Value::Kind::Text;
        keep(xmlbind::stripInvalidXmlChars(st.text(i)).toUtf8());
    }
    return v;
}

// Sets an attribute to a value's text, creating it when absent and writing
// only when it differs.
void TInterfaceWriter::put(pugi::xml_node element, const char* name, const Value& value) const
{
    const Value* const values[] = {&value};
    putAll(element, &name, values, 1);
}

// The same for several, in one pass over the element's attributes (they
// are found in the order asked, as a rule): a search for an absent one
// alone would go over all of them. The absent ones are added in the order
// asked.
void TInterfaceWriter::putAll(pugi::xml_node element, const char* const* names, const Value* const* values,
                              size_t count) const
{
    constexpr size_t kMost = 16;
    Q_ASSERT(count <= kMost);
    // Most names differ in their first letter.
    const auto same = [](const char* a, const char* b) { return *a == *b && std::strcmp(a, b) == 0; };
    pugi::xml_attribute found[kMost];
    size_t next = 0;
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        size_t at = count;
        if (next < count && !found[next] && same(names[next], name))
            at = next;
        else
            for (size_t i = 0; i < count; ++i)
                if (!found[i] && same(names[i], name)) {
                    at = i;
                    break;
                }
        if (at < count) {
            found[at] = a;
            next = at + 1;
        }
    }
    for (size_t i = 0; i < count; ++i)
        setValue(found[i] ? found[i] : element.append_attribute(names[i]), *values[i]);
}

void TInterfaceWriter::setValue(pugi::xml_attribute a, const Value& value) const
{
    char buf[32];
    QByteArray slow;
    const char* text = "";
    switch (value.kind) {
    case Value::Kind::Null: break;
    case Value::Kind::Integer:
        *std::to_chars(buf, buf + sizeof buf - 1, value.integer).ptr = 0;
        text = buf;
        break;
    case Value::Kind::Real: text = realAttribute(value.real, buf, slow); break;
    case Value::Kind::Text: text = FTexts.data() + value.integer; break;
    case Value::Kind::ContentText: text = FContentTexts.data() + value.integer; break;
    }
    if (std::strcmp(a.value(), text) != 0)
        a.set_value(text);
}

void TInterfaceWriter::writeMakeUp(pugi::xml_node owner, const BillRow& row) const
{
    const pugi::xml_node pc = xmlbind::findChildElement(owner, "PriceCost");
    if (!pc)
        return;
    static const auto names = [] {
        std::array<const char*, unitwork::kPriceMakeUp.size()> n{};
        for (size_t i = 0; i < n.size(); ++i)
            n[i] = unitwork::kPriceMakeUp[i].attribute;
        return n;
    }();
    std::array<const Value*, unitwork::kPriceMakeUp.size()> values{};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = &row.makeUp[i];
    putAll(pc, names.data(), values.data(), names.size());
}

void TInterfaceWriter::loadBillRows(int AZyid)
{
    FBillRows.clear();
    FBillIndex.clear();
    FContentRows.clear();
    FContentIndex.clear();
    FTexts.clear();
    FContentTexts.clear();
    // Read once per unit into the look-ups the elements ask, instead of a
    // statement per element: the same rows, the same "exactly one" rule.
    QStringList columns{QStringLiteral("BZ4"), QStringLiteral("ZMID"), QStringLiteral("XMTZ"), QStringLiteral("GCSL"),
                        QStringLiteral("QDZHDJ"), QStringLiteral("HJ")};
    for (const unitwork::PriceMakeUpField& f : unitwork::kPriceMakeUp)
        columns << QString::fromLatin1(f.field);
    const qint64 bills = FDb.scalar(QStringLiteral("select count(*) from FBFXQD where ZYID=?"), {AZyid}).toLongLong();
    // A unit that holds most of the project's rows is read straight through
    // the table (the same rows in the same order, rowid order): through the
    // unit's index every row would be a second look-up.
    const bool most = bills * 2 > FDb.scalar(QStringLiteral("select count(*) from FBFXQD")).toLongLong();
    const QString unitIs = most ? QStringLiteral("+ZYID=?") : QStringLiteral("ZYID=?");
    // The contents are read beside the bill rows on a reader of the same
    // file of their own, where there is a core for it and the file is as
    // committed.
    sqlite::Connection reader;
    std::future<void> contents;
    if (QThread::idealThreadCount() > 2 && !FDb.path().isEmpty() && !FDb.inTransaction()) {
        reader.open(FDb.path(), sqlite::Connection::OpenMode::ReadOnly, sqlite::Connection::Threading::OneThread);
        contents = std::async(std::launch::async, [this, &reader, AZyid, most] { loadContentRows(reader, AZyid, most); });
    }
    // Whatever happens below, the reader is done before it goes.
    const auto joined = qScopeGuard([&] {
        if (contents.valid())
            contents.wait();
    });
    FBillRows.reserve(size_t(bills));
    FBillIndex.reserve(size_t(bills));
    {
        sqlite::Statement st =
            FDb.prepare(QStringLiteral("select %1 from FBFXQD where %2").arg(columns.join(u','), unitIs));
        st.bind(1, AZyid);
        while (st.step()) {
            if (st.isNull(0))
                continue;
            const QByteArrayView code = st.utf8(0);
            if (!FBillIndex.add(0, std::string_view(code.data(), size_t(code.size()))))
                continue;   // a code seen before: several rows
            BillRow& r = FBillRows.emplace_back();
            r.zmid = st.integer(1);
            r.attr = valueOf(st, 2);
            r.quantity = valueOf(st, 3);
            r.price = valueOf(st, 4);
            r.total = valueOf(st, 5);
            for (size_t i = 0; i < r.makeUp.size(); ++i)
                r.makeUp[i] = valueOf(st, int(6 + i));
        }
    }
    if (contents.valid())
        contents.get();
    else
        loadContentRows(FDb, AZyid, most);
}

// The contents likewise: the rows that answer are the same whichever way,
// and the look-ups do not depend on their order.
void TInterfaceWriter::loadContentRows(sqlite::Connection& db, int AZyid, bool most)
{
    sqlite::Statement st = db.prepare(
        QStringLiteral("select ZMID,BZ3,HL,YSJ from HLB where %1ZMID in (select ZMID from FBFXQD where ZYID=?)")
            .arg(most ? QStringLiteral("+") : QString()));
    st.bind(1, AZyid);
    const auto contentValue = [&](int i) {
        Value v = valueOf(st, i, FContentTexts);
        if (v.kind == Value::Kind::Text)
            v.kind = Value::Kind::ContentText;
        return v;
    };
    while (st.step()) {
        if (st.isNull(1))
            continue;
        const QByteArrayView code = st.utf8(1);
        const qint64 owner = st.integer(0);
        if (!FContentIndex.add(owner, std::string_view(code.data(), size_t(code.size()))))
            continue;   // a code seen before: several rows
        FContentRows.push_back({contentValue(2), contentValue(3)});
    }
}

const TInterfaceWriter::BillRow* TInterfaceWriter::onlyBillRow(const QByteArray& code) const
{
    const int at = FBillIndex.find(0, std::string_view(code.constData(), size_t(code.size())));
    return at >= 0 ? &FBillRows[size_t(at)] : nullptr;
}

const TInterfaceWriter::ContentRow* TInterfaceWriter::onlyContentRow(qint64 zmid, const char* code) const
{
    const int at = FContentIndex.find(zmid, code);
    return at >= 0 ? &FContentRows[size_t(at)] : nullptr;
}

// ------------------------------------------------------------ code index

void TInterfaceWriter::CodeIndex::clear()
{
    m_slots.clear();
    m_rows.clear();
    m_codes.clear();
    m_next = 0;
}

void TInterfaceWriter::CodeIndex::reserve(size_t codes)
{
    size_t size = 64;
    while (size < 2 * codes)
        size *= 2;
    m_rows.reserve(codes);
    if (size > m_slots.size()) {
        m_slots.assign(size, Slot{});
        for (size_t row = 0; row < m_rows.size(); ++row) {
            const Row& r = m_rows[row];
            const std::string_view code(m_codes.data() + r.at, r.length);
            const std::uint64_t hash = hashOf(r.owner, code);
            Slot& s = m_slots[slotOf(hash, r.owner, code)];
            s.tag = std::uint32_t(hash >> 32);
            s.row = int(row);
        }
    }
}

std::uint64_t TInterfaceWriter::CodeIndex::hashOf(qint64 owner, std::string_view code)
{
    // FNV-1a over the owner and the code's bytes.
    std::uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < 8; ++i) {
        h ^= std::uint64_t(owner) >> (8 * i) & 0xFF;
        h *= 1099511628211ull;
    }
    for (const char c : code) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// The code's slot, or the free one where it would go.
size_t TInterfaceWriter::CodeIndex::slotOf(std::uint64_t hash, qint64 owner, std::string_view code) const
{
    const size_t mask = m_slots.size() - 1;
    const std::uint32_t tag = std::uint32_t(hash >> 32);
    for (size_t i = size_t(hash ^ hash >> 29) & mask;; i = (i + 1) & mask) {
        const Slot& s = m_slots[i];
        if (s.row < 0 || (s.tag == tag && isCode(m_rows[size_t(s.row)], owner, code)))
            return i;
    }
}

bool TInterfaceWriter::CodeIndex::add(qint64 owner, std::string_view code)
{
    if (2 * (m_rows.size() + 1) > m_slots.size())
        reserve(m_slots.size());   // twice the codes the table holds now
    const std::uint64_t hash = hashOf(owner, code);
    Slot& s = m_slots[slotOf(hash, owner, code)];
    if (s.row >= 0) {
        m_rows[size_t(s.row)].several = true;
        return false;
    }
    s.tag = std::uint32_t(hash >> 32);
    s.row = int(m_rows.size());
    m_rows.push_back({owner, std::uint32_t(m_codes.size()), std::uint32_t(code.size()), false});
    m_codes.append(code);
    return true;
}

int TInterfaceWriter::CodeIndex::find(qint64 owner, std::string_view code) const
{
    size_t row = m_next;
    if (row >= m_rows.size() || !isCode(m_rows[row], owner, code)) {
        if (m_slots.empty())
            return -1;
        const int at = m_slots[slotOf(hashOf(owner, code), owner, code)].row;
        if (at < 0)
            return -1;
        row = size_t(at);
    }
    m_next = row + 1;
    return m_rows[row].several ? -1 : int(row);
}

// Divisional works first (each: its nested divisional works, then its bill
// items), then the top bill items; every item followed by its norms, every
// norm by the norms of its ResElements, as unitwork::walkBillTable goes.
void TInterfaceWriter::updateBillTable(const IXMLBillTable& table)
{
    const pugi::xml_node top = table->dom();
    QByteArray code;
    code.reserve(64);
    eachItem(top, "DivisionalWorks", [&](pugi::xml_node d, int i) {
        code = "1";
        appendCode(code, 'F', i);
        walkDivisional(d, code);
    });
    eachItem(top, "ListProjects", [&](pugi::xml_node item, int i) {
        code = "2";
        appendCode(code, 'Q', i);
        walkItem(item, code);
    });
}

void TInterfaceWriter::walkDivisional(pugi::xml_node divisional, QByteArray& code)
{
    const qsizetype length = code.size();
    eachItem(divisional, "DivisionalWorks", [&](pugi::xml_node d, int i) {
        appendCode(code, 'F', i);
        walkDivisional(d, code);
        code.truncate(length);
    });
    eachItem(divisional, "ListProjects", [&](pugi::xml_node item, int i) {
        appendCode(code, 'Q', i);
        walkItem(item, code);
        code.truncate(length);
    });
}

void TInterfaceWriter::walkItem(pugi::xml_node item, QByteArray& code)
{
    if (const BillRow* row = onlyBillRow(code)) {
        static const char* const names[] = {"Attr", "Quantity", "Price", "Total"};
        const Value* const values[] = {&row->attr, &row->quantity, &row->price, &row->total};
        putAll(item, names, values, 4);
        writeMakeUp(item, *row);
        // Looked up without creating: an element the file lacks stays absent.
        const pugi::xml_node analysis = xmlbind::findChildElement(item, "BillAnalysis");
        const pugi::xml_node elements = analysis ? xmlbind::findChildElement(analysis, "BillResElements") : pugi::xml_node();
        const qint64 zmid = row->zmid;
        eachItem(elements, "BillResElementItem", [&](pugi::xml_node e, int) {
            const pugi::xml_attribute c = e.attribute("Code");
            if (!c)
                return;
            if (const ContentRow* content = onlyContentRow(zmid, c.value())) {
                static const char* const names[] = {"Quantity", "Price"};
                const Value* const values[] = {&content->quantity, &content->price};
                putAll(e, names, values, 2);
            }
        });
    }
    const qsizetype length = code.size();
    eachItem(item, "Norm", [&](pugi::xml_node norm, int i) {
        appendCode(code, 'D', i);
        walkNorm(norm, code);
        code.truncate(length);
    });
}

void TInterfaceWriter::walkNorm(pugi::xml_node norm, QByteArray& code)
{
    const BillRow* row = onlyBillRow(code);
    if (!row)
        return;   // nothing below an unmatched norm changes
    static const char* const names[] = {"Quantity", "Price", "Total"};
    const Value* const values[] = {&row->quantity, &row->price, &row->total};
    putAll(norm, names, values, 3);
    writeMakeUp(norm, *row);
    const pugi::xml_node res = xmlbind::findChildElement(norm, "ResElements");
    if (!res)
        return;
    const qint64 zmid = row->zmid;
    eachItem(res, "ResElementItem", [&](pugi::xml_node e, int) { updateContent(e, zmid); });
    const qsizetype length = code.size();
    eachItem(res, "Norm", [&](pugi::xml_node nested, int i) {
        appendCode(code, 'D', i);
        walkNorm(nested, code);
        code.truncate(length);
    });
}

void TInterfaceWriter::updateContent(pugi::xml_node element, qint64 zmid)
{
    if (const pugi::xml_attribute id = element.attribute("ResID"))
        if (const ContentRow* content = onlyContentRow(zmid, id.value())) {
            // Back where the import read it from, so an unedited content
            // keeps both its quantities.
            put(element, contentOnQuantity(element) ? "Quantity" : "Quantitys", content->quantity);
        }
    eachItem(element, "ResElementItem", [&](pugi::xml_node e, int) { updateContent(e, zmid); });
}

} // namespace cost::interchange
