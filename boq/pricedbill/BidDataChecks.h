#pragma once
// The two rule runs of a priced bill in the bid: the compliance check
// against the tender's copy and the arithmetic check of prices and totals.
// Each empties JYJG and fills it with its findings in one transaction on the
// connection it is given; a run that fails rolls back, leaves JYJG empty,
// says "数据检查异常！" and answers -1, so no caller reads the empty table
// as passed.

#include <QString>

namespace platform { class Prompter; }
namespace sqlite {
class Connection;
struct CheckRows;
}

namespace boq {

// The holder of the two stored scripts (resource set Tfrm_JCSQL, one file
// per control): each one INSERT INTO JYJG ... SELECT of its rules.
class Tfrm_JCSQL {
public:
    static QString redt_GFXJC_GGZY();   // compliance
    static QString redt_SSXJC_GGZY();   // arithmetic
};

constexpr const char* kCheckFailed = "数据检查异常！";

// 0 when the run wrote its findings (none: passed), -1 when it failed.
// With ahead, the findings its script's select gave on a connection of
// their own (sqlite::readCheckRows) are what it writes.
int ZT_ZBWJ_GFXJY(sqlite::Connection& db, platform::Prompter& prompter, const sqlite::CheckRows* ahead = nullptr);
int ZT_KZJ_SJXJY(sqlite::Connection& db, platform::Prompter& prompter, const sqlite::CheckRows* ahead = nullptr);

} // namespace boq
