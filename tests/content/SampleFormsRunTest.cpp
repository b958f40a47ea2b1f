// The node editor's driver on the generated sample tender: its row table
// edited through the table's buttons, its supplier type with an agent's
// brands, and its HTML forms filled by field name, each saved and checked
// on the written project with xmllint.

#include "ContentFixtures.h"

#include <gtest/gtest.h>

using namespace contenttest;

namespace {

// The tests share one pattern: the fixture generates a sample package, run() starts the editor
// program on one directory with scripted edits, and expectPaths() queries the project that program
// wrote. The package and out paths carry the data between these steps, so run() has to come before
// expectPaths(). A test checks both the printout, which shows the editor's state, and the XML,
// which shows what was saved.
const QString kLot1 = QStringLiteral("B0000000000000000000000000000001");

// GoogleTest builds a new fixture for each test, so each has its own scratch directory and freshly
// generated package, and edits can't carry over from one test to another.
class SampleFormsRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!suite::test::haveTool(QStringLiteral("xmllint")))
            SUITE_MISSING_PIECE("xmllint is not installed");
        const auto r = suite::test::runTool(QStringLiteral(MAKE_SAMPLE), {package, QStringLiteral("--editor-pages")});
        // A fatal failure here keeps the test body from running, so a package that could not be
        // made isn't reported again as failed edits.
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }

    // editor-run on the sample's directory, saving into out; its printout.
    QString run(const QString& dir, const QString& lot, const QStringList& edits)
    {
        const auto r = suite::test::runTool(QStringLiteral(EDITOR_RUN), QStringList{package, dir, lot} + edits
                                                                            + QStringList{"--confirm", "--out", out});
        // Not fatal, so the printout is still returned and the caller's own checks add their
        // detail to the failure.
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        return QString::fromUtf8(r.out);
    }

    // $A stands for base in each expression: with a base ending in /ROW, "count($A/CELL)" counts
    // the cells of that row. The expression is copied before the replacement because replace()
    // changes the string in place.
    void expectPaths(const QString& base, const std::vector<std::pair<QString, QString>>& checks)
    {
        for (const auto& [expression, expected] : checks)
            EXPECT_EQ(xpath(out, QString(expression).replace(QStringLiteral("$A"), base)), expected) << expression.toStdString();
    }

    // Must stay declared before package and out, whose initialisers call it; members are
    // initialised in declaration order.
    suite::test::ScratchDir work;
    const QString package = work.file(QStringLiteral("sample.egp"));
    const QString out = work.file(QStringLiteral("out.xml"));
};

