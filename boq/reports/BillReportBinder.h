#pragma once
// The bid composer's bindings of the seventeen bill reports: each table's
// statement over the bid database, the header values and the report
// variables, handed to the renderer as values; the unit tree of the
// window. The binder only reads the database. The binding itself is the
// one both programs share (BillBinder.h); a table's rows are held as a
// dataset, its blank row where it prints without data.

#include "docgen/reports/BillBinder.h"

#include <QString>

namespace sqlite {
class Connection;
}

namespace boq::reports {

inline const QString& kNotConnected = docgen::reports::kTreeNotConnected;
inline const QString& kNotOneSection = docgen::reports::kTreeNotOneSection;
inline const QString& kTreeFailed = docgen::reports::kTreeFailed;

class TBillReportBinder : public docgen::reports::TBillBinder {
public:
    // db: the bid database's connection (the frame's conSDB, or the
    // generation's own read-only one); it may be repointed later.
    explicit TBillReportBinder(sqlite::Connection* db = nullptr) : TBillBinder(tables(), db) {}

    // The statement of a table with its unit condition in place ("%s"
    // filled); the day-work table and the forms have none. For the tests
    // and the benchmark.
    static QString statementOf(int AbbIndex, const QString& condition)
    {
        return docgen::reports::billStatement(tables(), AbbIndex, condition);
    }
    // The unit condition of a table: a blank for all, else the IN list of
    // the chosen keys.
    static QString conditionOf(int AbbIndex, bool AisAll, const docgen::reports::UnitLists& lists)
    {
        return docgen::reports::billCondition(tables(), AbbIndex, AisAll, lists);
    }

private:
    static const docgen::reports::BillTables& tables();
    int bindRows(int AbbIndex, const QString& sql, docgen::reports::RowBands bands) override;
    int bindCover(const docgen::reports::ReportDataset& section) override;
    int bindTitle() override;
};

} // namespace boq::reports
