#include "tests/office/OfficeTestSupport.h"

#include "common/ClientHelpers.h"
#include "common/OfficeProbe.h"
#include "docgen/pdf/RunTempScope.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QSet>
#include <QImageReader>
#include <QBuffer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

using namespace docgen::office;
using office_test::OfficeRunTest;
using suite::test::readFile;
using suite::test::runTool;
using suite::test::writeFile;

TEST_F(OfficeRunTest, WordFilesBecomePdfsAndBadInputIsAnswered)
{
    struct Case { const char* filter; const char* name; };
    for (const Case c : {Case{"MS Word 97", "letter.doc"}, Case{"MS Word 2007 XML", "letter.docx"}}) {
        SCOPED_TRACE(c.name);
        const QString src = storedAs(QStringLiteral("letter.fodt"), QString::fromLatin1(c.filter),
                                     QString::fromLatin1(c.name));
        auto a = app();
        OfficeDocument doc = a.DocumentsOpen(src);
        const int ownPages = doc.ComputeStatistics(2);
        doc.Close();
        ASSERT_GE(ownPages, 2);

        QString pdf;
        ASSERT_EQ(WordFileToPdf(src, pdf, run), 0);
        EXPECT_TRUE(pdf.startsWith(temp));
        EXPECT_EQ(pdfPages(pdf), ownPages);
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(QStringLiteral("LetterHeading 投标函")));
        EXPECT_TRUE(text.contains(QStringLiteral("SecondPageText")));
        EXPECT_EQ(a.DocumentsCount(), 0);
        // The office's working copy of the input goes; the PDF is the caller's.
        EXPECT_EQ(QDir(temp).entryList(QDir::Files), QStringList{QFileInfo(pdf).fileName()});
        QFile::remove(pdf);
    }
    EXPECT_TRUE(prompts->messages().isEmpty());

    QString pdf;
    EXPECT_EQ(WordFileToPdf(scratch.file(QStringLiteral("missing.doc")), pdf, run), 1);
    EXPECT_TRUE(prompts->messages().isEmpty());

    const QString bad = scratch.file(QStringLiteral("bad.docx"));
    ASSERT_TRUE(writeFile(bad, QByteArray("PK\x03\x04 this is no document", 28)));
    EXPECT_THROW(WordFileToPdf(bad, pdf, run), docgen::pdf::SilentAbort);
    EXPECT_EQ(prompts->messages(), QStringList{QString::fromUtf8(kCannotExport)});
}

TEST_F(OfficeRunTest, ADocumentsOpenMacroDoesNotRun)
{
    // The fixture's open event runs Basic that writes "<document>.macro-ran".
    const QString src = scratch.file(QStringLiteral("macro.fodt"));
    ASSERT_TRUE(QFile::copy(suite::test::fixturePath(QStringLiteral("office/macro-on-open.fodt")), src));
    QString pdf;
    ASSERT_EQ(WordFileToPdf(src, pdf, run), 0);
    EXPECT_EQ(pdfPages(pdf), 1);
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("MacroDocumentText")));
    EXPECT_FALSE(QFileInfo::exists(src + QStringLiteral(".macro-ran")));
}

TEST_F(OfficeRunTest, ALaterOfficeStartsFromTheProfileAnEarlierOneLeft)
{
    const QString seed = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                         + QStringLiteral("/tender-suite/office-profile-seed");
    QDir(seed).removeRecursively();
    {
        OfficeInstance first;
        ASSERT_TRUE(first.start());
        first.end();
    }
    ASSERT_TRUE(QFileInfo(seed + QStringLiteral("/user")).isDir()) << "a clean quit leaves the seed";
    EXPECT_FALSE(QFileInfo::exists(seed + QStringLiteral("/user/registrymodifications.xcu")))
        << "no settings or document history are carried over";
    EXPECT_EQ(QFileInfo(seed).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions{});
    writeFile(seed + QStringLiteral("/user/seed-marker"), "seed");

    // The next office copies it, and still runs no document's macro.
    const QString src = scratch.file(QStringLiteral("macro.fodt"));
    ASSERT_TRUE(QFile::copy(suite::test::fixturePath(QStringLiteral("office/macro-on-open.fodt")), src));
    QString pdf;
    ASSERT_EQ(WordFileToPdf(src, pdf, run), 0);
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("MacroDocumentText")));
    EXPECT_FALSE(QFileInfo::exists(src + QStringLiteral(".macro-ran")));
    const QStringList copied = QDir(QDir::tempPath()).entryList({QStringLiteral("office-*")}, QDir::Dirs);
    int marked = 0;
    for (const QString& home : copied)
        marked += QFileInfo::exists(QDir::tempPath() + QLatin1Char('/') + home + QStringLiteral("/profile/user/seed-marker"));
    EXPECT_EQ(marked, 1) << "the running office's profile is a copy of the seed";
}

