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

// The bill keeps the tender's items: a file item whose code the tender
// does not hold once goes with its norm rows, and the tender's item stands
// in its place without the file's price. Said item by item (the first ten
// of each kind; all of them in the log), so no norm goes without a word.
void MappedMerge::sayWhatTheBillLost()
{
    if (droppedItems.isEmpty() && tenderItemsAdded.isEmpty())
        return;
    constexpr int kShown = 10;
    const auto listed = [](const QStringList& lines) {
        QString text = lines.mid(0, kShown).join(QLatin1Char('\n'));
        if (lines.size() > kShown)
            text += QStringLiteral("\n……共%1项，全部列在日志中").arg(lines.size());
        return text;
    };
    QStringList parts;
    if (!droppedItems.isEmpty())
        parts << QStringLiteral("以下清单项的项目编码与招标清单不符，没有导入，其定额子目一并未导入：\n")
                     + listed(droppedItems);
    if (!tenderItemsAdded.isEmpty())
        parts << QStringLiteral("以下招标清单项在接口文件中没有，已按招标清单补入，不带接口文件的报价和定额子目：\n")
                     + listed(tenderItemsAdded);
    for (const QString& line : droppedItems)
        LogInfo(QString::fromLatin1(logName) + QStringLiteral(" merge: not imported ") + line);
    for (const QString& line : tenderItemsAdded)
        LogInfo(QString::fromLatin1(logName) + QStringLiteral(" merge: added from the tender ") + line);
    progress.hide();
    prompter.message(parts.join(QStringLiteral("\n\n")), kHint, platform::Prompter::Icon::Warning);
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
        droppedItems = merge.droppedItems;
        tenderItemsAdded = merge.tenderItemsAdded;
        sayWhatTheBillLost();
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
