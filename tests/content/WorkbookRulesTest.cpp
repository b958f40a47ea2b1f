// The whole-bid check's answer for a filled workbook: the first sheet whose
// quote column carries its header, the per-row tests against the column
// rules, on workbooks written from the tables below.

#include "content/PricedBillChecks.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WorkbookBuilder.h"

#include <QFileInfo>

#include <QFile>

#include <gtest/gtest.h>

using suite::test::Cv;

namespace {

// Builds the rules that filledWorkbook's second sheet is laid out for. The defaults match its
// headers, so a case passes a different nameHeader or quoteHeader to make one lookup miss.
content::checks::SheetRules rules(const QString& nameHeader = QStringLiteral("名称"),
                                  const QString& quoteHeader = QStringLiteral("报价"))
{
    content::checks::SheetRules r;
    // Counted from 1: the header 报价 stands in the third cell of the sheet's first row.
    r.quoteColumn = 3;
    r.quoteHeader = quoteHeader;
    r.quoteCD = QStringLiteral("8");
    r.quoteXSW = QStringLiteral("2");
    // Each entry runs from the column's number through its header, CD (greatest length) and C or N
    // for text or number, to XSW (greatest count of decimals). Tests change entries by index, so
    // 名称 must stay at 0 and 数量 at 1.
    r.columns = {{QStringLiteral("1"), nameHeader, QStringLiteral("10"), QStringLiteral("C"), QString()},
                 {QStringLiteral("2"), QStringLiteral("数量"), QStringLiteral("5"), QStringLiteral("N"), QStringLiteral("2")}};
    return r;
}

// Writes the workbook that every test here reads. Expected findings name rows by their place in
// the second table, header included as row 1, so inserting or moving a row shifts every expected
// text after it. A failed write is recorded by EXPECT_TRUE, but the path is still returned.
QString filledWorkbook(const QString& file)
{
    suite::test::WorkbookBuilder b;
    // A first sheet without the quote header makes the check look further than sheet one.
    b.sheet(QStringLiteral("说明")).rows({{"投标报价说明"}});
    // A Chinese character counts as two towards the length: five make 10 and fit the limit of 10,
    // six make 12 and fail in row 3. Row 5 holds a formula, row 6 three decimals, row 7 six digits
    // against five, row 8 a comma in a number, row 9 no name. The blank rows 4 and 12 give no
    // finding, and neither do the quotes "-" in row 10 and "12." in row 11.
    b.sheet(QStringLiteral("报价表"))
        .rows({{"名称", "数量", "报价"},
               {"五个汉字啊", 10, 100},
               {"六个汉字啊啊", 10, 100},
               {Cv(), Cv(), Cv()},
               {"a", 1, Cv::formula("1+1", 2)},
               {"a", 1, 1.234},
               {"a", 123456, 5},
               {"a", "1,5", 5},
               {Cv(), 1, 5},
               {"a", 1, "-"},
               {"a", 1, "12."},
               {Cv(), Cv(), Cv()}});
    EXPECT_TRUE(b.write(file));
    return file;
}

// Joins each finding into one string, nr before the bar and SM after it, so a whole result
// compares with a plain list. A finding without SM ends in the bar, as the one for the missing
// name in row 9 does.
QStringList lines(const std::vector<content::checks::IBillChecks::Finding>& findings)
{
    QStringList out;
    for (const auto& f : findings)
        out << f.nr + u'|' + f.SM;
    return out;
}

} // namespace

