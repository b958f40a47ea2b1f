// The form page's PDF button: the lot's page PDF replaced only once the new
// one is stored, the run's word processor started and ended around it, and
// the wait window up while the office starts and the directory converts.

#include "ContentFixtures.h"
#include "common/forms/frmWait.h"
#include "content/FormPagePdf.h"
#include "content/HeaderBar.h"
#include "content/formTbnr.h"
#include "model/NodeWalk.h"
#include "platform/Prompter.h"
#include "bid/OpenBidState.h"
#include "bid/ScreenScale.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QResizeEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

using namespace contenttest;

namespace {

// The wait window the test hands the workbench.
TfrmWait* gShownWait = nullptr;

// The fakes below have no link to the fixture, so they read the window through the global pointer
// that open() sets. It answers for the moment of the call, and is false while no window is set.
bool waitShown()
{
    return gShownWait && gShownWait->isVisible();
}

// Reports each save as done, so that the click goes on to the conversion, and notes whether the
// wait window was up during the latest save.
class SavingEditor : public TContentEditorStandIn {
public:
    using TContentEditorStandIn::TContentEditorStandIn;
    int saves = 0;
    bool waitAtSave = false;
    bool SaveWordExecuteEx(const QString&, const QString&) override
    {
        waitAtSave = waitShown();
        return ++saves, true;
    }
};

// Counts the messages shown over the wait window.
class WaitWatchingPrompter : public platform::ScriptedPrompter {
public:
    int overWait = 0;
    void message(const QString& text, const QString& caption, Icon icon) override
    {
        // The bool adds 0 or 1. The message is still passed on to the base class, where messages()
        // picks it up.
        overWait += waitShown();
        ScriptedPrompter::message(text, caption, icon);
    }
};

// Both the script for FakeRun and its record. It lives in the fixture because the run made for a
// click is destroyed before the test gets to look at the results.
struct Seen {
    int pages = 1;          // one-page PDFs written
    int answer = 0;         // not 0: none written
    bool officeStarts = true;
    bool brokenPart = false;   // the last part is no PDF
    QString midMessage;        // shown by the converter in the middle of its work
    bool waitAfterMessage = false;
    bool hooksLeft = false;    // hooks still set when the office ends
    QString outDir;
    // open() sets these three back to 0. The other fields keep their values from one open() to the
    // next, so a test with several scenarios has to reset them itself.
    int started = 0, ended = 0, calls = 0;
    bool waitAtStart = false, waitAtConvert = false;
    // The lot is written only by ContentToPdfEx, as "package ID/lot id".
    QString contents, lot;
};

// Converts nothing: it writes what Seen asks for and records how it was called. It holds Seen by
// reference, so the fixture must outlive it.
class FakeRun : public IContentConversion {
public:
    explicit FakeRun(Seen& seen) : s(seen) {}
    Seen& s;
    int ContentToPdf(const xmlbind::IXMLNode& Contents, const QString&, QString& PdfFiles, int, const QString&) override
    {
        return produce(Contents, PdfFiles);
    }
    int ContentToPdfEx(const xmlbind::IXMLNode& Contents, const xmlbind::IXMLNode& PackageNode, const QString&,
                       const QString&, const QString& LotId, QString& PdfFiles, int, const QString&,
                       const QString&) override
    {
        // Joins the ID inside the package node with the id passed beside it, so that a mismatch
        // shows: "B1/B1" means both name the same lot.
        s.lot = xmlbind::childText(PackageNode, "ID") + QLatin1Char('/') + LotId;
        return produce(Contents, PdfFiles);
    }
    bool StartWordProcessor() override
    {
        s.waitAtStart = waitShown();
        // The comma counts the attempt first and then gives the answer, so a start that fails is
        // counted too.
        return ++s.started, s.officeStarts;
    }
    void EndOffice() override
    {
        ++s.ended;
        // Sampled here because the run may be gone right after. One hook still set is enough to
        // count, so both must have been cleared before the office ends.
        s.hooksLeft = bool(hide) || bool(show);
    }
    void setWaitHooks(std::function<void()> h, std::function<void()> sh) override
    {
        // Passing empty functions clears the hooks.
        hide = std::move(h);
        show = std::move(sh);
    }
    std::function<void()> hide, show;

private:
    // The steps run in a fixed order: record the call, show the message, fail if told to, then
    // write the parts. A failing run can therefore still show its message.
    int produce(const xmlbind::IXMLNode& Contents, QString& PdfFiles)
    {
        ++s.calls;
        s.waitAtConvert = waitShown();
        // Kept as text so that a test can search it for a tag. A search for ZHWJ also finds ZZHWJ,
        // so "not contained" means that both tags are gone.
        s.contents = Contents->xml();
        // Calling an empty std::function throws std::bad_function_call, so a midMessage needs the
        // hooks to be set before the conversion.
        if (!s.midMessage.isEmpty()) {
            // As the real converters do: window down, message, window up.
            hide();
            platform::Prompter::instance().message(s.midMessage, QStringLiteral("错误"), platform::Prompter::Icon::Error);
            show();
            s.waitAfterMessage = waitShown();
        }
        // A failure leaves PdfFiles as it came in and writes no part.
        if (s.answer != 0)
            return s.answer;
        QStringList files;
        for (int i = 0; i < s.pages; ++i) {
            const QString f = s.outDir + QStringLiteral("/part%1.pdf").arg(i);
            // Writer and painter live for one turn of the loop. The painter is destroyed first,
            // which ends the painting and completes the PDF before the next part begins or the
            // list is handed over.
            QPdfWriter w(f);
            QPainter p(&w);
            p.drawText(100, 100, QStringLiteral("Part%1").arg(i));
            files << f;
        }
        // Overwrites the last part only after the loop has closed it. With two pages part0.pdf
        // stays a real PDF and part1.pdf is unreadable. At least one page is needed, as back()
        // must not be called on an empty list.
        if (s.brokenPart)
            suite::test::writeFile(files.back(), "not a pdf");
        // Several parts come back as one string, such as "…/part0.pdf;…/part1.pdf".
        PdfFiles = files.join(QLatin1Char(';'));
        return 0;
    }
};

// A test may call open() several times, with form.reset() in between. The form works on bid,
// waitWindow and the fakes, so it must go before they are changed or destroyed.
class FormPagePdf : public ::testing::Test {
protected:
    // The project always holds lot B1 only; lot sets just the form's current package, so "B9"
    // gives a lot the project does not know. zzhwj is the page path stored in the post.
    void open(const QString& kind, const QString& zzhwj, const QString& lot = QStringLiteral("B1"))
    {
        // Prompter takes ownership below, so a plain pointer is kept for the checks. A new one for
        // each open() starts with no messages and overWait at 0.
        auto p = std::make_unique<WaitWatchingPrompter>();
        prompter = p.get();
        gShownWait = &waitWindow;
        platform::Prompter::setInstance(std::move(p));
        QDir().mkpath(work.file(QStringLiteral("resources/tb")));
        // Written anew each time, because a successful click in an earlier case may have deleted
        // both files.
        suite::test::writeFile(oldPage, "old page");
        suite::test::writeFile(oldItem, "old item");
        // The item path is stored with backslashes, yet it has to lead to the same file as
        // oldItem, which the cases expect to be deleted.
        const QString post = QStringLiteral("<POSTDATA><POST><BBH>B1</BBH><ZZHWJ>%1</ZZHWJ><XXNRS><XXNR>"
                                            "<ZHWJ>resources\\tb\\ITEM.pdf</ZHWJ></XXNR></XXNRS></POST></POSTDATA>")
                                 .arg(zzhwj);
        bid.gProject = loadProject(work, "<PACKAGES>" + package("B1", "一标段", true) + "</PACKAGES><DIRECTORIES>"
                                             + directory("D1", "F0", "报价表", "1", {}, contentXml("c1", kind, post))
                                             + "</DIRECTORIES>");
        bid.gWorkDir = work.path();
        form = std::make_unique<TfrmContent>();
        form->setWaitWindow(&waitWindow);
        form->attach(&bid, QString(), nullptr, nullptr);
        // The form takes the editor over, so the pointer kept in editor is valid only until
        // form.reset().
        auto ed = std::make_unique<SavingEditor>(form.get());
        editor = ed.get();
        form->setEditor(std::move(ed));
        QDir().mkpath(out.path());
        seen.outDir = out.path();
        seen.started = seen.ended = seen.calls = 0;
        // A factory, not a run: a click that needs its own run gets a new FakeRun, and all of them
        // report to the same seen.
        form->startConversion = [this] { return std::unique_ptr<IContentConversion>(std::make_unique<FakeRun>(seen)); };
        form->gCurDirectoryId = QStringLiteral("D1");
        form->gCurPackageId = lot;
    }
    // The form goes first, while its prompter, project and wait window still exist.
    void TearDown() override
    {
        form.reset();
        gShownWait = nullptr;
        platform::Prompter::setInstance(nullptr);
    }
    // The wait window is down after the click, and was down for the save
    // and every message.
    void expectWaitDown()
    {
        EXPECT_FALSE(waitWindow.isVisible());
        EXPECT_FALSE(editor->waitAtSave);
        EXPECT_EQ(prompter->overWait, 0);
    }
    // Reads the path from the form's project in memory, not from the file on disk. It takes the
    // first directory and its first post, the only ones open() creates.
    QString storedPage() const
    {
        const auto dirs = xmlbind::items(form->project(), "DIRECTORIES", "DIRECTORY");
        const auto posts = xmlbind::items(xmlbind::child(xmlbind::child(dirs.front(), "CONTENTS"), "CONTENT"),
                                          "POSTDATA", "POST");
        return xmlbind::childText(posts.front(), "ZZHWJ");
    }

