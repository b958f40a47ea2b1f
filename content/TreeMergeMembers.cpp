// The workbench's merge members over its content tree tv1: each runs its
// policy on the assembly engine as the other members do (MergeMembers.cpp).

#include "content/formTbnr.h"

#include "docgen/assembly/MergeMember.h"
#include "bid/OpenBidState.h"

using docgen::assembly::StagedPart;

void TfrmContent::registerTreeMergeMembers()
{
    // MergeDocEx 1 is the generate step's road: its file goes to gPdfOutputDir.
    registerMergeAction(1, [this] { actMergeDocExecute(m_bid ? m_bid->gPdfOutputDir : QString()); });
    registerMergeAction(3, [this] { actMergeDoc3Execute(); });
    registerMergeAction(5, [this] { actMergeDoc5Execute(); });
    // By name the default member takes its folder as the argument (empty: gPdfOutputDir).
    registerMergeMember(QStringLiteral("actMergeDocExecute"), [this](const QString& folder) {
        actMergeDocExecute(!folder.isEmpty() || !m_bid ? folder : m_bid->gPdfOutputDir);
    });
    registerMergeMember(QStringLiteral("actMergeDoc3Execute"), [this](const QString&) { actMergeDoc3Execute(); });
    registerMergeMember(QStringLiteral("actMergeDoc5Execute"), [this](const QString&) { actMergeDoc5Execute(); });
    registerMergeMember(QStringLiteral("MergePdf_Fbkb_BJ"), [this](const QString& lot) { MergePdf_Fbkb_BJ(lot); });
    registerMergeMember(QStringLiteral("MergePdf_Fbkb_FBJ"), [this](const QString& lot) { MergePdf_Fbkb_FBJ(lot); });
    registerMergeMember(QStringLiteral("MergePdf_Fbkb_AB"), [this](const QString& lot) { MergePdf_Fbkb_AB(lot); });
    // The generate step's anonymous part, beside the whole bid in gPdfOutputDir.
    registerMergeMember(QStringLiteral("MergePdf_Fbkb_AB_Generated"), [this](const QString& lot) {
        MergePdf_Fbkb_AB(lot, m_bid ? m_bid->gPdfOutputDir : QString());
    });
    registerMergeMember(QStringLiteral("CreatePdfByDir"), [this](const QString& folder) { CreatePdfByDir(folder); });
}

void TfrmContent::actMergeDocExecute(const QString& outputDir)
{
    runMember(docgen::assembly::defaultMember(), {}, outputDir);
}

void TfrmContent::actMergeDoc3Execute()
{
    runMember(docgen::assembly::stagedOpeningMember(), {}, {});
}

void TfrmContent::actMergeDoc5Execute()
{
    runMember(docgen::assembly::categoryMember(), {}, {});
}

void TfrmContent::actMergeDoc7Execute()
{
    runMember(docgen::assembly::topChapterMember(), {}, {});
}

void TfrmContent::MergePdf_Fbkb_BJ(const QString& ABid)
{
    runMember(docgen::assembly::stagedPartMember(StagedPart::Priced), ABid, {});
}

void TfrmContent::MergePdf_Fbkb_FBJ(const QString& ABid)
{
    runMember(docgen::assembly::stagedPartMember(StagedPart::NonPriced), ABid, {});
}

void TfrmContent::MergePdf_Fbkb_AB(const QString& ABid, const QString& outputDir)
{
    runMember(docgen::assembly::stagedPartMember(StagedPart::Anonymous), ABid, outputDir);
}

bool TfrmContent::CreatePdfByDir(const QString& AfilePath)
{
    // An empty folder would stand for the member's own: the export names one.
    if (AfilePath.isEmpty())
        return false;
    return runMember(docgen::assembly::directoryExportMember(), {}, AfilePath);
}
