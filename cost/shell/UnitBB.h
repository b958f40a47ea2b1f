#pragma once
// The workbench's bindings of the seventeen bill reports over the project
// database (the ZT_ tables): each table's statement, the header values and
// the report variables, handed to the shared renderer as values; the unit
// tree of the report window; the row count the bid bill file reads.

#include "docgen/reports/ReportQueries.h"
#include "docgen/reports/ReportWindow.h"

#include <QString>

namespace sqlite {
class Connection;
}

namespace cost {

inline const QString& kBbNotConnected = docgen::reports::kTreeNotConnected;
inline const QString& kBbNotOneSection = docgen::reports::kTreeNotOneSection;
inline const QString& kBbTreeFailed = docgen::reports::kTreeFailed;

class TCostReportBinder : public docgen::reports::TReportBinder {
public:
    explicit TCostReportBinder(sqlite::Connection* db = nullptr) : m_db(db) {}
    void setConnection(sqlite::Connection* db) { m_db = db; }
    sqlite::Connection* connection() const { return m_db; }

    int setTreeNODE(docgen::reports::CheckTree& ATreeL) override;
    // The window's binding: the ticked units of the tree.
    int setBbDbsource(int AbbIndex, bool AisAll) override { return setBbDbsource(AbbIndex, AisAll, 0, {}, {}); }
    // 1: index outside 0..16 or no layout (nothing loaded); -1: binding
    // failed, after "设置报表数据源出错！"; 0: bound (gReportRowCount says
    // how many rows). ABZ 1: Axmid and Azyid are comma-separated ID lists;
    // anything but integers in them is refused.
    int setBbDbsource(int AbbIndex, bool AisAll, int ABZ, const QString& Axmid, const QString& Azyid);

    // Rows of the last binding; the cover and title page set 1 when the
    // section row exists and leave it otherwise.
    int gReportRowCount = 0;

    // The statement of a table with its unit condition in place; empty for
    // the cover, title page and day-work table.
    static QString statementOf(int AbbIndex, const QString& condition);
    static QString conditionOf(int AbbIndex, bool AisAll, const docgen::reports::UnitLists& lists);
    // "1, 2,-1" -> "1,2,-1"; false when an entry is not an integer.
    static bool integerList(const QString& text, QString* out);
    static constexpr int TOPGS = 5;

private:
    int bind(int AbbIndex, const QString& condition);
    docgen::reports::ReportDataset query(const QString& sql, const QVariantList& values = {});
    void dayWork(const QString& condition, docgen::reports::ReportDataset& out);
    void analysis(const QString& condition);
    // The statement's rows read as the report is drawn (never held whole);
    // gReportRowCount their number.
    void bindRows(const QString& sql, docgen::reports::RowBands bands = {});

    sqlite::Connection* m_db = nullptr;
};

// The workbench's texts of the report window.
docgen::reports::ReportEdition costReportEdition();

} // namespace cost
