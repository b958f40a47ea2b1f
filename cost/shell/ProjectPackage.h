#pragma once
// The project package roads of the workbench without a window: extracting
// a package into the work folder, opening it (an edit file, or a tender
// list that becomes a fresh project), packing it back on save, and ending
// the project. Messages and questions go through the prompter; the main
// window adds the file dialog, the wait window and the tree.

#include "cost/shell/GlobalVariable.h"

#include <QString>

#include <functional>

namespace platform { class Prompter; }
namespace sqlite { class Connection; }

namespace cost {

// The folder that holds kept unsaved work, one stamped folder a time.
inline constexpr const char* kKeptWorkFolder = "未保存的工程";

// Where the work of a project that was ended unsaved went.
struct TKeptWork {
    QString folder;    // empty when the work folder could not be moved
    QString package;   // a package of it for 打开; empty when none could be written
};

class TProjectPackage {
public:
    enum class SaveOutcome { Saved, Failed, NotSaved };
    TProjectPackage(TWorkbenchGlobals& globals, sqlite::Connection& conSDB, platform::Prompter& prompter,
                    bool tenderEdition);

    // Archive progress in percent (the main window's status bar).
    std::function<void(double percent)> progress;
    // Bid mode: tells the host the project was saved (event 1).
    std::function<void()> notifyHost;
    // Save has its target (after the file dialog, which it must not cover)
    // and starts writing: the wait window goes up.
    std::function<void()> writing;

    // Extracts the package into gWorkDir with the package password; an
    // unreadable entry shows its message. True when every entry came out.
    bool ExtractPackage(const QString& file);

    // Open from its extension check on, for gOpenFileName. True when the
    // project is open and its database connected.
    bool OpenPackage();

    // Save; withSender shows the success message. Returns true when the
    // package was written.
    bool SavePackage(bool withSender);

    // New project from the dialog's name and builder: a fresh working
    // database with the exchange header, one section row (ID 1) and the
    // section's two notes rows, all or nothing. A failure removes the
    // half-made database and keeps the previous names.
    bool NewProject(const QString& projectName, const QString& builder);

    // What the last save came to: NotSaved when no file was chosen.
    SaveOutcome lastSaveOutcome() const { return FLastSave; }
    // A save of the open project failed and none has succeeded since.
    bool unsavedAfterFailure() const { return FUnsavedAfterFailure; }

    // Ends the project without saving it, its work kept where the user's
    // files live: a package of it in "未保存的工程/<time>" beside the
    // project's file when that folder can be written, else in the user's
    // documents folder; failing both (no room, no right), the work folder is
    // moved (renamed) into "未保存的工程/<time>" beside itself, where no start
    // or open empties it. The program goes on with a fresh work folder.
    // Nothing is kept when none of these works (folder empty), and the
    // project stays open.
    TKeptWork KeepWork();
    // The package is one KeepWork wrote (it lies in a stamped folder of
    // "未保存的工程"): its save asks where.
    static bool isKeptWork(const QString& file);

    // Releases the lock, disconnects and clears the open project's names.
    void EndProject();

    // "x.tkzj" gives "x.bak"; the save copy "~x.bak".
    static QString recoveryCopyName(const QString& file);
    static QString saveCopyName(const QString& file);

private:
    QStringList keptWorkRoots() const;
    enum class OpenStep { Opened, Refused, TreeRefused };
    // The open of an extracted package: its manifest, its database and the
    // tree; every refusal is told.
    OpenStep openExtracted(const QString& file);
    // The project tree reads from the database (an empty name passes).
    static bool treeReads(const QString& databaseFile);
    bool extractOnly(const QString& file, const QString& targetDir, bool showMessages);
    bool recoverFromBackup(const QString& file);
    // The database file the manifest of an extracted package (in folder)
    // names; empty when there is none (the open's own message follows).
    static QString listedDatabase(const QString& folder, const QString& file);
    // The database reads, passes the integrity check and has the template's
    // tables (an empty name passes); the damage is logged.
    bool databaseSound(const QString& databaseFile);
    bool buildFromTenderList();
    bool packDatabase(const QString& folder, QString* packedPath, QString* scratch);
    // failure: the system's text of what failed.
    bool writePackage(const QString& target, const QString& folder, QString* failure = nullptr);
    // Reads the open database's schema and brings a database of an older
    // template up to date, putting back the codes it lost from the kept
    // exchange-standard file. False when the database cannot be read.
    bool bringDatabaseUpToDate();
    void restoreCodesFromKeptSource();
    void noteSave(SaveOutcome outcome);

    TWorkbenchGlobals& G;
    sqlite::Connection& FConSDB;
    platform::Prompter& FPrompter;
    bool FTenderEdition;
    SaveOutcome FLastSave = SaveOutcome::NotSaved;
    bool FUnsavedAfterFailure = false;
};

} // namespace cost
