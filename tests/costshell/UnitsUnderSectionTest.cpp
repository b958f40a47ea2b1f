// A control price whose section holds a unit project directly (no single
// project between): its unit is counted wherever the section's units are
// listed, summed or checked. The section summary report 表-02 lists it by
// name and its total is the section's control price (read with pdftotext);
// the arithmetic check finds nothing; the tree names its node.
#include "tests/support/TestSupport.h"

#include "common/sqlite/Connection.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using suite::test::runTool;
using suite::test::ScratchDir;

TEST(UnitsUnderSection, CountedInTheSummaryTheTreeAndTheCheck)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    ScratchDir dir;
    const QString db = dir.file(QStringLiteral("p.sdb"));
    ASSERT_TRUE(QFile::copy(suite::test::stageDir() + QStringLiteral("/tool/qd/db/bid.sdb"), db));
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    const QString file = suite::test::fixturePath(QStringLiteral("exchange/unit-under-section.tskzj"));
    const auto imported = runTool(QStringLiteral(QUARVEL_RUN),
                                  {QStringLiteral("import"), file, QStringLiteral("--mode"), QStringLiteral("2"),
                                   QStringLiteral("--db"), db},
                                  {}, 300000);
    ASSERT_EQ(imported.exitCode, 0) << imported.out.toStdString() << imported.err.toStdString();
    // The tree as the workbench builds it: every node named.
    const QString tree = QString::fromUtf8(imported.out);
    EXPECT_TRUE(tree.contains(QStringLiteral("  标段直属单位工程 [0]\n    厂区管网 [2]"))) << tree.toStdString();
    EXPECT_FALSE(tree.contains(QStringLiteral("   [0]"))) << tree.toStdString();

    const auto check = runTool(QStringLiteral(QUARVEL_RUN),
                               {QStringLiteral("check"), QStringLiteral("sjxjy"), QStringLiteral("--mode"),
                                QStringLiteral("2"), QStringLiteral("--quiet"), db});
    EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(check.out).contains(QStringLiteral("findings 0"))) << check.out.toStdString();

    const QString pdf = dir.file(QStringLiteral("表-02.pdf"));
    const auto report = runTool(QStringLiteral(QUARVEL_RUN), {QStringLiteral("report"), QStringLiteral("2"), db, pdf},
                                {}, 300000);
    ASSERT_EQ(report.exitCode, 0) << report.out.toStdString() << report.err.toStdString();
    const auto text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_EQ(text.exitCode, 0);
    const QString shown = QString::fromUtf8(text.out);
    EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("标段直属单位工程\\s+2180\\.00")))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("泵房\\s+1090\\.00")))) << shown.toStdString();
    // The total is the section's control price.
    EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("合计\\s+3270\\.00")))) << shown.toStdString();
    sqlite::Connection c(db, sqlite::Connection::OpenMode::ReadOnly);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT KZJZJ FROM ZT_BDXX_BCB WHERE WJLX=3")).toDouble(), 3270.0);
}
