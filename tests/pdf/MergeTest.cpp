/*
 * Checks the kit's own merges, made without an outside library or merge program: the list
 * routines, the two-file routine and the progress text shown meanwhile. Small PDFs whose pages
 * carry their file's name and page number go in, and outside tools read back order, count and
 * document information. Failures are brought about by bad inputs, by a hook that alters the merged
 * document before it is written, and by a simulated write error. The hook and the write error stay
 * set until cleared, so they must be reset after use.
 */
#include "tests/pdf/PdfTestSupport.h"

#include "docgen/pdf/MakePdfLibrary.h"
#include "docgen/pdf/PDFUtils.h"
#include "docgen/pdf/QpdfFile.h"

#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>

using namespace docgen::pdf;
using namespace suite::test;

namespace {

class Merge : public PdfTest {
protected:
    void TearDown() override
    {
        // An empty function removes the hook. Left in place, it would drop a page from list merges
        // in later tests.
        testseam::setBeforeListWrite({});
        PdfTest::TearDown();
    }
};

// What pdfinfo shows for a document-information entry; "<absent>" when it
// shows none.
QString infoEntry(const QString& path, const QString& key)
{
    // An entry that is there but blank gives an empty string, which the caller can tell from one
    // that is not listed.
    const QString out = QString::fromUtf8(runTool("pdfinfo", {path}).out);
    for (const QString& line : out.split('\n'))
        if (line.startsWith(key + ":"))
            return line.mid(key.size() + 1).trimmed();
    return QStringLiteral("<absent>");
}

} // namespace

