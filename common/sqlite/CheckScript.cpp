#include "common/sqlite/CheckScript.h"

#include "common/sqlite/Connection.h"
#include "common/sqlite/Transaction.h"

namespace sqlite {

CheckOutcome runCheckScript(Connection& db, const QString& script)
{
    try {
        Transaction work(db);
        db.executeScript(QStringLiteral("delete from JYJG"));
        db.executeScript(script);
        work.commit();
        return {true, {}, {}};
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        // The rollback brought back the last check's findings; a failed check
        // leaves none.
        try {
            if (db.isOpen())
                db.executeScript(QStringLiteral("delete from JYJG"));
        } catch (const std::exception&) {
            // The table itself may be what failed; nothing is left to empty then.
        }
        return CheckOutcome::failed({}, error);
    }
}

} // namespace sqlite
