#pragma once
// The whole-bid check's answers for priced bills: the two rule runs of the
// bid-data frame on each bill database, through a connection of its own
// (the frame's stays on the database it shows), and the fee totals the
// opening list is compared with; and the rows of filled workbooks against
// their column rules, read with the workbook reader.

#include "content/checks/BidCheck.h"
#include "common/workbook/Workbook.h"

#include <map>
#include <memory>

namespace boq::workbook { class TWorkbookOffice; }

namespace content {

class TPricedBillChecks : public checks::IBillChecks {
public:
    TPricedBillChecks();
    ~TPricedBillChecks() override;
    // False (reported as "检查数据异常！") when the database could not be
    // opened or a run failed.
    bool checkPricedBill(const QString& file, std::vector<Finding>& findings,
                         std::optional<checks::BillFeeTotals>& totals) override;
    bool checkWorkbook(const QString& file, const checks::SheetRules& rules, bool lotDirectory,
                       std::vector<Finding>& findings) override;
    // Each bill's two runs' selects start at once, each on a read-only
    // connection and a thread of its own, and each workbook package is
    // read on another (not on one core), so a check later only writes
    // what they found or checks the rows; a file that changed meanwhile is
    // read again.
    void willCheck(const QStringList& pricedBills, const QStringList& workbooks) override;

private:
    struct Ahead;
    struct BookAhead;
    std::map<QString, std::unique_ptr<Ahead>> m_ahead;
    std::map<QString, std::unique_ptr<BookAhead>> m_books;
    // The file's values as the office bridge's loadWorkbook reads them.
    workbook::Workbook readValues(const QString& file);
    // The workbook of the file, as read ahead where it was.
    std::shared_ptr<const workbook::Workbook> loaded(const QString& file);
    std::unique_ptr<boq::workbook::TWorkbookOffice> m_office;   // made for the first workbook read here
};

} // namespace content