TEST_F(OfficeRunTest, WorkbooksGiveOnePdfPerVisiblePrintingSheet)
{
    const QString book = suite::test::fixturePath(QStringLiteral("office/sheets.fods"));
    auto a = app();
    {
        OfficeDocument doc = a.WorkbooksAdd(book);
        const QList<SheetInfo> sheets = doc.Worksheets();
        doc.Close();
        ASSERT_EQ(sheets.size(), 5);
        EXPECT_FALSE(sheets[1].visible);
        EXPECT_TRUE(sheets[2].empty);
        EXPECT_FALSE(sheets[4].empty);
        ASSERT_GT(sheets[4].columnBreaks, 1) << "the wide sheet must break into several pages";
        ASSERT_TRUE(sheets[4].landscape);
    }

    QString joined;
    ASSERT_EQ(ExcelBookToPdf(a, book, joined, run), 0);
    const QStringList pdfs = joined.split(QLatin1Char(';'));
    ASSERT_EQ(pdfs.size(), 3);
    EXPECT_TRUE(pdfText(pdfs[0]).contains(QStringLiteral("FirstSheetText")));
    EXPECT_FALSE(pdfText(pdfs[0]).contains(QStringLiteral("HiddenSheetText")));
    EXPECT_TRUE(pdfText(pdfs[1]).contains(QStringLiteral("SecondSheetText")));
    const QString wide = pdfText(pdfs[2]);
    EXPECT_TRUE(wide.contains(QStringLiteral("WideCol1")) && wide.contains(QStringLiteral("WideCol40")));
    EXPECT_EQ(pdfPages(pdfs[2]), 1) << "one page wide";
    const QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {pdfs[2]}).out);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(info);
    ASSERT_TRUE(m.hasMatch()) << info.toStdString();
    EXPECT_LT(m.captured(1).toDouble(), m.captured(2).toDouble()) << "portrait";
    {
        OfficeDocument doc = a.WorkbooksAdd(book);
        EXPECT_TRUE(doc.Worksheets()[4].landscape) << "the stored orientation stays";
        doc.Close();
    }
    int sum = 0;
    for (const QString& p : pdfs)
        sum += pdfPages(p);

    // The own conversion: three sheets merged (and removed), one sheet as it is.
    QDir(temp).removeRecursively();
    QDir().mkpath(temp);
    QString merged;
    ASSERT_EQ(ExcelFileToPdf(book, merged, run), 0);
    EXPECT_EQ(pdfPages(merged), sum);
    EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), merged}).exitCode, 0);
    EXPECT_EQ(QDir(temp).entryList({QStringLiteral("*.pdf")}, QDir::Files),
              QStringList{QFileInfo(merged).fileName()});
    QString single;
    ASSERT_EQ(ExcelFileToPdf(suite::test::fixturePath(QStringLiteral("office/one-sheet.fods")), single, run), 0);
    EXPECT_EQ(pdfPages(single), 1);
    EXPECT_TRUE(pdfText(single).contains(QStringLiteral("OnlySheetText")));
    EXPECT_TRUE(prompts->messages().isEmpty());
}

