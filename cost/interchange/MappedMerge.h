#pragma once
// How both interface-file imports (.YDB and .YDBX) end once the file is
// staged: in one transaction the catalogue mapping (its dialog inside it),
// its checks and the merge by the import's rules, so a cancelled or refused
// mapping or a failed merge leaves MLDY and the project's tables as they
// were; what went wrong is said and logged, the progress hidden.

#include "common/sqlite/InterfaceMerge.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform { class Prompter; }
namespace sqlite { class Connection; }
namespace sqlite::catalogue { enum class MappingCheck; }

namespace cost::interchange {

// What an import did: on success the new kept copy's name in the work
// folder.
struct ImportOutcome {
    bool imported = false;
    QString keptName;
};

class MappedMerge {
public:
    // logName: the import's word in the log ("ydb", "ydbx"); failedText:
    // what it says of a failure.
    MappedMerge(sqlite::Connection& db, platform::Prompter& prompter, sqlite::merge::MergeProgress& progress,
                sqlite::merge::MergePolicy& policy, const char* logName, const char* failedText)
        : db(db), prompter(prompter), progress(progress), policy(policy), logName(logName), failedText(failedText)
    {
    }

    std::function<void()> pump;
    std::function<void()> showMapping;
    // The pairing before the dialog; unset: by the stored names.
    std::function<void(sqlite::Connection&)> autoMap;
    // Test seam of the merge (sqlite::merge::InterfaceMerge::fault).
    std::function<void(const char*)> mergeFault;
    // Inside the transaction, before the mapping.
    std::function<void()> beforeMapping;
    // Whether a snapshot without its section row is no catalogue to map.
    bool sectionRequired = false;
    // The mapping passed its checks.
    std::function<void()> mapped;
    // The bill as the staging sorted it, for the merge's walk.
    std::optional<sqlite::merge::StagedBill> stagedBill;
    // Once the merge is committed, still within the failure's reach.
    std::function<void()> committed;

    // True when the merge is committed; else it has said why. Once
    // committed, what the bill lost on the way is said and kept here
    // (InterfaceMerge::droppedItems, tenderItemsAdded).
    bool run();
    QStringList droppedItems;
    QStringList tenderItemsAdded;

private:
    void sayWhatTheBillLost();
    sqlite::catalogue::MappingCheck mapCatalogue();
    void fail(const QString& message);

    sqlite::Connection& db;
    platform::Prompter& prompter;
    sqlite::merge::MergeProgress& progress;
    sqlite::merge::MergePolicy& policy;
    const char* logName;
    const char* failedText;
};

} // namespace cost::interchange
