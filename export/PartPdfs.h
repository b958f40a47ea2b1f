#pragma once
// The four operations behind the export page's part buttons: build one part
// PDF and record it in the manifest, show it, seal it in place, and open the
// scoring self-check table for it. The windows, the merge members and the
// seal routine come in as hooks, so the routines run without a window.

#include "export/ExportBid.h"
#include "export/ExportPage.h"

#include <QMap>
#include <QString>

#include <functional>

namespace platform { class Prompter; }

namespace exportpack {

// Which part a button builds.
enum class PartKind { Anonymous, Price, NonPrice, Whole };
PartKind partKindOf(int fbkb, int bjbz);
int manifestKind(PartKind kind);          // 57, 56, 55, 55
QString manifestName(PartKind kind);      // NRMC

// What the self-check table is given (TfrmPFGL_HtmlMain's fields).
struct ScoringTableFields {
    QMap<int, QString> FPfglPdfFiles1, FPfglPdfFiles2, FPfglPdfFiles3;
    QString FPfglJsonFile, FGltjJsonFile, FBID, Fbz_FBKB, Fbz_BJBZ;
};

struct PartPdfHooks {
    // Whole-bid check: true with findings; showFindings shows the list.
    std::function<bool()> checkBidData;
    std::function<void()> showFindings;
    std::function<void()> closeExcelPage;
    std::function<void(const QString&)> showWait;
    std::function<void()> hideWait;
    std::function<void()> clearGenerationLists;   // gBidPdfDigests, gBidPdfParts, tbwjStrList
    // Builds the part for the lot; the file written (the whole bid: the
    // file gBidPdfFile names), empty or missing when the merge failed.
    // lots: the page's BGS (above 1 the whole bid is the lot's own
    // document, MergePdf_absc).
    std::function<QString(PartKind, const QString& lot, int lots)> buildPart;
    // Drops page links of the scoring-link file (RemoveGLYM).
    std::function<int(const QString& file, const QString& mode, const QString& lot)> removeLinks;
    // Shows the part PDF alone (Tfrm_showdrdcPDf with FCKBZ 2).
    std::function<void(const QString& file)> showPdf;
    // The seal-certificate dialog for sealing; true when confirmed (the
    // kind is then in *bid.sealCertKind).
    std::function<bool()> chooseSealCert;
    // DovIvod_XZCA: 1 when sealed.
    std::function<int(const QString& in, const QString& out, int total, int current, int sealCertKind)> seal;
    // The scoring self-check table, modally.
    std::function<void(const ScoringTableFields&)> showScoringTable;
    std::function<void(const QString&)> log;
    std::function<void()> pumpMessages;
};

struct PartPdfContext {
    ExportBid* bid = nullptr;
    PartPdfHooks hooks;
    PageScript page;
    platform::Prompter* prompter = nullptr;
};

void CreatePartPdf(PartPdfContext& context, const QString& ABid, const QString& AFbkb, const QString& ABjbz,
                   const QString& BGS);
void ViewPartPdf(PartPdfContext& context, const QString& AFileName);
// 0 when the sealed file replaced the part file, -1 otherwise.
int SealPartPdf(PartPdfContext& context, const QString& AFileName);
// Always 0.
int OpenPartScoringLinks(PartPdfContext& context, const QString& AFileName, const QString& ABid,
                         const QString& AFbkb, const QString& ABjbz);

} // namespace exportpack
