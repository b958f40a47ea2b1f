// Jobs of the outside PDF merge tool: exact bytes against a hand-written
// golden file, the bookmark tree, and the private job file.

#include "model/sheets/MergeJob.h"

#include "model/XmlBinding.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace model::sheets;
using namespace model::MergePdfInfo;
using namespace suite::test;

namespace {

// A packageOrdinal above 0 also sets isPackage, so a test cannot build an entry whose flag and
// ordinal disagree. Leaving it out gives an ordinary entry, numbered by number.
OutlineEntry entry(int level, const QString& title, int number, int page, int packageOrdinal = 0)
{
    OutlineEntry e;
    e.level = level;
    e.title = title;
    e.number = number;
    e.firstPage = page;
    e.isPackage = packageOrdinal > 0;
    e.packageOrdinal = packageOrdinal;
    return e;
}

// Fixed values for the golden comparison: a change to a path, the watermark, the skip count, the
// password or jym also needs a change to sheets/final-merge-job.xml. The files mix Windows and
// Unix paths on purpose. Passing nullopt means no outline at all.
FinalMergeSettings finalSettings(std::optional<std::vector<OutlineEntry>> outline)
{
    FinalMergeSettings s;
    s.files = {"C:\\bid\\pdfoutput\\cover.pdf", "C:\\bid\\pdfoutput\\part1.pdf", "/tmp/work/part2.pdf"};
    s.outFile = "C:\\bid\\pdfoutput\\投标文件.pdf";
    s.waterMark = "仅供投标使用";
    s.skipPages = 2;
    s.password = "Secret#1";
    s.jym = "0F8E5D3C2B1A49788766554433221100";
    s.outline = std::move(outline);
    return s;
}

// Names of the bookmarks as an indented outline, for readable comparisons.
QString tree(const IXMLPdfUtil& job)
{
    // Each bookmark becomes one line of name@page, indented two spaces per depth, so a child of a
    // top-level entry reads "  （一）B@1". A missing attribute shows as "?" and so fails the
    // comparison visibly.
    QString out;
    // A std::function because the lambda calls itself for the children; an auto variable could not
    // be named inside its own initializer.
    std::function<void(const xmlbind::IXMLNode&, int)> walk = [&](const xmlbind::IXMLNode& n, int depth) {
        for (const auto& c : n->childElements()) {
            out += QString(depth * 2, ' ') + c->findAttribute("name").value_or("?") + "@" +
                   c->findAttribute("pageNo").value_or("?") + "\n";
            walk(c, depth + 1);
        }
    };
    walk(job->bookmarks(), 0);
    return out;
}

// These nine entries belong to the golden file and to the bookmark count in
// PrivateFileRemovedAfterUse: add or drop one and both must follow. They cover skipped levels, a
// subpackage, a character that XML must escape and a chapter number past the last Chinese one.
std::vector<OutlineEntry> goldenOutline()
{
    return {
        entry(0, "投标函", 1, 0),
        entry(1, "法定代表人身份证明", 1, 2),
        entry(2, "附件", 1, 3),
        entry(0, "商务部分", 2, 5),
        entry(2, "报价表", 1, 6),           // follows a new chapter directly
        entry(1, "第二包", 1, 8, 2),         // subpackage entry
        entry(3, "细项", 4, 9),
        entry(0, "附录&说明", 35, 12),       // beyond the chapter numbers
        entry(1, "说明", 12, 13),
    };
}

} // namespace

TEST(MergeJob, FinalMergeMatchesHandWrittenFile)
{
    const IXMLPdfUtil job = newFinalMergeJob(finalSettings(goldenOutline()));
    // Compares bytes, not parsed XML, so attribute order, spacing and line ends count as well.
    EXPECT_EQ(mergeJobBytes(job), readFile(fixturePath("sheets/final-merge-job.xml")));
}

