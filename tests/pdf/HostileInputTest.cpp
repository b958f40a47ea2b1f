// Inputs made to hurt the kit: page trees nested thousands deep or reaching
// a node twice, a tree whose root reads as nothing, a file cut short. The
// merge program, the finishing engine, the kit's merge and the page count
// refuse them (the test's time limit is ctest's), name the input and its
// fault, and write nothing.

#include "tests/pdf/PdfTestSupport.h"

#include "docgen/pdf/PDFUtils.h"
#include "docgen/pdf/PdfFinish.h"

#include "model/sheets/MergeJob.h"

#include <QFile>

#include <functional>

using namespace docgen::pdf;
using namespace suite::test;

namespace {

class HostileInput : public PdfTest {
protected:
    // The final merge's job for the merge program: the inputs under a
    // watermark and the footer.
    QString job(const QStringList& files, const QString& out)
    {
        model::sheets::FinalMergeSettings s;
        s.files = files;
        s.outFile = out;
        s.waterMark = QStringLiteral("水印");
        s.jym = QStringLiteral("JYM-1");
        const QString path = file("job.xml");
        writeFile(path, model::sheets::mergeJobBytes(model::sheets::newFinalMergeJob(s)));
        return path;
    }
    // The same merge through the finishing engine.
    static FinishOutcome finish(const QStringList& inputs, const QString& out)
    {
        FinishOptions o;
        o.inputs = inputs;
        o.outFile = out;
        o.watermark = QStringLiteral("水印");
        return finishPdf(o);
    }
};

// A linearized file keeps a trailer near its start, so the library's repair
// opens it cut in half, its lost streams read as empty pages.
void makeCutShortPdf(const QString& path)
{
    const QString whole = path + QStringLiteral(".whole");
    makeTextPdf(whole + QStringLiteral(".in"), 3, QStringLiteral("cut"));
    runTool("qpdf", {"--linearize", "--object-streams=disable", whole + QStringLiteral(".in"), whole});
    const QByteArray bytes = readFile(whole);
    writeFile(path, bytes.left(bytes.size() / 2));
}

} // namespace

TEST_F(HostileInput, EveryRoadRefusesThemNamingTheInputAndWritesNothing)
{
    SUITE_REQUIRE_TOOL("qpdf");
    const QString good = make("good.pdf", 2, "good");
    const QString tooDeep = QStringLiteral("page tree deeper than 64 levels");
    struct Case {
        QString name;
        std::function<void(const QString&)> make;
        FinishStatus status;
        QString fault;   // in the finishing engine's detail and the program's message
    };
    const std::vector<Case> cases = {
        {"deep20000.pdf", [](const QString& p) { makeDeepPageTreePdf(p, 20000); }, FinishStatus::OpenFailed, tooDeep},
        {"deep10000.pdf", [](const QString& p) { makeDeepPageTreePdf(p, 10000); }, FinishStatus::OpenFailed, tooDeep},
        {"deep65.pdf", [](const QString& p) { makeDeepPageTreePdf(p, 65); }, FinishStatus::OpenFailed, tooDeep},
        {"shared.pdf", [](const QString& p) { makeDeepPageTreePdf(p, 40, 2); }, FinishStatus::OpenFailed,
         "page tree reaches a node twice"},
        {"count.pdf", makeOverflowingCountPdf, FinishStatus::Empty, {}},
        {"cut.pdf", makeCutShortPdf, FinishStatus::OpenFailed, "the file is cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString hostile = file(c.name);
        c.make(hostile);
        const QString out = file("out.pdf");
        const bool empty = c.status == FinishStatus::Empty;

        const ToolResult r = runTool(MERGEPDF_PROGRAM, {job({good, hostile}, out)});
        EXPECT_EQ(r.exitCode, 1);
        const QString said = QString::fromUtf8(r.err);
        EXPECT_TRUE(said.contains((empty ? "vel.mergepdf: an input has no pages: " : "vel.mergepdf: an input cannot be read: ") +
                                  hostile))
            << r.err.toStdString();
        EXPECT_TRUE(said.contains(c.fault)) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));

        const FinishOutcome f = finish({good, hostile}, out);
        EXPECT_EQ(f.status, c.status);
        EXPECT_EQ(f.failedInput, hostile);
        EXPECT_TRUE(f.detail.contains(c.fault)) << f.detail.toStdString();
        EXPECT_FALSE(QFile::exists(out));

        // The kit's list merge stops at the input (a document with no page
        // once the merge is counted).
        prompter->clear();
        int pages = -7;
        EXPECT_EQ(MergePdfFileList({good, hostile}, out, pages), 1);
        EXPECT_EQ(messages(), QStringList{empty ? "取PDF文件页码出错，文件为空！" : "合并PDF文件列表出错！"});
        QFile::remove(out);

        prompter->clear();
        int count = -7;
        EXPECT_EQ(QGetPdfPageCount_DA(hostile, count), empty ? 0 : 1);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(messages(), empty ? QStringList() : QStringList{"QGetPdfPageCount_DA方法不能打开PDF文件！"});
    }
}