    suite::test::ScratchDir work, out;
    // Initialised from work, so work has to stay declared above these two.
    QString oldPage = work.file(QStringLiteral("resources/tb/OLD.pdf"));
    QString oldItem = work.file(QStringLiteral("resources/tb/ITEM.pdf"));
    Seen seen;
    SavingEditor* editor = nullptr;
    WaitWatchingPrompter* prompter = nullptr;
    // Declared before the form, as is bid, so that both outlive it.
    TfrmWait waitWindow;
    opensave::OpenBidState bid;
    std::unique_ptr<TfrmContent> form;
};

TEST_F(FormPagePdf, AStoredPageReplacesTheOldFilesOnlyWhenItWorked)
{
    struct Case {
        const char* name;
        QString kind;
        int pages, answer;
        bool stored, oldGone;
    };
    // stored and oldGone are separate because success does not always delete: kind 6 stores a new
    // page yet keeps OLD.pdf and ITEM.pdf. A failed conversion leaves both files and the stored
    // path alone.
    const Case cases[] = {
        {"two parts merged", QStringLiteral("23"), 2, 0, true, true},
        {"one part", QStringLiteral("0"), 1, 0, true, true},
        {"conversion fails", QStringLiteral("23"), 1, 1, false, false},
        {"a Word directory keeps older files", QStringLiteral("6"), 1, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.pages = c.pages;
        seen.answer = c.answer;
        open(c.kind, QStringLiteral("resources/tb/OLD.pdf"));
        form->editor().tpform_bcpdfClick();

        EXPECT_EQ(editor->saves, 1);
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.lot, QStringLiteral("B1/B1"));
        EXPECT_EQ(seen.started, 1);
        // The office is ended once in each case, including the one where the conversion fails.
        EXPECT_EQ(seen.ended, 1);
        EXPECT_EQ(form->conversion(), nullptr) << "the click's own run is gone";
        EXPECT_TRUE(seen.waitAtStart);
        EXPECT_TRUE(seen.waitAtConvert);
        expectWaitDown();
        // The converter must not reuse the stored files of a page kind.
        EXPECT_EQ(seen.contents.contains(QStringLiteral("ZHWJ")), c.kind == QStringLiteral("6")) << seen.contents.toStdString();
        EXPECT_TRUE(form->tpform_bcpdf->isEnabled());
        EXPECT_TRUE(form->tpForm_btn_ok->isEnabled());
        const QString page = storedPage();
        if (c.stored) {
            EXPECT_EQ(form->lastPassingMessage(), QStringLiteral("转换投标PDF成功！"));
            // The new name is 32 uppercase hex digits, and the path is relative with forward
            // slashes. OLD.pdf cannot match, so a path that was never replaced fails here.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^resources/tb/[0-9A-F]{32}\\.pdf$")).match(page).hasMatch()) << page.toStdString();
            const QString pdf = work.file(page);
            EXPECT_EQ(form->pcContent()->currentWidget(), form->tp_nrlb2);
            // The result is used only if qpdf is available. Two one-page parts must give 2 pages,
            // which shows that the merge lost neither.
            const auto n = suite::test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), pdf});
            if (suite::test::haveChecker(QStringLiteral("qpdf"))) {
                EXPECT_EQ(n.out.trimmed().toInt(), c.pages);
            }
            EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty()) << "produced parts removed";
        } else {
            EXPECT_EQ(form->lastPassingMessage(), QStringLiteral("转换投标PDF失败！"));
            EXPECT_EQ(page, QStringLiteral("resources/tb/OLD.pdf"));
        }
        EXPECT_EQ(QFileInfo::exists(oldPage), !c.oldGone);
        EXPECT_EQ(QFileInfo::exists(oldItem), !c.oldGone);
        // The next open() changes bid and replaces the prompter before it assigns a new form, so
        // the old form must be gone by then.
        form.reset();
    }
}

