#pragma once
// Filling the bid-section package document (root ZT_BDXX) from rows of the
// project database. The package writers walk the rows; each function here
// maps one row to one element in the order the written file shows.

#include "cost/model/CostRow.h"
#include "cost/model/PackageManifest.h"
#include "cost/model/ZT_GCLQD.h"

#include <QDateTime>
#include <QString>

namespace cost {

struct SectionOptions {
    QDateTime now = QDateTime::currentDateTime();   // BZRQ
    QString programVersion;                          // KHDBBH; empty: the suite's version
    GuidSource newGuid;                              // new GUIDs of the run; unset: newGuidHex
};

// Root attributes from the section row (table ZT_BDXX), in the written order:
// GUID BXH ID BBH RJBB XMBH BDMC ZBR WJLX JSMS BZRQ [RJID] BZ TBZLMLXH YSSJWJ
// XMLWJ BJBZ KHDBBH.
void fillSectionRoot(const ZT_GCLQD::IXMLZT_BDXX& root, const CostRow& section,
                     PackageWriterKind writer, const SectionOptions& options = {});

// Supplement-table WJLX code of the writer's information block: 3, 2 or 1.
int infoBlockKind(PackageWriterKind writer);
// One supplement row of the writer's kind into its information block
// (ZT_KZJXX, ZT_TBXX or ZT_ZBXX), created on the first row; a later row's
// values replace an earlier one's.
xmlbind::IXMLNode fillInfoBlock(const ZT_GCLQD::IXMLZT_BDXX& root, const CostRow& supplement,
                                PackageWriterKind writer);
// Supplement rows of WJLX 4.
ZT_GCLQD::IXMLZT_FJXX addAdditionalInfo(const ZT_GCLQD::IXMLZT_BDXX& root, const CostRow& supplement);
// Bill rows of SJLB 11.
ZT_GCLQD::IXMLZT_PSQDCS addReviewItem(const ZT_GCLQD::IXMLZT_BDXX& root, const CostRow& billRow);
// Summary rows marked BZ1 4.
ZT_GCLQD::IXMLZT_PSCLSB addReviewMaterial(const ZT_GCLQD::IXMLZT_BDXX& root, const CostRow& summaryRow);
// One single project; its GUID is the row's, or a new one from the bid-list
// writer (which its unit-project documents repeat as DXGCID).
ZT_GCLQD::IXMLZT_XMXX addSingleProject(const ZT_GCLQD::IXMLZT_BDXX& root, const CostRow& project,
                                       PackageWriterKind writer, const GuidSource& newGuid = {});

// The project tree's unsaved model: ID, BDMC, ZBR of the section and, per
// single project, BDXXID (the section's ID), XH, XMID, XMMC, XMZJ, ZBDW,
// ZBSL, BZ as stored.
ZT_GCLQD::IXMLZT_BDXX newProjectTreeModel(const CostRow& section, const std::vector<CostRow>& projects);

} // namespace cost
