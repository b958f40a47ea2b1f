#include "cost/interchange/MappedMerge.h"

#include "common/ErrorText.h"
#include "common/log4me.h"
#include "common/sqlite/CatalogueMapping.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/ProjectSchema.h"
#include "common/sqlite/Transaction.h"
#include "platform/Prompter.h"

namespace cost::interchange {

namespace {

const QString kHint = QStringLiteral("提示");

} // namespace

void MappedMerge::fail(const QString& message)
{
    progress.hide();
    prompter.message(message, kHint);
}

sqlite::catalogue::MappingCheck MappedMerge::mapCatalogue()
{
    sqlite::catalogue::MappingCheck check = sqlite::catalogue::mapCatalogue(db, progress, pump, showMapping, autoMap);
    // A snapshot without its section would leave the project without the
    // root of its tree: no catalogue to import into.
    if (sectionRequired && check == sqlite::catalogue::MappingCheck::Complete
        && !db.scalar(QStringLiteral("select 1 from MLDY where LB=1")).isValid())
        check = sqlite::catalogue::MappingCheck::Empty;
    return check;
}

bool MappedMerge::run()
{
    try {
        // A database made before has the merge's look-up indexes from now on.
        sqlite::ensureLookupIndexes(db);
        sqlite::Transaction tx(db, sqlite::Transaction::Mode::Immediate);
        if (beforeMapping)
            beforeMapping();
        const sqlite::catalogue::MappingCheck check = mapCatalogue();
        if (check != sqlite::catalogue::MappingCheck::Complete) {
            tx.rollback();
            prompter.message(sqlite::catalogue::checkText(check), kHint);
            return false;
        }
        if (mapped)
            mapped();
        sqlite::merge::InterfaceMerge merge(db, progress, policy);
        merge.fault = mergeFault;
        merge.stagedBill = std::move(stagedBill);
        stagedBill.reset();
        merge.run();
        tx.commit();
        if (committed)
            committed();
        return true;
    } catch (const std::exception& e) {
        LogInfo(QString::fromLatin1(logName) + QStringLiteral(" merge: ") + QString::fromUtf8(e.what()));
        fail(common::failureMessage(QString::fromUtf8(failedText), e));
    } catch (...) {
        fail(QString::fromUtf8(failedText));
    }
    return false;
}

} // namespace cost::interchange