TEST_F(OfficeRunTest, PresentationsAndComposedDocuments)
{
    const QString ppt = storedAs(QStringLiteral("slides.fodp"), QStringLiteral("MS PowerPoint 97"), QStringLiteral("s.ppt"));
    auto a = app();
    QString pdf;
    ASSERT_EQ(PptFileToPdf(a, kOfficeWordVersion, ppt, pdf, run), 0);
    EXPECT_EQ(pdfPages(pdf), 3);
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("SlideText3")));
    QString old;
    EXPECT_EQ(PptFileToPdf(a, 11, ppt, old, run), 1);
    EXPECT_FALSE(QFileInfo::exists(old));

    // A new Word document from the blank one, in the format its name asks for.
    const QString fresh = scratch.file(QStringLiteral("new.doc"));
    ASSERT_TRUE(AddNewWordDoc(fresh, true, suite::test::fixturePath(QStringLiteral("office/letter.fodt")), run));
    EXPECT_TRUE(readFile(fresh).startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1"))) << "a Word 97 file";
    const QString added = scratch.file(QStringLiteral("added.doc"));
    ASSERT_TRUE(AddNewWordDoc(added, true, scratch.file(QStringLiteral("no-blank.doc")), run)) << "a new document instead";
    EXPECT_TRUE(readFile(added).startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1")));
    EXPECT_FALSE(AddNewWordDoc(scratch.file(QStringLiteral("none.doc")), false, QString(), run));
    EXPECT_FALSE(QFileInfo::exists(scratch.file(QStringLiteral("none.doc"))));

    const QString png = scratch.file(QStringLiteral("pic.png"));
    QImage picture(200, 160, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(png));

    OfficeDocument doc = a.DocumentsAdd();
    doc.SetFontName(QStringLiteral("宋体"));
    doc.SetFontSize(22);
    doc.SetBold(1);
    doc.SetAlignment(1);
    doc.TypeText(QStringLiteral("投标文件目录"));
    doc.TypeParagraph();
    doc.SetBold(9999998);
    doc.SetAlignment(0);
    doc.SetFontSize(10.5);
    QList<QStringList> cells(2);
    for (int c = 1; c <= 8; ++c) {
        cells[0] << QStringLiteral("列%1").arg(c);
        cells[1] << QString::number(c * 11);
    }
    doc.TablesAdd(cells, QList<double>(8, 52.0), true, 0xD9D9D9);
    doc.EndKey(6);
    for (int i = 1; i <= 60; ++i) {
        doc.TabStopsClearAll();
        doc.TabStopsAdd(416, 2, 1);
        doc.TypeText(QStringLiteral("第%1章 内容\t%2").arg(i).arg(i + 2));
        doc.TypeParagraph();
    }
    doc.InsertBreak(2);
    doc.SetStyle(-67);
    doc.TypeText(QStringLiteral("PLACEHOLDER after the break"));
    doc.TypeParagraph();
    doc.InlineShapesAddPicture(png, 100, 80);
    EXPECT_EQ(doc.FindReplaceAll(QStringLiteral("PLACEHOLDER"), QStringLiteral("Filled")), 1);
    EXPECT_EQ(doc.InlineShapesCount(), 1);
    EXPECT_GE(doc.ParagraphsCount(), 63);

    addWatermark(doc, QStringLiteral("样本水印"), false);
    const QJsonArray shapes = doc.call(QStringLiteral("shape_names")).toArray();
    // The header's shape is listed once per page that shows it.
    QSet<QString> marks;
    for (const QJsonValue& name : shapes)
        if (name.toString().startsWith(QStringLiteral("TBWJWatermark")))
            marks.insert(name.toString());
    ASSERT_EQ(marks.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^TBWJWatermark\\d{1,3}$")).match(*marks.begin()).hasMatch());

    QString composed;
    ASSERT_EQ(WordDocToPdf(doc, composed, run), 0);
    EXPECT_TRUE(composed.endsWith(QStringLiteral(".tmp")));
    EXPECT_EQ(pdfPages(composed), doc.ComputeStatistics(2));
    doc.Close();
    const QString layout = pdfText(composed, true);
    EXPECT_TRUE(layout.contains(QStringLiteral("投标文件目录")));
    EXPECT_TRUE(layout.contains(QStringLiteral("列8")));
    EXPECT_TRUE(layout.contains(QStringLiteral("Filled after the break")));
    for (int i : {1, 60}) {
        const QRegularExpression leader(QStringLiteral("第\\s*%1\\s*章\\s*内容\\s*\\.{10,}\\s*%2\\n").arg(i).arg(i + 2));
        EXPECT_TRUE(leader.match(layout).hasMatch()) << "no dotted leader ending in the number on line " << i;
    }
}

TEST_F(OfficeRunTest, TheWatermarkShowsGreyOnTheRenderedPage)
{
    // Page 1 rendered before and after the watermark: grey appears in its upper half.
    const auto greyInUpperHalf = [this](const QString& pdf, const QString& name) {
        const QString prefix = scratch.file(name);
        const auto r = runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"),
                                                          QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                          QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, prefix});
        const QImage page(prefix + QStringLiteral(".png"));
        if (r.exitCode != 0 || page.isNull())
            return -1;
        int grey = 0;
        for (int y = 0; y < page.height() / 2; ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                grey += c.red() >= 100 && c.red() <= 220 && std::abs(c.red() - c.green()) < 12 &&
                        std::abs(c.green() - c.blue()) < 12;
            }
        return grey;
    };
    auto a = app();
    OfficeDocument doc = a.DocumentsAdd();
    doc.TypeText(QStringLiteral("Body"));
    QString plain, marked;
    ASSERT_EQ(WordDocToPdf(doc, plain, run), 0);
    addWatermark(doc, QStringLiteral("WATERMARK 水印"), false);
    ASSERT_EQ(WordDocToPdf(doc, marked, run), 0);
    doc.Close();
    const int before = greyInUpperHalf(plain, QStringLiteral("plain"));
    const int after = greyInUpperHalf(marked, QStringLiteral("marked"));
    ASSERT_GE(before, 0);
    EXPECT_GT(after, before + 1000) << before << " -> " << after;
}

