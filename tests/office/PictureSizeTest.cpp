/*
 * Tests the parts of the office conversion that need no running office: picture scaling and JPEG
 * writing, work items naming a PDF or an unknown kind, and a Word document copied from a blank.
 * Files are made in a scratch folder of the test. The work item test replaces the process-wide
 * prompter and sets it back to null, and the blank document test also asserts that no shared
 * office was started.
 */
#include "docgen/office/OfficeConvert.h"

#include "tests/support/TestSupport.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>

#include "platform/Prompter.h"

using namespace docgen::office;

TEST(PictureSize, LargePicturesFitInto1536AndSmallOnesKeepTheirSize)
{
    struct Case { QSize in, out; };
    // A side over 2000 makes a picture shrink: 2000 by 2000 stays, 2001 by 10 becomes 1536 by 8.
    // The shorter side pins the function's own rounding: 4000 by 3000 gives 1153 although the
    // exact share is 1152, while 3264 by 2448 gives 1152.
    const Case cases[] = {
        {{4000, 3000}, {1536, 1153}}, {{3000, 1000}, {1536, 513}}, {{3264, 2448}, {1536, 1152}},
        {{1000, 3000}, {513, 1536}},  {{2000, 2000}, {2000, 2000}}, {{2001, 10}, {1536, 8}},
        {{10, 2001}, {8, 1536}},      {{640, 480}, {640, 480}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JpegPictureSize(c.in), c.out) << c.in.width() << "x" << c.in.height();
}

TEST(PictureSize, AnswersWrittenFailedOrNoPicture)
{
    suite::test::ScratchDir dir;
    QImage big(2400, 1200, QImage::Format_ARGB32);
    big.fill(QColor(200, 30, 30, 128));
    const QString out = dir.file(QStringLiteral("p.jpg"));
    ASSERT_EQ(PictureToJpeg(big, out), 0);
    QImageReader reader(out);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(1536, 769));
    // A null image answers 2; a target whose folder does not exist answers 1.
    EXPECT_EQ(PictureToJpeg(QImage(), dir.file(QStringLiteral("none.jpg"))), 2);
    EXPECT_EQ(PictureToJpeg(big, dir.file(QStringLiteral("no/such/folder/p.jpg"))), 1);
}

TEST(WorkItem, PdfItemsAreCountedAndUnknownKindsFail)
{
    suite::test::ScratchDir dir;
    const QString pdf = dir.file(QStringLiteral("two.pdf"));
    {
        // The painter is destroyed before the writer when this block ends, which completes the PDF
        // before its pages are counted.
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("one"));
        writer.newPage();
        painter.drawText(100, 100, QStringLiteral("two"));
    }
    auto prompter = std::make_unique<platform::ScriptedPrompter>();
    platform::ScriptedPrompter* prompts = prompter.get();
    platform::Prompter::setInstance(std::move(prompter));
    OfficeRun run;
    run.tempDir = dir.path() + QLatin1Char('/');
    // The answer repeats the item number, then gives 0 and the page count; an unknown kind gives 1
    // and no pages, and the message shows its extension in lower case.
    EXPECT_EQ(ProcessWorkItemDoc(QStringLiteral("7,1,") + pdf + QLatin1Char(',') + pdf, run), QStringLiteral("7,0,2"));
    EXPECT_EQ(ProcessWorkItemDoc(QStringLiteral("8,1,notes.TXT,") + pdf, run), QStringLiteral("8,1,0"));
    EXPECT_EQ(prompts->messages(), QStringList{QStringLiteral("ProcessWorkItemDoc 出现异常！.txt")});
    platform::Prompter::setInstance(nullptr);
}

TEST(BlankWordDocument, WithoutAutomationTheBlankIsCopiedAndNoOfficeStarts)
{
    suite::test::ScratchDir dir;
    const QString blank = dir.file(QStringLiteral("kwd.doc"));
    const QByteArray bytes = QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray("blank body");
    suite::test::writeFile(blank, bytes);
    const QString target = dir.file(QStringLiteral("新文档.doc"));
    suite::test::writeFile(target, "an older, longer document that must be replaced");
    OfficeRun run;

    EXPECT_FALSE(AddNewWordDoc(target, false, blank, run)) << "only an office-made document answers true";
    EXPECT_EQ(suite::test::runTool(QStringLiteral("cmp"), {blank, target}).exitCode, 0);
    EXPECT_FALSE(SharedOffice().running());
    EXPECT_TRUE(SharedOffice().pids().isEmpty());
    EndSharedOffice();

    // No blank document: nothing is written, the earlier file stays.
    const QString other = dir.file(QStringLiteral("other.doc"));
    suite::test::writeFile(other, "kept");
    // A copied blank answers false as well, so only the file's content tells the two outcomes
    // apart.
    EXPECT_FALSE(AddNewWordDoc(other, false, dir.file(QStringLiteral("missing.doc")), run));
    EXPECT_EQ(suite::test::readFile(other), QByteArray("kept"));
}
