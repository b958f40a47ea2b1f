#pragma once
// The whole-bid check's answers for priced bills: the two rule runs of the
// bid-data frame on each bill database, through a connection of its own
// (the frame's stays on the database it shows), and the fee totals the
// opening list is compared with. Filled workbooks are not checked here yet.

#include "content/checks/BidCheck.h"

namespace content {

class TPricedBillChecks : public checks::IBillChecks {
public:
    // False (reported as "检查数据异常！") when the database could not be
    // opened or a run failed.
    bool checkPricedBill(const QString& file, std::vector<Finding>& findings,
                         std::optional<checks::BillFeeTotals>& totals) override;
    bool checkWorkbook(const QString& file, const checks::SheetRules& rules, bool lotDirectory,
                       std::vector<Finding>& findings) override;
};

} // namespace content
