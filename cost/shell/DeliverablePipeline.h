#pragma once
// The deliverable generators without a window: the control-price file
// (.kzj), the tender bill file (.zbqdwj) and the bid bill file (.tbqdwj) are
// one run over the open project: the check gate, the output file, the export
// folder, the kind's snapshot, the section and unit documents, the kept
// files and the database, the manifest and the password archive. Messages
// and questions go to the prompter, progress to a ProgressState a window may
// follow; the main window gives the wait window and the result view.
//
// An existing output file stays as it was until the new archive is complete
// and counted: it is written beside the target and renamed over it, so a
// refusal, a failure or a crash after the replace question loses nothing.

#include "common/sqlite/CheckScript.h"
#include "cost/model/CostValueForms.h"
#include "cost/model/PackageManifest.h"
#include "cost/shell/GlobalVariable.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace common { class ProgressState; }
namespace platform { class Prompter; }

namespace cost {

class TDM;

enum class DeliverableKind {
    ControlPrice,   // 生成控制价文件: .kzj
    Bid,            // 生成投标文件: .tbqdwj (its reports and host link are the bid run's)
    Tender,         // 生成招标文件: .zbqdwj
};

class TDeliverablePipeline {
public:
    struct Hooks {
        // The wait window around the first check.
        std::function<void(const QString& text)> showWait;
        std::function<void()> hideWait;
        // The result view, modal, over the findings the statement selects
        // from JYJG; true when the user chose "忽略警告继续生成".
        std::function<bool(const QString& caption, const QString& emptyText, int showButtons, const QString& sql)>
            showCheckResults;
        // One check by its name ("ZT_KZJ_GFXJY" ...); unset: ProjectChecks on
        // the working database.
        std::function<sqlite::CheckOutcome(const QString& name)> runCheck;
        // The archive's progress in percent.
        std::function<void(double percent)> archiveProgress;
        // Lets pending window events through.
        std::function<void()> pump;

        // The bid kind's own steps, which the bid bill run fills.
        // Before the checks: the project saved back to the host's file.
        std::function<void()> bidPreSave;
        // After the database entry: the report PDFs and their page index,
        // written into the export folder and listed in the manifest; false
        // ends the run with the kind's error message before the archive.
        std::function<bool(PackageManifest& manifest, const QString& exportDir)> bidReports;
        // Instead of the success message when a host waits for the file;
        // true when it took the result.
        std::function<bool()> bidHostResult;
    };

    enum class Outcome {
        Busy,          // another long action runs: nothing happened
        Stopped,       // the check gate stopped the run
        NotStarted,    // no database, or no output chosen: nothing written, nothing said
        Refused,       // a message said why (section rows, names, database missing)
        Failed,        // the archive is not complete, or an exception was shown
        Written,
    };

    TDeliverablePipeline(DeliverableKind kind, TWorkbenchGlobals& globals, TDM& dm, platform::Prompter& prompter,
                         common::ProgressState& progress);

    Hooks hooks;
    // BZRQ of the section document; unset: the current local time.
    std::function<QDateTime()> clock;
    // New GUID texts (file names, database names, new row GUIDs); unset: random.
    GuidSource newGuid;
    // KHDBBH; empty: the program's version.
    QString programVersion;
    // How often, at most, the row counters reach the progress window (ms).
    int rowPumpInterval = 40;

    Outcome run();
    // The progress window the run shows (the bid kind's report phase writes to it).
    common::ProgressState& progress() const { return FProgress; }

    // The output file written by the last run that got that far.
    const QString& target() const { return FTarget; }

    // The kind's file name rule: the extension after the last "." of the
    // file name replaced, or appended to a name without one.
    static QString withExtension(const QString& file, const QString& extension);
    // The copies from the working database into the tender bill file's
    // database: per table its column list and its row condition, in order.
    // Of a list only the columns both databases have are copied.
    struct TenderCopy {
        QString table;
        QStringList columns;
        QString condition;
    };
    static const std::vector<TenderCopy>& tenderCopies();
    // The thirteen table suffixes of the snapshots, in the copies' order.
    static const QStringList& snapshotTables();

private:
    struct Texts;
    const Texts& texts() const;
    PackageWriterKind writerKind() const;
    bool checkGate();
    bool chooseOutput();
    void emptyExportDir();
    void showProgress();
    void snapshotControlTables();
    void clearTenderSnapshot();
    bool prepareTenderDatabase(const QString& packageDb, const QString& workingCopy);
    Outcome writeDocumentsAndPack(const QString& packageDb);
    Outcome pack(PackageManifest& manifest);
    Outcome runPriced();
    Outcome runTender();
    QString guid();
    void pump();

    DeliverableKind FKind;
    TWorkbenchGlobals& G;
    TDM& FDM;
    platform::Prompter& FPrompter;
    common::ProgressState& FProgress;
    QString FTarget;
};

} // namespace cost
