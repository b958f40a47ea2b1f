// Directory items answered with files: the import (a real office run, the
// refusals, replacing an answer), the template download, opening and
// previewing through the desktop opener, the Word page's choices and the
// credit-library page's record.

#include "ContentFixtures.h"
#include "DialogPrompter.h"
#include "common/BidEncDec.h"
#include "common/ClientHelpers.h"
#include "content/DirectoryTrees.h"
#include "content/ItemFiles.h"
#include "docgen/office/OfficeConvert.h"
#include "model/NodeWalk.h"
#include "model/TBWorkListRules.h"
#include "model/XmlFile.h"
#include "platform/FileReplace.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace contenttest;
using suite::test::readFile;
using suite::test::runTool;
using suite::test::writeFile;
using xmlbind::childText;
using xmlbind::IXMLNode;

namespace {

const QString kLot = "L1";

// The text varies so that two PDFs differ in content and a test can tell which one was stored.
void makePdf(const QString& file, const QString& text)
{
    QPdfWriter writer(file);
    QPainter p(&writer);
    p.drawText(QPointF(200, 400), text);
}

// Folder listing with each file's digest: "what is there" before and after.
QString tree(const QString& dir)
{
    // One line per file, such as "tb/a.pdf <md5>", so that an added, removed, renamed or altered
    // file changes the result. Empty folders do not show. The lines are sorted because the
    // iterator promises no order.
    QStringList out;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        out << QDir(dir).relativeFilePath(f) + " "
                   + QCryptographicHash::hash(readFile(f), QCryptographicHash::Md5).toHex();
    }
    out.sort();
    return out.join('\n');
}

class ItemFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto p = std::make_unique<DialogPrompter>();
        // The prompter is handed over with the move below. The raw pointer is kept only for
        // queuing replies and reading messages, and must not be used after TearDown.
        prompter = p.get();
        platform::Prompter::setInstance(std::move(p));
        QDir(work.path()).mkpath("resources/tb");
        QDir(work.path()).mkpath("resources/mb");
        QDir().mkpath(temp.path());
    }
    void TearDown() override
    {
        // The armed file fault is global state, so it is cleared here even when a test stopped
        // early. Otherwise it could fire in the next test.
        platform::filefault::arm(0);
        platform::Prompter::setInstance(nullptr);
    }

    // Directories: W1 per lot, W0 answered once, both one Word content.
    void open(const QString& extra = {})
    {
        project = loadProject(work, "<WJSCBZ></WJSCBZ><DIRECTORIES>"
                                        + directory("W1", "", "投标函:/?*", "1", {kLot},
                                                    contentXml("C1", "6", "<NR>resources/mb/t.docx</NR>"))
                                        + directory("W0", "", "承诺书", "0", {},
                                                    contentXml("C0", "6", "<NR>resources/mb/t.docx</NR>"))
                                        + extra + "</DIRECTORIES>");
        log = model::TBWorkList::openWorkLog(work.path(), "P1", "S1", {});
        content::ItemFilesContext ctx;
        ctx.project = project;
        ctx.workDir = work.path();
        ctx.workItem = log.step;
        ctx.vbaUsable = true;
        ctx.tempDir = temp.path();
        // A quick substitute for the office. A file starting with "PK", the signature of the zip
        // container that .docx uses, counts as convertible and yields a PDF in temp with result 0.
        // Anything else gives 1 and no PDF.
        ctx.wordToPdf = [this](const QString& file, QString& pdf) {
            converted << file;
            if (readFile(file).startsWith("PK")) {
                pdf = temp.file("conv.pdf");
                makePdf(pdf, "converted");
                return 0;
            }
            return 1;
        };
        ctx.shellOpen = [this](const QString& f) {
            opened << f;
            return true;
        };
        ctx.startProgram = [this](const QString& p) { started << p; };
        // Recorded as directory and lot joined by a slash, for example "W1/L1".
        ctx.saveDirectory = [this](const QString& d, const QString& b) { saved << d + "/" + b; };
        ctx.contentChanged = [this] { ++changes; };
        ctx.bidChanged = [this] { ++bidChanges; };
        // A fixed clock lets the work log be compared exactly. The single-digit hour, minute and
        // second must come out padded, as 090507.
        ctx.now = [] { return QDateTime(QDate(2026, 12, 18), QTime(9, 5, 7)); };
        files = std::make_unique<content::TItemFiles>(ctx);
    }

    QStringList said() const { return prompter->said(); }

    IXMLNode content(const QString& dirId)
    {
        // front() needs the directory to have at least one content; the tests ask only for
        // directories they built with one.
        return content::directoryContents(content::findDirectory(project, dirId)).front();
    }
    // Read from the project on each call, because an import may replace the posts.
    std::vector<IXMLNode> posts(const QString& dirId) { return xmlbind::items(content(dirId), "POSTDATA", "POST"); }
    IXMLNode answer(const IXMLNode& post) { return xmlbind::items(post, "XXNRS", "XXNR").front(); }

    // Runs one upload with the dialog's reply prepared. An empty file name plays a cancelled
    // dialog. The stored path starts empty on each call, so lastStored stays empty when an import
    // is refused.
    int import(const QString& dirId, const QString& lot, const QString& file)
    {
        prompter->queuePath(file);
        QString stored;
        const int r = files->advGridButtonClickSC(dirId, lot, stored);
        lastStored = stored;
        return r;
    }

    suite::test::ScratchDir work, temp, outside;
    DialogPrompter* prompter = nullptr;
    model::BIDDATA::IXMLPROJECT project;
    model::TBWorkList::WorkLogOpening log;
    std::unique_ptr<content::TItemFiles> files;
    QStringList converted, opened, started, saved;
    QString lastStored;
    int changes = 0, bidChanges = 0;
};

} // namespace

