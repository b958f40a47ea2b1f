#pragma once
// One member of the merge family: what sets it apart from the others, as
// a table of texts and switches with a few small functions. The engine
// (BidAssembly) runs every member's steps; a member never copies them.

#include "docgen/assembly/ContentTree.h"
#include "docgen/pdf/PdfPages.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace docgen::assembly {

// When the member starts a word processor.
enum class OfficeStart { Always, WithVba, Never };
// Where the final merges go: the outside library of the program folder, or the kit only.
enum class LibraryRoad { ProgramFolder, KitOnly };
// The outputs of one run.
enum class OutputPlan {
    LotByCategory,    // every chosen lot × every file category
    PerLot,           // every chosen lot
    CommonThenLots,   // the common part, then every chosen lot
    OneLot,           // the chosen lot named by the caller
    Single,           // one output for the whole bid
    PricedThenOther,  // the priced part (OutputCtx::part 0), then the rest (1)
    PerCategory,      // every file category, all lots together
    PerTopChapter,    // every top directory of the project, in document order
};
// How an output's file is named.
enum class OutputNaming {
    Guid,             // a new GUID text (or the run's, see RandomNumWrite)
    LotIdWithSuffix,  // the caller's lot ID + the member's suffix; the name is the lot ID
    DirectoryExport,  // ZLMC + "_" + ID + ".PDF" of the top directory, made safe
};
enum class OutputFolder { PdfOutputDir, WorkDir };
enum class RandomNumWrite {
    None,
    AtStart,              // a new GUID at the start; gBidPdfFile names it until the first output
    AtStartIsCommonName,  // the same, and the GUID is the common part's output name
    EveryOutput,          // the same; the first output is named by it, each later one writes its own
    LotId,                // the caller's lot ID at the start
};
// Where an output's entries come from.
enum class EntrySource {
    Project,      // the project's directories in memory, sorted by their SXH paths
    ContentTree,  // the workbench's content tree, in its order, a lot node an entry of its own
};
enum class AnonymityFilter { None, SkipAnonymousOnly, OnlyAnonymousContent };
// Cover and contents pages.
enum class FrontMatter {
    ByOffice,       // in the run's office when one runs, else drawn by the kit
    Kit,            // drawn by the kit
    None,
    UploadedCover,  // the bidder's uploaded cover (MLLB "26"), contents pages after it
    ExportCover,    // plugs/ZDYFM02.doc (else a new document), contents pages after it
};
// A part file that cannot be deleted after its merge.
enum class PieceDeletion {
    Quiet,      // left behind
    LotTells,   // a lot entry's piece: its path in a message; a chapter's: the run ends
    Raises,     // the run ends
    RaisesWithFinalParts,   // the same, and for the final merge's parts
};
// Which directories an output takes, and which converter they go through.
enum class Selection {
    CategoryAndLot,   // file category, then own lot / a direct child's lot / MBTG "0"; converter by MBTG
    Lot,              // the same without the category
    CommonOrOwnLot,   // common part: a direct child (or itself) lists no lot; lots: own or a child's
};
enum class ProgressSink {
    MainWindow,   // status pane, message lines and bars
    Workbench,    // updateDispInfo / updateProgressBar with ABz 2
    StatusOnly,   // the status pane alone
};

// The output being built.
struct OutputCtx {
    bool common = false;      // the common part
    QString lotId, BMC, BMS, BBH;
    int category = -1;        // file category index, -1 none
    QString categoryName;
    int part = -1;            // PricedThenOther: 0 priced, 1 the rest
    QString chapterId = {};   // PerTopChapter: the top directory
    QString chapterName = {};
};

// Project fields of the front matter.
struct ProjectFields {
    QString XMMC, UPLOADWJMC, ZBBH, GYSMC, DLJGMC;
};

// One line of a generated cover: the paragraphs before it, then the line.
struct CoverLine {
    int emptyBefore = 0;
    QString text;
    int alignment = 1;   // 0 left, 1 centred
    double size = 16;
};

enum class Stage {
    Prepare,         // before the first output (empty: none)
    OutputStart,     // at each output's start (empty: none)
    Walk,            // per entry; with the chapter name
    Cover,
    Merge,
    MergeDone,       // status pane / progress text
    MergeDoneLines,  // message lines (main window only)
    Complete,
};

struct MergeMember {
    QString name;
    QString startLog;                  // logged at the start (empty: none)

    // --- office start
    OfficeStart officeStart = OfficeStart::Always;
    bool wpsFirst = false;
    bool processNameTest = false;      // "wps" in the process name: WPS (version 21)
    int versionFloor = 0;              // Word below it refused (0: no floor)
    QString noOfficeText;
    QString oldOfficeText;

    // --- merges
    LibraryRoad library = LibraryRoad::ProgramFolder;