TEST_F(OfficeRunTest, AParagraphIsSelectedByItsIndex)
{
    auto a = app();
    OfficeDocument doc = a.DocumentsAdd();
    const QStringList lines{QStringLiteral("First"), QStringLiteral("Second 第二段"), QStringLiteral("Third")};
    doc.TypeText(lines[0]);
    for (int i = 1; i < lines.size(); ++i) {
        doc.TypeParagraph();
        doc.TypeText(lines[i]);
    }
    for (int i : {2, 1, 3}) {
        doc.ParagraphsItemSelect(i);
        EXPECT_EQ(doc.SelectionText(), lines[i - 1]);
    }
    EXPECT_THROW(doc.ParagraphsItemSelect(4), OfficeError);
    // Typing goes on at the end after a selection.
    doc.ParagraphsItemSelect(1);
    doc.EndKey(6);
    doc.TypeText(QStringLiteral("!"));
    doc.ParagraphsItemSelect(3);
    EXPECT_EQ(doc.SelectionText(), QStringLiteral("Third!"));
    doc.Close();
}

TEST_F(OfficeRunTest, AnInlinePictureIsSelectedByItsIndex)
{
    const QString png = scratch.file(QStringLiteral("dot.png"));
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(png));
    auto a = app();
    OfficeDocument doc = a.DocumentsAdd();
    for (const char* text : {"Alpha", "Beta"}) {
        doc.TypeText(QString::fromLatin1(text));
        doc.InlineShapesAddPicture(png, 20, 20);
        doc.TypeParagraph();
    }
    ASSERT_EQ(doc.InlineShapesCount(), 2);
    // Typing at the start of the selected picture's line lands in that paragraph.
    doc.InlineShapesItemSelect(2);
    doc.HomeKey(5, 0);
    doc.TypeText(QStringLiteral(">"));
    doc.ParagraphsItemSelect(2);
    EXPECT_TRUE(doc.SelectionText().startsWith(QStringLiteral(">Beta")));
    doc.ParagraphsItemSelect(1);
    EXPECT_TRUE(doc.SelectionText().startsWith(QStringLiteral("Alpha")));
    EXPECT_THROW(doc.InlineShapesItemSelect(3), OfficeError);
    doc.Close();
}

// A picture added without a size is drawn at its size on screen, made
// smaller to fit the page's text area with its proportions kept (pdfimages
// gives the drawn size through its resolution); without a size the office
// would draw a small square.
// An office that ends while it opens a document (as one does on some valid
// Word files): the import converts the document anew with an office of its
// own; a document no office converts is still refused with the message.
TEST_F(OfficeRunTest, AWordFileTheOfficeEndsOnIsConvertedAnew)
{
    const QString wrapper = scratch.file(QStringLiteral("ending_bridge.py"));
    ASSERT_TRUE(writeFile(wrapper, QStringLiteral(
        "import importlib.util, os, sys\n"
        "spec = importlib.util.spec_from_file_location('office_bridge', %1)\n"
        "bridge = importlib.util.module_from_spec(spec)\n"
        "spec.loader.exec_module(bridge)\n"
        "def ends(self, a):\n"
        "    os._exit(6)\n"
        "bridge.Bridge.op_open = ends\n"
        "sys.exit(bridge.main())\n").arg(QStringLiteral("'") + DefaultBridgeScript() + QStringLiteral("'")).toUtf8()));
    OfficeOptions options;
    options.bridgeScript = wrapper;
    OfficeInstance ending(options);
    OfficeRun own = run;
    own.office = &ending;
    const QString src = storedAs(QStringLiteral("letter.fodt"), QStringLiteral("MS Word 97"), QStringLiteral("letter.doc"));
    QString pdf;
    ASSERT_EQ(WordFileToPdf(src, pdf, own), 0) << prompts->messages().join('|').toStdString();
    EXPECT_TRUE(pdf.startsWith(temp));
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("LetterHeading 投标函")));
    EXPECT_TRUE(prompts->messages().isEmpty());
    EXPECT_EQ(QDir(temp).entryList(QDir::Files), QStringList{QFileInfo(pdf).fileName()}) << "nothing else left";

    const QString bad = scratch.file(QStringLiteral("bad.docx"));
    ASSERT_TRUE(writeFile(bad, QByteArray("PK\x03\x04 this is no document", 28)));
    EXPECT_THROW(WordFileToPdf(bad, pdf, own), docgen::pdf::SilentAbort);
    EXPECT_EQ(prompts->messages(), QStringList{QString::fromUtf8(kCannotExport)});
}