TEST_F(HostileInput, A64LevelTreeIsStillADocument)
{
    SUITE_REQUIRE_TOOL("qpdf");
    const QString deep = file("deep64.pdf");
    makeDeepPageTreePdf(deep, 64);
    int count = -7;
    EXPECT_EQ(QGetPdfPageCount_DA(deep, count), 0);
    EXPECT_EQ(count, 1);
    const QString out = file("out.pdf");
    EXPECT_EQ(runTool(MERGEPDF_PROGRAM, {job({make("good.pdf", 2), deep}, out)}).exitCode, 0);
    EXPECT_EQ(qpdfPages(out), 3);
}

// A page whose content is neither a stream nor an array of streams is the
// input's fault: the merge program and the finishing engine name the input,
// its page and what is wrong, never the output, and write nothing.
TEST_F(HostileInput, PageContentThatIsNoStreamIsTheInputsFault)
{
    SUITE_REQUIRE_TOOL("qpdf");
    const QString good = make("good.pdf", 2, "good");
    const QString fault = QStringLiteral("page 2: its content is neither a stream nor an array of streams");
    for (const QByteArray& contents : {QByteArray("7"), QByteArray("(text)"), QByteArray("<< /Length 3 >>"),
                                      QByteArray("/Name"), QByteArray("[4 0 R 9]"), QByteArray("[(text)]")}) {
        SCOPED_TRACE(contents.toStdString());
        const QString hostile = file("contents.pdf");
        makeSecondPageContentsPdf(hostile, contents);
        const QString out = file("out.pdf");

        const ToolResult r = runTool(MERGEPDF_PROGRAM, {job({good, hostile}, out)});
        EXPECT_EQ(r.exitCode, 1);
        const QString said = QString::fromUtf8(r.err);
        EXPECT_TRUE(said.contains("vel.mergepdf: an input cannot be read: " + hostile + " (" + fault + ")"))
            << r.err.toStdString();
        EXPECT_FALSE(said.contains("output")) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));

        const FinishOutcome f = finish({good, hostile}, out);
        EXPECT_EQ(f.status, FinishStatus::OpenFailed);
        EXPECT_EQ(f.failedInput, hostile);
        EXPECT_EQ(f.detail, fault);
        EXPECT_FALSE(QFile::exists(out));
    }
    // Absent, a stream, an array of streams: pages as any other.
    for (const QByteArray& contents : {QByteArray("null"), QByteArray("4 0 R"), QByteArray("[4 0 R 4 0 R]")}) {
        SCOPED_TRACE(contents.toStdString());
        const QString sound = file("sound.pdf");
        makeSecondPageContentsPdf(sound, contents);
        const QString out = file("out.pdf");
        const ToolResult r = runTool(MERGEPDF_PROGRAM, {job({good, sound}, out)});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(qpdfPages(out), 4);
        QFile::remove(out);
    }
}
