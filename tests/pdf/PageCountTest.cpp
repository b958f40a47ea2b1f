/*
 * Compares the kit's page counts with qpdf's over sound, encrypted, damaged and missing files, and
 * checks how a GBK path is decoded. Each file goes through three counting functions that report
 * failure in different ways: two return 1, the third -1. The expected values are themselves held
 * against qpdf, so a wrong table entry fails too.
 */
#include "tests/pdf/PdfTestSupport.h"

#include "docgen/pdf/PDFUtils.h"

#include <QPainter>
#include <QPdfWriter>

using namespace docgen::pdf;
using namespace suite::test;

namespace {

class PageCount : public PdfTest {};

void makeQtPdf(const QString& path)
{
    QPdfWriter writer(path);
    // Declared after the writer, the painter is destroyed first and finishes the page while the
    // writer still exists.
    QPainter p(&writer);
    p.drawText(100, 100, QStringLiteral("one page"));
}

} // namespace

// Every count the kit gives agrees with qpdf's, and a file qpdf cannot read
// answers 1 with Count 0 (the cost workbench's form -1).
TEST_F(PageCount, AgreesWithQpdfOverEveryKindOfFile)
{
    SUITE_REQUIRE_TOOL("qpdf");
    const QString normal = make("normal.pdf", 3);
    const QString onePage = file("qt.pdf");
    makeQtPdf(onePage);
    const QString big = make("big.pdf", 2500);
    const QString ownerOnly = file("owner.pdf");
    // The user password is empty, so the file opens without asking; the next one has a user
    // password and cannot be counted.
    ASSERT_EQ(runTool("qpdf", {"--encrypt", "", "own", "256", "--", normal, ownerOnly}).exitCode, 0);
    const QString userPwd = file("user.pdf");
    ASSERT_EQ(runTool("qpdf", {"--encrypt", "usr", "own", "256", "--", normal, userPwd}).exitCode, 0);
    // A cross-reference offset that points nowhere: qpdf rebuilds the table.
    QByteArray bytes = readFile(onePage);
    const int at = bytes.lastIndexOf("startxref");
    ASSERT_GT(at, 0);
    bytes = bytes.left(at) + "startxref\n12\n%%EOF\n";
    const QString damaged = file("damaged.pdf");
    ASSERT_TRUE(writeFile(damaged, bytes));
    const QString notPdf = file("note.pdf");
    ASSERT_TRUE(writeFile(notPdf, "just some text\n"));
    const QString missing = file("missing.pdf");

    struct Case {
        QString path;
        int code;
        int count;
    };
    const std::vector<Case> cases = {
        {normal, 0, 3},  {onePage, 0, 1}, {big, 0, 2500}, {ownerOnly, 0, 3},
        {userPwd, 1, 0}, {damaged, 0, 1}, {notPdf, 1, 0}, {missing, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The odd starting value shows that the count is written on failure as well, where it must
        // become 0.
        int count = -7;
        EXPECT_EQ(QGetPdfPageCount(c.path, count), c.code);
        EXPECT_EQ(count, c.count);
        const int qpdf = qpdfPages(c.path);
        EXPECT_EQ(c.code == 0 ? c.count : -1, qpdf);

        int quarvel = -7;
        EXPECT_EQ(quarvel::QGetPdfPageCount(c.path, quarvel), c.code == 0 ? 0 : -1);

        prompter->clear();
        int da = -7;
        EXPECT_EQ(QGetPdfPageCount_DA(c.path, da), c.code);
        EXPECT_EQ(da, c.count);
        EXPECT_EQ(messages(), c.code == 0 ? QStringList()
                                          : QStringList{"QGetPdfPageCount_DA方法不能打开PDF文件！"});
    }
}

TEST(GbkPath, SingleBytePathsDecodeToTheSameFile)
{
    // Each Chinese character takes two bytes: CD B6 is 投 and B1 EA is 标.
    EXPECT_EQ(gbkPath(QByteArray("/tmp/\xcd\xb6\xb1\xea.pdf")), QStringLiteral("/tmp/投标.pdf"));
}
