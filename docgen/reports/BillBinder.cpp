/*
 * Binds one bill report, chosen by index, to the project database. bindSource loads the layout,
 * turns the chosen units into an SQL condition and passes it to bind, which sets the header
 * variables and then has the rows handed to the renderer. The day-work table is first assembled
 * row by row in a temporary table, and the item table gets a callback that runs two prepared
 * statements for an item row. Standard exceptions raised on the way end in bindSource, as one
 * message and -1.
 */
#include "docgen/reports/BillBinder.h"

#include "common/sqlite/Connection.h"
#include "common/sqlite/Statement.h"
#include "common/velCommon.h"
#include "platform/Prompter.h"

#include <QDateTime>
#include <QFileInfo>

#include <memory>
#include <stdexcept>
#include <vector>

namespace docgen::reports {

namespace {

const QString kCaption = QStringLiteral("提示");

// String literals in single quotes, since SQLite reads a double-quoted
// word as a column name first.
const QString kUnitText = QStringLiteral("'XM'||xm.xmid||'ZY'||zy.zyid");

} // namespace

std::array<QString, kReportCount> tableTexts(std::initializer_list<std::pair<int, QString>> texts)
{
    // An index outside the array makes at() throw, and a repeated index keeps the later text.
    std::array<QString, kReportCount> out;
    for (const auto& [index, text] : texts)
        out.at(index) = text;
    return out;
}

QString billStatement(const BillTables& tables, int AbbIndex, const QString& condition)
{
    if (AbbIndex < 0 || AbbIndex >= kReportCount || tables.statements[AbbIndex].isEmpty())
        return {};
    QString sql = tables.statements[AbbIndex];
    // The condition goes in last, so its text is not searched for $UNIT. For XMID 3 and ZYID 12
    // the unit text evaluates to XM3ZY12.
    return sql.replace(QStringLiteral("$UNIT"), kUnitText).replace(QStringLiteral("%s"), condition);
}

QString billCondition(const BillTables& tables, int AbbIndex, bool AisAll, const UnitLists& lists)
{
    if (AisAll)
        return QStringLiteral(" ");
    // The condition starts with "and", so it must follow an existing where clause, and outside
    // table 2 the statement must use the alias zy. An empty list gives "in ()", which SQLite
    // accepts and which matches no row.
    if (AbbIndex == 2)
        return QStringLiteral(" and ") + tables.projectKey + QStringLiteral(" in (") + lists.singleProjects +
               QStringLiteral(") ");
    return QStringLiteral(" and zy.zyid in (") + lists.units + QStringLiteral(") ");
}

QDate storedDate(const QString& stored)
{
    // The first ten characters settle both plain dates and ISO date-times: "2024-05-01T08:30:00"
    // is cut to "2024-05-01". The full text is parsed only when that fails.
    const QDate date = QDate::fromString(stored.left(10), Qt::ISODate);
    return date.isValid() ? date : QDateTime::fromString(stored, Qt::ISODate).date();
}

int TBillBinder::setTreeNODE(CheckTree& ATreeL)
{
    return fillUnitTree(m_db, m_tables.prefix, ATreeL);
}

ReportDataset TBillBinder::query(const QString& sql, const QVariantList& values)
{
    return queryRows(*m_db, sql, values);
}

int TBillBinder::bindSource(int AbbIndex, bool AisAll, const std::function<UnitLists()>& chosen)
{
    if (AbbIndex < 0 || AbbIndex >= kReportCount || !frxReport1)
        return 1;
    try {
        // The units are collected before the layout is looked for, so an exception from chosen
        // gives the message and -1 even if the layout does not exist.
        UnitLists lists;
        if (!AisAll) {
            if (chosen)
                lists = chosen();
            else if (cxtrlstML)
                lists = chosenUnits(*cxtrlstML);
        }
        const QString file = layoutFile(gReportDir, AbbIndex);
        if (!QFileInfo(file).isFile())
            return 1;
        // Cleared only once the layout file is known to exist; the return of 1 above leaves the
        // renderer with what it held before.
        frxReport1->clear();
        QString error;
        if (!frxReport1->loadFromFile(file, &error))
            throw std::runtime_error(error.toStdString());
        if (!m_db || !m_db->isOpen())
            throw std::runtime_error("not connected");
        return bind(AbbIndex, billCondition(m_tables, AbbIndex, AisAll, lists));
    } catch (const std::exception&) {
        platform::Prompter::instance().message(kBindFailed, kCaption, platform::Prompter::Icon::Error);
        return -1;
    }
}

int TBillBinder::bindDataset(int AbbIndex, ReportDataset data)
{
    // A blank row counts as data from here on: the row count becomes 1 and the check below no
    // longer applies.
    if (data.isEmpty() && !m_tables.blankRows[AbbIndex].isEmpty())
        data = query(m_tables.blankRows[AbbIndex]);
    // Returns before the count and the renderer are touched, so both keep their values from the
    // previous binding.
    if (data.isEmpty() && m_tables.emptyBindsNothing)
        return 1;
    gReportRowCount = int(data.rows.size());
    renderer().setDataset(std::move(data));
    return 0;
}

void TBillBinder::nameBidder(const QVariant& section, const QVariant& bidder, const QVariant& person,
                             const QString& price, double amount)
{
    ReportRenderer& r = renderer();
    r.setVariable(QStringLiteral("Prj_ProjectName"), section);
    r.setVariable(QStringLiteral("Prj_BuildCompany"), bidder);
    r.setVariable(QStringLiteral("Prj_BidderCompany"), bidder);
    r.setVariable(QStringLiteral("Prj_BidderPerson"), person);
    r.setVariable(QStringLiteral("Prj_BidderPrice"), price);
    r.setVariable(QStringLiteral("Prj_BidderPrice_RMB"), velCommon::MoneyToChineseUpper(amount));
}

void TBillBinder::nameSection(const ReportDataset& section)
{
    if (section.isEmpty())
        return;
    const QVariant name = section.value(0, {QStringLiteral("BDMC")});
    renderer().setVariable(QStringLiteral("Prj_ProjectName"), name);
    renderer().setVariable(QStringLiteral("DWGCMC"), name);
}

void TBillBinder::nameSingleProject()
{
    const ReportDataset xm = query(QStringLiteral("select XMMC from %1XMXX limit 1").arg(m_tables.prefix));
    if (xm.isEmpty())
        return;
    const QVariant name = xm.rows[0][0];
    // Runs after the section's name has been set, so a project name overrides it. A null name does
    // so only where the edition asks for it; otherwise the earlier value stays.
    if (!name.isNull() || m_tables.unnamedProjectBlanksName)
        renderer().setVariable(QStringLiteral("DWGCMC"), name);
}

int TBillBinder::bind(int AbbIndex, const QString& condition)
{
    ReportRenderer& r = renderer();
    const ReportDataset section = query(QStringLiteral("select * from %1BDXX").arg(m_tables.prefix));
    // Sets the project name only, while nameSection also fills DWGCMC with the section's name.
    const auto nameProject = [&] {
        if (!section.isEmpty())
            r.setVariable(QStringLiteral("Prj_ProjectName"), section.value(0, {QStringLiteral("BDMC")}));
    };
    switch (AbbIndex) {
    case 0:
        return bindCover(section);
    case 1:
        return bindTitle();
    case 2:
        nameProject();
        return bindRows(2, billStatement(m_tables, 2, condition));
    case 5:
        r.setVariable(QStringLiteral("BDMC"),
                      m_db->scalar(QStringLiteral("select bdmc from %1bdxx where id=1").arg(m_tables.prefix)));
        return bindRows(5, billStatement(m_tables, 5, condition));
    case 6:
        nameSection(section);
        nameSingleProject();
        return bindRows(6, billStatement(m_tables, 6, condition), itemBands());
    case 9:
        nameProject();
        nameSingleProject();
        return bindRows(9, billStatement(m_tables, 9, condition));
    case 13: {
        nameSection(section);
        // The first three values equal the SJLX numbers that dayWork gives its labour, material
        // and machine subtotal rows.
        r.setVariable(QStringLiteral("Unit_WorkFeeTotal"), 1);
        r.setVariable(QStringLiteral("Unit_MaterialFeeTotal"), 2);
        r.setVariable(QStringLiteral("Unit_MachineFeeTotal"), 3);
        r.setVariable(QStringLiteral("Unit_Sum_Total"), 5);
        int details = 0;
        const int bound = bindDataset(13, dayWork(condition, details));
        // bindDataset has just counted headings and subtotals too, so the count is replaced. One
        // unit with two labour rows and no management fee yields 8 rows (3 headings, 2 details, 3
        // subtotals), but the count is 2.
        gReportRowCount = details;
        return bound;
    }
    case 16:
        return bindDataset(16, query(billStatement(m_tables, 16, condition)));
    default:
        nameSection(section);
        return bindRows(AbbIndex, billStatement(m_tables, AbbIndex, condition));
    }
}

ReportDataset TBillBinder::dayWork(const QString& condition, int& details)
{
    const QString& p = m_tables.prefix;
    // Temporary tables last as long as the connection, so the table of an earlier binding is
    // dropped first; otherwise the create would fail.
    m_db->executeScript(QStringLiteral(
        "DROP TABLE IF EXISTS temp.Table_12_4;"
        "CREATE TEMP TABLE Table_12_4 (SJLX INTEGER, UnitGUID INTEGER, XMID INTEGER, ZYID INTEGER, ZYMC TEXT, "
        "BH TEXT, MC TEXT, DW TEXT, ZDSL REAL, SJSL REAL, ZHDJ REAL, SJHJ REAL, PX INTEGER, ZDHJ REAL);"));
    const ReportDataset units = query(QStringLiteral("select xm.xmid,zy.zyid,zy.zymc,zy.demc from %1ZYXX zy,%1XMXX xm "
                                                     "where zy.xmid=xm.xmid %2 order by zy.xmid,zy.zyid")
                                          .arg(p, condition));
    sqlite::Statement ins = m_db->prepare(QStringLiteral(
        "INSERT INTO temp.Table_12_4 (SJLX,UnitGUID,XMID,ZYID,ZYMC,BH,MC,DW,ZDSL,SJSL,ZHDJ,SJHJ,PX,ZDHJ) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    // The subtotal sums the amounts as the detail rows print them (to the
    // cent), so it is their sum to the cent.
    const QString subtotal = QStringLiteral("select sum(round(ifnull(je,0),2)) from %1zyfymxb where zyid=? and fylb=?").arg(p);
    // fylb selects the fee kind in the queries, and sjlx marks the subtotal row; headings and
    // detail rows carry 0 instead.
    struct Group {
        int fylb;
        const char* bh;
        const char* mc;
        int sjlx;
        const char* subtotal;
    };
    static const Group groups[] = {{331, "一", "人  工", 1, "人工小计"},
                                   {332, "二", "材  料", 2, "材料小计"},
                                   {333, "三", "施工机械", 3, "施工机械小计"}};
    // The numbering runs on through all units without restarting, so ordering by PX at the end
    // returns the rows exactly as they were inserted.
    int px = m_tables.dayWorkFirstRow;
    details = 0;
    for (int u = 0; u < units.rows.size(); ++u) {
        const qint64 xmid = units.value(u, {QStringLiteral("xmid")}).toLongLong();
        const qint64 zyid = units.value(u, {QStringLiteral("zyid")}).toLongLong();
        const QVariant zymc = units.value(u, {QStringLiteral("zymc")});
        // Joins both IDs in one number: XMID 3 and ZYID 12 give 30012. Keys are sure to differ
        // only while ZYID stays below 10000.
        const qint64 key = xmid * 10000 + zyid;
        // 编号, 名称, 单位, 暂定数量, 综合单价, 实际合价, 暂定合价; no actual quantity.
        auto add = [&](int sjlx, const QVariant& bh, const QVariant& mc, const QVariant& dw, const QVariant& zdsl,
                       const QVariant& zhdj, const QVariant& sjhj, const QVariant& zdhj) {
            // SQLite refuses new bindings on a statement that has been stepped until it is reset.
            ins.reset();
            ins.bindAll({sjlx, key, xmid, zyid, zymc, bh, mc, dw, zdsl, QVariant(), zhdj, sjhj, px++, zdhj});
            ins.run();
        };
        // A group without detail rows still gets its heading and subtotal row; SQL's sum over no
        // rows is NULL, not 0.
        for (const Group& g : groups) {
            add(0, QString::fromUtf8(g.bh), QString::fromUtf8(g.mc), {}, {}, {}, {}, {});
            const ReportDataset rows = query(m_tables.dayWorkRows, {zyid, g.fylb});
            for (const QVariantList& row : rows.rows) {
                add(0, row[0], row[1], row[2], row[3], row[4], {}, row[5]);
                ++details;
            }
            // Rounding before summing matters: two amounts of 0.126 print as 0.13 each and add up
            // to 0.26, while the rounded raw sum would be 0.25.
            add(g.sjlx, {}, QString::fromUtf8(g.subtotal), {}, {}, {}, m_db->scalar(subtotal, {zyid, g.fylb}), {});
        }
        if (m_tables.dayWorkManagementFee &&
            units.value(u, {QStringLiteral("demc")}).toString().contains(QLatin1String("2008"))) {
            // The fee is 38 percent of the unit's labour (kind 331), so labour of 1000 gives 380.
            // It sums the stored amounts, not the rounded ones used for the subtotals.
            const QVariant labour = m_db->scalar(
                QStringLiteral("select 0.38*ifnull(sum(je),0) from %1zyfymxb where zyid=? and fylb=331").arg(p), {zyid});
            add(4, QStringLiteral("四"), QStringLiteral("企业管理费和利润"), {}, {}, {}, labour, {});
        }
    }
    return query(QStringLiteral("select * from temp.Table_12_4 order by PX"));
}

RowBands TBillBinder::itemBands()
{
    // Prepared once; each parameter takes the value of the item row's field
    // of its name, found at the first row.
    struct Band {
        QString name;
        sqlite::Statement st;
        QStringList fields;
        std::vector<int> from; // the row's field per parameter; -1: TOPGS
    };
    struct Bands {
        std::vector<Band> bands;
        bool located = false;
    };
    // Shared ownership keeps the prepared statements alive for as long as the returned callback or
    // a copy of it exists, well after this method has returned.
    auto b = std::make_shared<Bands>();
    for (const auto& [name, sql] : {std::pair{QStringLiteral("DE"), m_tables.normBand},
                                    std::pair{QStringLiteral("CL"), m_tables.materialBand}}) {
        sqlite::Statement st = m_db->prepare(sql);
        QStringList fields = st.columnNames();
        b->bands.push_back({name, std::move(st), std::move(fields), {}});
    }
    return [b](const QStringList& fields, const QVariantList& row, QHash<QString, ReportDataset>& bands) {
        if (!b->located) {
            ReportDataset named;
            named.fields = fields;
            for (Band& band : b->bands)
                for (int i = 1; i <= band.st.parameterCount(); ++i) {
                    const QString parameter = band.st.parameterName(i);
                    // -1 means TOPGS here and "not found" from fieldIndex, so the next check tells
                    // the two apart and raises for an unknown field. Positions are looked up once,
                    // so later rows must keep the same field order.
                    const int at = parameter == QLatin1String("TOPGS") ? -1 : named.fieldIndex({parameter});
                    if (at < 0 && parameter != QLatin1String("TOPGS"))
                        throw std::runtime_error("a band's parameter names no field of the row");
                    band.from.push_back(at);
                }
            b->located = true;
        }
        for (Band& band : b->bands) {
            // Reset allows the new bindings, and clearing them keeps values of the previous item
            // from carrying over.
            band.st.reset();
            band.st.clearBindings();
            // SQLite numbers parameters from 1, the vector from 0, hence i + 1.
            for (int i = 0; i < int(band.from.size()); ++i)
                band.st.bind(i + 1, band.from[i] < 0 ? QVariant(TOPGS) : row[band.from[i]]);
            bands.insert(band.name, readRows(band.st, band.fields));
        }
    };
}

} // namespace docgen::reports
