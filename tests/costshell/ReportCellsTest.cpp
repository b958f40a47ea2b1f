// The bill reports' cells as printed: a number is never broken over lines
// (a long quantity or total gets a smaller face in its cell), and a heading
// row of 表-08 shows its name without quantity or amounts. Read with pdftotext.
#include "tests/support/TestSupport.h"

#include "common/sqlite/Connection.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using suite::test::runTool;
using suite::test::ScratchDir;

TEST(ReportCells, NumbersWholeAndHeadingsWithoutAmounts)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    ScratchDir dir;
    const QString db = dir.file(QStringLiteral("p.sdb"));
    ASSERT_TRUE(QFile::copy(suite::test::stageDir() + QStringLiteral("/tool/qd/db/bid.sdb"), db));
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    const auto imported = runTool(QStringLiteral(QUARVEL_RUN),
                                  {QStringLiteral("import"),
                                   suite::test::fixturePath(QStringLiteral("exchange/unit-under-section.tskzj")),
                                   QStringLiteral("--mode"), QStringLiteral("2"), QStringLiteral("--db"), db},
                                  {}, 300000);
    ASSERT_EQ(imported.exitCode, 0) << imported.out.toStdString() << imported.err.toStdString();
    {
        sqlite::Connection c(db);
        c.execute(QStringLiteral("UPDATE FBFXQD SET GCSL=1234.567891, HJ=98765432.1 WHERE XMBM='010101001001'"));
        c.execute(QStringLiteral("INSERT INTO FBFXQD (ZYID, XH, SJLB, XMMC, SXH) "
                                 "SELECT ZYID, '一', 1, '土石方工程', 0 FROM ZYXX WHERE ZYMC='泵房土建'"));
    }
    const QString pdf = dir.file(QStringLiteral("表-08.pdf"));
    const auto report = runTool(QStringLiteral(QUARVEL_RUN), {QStringLiteral("report"), QStringLiteral("5"), db, pdf},
                                {}, 300000);
    ASSERT_EQ(report.exitCode, 0) << report.out.toStdString() << report.err.toStdString();
    const auto text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_EQ(text.exitCode, 0);
    const QString shown = QString::fromUtf8(text.out);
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
