#pragma once
// The menu command "导出文件" (actExport): when it may run, and its run,
// which exports the PDFs of the last generation through the tender's layout
// routine or through its own default export (one bid file for the whole
// bid). The generate button's one-file exports (amldc_Export's sibling
// axmdb_Export) are the same default export with their differences.

#include "export/layouts/ExportRoads.h"

namespace exportroads {

// actExportUpdate: unlocked, generated after the last save, unchanged
// since, a lot chosen and the generated PDF there.
bool actExportEnabled(const opensave::OpenBidState& bid, const docgen::pdf::BidPdfOutputs& pdfs);
// Why actExport is closed, for the bidder; "" when it is open.
QString actExportClosedReason(const opensave::OpenBidState& bid, const docgen::pdf::BidPdfOutputs& pdfs);

// actExportExecute: the checks, the save, the whole-bid check, the run's
// encryption component, then the layout dispatch on DBDCLX.
void actExportExecute(ExportRun& run);

enum class DefaultVariant {
    Menu,    // the default export of the menu road
    Amldc,   // DBDCLX "5" on the menu road: no digests, PDFs per category
    Axmdb,   // the generate button's one-file export: its page's folder, sealing, key test
};

// The default export into folder (Menu and Amldc: the start of the folder
// dialog; Axmdb: the folder itself). True when the bid file was exported.
bool defaultExport(ExportRun& run, DefaultVariant variant, const QString& folder);

} // namespace exportroads
