/*
 * Runs SplitEncryptPdfFiles over a list of names and a table of part texts, both changed in place,
 * with the PDFs found in the given folder as name plus ".pdf". A file above the page limit is cut
 * into "_1", "_2" and so on, and mode 0 then protects the results while mode 2 only splits.
 * Success is 0, and most failures here answer 1, but a part that cannot be protected ends the run
 * with SilentAbort. The lists change only on success, so a caller can still rely on them after a
 * failure.
 */
#include "tests/pdf/PdfTestSupport.h"

#include "docgen/pdf/PDFUtils.h"
#include "docgen/pdf/RunTempScope.h"
#include "docgen/pdf/SplitEncrypt.h"

#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>

using namespace docgen::pdf;
using namespace suite::test;

namespace {

const QString kPassword = QStringLiteral("pqvh7358@kmrt");

class Split : public PdfTest {
protected:
    // The slash at the end matters, as file names are appended to this directly.
    QString out() const { return scratch.path() + "/"; }
    QString pdf(const QString& name) const { return out() + name + ".pdf"; }
    NamedTexts parts(const std::vector<std::pair<QString, QString>>& items)
    {
        NamedTexts t;
        for (const auto& [k, v] : items)
            t.add(k, v);
        return t;
    }
    // Revision 2 is what encryptPDFFile writes; qpdf prints no such line for a file without
    // encryption.
    bool isProtected(const QString& name) { return encryptionOf(pdf(name)).contains("R = 2"); }
};

} // namespace

// Both bounds are included: 10 and 100000 are kept. A value outside is not moved to the nearer
// bound but replaced, so 9 and 100001 both become 8000.
TEST(SplitLimit, OutsideTenToOneHundredThousandIsEightThousand)
{
    const std::vector<std::pair<int, int>> cases = {{5, 8000},         {9, 8000},   {10, 10},   {10000, 10000},
                                                    {100000, 100000}, {100001, 8000}, {200000, 8000}, {-1, 8000}};
    for (const auto& [given, used] : cases)
        EXPECT_EQ(effectivePageLimit(given), used) << given;
}

// 20001 pages at 10000 make parts of 10000, 10000 and 1, so the last page must get a part of its
// own. The parts take the place of "n" in the list, before "m", and the texts follow the same
// order.
TEST_F(Split, TwentyThousandAndOnePagesAtTenThousand)
{
    SUITE_REQUIRE_TOOL("qpdf");
    SUITE_REQUIRE_TOOL("pdftotext");
    make("n.pdf", 20001);
    make("m.pdf", 4);
    QStringList names{"n", "m"};
    NamedTexts texts = parts({{"n", "12|报价部分"}, {"m", "4|非报价部分"}});
    ASSERT_EQ(SplitEncryptPdfFiles(names, texts, 10000, kPassword, 0, out()), 0);
    EXPECT_EQ(names, (QStringList{"n_1", "n_2", "n_3", "m"}));
    EXPECT_EQ(texts.keys(), names);
    EXPECT_EQ(texts.value("n_1"), "12|报价部分_1");
    EXPECT_EQ(texts.value("n_3"), "12|报价部分_3");
    EXPECT_EQ(texts.value("m"), "4|非报价部分");

    struct Part {
        QString name;
        int pages;
        QString first, last;
    };
    // Part k starts at page (k - 1) * 10000 + 1, so n_2 runs from 10001 to 20000. Checking the
    // first and last page of each part shows any page lost, doubled or moved at a cut.
    for (const Part& p : {Part{"n_1", 10000, "n-p1", "n-p10000"}, Part{"n_2", 10000, "n-p10001", "n-p20000"},
                          Part{"n_3", 1, "n-p20001", "n-p20001"}, Part{"m", 4, "m-p1", "m-p4"}}) {
        SCOPED_TRACE(p.name.toStdString());
        EXPECT_EQ(qpdfPages(pdf(p.name)), p.pages);
        EXPECT_EQ(pageText(pdf(p.name), 1), p.first);
        EXPECT_EQ(pageText(pdf(p.name), p.pages), p.last);
        EXPECT_TRUE(isProtected(p.name));
        EXPECT_EQ(runTool("qpdf", {"--check", pdf(p.name)}).exitCode, 0);
    }
    EXPECT_EQ(qpdfPages(pdf("n")), 20001);   // the long file stays
    EXPECT_EQ(messages(), QStringList());
}