// Compares complete lists, so an extra finding, a lost one or a changed order fails the test just
// as a wrong text does.
TEST(WorkbookRules, RowsAgainstTheColumnRules)
{
    suite::test::ScratchDir dir;
    const QString book = filledWorkbook(dir.file(QStringLiteral("filled.xlsx")));
    // Rows 7 and 8 break the same 数量 limits, 5 long with 2 decimals, and so share this text.
    const QString numberSM = QStringLiteral("请输入长度不大于5位，且小数位不大于2位的数据！");
    struct Case {
        const char* name;
        content::checks::SheetRules rules;
        QStringList expected;
    } cases[] = {
        {"every rule",
         rules(),
         {QStringLiteral("第3行\"名称\"列内容输入有误|请输入长度不大于10位的内容！"),
          QStringLiteral("第5行\"报价\"列内有计算公式|不能输入公式"),
          QStringLiteral("第6行\"报价\"列内容输入有误|请输入长度不大于8位，且小数位不大于2位的数据！"),
          QStringLiteral("第7行\"数量\"列内容输入有误|") + numberSM,
          QStringLiteral("第8行\"数量\"列内容输入有误|") + numberSM,
          QStringLiteral("第9行\"名称\"列内容缺录|")}},
        {"a renamed header skips its column",
         rules(QStringLiteral("品名")),
         {QStringLiteral("第5行\"报价\"列内有计算公式|不能输入公式"),
          QStringLiteral("第6行\"报价\"列内容输入有误|请输入长度不大于8位，且小数位不大于2位的数据！"),
          QStringLiteral("第7行\"数量\"列内容输入有误|") + numberSM,
          QStringLiteral("第8行\"数量\"列内容输入有误|") + numberSM}},
        {"no sheet with the quote header", rules(QStringLiteral("名称"), QStringLiteral("价格")), {}},
        {"no decimals allowed: whole numbers fit",
         [] {
             // Changes only the 数量 decimals. The whole numbers 10 and 1 must still pass with 0
             // decimals allowed; rows 7 and 8 fail as before, now with 0 in their text.
             content::checks::SheetRules r = rules();
             r.columns[1].XSW = QStringLiteral("0");
             return r;
         }(),
         {QStringLiteral("第3行\"名称\"列内容输入有误|请输入长度不大于10位的内容！"),
          QStringLiteral("第5行\"报价\"列内有计算公式|不能输入公式"),
          QStringLiteral("第6行\"报价\"列内容输入有误|请输入长度不大于8位，且小数位不大于2位的数据！"),
          QStringLiteral("第7行\"数量\"列内容输入有误|请输入长度不大于5位，且小数位不大于0位的数据！"),
          QStringLiteral("第8行\"数量\"列内容输入有误|请输入长度不大于5位，且小数位不大于0位的数据！"),
          QStringLiteral("第9行\"名称\"列内容缺录|")}},
    };
    // The same with the workbook read ahead.
    for (const bool ahead : {false, true}) {
        // A new object for each mode keeps the plain run free of anything read ahead. The cases
        // within a mode share it, so the rules of one case must not affect the findings of the
        // next.
        content::TPricedBillChecks checks;
        if (ahead)
            checks.willCheck({}, {book});
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (ahead ? ", read ahead" : ""));
            std::vector<content::checks::IBillChecks::Finding> findings;
            // The result tells whether the workbook could be checked, not whether it passed: it is
            // true with six findings and also when no sheet carries the quote header.
            EXPECT_TRUE(checks.checkWorkbook(book, c.rules, true, findings));
            EXPECT_EQ(lines(findings), c.expected);
        }
    }
}