TEST_F(Merge, ListMergeKeepsOrderCountAndKitInformation)
{
    SUITE_REQUIRE_TOOL("qpdf");
    SUITE_REQUIRE_TOOL("pdftotext");
    SUITE_REQUIRE_TOOL("pdfinfo");
    const QStringList inputs{make("A.pdf", 2), make("B.pdf", 1), make("C.pdf", 3)};
    const QString out = file("out.pdf");
    std::vector<int> progress;
    int pages = -7;
    ASSERT_EQ(MergePdfFileList(inputs, out, pages, [&](int p) { progress.push_back(p); }), 0);
    EXPECT_EQ(pages, -7);   // this route leaves Pages alone
    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(runTool("qpdf", {"--check", out}).exitCode, 0);
    EXPECT_EQ(qpdfPages(out), 6);
    const QStringList expected{"A-p1", "A-p2", "B-p1", "C-p1", "C-p2", "C-p3"};
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(pageText(out, k), expected[k - 1]) << k;
    EXPECT_EQ(infoEntry(out, "Producer"), "vel.MakePdf");
    // The entries are expected to be present and blank, so "<absent>" would fail here.
    for (const char* key : {"Title", "Subject", "Keywords", "Author", "Creator"})
        EXPECT_EQ(infoEntry(out, key), "") << key;
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(Merge, ListRoutesOfOneAndNoFile)
{
    SUITE_REQUIRE_TOOL("cmp");
    const QString a = make("A.pdf", 2);
    const QString out = file("out.pdf");
    // The older content shows that the copy replaces an existing file and does not fail on it.
    ASSERT_TRUE(writeFile(out, "an older file"));
    int pages = 0;
    // One file is copied over OutFile, not merged, by both list routines.
    EXPECT_EQ(MergePdfFileList({a}, out, pages), 0);
    EXPECT_EQ(runTool("cmp", {a, out}).exitCode, 0);
    ASSERT_TRUE(writeFile(out, "an older file"));
    MakePdfLibrary lib(scratch.path());   // no library there: the kit merges
    EXPECT_EQ(MergePdfFiles(&lib, {a}, out, pages), 0);
    EXPECT_EQ(runTool("cmp", {a, out}).exitCode, 0);

    // An empty list is refused with 1 but, unlike the failures in the next test, shows no message.
    EXPECT_EQ(MergePdfFileList({}, out, pages), 1);
    EXPECT_EQ(MergePdfFiles(&lib, {}, out, pages), 1);
    EXPECT_EQ(messages(), QStringList());
}

TEST_F(Merge, ListFailuresShowTheirMessages)
{
    const QString a = make("A.pdf", 2);
    const QString empty = make("E.pdf", 0);
    const QString notPdf = file("N.pdf");
    ASSERT_TRUE(writeFile(notPdf, "no pdf"));
    struct Case {
        const char* what;
        QStringList inputs;
        bool dropPage;
        QString message;
    };
    const std::vector<Case> cases = {
        {"input without pages", {a, empty}, false, "取PDF文件页码出错，文件为空！"},
        {"merge comes out short", {a, a}, true, "合并后的文件页码不对！"},
        {"input not a PDF", {a, notPdf}, false, "合并PDF文件列表出错！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompter->clear();
        // Merging the two-page file with itself should give 4 pages; the hook removes the last
        // one, so the count finds 3 and the merge is refused. The other cases install an empty
        // function, which also clears the hook of the case before.
        testseam::setBeforeListWrite(c.dropPage ? std::function<void(QPDF&)>([](QPDF& pdf) {
            pdf.removePage(pdf.getAllPages().back());
        })
                                                : std::function<void(QPDF&)>());
        int pages = 0;
        EXPECT_EQ(MergePdfFileList(c.inputs, file("out.pdf"), pages), 1);
        EXPECT_EQ(messages(), QStringList{c.message});
        EXPECT_EQ(prompter->shown().back().caption, "错误");
    }
}

TEST_F(Merge, TwoFilesMergeOrFailWithoutTouchingOutFile)
{
    SUITE_REQUIRE_TOOL("qpdf");
    SUITE_REQUIRE_TOOL("cmp");
    const QString a = make("A.pdf", 2);
    const QString b = make("B.pdf", 3);
    const QString out = file("out.pdf");
    int pages = 0;
    ASSERT_EQ(MergeTwoPdfFiles(a, b, out, pages), 0);
    EXPECT_EQ(pages, 5);
    EXPECT_EQ(qpdfPages(out), 5);
    // The first file has two pages, so page 3 is the first of the second file.
    EXPECT_EQ(pageText(out, 3), "B-p1");

    const QString before = file("before.pdf");
    ASSERT_TRUE(QFile::copy(out, before));
    // The output from the good merge is still in place and has to survive this failure and the
    // next unchanged.
    EXPECT_EQ(MergeTwoPdfFiles(a, file("missing.pdf"), out, pages), 1);
    // A write that fails midway leaves the old OutFile and no stray file.
    platform::filefault::arm(1);
    EXPECT_EQ(MergeTwoPdfFiles(a, b, out, pages), 1);
    platform::filefault::arm(0);
    EXPECT_EQ(runTool("cmp", {before, out}).exitCode, 0);
    // The four are A.pdf, B.pdf, out.pdf and before.pdf; a temporary file left by the failed write
    // would make five.
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::Files).size(), 4);
}

TEST(WaitProgressText, ShowsAtMostTenTimesASecondAndAlwaysTheEnd)
{
    qint64 now = 1000;
    QStringList shown;
    // The clock is passed in, so the test sets the time itself. After the text at 1000, 1050 is
    // too early. At 1110, 110 ms have passed since the last text shown, though only 60 since the
    // skipped call, so 30 % appears. At 1111 only the final 100 % gets through.
    WaitProgress progress([&](const QString& t) { shown << t; }, [&] { return now; });
    progress(10);
    now += 50;
    progress(20);   // too soon
    now += 60;
    progress(30);
    now += 1;
    progress(100);   // the end is always shown
    EXPECT_EQ(shown, (QStringList{"当前进度：10 %", "当前进度：30 %", "当前进度：100 %"}));
}
