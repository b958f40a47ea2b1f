#pragma once
// The import's reading order over an exchange-standard document. The walk
// looks every child up without creating it, so reading never adds an
// element or attribute; each step names the element, its number and the
// single project and unit it belongs to.

#include "cost/model/ExchangeStandard.h"

#include <functional>

namespace cost::exchange {

namespace xs = cost::vel_TSSJSGCZJSJJHBZV22;

enum class Step {
    FileType,        // the root, for 文件类型 (read first)
    Section,         // the root's seven attributes
    HeaderBlock,     // number: 1 招标信息, 3 控制价信息, 2 投标信息
    AdditionalItem,
    SingleProject,   // no element for the units directly under 标段
    Unit,
    FeeItem,
    Division,        // divisions, bill items and norm sub-items of the bill:
    BillItem,        //   one running sequence over the document
    NormItem,
    Content,         // position within its bill or measure item
    MeasureHeading,  // headings, measure items and their norm sub-items:
    OrganisationalMeasure, // one running sequence per unit
    TechnicalMeasure,
    OtherListed,
    ProvisionalSum,
    MaterialEstimate,
    SpecialistEstimate,
    DayWorkHeading,  // headings and items of a schedule share a sequence
    DayWorkItem,
    ServiceFee,
    SuppliedMaterial,
    Resource,
    ReviewItem,      // the two review tables, after the last unit
    ReviewMaterial,
};

struct ReadStep {
    Step step = Step::Section;
    xmlbind::IXMLNode element;     // null only for the unnamed single project
    int number = 0;                // running number, position from 1, or header tag
    Step under = Step::Section;    // the read element it stands under
    int project = 0;               // position of its single project; 0 outside one
    xmlbind::IXMLNode projectElement; // null for the unnamed one
    int unit = 0;                  // position of its unit within the project; 0 outside
    xmlbind::IXMLNode unitElement;
    bool unitUnderSection = false; // the unit stands directly under 标段
    bool insideDivision = false;   // somewhere below a 分部
    pugi::xml_node holder;         // the element it stands in (a piece's own document has none)
};

using StepVisitor = std::function<void(const ReadStep&)>;

// Walks the whole document in the import's reading order.
void walkSection(const xs::IXML标段& root, const StepVisitor& visit);

// The file as the walk reads it: its bill items (清单) stay on disk until
// the walk reaches each, where the file allows (plain UTF-8, nothing but
// elements in the frame); otherwise loaded whole. Load errors as Load标段.
xs::IXML标段 loadForWalk(const QString& fileName);

// Whether the import converts this step's Decimal attributes itself (the
// element's rule of ExchangeForms).
bool convertsDecimals(const ReadStep& step);

} // namespace cost::exchange