TEST_F(SampleFormsRun, RowTableButtonsCellsAndSave)
{
    // Edits name the table first, then the row and column, as in "1:2:C_SL=30". Their order
    // matters: a row must be added before its cells are set, and the last delete is meant for the
    // blank row added just before it.
    const QStringList edits = {
        "--row", "1:1", "--press", "1:删除行",                    // a preset row stays
        "--press", "1:添加行", "--cell", "1:2:C_SL=30", "--cell", "1:2:C_YHL|FD01=4.5",
        "--cell", "1:2:C_YHL|FD02=6", "--cell", "1:2:P_C_CP=M03", "--press", "1:保存",
        "--press", "1:添加行", "--cell", "1:3:C_SL=7",            // no product: not saved
        "--press", "1:添加行", "--press", "1:删除行",              // the new blank row goes, no other
    };
    const QString printed = run(QStringLiteral("D11"), kLot1, edits);
    // The row count is one more than the data rows: 2 with the single preset row. Three rows are
    // then added, making 5, and the last delete brings it to 4 with row 3 current.
    EXPECT_TRUE(printed.contains(QStringLiteral("pressed 1:删除行: rows 2 current 1\nmessage: 该行数据不允许删除！"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("pressed 1:删除行: rows 4 current 3\n"))) << printed.toStdString();
    // Only the text after the first "save: true" is searched, so a listing printed before the save
    // can't satisfy the check. Without that line the section is empty and the check fails.
    EXPECT_TRUE(printed.section(QStringLiteral("save: true\n"), 1)
                    .contains(QStringLiteral("  row 1: C_XH,C_MC | 2 | 灯杆 |  |  |  |  | \n"
                                             "  row 2:  |  |  | 30 | 4.5 | 6 | M03 | \n"
                                             "  row 3:  |  |  | 7 |  |  |  | \n")))
        << printed.toStdString();
    // Row 3 has a quantity but no product, so two rows are saved. The discounts typed in row 2 go
    // to DISCOUNTS as entries 3 and 4, tied to product M03, while the C_YHL cell itself holds the
    // product code. Entry 2, FD02/8, is not set by these edits and has to survive.
    expectPaths(QStringLiteral("//CONTENT[ID='N11']/POSTDATA/POST[BBH='%1']/XXNRS/XXNR").arg(kLot1),
                {
                    {"count($A/ROWDATA/ROW)", "2"},
                    {"string($A/ROWDATA/ROW[1]/CELL[ID='C_MC']/ZDZ)", "LED路灯"},
                    {"string($A/ROWDATA/ROW[2]/CELL[ID='C_SL']/ZDZ)", "30"},
                    {"string($A/ROWDATA/ROW[2]/CELL[ID='C_CP']/ZDZ)", "M03"},
                    {"string($A/ROWDATA/ROW[2]/CELL[ID='C_YHL']/ZDZ)", "M03"},
                    {"count($A/DISCOUNTS/DISCOUNT)", "4"},
                    {"concat($A/DISCOUNTS/DISCOUNT[2]/ID, '/', $A/DISCOUNTS/DISCOUNT[2]/YHL)", "FD02/8"},
                    {"concat($A/DISCOUNTS/DISCOUNT[3]/ID, '/', $A/DISCOUNTS/DISCOUNT[3]/YHL, '/', $A/DISCOUNTS/DISCOUNT[3]/SPXH)",
                     "FD01/4.5/M03"},
                    {"concat($A/DISCOUNTS/DISCOUNT[4]/ID, '/', $A/DISCOUNTS/DISCOUNT[4]/YHL)", "FD02/6"},
                });
}

TEST_F(SampleFormsRun, SupplierTypeKeepsItsAgentAndBrands)
{
    // No edits are passed, so whatever the checks find came through loading and confirming alone.
    const QString printed = run(QStringLiteral("D12"), kLot1, {});
    EXPECT_TRUE(printed.contains(QStringLiteral("agent DL001 \"LED路灯:明亮牌\nLED路灯:恒光牌\"\n"))) << printed.toStdString();
    expectPaths(QStringLiteral("//CONTENT[ID='N12']/POSTDATA/POST[BBH='%1']/XXNRS/XXNR/DLSMD").arg(kLot1),
                {{"count($A/DLSXX)", "1"}, {"string($A/DLSXX/ID)", "DL001"}, {"string($A/DLSXX/GHXXS/PPXH[2])", "TM02"}});
}

TEST_F(SampleFormsRun, HtmlFormFieldsSetByNameAreSavedAsOneRow)
{
    // Kind 23: text, textarea, select, radio, value list, number, identity card.
    const struct {
        const char *name, *id, *value;
    } fields[] = {
        {"C01", "F1", "示例照明科技有限公司"}, {"C02", "F2", "24小时到场"}, {"C03", "F3", "3年"},
        {"C04", "F4", "否"}, {"C05", "F5", "乙级"}, {"C06", "F6", "1280000.50"}, {"C07", "F7", "11010519491231002X"},
    };
    QStringList edits;
    // Each field becomes two arguments, for example "--field" and "1:C04=否". Values need UTF-8
    // decoding for their Chinese text; the names are plain ASCII.
    for (const auto& f : fields)
        edits << "--field" << QStringLiteral("1:%1=%2").arg(QLatin1String(f.name), QString::fromUtf8(f.value));
    const QString printed = run(QStringLiteral("D13"), kLot1, edits);
    EXPECT_TRUE(printed.contains(QStringLiteral("field 1:C04 = 否\n"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("save: true\n"))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("message:"))) << printed.toStdString();
    const QString row = QStringLiteral("//CONTENT[ID='N13']/POSTDATA/POST[BBH='%1']/XXNRS/XXNR[NRLB='23']/ROWDATA/ROW").arg(kLot1);
    // The first count covers the whole content, not just $A, so a row saved under another lot or
    // kind would fail too. Fields are set by name but looked up by id: C04 is stored as F4.
    std::vector<std::pair<QString, QString>> checks{{"count(//CONTENT[ID='N13']//ROW)", "1"}, {"count($A/CELL)", "7"},
                                                    {"string($A/CELL[ID='F4']/SJLX)", "R1"}};
    for (const auto& f : fields)
        checks.push_back({QStringLiteral("string($A/CELL[ID='%1']/ZDZ)").arg(QLatin1String(f.id)), QString::fromUtf8(f.value)});
    // Checked before the next run, which writes to the same out path.
    expectPaths(row, checks);

    // Kind 2 laid out as a page: the posted answer comes back with the new field.
    EXPECT_TRUE(run(QStringLiteral("D14"), {}, {"--field", "1:C12=99.5"}).contains(QStringLiteral("save: true\n")));
    // This run sets only C12, so the value in G1 shows that the earlier answer was kept, and the
    // count of 1 that no second row was added beside it.
    expectPaths(QStringLiteral("//CONTENT[ID='N14']/POSTDATA/POST[BBH='']/XXNRS/XXNR[NRLB='2']/ROWDATA/ROW"),
                {{"count($A)", "1"}, {"string($A/CELL[ID='G1']/ZDZ)", "示例照明科技有限公司"}, {"string($A/CELL[ID='G2']/ZDZ)", "99.5"}});
}

} // namespace
