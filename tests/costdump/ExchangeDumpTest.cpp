// costdump on the exchange-standard fixture (GBK, every element and
// attribute) gives the golden reading order: numbers, projects, units,
// which steps convert their Decimals, and every value as written.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace suite::test;

TEST(CostDumpExchange, ReadingOrderMatchesTheGolden)
{
    const QString fixture = fixturePath("exchange/section.TSTB");
    // The lint is an extra where the tool exists: a malformed fixture then fails with the parser's
    // own message instead of as a puzzling difference in the dump.
    if (suite::test::haveChecker("xmllint")) {
        const auto lint = runTool("xmllint", {"--noout", fixture});
        ASSERT_EQ(lint.exitCode, 0) << lint.err.toStdString();
    }
    const auto run = runTool(QStringLiteral(COSTDUMP_PATH), {fixture});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The whole output is compared, so a changed space, order or line end also fails.
    EXPECT_EQ(run.out.toStdString(), readFile(fixturePath("exchange/section.dump")).toStdString());
}

TEST(CostDumpExchange, RefusedFilesFailWithTheBindingsText)
{
    ScratchDir dir;
    struct Case { const char* name; const char* bytes; const char* message; };
    // One well-formed file with a different root, one whose root is never closed, and one with the
    // right root under another extension.
    const Case cases[] = {
        {"other.tskzj", "<?xml version=\"1.0\"?><ANNEX/>", "Interface not supported"},
        {"broken.TSZB", "<?xml version=\"1.0\"?><标段>", "Line: 1"},
        {"unknown.xml", "<标段/>", "no document family"},
    };
    for (const Case& c : cases) {
        const QString path = dir.file(QString::fromUtf8(c.name));
        ASSERT_TRUE(writeFile(path, c.bytes));
        const auto run = runTool(QStringLiteral(COSTDUMP_PATH), {path});
        // Any non-zero exit code will do; the message has to appear somewhere in the error output.
        EXPECT_NE(run.exitCode, 0) << c.name;
        EXPECT_TRUE(run.err.contains(c.message)) << c.name << ": " << run.err.toStdString();
    }
}
