#pragma once
// Running a stored check: the findings table JYJG is emptied and refilled by
// the check's statements in one transaction. Both programs' data modules run
// their checks through here, so a failed check never leaves half its findings
// or the previous check's findings behind.

#include <QString>

namespace sqlite {

class Connection;

// What a check came to. A check that ran leaves exactly its findings in JYJG;
// one that failed leaves JYJG empty, which a caller must not read as "passed".
struct CheckOutcome {
    bool ran = false;
    QString message;   // what the user was told of a failure (may be empty)
    QString error;     // SQLite's own text, for the log

    static CheckOutcome failed(const QString& message, const QString& error = {})
    {
        return {false, message, error};
    }
};

// "delete from JYJG" and the script (one statement or several) in one
// transaction. On any failure the transaction is rolled back, JYJG emptied
// and the outcome says failed with SQLite's text in error.
CheckOutcome runCheckScript(Connection& db, const QString& script);

} // namespace sqlite
