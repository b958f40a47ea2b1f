#pragma once
// Running a stored check: the findings table JYJG is emptied and refilled by
// the check's statements in one transaction. Both programs' data modules run
// their checks through here, so a failed check never leaves half its findings
// or the previous check's findings behind.

#include "common/sqlite/Statement.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// A check's findings read ahead, as its select gives them: for a check
// that is one "insert into JYJG(columns) select ..." statement, the select
// runs on a connection of its own (another thread's, reading while the
// program goes on), and the check later only writes the rows.
struct CheckRows {
    struct Value {
        Statement::Kind kind = Statement::Kind::Null;
        std::int64_t integer = 0;
        double real = 0;
        std::string bytes;   // text (UTF-8) or blob
    };
    QString columns;   // the insert's column list, as the script has it
    std::vector<std::vector<Value>> rows;
};

// The rows of the script's select, read on db (read only will do); none
// when the script is not of that one-statement form. Raises SqliteError
// when the select fails.
std::optional<CheckRows> readCheckRows(Connection& db, const QString& script);

// runCheckScript with the rows read ahead: the same transaction, the rows
// written in the select's order as the script's insert writes them.
CheckOutcome runCheckScript(Connection& db, const CheckRows& rows);

} // namespace sqlite