TEST_F(FormPagePdf, StopsWithoutOfficeLotOrSafePath)
{
    // The office cannot start: nothing saved or converted.
    seen.officeStarts = false;
    open(QStringLiteral("23"), QStringLiteral("resources/tb/OLD.pdf"));
    form->editor().tpform_bcpdfClick();
    // Compares the whole list, so a second message would fail as well.
    EXPECT_EQ(prompter->messages(), QStringList(QStringLiteral("请您安装Office2007或者以上版本！！")));
    expectWaitDown();
    // The start of the office comes before the save: when it fails, the editor is not asked to
    // save.
    EXPECT_EQ(editor->saves, 0);
    EXPECT_EQ(seen.calls, 0);
    EXPECT_TRUE(form->tpform_bcpdf->isEnabled());
    form.reset();

    // The lot is not in the project.
    seen.officeStarts = true;
    open(QStringLiteral("23"), QStringLiteral("resources/tb/OLD.pdf"), QStringLiteral("B9"));
    form->editor().tpform_bcpdfClick();
    EXPECT_EQ(prompter->messages(), QStringList(QStringLiteral("没有找到标段信息，不能转换PDF！")));
    expectWaitDown();
    EXPECT_EQ(seen.calls, 0);
    // The office was already started when the missing lot was noticed, so it has to be ended on
    // this early way out too.
    EXPECT_EQ(seen.ended, 1);
    EXPECT_TRUE(QFileInfo::exists(oldPage));
    form.reset();

    // Parts that cannot be merged: the old page stays named and kept.
    seen.pages = 2;
    // The conversion itself answers 0 here; it is the merge that fails on the unreadable second
    // part.
    seen.brokenPart = true;
    open(QStringLiteral("23"), QStringLiteral("resources/tb/OLD.pdf"));
    form->editor().tpform_bcpdfClick();
    ASSERT_FALSE(prompter->messages().isEmpty());
    EXPECT_EQ(prompter->messages().last(), QStringLiteral("合并PDF文件出错！")) << "after the merge's own message";
    EXPECT_EQ(form->lastPassingMessage(), QStringLiteral("转换投标PDF异常！"));
    expectWaitDown();
    EXPECT_EQ(storedPage(), QStringLiteral("resources/tb/OLD.pdf"));
    EXPECT_TRUE(QFileInfo::exists(oldPage));
    EXPECT_TRUE(QFileInfo::exists(oldItem));
    form.reset();
    // open() does not reset these, so the scenarios below would otherwise inherit the broken part.
    seen.pages = 1;
    seen.brokenPart = false;

    // A run that cannot be made: told, nothing saved, the buttons back.
    open(QStringLiteral("23"), QStringLiteral("resources/tb/OLD.pdf"));
    // Set after open(), which installs the factory for FakeRun and would overwrite this one.
    form->startConversion = []() -> std::unique_ptr<IContentConversion> { throw std::runtime_error("no temp folder"); };
    form->editor().tpform_bcpdfClick();
    EXPECT_EQ(form->lastPassingMessage(), QStringLiteral("转换投标PDF异常！"));
    EXPECT_EQ(editor->saves, 0);
    EXPECT_TRUE(form->tpform_bcpdf->isEnabled());
    EXPECT_EQ(storedPage(), QStringLiteral("resources/tb/OLD.pdf"));
    form.reset();

    // A stored path leaving the work folder names nothing to delete.
    const QString outside = out.file(QStringLiteral("keep.pdf"));
    suite::test::writeFile(outside, "not ours");
    // Climbs out of the work folder and into out, which works as long as both scratch folders have
    // the same parent. The conversion still succeeds; only the old file must be left alone.
    open(QStringLiteral("23"), QStringLiteral("../") + QFileInfo(out.path()).fileName() + QStringLiteral("/keep.pdf"));
    form->editor().tpform_bcpdfClick();
    EXPECT_EQ(form->lastPassingMessage(), QStringLiteral("转换投标PDF成功！"));
    // The produced parts lie in the same folder, so this also shows that the cleanup removes no
    // more than those.
    EXPECT_EQ(suite::test::readFile(outside), QByteArray("not ours"));
}

