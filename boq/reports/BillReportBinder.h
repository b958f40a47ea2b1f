#pragma once
// The bid composer's bindings of the seventeen bill reports: each table's
// statement over the bid database, the header values and the report
// variables, handed to the renderer as values; the unit tree of the
// window. The binder only reads the database.

#include "docgen/reports/ReportQueries.h"
#include "docgen/reports/ReportWindow.h"

#include <QString>
#include <QStringList>

namespace sqlite {
class Connection;
}

namespace boq::reports {

inline const QString& kNotConnected = docgen::reports::kTreeNotConnected;
inline const QString& kNotOneSection = docgen::reports::kTreeNotOneSection;
inline const QString& kTreeFailed = docgen::reports::kTreeFailed;

class TBillReportBinder : public docgen::reports::TReportBinder {
public:
    // db: the bid database's connection (the frame's conSDB, or the
    // generation's own read-only one); it may be repointed later.
    explicit TBillReportBinder(sqlite::Connection* db = nullptr) : m_db(db) {}
    void setConnection(sqlite::Connection* db) { m_db = db; }
    sqlite::Connection* connection() const { return m_db; }

    int setTreeNODE(docgen::reports::CheckTree& ATreeL) override;
    int setBbDbsource(int AbbIndex, bool AisAll) override;

    // The statement of a table with its unit condition in place ("%s"
    // filled); the day-work table and the forms have none. For the tests
    // and the benchmark.
    static QString statementOf(int AbbIndex, const QString& condition);
    // The unit condition of a table: a blank for all, else the IN list of
    // the chosen keys.
    static QString conditionOf(int AbbIndex, bool AisAll, const docgen::reports::UnitLists& lists);
    // The number of main materials per item in 表-09.
    static constexpr int TOPGS = 5;

private:
    int bind(int AbbIndex, const QString& condition);
    docgen::reports::ReportDataset query(const QString& sql, const QVariantList& values = {});
    void dayWork(const QString& condition, docgen::reports::ReportDataset& out);
    void analysis(const QString& condition, docgen::reports::ReportDataset& out);

    sqlite::Connection* m_db = nullptr;
};

} // namespace boq::reports
