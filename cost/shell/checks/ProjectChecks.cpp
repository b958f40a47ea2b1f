/*
 * Builds or loads the SQL of each check and has sqlite::runCheckScript execute it on the caller's
 * connection. runAction picks the check from the action, the edition and the mode. The bid and
 * control-price checks go through runScript, which reads a compiled-in script, while the tender
 * check joins the statements that tenderStatements makes from the two tables below. All paths end
 * in a CheckOutcome; when a script fails, its error goes to the log and the user sees a general
 * message.
 */
#include "cost/shell/checks/ProjectChecks.h"

#include "common/log4me.h"
#include "common/sqlite/Connection.h"
#include "platform/Prompter.h"

#include <QFile>

namespace cost {

namespace {

// Title of the messages from runScript and runAction; the tender check shows its own with an empty
// title.
const QString kHint = QStringLiteral("提示");

// One sheet of the tender rules: the rows a finding may name (alias T) and
// what a finding carries of them.
struct TenderSheet {
    // Has to end in "WHERE " or "and ", because the condition is appended directly after it.
    const char* from;      // FROM part up to the finding's condition
    bool unitRows;         // rows of a unit project: names looked up through T.ZYID
    int jylb;
    int bqxh;
    // This, bm and mc are SQL expressions on T and go into the statement unquoted; bqmc is text
    // and is quoted.
    const char* jlrowid;
    const char* bqmc;
    const char* bm;
    const char* mc;
};

// The values index kSheets, so both must keep the same order: Singles is row 0 and Materials row
// 8.
enum Sheet { Singles, Bills, Technical, Organisational, Provisional, Specialty, DayWork, Service, Materials };

// A new sheet needs a row here and an enum value at the same position.
const TenderSheet kSheets[] = {
    {"from ZT_XMXX T WHERE ", false, 2, 1, "T.XMID", "单项工程", "T.XMID", "T.XMMC"},
    {"from ZT_FBFXQD T WHERE T.SJLB = 2 and ", true, 5, 2, "T.ZMID", "分部分项清单", "T.XMBM", "T.XMMC"},
    {"from ZT_FBFXQD T WHERE T.SJLB = 4 and ", true, 6, 3, "T.ZMID", "技术措施", "T.XMBM", "T.XMMC"},
    {"from ZT_ZYFYMXB T WHERE T.FYLB = 21 and ", true, 7, 4, "T.ID", "组织措施", "T.FYBM", "T.MC"},
    {"from ZT_ZYFYMXB T WHERE T.FYLB = 31 and ", true, 9, 6, "T.ID", "暂列金额", "T.FYBM", "T.MC"},
    {"from ZT_ZYFYMXB T WHERE T.FYLB = 322 and ", true, 11, 8, "T.ID", "专业工程暂估", "T.FYBM", "T.MC"},
    {"from ZT_ZYFYMXB T WHERE T.FYLB in (331, 332, 333) and ", true, 12, 9, "T.ID", "计日工", "T.FYBM", "T.MC"},
    {"from ZT_ZYFYMXB T WHERE T.FYLB = 34 and ", true, 13, 10, "T.ID", "总承包服务费", "T.FYBM", "T.MC"},
    {"from ZT_CJHZB T WHERE T.ZYCL = 1 and ", true, 14, 11, "T.ID", "主要材料", "T.CJBH", "T.CJMC"},
};

// A finding of the tender rules: its sheet, its text and the condition on
// the sheet's row T. A duplicate names the first row of each group of more
// than one.
struct TenderFinding {
    // Also selects the row of kSheets that supplies everything around the condition.
    Sheet sheet;
    const char* lx;
    const char* condition;
};

// Order here is the order of execution. The subselects of the duplicate rules read the table
// afresh, without T, so they repeat their sheet's filter. They skip empty values, which would
// otherwise form a group of their own. Three rows sharing one value give one finding, at the
// lowest id. Where ZYID is in the group, a repeat counts only within one unit project: XH "1" in
// units 3 and 4 is no finding.
const TenderFinding kTenderFindings[] = {
    {Singles, "项目编码不能重复",
     "T.XMID in (select min(XMID) from ZT_XMXX group by XMMC having count(*) > 1)"},

    {Bills, "项目编码不能重复",
     "T.ZMID in (select min(ZMID) from ZT_FBFXQD where SJLB = 2 and ifnull(XMBM, '') <> '' "
     "group by XMBM having count(*) > 1)"},
    {Bills, "项目编码不能为空", "trim(ifnull(T.XMBM, '')) = ''"},
    {Bills, "项目名称不能为空", "ifnull(T.XMMC, '') = ''"},
    {Bills, "计量单位不能为空", "ifnull(T.JLDW, '') = ''"},
    {Bills, "工程数量不能为零", "ifnull(T.GCSL, 0) = 0"},

    {Technical, "项目编码不能为空", "trim(ifnull(T.XMBM, '')) = ''"},
    {Technical, "项目名称不能为空", "ifnull(T.XMMC, '') = ''"},
    {Technical, "计量单位不能为空", "ifnull(T.JLDW, '') = ''"},
    {Technical, "工程数量不能为零", "ifnull(T.GCSL, 0) = 0"},
    {Technical, "项目编码不能重复",
     "T.ZMID in (select min(ZMID) from ZT_FBFXQD where SJLB = 4 and ifnull(XMBM, '') <> '' "
     "group by XMBM having count(*) > 1)"},

    {Organisational, "编号不能为空", "ifnull(T.XH, '') = ''"},
    {Organisational, "编号不能重复",
     "T.ID in (select min(ID) from ZT_ZYFYMXB where FYLB = 21 and ifnull(XH, '') <> '' "
     "group by ZYID, XH having count(*) > 1)"},

    {Provisional, "序号不能为空", "ifnull(T.XH, '') = ''"},
    {Provisional, "序号不能重复",
     "T.ID in (select min(ID) from ZT_ZYFYMXB where FYLB = 31 and ifnull(XH, '') <> '' "
     "group by ZYID, XH having count(*) > 1)"},

    {Specialty, "名称不能为空", "ifnull(T.MC, '') = ''"},
    {Specialty, "名称不能重复",
     "T.ID in (select min(ID) from ZT_ZYFYMXB where FYLB = 322 and ifnull(MC, '') <> '' "
     "group by ZYID, MC having count(*) > 1)"},
    {Specialty, "序号不能为空", "ifnull(T.XH, '') = ''"},
    {Specialty, "序号不能重复",
     "T.ID in (select min(ID) from ZT_ZYFYMXB where FYLB = 322 and ifnull(XH, '') <> '' "
     "group by ZYID, XH having count(*) > 1)"},

    {DayWork, "项目名称不能重复",
     "T.ID in (select min(ID) from ZT_ZYFYMXB where FYLB in (331, 332, 333) and ifnull(MC, '') <> '' "
     "group by ZYID, MC having count(*) > 1)"},
    {DayWork, "必须设置暂定数量", "ifnull(T.MC, '') <> '' and (ifnull(T.SL, '') = '' or T.SL = 0)"},
    {DayWork, "编号不能重复",
     "T.ID in (select min(ID) from ZT_ZYFYMXB where FYLB in (331, 332, 333) and ifnull(FYBM, '') <> '' "
     "group by ZYID, FYBM having count(*) > 1)"},
    {DayWork, "编号不能为空", "ifnull(T.FYBM, '') = ''"},

    {Service, "项目名称不能为空", "ifnull(T.MC, '') = ''"},
    {Service, "项目名称不能重复",
     "T.ID in (select min(ID) from ZT_ZYFYMXB where FYLB = 34 and ifnull(MC, '') <> '' "
     "group by ZYID, MC having count(*) > 1)"},
    {Service, "序号不能为空", "ifnull(T.XH, '') = ''"},
    {Service, "序号不能重复",
     "T.ID in (select min(ID) from ZT_ZYFYMXB where FYLB = 34 and ifnull(XH, '') <> '' "
     "group by ZYID, XH having count(*) > 1)"},

    {Materials, "材料名称不能为空", "ifnull(T.CJMC, '') = ''"},
    {Materials, "单位不能为空", "ifnull(T.DW, '') = ''"},
    {Materials, "材料编码不能为空", "ifnull(T.CJBH, '') = ''"},
    {Materials, "材料编码不能重复",
     "T.ID in (select min(ID) from ZT_CJHZB where ZYCL = 1 and ifnull(CJBH, '') <> '' "
     "group by ZYID, CJBH having count(*) > 1)"},
};

// The statement of a sheet up to the finding's text, and from it to the
// condition.
QString sheetHead(const TenderSheet& s)
{
    // INSERT ... SELECT matches columns by position, not by alias. This function supplies the
    // first nine of the sixteen, up to BQMC, and sheetMiddle the last seven, from LX on. A column
    // added to the list needs its value at the same place in one of the two.
    QString head = QStringLiteral("insert into JYJG(BDID,XMID,XMMC,ZYID,ZYMC,JYLB,BQXH,JLROWID,BQMC,LX,HH,BM,MC,TBZ,JSZ,CWLB) "
                                  "select (select id from ZT_BDXX where ROWID=1) BDID, ");
    // The names come from scalar subqueries, so a row whose unit or project is not found still
    // gives a finding, with NULL in those columns; a join would drop it.
    if (s.unitRows)
        head += QStringLiteral("(select XMID from ZT_ZYXX where ZYID=T.ZYID) XMID, "
                               "(select XMMC from ZT_XMXX where XMID=(select XMID from ZT_ZYXX where ZYID=T.ZYID)) XMMC, "
                               "T.ZYID ZYID, (select ZYMC from ZT_ZYXX where ZYID=T.ZYID) ZYMC, ");
    else
        head += QStringLiteral("T.XMID XMID, T.XMMC XMMC, -1 ZYID, '' ZYMC, ");
    // For Bills this gives "5 JYLB, 2 BQXH, T.ZMID JLROWID, ".
    head += QStringLiteral("%1 JYLB, %2 BQXH, %3 JLROWID, ").arg(s.jylb).arg(s.bqxh).arg(QLatin1String(s.jlrowid));
    head += ProjectChecks::sqlLiteral(QString::fromUtf8(s.bqmc)) + QStringLiteral(" BQMC, ");
    return head;
}

QString sheetMiddle(const TenderSheet& s)
{
    // Starts with the alias LX because the finding's quoted text stands directly before it.
    return QStringLiteral(" LX, '' HH, %1 BM, %2 MC, '' TBZ, '' JSZ, 1 CWLB ")
               .arg(QLatin1String(s.bm), QLatin1String(s.mc))
        + QString::fromUtf8(s.from);
}

} // namespace

QString ProjectChecks::sqlLiteral(const QString& text)
{
    QString quoted = text;
    // Doubled before the outer quotes are added, or those would be doubled too: it's becomes
    // 'it''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QStringList ProjectChecks::scriptNames()
{
    return {QStringLiteral("redt_GFXJC"), QStringLiteral("redt_SSXJC"), QStringLiteral("redt_GFXJC_KZJ"),
            QStringLiteral("redt_SSXJC_KZJ")};
}

QString ProjectChecks::scriptText(const QString& controlName)
{
    // The name is checked against the list before it becomes part of a resource path. An unknown
    // name and a resource that cannot be opened both give an empty text, which runScript treats as
    // a failure.
    if (!scriptNames().contains(controlName))
        return {};
    QFile f(QStringLiteral(":/Tfrm_JCSQL/") + controlName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QStringList ProjectChecks::tenderStatements()
{
    QStringList statements;
    for (const TenderFinding& f : kTenderFindings) {
        const TenderSheet& s = kSheets[f.sheet];
        // The brackets keep an "or" in a condition from escaping the sheet's filter. The
        // zero-quantity rule of Bills ends in "from ZT_FBFXQD T WHERE T.SJLB = 2 and
        // (ifnull(T.GCSL, 0) = 0) ".
        statements << sheetHead(s) + sqlLiteral(QString::fromUtf8(f.lx)) + sheetMiddle(s) + QLatin1Char('(')
                          + QString::fromUtf8(f.condition) + QStringLiteral(") ");
    }
    return statements;
}

CheckOutcome ProjectChecks::runScript(const QString& controlName, const char* failureText)
{
    const QString script = scriptText(controlName);
    // A script that is not found becomes a failed outcome, so it takes the same path through log
    // and message as one that fails while running.
    CheckOutcome outcome = script.isEmpty()
        ? CheckOutcome::failed({}, QStringLiteral("no stored script ") + controlName)
        : sqlite::runCheckScript(m_db, script);
    // Ran means the check was carried out, not that it found nothing; the findings are in JYJG.
    if (outcome.ran)
        return outcome;
    LogInfo(controlName + QStringLiteral(": ") + outcome.error);
    // The outcome carries the text the user has just seen, so a caller need not show it again.
    outcome.message = QString::fromUtf8(failureText);
    m_prompter.message(outcome.message, kHint);
    return outcome;
}

CheckOutcome ProjectChecks::ZT_TBWJ_GFXJY()
{
    return runScript(QStringLiteral("redt_GFXJC"), kCheckFailed);
}

CheckOutcome ProjectChecks::ZT_KZJ_GFXJY()
{
    return runScript(QStringLiteral("redt_GFXJC_KZJ"), kCheckFailed);
}

CheckOutcome ProjectChecks::ZT_TBWJ_SJXJY()
{
    return runScript(QStringLiteral("redt_SSXJC"), kValidateFailed);
}

CheckOutcome ProjectChecks::ZT_KZJ_SJXJY()
{
    return runScript(QStringLiteral("redt_SSXJC_KZJ"), kValidateFailed);
}

CheckOutcome ProjectChecks::ZT_ZBWJ_ZB_GFXJY()
{
    // Tested here because runAction sends the tender check on before it reaches its own connection
    // test.
    if (!m_db.isOpen()) {
        m_prompter.message(QString::fromUtf8(kNotConnected), QString());
        return CheckOutcome::failed(QString::fromUtf8(kNotConnected));
    }
    // All findings run as one script, so a single outcome stands for the whole set of rules.
    CheckOutcome outcome = sqlite::runCheckScript(m_db, tenderStatements().join(QStringLiteral(";\n")));
    if (outcome.ran)
        return outcome;
    LogInfo(QStringLiteral("ZT_ZBWJ_ZB_GFXJY: ") + outcome.error);
    outcome.message = QString::fromUtf8(kValidateFailed);
    m_prompter.message(outcome.message, QString());
    return outcome;
}

CheckOutcome ProjectChecks::runAction(Action action, bool tenderEdition, bool controlPriceMode,
                                      sqlite::Connection& db, platform::Prompter& prompter)
{
    ProjectChecks checks(db, prompter);
    // Has to come before the connection test, or a closed database would show kNoConnection
    // instead of this check's own message. The mode plays no part here, and Arithmetic in the
    // tender edition goes on to the stored scripts below.
    if (action == Action::Compliance && tenderEdition)
        return checks.ZT_ZBWJ_ZB_GFXJY();
    if (!db.isOpen()) {
        prompter.message(QString::fromUtf8(kNoConnection), kHint);
        return CheckOutcome::failed(QString::fromUtf8(kNoConnection));
    }
    if (action == Action::Compliance)
        return controlPriceMode ? checks.ZT_KZJ_GFXJY() : checks.ZT_TBWJ_GFXJY();
    return controlPriceMode ? checks.ZT_KZJ_SJXJY() : checks.ZT_TBWJ_SJXJY();
}

} // namespace cost
