#pragma once
// The workbench's bindings of the seventeen bill reports over the project
// database (the ZT_ tables): each table's statement, the header values and
// the report variables, handed to the shared renderer as values; the unit
// tree of the report window; the row count the bid bill file reads. The
// binding itself is the one both programs share (BillBinder.h); a table's
// rows are read from the database as its pages are drawn, never held.

#include "docgen/reports/BillBinder.h"

#include <QString>

namespace sqlite {
class Connection;
}

namespace cost {

inline const QString& kBbNotConnected = docgen::reports::kTreeNotConnected;
inline const QString& kBbNotOneSection = docgen::reports::kTreeNotOneSection;
inline const QString& kBbTreeFailed = docgen::reports::kTreeFailed;

class TCostReportBinder : public docgen::reports::TBillBinder {
public:
    explicit TCostReportBinder(sqlite::Connection* db = nullptr) : TBillBinder(tables(), db) {}

    using TBillBinder::setBbDbsource;
    // 1: index outside 0..16 or no layout (nothing loaded); -1: binding
    // failed, after "设置报表数据源出错！"; 0: bound (gReportRowCount says
    // how many rows; the cover and title page set 1 when the section row
    // exists and leave it otherwise). ABZ 1: Axmid and Azyid are
    // comma-separated ID lists; anything but integers in them is refused.
    int setBbDbsource(int AbbIndex, bool AisAll, int ABZ, const QString& Axmid, const QString& Azyid);

    // The statement of a table with its unit condition in place; empty for
    // the cover, title page and day-work table.
    static QString statementOf(int AbbIndex, const QString& condition)
    {
        return docgen::reports::billStatement(tables(), AbbIndex, condition);
    }
    static QString conditionOf(int AbbIndex, bool AisAll, const docgen::reports::UnitLists& lists)
    {
        return docgen::reports::billCondition(tables(), AbbIndex, AisAll, lists);
    }
    // "1, 2,-1" -> "1,2,-1"; false when an entry is not an integer.
    static bool integerList(const QString& text, QString* out);

private:
    static const docgen::reports::BillTables& tables();
    int bindRows(int AbbIndex, const QString& sql, docgen::reports::RowBands bands) override;
    int bindCover(const docgen::reports::ReportDataset& section) override;
    int bindTitle() override;
};

// The workbench's texts of the report window.
docgen::reports::ReportEdition costReportEdition();

} // namespace cost
