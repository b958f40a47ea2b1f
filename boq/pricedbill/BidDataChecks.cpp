/*
 * Runs a stored rule script against the bid database and reports whether it could run, not whether
 * it found anything. Both public checks go through one runner and differ only in the script and
 * the name used in the log.
 */
#include "boq/pricedbill/BidDataChecks.h"

#include "common/log4me.h"
#include "common/sqlite/CheckScript.h"
#include "common/sqlite/Connection.h"
#include "platform/Prompter.h"

#include <QFile>

namespace boq {

namespace {

QString script(const char* name)
{
    QFile f(QStringLiteral(":/Tfrm_JCSQL/") + QLatin1String(name));
    // An unreadable resource gives an empty text, which run() turns into a failed check.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

int run(sqlite::Connection& db, platform::Prompter& prompter, const QString& text, const char* name,
        const sqlite::CheckRows* ahead)
{
    // The script is tested first, so a missing one fails the check even when rows read ahead are
    // at hand.
    sqlite::CheckOutcome outcome = text.isEmpty()
        ? sqlite::CheckOutcome::failed({}, QStringLiteral("script %1 missing").arg(QLatin1String(name)))
        : ahead ? sqlite::runCheckScript(db, *ahead)
                : sqlite::runCheckScript(db, text);
    if (outcome.ran)
        return 0;
    LogInfo(QStringLiteral("%1: %2").arg(QLatin1String(name), outcome.error));
    prompter.message(QString::fromUtf8(kCheckFailed), QStringLiteral("提示"), platform::Prompter::Icon::Error);
    return -1;
}

} // namespace

QString Tfrm_JCSQL::redt_GFXJC_GGZY()
{
    // Read once per program run; an empty result from a failed read is kept as well.
    static const QString text = script("redt_GFXJC_GGZY");
    return text;
}

QString Tfrm_JCSQL::redt_SSXJC_GGZY()
{
    static const QString text = script("redt_SSXJC_GGZY");
    return text;
}

int ZT_ZBWJ_GFXJY(sqlite::Connection& db, platform::Prompter& prompter, const sqlite::CheckRows* ahead)
{
    return run(db, prompter, Tfrm_JCSQL::redt_GFXJC_GGZY(), "ZT_ZBWJ_GFXJY", ahead);
}

int ZT_KZJ_SJXJY(sqlite::Connection& db, platform::Prompter& prompter, const sqlite::CheckRows* ahead)
{
    return run(db, prompter, Tfrm_JCSQL::redt_SSXJC_GGZY(), "ZT_KZJ_SJXJY", ahead);
}

} // namespace boq
