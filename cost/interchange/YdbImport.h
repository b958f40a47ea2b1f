#pragma once
// Importing an Access interface file (.YDB) into the open project, without a
// window: the file choice, the kept copy in the work folder, the staging of
// the file's twelve tables into the Y_ tables, the reset of the project
// tables from the tender snapshot, the catalogue mapping (the dialog comes in
// as a function), its checks and the merge. The reset, the dialog and the
// merge run in one transaction, so a cancelled or refused mapping or a failed
// merge leaves the project's tables as they were; the previous kept copy and
// its name stay until the commit, and a refused or failed import removes
// only its own copy.

#include "common/sqlite/InterfaceMerge.h"
#include "cost/interchange/MappedMerge.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QElapsedTimer;
namespace platform { class Prompter; class ReplaceGuard; }
namespace platform::access { class AccessFile; }
namespace sqlite { class Connection; class Transaction; }

namespace cost::interchange {

inline constexpr const char* kYdbFilter = "接口文件(*.YDB *.ydb)";
inline constexpr const char* kYdbImportedText = "成功导入YDB接口文件！";
inline constexpr const char* kYdbConnectFailedText = "连接接口文件失败，不能导入数据！";
inline constexpr const char* kYdbSectionText = "导入的接口文件中的标段信息有误，不能导入！";
inline constexpr const char* kYdbFailedText = "导入YDB接口文件失败！";

// The merge rules of this import: the unit rows take the file's amounts,
// fee rows are found by code, kind and the fee names (some added), the main
// materials come whole from the file with the tender's marks, other items
// are found by their bracket-free names or added.
class YdbMergePolicy : public sqlite::merge::MergePolicy {
public:
    void unitRow(sqlite::merge::InterfaceMerge& merge, const sqlite::merge::StagedRow& staged, qint64 unit) override;
    void feeSummaryByName(sqlite::merge::InterfaceMerge& merge, const sqlite::merge::StagedRow& fee,
                          qint64 unit) override;
    void feeDetail(sqlite::merge::InterfaceMerge& merge, const sqlite::merge::StagedRow& detail,
                   qint64 unit) override;
    void resourceSummary(sqlite::merge::InterfaceMerge& merge) override;
    void otherItems(sqlite::merge::InterfaceMerge& merge) override;
    bool refillWithoutIndexes() const override { return true; }
    // The columns of the file's table, and the bill's parent marks.
    QStringList carriedColumns(const QString& table) const override;

    // The statements the policy runs once per row.
    static QStringList perRowStatements();

protected:
    // The last of the name rules: a fee row by its name alone.
    virtual void feeByPlainName(sqlite::merge::InterfaceMerge& merge, const sqlite::merge::StagedRow& fee,
                                qint64 unit);
};

// The text with every "(", ")", "（", "）" and blank removed.
QString bracketFree(const QString& text);

class AsideStaging;

// Stages the interface file's tables into the Y_ tables: BDXX first (it must
// hold exactly one row, else false and nothing of it is staged), then the
// other eleven with the progress 1/11 .. 11/11; the four large tables in
// ascending key order, window by window. Errors raise. The caller holds the
// transaction.
class YdbStaging {
public:
    YdbStaging(sqlite::Connection& db, platform::access::AccessFile& file, common::ProgressState& progress,
               int steps = 11);
    // Lets the window breathe (at most every 40 ms).
    std::function<void()> pump;
    // Called before each window of keys of a large table (table, start).
    std::function<void(const QString&, qint64)> window;
    // Whether the bill rows go in with the parent marks of the merge's
    // first bill pass (YdbMergePolicy's), each norm row's BZ3 the key of the
    // item or measure item above it in the passes' order; that pass then
    // finds them all set.
    bool parentMarks = false;
    // A scratch database (an empty file) attached to db under this schema
    // name, outside any transaction and with none holding it (attached only
    // with processors to spare): the contents are staged into it on a thread
    // and a connection of their own while this connection stages the bill,
    // then copied in whole. Empty: every table on this connection.
    QString scratchSchema;
    QString scratchPath;

