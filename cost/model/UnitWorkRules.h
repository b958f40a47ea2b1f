#pragma once
// What the interface-file import and export fix in a unit-work document:
// position codes of the bill table and of the unit-price measures, the price
// make-up table, the content rule of resource elements, the fee-kinds table
// with the summary's reading and rebuilding, the fee kinds of other items and
// day works, the rebuilt detail lists, resource kinds, main-material prices,
// statutory fees and taxes. Rows of the project database come in as plain
// records; which rows the caller selects is its own business.

#include "cost/model/UnitWork.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>

namespace cost::unitwork {

using namespace cost::UnitWork;

// --- Position codes ----------------------------------------------------------

// The letters and parent codes of one walk.
struct PositionScheme {
    QString divisionalParent;   // parent code of the top divisional works
    QString itemParent;         // parent code of the top bill items
    QChar divisional, item, norm;
    bool nestedNorms;           // norms in a norm's ResElements are walked
};
// Bill table: "1"/"2", F, Q, D, nested norms walked.
extern const PositionScheme kBillTableScheme;
// PreliminariesByPrice: "4"/"4", E, D, O, ResElements not walked.
extern const PositionScheme kByPriceScheme;

struct PositionWalker {
    std::function<void(const IXMLDivisionalWorks&, const QString& code)> divisional;
    std::function<void(const IXMLListProjects&, const QString& code)> item;
    // Return true to go on into the norms of the norm's ResElements.
    std::function<bool(const IXMLNorm&, const QString& code)> norm;
};

// Divisional works first (each: its nested divisional works, then its bill
// items), then the top bill items; every bill item is followed by its norms,
// every norm by the norms of its ResElements. Norm lists of the table and of
// divisional works are not walked. The walk itself adds nothing to the tree.
void walkPositions(const IXMLDivisionalWorksList& divisionals, const IXMLListProjectsList& items,
                   const PositionScheme& scheme, const PositionWalker& walker);
void walkBillTable(const IXMLBillTable& table, const PositionWalker& walker);
void walkByPrice(const IXMLPreliminariesByPrice& measures, const PositionWalker& walker);

// --- Price make-up and content ----------------------------------------------

struct PriceMakeUpField {
    const char* attribute;   // PriceCost attribute
    const char* field;       // bill-row field
    QString (TXMLPriceCost::*get)();
    void (TXMLPriceCost::*set)(const QString&);
};
extern const std::array<PriceMakeUpField, 13> kPriceMakeUp;

// QtType as the import reads it: absent or not an integer counts as 1.
int effectiveQtType(const IXMLResElementItem& element);
// The content text: Quantity when QtType is 0, else Quantitys.
QString contentText(const IXMLResElementItem& element);

// --- Fee kinds and the summary ----------------------------------------------

struct FeeKind {
    const char* code;        // KindCode
    const char* marker;      // BZ of the project fee row
    const char* under;       // "" top level, a marker, nullptr not written
    int category;            // FYLB
    const char* number;      // FYBM
};
extern const std::array<FeeKind, 34> kFeeKinds;
// Exact, case-sensitive comparison; nullptr for an unknown code.
const FeeKind* feeKindByCode(const QString& code);

struct SummaryRow {
    int sequence = 0;        // position among its siblings, from 1
    const FeeKind* kind = nullptr;
    QString name, calcBasis, rate, total;
};
// Depth first; an item of unknown kind gives no row but its nested items
// are read.
QList<SummaryRow> readSummary(const IXMLSummary& summary);

// One project fee row as the export selects it.
struct FeeRow {
    QString marker;   // BZ
    QString number;   // FYBM
    QString name;     // FYMC
    QString rate;     // JFXS
    QString total;    // JE
};
// Clears the summary and adds one item per kind (table order) that has
// exactly one row of its marker, under the item of its parent marker; a kind
// whose parent was not added is skipped with all kinds under it.
void rebuildSummary(const IXMLSummary& summary, const QList<FeeRow>& rows);

// --- Other items and day works ----------------------------------------------

// 31, 32, 321 from the name without blanks and brackets; 322, 33, 34, 35
// from the trimmed name; 0 for any other name.
int extraItemFeeKind(const QString& name);
// A group's kind from its code (331, 332, 333) or else its name.
int dayWorkGroupKind(const QString& code, const QString& name);

struct DayWorkEntry {
    int kind;                // 331, 332 or 333
    IXMLDayWorkItem item;
    // The running number of the walk: every group and item counts, from 1,
    // those left out included.
    int sequence = 0;
};
// Groups depth first (nested groups before a group's own items), then the
// items directly under DayWorks; items whose kind is not a day-work kind are
// left out.
QList<DayWorkEntry> dayWorkEntries(const IXMLDayWorks& dayWorks);

// A row of the other-items table (QTXMQD).
struct OtherItemRow {
    QString sequence;   // XH
    QString kind;       // FYLB
    QString name;       // XMMC
    QString unit;       // JLDW
    QString quantity;   // SL
    QString calcText;   // JSS
    QString price;      // ZHDJ
    QString total;      // HJ
};
void rebuildExtraTable(const IXMLExtraTable& table, const QList<OtherItemRow>& rows);

// A fee detail row (ZYFYMXB). An empty text is a value the row does not
// carry: where the written form has a fixed text, that text is written only
// then, so a value the import kept goes back out.
struct FeeDetailRow {
    QString kind;       // FYLB: 31, 321, 322, 331, 332, 333, 34
    QString sequence;   // XH
    QString code;       // FYBM
    QString name;       // MC
    QString unit;       // DW
    QString quantity;   // SL
    QString price;      // DJ
    QString total;      // JE
    QString remark;     // BZ
};
// ProvisionalSums, MaterialAppraisals, SpecialtyAppraisals, DayWorks (groups
// 331, 332, 333 with their totals) and ServiceCosts, each cleared and filled
// from the rows of its kinds in the given order.
void rebuildFeeDetails(const IXMLUnitWorks& unit, const QList<FeeDetailRow>& rows);

// --- Resources, statutory fees and taxes -------------------------------------

// Kind into the resource category: 2→3, 3→5, 5→6, 6→2, others unchanged.
int resourceCategory(int kind);
// Of an item: 0 when Kind is absent or not an integer.
int resourceCategoryOf(const IXMLResourceItem& item);
// The provisional-price mark: a number is true when not 0, "true"/"false"
// in any case as themselves, any other text false.
bool provisionalPriceMark(const QString& text);

struct MainMaterialRow {
    QString resId;      // BZ3
    double quantity = 0;   // HL
    double orgPrice = 0;   // YSJ
    double price = 0;      // SCJ
};
// Items whose MainMaterial is true and whose trimmed ResID matches exactly
// one row's trimmed BZ3 get Quantity, OrgPrice and Price ("0.#####").
void updateMainMaterials(const IXMLResource& resource, const QList<MainMaterialRow>& rows);

// Cleared, then one item per row whose marker is "GF" (statutory fees,
// KindCode "1008") or "SJ" (taxes, "1009"); SourceFromSummary is set false
// when at least one is written.
void rebuildStatutoryFees(const IXMLStatutoryFees& fees, const QList<FeeRow>& rows);
void rebuildTaxTable(const IXMLTaxTable& taxes, const QList<FeeRow>& rows);

} // namespace cost::unitwork
