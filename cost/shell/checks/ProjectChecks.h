#pragma once
// The workbench's five checks, without a window: each empties the findings
// table JYJG and fills it with that check's findings, and says whether it ran.
// A check that failed has shown its message and left JYJG empty; callers
// stop on it instead of reading the empty table as "passed".
//
// The bid and control-price checks run the four stored scripts of the
// resource set Tfrm_JCSQL (cost/shell/checks/*.sql, compiled in); the tender
// rules are built here from one template per sheet and a table of findings.

#include "common/sqlite/CheckScript.h"

#include <QString>
#include <QStringList>

namespace platform { class Prompter; }
namespace sqlite { class Connection; }

namespace cost {

using sqlite::CheckOutcome;

class ProjectChecks {
public:
    ProjectChecks(sqlite::Connection& db, platform::Prompter& prompter) : m_db(db), m_prompter(prompter) {}

    static constexpr const char* kCheckFailed = "数据检查异常！";      // compliance scripts
    static constexpr const char* kValidateFailed = "数据校验异常！";   // arithmetic scripts, tender rules
    static constexpr const char* kNotConnected = "数据库连接失败！";   // tender rules

    // Compliance and arithmetic checks of bid lists and control-price files.
    CheckOutcome ZT_TBWJ_GFXJY();
    CheckOutcome ZT_KZJ_GFXJY();
    CheckOutcome ZT_TBWJ_SJXJY();
    CheckOutcome ZT_KZJ_SJXJY();
    // The tender list's rules: required fields and uniqueness.
    CheckOutcome ZT_ZBWJ_ZB_GFXJY();

    // The check of the main window's 规范性检查 (Compliance) or 算数性检查
    // (Arithmetic): the tender rules in the tender edition, else the
    // control-price script in control-price mode and the bid script in every
    // other, after the action's own test of the connection ("连接数据库出错！";
    // the tender rules make theirs).
    enum class Action { Compliance, Arithmetic };
    static constexpr const char* kNoConnection = "连接数据库出错！";
    static CheckOutcome runAction(Action action, bool tenderEdition, bool controlPriceMode, sqlite::Connection& db,
                                  platform::Prompter& prompter);

    // The stored script of a control of Tfrm_JCSQL ("redt_GFXJC",
    // "redt_SSXJC", "redt_GFXJC_KZJ", "redt_SSXJC_KZJ"); empty for another name.
    static QString scriptText(const QString& controlName);
    static QStringList scriptNames();
    // The tender rules' statements in their order of execution.
    static QStringList tenderStatements();
    // Text as an SQL string literal: in single quotes, quotes doubled.
    static QString sqlLiteral(const QString& text);

private:
    CheckOutcome runScript(const QString& controlName, const char* failureText);

    sqlite::Connection& m_db;
    platform::Prompter& m_prompter;
};

} // namespace cost
