#include "tests/pdf/PdfTestSupport.h"

#include "docgen/pdf/MakePdfLibrary.h"
#include "docgen/pdf/PDFUtils.h"
#include "docgen/pdf/QpdfFile.h"

#include <QDir>
#include <QFile>

using namespace docgen::pdf;
using namespace suite::test;

namespace {

// A program folder holding a stand-in of the outside library; the stand-in
// answers what VEL_MAKEPDF_RESULT says and logs its calls.
class Library : public PdfTest {
protected:
    QString programDir;
    QString log;
    QString a, b, c;

    void SetUp() override
    {
        PdfTest::SetUp();
        // The trailing slash matters, because install() appends the library's file name directly
        // to this string.
        programDir = file("prog/");
        QDir().mkpath(programDir);
        log = file("calls.log");
        qputenv("VEL_MAKEPDF_LOG", QFile::encodeName(log));
        a = make("A.pdf", 2);
        b = make("B.pdf", 1);
        c = make("C.pdf", 3);
    }
    void TearDown() override
    {
        qunsetenv("VEL_MAKEPDF_LOG");
        qunsetenv("VEL_MAKEPDF_RESULT");
        PdfTest::TearDown();
    }
    void install(const char* standin) { ASSERT_TRUE(QFile::copy(standin, programDir + "vel_makepdf.so")); }
    void answer(int r) { qputenv("VEL_MAKEPDF_RESULT", QByteArray::number(r)); }
    QStringList calls() const
    {
        return QString::fromLocal8Bit(readFile(log)).split('\n', Qt::SkipEmptyParts);
    }
};

} // namespace

TEST_F(Library, AnswersAreTakenPassedOnOrMergedByTheKit)
{
    SUITE_REQUIRE_TOOL("qpdf");
    install(STANDIN_FULL);
    MakePdfLibrary lib(programDir);
    ASSERT_FALSE(lib.gMakePdfMissing);
    ASSERT_NE(lib.gMakePdfLib, nullptr);
    const QString out = file("out.pdf");

    struct Case {
        int answer;
        int result;
        bool outWritten;
    };
    // Answer 0 means the library wrote the file, 2 makes the kit merge and report 0, and -3 comes
    // back unchanged with no output.
    for (const Case& k : {Case{0, 0, true}, Case{2, 0, true}, Case{-3, -3, false}}) {
        SCOPED_TRACE(k.answer);
        answer(k.answer);
        QFile::remove(out);
        // Without clearing the log, calls() would also return lines of earlier rounds and the
        // one-call comparison would fail.
        QFile::remove(log);
        int pages = -7;
        EXPECT_EQ(MergePdfFile(&lib, a, b, out, pages), k.result);
        EXPECT_EQ(QFile::exists(out), k.outWritten);
        if (k.outWritten) {
            EXPECT_EQ(pages, 3);
            EXPECT_EQ(qpdfPages(out), 3);
        }
        EXPECT_EQ(calls(), QStringList{"MergePdfFile|" + a + "|" + b + "|" + out});

        QFile::remove(out);
        QFile::remove(log);
        pages = -7;
        EXPECT_EQ(MergePdfFiles(&lib, {a, b, c}, out, pages), k.result);
        EXPECT_EQ(calls(), QStringList{"MergePdfFiles|" + a + "|" + b + "|" + c + "|" + out});
        // The returned count is checked here just for answer 0; after a declined call the test
        // counts the pages of the file itself.
        if (k.answer == 0) {
            EXPECT_EQ(pages, 6);
        }
        if (k.outWritten) {
            EXPECT_EQ(qpdfPages(out), 6);
        }
        EXPECT_FALSE(lib.gMakePdfMissing);
    }
    // Declined or failed: the kit merges or the code is passed on, silently.
    EXPECT_EQ(messages(), QStringList());
}

TEST_F(Library, MissingExportSetsTheFlagAndTheKitMerges)
{
    install(STANDIN_NOEXPORT);
    MakePdfLibrary lib(programDir);
    ASSERT_FALSE(lib.gMakePdfMissing);
    int pages = 0;
    EXPECT_EQ(MergePdfFile(&lib, a, b, file("out.pdf"), pages), 0);
    EXPECT_EQ(pages, 3);
    // Loading alone left the flag false; the first call that needed the export set it. The second
    // merge then runs with the flag already set.
    EXPECT_TRUE(lib.gMakePdfMissing);
    EXPECT_EQ(MergePdfFiles(&lib, {a, b, c}, file("out2.pdf"), pages), 0);
    EXPECT_EQ(pageCountOf(file("out2.pdf")), 6);
}

TEST_F(Library, OnlyTheProgramFolderIsTried)
{
    // The library in the current folder and on the loader's path, not in
    // the program folder.
    const QString cwd = file("cwd/");
    const QString ldDir = file("ld/");
    QDir().mkpath(cwd);
    QDir().mkpath(ldDir);
    ASSERT_TRUE(QFile::copy(STANDIN_FULL, cwd + "vel_makepdf.so"));
    ASSERT_TRUE(QFile::copy(STANDIN_FULL, ldDir + "vel_makepdf.so"));
    // The current folder and the loader path are process-wide, so both are saved here and put back
    // before the test ends.
    const QString oldCwd = QDir::currentPath();
    const QByteArray oldLd = qgetenv("LD_LIBRARY_PATH");
    QDir::setCurrent(cwd);
    qputenv("LD_LIBRARY_PATH", QFile::encodeName(ldDir));
    // The empty name and "." could both lead to the current folder, where a copy does lie, yet
    // they must count as missing.
    for (const QString& dir : {programDir, QString(), QStringLiteral("."), QStringLiteral("cwd")}) {
        MakePdfLibrary lib(dir);
        EXPECT_TRUE(lib.gMakePdfMissing) << dir.toStdString();
        EXPECT_EQ(lib.gMakePdfLib, nullptr);
        int pages = 0;
        EXPECT_EQ(MergePdfFile(&lib, a, b, file("out.pdf"), pages), 0);
    }
    QDir::setCurrent(oldCwd);
    qputenv("LD_LIBRARY_PATH", oldLd);
    EXPECT_FALSE(QFile::exists(log));   // never called
    EXPECT_TRUE(MakePdfLibrary::kitOnly().gMakePdfMissing);
}

TEST_F(Library, PathWithoutGbkFormIsMergedByTheKit)
{
    install(STANDIN_FULL);
    answer(0);
    MakePdfLibrary lib(programDir);
    const QString odd = file("한국어.pdf");   // Hangul has no GBK form
    int pages = 0;
    EXPECT_EQ(MergePdfFile(&lib, a, b, odd, pages), 0);
    EXPECT_EQ(pages, 3);
    EXPECT_FALSE(QFile::exists(log));
    EXPECT_FALSE(lib.gMakePdfMissing);   // the next call may use it again
    EXPECT_FALSE(gbkForm(odd).has_value());
    EXPECT_TRUE(gbkForm(file("投标.pdf")).has_value());
}
