#pragma once
// The main program's reader of a bid-list file: from the extracted package
// it takes the one bid-list PDF (manifest kind 207) and copies it to the
// caller's path. The PDF is opened with libqpdf before it is handed on, so a
// damaged file is refused here rather than reported as a bid-list PDF.

#include <QString>

namespace cost {

struct BidListPdfResult {
    bool ok = false;
    QString message;   // shown when non-empty; some refusals carry none
    int pageCount = 0;
};

// Manifest of a bid-list reader by package extension: ".tbqdwj" gives
// "filelisttbwj.xml", ".zbqdwj" "filelistzbwj.xml", ".tkzj"
// "filelistkzj.xml"; anything else gives an empty string.
QString bidListManifestName(const QString& packageFileName);

// folder: the extracted package; targetPdf: where the PDF is copied (an
// existing file is replaced only when the copy succeeds).
BidListPdfResult readBidListPdf(const QString& folder, const QString& manifestName,
                                const QString& targetPdf);

} // namespace cost
