// The form page's PDF button in the program's wiring: a workbench made by
// the registered maker converts a typed HTML form page through the real
// converters, with the run's office started and ended around the click;
// the run's settings come from the open bid and the main window.

#include "ConvertTestSupport.h"

#include "content/formTbnr.h"
#include "content/WorkbenchConversion.h"
#include "model/NodeWalk.h"
#include "platform/ProcessRunner.h"
#include "bid/OpenBidState.h"
#include "shell/formMain.h"
#include "tests/content/ContentFixtures.h"
#include "tests/support/WebViewScript.h"

#include <QPdfDocument>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>

using namespace convert_test;
using docgen::convert::TConvertRun;

namespace {

// Passes every call to the program's run and notes its office processes.
class WatchedRun : public IContentConversion {
public:
    // Takes ownership of the run but only refers to the pid list, so that list must outlive every
    // run made with it. Ids from several runs add up there until the test clears it.
    WatchedRun(std::unique_ptr<IContentConversion> run, QList<qint64>& pids) : m_run(std::move(run)), m_pids(pids) {}
    int ContentToPdf(const xmlbind::IXMLNode& Contents, const QString& Heading, QString& PdfFiles, int OrderKey,
                     const QString& DirectoryId) override
    {
        return m_run->ContentToPdf(Contents, Heading, PdfFiles, OrderKey, DirectoryId);
    }
    int ContentToPdfEx(const xmlbind::IXMLNode& Contents, const xmlbind::IXMLNode& PackageNode, const QString& Heading,
                       const QString& LotName, const QString& LotId, QString& PdfFiles, int OrderKey,
                       const QString& DirectoryId, const QString& ParentId) override
    {
        return m_run->ContentToPdfEx(Contents, PackageNode, Heading, LotName, LotId, PdfFiles, OrderKey, DirectoryId,
                                     ParentId);
    }
    // The process ids are read after the start call, since they are wanted for the office it has
    // just launched, and they are noted whatever the call returned. The cast is unchecked: it
    // holds only while the wrapped run really is a TConvertRun.
    bool StartWordProcessor() override
    {
        const bool started = m_run->StartWordProcessor();
        m_pids << static_cast<TConvertRun&>(*m_run).office().pids();
        return started;
    }
    void EndOffice() override { m_run->EndOffice(); }

private:
    std::unique_ptr<IContentConversion> m_run;
    QList<qint64>& m_pids;
};

// Reads the page path back from the bid itself, through the first content of directory D1 and that
// content's first POST row. Both lists must have an entry, because front() on an empty list is
// undefined.
QString storedPage(const xmlbind::IXMLNode& project)
{
    const xmlbind::IXMLNode first = content::directoryContents(content::findDirectory(project, "D1")).front();
    return xmlbind::childText(xmlbind::items(first, "POSTDATA", "POST").front(), "ZZHWJ");
}

} // namespace