TEST_F(OfficeRunTest, APictureWithoutASizeFitsThePageWidth)
{
    SUITE_REQUIRE_TOOL("pdfimages");
    struct Case {
        QSize pixels;
        double widthPt, heightPt;   // as drawn, in points
    };
    // A new document's page: A4 with 2 cm margins, a text area of 17 cm by
    // 25.7 cm, nine tenths of whose height a picture may take (655.7 pt):
    // 800 x 1100 pixels (600 x 825 pt on screen) are drawn at 476.9 x 655.7 pt.
    for (const Case c : {Case{{800, 1100}, 476.9, 655.7}, Case{{120, 60}, 90, 45}}) {
        SCOPED_TRACE(c.pixels.width());
        const QString jpg = scratch.file(QStringLiteral("p%1.jpg").arg(c.pixels.width()));
        QImage picture(c.pixels, QImage::Format_RGB32);
        picture.fill(QColor(60, 120, 200));
        ASSERT_TRUE(picture.save(jpg));
        auto a = app();
        OfficeDocument doc = a.DocumentsAdd();
        doc.TypeText(QStringLiteral("Picture"));
        doc.TypeParagraph();
        doc.InlineShapesAddPicture(jpg);
        QString pdf;
        ASSERT_EQ(WordDocToPdf(doc, pdf, run), 0);
        doc.Close();
        const auto list = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        const QStringList lines = QString::fromUtf8(list.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 3) << list.out.constData();
        // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
        const QStringList f = lines[2].simplified().split(QLatin1Char(' '));
        ASSERT_GE(f.size(), 14);
        EXPECT_EQ(f[3].toInt(), c.pixels.width());
        EXPECT_NEAR(f[3].toDouble() * 72 / f[12].toDouble(), c.widthPt, 3);
        EXPECT_NEAR(f[4].toDouble() * 72 / f[13].toDouble(), c.heightPt, 3);
    }
}

TEST_F(OfficeRunTest, PicturesAreRecompressedInPlace)
{
    // A document holding a 4000 x 3000 picture.
    const QString big = scratch.file(QStringLiteral("big.png"));
    QImage picture(4000, 3000, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    ASSERT_TRUE(picture.save(big));
    auto a = app();
    OfficeDocument doc = a.DocumentsAdd();
    doc.TypeText(QStringLiteral("Photo:"));
    doc.InlineShapesAddPicture(big, 400, 300);
    const QString docx = scratch.file(QStringLiteral("photo.docx"));
    doc.call(QStringLiteral("save_as"), {{QStringLiteral("file"), docx}, {QStringLiteral("filter"), QStringLiteral("MS Word 2007 XML")}});
    doc.Close();

    ASSERT_EQ(compressWordFile(docx, run), 0);
    const QString listing = QString::fromUtf8(runTool(QStringLiteral("unzip"), {QStringLiteral("-l"), docx}).out);
    const QRegularExpressionMatch media =
        QRegularExpression(QStringLiteral("(word/media/\\S+\\.jpe?g)")).match(listing);
    ASSERT_TRUE(media.hasMatch()) << listing.toStdString();
    QByteArray bytes = runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), docx, media.captured(1)}).out;
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(1536, 1153));

    // Without pictures nothing is saved; a file the office cannot take stays as it was.
    const QString plain = storedAs(QStringLiteral("letter.fodt"), QStringLiteral("MS Word 2007 XML"), QStringLiteral("plain.docx"));
    const QByteArray before = readFile(plain);
    EXPECT_EQ(compressWordFile(plain, run), 0);
    EXPECT_EQ(readFile(plain), before);
    const QString bad = scratch.file(QStringLiteral("bad.docx"));
    const QByteArray junk("PK\x03\x04 not a document", 22);
    ASSERT_TRUE(writeFile(bad, junk));
    EXPECT_EQ(compressWordFile(bad, run), 1);
    EXPECT_EQ(readFile(bad), junk);
}

