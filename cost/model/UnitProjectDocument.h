#pragma once
// Filling one unit-project package document (root ZT_ZYXX) from rows of the
// project database: the root, bill rows with their content lines, resource
// summary, other items, fee summary and fee details. Each function maps one
// row to one element, with the attributes in their written order.

#include "cost/model/CostRow.h"
#include "cost/model/PackageManifest.h"
#include "cost/model/ZT_GCLQD.h"

namespace cost {

// A new document for the unit-project row (table ZT_ZYXX). dxgcid is the
// GUID written on the single project's ZT_XMXX element.
ZT_GCLQD::IXMLZT_ZYXX newUnitProject(const CostRow& unit, PackageWriterKind writer, const QString& dxgcid);

// Bill rows (ZT_FBFXQD, any kind but 11).
ZT_GCLQD::IXMLZT_FBFXQD addBillRow(const ZT_GCLQD::IXMLZT_ZYXX& root, const CostRow& row);
// Only bill items (2) and technical-measure items (4) carry content lines.
bool billRowHasContent(const ZT_GCLQD::IXMLZT_FBFXQD& row);
// One content line (ZT_HLB) of a bill or technical-measure item.
ZT_GCLQD::IXMLZT_HLB addContentLine(const ZT_GCLQD::IXMLZT_FBFXQD& item, const CostRow& line);
// The same three on the unit's tree without node objects: a large unit holds
// its bill rows and content lines by the hundred thousand. unitGuid is the
// root's GUID (each row's DWGCID).
pugi::xml_node appendBillRow(pugi::xml_node unit, const QString& unitGuid, const CostRow& row);
bool billRowHasContent(pugi::xml_node row);
void appendContentLine(pugi::xml_node item, const CostRow& line);
// Resource summary rows (ZT_CJHZB, any marker but 4).
ZT_GCLQD::IXMLZT_CJHZB addSummaryRow(const ZT_GCLQD::IXMLZT_ZYXX& root, const CostRow& row);
// Other items (ZT_QTXMQD); the element gets a new GUID every time.
ZT_GCLQD::IXMLZT_QTXMQD addOtherItem(const ZT_GCLQD::IXMLZT_ZYXX& root, const CostRow& row,
                                     PackageWriterKind writer, const GuidSource& newGuid = {});
// Fee summary rows (ZT_ZYFYB).
ZT_GCLQD::IXMLZT_ZYFYB addFeeSummaryRow(const ZT_GCLQD::IXMLZT_ZYXX& root, const CostRow& row,
                                        PackageWriterKind writer);
// Fee detail rows (ZT_ZYFYMXB).
ZT_GCLQD::IXMLZT_ZYFYMXB addFeeDetailRow(const ZT_GCLQD::IXMLZT_ZYXX& root, const CostRow& row,
                                         PackageWriterKind writer);

// Ordering kind of a fee detail row: 25 sorts as 21, 336 with LB 1..3 as
// 331..333, every other row by its own FYLB.
int feeDetailSortKind(int fylb, int lb);
// Day-work rows (kinds 331..333) whose code is blank are left out, named or
// not; rows of every other kind are written.
bool feeDetailRowIsWritten(const CostRow& row);

} // namespace cost
