#pragma once
// Importing an exchange-standard file (.tskzj, .tstb, .tszb) into the open
// project database: the kept copy in the work folder, the checks, one
// transaction that clears the staging (Y_) and working (ZT_) tables, walks
// the document into the staging tables, checks and copies them. Without a
// window: messages go to the prompter, progress to an ImportProgress that a
// form may show.

#include "cost/model/ExchangeForms.h"
#include "cost/model/ExchangeSection.h"
#include "common/ProgressState.h"

#include <QString>

#include <functional>

namespace platform { class Prompter; }
namespace sqlite { class Connection; }

namespace cost::exchange {

// The progress window's state: a stage bar of nine stages whose text stays
// "0/9" until the review tables are written and then reads "6/9", and a
// bar over the units of one single project whose text stays "0/n" while
// its position advances. changed() runs only at those boundaries (and the
// few points where the walk lets the window breathe), never per row.
class ImportProgress : public common::ProgressState {
public:
    static constexpr int kStages = 9;

    int stage = 0;
    QString stageText;
    int unitMaximum = 0;
    int unitPosition = 0;
    QString unitText;

    void start();
    void setStage(int k, bool rewriteText = false);
    void setUnits(int n);
    void unitDone(int position);

protected:
    // The stage and unit counters onto the window's bars.
    void publish() override;
};

// What a finished import leaves: the name of its kept copy in the work
// folder and the loaded document (both only on success).
struct ImportOutcome {
    bool imported = false;
    QString keptName;
    xs::IXML标段 document;
};

class StandardImport {
public:
    StandardImport(sqlite::Connection& db, platform::Prompter& prompter, ImportProgress& progress);

    // Dates that are not dates read as now().
    Clock now;

    // Steps from the extension check to the commit. The previous kept copy
    // (previousKept in workDir) stays until the commit and is removed only
    // then; a refused or failed import removes only its own copy and leaves
    // the project's tables as they were. On success the progress is still
    // shown: the caller rebuilds its tree, hides it and says "导入成功！".
    ImportOutcome run(const QString& file, ImportMode mode, const QString& workDir, const QString& previousKept);

private:
    sqlite::Connection& FDb;
    platform::Prompter& FPrompter;
    ImportProgress& FProgress;
};

// Puts back the codes a project database of an older template lost to its
// INTEGER XH columns ("001" kept as 1, "011707001001" as 11707001001): the
// kept exchange-standard file of the project is walked again as the import
// walks it, into temporary tables, and each working (ZT_) row with the same
// unit, kind and order number whose XH is the number its code became gets
// the code back. Rows changed since the import keep their value. All or
// nothing; returns the rows rewritten, -1 when the file could not be read
// or walked.
int restoreKeptCodes(sqlite::Connection& db, const QString& exchangeFile);

// The kind of failure an import reports ("数据库错误"), in the user's words.
QString readableTypeName(const std::exception& e);

} // namespace cost::exchange