// Opening a tender and the end of a generation run end the run's own office
// by the tender's file name; the program's shared office (uploads, the
// workbench's pages) is no run's and goes only by its idle timer or at exit.
TEST_F(OfficeRunTest, EndingByTheTendersNameLeavesTheSharedOffice)
{
    const QString src = suite::test::fixturePath(QStringLiteral("office/letter.fodt"));
    QString pdf;
    ASSERT_EQ(WordFileToPdf(src, pdf, run), 0);
    const QList<qint64> shared = SharedOffice().pids();
    ASSERT_EQ(shared.size(), 2);

    OfficeOptions options;
    options.title = title();
    OfficeInstance own(options);
    ASSERT_EQ(own.call(QStringLiteral("ping")).toString(), QStringLiteral("pong"));
    const QList<qint64> ours = own.pids();
    EXPECT_FALSE(ClientHelpers::KillProcessesByWindowTitle(title()));
    EXPECT_FALSE(platform::processAlive(ours.first())) << "the run's own office is ended";
    EXPECT_FALSE(own.running());
    for (qint64 pid : shared)
        EXPECT_TRUE(platform::processAlive(pid)) << pid;
    ASSERT_EQ(WordFileToPdf(src, pdf, run), 0);
    EXPECT_EQ(SharedOffice().pids(), shared) << "the same shared office converts on";
    EXPECT_TRUE(prompts->messages().isEmpty());
}

TEST_F(OfficeRunTest, OnlyOurOwnOfficeIsEndedAndHungRequestsTimeOut)
{
    // An office the user runs with a profile of their own.
    QTemporaryDir userProfile;
    QProcess user;
    const auto startUser = [&] {
        user.start(ResolveOfficeProgram(),
                   {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                    QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(userProfile.path()).toString(),
                    QStringLiteral("--accept=pipe,name=user-office-test;urp;")});
        return user.waitForStarted();
    };
    ASSERT_TRUE(startUser());

    OfficeOptions options;
    options.title = QStringLiteral("进程测试.egp");
    {
        OfficeInstance own(options);
        ASSERT_EQ(own.call(QStringLiteral("ping")).toString(), QStringLiteral("pong"));
        // A fresh profile's first start ends asking for a restart.
        if (user.state() == QProcess::NotRunning && user.exitCode() == 81) {
            ASSERT_TRUE(startUser());
        }
        const QList<qint64> ours = own.pids();
        ASSERT_EQ(ours.size(), 2);
        EXPECT_FALSE(ClientHelpers::KillProcessesByWindowTitle(QStringLiteral("进程测试")));
        EXPECT_FALSE(platform::processAlive(ours.first()));
        EXPECT_EQ(user.state(), QProcess::Running) << "the user's office is left alone";
        EXPECT_FALSE(own.running()) << "its office is gone";
        // The next request starts a new office.
        EXPECT_EQ(own.call(QStringLiteral("ping")).toString(), QStringLiteral("pong"));

        const QList<qint64> before = own.pids();
        try {
            own.call(QStringLiteral("sleep"), {{QStringLiteral("seconds"), 120}}, 1500);
            ADD_FAILURE() << "a hung request must time out";
        } catch (const OfficeError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("in time"))) << e.what();
        }
        for (qint64 pid : before)
            EXPECT_FALSE(platform::processAlive(pid));
        EXPECT_FALSE(own.running());
    }
    EXPECT_EQ(user.state(), QProcess::Running);
    user.kill();
    user.waitForFinished();

    // No office at all.
    qputenv("ORLINDE_SOFFICE", "/nonexistent/soffice");
    QString pdf;
    EXPECT_EQ(WordFileToPdf(suite::test::fixturePath(QStringLiteral("office/letter.fodt")), pdf, run), 1);
    qunsetenv("ORLINDE_SOFFICE");
    EXPECT_EQ(prompts->messages(), QStringList{QString::fromUtf8(kNoOffice)});
}

