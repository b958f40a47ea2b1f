// The whole-bid check's answer for a priced bill: both rule runs on the
// bill database through a connection of their own, a finding per run that
// found something, the fee totals, and "checked" false when a run failed.

#include "content/PricedBillChecks.h"
#include "common/sqlite/Connection.h"
#include "platform/Prompter.h"
#include "tests/dbfixture/ProjectFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST(PricedBillChecks, FindingsTotalsAndFailure)
{
    suite::test::ScratchDir dir;
    const QString db = dir.file(QStringLiteral("bill.sdb"));
    dbfixture::ProjectFixture::create(db);
    auto p = std::make_unique<platform::ScriptedPrompter>();
    platform::ScriptedPrompter* prompter = p.get();
    platform::Prompter::setInstance(std::move(p));

    content::TPricedBillChecks checks;
    struct Case {
        const char* name;
        const char* change;
        bool checked;
        QStringList findings;
    } cases[] = {
        {"a unit price missing and a total off", "UPDATE FBFXQD SET QDZHDJ = 0 WHERE ZMID = 2; UPDATE BDXX SET XMZJ = 1",
         true, {QStringLiteral("规范性检查有误不能导出！"), QStringLiteral("算数性检查有误不能导出！")}},
        {"the tender's copy gone", "DROP TABLE M_FBFXQD", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sqlite::Connection(db).executeScript(QString::fromUtf8(c.change));
        std::vector<content::checks::IBillChecks::Finding> findings;
        std::optional<content::checks::BillFeeTotals> totals;
        EXPECT_EQ(checks.checkPricedBill(db, findings, totals), c.checked);
        QStringList texts;
        for (const auto& f : findings)
            texts << f.nr;
        EXPECT_EQ(texts, c.findings);
        if (c.checked) {
            ASSERT_TRUE(totals.has_value());
            const QString aqwmf = sqlite::Connection(db).scalar(QStringLiteral("SELECT sum(AQWMFHJ) FROM ZYXX")).toString();
            EXPECT_EQ(totals->aqwmfhj.toDouble(), aqwmf.toDouble());
        } else {
            EXPECT_EQ(prompter->messages().last(), QStringLiteral("数据检查异常！"));
        }
    }
    std::vector<content::checks::IBillChecks::Finding> none;
    std::optional<content::checks::BillFeeTotals> totals;
    EXPECT_FALSE(checks.checkPricedBill(dir.file(QStringLiteral("missing.sdb")), none, totals));
    platform::Prompter::setInstance(nullptr);
}