// Separates two kinds of trouble: unusable rules still return true and are reported as findings,
// while a workbook that cannot be read returns false and adds no finding.
TEST(WorkbookRules, SettingsAndUnreadableWorkbooks)
{
    suite::test::ScratchDir dir;
    const QString book = filledWorkbook(dir.file(QStringLiteral("filled.xlsx")));
    content::TPricedBillChecks checks;
    content::checks::SheetRules r = rules();
    // A decimals setting that is not a number and an empty length, in two different columns.
    r.columns[1].XSW = QStringLiteral("x");
    r.columns[0].CD = QStringLiteral("");
    // The flag decides whether the finding that names the tender file (招标文件) appears; the general
    // settings finding comes with either value.
    for (bool lot : {true, false}) {
        std::vector<content::checks::IBillChecks::Finding> findings;
        EXPECT_TRUE(checks.checkWorkbook(book, r, lot, findings));
        const QStringList got = lines(findings);
        EXPECT_TRUE(got.contains(QStringLiteral("校验信息设置有误|")));
        EXPECT_EQ(got.contains(QStringLiteral("招标文件校验信息设置有误|")), lot);
    }
    const QString damaged = dir.file(QStringLiteral("damaged.xlsx"));
    suite::test::writeFile(damaged, QByteArray("PK\x03\x04 not a workbook", 22));
    std::vector<content::checks::IBillChecks::Finding> findings;
    EXPECT_FALSE(checks.checkWorkbook(damaged, rules(), true, findings));
    // Read ahead, or read by an earlier check of the run, then replaced by a
    // damaged one: the damage counts.
    for (const bool ahead : {true, false}) {
        SCOPED_TRACE(ahead ? "read ahead" : "read before");
        content::TPricedBillChecks run;
        const QString changing = filledWorkbook(dir.file(ahead ? QStringLiteral("changing.xlsx") : QStringLiteral("changed.xlsx")));
        if (ahead) {
            run.willCheck({}, {changing, damaged});
            EXPECT_FALSE(run.checkWorkbook(damaged, rules(), true, findings));
        } else {
            std::vector<content::checks::IBillChecks::Finding> before;
            EXPECT_TRUE(run.checkWorkbook(changing, rules(), true, before));
            // Six is the full count for the default rules, which shows that the good workbook
            // really was read before it is replaced.
            EXPECT_EQ(before.size(), 6u);
        }
        // QFile::copy does not overwrite an existing file, so the good workbook has to go first.
        // Both steps are ASSERTs because the check below means nothing if the good file is still
        // there.
        ASSERT_TRUE(QFile::remove(changing));
        ASSERT_TRUE(QFile::copy(damaged, changing));
        EXPECT_FALSE(run.checkWorkbook(changing, rules(), true, findings));
    }
    EXPECT_FALSE(checks.checkWorkbook(dir.file(QStringLiteral("missing.xlsx")), rules(), true, findings));
    // The same vector went through every failing call above, so this one line covers them all.
    EXPECT_TRUE(findings.empty());
}

// Converts the common workbook to .xls and checks that one, to show that the older format leads to
// the same findings.
TEST(WorkbookRules, XlsWorkbookGoesThroughTheOffice)
{
    // The office is looked for first; Python is started only if it exists, to see whether the uno
    // module can be imported.
    if (!suite::test::haveTool(QStringLiteral("soffice"))
        || suite::test::runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import uno")}).exitCode != 0)
        SUITE_MISSING_PIECE("soffice or python3-uno not installed");
    suite::test::ScratchDir dir;
    const QString book = filledWorkbook(dir.file(QStringLiteral("filled.xlsx")));
    // The outside office writes the .xls; a profile of its own.
    const auto r = suite::test::runTool(
        QStringLiteral("soffice"),
        {QStringLiteral("-env:UserInstallation=file://") + dir.file(QStringLiteral("profile")), QStringLiteral("--headless"),
         QStringLiteral("--convert-to"), QStringLiteral("xls"), QStringLiteral("--outdir"), dir.path(), book},
        {}, 240000);
    // The office names its output after the source file, with the new extension, in the folder
    // given by --outdir.
    const QString xls = dir.file(QStringLiteral("filled.xls"));
    // The file's existence decides whether the conversion worked; the tool's error text is shown
    // if it is missing.
    ASSERT_TRUE(QFileInfo::exists(xls)) << r.err.toStdString();
    content::TPricedBillChecks checks;
    std::vector<content::checks::IBillChecks::Finding> findings;
    ASSERT_TRUE(checks.checkWorkbook(xls, rules(), true, findings));
    // Only two findings are looked for, not the whole list: the formula must still be a formula
    // after the conversion, and the text length must still count the same way.
    const QStringList got = lines(findings);
    EXPECT_TRUE(got.contains(QStringLiteral("第5行\"报价\"列内有计算公式|不能输入公式"))) << got.join(u'\n').toStdString();
    EXPECT_TRUE(got.contains(QStringLiteral("第3行\"名称\"列内容输入有误|请输入长度不大于10位的内容！")));
}