// A batch on two offices started at once: each file's PDFs as a one-office
// conversion gives them, failures answered per file, nothing shown; the
// offices' private homes exist only while they run, and none outlives it.
TEST_F(OfficeRunTest, ABatchConvertsOnOfficesRunningAtOnce)
{
    const QString doc = storedAs(QStringLiteral("letter.fodt"), QStringLiteral("MS Word 97"), QStringLiteral("letter.doc"));
    const QString docx =
        storedAs(QStringLiteral("letter.fodt"), QStringLiteral("MS Word 2007 XML"), QStringLiteral("letter.docx"));
    const QString book =
        storedAs(QStringLiteral("sheets.fods"), QStringLiteral("Calc MS Excel 2007 XML"), QStringLiteral("sheets.xlsx"));
    EndSharedOffice();
    const QString bad = scratch.file(QStringLiteral("bad.docx"));
    ASSERT_TRUE(writeFile(bad, QByteArray("PK\x03\x04 this is no document", 28)));
    QString single;
    {
        OfficeInstance one;
        OfficeApp a(&one);
        ASSERT_EQ(ExcelBookToPdf(a, book, single, run), 0);
    }
    const QStringList sheetPdfs = single.split(QLatin1Char(';'));
    ASSERT_EQ(sheetPdfs.size(), 3);

    // While it runs: the offices' homes under the temp folder, owner only.
    QSet<QString> homes;
    QSet<qint64> pids;
    QSet<qint64> keeping;   // offices whose allocator keeps what a document frees
    QSet<qint64> plain;     // and those whose does not
    bool open = false;
    OfficeRun batchRun = run;
    batchRun.pump = [&] {
        const QDir tmp(QDir::tempPath());
        for (const QFileInfo& home : tmp.entryInfoList({QStringLiteral("office-*")}, QDir::Dirs)) {
            homes << home.absoluteFilePath();
            open |= (home.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther)) != 0;
        }
        for (const QFileInfo& p : QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs))
            for (const QString& home : std::as_const(homes))
                if (readFile(p.absoluteFilePath() + QStringLiteral("/cmdline")).contains(home.toUtf8())) {
                    pids << p.fileName().toLongLong();
                    // (empty when the process ended meanwhile; glibc shortens
                    // the variable in the running process)
                    const QByteArray env = readFile(p.absoluteFilePath() + QStringLiteral("/environ"));
                    if (!env.isEmpty())
                        (env.contains("GLIBC_TUNABLES=glibc.malloc.mmap_threshold=134217728") ? keeping : plain)
                            << p.fileName().toLongLong();
                }
    };
    const QList<BatchPdf> done =
        FilesToPdf({doc, bad, book, docx, scratch.file(QStringLiteral("missing.doc"))}, batchRun, 2);
    ASSERT_EQ(done.size(), 5);
    for (int i : {0, 3}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(done[i].error.isEmpty()) << done[i].error.toStdString();
        ASSERT_EQ(done[i].pdfs.size(), 1);
        EXPECT_TRUE(done[i].pdfs[0].startsWith(temp));
        EXPECT_TRUE(pdfText(done[i].pdfs[0]).contains(QStringLiteral("LetterHeading 投标函")));
        EXPECT_GE(pdfPages(done[i].pdfs[0]), 2);
    }
    EXPECT_EQ(done[1].error, QString::fromUtf8(kCannotExport));
    EXPECT_TRUE(done[1].pdfs.isEmpty());
    EXPECT_FALSE(done[4].error.isEmpty());
    ASSERT_EQ(done[2].pdfs.size(), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(pdfText(done[2].pdfs[k]), pdfText(sheetPdfs[k])) << k;
        EXPECT_EQ(pdfPages(done[2].pdfs[k]), pdfPages(sheetPdfs[k])) << k;
    }
    EXPECT_TRUE(prompts->messages().isEmpty());

    EXPECT_EQ(homes.size(), 2) << "two offices at once";
    EXPECT_FALSE(open) << "an office's profile is its own";
    EXPECT_GE(pids.size(), 2);
    EXPECT_FALSE(keeping.isEmpty());
    EXPECT_TRUE(plain.isEmpty()) << "a batch's offices end with it: their freed memory is kept for the next document";
    for (const QString& home : std::as_const(homes))
        EXPECT_FALSE(QFileInfo::exists(home)) << "an ended office's home goes";
    for (qint64 pid : std::as_const(pids))
        EXPECT_FALSE(platform::processAlive(pid)) << "office process left running: " << pid;

    // One office where the batch or the cores pay for no second one.
    EXPECT_EQ(BatchOfficeCount(3), 1);
    EXPECT_GE(BatchOfficeCount(25), 1);
    EXPECT_LE(BatchOfficeCount(25), 3);
}