TEST(FormPagePdfOffice, TypedFormPageBecomesTheLotsPagePdf)
{
    SUITE_REQUIRE_TOOL("qpdf");
    SUITE_REQUIRE_TOOL("pdfinfo");
    SUITE_REQUIRE_TOOL("pdftotext");
    if (!haveUnoOffice())
        SUITE_MISSING_PIECE("soffice or python3-uno not installed");
    auto prompter = std::make_unique<platform::ScriptedPrompter>();
    // The prompter moves into the program-wide slot on the next line, so this plain pointer is the
    // test's only way to it. It is good until the slot is emptied at the end.
    platform::ScriptedPrompter* prompts = prompter.get();
    platform::Prompter::setInstance(std::move(prompter));

    suite::test::ScratchDir work;
    // The field names C01 to C03 match the ZDMC values of the columns below. The select begins
    // with an empty option, so ZQ9 shows up as the chosen value only if the choice made in the
    // page is carried over.
    const QString form23 = QStringLiteral(
        "<table><tr><td>单位名称</td><td><input type=\"text\" name=\"C01\"></td></tr>"
        "<tr><td>说明</td><td><textarea name=\"C02\"></textarea></td></tr>"
        "<tr><td>等级</td><td><select name=\"C03\"><option value=\"\"></option><option value=\"ZQ9\">ZQ9</option></select></td></tr></table>");
    const QString columns = QStringLiteral(
        "<COLUMN><ID>1</ID><ZDMC>C01</ZDMC><SJLX>C</SJLX><ZDSM>单位名称</ZDSM></COLUMN>"
        "<COLUMN><ID>2</ID><ZDMC>C02</ZDMC><SJLX>C</SJLX><ZDSM>说明</ZDSM></COLUMN>"
        "<COLUMN><ID>3</ID><ZDMC>C03</ZDMC><SJLX>C</SJLX><ZDSM>等级</ZDSM></COLUMN>");
    opensave::OpenBidState bid;
    // The form's HTML is escaped because it has to sit in NR as text, while the columns go into
    // GRID as real child elements. The two-argument arg() fills both places in one pass, so a
    // percent sign in the HTML could not be taken for a placeholder.
    bid.gProject = contenttest::loadProject(
        work, "<PACKAGES>" + contenttest::package("B1", "一标段", true) + "</PACKAGES><DIRECTORIES>"
                  + contenttest::directory("D1", "", "投标函", "1", {},
                                           contenttest::contentXml("h", "23",
                                                                   QStringLiteral("<SXH>1</SXH><NRMC>投标函</NRMC><BGFS>2</BGFS><NR>%1</NR><GRID>%2</GRID>")
                                                                       .arg(form23.toHtmlEscaped(), columns)))
                  + "</DIRECTORIES>");
    bid.gWorkDir = work.path();
    bid.gTenderFile = work.file(QStringLiteral("表单转换.egp"));

    // The workbench as the program makes it.
    RegisterContentWorkbenchForm();
    docgen::convert::RegisterWorkbenchConversion();
    // A maker that returns another kind of form gives null here, which the assertion below turns
    // into a plain failure.
    std::unique_ptr<TfrmContent> form(dynamic_cast<TfrmContent*>(RegisteredContentWorkbench()()));
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->startConversion) << "the program hands the workbench its converters";
    // No main window is attached in this test, which is why the Office answer has to be set on the
    // run by hand further down.
    form->attach(&bid, suite::test::stageDir() + QStringLiteral("/res/html/"), nullptr, nullptr);
    EXPECT_EQ(docgen::convert::WorkbenchConvertSettings(*form).workDir, work.path());

    // The main window's Office answer is yes here; the run's office is watched.
    QList<qint64> officePids;
    // The program's maker is copied before the member is overwritten. Calling
    // form->startConversion from inside the new maker would call itself without end.
    const auto programMaker = form->startConversion;
    form->startConversion = [&, programMaker]() -> std::unique_ptr<IContentConversion> {
        std::unique_ptr<IContentConversion> run = programMaker();
        // Set before the run is handed over, so the answer is in place by the time the workbench
        // asks for the word processor.
        static_cast<TConvertRun&>(*run).settings().vbaUsable = true;
        return std::make_unique<WatchedRun>(std::move(run), officePids);
    };

    form->resize(1000, 700);
    form->show();
    form->gCurDirectoryId = QStringLiteral("D1");
    form->gCurPackageId = QStringLiteral("B1");
    // The current directory and package are set first so that they agree with the content being
    // shown. Queued events are then delivered before the test looks at which page is in front.
    form->editor().ShowContent(QStringLiteral("B1"), content::findDirectory(bid.gProject, "D1"));
    suite::test::deliverQueued();
    ASSERT_EQ(form->pcContent()->currentWidget(), form->tp_form);
    EXPECT_TRUE(form->tpform_bcpdf->isVisible());
    const auto views = form->tp_form->findChildren<QWebEngineView*>();
    // With exactly one web view on the page, views.front() below can only be the typed form.
    ASSERT_EQ(views.size(), 1);
    // Values set from script raise no input or change events in the page, so the test marks the
    // content as changed itself afterwards.
    suite::test::js(views.front(), "document.getElementsByName('C01')[0].value = '鸿远建设QX7';"
                                  "document.getElementsByName('C02')[0].value = '工期九十日';"
                                  "document.getElementsByName('C03')[0].value = 'ZQ9';");
    form->ContentChanged = true;

    QStringList pages;
    // The first pass shows that a click converts the page; the second converts the same content
    // again, to show that its new PDF takes the place of the old one.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Ids and messages of the previous pass are dropped, so the checks below speak for this
        // click alone.
        officePids.clear();
        prompts->clear();
        form->tpform_bcpdf->click();
        EXPECT_TRUE(prompts->messages().isEmpty()) << prompts->messages().join('|').toStdString();
        EXPECT_EQ(form->lastPassingMessage(), QStringLiteral("转换投标PDF成功！"));
        // Without this check the loop below would pass on an empty list and prove nothing about
        // the office being ended. Since click() returns only after its handlers have run, the
        // processes are expected to be gone by then.
        EXPECT_FALSE(officePids.isEmpty()) << "the office was started";
        for (qint64 pid : std::as_const(officePids))
            EXPECT_FALSE(platform::processAlive(pid)) << "office process left running: " << pid;
        EXPECT_TRUE(form->tpform_bcpdf->isEnabled());

        const QString page = storedPage(bid.gProject);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^resources/tb/[0-9A-Fa-f]{32}\\.pdf$")).match(page).hasMatch())
            << page.toStdString();
        // The stored path is relative to the work folder, so it is joined to that folder before
        // the tools open it.
        const QString pdf = work.file(page);
        EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}).exitCode, 0);
        const auto info = runTool(QStringLiteral("pdfinfo"), {pdf});
        EXPECT_EQ(info.exitCode, 0);
        EXPECT_TRUE(info.out.contains("Pages:"));
        QString text = pdfText(pdf);
        // Text taken from a PDF can be broken by spaces or line ends wherever the layout wraps.
        // None of the typed values contains white space, so removing all of it lets each one be
        // found whole.
        text.remove(QRegularExpression(QStringLiteral("\\s")));
        for (const char* typed : {"鸿远建设QX7", "工期九十日", "ZQ9"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(typed))) << typed << " in " << text.toStdString();
        EXPECT_EQ(form->pcContent()->currentWidget(), form->tp_nrlb2);
        EXPECT_GT(form->proofDocument()->pageCount(), 0);
        pages << page;
    }
    // The second run's page replaced the first's: one page PDF of the lot.
    EXPECT_NE(pages[0], pages[1]);
    // Comparing the whole listing with a single name fails both when the first PDF is left behind
    // and when the second is missing.
    EXPECT_EQ(QDir(work.file(QStringLiteral("resources/tb"))).entryList({QStringLiteral("*.pdf")}, QDir::Files),
              QStringList(QFileInfo(pages[1]).fileName()));

    // The form goes before the prompter, so whatever it might ask while closing still meets the
    // scripted one. The bid and the folder it was attached to are locals declared earlier and
    // outlive it.
    form.reset();
    platform::Prompter::setInstance(nullptr);
}