TEST(MergeJob, TwoFileMergeOfWindowsPaths)
{
    const IXMLPdfUtil job = newTwoFileMergeJob("C:\\a\\first.pdf", "D:\\b c\\second.pdf", "C:\\out\\m.pdf");
    // Backslashes turn into forward slashes in outFile and in both filePath elements. Attributes
    // without a value are still written, as empty text.
    EXPECT_EQ(QString::fromUtf8(mergeJobBytes(job)),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
              "<PdfUtil outFile=\"C:/out/m.pdf\" waterMark=\"\" pageNo=\"\" skipPages=\"0\" PWD=\"\" JYM=\"\" "
              "Author=\"\" Title=\"\" Subject=\"\" Creator=\"\" Producer=\"vel.mergepdf\">"
              "<bookmarks/><MergeFiles><filePath>C:/a/first.pdf</filePath>"
              "<filePath>D:/b c/second.pdf</filePath></MergeFiles></PdfUtil>");
    EXPECT_EQ(job->MergeFiles()->Item(1), "D:/b c/second.pdf");
}

TEST(MergeJob, ListAndFinalMergesWithoutInputsOrOutline)
{
    const IXMLPdfUtil empty = newListMergeJob({}, "/o.pdf");
    // With no inputs the MergeFiles element is left out altogether, while the empty bookmarks
    // element stays.
    EXPECT_FALSE(empty->findChild("MergeFiles"));
    EXPECT_TRUE(empty->findChild("bookmarks"));

    FinalMergeSettings s = finalSettings(std::nullopt);
    // Clearing the password must leave PWD in place as an empty attribute, not remove it.
    s.password.clear();
    const IXMLPdfUtil job = newFinalMergeJob(s);
    EXPECT_EQ(job->bookmarks()->Count(), 0);   // not even cover and contents
    const QString xml = job->xml();
    EXPECT_TRUE(xml.contains(" PWD=\"\" ")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<bookmarks/><MergeFiles>")) << xml.toStdString();
}

TEST(MergeJob, BookmarkNesting)
{
    struct Case {
        const char* what;
        std::vector<OutlineEntry> outline;
        QString expected;   // below 封面@0 and 目录@1
    };
    // An entry goes under the nearest earlier entry of a lower level, but a new chapter closes
    // what was open before it. In the second case D (level 2) follows C (level 0), so it lands
    // under C and not under B, the last level-1 entry. In the last case 60 and 61 both count as 50
    // and become siblings; without that limit "deeper" would sit under "deep".
    const std::vector<Case> cases = {
        {"first entry at level 1 is top-level",
         {entry(1, "甲", 1, 0), entry(0, "乙", 1, 4)},
         "（一）甲@0\n一、乙@4\n"},
        {"level 2 after a new chapter goes under that chapter",
         {entry(0, "A", 1, 0), entry(1, "B", 1, 1), entry(0, "C", 2, 2), entry(2, "D", 1, 3)},
         "一、A@0\n  （一）B@1\n二、C@2\n  1.D@3\n"},
        {"level 2 with nothing above it is top-level",
         {entry(2, "X", 7, 0)},
         "7.X@0\n"},
        {"a later level-1 entry takes the following deeper ones",
         {entry(0, "A", 1, 0), entry(1, "B", 1, 1), entry(2, "b1", 1, 2), entry(1, "C", 2, 3), entry(2, "c1", 1, 4)},
         "一、A@0\n  （一）B@1\n    1.b1@2\n  （二）C@3\n    1.c1@4\n"},
        {"subpackage entries show their ordinal",
         {entry(0, "A", 1, 0), entry(1, "包", 1, 1, 3), entry(2, "子", 2, 2, 3)},
         "一、A@0\n  3.包@1\n    3.子@2\n"},
        {"entries beyond level 50 nest as level 50",
         {entry(0, "A", 1, 0), entry(60, "deep", 1, 1), entry(61, "deeper", 2, 2)},
         "一、A@0\n  1.deep@1\n  2.deeper@2\n"},
    };
    for (const Case& c : cases) {
        FinalMergeSettings s = finalSettings(c.outline);
        // The cover and contents bookmarks come first, at pages 0 and 1. Entry pages are written
        // as given: skipPages is 2 here, yet an entry with firstPage 0 still shows @0.
        EXPECT_EQ(tree(newFinalMergeJob(s)), "封面@0\n目录@1\n" + c.expected) << c.what;
    }
}

TEST(MergeJob, ChineseNumbers)
{
    // Chapter numbers run from 1 to 34; 0 and 35 lie just outside and give empty text instead of
    // an error.
    const std::vector<std::pair<int, const char*>> chapters = {
        {0, ""}, {1, "一、"}, {10, "十、"}, {11, "十一、"}, {20, "二十、"}, {34, "三十四、"}, {35, ""}};
    for (const auto& [n, text] : chapters) EXPECT_EQ(chineseChapterNumber(n), QString::fromUtf8(text)) << n;
    // Bracket numbers reach 36, two further than the chapter numbers.
    const std::vector<std::pair<int, const char*>> brackets = {
        {0, ""}, {1, "（一）"}, {19, "（十九）"}, {36, "（三十六）"}, {37, ""}};
    for (const auto& [n, text] : brackets) EXPECT_EQ(chineseBracketNumber(n), QString::fromUtf8(text)) << n;
    // A number out of range leaves the bare title, with no stray punctuation in front.
    EXPECT_EQ(bookmarkName(entry(0, "标题", 35, 0)), "标题");
    EXPECT_EQ(bookmarkName(entry(1, "标题", 37, 0)), "标题");
    // Titles with numbers of their own keep them alone; a lot keeps its ordinal.
    EXPECT_EQ(bookmarkName(entry(0, "第一章 投标函", 1, 0)), "第一章 投标函");
    EXPECT_EQ(bookmarkName(entry(1, "一、投标函", 1, 0)), "一、投标函");
    EXPECT_EQ(bookmarkName(entry(2, "3.人员", 1, 0)), "3.人员");
    // The title already starts with a number, yet the package ordinal 1 is still put before it,
    // unlike the three titles above.
    EXPECT_EQ(bookmarkName(entry(1, "第一标段 路灯", 1, 0, 1)), "1.第一标段 路灯");
    EXPECT_EQ(bookmarkName(entry(1, "授权委托书", 2, 0)), "（二）授权委托书");
}

TEST(MergeJobFile, PrivateFileRemovedAfterUse)
{
    SUITE_REQUIRE_TOOL("xmllint");
    ScratchDir scratch;
    const IXMLPdfUtil job = newFinalMergeJob(finalSettings(goldenOutline()));
    // Declared outside the block so that the path can still be checked once the job file object is
    // destroyed.
    QString path;
    {
        QString error;
        auto file = MergeJobFile::write(job, &error, scratch.path());
        ASSERT_TRUE(file) << error.toStdString();
        path = file->path();
        EXPECT_TRUE(QFileInfo(path).fileName().contains(QRegularExpression("^[0-9A-F]{32}\\.xml$")))
            << path.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask drops the file type bits. The job holds the password in plain text, so both the
        // file and its directory must be closed to other users.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(readFile(path), readFile(fixturePath("sheets/final-merge-job.xml")));
        const auto r = runTool("xmllint", {"--xpath", "count(//bookmark)", path});
        // Nine outline entries plus cover and contents.
        EXPECT_EQ(r.out.trimmed(), "11");
        file->keep();   // carries a password: removed all the same
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    // The directory made for the job goes with the file, so nothing is left in the scratch
    // directory.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath()));
}

TEST(MergeJobFile, FailedJobWithoutPasswordCanBeKept)
{
    ScratchDir scratch;
    QString kept, dropped;
    {
        // Two jobs without a password that differ in their input and in the call to keep(): the
        // kept one outlives its object, the other is deleted at the end of the block. The error
        // pointer may be null.
        auto file = MergeJobFile::write(newListMergeJob({"a.pdf"}, "o.pdf"), nullptr, scratch.path());
        ASSERT_TRUE(file);
        kept = file->path();
        file->keep();
        auto other = MergeJobFile::write(newListMergeJob({"b.pdf"}, "o.pdf"), nullptr, scratch.path());
        ASSERT_TRUE(other);
        dropped = other->path();
    }
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_FALSE(QFileInfo::exists(dropped));

    QString error;
    // The target directory does not exist, so write returns an empty result and puts the reason in
    // error.
    EXPECT_FALSE(MergeJobFile::write(newListMergeJob({}, "o.pdf"), &error, scratch.file("missing/dir")));
    EXPECT_FALSE(error.isEmpty());
}