TEST_F(OfficeRunTest, WideSheetsTurnWhereTheOfficeBreaksThemAcrossThreePages)
{
    // A copy is opened: tests running at once would meet each other's lock.
    const QString book = scratch.file(QStringLiteral("page-widths.fods"));
    ASSERT_TRUE(QFile::copy(suite::test::fixturePath(QStringLiteral("office/page-widths.fods")), book));
    auto a = app();
    // Counted from the column widths where sure: the office's own count.
    struct Case {
        const char* sheet;
        int breaks;     // the office's column breaks inside the used columns
        bool counted;   // the count from the widths answers
    };
    const Case cases[] = {
        {"Plain", 2, true},      {"Narrow", 0, true},  {"TwoPages", 1, true},
        {"Edge", 1, false},      // a column edge on the page edge
        {"Hidden", 1, true},     {"Manual", 2, true},  {"Half", 1, true},   // scaled to 50 %
        {"Ranged", 2, false},    // a print range
        {"Heads", 2, false},     // row and column headers printed
    };
    {
        OfficeDocument doc = a.WorkbooksAdd(book);
        const QList<SheetInfo> sheets = doc.Worksheets();
        const QJsonArray breaks = doc.call(QStringLiteral("sheet_breaks")).toArray();
        doc.Close();
        ASSERT_EQ(breaks.size(), static_cast<qsizetype>(std::size(cases)));
        for (qsizetype i = 0; i < breaks.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.sheet);
            const QJsonArray pair = breaks[i].toArray();
            EXPECT_EQ(sheets[i].name, QString::fromLatin1(c.sheet));
            EXPECT_EQ(pair[1].toInt(-1), c.breaks);
            EXPECT_EQ(sheets[i].columnBreaks, c.breaks);
            EXPECT_EQ(!pair[0].isNull(), c.counted);
            if (c.counted) {
                EXPECT_EQ(pair[0].toInt(-1), c.breaks);
            }
        }
    }

    // The batch's steps inside the office count from the widths, the
    // one-file road asks the office: the same PDFs, turned where a sheet
    // breaks twice or more. The batch takes workbooks by their extension.
    const QString xlsx =
        storedAs(QStringLiteral("page-widths.fods"), QStringLiteral("Calc MS Excel 2007 XML"), QStringLiteral("widths.xlsx"));
    QList<int> officeBreaks;
    {
        OfficeDocument doc = a.WorkbooksAdd(xlsx);
        for (const QJsonValue& v : doc.call(QStringLiteral("sheet_breaks")).toArray()) {
            const QJsonArray pair = v.toArray();
            officeBreaks << pair[1].toInt(-1);
            if (!pair[0].isNull()) {
                EXPECT_EQ(pair[0].toInt(), pair[1].toInt()) << officeBreaks.size();
            }
        }
        doc.Close();
    }
    ASSERT_EQ(officeBreaks.size(), static_cast<qsizetype>(std::size(cases)));
    QString single;
    ASSERT_EQ(ExcelBookToPdf(a, xlsx, single, run), 0);
    const QStringList own = single.split(QLatin1Char(';'));
    EndSharedOffice();
    const QList<BatchPdf> done = FilesToPdf({xlsx}, run, 1);
    ASSERT_EQ(done.size(), 1);
    ASSERT_TRUE(done[0].error.isEmpty()) << done[0].error.toStdString();
    ASSERT_EQ(own.size(), static_cast<qsizetype>(std::size(cases)));
    ASSERT_EQ(done[0].pdfs.size(), own.size());
    const QRegularExpression sizeLine(QStringLiteral("Page +\\d+ size:\\s+([\\d.]+) x ([\\d.]+)"));
    for (qsizetype i = 0; i < own.size(); ++i) {
        SCOPED_TRACE(cases[i].sheet);
        const auto sizes = [&](const QString& pdf) {
            const QString info = QString::fromUtf8(
                runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                    QString::number(pdfPages(pdf)), pdf})
                    .out);
            QStringList out;
            for (auto it = sizeLine.globalMatch(info); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                out << m.captured(1) + QLatin1Char('x') + m.captured(2);
            }
            return out;
        };
        const QStringList pages = sizes(own[i]);
        ASSERT_FALSE(pages.isEmpty());
        EXPECT_EQ(sizes(done[0].pdfs[i]), pages);
        EXPECT_EQ(pdfText(done[0].pdfs[i]), pdfText(own[i]));
        const QStringList wh = pages[0].split(QLatin1Char('x'));
        EXPECT_EQ(wh[0].toDouble() < wh[1].toDouble(), officeBreaks[i] > 1) << "portrait where it breaks twice or more";
    }
}