// No conversion is started here: the settings are only built and compared with their sources.
TEST(FormPagePdfOffice, RunSettingsComeFromTheOpenBidAndTheMainWindow)
{
    suite::test::ScratchDir work;
    TfrmMain main;
    // A reference into the main window's own state, so the values set below are the ones the
    // window holds.
    opensave::OpenBidState& bid = main.openBid();
    bid.gProject = contenttest::loadProject(work, "<XMLB>0</XMLB><ZBJGBZ>2</ZBJGBZ>");
    bid.gWorkDir = work.path();
    bid.gTenderFile = QStringLiteral("/bids/a.egp");
    main.state().paths.BlankDocFile = QStringLiteral("/prog/plugs/kwd.doc");
    TfrmContent form;
    form.attach(&bid, QString(), nullptr, &main);
    // Each flag takes both values over the two rows, so a setting stuck at true or false fails in
    // one of them.
    const struct {
        bool usable, vba, compress;
    } cases[] = {{true, true, false}, {false, false, true}};
    for (const auto& c : cases) {
        main.SetVbaUsable(c.usable);
        main.act_sz_syVba->setChecked(c.vba);
        main.actCompressionImage->setChecked(c.compress);
        const docgen::convert::ConvertSettings s = docgen::convert::WorkbenchConvertSettings(form);
        EXPECT_EQ(s.vbaUsable, c.usable);
        EXPECT_EQ(s.useVba, c.vba);
        EXPECT_EQ(s.compressImages, c.compress);
        EXPECT_EQ(s.workDir, work.path());
        EXPECT_EQ(s.tenderFile, QStringLiteral("/bids/a.egp"));
        EXPECT_EQ(s.blankDocFile, QStringLiteral("/prog/plugs/kwd.doc"));
        // Compares addresses: the settings must point at the main window's own products, not at a
        // copy.
        EXPECT_EQ(s.products, &main.state().products);
        // XMLB is kept as the text "0", whereas ZBJGBZ arrives as the number 2.
        EXPECT_EQ(s.XMLB, QStringLiteral("0"));
        EXPECT_EQ(s.ZBJGBZ, 2);
    }
}
