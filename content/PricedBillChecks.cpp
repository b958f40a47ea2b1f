#include "content/PricedBillChecks.h"

#include "boq/pricedbill/BidDataChecks.h"
#include "common/log4me.h"
#include "common/sqlite/Connection.h"
#include "platform/Prompter.h"

#include <QFileInfo>

namespace content {

bool TPricedBillChecks::checkPricedBill(const QString& file, std::vector<Finding>& findings,
                                        std::optional<checks::BillFeeTotals>& totals)
{
    try {
        if (!QFileInfo(file).isFile())
            return false;
        sqlite::Connection db(file, sqlite::Connection::OpenMode::ReadWrite);
        platform::Prompter& prompter = platform::Prompter::instance();
        const auto findingsAfter = [&](int (*run)(sqlite::Connection&, platform::Prompter&)) -> int {
            if (run(db, prompter) != 0)
                return -1;
            return db.scalar(QStringLiteral("select count(*) from jyjg")).toInt();
        };
        const int compliance = findingsAfter(&boq::ZT_ZBWJ_GFXJY);
        if (compliance < 0)
            return false;
        if (compliance > 0)
            findings.push_back({QStringLiteral("规范性检查有误不能导出！"), QString()});
        const int arithmetic = findingsAfter(&boq::ZT_KZJ_SJXJY);
        if (arithmetic < 0)
            return false;
        if (arithmetic > 0)
            findings.push_back({QStringLiteral("算数性检查有误不能导出！"), QString()});
        sqlite::Statement st = db.prepare(QStringLiteral(
            "select ifnull(sum(aqwmfhj),0) as aqwmfhj, ifnull(sum(QDGF),0) as QDGF, ifnull(sum(QDSJ),0) as QDSJ from zyxx"));
        if (st.step())
            totals = checks::BillFeeTotals{st.text(0), st.text(1), st.text(2)};
        return true;
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("priced bill check: ") + file + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool TPricedBillChecks::checkWorkbook(const QString&, const checks::SheetRules&, bool, std::vector<Finding>&)
{
    return false;
}

} // namespace content
