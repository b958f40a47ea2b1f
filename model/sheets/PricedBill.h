#pragma once
// The priced bill rows of a bill workbook: built by the workbook checker
// from the tagged sheets, handed over as XML text, and merged into the
// bid's gclqd.xml with one GCLQD per (bill content item, subpackage).

#include "model/sheets/SheetInfo.h"
#include "model/sheets/SheetMapping.h"
#include "model/sheets/gclqd411.h"

#include <QString>

#include <vector>

namespace model::sheets {

inline const QString kGclqdFileName = QStringLiteral("gclqd.xml");

// Header fields of the checker's document.
struct BillHeader {
    QString FqdXMBH;
    QString FqdGYSBH;
    QString FqdID;
    QString FqdGFLX;
    QString FqdWJMC;
    QString FqdBBH;
};

// Clears doc, adds one GCLQD and fills it from the worksheets: workbook[i]
// holds the cells of worksheet i, described by Sheet record i of file
// (std::out_of_range when the record is missing). DATA comes first, made
// when the first bill sheet is walked; the header elements follow it. A
// sheet's rows end at its last row and at its row tags. Without file the
// bill has the header only. Empty optional attributes are left out unless
// writeEmpty (the checker's data view writes them all). Returns the
// total-price text of the last row tagged "合计" on a sub-item sheet.
QString fillPricedBill(const model::gclqd411::IXMLGCLQDS& doc,
                       const model::SheetInfo::IXMLSheetInfo_File& file,
                       const std::vector<SheetCells>& workbook, const BillHeader& header,
                       bool writeEmpty = false);

// The checker's build: fills its GCLQDS (created on first use), sets its
// TotalRowAmount and returns the hand-over text (the root's markup).
QString BuildGCLQDS(SheetChecker& checker, const model::SheetInfo::IXMLSheetInfo_File& file,
                    const std::vector<SheetCells>& workbook, const BillHeader& header);

// What the content workbench knows of the bill being merged.
struct BillTarget {
    QString projectId;     // tender project ID; XMBH of a new gclqd.xml
    QString supplierNo;    // tender project BMGYSXH; GYSBH of a new gclqd.xml
    QString contentId;     // the bill content item being edited
    QString gflx;          // GFLX of that content item's own GCLQD
    QString workbookFile;  // the checker's upload file name
    QString packageId;     // current subpackage (BBH)
};

// Replaces the entry of (contentId, packageId) in <workDir>/gclqd.xml by the
// rows of handOver, creating the file when missing. On failure returns
// false with *error and leaves the file as it was.
bool mergeHandOver(const QString& workDir, const BillTarget& target, const QString& handOver,
                   QString* error = nullptr);

// After a failed workbook check: drops the entry of (contentId, packageId)
// and saves the file when it exists. True when there was nothing to do.
bool removeBillEntry(const QString& workDir, const QString& contentId, const QString& packageId,
                     QString* error = nullptr);

// The bid check's question: does gclqd.xml exist, load and hold a GCLQD of
// this content item?
bool hasBillEntry(const QString& workDir, const QString& contentId);

} // namespace model::sheets