TEST_F(FormPagePdf, ConvertersMessagesShowWithTheWaitWindowDown)
{
    const QString text = QStringLiteral("X转换PDF文件失败：a.xls");
    // First the click makes its own run through startConversion, then it finds one already set on
    // the form, which belongs to the caller and outlives the click.
    for (bool generationRun : {false, true}) {
        SCOPED_TRACE(generationRun);
        seen.midMessage = text;
        // Left over from the first round, waitAfterMessage would already be true and prove nothing
        // in the second.
        seen.waitAfterMessage = seen.hooksLeft = false;
        open(QStringLiteral("23"), QStringLiteral("resources/tb/OLD.pdf"));
        std::unique_ptr<IContentConversion> outer;
        if (generationRun) {
            outer = std::make_unique<FakeRun>(seen);
            // The form gets a plain pointer, so outer must live until the form.reset() at the end
            // of this round.
            form->setConversion(outer.get());
        }
        form->editor().tpform_bcpdfClick();
        // Just the converter's message: the success text goes to lastPassingMessage() and not
        // through the prompter.
        EXPECT_EQ(prompter->messages(), QStringList(text));
        EXPECT_TRUE(seen.waitAfterMessage) << "the window comes back for the rest of the conversion";
        EXPECT_FALSE(seen.hooksLeft) << "a run outliving the click keeps no hooks of it";
        EXPECT_EQ(form->lastPassingMessage(), QStringLiteral("转换投标PDF成功！"));
        expectWaitDown();
        form.reset();
    }
}