TEST_F(ItemFiles, AWordAnswerThroughARealOfficeIsStoredWithItsPdf)
{
    // The whole chain is needed: the office, its Python bridge and the PDF tools. Without one of
    // them the test reports the missing piece and does not run against a substitute.
    if (!suite::test::haveTool("soffice") || !suite::test::haveTool("pdfinfo")
        || runTool("/usr/bin/python3", {"-c", "import uno"}).exitCode != 0)
        SUITE_MISSING_PIECE("soffice, python3-uno or poppler-utils not installed");
    // The sample package's Word template, as the bidder fills it in.
    const QString sample = outside.file("sample");
    ASSERT_EQ(runTool(MAKE_SAMPLE, {outside.file("s.egp"), "--keep-folder", sample}).exitCode, 0);
    const QString docx = sample + "/resources/mb/投标函模板.docx";
    ASSERT_TRUE(QFileInfo(docx).isFile());
    open();
    // The real converter replaces the substitute only after open(), which is what creates the
    // context.
    files->context().wordToPdf = [this](const QString& file, QString& pdf) {
        docgen::office::OfficeRun run;
        run.tempDir = temp.path() + "/";
        return docgen::office::WordFileToPdf(file, pdf, run);
    };
    // Ends the shared office on every way out, a failed ASSERT included. The process ids are read
    // before the office is ended, so that each can then be checked to be gone.
    struct EndOffice {
        ~EndOffice()
        {
            const QList<qint64> pids = docgen::office::SharedOffice().pids();
            docgen::office::EndSharedOffice();
            for (qint64 pid : pids)
                EXPECT_FALSE(platform::processAlive(pid));
        }
    } endOffice;

    ASSERT_EQ(import("W1", kLot, docx), 0) << said().join('|').toStdString();
    EXPECT_TRUE(said().isEmpty());
    const IXMLNode x = answer(posts("W1").at(0));
    // Stored names are 32 upper-case hex digits plus the extension, always below resources/tb and
    // independent of the name of the chosen file.
    const QRegularExpression stored("^resources/tb/[0-9A-F]{32}\\.(docx|pdf)$");
    EXPECT_TRUE(stored.match(childText(x, "NRZ")).hasMatch()) << childText(x, "NRZ").toStdString();
    EXPECT_TRUE(childText(x, "NRZ").endsWith(".docx"));
    EXPECT_TRUE(childText(x, "ZHWJ").endsWith(".pdf") && stored.match(childText(x, "ZHWJ")).hasMatch());
    EXPECT_EQ(childText(x, "NRLB"), "6");
    // The project keeps a path relative to the work folder, while the caller gets the full path of
    // the same file. The document itself is copied byte for byte.
    EXPECT_EQ(lastStored, work.file(childText(x, "NRZ")));
    EXPECT_EQ(readFile(lastStored), readFile(docx));
    const QString pdf = work.file(childText(x, "ZHWJ"));
    EXPECT_TRUE(runTool("pdfinfo", {pdf}).out.contains("Pages:"));
    EXPECT_TRUE(QString::fromUtf8(runTool("pdftotext", {pdf, "-"}).out).contains("投标函"));
    // The project was loaded with WJSCBZ empty, so the value comes from this import.
    EXPECT_EQ(childText(project, "WJSCBZ"), "10");
    // One successful import reports each kind of change exactly once.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(bidChanges, 1);

    // The saved project is well-formed and holds the post; the log its entry.
    const QString saved = work.file("saved.xml");
    ASSERT_TRUE(xmlbind::saveXmlNode(project->dom(), saved, xmlbind::FileForm::readable(), nullptr));
    if (suite::test::haveChecker("xmllint")) {
        EXPECT_EQ(runTool("xmllint", {"--noout", saved}).exitCode, 0);
    }
    const QString logText = log.log->xml();
    EXPECT_TRUE(logText.contains("<TIME>20261218090507</TIME>")) << logText.toStdString();
    EXPECT_TRUE(logText.contains("<TYPE>1</TYPE>"));
    EXPECT_TRUE(logText.contains("<PKGID>L1</PKGID>"));
    EXPECT_TRUE(logText.contains("<ID>C1</ID>"));
}

