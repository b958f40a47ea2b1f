/*
 * Reads a tender document into the Y_ tables of a SQLite database. bd_SaveConsProg writes the
 * section row and walks its works tree; for each unit it meets, zy_SaveUnitWork loads that unit's
 * own file and saves its fees, bill rows, measures, other items and resources. The savers share
 * one set of prepared statements and report each inserted row to counted, which now and then calls
 * pump. Two collections, FNameless and FResourceNames, fill up while a unit is read and are used
 * at its end to name content rows, so they hold one unit at a time. Failures travel as exceptions,
 * except a refused works tree, which is shown as a message.
 */
#include "cost/interchange/InterfaceReader.h"

#include "common/sqlite/Connection.h"
#include "common/sqlite/RowBinder.h"
#include "common/velCommon.h"
#include "cost/model/InterfaceFile.h"
#include "cost/model/SectionUnits.h"
#include "model/XmlText.h"
#include "platform/Prompter.h"

#include <QDateTime>

#include <array>

namespace cost::interchange {

using namespace cost::UnitWork;
namespace cp = cost::ConstructionProject;

namespace {

// "." in any locale; empty or no number reads 0.
double number(const QString& text)
{
    return exchange::decimalValue(text);
}

// A number the row cannot do without: text that is none fails the import,
// naming the element's item.
double requiredNumber(const QString& text, const char* element, const char* item)
{
    double v = 0;
    // Empty text gets its own error, reported as "Null" to Double, while text such as "abc" is
    // reported as "String" to Double. Both carry the element and item names, so the message can
    // point to the place in the file.
    if (text.isEmpty())
        throw xmlbind::XmlError::conversionAt("Null", "Double", QLatin1String(element), QLatin1String(item), text);
    if (!xmlbind::parseNumber(text, &v))
        throw xmlbind::XmlError::conversionAt("String", "Double", QLatin1String(element), QLatin1String(item), text);
    return v;
}

// An integer attribute that falls back to 0.
template <typename Getter>
int integerOrZero(Getter get)
{
    // Only XmlError is turned into 0; anything else thrown by the getter still goes up to the
    // caller.
    try {
        return get();
    } catch (const xmlbind::XmlError&) {
        return 0;
    }
}

// Leading and trailing blanks and control characters off.
QString trimControls(const QString& text)
{
    // Cuts everything up to 0x20 at both ends, so " \tA B\r\n" gives from = 2, to = 5 and the
    // result "A B". QString::trimmed is no replacement: it would also strip wide blanks such as
    // U+3000, and would leave control characters like 0x01 in place. Text made only of blanks ends
    // with from == to and gives an empty string.
    qsizetype from = 0, to = text.size();
    while (from < to && text.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && text.at(to - 1).unicode() <= 0x20)
        --to;
    return text.mid(from, to - from);
}

using Row = sqlite::RowBinder;

// What one bill row takes from its element.
struct BillValues {
    QString code, name, unit, formula, remark, attr;
    double quantity = 0, price = 0, total = 0;
    // Filled by index from kPriceMakeUp, so that table may not grow past 13 entries without
    // widening this array.
    std::array<double, 13> makeUp{};   // in kPriceMakeUp's order
};

// Each table entry pairs a column name with a getter of the price element; calling the getters in
// table order puts value i beside field i, which is what makeUpOf relies on.
void readMakeUp(const IXMLPriceCost& pc, BillValues& v)
{
    for (size_t i = 0; i < unitwork::kPriceMakeUp.size(); ++i)
        v.makeUp[i] = number((pc.get()->*unitwork::kPriceMakeUp[i].get)());
}

// The make-up value of a bill-row column.
double makeUpOf(const BillValues& v, const char* field)
{
    // Searches by column name. A name the table does not have gives 0 and no error, so a misspelt
    // field in saveBillRow would silently store zeros.
    for (size_t i = 0; i < unitwork::kPriceMakeUp.size(); ++i)
        if (qstrcmp(unitwork::kPriceMakeUp[i].field, field) == 0)
            return v.makeUp[i];
    return 0;
}

} // namespace

// ---------------------------------------------------------------- statements

struct TInterfaceReader::Statements {
    // Prepares every insert once, so that a large import does not parse SQL for each row. SQLite
    // needs the tables to compile a statement, so the Y_ tables must exist before a reader is
    // created. The placeholders stand in column order, and the savers stream their values in that
    // same order without names: a column added here needs its value at the same place there.
    explicit Statements(sqlite::Connection& db)
        : section(db.prepare(QStringLiteral(
              "INSERT INTO Y_BDXX(GUID,BDMC,ZBR,ZBDL,ZBDLID,TBR,TBFR,TBRID,BZRQ,XMZJ,ZBDW,ZBSL,BBH,RJID,RJBB,BZ) "
              "values(:GUID,:BDMC,:ZBR,:ZBDL,:ZBDLID,:TBR,:TBFR,:TBRID,:BZRQ,:XMZJ,:ZBDW,:ZBSL,:BBH,:RJID,:RJBB,:BZ)"))),
          single(db.prepare(QStringLiteral("INSERT INTO Y_XMXX(XH,XMID,XMMC,XMZJ,ZBDW,ZBSL,BZ,GUID) "
                                           "values(:XH,:XMID,:XMMC,:XMZJ,:ZBDW,:ZBSL,:BZ,:GUID)"))),
          unit(db.prepare(QStringLiteral("INSERT INTO Y_ZYXX(GUID,XH,XMID,ZYID,ZYMC,DEMC) "
                                         "values(:GUID,:XH,:XMID,:ZYID,:ZYMC,:DEMC)"))),
          fee(db.prepare(QStringLiteral(
              "INSERT INTO Y_ZYFYB(GUID,XH,ZYID,FYLB,FYBM,FYMC,JFJS,JFXS,JE,BZ,BJBZ) "
              "values(:GUID,:XH,:ZYID,:FYLB,:FYBM,:FYMC,:JFJS,:JFXS,:JE,:BZ,:BJBZ)"))),
          bill(db.prepare(QStringLiteral(
              "INSERT INTO Y_FBFXQD(GUID,ZYID,XH,SJLB,XMBM,DEBH,XMMC,JLDW,GCSL,JSGZ,QDZHDJ,DEZHDJ,HJ,QDRGF,QDCLF,"
              "QDJXF,QDGLF,QDLR,DERGF,DECLF,DEJXF,DEGLF,DELR,RGC,CLC,JXC,ZHGR,WJJC,SBF,HSS,BZ,XMTZ,ZGJ,BJBZ,BZ3,BZ4) "
              "values(:GUID,:ZYID,:XH,:SJLB,:XMBM,:DEBH,:XMMC,:JLDW,:GCSL,:JSGZ,:QDZHDJ,:DEZHDJ,:HJ,:QDRGF,:QDCLF,"
              ":QDJXF,:QDGLF,:QDLR,:DERGF,:DECLF,:DEJXF,:DEGLF,:DELR,:RGC,:CLC,:JXC,:ZHGR,:WJJC,:SBF,:HSS,:BZ,:XMTZ,"
              ":ZGJ,:BJBZ,:BZ3,:BZ4)"))),
          content(db.prepare(QStringLiteral(
              "INSERT INTO Y_HLB(GUID,ZMID,XH,CJBH,CJMC,GG,DW,HL,YSJ,SCJ,CJLB,PBLB,SPLB,BZ,ZGBJ,BZ3) "
              "values(:GUID,:ZMID,:XH,:CJBH,:CJMC,:GG,:DW,:HL,:YSJ,:SCJ,:CJLB,:PBLB,:SPLB,:BZ,:ZGBJ,:BZ3)"))),
          detail(db.prepare(QStringLiteral(
              "INSERT INTO Y_ZYFYMXB(GUID,XH,ZYID,FYLB,FYBM,MC,DW,SL,DJ,JE,BZ,BJBZ) "
              "values(:GUID,:XH,:ZYID,:FYLB,:FYBM,:MC,:DW,:SL,:DJ,:JE,:BZ,:BJBZ)"))),
          other(db.prepare(QStringLiteral(
              "INSERT INTO Y_QTXMQD(GUID,ZYID,XH,XMMC,JLDW,JSS,SL,ZHDJ,HJ,FYLB,BJ,BJBZ) "
              "values(:GUID,:ZYID,:XH,:XMMC,:JLDW,:JSS,:SL,:ZHDJ,:HJ,:FYLB,:BJ,:BJBZ)"))),
          resource(db.prepare(QStringLiteral(
              "INSERT INTO Y_CJHZB(GUID,ZYID,XH,CJBH,CJMC,GG,HL,DW,YSJ,SCJ,CJLB,PBLB,SPLB,JGBJ,BZ,ZGBJ,ZYCL,BJBZ,BZ3) "
              "values(:GUID,:ZYID,:XH,:CJBH,:CJMC,:GG,:HL,:DW,:YSJ,:SCJ,:CJLB,:PBLB,:SPLB,:JGBJ,:BZ,:ZGBJ,:ZYCL,"
              ":BJBZ,:BZ3)"))),
          name(db.prepare(QStringLiteral("update Y_HLB set CJMC=:CJMC where HLID=:HLID")))
    {
    }
    // Members are initialised in this order, whatever the constructor's list says, so keep the two
    // alike.
    sqlite::Statement section, single, unit, fee, bill, content, detail, other, resource, name;
};

TInterfaceReader::TInterfaceReader(sqlite::Connection& db, platform::Prompter& prompter)
    : now([] { return QDateTime::currentDateTime(); }), FDb(db), FPrompter(prompter),
      FSt(std::make_unique<Statements>(db))
{
}

// Defined here and not in the header, because the unique_ptr can only destroy Statements where
// that struct is complete.
TInterfaceReader::~TInterfaceReader() = default;

// Calls pump at most once per 500 rows, and then only if 40 ms have passed since the last call;
// the first call has no earlier time to wait for. If row 1000 comes 30 ms after the call at row
// 500, it is passed over and the next chance is row 1500. Whatever pump runs must not insert
// through this connection, because saveBillRow and saveContent ask for the last row id after
// calling here.
void TInterfaceReader::counted()
{
    if (++FRows % 500 != 0 || !pump)
        return;
    if (FSincePump.isValid() && FSincePump.elapsed() < 40)
        return;
    // Restarted before pump runs, so the time spent inside pump counts towards the next 40 ms.
    FSincePump.start();
    pump();
}

// ---------------------------------------------------------------- 12.201

int TInterfaceReader::bd_SaveConsProg(const cp::IXMLConstructionProject& AItem, const QString& APath)
{
    const cp::IXMLProjectfee fee = AItem->Projectfee();
    const auto tender = AItem->TenderInfo();
    // The project's own total goes first. An empty, unreadable or zero one reads 0 and gives way
    // to the total of the project fee.
    double total = number(AItem->ProjectInfo()->Total());
    if (total == 0)
        total = number(fee->Total());
    (Row(FSt->section) << velCommon::NewGuidStr() << fee->Name() << tender->TendereeInfo()->Tenderee()
                      << tender->ProxyInfo()->Proxy() << tender->ProxyInfo()->CertNo()
                      << tender->TendererInfo()->TendererName() << tender->TendererInfo()->Authorizer() << QString()
                      << exchange::dateValue(AItem->ProjectInfo()->CompileDate(), now)
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                      << total << QString() << 1.0 << AItem->StandardName() << QString() << QString() << QString()).run();
    counted();

    // The three callbacks write the single projects, the units, and the project that stands for
    // units placed directly under the section. The walk answers with a text: empty means it went
    // through, anything else is the reason for refusing the tree.
    const QString refusal = interfacefile::walkWorksTree(
        fee, {[&](int i, const cp::IXMLSectionalWorks& item) {
                  (Row(FSt->single) << i << i << item->Name() << number(item->Total()) << QString() << 1.0
                                   << QString() << velCommon::NewGuidStr()).run();
                  counted();
              },
              [&](int i, int k, const cp::IXMLUnitWorks& reference) {
                  // Writes the running key back into the element in memory; the same k is saved as
                  // ZYID in the unit's rows, so element and rows agree.
                  reference->setNumber(QString::number(k));
                  // A value that does not convert names its unit too.
                  try {
                      zy_SaveUnitWork(reference, APath, i, k);
                  } catch (const xmlbind::XmlError& e) {
                      // Wraps the error with the unit's name and file, since the inner message
                      // only knows the element and item, which occur in every unit file.
                      throw e.within(QStringLiteral("单位工程“%1”（%2）中").arg(reference->Name(), reference->RelFileName()));
                  }
              },
              // The units directly under the section have a single project
              // of their own, of key 0, that no element names: the
              // section's label, and the total of its units.
              [&](const QList<cp::IXMLUnitWorks>& references) {
                  // No element carries this total, so it is added up from the unit references; a
                  // unit without a readable total adds 0.
                  double sum = 0;
                  for (const cp::IXMLUnitWorks& r : references)
                      sum += number(r->Total());
                  (Row(FSt->single) << int(kSectionUnitsXmid) << int(kSectionUnitsXmid) << sectionUnitsLabel() << sum
                                   << QString() << 1.0 << QString() << velCommon::NewGuidStr()).run();
                  counted();
              }});
    if (refusal.isEmpty())
        return 0;
    // The result 1 tells the caller that the tree was refused. This method neither begins nor ends
    // a transaction, so keeping or dropping rows already inserted is the caller's decision.
    FPrompter.message(refusal, QStringLiteral("提示"));
    return 1;
}

// AXmid is the key of the single project and AZyid that of the unit; AZyid goes into the unit's
// fee, bill and resource rows, while content rows hang on their bill row instead. The result is 0
// whenever the method returns, as errors leave it as exceptions.
int TInterfaceReader::zy_SaveUnitWork(const cp::IXMLUnitWorks& AItem, const QString& APath, int AXmid, int AZyid)
{
    const IXMLUnitWorks unit = LoadUnitWorks(interfacefile::unitWorkPathOrThrow(APath, AItem->RelFileName()));
    // Cleared at the start as well as in refreshContentNames, because a unit that ended in an
    // exception never got there and would leave its rows and names to this one.
    FNameless.clear();
    FResourceNames.clear();

    for (const unitwork::SummaryRow& row : unitwork::readSummary(unit->Summary()))
        dg_SaveSummaryItem(row, AZyid);

    // The bill table, then the unit-price measures, each one position walk;
    // a norm's parent is the row whose code its own code extends.
    struct Owner {
        QString code;
        qint64 zmid;
    };
    // A stack of the rows from the current bill item down to the last norm, each with its position
    // code and row id.
    std::vector<Owner> owners;
    const auto ownerOf = [&owners](const QString& code) -> qint64 {
        // The search starts at the second last character, so a closing ";" is not taken for the
        // separator: "1;2;3;" gives the parent "1;2;". A code with one part, such as "1;", gives
        // an empty parent.
        const QString parent = code.left(code.lastIndexOf(QLatin1Char(';'), -2) + 1);
        // Drops rows until the parent is on top. With "1;2;" as row 10 and "1;2;1;" as row 11, the
        // norm "1;2;1;1;" gets 11; the norm "1;2;2;" that follows pops both norms and gets 10.
        // Popped rows are gone, so codes must come parents first and branch by branch. Without a
        // matching parent the stack runs empty and the answer is 0.
        while (!owners.empty() && owners.back().code != parent)
            owners.pop_back();
        return owners.empty() ? 0 : owners.back().zmid;
    };
    // A bill item's analysis comes after its norms.
    IXMLListProjects analysisOf;
    qint64 analysisZmid = 0;
    // The analysis of an item is held back until the next heading or item, or the end of the
    // table, so its content rows are numbered after those of the norms. The reset keeps it from
    // being written twice.
    const auto flushAnalysis = [&] {
        if (analysisOf)
            dg_SaveBillAnalysis(analysisOf, analysisZmid);
        analysisOf.reset();
    };
    // One counter for all rows of the bill table, passed by reference and raised in saveBillRow,
    // so headings, items and norms share a single sequence from 1.
    int xh = 0;
    unitwork::walkBillTable(
        unit->BillTable(),
        {[&](const IXMLDivisionalWorks& d, const QString& code) {
             flushAnalysis();
             owners.clear();
             dg_SaveDivisionalWorks(d, AZyid, code, xh);
         },
         [&](const IXMLListProjects& item, const QString& code) {
             flushAnalysis();
             owners.clear();
             const qint64 zmid = dg_SaveListProjects(item, AZyid, code, xh);
             owners.push_back({code, zmid});
             analysisOf = item;
             analysisZmid = zmid;
         },
         [&](const IXMLNorm& norm, const QString& code) {
             const qint64 zmid = dg_SaveNorm(norm, AZyid, ownerOf(code), code, xh);
             dg_SaveResElements(norm, zmid);
             // Pushed after its own parent was looked up, so a norm can in turn be the parent of
             // norms below it.
             owners.push_back({code, zmid});
             return true;
         }});
    // The last item has no successor to trigger its analysis; without this call it would be lost.
    flushAnalysis();

    const IXMLPreliminariesTable measures = unit->PreliminariesTable();
    const IXMLPreliminariesByTotal byTotal = measures->PreliminariesByTotal();
    dg_SaveDivisionalWorks_zj(byTotal->DivisionalWorks(), AZyid);
    dg_SaveListProjects_zj(byTotal->ListProjects(), AZyid);
    // The unit-price measures number from 1 again, and the stack is emptied so that no norm here
    // can find a parent in the bill table.
    xh = 0;
    owners.clear();
    unitwork::walkByPrice(measures->PreliminariesByPrice(),
                          {[&](const IXMLDivisionalWorks& d, const QString& code) {
                               owners.clear();
                               dg_SaveDivisionalWorks_dj(d, AZyid, code, xh);
                           },
                           [&](const IXMLListProjects& item, const QString& code) {
                               owners.clear();
                               owners.push_back({code, dg_SaveListProjects_dj(item, AZyid, code, xh)});
                           },
                           [&](const IXMLNorm& norm, const QString& code) {
                               // The norm is not pushed, so only the measure item can be a parent
                               // here, and the norm's contents are not saved either.
                               dg_SaveNorm_dj(norm, AZyid, ownerOf(code), code, xh);
                               return false;
                           }});

    // Numbers the top entries of a list from 1 and gives each a new GUID. Nested entries get their
    // numbers and GUIDs in the savers themselves.
    const auto numbered = [&](auto list, auto save) {
        for (int i = 0; i < list->Count(); ++i)
            save(list->Item(i), i + 1, velCommon::NewGuidStr());
    };
    numbered(unit->ExtraTable(), [&](const IXMLExtraItem& e, int n, const QString& g) {
        dg_SaveExtraItem(e, AZyid, 1, n, g);
    });
    numbered(unit->ProvisionalSums(), [&](const IXMLProvisionalItem& e, int n, const QString& g) {
        dg_SaveProvisionalItem(e, AZyid, 1, n, g);
    });
    numbered(unit->MaterialAppraisals(), [&](const IXMLMaterialAppraisalItem& e, int n, const QString& g) {
        dg_SaveMaterialAppraisalItem(e, AZyid, 1, n, g);
    });
    numbered(unit->SpecialtyAppraisals(), [&](const IXMLSpecialtyAppraisalItem& e, int n, const QString& g) {
        dg_SaveSpecialtyAppraisalItem(e, AZyid, 1, n, g);
    });
    for (const unitwork::DayWorkEntry& e : unitwork::dayWorkEntries(unit->DayWorks()))
        dg_SaveDayWorkItem(e, AZyid, velCommon::NewGuidStr());
    // Passed by reference through the nesting, so numbers go on across levels: an item with two
    // children takes 1, 2 and 3, and the next top item 4.
    int serviceXh = 0;
    const IXMLServiceCosts services = unit->ServiceCosts();
    for (int i = 0; i < services->Count(); ++i) {
        ++serviceXh;
        dg_SaveServiceCostItem(services->Item(i), AZyid, 1, velCommon::NewGuidStr(), serviceXh);
    }
    const IXMLResource resources = unit->Resource();
    for (int i = 0; i < resources->Count(); ++i)
        dg_SaveResourceItem(resources->Item(i), AZyid, 1, velCommon::NewGuidStr(), i + 1);

    (Row(FSt->unit) << velCommon::NewGuidStr() << AZyid << AXmid << AZyid << AItem->Name()
                   << trimControls(AItem->NormIdentity())).run();
    counted();
    // Must come after the resources, which supply the names, and after every content row of the
    // unit is in.
    refreshContentNames();
    return 0;
}

// The unit's content rows without a name take the name of the unit's first
// resource row with the same code; only this import's staged rows change.
void TInterfaceReader::refreshContentNames()
{
    // Works by row id, which the update compares with HLID; this relies on HLID being the rowid of
    // Y_HLB. A code without a resource, or one whose resource has no name either, leaves the row
    // as it is.
    for (const auto& [hlid, code] : FNameless) {
        const auto found = FResourceNames.constFind(code);
        if (found == FResourceNames.constEnd() || found->isEmpty())
            continue;
        (Row(FSt->name) << *found << hlid).run();
        counted();
    }
    FNameless.clear();
    FResourceNames.clear();
}

// ---------------------------------------------------------------- 12.202

int TInterfaceReader::dg_SaveSummaryItem(const unitwork::SummaryRow& AItem, int AZYID)
{
    // Both numbers are converted before the insert, so a bad one throws before a row is written.
    // Other savers take unreadable numbers as 0; a summary row may not.
    const double rate = requiredNumber(AItem.rate, "SummaryItem", "Rate");
    const double total = requiredNumber(AItem.total, "SummaryItem", "Total");
    (Row(FSt->fee) << velCommon::NewGuidStr() << AItem.sequence << AZYID << QString::number(AItem.kind->category)
                  << QString::fromLatin1(AItem.kind->number) << AItem.name << AItem.calcBasis << rate << total
                  << QString::fromLatin1(AItem.kind->marker) << 1).run();
    counted();
    return 0;
}

// ---------------------------------------------------------------- 12.203

qint64 TInterfaceReader::saveBillRow(int kind, const xmlbind::IXMLNode& element, int AZYID, const QString& code,
                                     int& AXH, const QString& parentZmid)
{
    BillValues v;
    bool heading = false;
    // The element's real type decides what is read. A heading has no price, total or make-up, so
    // those stay at their zero defaults; a norm has no Attr here and brings its conversion text as
    // the formula.
    if (const auto d = std::dynamic_pointer_cast<TXMLDivisionalWorks>(element)) {
        heading = true;
        v.code = d->Code();
        v.name = d->Name();
        v.unit = d->Unit();
        v.quantity = number(d->Quantity());
        v.remark = d->Remark();
        v.attr = d->Attr();
    } else if (const auto it = std::dynamic_pointer_cast<TXMLListProjects>(element)) {
        v.code = it->Code();
        v.name = it->Name();
        v.unit = it->Unit();
        v.quantity = number(it->Quantity());
        v.formula = it->Formula();
        v.price = number(it->Price());
        v.total = number(it->Total());
        v.remark = it->Remark();
        v.attr = it->Attr();
        readMakeUp(it->PriceCost(), v);
    } else if (const auto n = std::dynamic_pointer_cast<TXMLNorm>(element)) {
        v.code = n->Code();
        v.name = n->Name();
        v.unit = n->Unit();
        v.quantity = number(n->Quantity());
        v.formula = n->Conversion();
        v.price = number(n->Price());
        v.total = number(n->Total());
        v.remark = n->Remark();
        readMakeUp(n->PriceCost(), v);
    }
    ++AXH;
    // The values carry no names, so their order must match the bill statement's placeholders
    // exactly, including the fixed zeros and empty texts for columns the file does not supply.
    Row row(FSt->bill);
    row << velCommon::NewGuidStr() << AZYID << AXH << kind << v.code << QString() << v.name << v.unit << v.quantity
        << (heading ? QString() : v.formula) << v.price << 0.0 << v.total;
    for (const char* field : {"QDRGF", "QDCLF", "QDJXF", "QDGLF", "QDLR", "DERGF", "DECLF", "DEJXF", "DEGLF", "DELR"})
        row << makeUpOf(v, field);
    row << 0.0 << 0.0 << 0.0 << makeUpOf(v, "ZHGR") << 0.0 << makeUpOf(v, "SBF") << QString() << v.remark
        << v.attr << makeUpOf(v, "ZGJ") << 1;
    // Tests for null, not for empty: headings and items pass QString() and store NULL, whereas a
    // norm without a parent passes 0 and stores the text "0". BZ3 thus holds the parent's row id
    // as text, and the next column, BZ4, the position code.
    if (parentZmid.isNull())
        row << nullptr;
    else
        row << parentZmid;
    row << code;
    row.run();
    counted();
    return FDb.lastInsertRowId();
}

int TInterfaceReader::dg_SaveDivisionalWorks(const IXMLDivisionalWorks& AItem, int AZYID, const QString& Acode,
                                             int& AXH)
{
    saveBillRow(1, AItem, AZYID, Acode, AXH, QString());
    return 0;
}

qint64 TInterfaceReader::dg_SaveListProjects(const IXMLListProjects& AItem, int AZYID, const QString& Acode, int& AXH)
{
    return saveBillRow(2, AItem, AZYID, Acode, AXH, QString());
}

qint64 TInterfaceReader::dg_SaveNorm(const IXMLNorm& AItem, int AZYID, qint64 AZMID, const QString& Acode, int& AXH)
{
    return saveBillRow(3, AItem, AZYID, Acode, AXH, QString::number(AZMID));
}

int TInterfaceReader::dg_SaveDivisionalWorks_dj(const IXMLDivisionalWorks& AItem, int AZYID, const QString& Acode,
                                                int& AXH)
{
    saveBillRow(1, AItem, AZYID, Acode, AXH, QString());
    return 0;
}

qint64 TInterfaceReader::dg_SaveListProjects_dj(const IXMLListProjects& AItem, int AZYID, const QString& Acode,
                                                int& AXH)
{
    return saveBillRow(4, AItem, AZYID, Acode, AXH, QString());
}

qint64 TInterfaceReader::dg_SaveNorm_dj(const IXMLNorm& AItem, int AZYID, qint64 AZMID, const QString& Acode,
                                        int& AXH)
{
    return saveBillRow(5, AItem, AZYID, Acode, AXH, QString::number(AZMID));
}

void TInterfaceReader::saveContent(qint64 zmid, const QString& cjbh, const QString& cjmc, const QString& gg,
                                   const QString& dw, double hl, double ysj, const QString& bz, bool zgbj,
                                   const QString& bz3)
{
    // Runs on from one bill row to the next and is not restarted per unit, so XH follows the order
    // in which contents were saved.
    ++gHlbXh;
    (Row(FSt->content) << velCommon::NewGuidStr() << zmid << gHlbXh << cjbh << cjmc << gg << dw << hl << ysj << 0.0
                      << 0 << QString() << false << bz << zgbj << bz3).run();
    counted();
    // The code is trimmed for the lookup only; BZ3 keeps the text as it came. dg_SaveResourceItem
    // trims its key too, so "R1 " and " R1" still meet. Rows with a name, or without a code, are
    // not queued.
    const QString code = bz3.trimmed();
    if (cjmc.isEmpty() && !code.isEmpty())
        FNameless.append({FDb.lastInsertRowId(), code});
}

int TInterfaceReader::dg_SaveResElements(const IXMLNorm& ANorm, qint64 AZMID)
{
    // Looked up without creating: a norm without contents stays as it was.
    const auto res = std::dynamic_pointer_cast<TXMLResElements>(ANorm->findChild(QStringLiteral("ResElements")));
    if (!res)
        return 0;
    const IXMLResElementItemList items = res->ResElementItem();
    for (int i = 0; i < items->Count(); ++i)
        dg_SaveResElementItem(items->Item(i), AZMID);
    return 0;
}

int TInterfaceReader::dg_SaveResElementItem(const IXMLResElementItem& AItem, qint64 AZMID)
{
    // Norm contents bring only an id, quantity and remark, so each one with an id is queued for
    // its name.
    saveContent(AZMID, QString(), QString(), QString(), QString(), number(unitwork::contentText(AItem)), 0,
                AItem->Remark(), false, AItem->ResID());
    // Nested contents are flattened: children hang on the same bill row as their parent, directly
    // after it.
    for (int i = 0; i < AItem->Count(); ++i)
        dg_SaveResElementItem(AItem->Item(i), AZMID);
    return 0;
}

int TInterfaceReader::dg_SaveBillAnalysis(const IXMLListProjects& AItem, qint64 AZMID)
{
    const auto analysis = std::dynamic_pointer_cast<TXMLBillAnalysis>(AItem->findChild(QStringLiteral("BillAnalysis")));
    if (!analysis)
        return 0;
    const IXMLBillResElements items = analysis->BillResElements();
    for (int i = 0; i < items->Count(); ++i) {
        const IXMLBillResElementItem e = items->Item(i);
        // The code is stored twice, as CJBH and as BZ3, because BZ3 is what a missing name is
        // looked up by.
        saveContent(AZMID, e->Code(), e->Name(), e->SizeAndModel(), e->Unit(), number(e->Quantity()),
                    number(e->Price()), QString(), e->MaterialAppraisals(), e->Code());
    }
    return 0;
}

void TInterfaceReader::saveTotalPriceMeasure(const xmlbind::IXMLNode& element, int xh, int zyid, bool heading)
{
    // The casts below are unchecked, so heading must match the element's real type. Both kinds are
    // saved under FYLB 21; a heading has no rate and gets 1, an item puts its rate into DJ.
    if (heading) {
        const auto d = std::static_pointer_cast<TXMLDivisionalWorks>(element);
        saveFeeDetail(velCommon::NewGuidStr(), xh, zyid, 21, d->Code(), d->Name(), d->Unit(), number(d->Quantity()),
                      1, number(d->Total()), d->Remark());
    } else {
        const auto it = std::static_pointer_cast<TXMLListProjects>(element);
        saveFeeDetail(velCommon::NewGuidStr(), xh, zyid, 21, it->Code(), it->Name(), it->Unit(),
                      number(it->Quantity()), number(it->Rate()), number(it->Total()), it->Remark());
    }
}

int TInterfaceReader::dg_SaveDivisionalWorks_zj(const IXMLDivisionalWorksList& AItem, int AZYID)
{
    // Writes a heading, then its subheadings, then its items. XH is the position within each list,
    // so it starts at 1 again on every level; the row order, not XH, shows what belongs together.
    for (int i = 0; i < AItem->Count(); ++i) {
        const IXMLDivisionalWorks d = AItem->Item(i);
        saveTotalPriceMeasure(d, i + 1, AZYID, true);
        dg_SaveDivisionalWorks_zj(d->DivisionalWorks(), AZYID);
        dg_SaveListProjects_zj(d->ListProjects(), AZYID);
    }
    return 0;
}

int TInterfaceReader::dg_SaveListProjects_zj(const IXMLListProjectsList& AItem, int AZYID)
{
    for (int i = 0; i < AItem->Count(); ++i)
        saveTotalPriceMeasure(AItem->Item(i), i + 1, AZYID, false);
    return 0;
}

// ---------------------------------------------------------------- 12.204

void TInterfaceReader::saveFeeDetail(const QString& guid, int xh, int zyid, int kind, const QString& code,
                                     const QString& name, const QString& unit, double sl, double dj, double je,
                                     const QString& remark)
{
    (Row(FSt->detail) << guid << xh << zyid << kind << code << name << unit << sl << dj << je << remark << 1).run();
    counted();
}

int TInterfaceReader::dg_SaveExtraItem(const IXMLExtraItem& AItem, int AZYID, int ALB, int AXH, const QString& AGuid)
{
    (Row(FSt->other) << AGuid << AZYID << AXH << AItem->Name() << AItem->Unit() << AItem->Formula()
                    << number(AItem->Quantity()) << number(AItem->Price()) << number(AItem->Total())
                    << unitwork::extraItemFeeKind(AItem->Name()) << integerOrZero([&] { return AItem->Kind(); }) << 1).run();
    counted();
    // Children count on from their parent's number: under item 1 they get 2 and 3. The counter is
    // a local copy, so neither the next child nor the caller learns how far a deeper level went.
    // The provisional, material and specialty savers number the same way.
    int xh = AXH;
    for (int i = 0; i < AItem->Count(); ++i)
        dg_SaveExtraItem(AItem->Item(i), AZYID, ALB, ++xh, velCommon::NewGuidStr());
    return 0;
}

int TInterfaceReader::dg_SaveProvisionalItem(const IXMLProvisionalItem& AItem, int AZYID, int ALB, int AXH,
                                             const QString& AGuid)
{
    // A provisional sum is saved as quantity 1 at its price, with the total taken from the file
    // and not worked out.
    saveFeeDetail(AGuid, AXH, AZYID, 31, AItem->Code(), AItem->Name(), AItem->Unit(), 1, number(AItem->Price()),
                  number(AItem->Total()), AItem->Remark());
    int xh = AXH;
    for (int i = 0; i < AItem->Count(); ++i)
        dg_SaveProvisionalItem(AItem->Item(i), AZYID, ALB, ++xh, velCommon::NewGuidStr());
    return 0;
}

int TInterfaceReader::dg_SaveMaterialAppraisalItem(const IXMLMaterialAppraisalItem& AItem, int AZYID, int ALB,
                                                   int AXH, const QString& AGuid)
{
    // A material estimate is its price alone.
    saveFeeDetail(AGuid, AXH, AZYID, 321, AItem->Code(), AItem->Name(), AItem->Unit(), 0, number(AItem->Price()), 0,
                  AItem->Remark());
    int xh = AXH;
    for (int i = 0; i < AItem->Count(); ++i)
        dg_SaveMaterialAppraisalItem(AItem->Item(i), AZYID, ALB, ++xh, velCommon::NewGuidStr());
    return 0;
}

int TInterfaceReader::dg_SaveSpecialtyAppraisalItem(const IXMLSpecialtyAppraisalItem& AItem, int AZYID, int ALB,
                                                    int AXH, const QString& AGuid)
{
    // A specialty estimate is an amount at the unit price 1.
    saveFeeDetail(AGuid, AXH, AZYID, 322, AItem->Code(), AItem->Name(), AItem->Unit(), number(AItem->Quantity()), 1,
                  number(AItem->Total()), AItem->Remark());
    int xh = AXH;
    for (int i = 0; i < AItem->Count(); ++i)
        dg_SaveSpecialtyAppraisalItem(AItem->Item(i), AZYID, ALB, ++xh, velCommon::NewGuidStr());
    return 0;
}

int TInterfaceReader::dg_SaveDayWorkItem(const unitwork::DayWorkEntry& AItem, int AZYID, const QString& AGuid)
{
    // The item's code comes along in FYBM.
    const IXMLDayWorkItem& e = AItem.item;
    saveFeeDetail(AGuid, AItem.sequence, AZYID, AItem.kind, e->Code(), e->Name(), e->Unit(), number(e->Quantity()),
                  number(e->Price()), number(e->Total()), e->Remark());
    return 0;
}

int TInterfaceReader::dg_SaveServiceCostItem(const IXMLServiceCostItem& AItem, int AZYID, int ALB, const QString& AGuid,
                                             int& AXH)
{
    // BZ receives the item's content text here, where the other fee details put their remark, and
    // DJ receives the rate.
    saveFeeDetail(AGuid, AXH, AZYID, 34, AItem->Code(), AItem->Name(), AItem->Unit(), number(AItem->Quantity()),
                  number(AItem->Rate()), number(AItem->Total()), AItem->Content());
    for (int i = 0; i < AItem->Count(); ++i) {
        // Raised before the call and shared with it, so a grandchild's number is already counted
        // when the next child takes its own.
        ++AXH;
        dg_SaveServiceCostItem(AItem->Item(i), AZYID, ALB, velCommon::NewGuidStr(), AXH);
    }
    return 0;
}

int TInterfaceReader::dg_SaveResourceItem(const IXMLResourceItem& AItem, int AZYID, int ALB, const QString& AGuid,
                                          int AXH)
{
    Q_UNUSED(ALB);
    // Id and name are read once, since they serve both the row and the name lookup below.
    const QString resId = AItem->ResID();
    const QString name = AItem->Name();
    // Provider and MainMaterial are read without integerOrZero, so an XmlError from either ends
    // the import instead of counting as 0.
    const bool supplied = AItem->Provider() == 1;
    const bool main = AItem->MainMaterial();
    (Row(FSt->resource) << AGuid << AZYID << AXH << AItem->ResourceCode() << name << AItem->SizeAndModel()
                       << number(AItem->Quantity()) << AItem->Unit() << number(AItem->OrgPrice())
                       << number(AItem->Price()) << unitwork::resourceCategoryOf(AItem) << AItem->ClassifyCode()
                       << false << supplied << AItem->Remark()
                       << unitwork::provisionalPriceMark(AItem->MaterialAppraisals()) << main << 1 << resId).run();
    counted();
    const QString code = resId.trimmed();
    // The first resource with a code wins, even if its name is empty: if "R1" comes first without
    // a name and again with one, contents with the code "R1" stay nameless.
    if (!code.isEmpty() && !FResourceNames.contains(code))
        FResourceNames.insert(code, name);
    return 0;
}

} // namespace cost::interchange
