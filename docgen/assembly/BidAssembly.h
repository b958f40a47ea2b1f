#pragma once
// The bid PDF assembly pipeline: start the word processor, pick each
// output's lots and chapters from the project in memory, sort them, convert
// every chapter, add title pages, cover and contents pages, merge with
// bookmarks, numbers, watermark and password, write the page numbers back,
// save, publish. One engine; the member (MergeMember) says what differs.
//
// A reported failure shows its message and raises docgen::pdf::SilentAbort;
// the clean-up has run by then, except after a refused office start.

#include "docgen/assembly/ContentConversion.h"
#include "docgen/assembly/ContentTree.h"
#include "docgen/assembly/MergeMember.h"
#include "docgen/assembly/WordPages.h"
#include "docgen/pdf/BidPdfOutputs.h"
#include "docgen/pdf/BidPdfSettings.h"
#include "docgen/pdf/MergeJobs.h"
#include "model/BIDDATA.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace docgen::assembly {

// The main window's side of a run.
class AssemblyHost {
public:
    virtual ~AssemblyHost() = default;
    virtual docgen::pdf::BidPdfOutputs& outputs() = 0;
    // The bid saved with the lock lifted for the call; false when it failed
    // (the save said why).
    virtual bool saveBid() { return true; }
    virtual void setLoading(bool value) { (void)value; }
    virtual void setLocked(bool value) { (void)value; }
    // Main-window progress: status pane, message lines (cleared, one text), bars.
    virtual void statusText(const QString& text) { (void)text; }
    virtual void messageLine(const QString& text) { (void)text; }
    virtual void bars(int total, int done) { (void)total, (void)done; }
    // The workbench's updateDispInfo / updateProgressBar with ABz 2.
    virtual void dispInfo(const QString& text) { statusText(text); }
    virtual void progressBar(int ALb, int AZhi) { (void)ALb, (void)AZhi; }
    // Processes the message queue.
    virtual void pump() {}
    // Brings the generation page's progress sheet to the front.
    virtual void showProgressPage() {}
};

// What the caller's state gives a run.
struct AssemblyInputs {
    model::BIDDATA::IXMLPROJECT project;   // gProject, in memory
    QString workDir;                       // gWorkDir
    QString pdfOutputDir;                  // gPdfOutputDir
    QString programDir;                    // plugs/ and the merge library lie there
    QString blankDocFile;                  // gBlankDocFile
    bool vbaUsable = false;                // gVbaUsable
    QStringList fileCategories;            // gFileCategories
    QString lotId;                         // the caller's lot ID (MergePdf_absc, the part PDFs)
    QString outputDir;                     // the caller's output folder; empty: the member's
    // The workbench's content tree, filled first when it holds fewer than
    // fillBelow nodes; called once, by members that walk it.
    std::function<ContentTree(int fillBelow)> contentTree;
    docgen::pdf::BidPdfSettings bidPdf;    // password and watermark
    docgen::pdf::MergeRoad road;           // merge program and finishing (tempDir and lib set by the run)
};

class BidAssembly {
public:
    BidAssembly(const MergeMember& member, AssemblyInputs inputs, IContentConversion& conversion,
                AssemblyHost& host);
    ~BidAssembly();

    // The word processor's pages once the office started; the run's office
    // when unset.
    std::function<std::unique_ptr<WordPages>(IContentConversion&)> wordPages;

    // False when an output that should have been written was not (the
    // directory export) or the routine ended early; true otherwise.
    bool run();

private:
    struct Run;
    const MergeMember& m_member;
    AssemblyInputs m_in;
    IContentConversion& m_conv;
    AssemblyHost& m_host;
};

// The member run on its engine (run's answer).
bool runMergeMember(const MergeMember& member, AssemblyInputs inputs, IContentConversion& conversion,
                    AssemblyHost& host);

} // namespace docgen::assembly