TEST_F(ItemFiles, RefusedImportsChangeNothing)
{
    writeFile(outside.file("a.txt"), "text");
    // The "PK" start would pass the substitute converter, so this file can only be refused for the
    // lack of an office. bad.docx lacks it and fails in the conversion itself.
    writeFile(outside.file("ok.docx"), "PK\3\4 fine");
    writeFile(outside.file("bad.docx"), "not a document");
    makePdf(outside.file("plain.pdf"), "plain");
    // Without qpdf there is no encrypted file to try, and the loop skips that one case while the
    // others still run.
    const bool haveQpdf = suite::test::haveChecker("qpdf");
    if (haveQpdf) {
        ASSERT_EQ(runTool("qpdf", {"--encrypt", "u", "o", "256", "--", outside.file("plain.pdf"), outside.file("locked.pdf")})
                      .exitCode,
                  0);
    }
    // A recording stand-in for the environment check, started for real.
    const QString marker = outside.file("hestrin-ran");
    writeFile(temp.file("hestrin"), ("#!/bin/sh\ntouch '" + marker + "'\n").toUtf8());
    QFile::setPermissions(temp.file("hestrin"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    struct Case {
        const char* name;
        QString file;
        bool vba;
        QString message;
        // Says whether the refusal should also start the environment check. Only the failed
        // conversion does; the other refusals have nothing to do with the office's state or are
        // already decided by the switch.
        bool envCheck;
    };
    const std::vector<Case> cases{
        {"wrong extension", outside.file("a.txt"), true, "您选择的文件有误，不能导入！", false},
        {"missing file", outside.file("gone.pdf"), true, "导入投标文件失败，选择的文件不存在！", false},
        {"Word without office", outside.file("ok.docx"), false, "本机环境不支持导入Word文件,请另存为PDF文件后导入PDF文件！", false},
        {"damaged Word file", outside.file("bad.docx"), true, "导入投标文件失败，该文件不能转换为PDF文件！", true},
        {"encrypted PDF", outside.file("locked.pdf"), true, "文件读取错误，导入的文件可能是加密文件，请重新导入！", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (QString(c.name) == "encrypted PDF" && !haveQpdf)
            continue;
        // Each case starts from a newly loaded project, and the switches are set again because
        // open() builds a new context.
        open();
        files->context().vbaUsable = c.vba;
        files->context().envCheckExe = temp.file("hestrin");
        files->context().startProgram = [this](const QString& p) {
            started << p;
            platform::startDetached(p, {});
        };
        // Both snapshots are taken just before the import, so a later difference can come only
        // from it.
        const QString before = project->xml();
        const QString filesBefore = tree(work.file("resources"));
        prompter->clear();
        started.clear();
        EXPECT_EQ(import("W1", kLot, c.file), -1);
        EXPECT_EQ(said(), QStringList{c.message});
        EXPECT_EQ(project->xml(), before);
        EXPECT_EQ(tree(work.file("resources")), filesBefore);
        EXPECT_EQ(started, c.envCheck ? QStringList{temp.file("hestrin")} : QStringList{});
        EXPECT_TRUE(lastStored.isEmpty());
    }
    // The program runs detached and may finish after the loop, so the marker is waited for and not
    // simply checked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); }, suite::test::kPatienceMs));
    // Nothing of the conversions stays in the temp folder.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), QStringList{"hestrin"});

    // The filter follows the office switch; a cancelled dialog stops quietly.
    open();
    files->context().vbaUsable = false;
    prompter->clear();
    prompter->filters.clear();
    // An empty path cancels the dialog. The result is -1 as for a refusal, but with no message.
    EXPECT_EQ(import("W1", kLot, ""), -1);
    EXPECT_EQ(prompter->filters, QStringList{"PDF文档|*.pdf"});
    files->context().vbaUsable = true;
    EXPECT_EQ(import("W1", kLot, ""), -1);
    EXPECT_EQ(prompter->filters.last(), "Word文档或者PDF文档|*.doc;*.docx;*.pdf");
    // The two file dialogs account for everything shown since the clear above, so neither cancel
    // added a message.
    EXPECT_EQ(prompter->shown().size(), 2u);
}

TEST_F(ItemFiles, ASecondImportReplacesTheAnswerAndAFailedOneKeepsIt)
{
    makePdf(outside.file("one.pdf"), "one");
    makePdf(outside.file("two.pdf"), "two");
    writeFile(outside.file("three.docx"), "PK\3\4 three");
    open();
    ASSERT_EQ(import("W1", kLot, outside.file("one.pdf")), 0);
    const QString first = lastStored;
    // A PDF answer needs no converted copy, so ZHWJ stays empty and NRZ alone names the file.
    EXPECT_TRUE(childText(answer(posts("W1").at(0)), "ZHWJ").isEmpty());
    ASSERT_EQ(import("W1", kLot, outside.file("two.pdf")), 0);
    // Replacing removes the earlier file as well as its record, and the lot still has exactly one
    // post.
    EXPECT_FALSE(QFileInfo::exists(first));
    ASSERT_EQ(posts("W1").size(), 1u);
    EXPECT_EQ(readFile(work.file(childText(answer(posts("W1").at(0)), "NRZ"))), readFile(outside.file("two.pdf")));

    // The copy into the work folder fails: the answer stays whole, and the
    // converted PDF made for it is gone again.
    const QString before = project->xml();
    const QString filesBefore = tree(work.path() + "/resources");
    platform::filefault::arm(7);
    prompter->clear();
    EXPECT_EQ(import("W1", kLot, outside.file("three.docx")), -1);
    // Confirms that the planted fault was reached. Without this check, an import refused for
    // another reason could pass for a failed copy.
    EXPECT_TRUE(platform::filefault::fired());
    EXPECT_EQ(said(), QStringList{"导入投标文件出错，复制文件失败！"});
    EXPECT_EQ(project->xml(), before);
    EXPECT_EQ(tree(work.path() + "/resources"), filesBefore);

    // Answered once: no BBH whatever lot is passed; older duplicates of a
    // lot go before the dialog shows.
    ASSERT_EQ(import("W0", kLot, outside.file("one.pdf")), 0);
    ASSERT_EQ(posts("W0").size(), 1u);
    // W0 is not answered per lot, so the lot passed in must not end up in the record.
    EXPECT_EQ(childText(posts("W0").at(0), "BBH"), "");
    const IXMLNode postdata = content("W1")->childNode("POSTDATA");
    // Adds a second post for L1 by hand, a state the import itself does not leave. The cancelled
    // import after it returns -1 and yet brings the posts back from two to one.
    postdata->addChild("POST")->setString(xmlbind::ItemForm::TextChild, "BBH", kLot);
    xmlbind::items(content("W1"), "POSTDATA", "POST").back()->childNode("XXNRS")->addChild("XXNR")->setString(
        xmlbind::ItemForm::TextChild, "NRLB", "6");
    EXPECT_EQ(import("W1", kLot, ""), -1);
    EXPECT_EQ(posts("W1").size(), 1u);

    // Per lot without a lot: the handler's error.
    EXPECT_THROW(files->advGridButtonClickSC("W1", " "), BidEncDec::VELException);
}

TEST_F(ItemFiles, TemplateDownloadProposesANameAndAsksBeforeReplacing)
{
    writeFile(work.file("resources/mb/t.docx"), "template");
    open();
    // The target ends in .doc although the template is a .docx. The chosen name is used as it is
    // and the bytes are copied unchanged.
    const QString target = outside.file("mine.doc");
    prompter->queuePath(target);
    EXPECT_EQ(files->advGridButtonClickXZ(-1, -1, "W1", kLot), 0);
    EXPECT_EQ(readFile(target), "template");
    ASSERT_EQ(prompter->proposals.size(), 1);
    // The four characters :/?* of the directory name each become an underscore and a fifth one
    // separates the suffix of one to four hex digits, hence five underscores in a row.
    EXPECT_TRUE(QRegularExpression("^投标函_____[0-9A-F]{1,4}\\.docx$").match(prompter->proposals[0]).hasMatch())
        << prompter->proposals[0].toStdString();
    // The filter names the template's own kind (a .docx, here).
    EXPECT_EQ(prompter->filters[0], "Word 文档 (*.docx)|*.docx");
    // A successful download is marked on the content and followed by one request to save that
    // directory and lot.
    EXPECT_EQ(childText(content("W1"), "SFXZ"), "1");
    EXPECT_EQ(saved, QStringList{"W1/L1"});

    // Declined overwrite: the handler's error, the file as it was.
    writeFile(target, "mine");
    prompter->queuePath(target);
    // Two replies are queued because two questions come: first the target path, then whether to
    // replace the file already there.
    prompter->queueAnswer(platform::Prompter::Answer::No);
    EXPECT_THROW(files->advGridButtonClickXZ(-1, -1, "W1", kLot), BidEncDec::VELException);
    EXPECT_EQ(readFile(target), "mine");

    QFile::remove(work.file("resources/mb/t.docx"));
    EXPECT_THROW(files->advGridButtonClickXZ(-1, -1, "W1", kLot), BidEncDec::VELException);

    // A .doc template: the Word 97-2003 filter.
    content("W1")->setString(xmlbind::ItemForm::TextChild, "NR", "resources/mb/t.doc");
    writeFile(work.file("resources/mb/t.doc"), "template");
    prompter->queuePath(outside.file("old.doc"));
    EXPECT_EQ(files->advGridButtonClickXZ(-1, -1, "W1", kLot), 0);
    EXPECT_EQ(prompter->filters.back(), "Word 97-2003 文档 (*.doc)|*.doc");
}

TEST_F(ItemFiles, OpeningAndPreviewHandThePrivateCopyToTheDesktopOpener)
{
    // A recording desktop opener first on PATH.
    const QString bin = outside.file("bin");
    QDir().mkpath(bin);
    const QString record = outside.file("opened.txt");
    // The script writes two lines per call: the file's permission bits in octal, then its path. It
    // has to be executable and named xdg-open for the lookup on PATH to find it.
    writeFile(bin + "/xdg-open", ("#!/bin/sh\nstat -c '%a' \"$1\" >> '" + record + "'\necho \"$1\" >> '" + record + "'\n").toUtf8());
    QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ":" + oldPath);
    // PATH belongs to the whole process, so it is put back by a destructor, which also runs when
    // an ASSERT leaves the test early.
    struct RestorePath {
        QByteArray path;
        ~RestorePath() { qputenv("PATH", path); }
    } restore{oldPath};

    makePdf(outside.file("a.pdf"), "answer");
    open();
    // The recorder from open() is replaced by the real opener, so that the launch goes through
    // PATH to the script.
    files->context().shellOpen = [](const QString& f) { return ClientHelpers::ShellOpenFile(f); };
    prompter->clear();
    files->advGridButtonClickCKZHWJ("W1", kLot);
    EXPECT_EQ(said(), QStringList{"没有找到转换的投标PDF文件，请重新导入该项内容！"});
    files->advGridButtonClickCKSCWJ("W1", kLot);
    EXPECT_EQ(said().last(), "没有上传文件不能查看！");

    ASSERT_EQ(import("W1", kLot, outside.file("a.pdf")), 0);
    prompter->clear();
    files->advGridButtonClickCKZHWJ("W1", kLot);   // a PDF answer is its own preview
    files->advGridButtonClickCKSCWJ("W1", kLot);
    EXPECT_TRUE(said().isEmpty()) << said().join('|').toStdString();
    // The opener need not have finished when the call returns, so the record is polled. Two
    // openings with two lines each make four line ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QString::fromUtf8(readFile(record)).count('\n') == 4; }, suite::test::kPatienceMs));
    const QStringList lines = QString::fromUtf8(readFile(record)).split('\n', Qt::SkipEmptyParts);
    for (int i = 0; i < 4; i += 2) {
        // Mode 600 lets only the owner read and write the copy. It has another path, below temp,
        // but the same bytes, so whatever the desktop program does to it leaves the stored answer
        // alone.
        EXPECT_EQ(lines[i], "600");
        EXPECT_NE(lines[i + 1], lastStored);
        EXPECT_TRUE(lines[i + 1].startsWith(temp.path()));
        EXPECT_EQ(readFile(lines[i + 1]), readFile(lastStored));
    }

    // A reference that leaves the work folder counts as missing.
    answer(posts("W1").at(0))->setString(xmlbind::ItemForm::TextChild, "NRZ", "../" + QFileInfo(outside.path()).fileName() + "/a.pdf");
    prompter->clear();
    files->advGridButtonClickCKSCWJ("W1", kLot);
    EXPECT_EQ(said(), QStringList{"没有上传文件不能查看！"});
}

TEST_F(ItemFiles, TheWordPageShowsAndSavesTheAnswer)
{
    makePdf(work.file("resources/tb/a.pdf"), "a");
    makePdf(work.file("resources/tb/b.pdf"), "b");
    writeFile(work.file("resources/tb/a.docx"), "PK");
    // The places stand for the lot, the answer file and its converted PDF.
    const QString post = "<POST><BBH>%1</BBH><XXNRS><XXNR><NRLB>6</NRLB><NRZ>%2</NRZ><ZHWJ>%3</ZHWJ></XXNR></XXNRS></POST>";
    // S has a Word answer with its PDF for L1, N has a PDF as the answer itself, and T has two
    // posts where one is expected.
    open(directory("S", "", "有标段", "1", {kLot}, contentXml("CS", "6", "<POSTDATA>" + post.arg(kLot, "resources/tb/a.docx", "resources/tb/a.pdf") + "</POSTDATA>"))
         + directory("N", "", "无标段", "0", {}, contentXml("CN", "6", "<POSTDATA>" + post.arg("", "resources/tb/b.pdf", "") + "</POSTDATA>"))
         + directory("T", "", "两份", "0", {}, contentXml("CT", "6", "<POSTDATA>" + post.arg("", "resources/tb/b.pdf", "") + post.arg("", "resources/tb/a.pdf", "") + "</POSTDATA>")));
    auto dir = [&](const QString& id) { return content::findDirectory(project, id); };
    // The converted PDF wins for a Word answer, and a PDF answer serves as its own. A lot without
    // a post gives an empty path, and so do two posts, since neither can be preferred.
    EXPECT_EQ(files->nrlb6Pdf(dir("S"), kLot), work.file("resources/tb/a.pdf"));
    EXPECT_EQ(files->nrlb6Pdf(dir("S"), "L2"), "");
    EXPECT_EQ(files->nrlb6Pdf(dir("N"), ""), work.file("resources/tb/b.pdf"));
    EXPECT_EQ(files->nrlb6Pdf(dir("T"), ""), "");

    // After an import: the document button by MBTG.
    struct Case { const char* dir; QString lot; bool enabled; QString pdf; };
    for (const Case& c : {Case{"S", kLot, true, "a.pdf"}, Case{"N", "", false, "b.pdf"}}) {
        SCOPED_TRACE(c.dir);
        const content::ImportedView v = files->nrlb6Imported(c.dir, c.lot);
        EXPECT_EQ(v.pdf, work.file("resources/tb/" + c.pdf));
        // A fatal check, because the optional is dereferenced on the next line.
        ASSERT_TRUE(v.dcwordEnabled.has_value());
        EXPECT_EQ(*v.dcwordEnabled, c.enabled);
    }

    // Saving: the default name, a cancel counts as found, "nothing" only when nothing.
    prompter->clear();
    // The last argument picks what is saved: true for the PDF, false for the uploaded document. No
    // path is queued here, so the dialog is cancelled after its proposal and filter have been
    // recorded.
    files->nrlb6SaveCopy("S", kLot, true);
    ASSERT_EQ(prompter->proposals.size(), 1);
    EXPECT_EQ(prompter->proposals[0], "有标段.pdf");
    EXPECT_EQ(prompter->filters[0], "pdf 文档 (*.pdf)|*.pdf");
    const QString target = outside.file("copy.docx");
    // The target exists with other content, so the export has to replace it with the two bytes of
    // a.docx.
    writeFile(target, "old");
    prompter->clear();
    prompter->queuePath(target);
    files->nrlb6SaveCopy("S", kLot, false);
    EXPECT_EQ(readFile(target), "PK");
    EXPECT_EQ(said().last(), "导出成功！");
    prompter->clear();
    files->nrlb6SaveCopy("S", "L2", false);
    EXPECT_EQ(said(), QStringList{"没有上传文件不能导出！"});
    // Surrounding blanks are dropped before the unusable characters are replaced, so both sides
    // start from "a:b*c".
    EXPECT_EQ(content::TItemFiles::copyBaseName(" a:b*c "), ClientHelpers::SanitizeFileName("a:b*c"));
    // A name of 100 characters must be cut to at most 41 so that long directory titles still give
    // usable file names.
    EXPECT_LE(content::TItemFiles::copyBaseName(QString(100, QChar(0x6587))).size(), 41);
}

TEST_F(ItemFiles, TheCreditPdfIsRecordedForTheLot)
{
    makePdf(work.file("resources/tb/c.pdf"), "c");
    // The content starts with a post for L2 that has no items, so L1 has no PDF and L2 has a
    // record to be completed.
    open(directory("X", "", "诚信", "1", {kLot}, contentXml("CX", "19", "<POSTDATA><POST><ID>CX</ID><BBH>L2</BBH></POST></POSTDATA>")));
    EXPECT_EQ(files->cxkPdf(content("X"), kLot), "");
    // Adds a post for L1 behind the one for L2. The function is static and works on the content
    // alone, without the context or the disk.
    content::TItemFiles::recordCxkPdf(content("X"), kLot, "resources/tb/c.pdf");
    EXPECT_EQ(files->cxkPdf(content("X"), kLot), work.file("resources/tb/c.pdf"));
    // A lot's post without items gets its item; a second PDF replaces the path.
    content::TItemFiles::recordCxkPdf(content("X"), "L2", "resources/tb/c.pdf");
    content::TItemFiles::recordCxkPdf(content("X"), kLot, "resources/tb/d.pdf");
    // Two posts after three records: L2's own post was filled in and L1's was reused. L2 stays at
    // index 0, and L1 at index 1 now names d.pdf.
    ASSERT_EQ(posts("X").size(), 2u);
    EXPECT_EQ(childText(answer(posts("X")[0]), "NRZ"), "resources/tb/c.pdf");
    EXPECT_EQ(childText(answer(posts("X")[1]), "NRZ"), "resources/tb/d.pdf");
    EXPECT_EQ(childText(answer(posts("X")[1]), "NRLB"), "19");
    EXPECT_EQ(files->cxkPdf(content("X"), kLot), "");   // the file is missing
}
