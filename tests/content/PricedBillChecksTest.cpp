// The whole-bid check's answer for a priced bill: both rule runs on the
// bill database through a connection of their own, a finding per run that
// found something, the fee totals, and "checked" false when a run failed;
// the same when the runs were read ahead, and a database changed after the
// reading ahead is read again.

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
    for (const bool ahead : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (ahead ? ", read ahead" : ""));
        dbfixture::ProjectFixture::create(db);
        content::TPricedBillChecks checks;
        if (ahead)
            checks.willCheck({db}, {});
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
    // Read ahead before a change that makes findings: the change counts.
    dbfixture::ProjectFixture::create(db);
    content::TPricedBillChecks checks;
    checks.willCheck({db}, {});
    sqlite::Connection(db).executeScript(QString::fromUtf8(cases[0].change));
    std::vector<content::checks::IBillChecks::Finding> found;
    std::optional<content::checks::BillFeeTotals> totals;
    ASSERT_TRUE(checks.checkPricedBill(db, found, totals));
    EXPECT_EQ(found.size(), 2u);
    std::vector<content::checks::IBillChecks::Finding> none;
    EXPECT_FALSE(checks.checkPricedBill(dir.file(QStringLiteral("missing.sdb")), none, totals));
    platform::Prompter::setInstance(nullptr);
}
