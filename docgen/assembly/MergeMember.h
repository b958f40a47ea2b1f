#pragma once
// One member of the merge family: what sets it apart from the others, as
// a table of texts and switches with a few small functions. The engine
// (BidAssembly) runs every member's steps; a member never copies them.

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
};
enum class OutputFolder { PdfOutputDir, WorkDir };
enum class RandomNumWrite {
    None,
    AtStart,              // a new GUID at the start; gBidPdfFile names it until the first output
    AtStartIsCommonName,  // the same, and the GUID is the common part's output name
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
    Selection selection = Selection::Lot;
    // Heading handed to the converter; trimmedName is the trimmed ZLMC.
    std::function<QString(const OutputCtx&, int depth, int number, const QString& trimmedName)> heading;
    // Contents-page line of an entry (before indent, tab and page).
    std::function<QString(int depth, int number, const QString& name)> contentsLine;
    bool titlePages = false;

    // --- front matter, office road
    std::function<QString(const OutputCtx&)> templateName;   // under plugs/
    bool templateOnlyWithoutWps = false;
    std::function<QList<QPair<QString, QString>>(const OutputCtx&, const ProjectFields&)> placeholders;
    std::function<QList<CoverLine>(const OutputCtx&, const ProjectFields&)> generatedCover;
    // --- front matter, kit road
    std::function<docgen::pdf::CoverValues(const OutputCtx&, const ProjectFields&)> coverKeys;
    std::function<bool(const OutputCtx&)> coverPage2;

    // --- final merge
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
    std::function<QString(const OutputCtx&)> partText;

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

} // namespace docgen::assembly
