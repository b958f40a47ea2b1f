// A control price whose section holds a unit project directly (no single
// project between): its unit is counted wherever the section's units are
// listed, summed or checked. The section summary report 表-02 lists it by
// name and its total is the section's control price (read with pdftotext);
// the arithmetic check finds nothing; the tree names its node. And the bill
// reports' cells as printed: a number is never broken over lines, a heading
// row of 表-08 shows no quantity or amounts.
#include "tests/support/TestSupport.h"

#include "common/sqlite/Connection.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using suite::test::runTool;
using suite::test::ScratchDir;

namespace {

// The fixture's control price imported into a fresh project database, as
// 导入标准数据 makes it; the import's output (the tree) in *out.
QString importedFixture(const ScratchDir& dir, QString* out = nullptr)
{
    const QString db = dir.file(QStringLiteral("p.sdb"));
    EXPECT_TRUE(QFile::copy(suite::test::stageDir() + QStringLiteral("/tool/qd/db/bid.sdb"), db));
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    const auto imported = runTool(QStringLiteral(QUARVEL_RUN),
                                  {QStringLiteral("import"),
                                   suite::test::fixturePath(QStringLiteral("exchange/unit-under-section.tskzj")),
                                   QStringLiteral("--mode"), QStringLiteral("2"), QStringLiteral("--db"), db},
                                  {}, 300000);
    EXPECT_EQ(imported.exitCode, 0) << imported.out.toStdString() << imported.err.toStdString();
    if (out)
        *out = QString::fromUtf8(imported.out);
    return db;
}

// Report INDEX of the project as pdftotext reads it.
QString reportText(const ScratchDir& dir, const QString& db, int index)
{
    const QString pdf = dir.file(QStringLiteral("report%1.pdf").arg(index));
    const auto report = runTool(QStringLiteral(QUARVEL_RUN), {QStringLiteral("report"), QString::number(index), db, pdf},
                                {}, 300000);
    EXPECT_EQ(report.exitCode, 0) << report.out.toStdString() << report.err.toStdString();
    const auto text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_EQ(text.exitCode, 0);
    return QString::fromUtf8(text.out);
}

} // namespace

TEST(UnitsUnderSection, CountedInTheSummaryTheTreeAndTheCheck)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    SUITE_REQUIRE_STAGED("tool/qd/db/bid.sdb");
    ScratchDir dir;
    QString tree;
    const QString db = importedFixture(dir, &tree);
    // The tree as the workbench builds it: every node named.
    EXPECT_TRUE(tree.contains(QStringLiteral("  标段直属单位工程 [0]\n    厂区管网 [2]"))) << tree.toStdString();
    EXPECT_FALSE(tree.contains(QStringLiteral("   [0]"))) << tree.toStdString();

    const auto check = runTool(QStringLiteral(QUARVEL_RUN),
                               {QStringLiteral("check"), QStringLiteral("sjxjy"), QStringLiteral("--mode"),
                                QStringLiteral("2"), QStringLiteral("--quiet"), db});
    EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(check.out).contains(QStringLiteral("findings 0"))) << check.out.toStdString();

    const QString shown = reportText(dir, db, 2);
    EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("标段直属单位工程\\s+2180\\.00")))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("泵房\\s+1090\\.00")))) << shown.toStdString();
    // The total is the section's control price.
    EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("合计\\s+3270\\.00")))) << shown.toStdString();
    sqlite::Connection c(db, sqlite::Connection::OpenMode::ReadOnly);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT KZJZJ FROM ZT_BDXX_BCB WHERE WJLX=3")).toDouble(), 3270.0);
}

TEST(ReportCells, NumbersWholeAndHeadingsWithoutAmounts)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    SUITE_REQUIRE_STAGED("tool/qd/db/bid.sdb");
    ScratchDir dir;
    const QString db = importedFixture(dir);
    {
        sqlite::Connection c(db);
        c.execute(QStringLiteral("UPDATE FBFXQD SET GCSL=1234.567891, HJ=98765432.1 WHERE XMBM='010101001001'"));
        c.execute(QStringLiteral("INSERT INTO FBFXQD (ZYID, XH, SJLB, XMMC, SXH) "
                                 "SELECT ZYID, '一', 1, '土石方工程', 0 FROM ZYXX WHERE ZYMC='泵房土建'"));
    }
    const QString shown = reportText(dir, db, 5);
    EXPECT_TRUE(shown.contains(QStringLiteral("1234.567891"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("98765432.10"))) << shown.toStdString();
    // The heading's line: its name, no quantity, no amount.
    QString heading;
    for (const QString& line : shown.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("土石方工程")))
            heading = line;
    ASSERT_FALSE(heading.isEmpty()) << shown.toStdString();
    EXPECT_FALSE(heading.contains(QRegularExpression(QStringLiteral("\\d")))) << heading.toStdString();
}