TEST(FormPageLayout, TitleBarAndGridColumnsAtTwoScales)
{
    // The fixed columns scale and the two name columns share the rest, less 10. At 1.0 and 800: 80
    // + 4 * 70 = 360, and (800 - 360 - 10) / 2 = 215. At 1.5 and 1200: 120 + 4 * 105 = 540, and
    // (1200 - 540 - 10) / 2 = 325. At 1.5 and 800 the share would be 125, so the minimum of 150
    // applies, which is not scaled.
    const struct {
        float factor;
        int gridWidth;
        QList<int> widths;
    } cases[] = {
        {1.0f, 800, {80, 215, 215, 70, 70, 70, 70}},
        {1.5f, 1200, {120, 325, 325, 105, 105, 105, 105}},
        // Narrow grids keep both name columns at 150.
        {1.0f, 300, {80, 150, 150, 70, 70, 70, 70}},
        {1.5f, 800, {120, 150, 150, 105, 105, 105, 105}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gridWidth);
        const ScreenScale scale{c.factor};
        QStandardItemModel model(3, 7);
        QTableView grid;
        grid.setModel(&model);
        grid.resize(c.gridWidth, 200);
        content::tp_ListNodeResize(&grid, &scale);
        QList<int> got;
        for (int i = 0; i < 7; ++i)
            got << grid.columnWidth(i);
        EXPECT_EQ(got, c.widths);

        // The form page's title bar: back at the right edge, the PDF and
        // confirm buttons each a scaled 20 further left.
        TfrmContent form;
        // The layout needs no project, so none is attached. The form is declared after scale and
        // is destroyed before it.
        form.attach(nullptr, QString(), &scale, nullptr);
        form.tpForm_Panel1->resize(c.gridWidth, 36);
        // The panel is never shown, and Qt holds back the resize event of a hidden widget, so it
        // is sent by hand to make the buttons move.
        QResizeEvent resized(QSize(c.gridWidth, 36), QSize());
        QCoreApplication::sendEvent(form.tpForm_Panel1, &resized);
        const int gap = scale.toScreen(20);
        // QRect::right() is x + width - 1, hence the + 1. At 1.5 the gap is 30, so on a panel of
        // 1200 the back button ends at 1170.
        EXPECT_EQ(form.tpForm_btn_back->geometry().right() + 1, c.gridWidth - gap);
        EXPECT_EQ(form.tpform_bcpdf->geometry().right() + 1, form.tpForm_btn_back->x() - gap);
        EXPECT_EQ(form.tpForm_btn_ok->geometry().right() + 1, form.tpform_bcpdf->x() - gap);
        EXPECT_EQ(form.tpform_bcpdf->y(), form.tpForm_btn_back->y());
        EXPECT_EQ(form.tpForm_Panel1->title()->x(), gap);
        // The marker's width scales as well: 4 at 1.0 and 6 at 1.5.
        EXPECT_EQ(form.tpForm_Panel1->marker()->width(), scale.toScreen(4));
    }
}

} // namespace