    bool stageSection();
    void stageTables();
    // The bill as the parent marks sorted it (the merge's walk takes it),
    // when they were worked out here; then empty again.
    std::optional<sqlite::merge::StagedBill> takeBill();

private:
    void stage(int table);
    void copyAside(int table, AsideStaging& aside);
    // (norm key, parent key) by norm key.
    std::vector<std::pair<qint64, qint64>> billParentMarks();
    void breathe(bool force, qint64 number = -1, qint64 total = 0);

    sqlite::Connection& FDb;
    platform::access::AccessFile& FFile;
    common::ProgressState& FProgress;
    qint64 FLastPump = -1;
    int FSteps;
    sqlite::merge::StagedBill FBill;
    bool FBillKnown = false;
};

using YdbOutcome = ImportOutcome;

class YdbImport {
public:
    YdbImport(sqlite::Connection& db, platform::Prompter& prompter, sqlite::merge::MergeProgress& progress);

    // Shows the catalogue mapping dialog modally, on the same connection
    // inside the import's transaction; the checks after it decide.
    std::function<void()> showMapping;
    std::function<void()> pump;
    QString filter = QString::fromUtf8(kYdbFilter);
    // Test seam of the merge (sqlite::merge::InterfaceMerge::fault).
    std::function<void(const char*)> mergeFault;
    // After the file's section is staged: a refusal's text, or empty to go
    // on (the bid composer holds the file to its tender's section).
    std::function<QString(sqlite::Connection&)> sectionCheck;
    // The merge's rules; unset: YdbMergePolicy.
    sqlite::merge::MergePolicy* policy = nullptr;
    // The automatic pairing before the dialog; unset: by the stored names.
    std::function<void(sqlite::Connection&)> autoMap;
    // The kept copy's file name in the work folder; unset: NewGuidStr2 +
    // ".YDB" (the bid composer names it itself and holds the name).
    std::function<QString()> copyName;
    // The staging bar's maximum: one for the section row and one for each
    // further table.
    int stagingSteps = 11;
    // Inside the import's transaction, just before the reset from the
    // tender snapshot.
    std::function<void(sqlite::Connection&)> beforeReset;
    // Whether the staging belongs to the import's one transaction too, so a
    // refused or failed import leaves the Y_ tables as they were; unset: the
    // staging is committed on its own before the reset.
    bool stagingInImport = false;

    // From the project check to the commit of the merge: nothing happens
    // without an open project or when the file dialog is cancelled. On
    // success the previous kept copy (previousKept in workDir) is removed;
    // the caller takes the new name, rebuilds its tree and says
    // kYdbImportedText.
    YdbOutcome run(const QString& workDir, const QString& previousKept);
    YdbOutcome runFile(const QString& file, const QString& workDir, const QString& previousKept);

private:
    // The road's steps: the file copied into the kept copy's temporary
    // file and opened; the import's own transaction begun; the file
    // staged (keepCopy closes it and keeps the copy before the staging is
    // committed); the project reset from the tender snapshot; the mapping
    // and the merge. Each false step has said why.
    bool openCopy(const QString& file, platform::ReplaceGuard& keptFile, platform::access::AccessFile& conYDB);
    bool begin(std::optional<sqlite::Transaction>& whole);
    bool stageFile(platform::access::AccessFile& conYDB, const std::function<void()>& keepCopy,
                   std::optional<sqlite::merge::StagedBill>& bill, const QString& scratch);
    void showStaging();
    void resetFromSnapshot();
    bool mergeStaged(std::optional<sqlite::merge::StagedBill> bill, std::optional<sqlite::Transaction>& whole,
                     const QElapsedTimer& clock, qint64 staged);
    void fail(const QString& message);

    sqlite::Connection& FDb;
    platform::Prompter& FPrompter;
    sqlite::merge::MergeProgress& FProgress;
};

} // namespace cost::interchange
