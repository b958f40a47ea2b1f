#pragma once
// The binding of the seventeen bill reports that both programs run over
// their project databases: the same tables bound the same way, the header
// values, the day-work table and 表-09's bands. What differs between the
// bid's database (BDXX, XMXX, ZYXX …) and the cost workbench's (ZT_BDXX …)
// is given as BillTables: the table names, each table's statement and the
// few rules in which the editions part; how a table's rows reach the
// renderer (read as drawn, or held) is the edition's own.

#include "docgen/reports/ReportQueries.h"
#include "docgen/reports/ReportWindow.h"

#include <QDate>
#include <QString>

#include <array>
#include <functional>
#include <initializer_list>
#include <utility>

namespace sqlite {
class Connection;
}

namespace docgen::reports {

struct BillTables {
    // Before each table's name: "" in the bid's database, "ZT_" in the workbench's.
    QString prefix{};
    // The key column 汇总表 (table 2) names in its single-project condition.
    QString projectKey{};
    // Each table's statement: "$UNIT" stands for the unit's key text
    // ("XM" + XMID + "ZY" + ZYID), "%s" for the unit condition; empty where
    // the table has none (the cover, the title page, the day work).
    std::array<QString, kReportCount> statements{};
    // The one blank row of a table that prints without data; empty for none.
    std::array<QString, kReportCount> blankRows{};
    // A unit's day-work rows of one kind (?1 the unit, ?2 its fee kind):
    // 编号, 名称, 单位, 暂定数量, 综合单价, 暂定合价.
    QString dayWorkRows{};
    // The number of the day-work table's first row.
    int dayWorkFirstRow = 0;
    // A unit priced by the 2008 norms adds its management fee and profit.
    bool dayWorkManagementFee = false;
    // 表-09's bands of an item: its norms (DE) and its main materials (CL);
    // each parameter is named after a field of the item's row, TOPGS the
    // number of materials.
    QString normBand{};
    QString materialBand{};
    // A table without rows and without a blank row binds nothing (1).
    bool emptyBindsNothing = false;
    // A single project without a name blanks the unit name of the header
    // rather than leaving the section's there.
    bool unnamedProjectBlanksName = false;
};

// Texts by table index, empty where none is given.
std::array<QString, kReportCount> tableTexts(std::initializer_list<std::pair<int, QString>> texts);

// The statement of a table with its unit condition in place; empty for
// the tables without one.
QString billStatement(const BillTables& tables, int AbbIndex, const QString& condition);
// The unit condition of a table: a blank for all, else the IN list of the
// chosen keys.
QString billCondition(const BillTables& tables, int AbbIndex, bool AisAll, const UnitLists& lists);
// A stored date ("2024-05-01" or a date and time); invalid when it is neither.
QDate storedDate(const QString& stored);

class TBillBinder : public TReportBinder {
public:
    // db: the project database's connection; it may be repointed later.
    TBillBinder(const BillTables& tables, sqlite::Connection* db) : m_tables(tables), m_db(db) {}
    void setConnection(sqlite::Connection* db) { m_db = db; }
    sqlite::Connection* connection() const { return m_db; }

    int setTreeNODE(CheckTree& ATreeL) override;
    // The window's binding: the ticked units of the tree.
    int setBbDbsource(int AbbIndex, bool AisAll) override { return bindSource(AbbIndex, AisAll, {}); }

    // Rows of the last binding (the day work: its detail rows).
    int gReportRowCount = 0;
    // The number of main materials per item in 表-09.
    static constexpr int TOPGS = 5;

protected:
    // 1: index outside 0..16 or no layout (nothing loaded); -1: binding
    // failed, after "设置报表数据源出错！"; else what the binding gives.
    // chosen, when set, gives the units in place of the tree (it may raise).
    int bindSource(int AbbIndex, bool AisAll, const std::function<UnitLists()>& chosen);
    ReportDataset query(const QString& sql, const QVariantList& values = {});
    // A table's rows handed to the renderer; 0 bound, 1 nothing to print.
    virtual int bindRows(int AbbIndex, const QString& sql, RowBands bands = {}) = 0;
    // The cover (0) and the title page (1), given the section's rows.
    virtual int bindCover(const ReportDataset& section) = 0;
    virtual int bindTitle() = 0;
    // The title page's names and price: the section, the bidder (also the
    // builder's field), its legal person, the price as shown and in words.
    void nameBidder(const QVariant& section, const QVariant& bidder, const QVariant& person, const QString& price,
                    double amount);
    // The rows as a dataset, the table's blank row when there are none.
    int bindDataset(int AbbIndex, ReportDataset data);

    ReportRenderer& renderer() { return *frxReport1; }
    const BillTables& m_tables;
    sqlite::Connection* m_db = nullptr;

private:
    int bind(int AbbIndex, const QString& condition);
    void nameSection(const ReportDataset& section);
    void nameSingleProject();
    // The day-work table's rows; their detail rows counted in details.
    ReportDataset dayWork(const QString& condition, int& details);
    RowBands itemBands();
};

} // namespace docgen::reports