// With a limit of 10, 25 pages give parts of 10, 10 and 5, while a file of exactly 10 is not
// split. A password is passed, but mode 2 does not use it.
TEST_F(Split, SplitOnlyModeProtectsNothing)
{
    SUITE_REQUIRE_TOOL("qpdf");
    SUITE_REQUIRE_TOOL("cmp");
    make("n.pdf", 25);
    make("m.pdf", 10);
    QFile::copy(pdf("m"), file("m.copy"));
    QStringList names{"n", "m"};
    NamedTexts texts = parts({{"n", "13|暗标部分"}});
    ASSERT_EQ(SplitEncryptPdfFiles(names, texts, 10, kPassword, 2, out()), 0);
    EXPECT_EQ(names, (QStringList{"n_1", "n_2", "n_3", "m"}));
    EXPECT_EQ(texts.value("n_3"), "13|暗标部分_3");
    EXPECT_EQ(texts.value("m"), "");   // no part text: the parts get "_k", the file ""
    EXPECT_EQ(qpdfPages(pdf("n_3")), 5);
    for (const QString& n : names)
        EXPECT_FALSE(isProtected(n)) << n.toStdString();
    EXPECT_EQ(runTool("cmp", {file("m.copy"), pdf("m")}).exitCode, 0);   // exactly at the limit: untouched
}

// A missing file gives the answer 1 but does not stop the work on the others: "gone" comes before
// "long", and "long" is split all the same. Even then the new names stay out of the lists.
TEST_F(Split, MissingFilesLeaveTheListsAsTheyWere)
{
    make("short.pdf", 3);
    make("long.pdf", 20);
    struct Case {
        const char* what;
        QStringList names;
    };
    for (const Case& c : {Case{"nothing to split", {"short", "gone"}}, Case{"split in two", {"gone", "long"}}}) {
        SCOPED_TRACE(c.what);
        QStringList names = c.names;
        NamedTexts texts = parts({{c.names[0], "4|a"}, {c.names[1], "12|b"}});
        // The function changes the table it is given, so the comparison needs a copy from before
        // the call.
        const NamedTexts before = texts;
        EXPECT_EQ(SplitEncryptPdfFiles(names, texts, 10, QString(), 2, out()), 1);
        EXPECT_EQ(names, c.names);
        EXPECT_TRUE(texts == before);
    }
    EXPECT_TRUE(QFile::exists(pdf("long_2")));   // the parts exist all the same
}

// How a failed write is reported depends on the file: for a short one the call answers 1, for the
// parts of a split one it shows a message and throws.
TEST_F(Split, FailuresAnswerOneOrAbortAndKeepTheOriginal)
{
    SUITE_REQUIRE_TOOL("cmp");
    make("short.pdf", 3);
    QFile::copy(pdf("short"), file("short.copy"));
    QStringList names{"short"};
    NamedTexts texts = parts({{"short", "4|非报价部分"}});
    // The protected copy cannot be written: the original stays byte for
    // byte and the caller is told.
    platform::filefault::arm(1);
    EXPECT_EQ(SplitEncryptPdfFiles(names, texts, 10, kPassword, 0, out()), 1);
    platform::filefault::arm(0);
    EXPECT_EQ(runTool("cmp", {file("short.copy"), pdf("short")}).exitCode, 0);
    EXPECT_EQ(names, QStringList{"short"});

    // 30 pages at 10 make three parts, so this run protects parts and not a whole file. The name
    // list must still hold "long" when the exception arrives.
    make("long.pdf", 30);
    names = {"long"};
    platform::filefault::arm(2);
    EXPECT_THROW(SplitEncryptPdfFiles(names, texts, 10, kPassword, 0, out()), SilentAbort);
    platform::filefault::arm(0);
    EXPECT_EQ(messages(), QStringList{"加密分割后的文件失败！请重新导出！"});
    EXPECT_EQ(names, QStringList{"long"});

    struct Bad {
        QString name;
        QString message;
    };
    make("empty.pdf", 0);
    writeFile(pdf("text"), "no pdf here");
    // Both files exist, but one has no pages and the other is no PDF; each has its own message and
    // the answer 1.
    for (const Bad& b : {Bad{"empty", "取PDF文件页码出错，文件为空！"}, Bad{"text", "不能打开PDF文件！"}}) {
        // The prompter keeps collecting messages, so without clearing it the exact comparison
        // would also see those of earlier runs.
        prompter->clear();
        names = {b.name};
        EXPECT_EQ(SplitEncryptPdfFiles(names, texts, 10, kPassword, 0, out()), 1);
        EXPECT_EQ(messages(), QStringList{b.message});
    }
}
