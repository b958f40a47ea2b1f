#pragma once
// Importing a zip interface file (.YDBX) into the open project, without a
// window: the file choice, the kept copy in the work folder, the extraction
// into a private folder, the staging through the readers, then the
// catalogue mapping (the dialog comes in as a function), its checks and the
// merge in one transaction. Messages go to the prompter, progress to a
// MergeProgress that a window may follow. A refused or failed import leaves
// the project's tables, MLDY, the previous kept copy and its name as they
// were (the staging tables keep what was staged), and removes its own copy
// and its extraction folder.

#include "common/sqlite/InterfaceMerge.h"
#include "cost/interchange/MappedMerge.h"
#include "cost/model/ExchangeForms.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace platform { class Prompter; }
namespace sqlite { class Connection; }

namespace cost::interchange {

inline constexpr const char* kYdbxFilter = "接口文件(*.YDBX *.ydbx)";
inline constexpr const char* kYdbxImportedText = "成功导入YDB接口文件！";
inline constexpr const char* kYdbxConnectFailedText = "连接接口文件失败，不能导入数据！";
inline constexpr const char* kYdbxDamagedText = "招标文件格式错误或已损坏,无法打开,请重新下载后再试";
inline constexpr const char* kYdbxFailedText = "导入YDB接口文件失败！";

// The merge rules of this import: the unit rows stay (the file carries no
// unit amounts), the fee details by the kinds' look-ups without inserts,
// the main materials and the other items updated from the staging, never
// added.
class YdbxMergePolicy : public sqlite::merge::MergePolicy {
public:
    void unitRow(sqlite::merge::InterfaceMerge& merge, const sqlite::merge::StagedRow& staged, qint64 unit) override;
    void feeSummaryByName(sqlite::merge::InterfaceMerge& merge, const sqlite::merge::StagedRow& fee,
                          qint64 unit) override;
    void feeDetail(sqlite::merge::InterfaceMerge& merge, const sqlite::merge::StagedRow& detail,
                   qint64 unit) override;
    void resourceSummary(sqlite::merge::InterfaceMerge& merge) override;
    void otherItems(sqlite::merge::InterfaceMerge& merge) override;
    // The single project of the units directly under the section has no
    // element in the file, so no total of its own: the project's stays.
    QString singlesWithTotal() const override;
    // The readers number the bill table and the unit-price measures each
    // from 1: a unit's rows in the order they were staged.
    QString billOrder() const override;
    // The file carries no details of contents, no other information and no
    // item features: the project's stay. A content's details follow it to
    // the key the merge gives it, and go with a content that does not come
    // back.
    void billRows(sqlite::merge::InterfaceMerge& merge) override;
    void contentDetails(sqlite::merge::InterfaceMerge& merge) override;
    void otherInformation(sqlite::merge::InterfaceMerge& merge) override;
    // The columns the readers stage of the bill and its contents.
    QStringList carriedColumns(const QString& table) const override;

    // The statements the policy runs once per row.
    static QStringList perRowStatements();
};

using YdbxOutcome = ImportOutcome;

class YdbxImport {
public:
    YdbxImport(sqlite::Connection& db, platform::Prompter& prompter, sqlite::merge::MergeProgress& progress);

    // Where the extraction folder is made (the private temp folder).
    QString tempRoot;
    // Shows the catalogue mapping dialog modally; the checks after it decide.
    std::function<void()> showMapping;
    // Lets the window breathe while the documents are read.
    std::function<void()> pump;
    // A compile date that is no date stages now().
    exchange::Clock now;
    // Test seam of the merge (sqlite::merge::InterfaceMerge::fault).
    std::function<void(const char*)> mergeFault;

    // From the project check to the commit of the merge: nothing happens
    // without an open project or when the file dialog is cancelled. On
    // success the previous kept copy (previousKept in workDir) is removed;
    // the caller takes the new name, rebuilds its tree and says
    // kYdbxImportedText.
    YdbxOutcome run(const QString& workDir, const QString& previousKept);

    // The same for a chosen file.
    YdbxOutcome runFile(const QString& file, const QString& workDir, const QString& previousKept);

private:
    sqlite::Connection& FDb;
    platform::Prompter& FPrompter;
    sqlite::merge::MergeProgress& FProgress;
};

} // namespace cost::interchange