    // --- outputs
    OutputPlan plan = OutputPlan::PerLot;
    OutputFolder folder = OutputFolder::PdfOutputDir;
    RandomNumWrite randomNum = RandomNumWrite::None;
    bool skipEmptyTree = true;
    bool clearDigestsAtStart = false;

    // --- selection, numbering, headings
    EntrySource source = EntrySource::Project;
    Selection selection = Selection::Lot;   // Project entries
    // ContentTree entries: the tree is filled first when it holds fewer nodes;
    // the part or chapter filter on the node's top node (unset: none); the
    // anonymity filter; names cut to this many GBK bytes with "..." (0: whole).
    int fillBelow = 1;
    std::function<bool(const OutputCtx&, const ContentTreeNode&)> topFilter;
    AnonymityFilter anonymity = AnonymityFilter::None;
    int nameBytes = 0;
    int numberedDepths = 4;            // deeper chapter entries keep their number
    // Heading handed to the converter; trimmedName is the trimmed ZLMC of
    // the entry's directory (a lot entry's: the one it hangs under).
    std::function<QString(const OutputCtx&, const docgen::pdf::TDirEntry&, const QString& trimmedName)> heading;
    bool contentLog = false;           // "Content:" + heading + ";;" + ID before a chapter's conversion
    PieceDeletion pieceDeletion = PieceDeletion::Quiet;
    // Contents-page line of an entry (before indent, tab and page).
    std::function<QString(const docgen::pdf::TDirEntry&)> contentsLine;
    bool titlePages = false;
    // Shown (caption "错误") when an output's walk put nothing into its PDF
    // list; the run then ends. Unset or empty: no test.
    std::function<QString(const OutputCtx&)> emptyListText;

    // --- front matter
    FrontMatter frontMatter = FrontMatter::ByOffice;
    bool frontPdfAnyPages = false;     // the office's front matter exported whatever its page count
    // --- front matter, office road
    std::function<QString(const OutputCtx&)> templateName;   // under plugs/
    bool templateOnlyWithoutWps = false;
    std::function<QList<QPair<QString, QString>>(const OutputCtx&, const ProjectFields&)> placeholders;
    std::function<QList<CoverLine>(const OutputCtx&, const ProjectFields&)> generatedCover;
    // --- front matter, kit road
    std::function<docgen::pdf::CoverValues(const OutputCtx&, const ProjectFields&)> coverKeys;
    std::function<bool(const OutputCtx&)> coverPage2;

    // --- outputs' names
    OutputNaming naming = OutputNaming::Guid;
    std::function<QString(const OutputCtx&)> suffix;   // LotIdWithSuffix

    // --- final merge
    // The directory export's finishing: one write of merge, numbers after the
    // front pages, bookmarks, watermark and the password always, straight to
    // the output's name; nothing published.
    bool exportFinish = false;
    // A failed merge ends the whole routine (false) instead of the silent abort.
    bool failuresEndRoutine = false;
    bool resetClearsDigests = false;
    bool secondMergeTest = false;      // the merged file tested again after the parts go
    QString mergeFailedText = QStringLiteral("合并PDF文件错误!！");
    QString pagesFailedText = QStringLiteral("编排页码失败!！");

    // --- progress
    ProgressSink sink = ProgressSink::Workbench;
    std::function<QString(Stage, const OutputCtx&, const QString& chapter)> text;

    // --- write-back and publish
    bool writeBack = true;
    bool savePerOutput = true;
    bool publish = true;
    std::function<QString(const OutputCtx&)> partText;

    bool showProgressPage = false;     // the main window's progress sheet at the start
    bool resetBarsPerOutput = false;   // both progress values 0 at each output's start

    // --- clean-up: the main-window flags cleared
    bool clearLoading = true;
    bool clearLocked = false;
    QString cleanupLog;                // logged at the clean-up (empty: none)
};

// The members.
const MergeMember& lotCategoryMember();   // actMergeDoc4
const MergeMember& perLotMember();        // actMergeDoc6
const MergeMember& commonPartMember();    // actMergeDoc2
const MergeMember& oneLotMember();        // MergePdf_absc
// The members over the workbench's content tree.
const MergeMember& defaultMember();       // actMergeDoc
const MergeMember& stagedOpeningMember(); // actMergeDoc3
const MergeMember& categoryMember();      // actMergeDoc5
const MergeMember& topChapterMember();    // actMergeDoc7
enum class StagedPart { Priced, NonPriced, Anonymous };
const MergeMember& stagedPartMember(StagedPart part);   // MergePdf_Fbkb_BJ, _FBJ, _AB
const MergeMember& directoryExportMember();             // CreatePdfByDir

// The cover's file-kind text of a top directory: "报价文件", "商务文件",
// "技术文件" by the words its name holds (the later match winning), else "XX文件".
QString directoryKindText(const QString& ZLMC);

} // namespace docgen::assembly
