// The main window's creation, close, actions and layout, in process.
#include "docgen/pdf/RunTempScope.h"
#include "ShellTestSupport.h"

#include "boq/excel/VelExcelFrom.h"
#include "boq/forms/SheetView.h"
#include "bid/forms/ProgramPage.h"
#include "boq/forms/FormGCLQD.h"
#include "boq/forms/ImpSheet.h"
#include "shell/Startup.h"
#include "shell/formMain.h"
#include "shell/frmAbout.h"
#include "common/forms/frmWait.h"

#include "common/OfficeProbe.h"

#include "platform/Prompter.h"
#include "platform/SharedMemoryBlock.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Drives the real main window in process, through a subclass that replaces opening and saving with
// recorders. The fixture puts each window inside a program folder of its own and a window scope
// whose scripted prompter supplies the answers and collects the messages. Tests set state, trigger
// actions, timers or events, and then compare widgets, state and the collected messages. What
// creation reads from disk must therefore be in the folder before makeMain() runs. The two
// exception tests at the end use no window: one checks the report text, the other what reaches the
// prompter when an event handler throws.
class StubbedMain : public TfrmMain {
public:
    // Counts attempts, not successes: it goes up before the outcome is set, so a failing save also
    // counts as 1.
    int saves = 0;
    bool saveFails = false;
    // One entry per open request, in order. Tests compare the whole list, so an unwanted extra
    // open fails them too.
    QStringList opened;
    void actOpenExecute() override
    {
        // A tag of -1 means the file comes from the command line, so its path is recorded; any
        // other tag records the word "dialog".
        opened << (OpenDialog1Tag == -1 ? state().CmdLineFile : QStringLiteral("dialog"));
    }
    // The argument is ignored. The caller learns the outcome only from the change mark: cleared
    // after a good save, still set after a failed one.
    void actSaveExecute(bool) override
    {
        ++saves;
        // A failed save keeps the change mark, as the real one does.
        SetContentChanged(saveFails);
    }
    // Writes the bid's fields directly, without the open action. Leaving out workDir also empties
    // a path set by an earlier call.
    void setTenderOpen(bool open, const QString& workDir = {})
    {
        openBid().gTenderOpen = open;
        openBid().gWorkDir = workDir;
    }
};

// TearDown() runs before the members are destroyed, so the window is deleted while its folder,
// scope and prompter still exist.
class MainWindowTest : public ::testing::Test {
protected:
    // Deleting null does nothing, so a test that deletes the window itself has to set main to null
    // to avoid a second delete.
    void TearDown() override { delete main; }
    // Deletes the window of an earlier call first, so pointers to that one are invalid afterwards.
    // The fixture keeps ownership of the new one.
    StubbedMain* makeMain()
    {
        delete main;
        main = scope.hand(new StubbedMain);
        return main;
    }
    // Finds a block made by any process, so it proves that the block exists, not that this window
    // made it.
    static bool shareMemExists()
    {
        platform::SharedMemoryBlock probe(QString::fromLatin1(kQuarvelShareMemName));
        return probe.attach();
    }

    shelltest::ProgramFolder folder;
    shelltest::WindowScope scope;
    // Initialised from scope, so it has to stay declared after it.
    platform::ScriptedPrompter* prompter = scope.prompter;
    StubbedMain* main = nullptr;
};

} // namespace

TEST_F(MainWindowTest, CreationSetsTheProgramGlobals)
{
    // A merge tool under its first name is taken over the fallback.
    QDir().mkpath(folder.file(QStringLiteral("tool/MergePdf")));
    suite::test::writeFile(folder.file(QStringLiteral("tool/MergePdf/vel.mergepdf")), "x");
    // The merge tool had to be on disk by now: its path is chosen during creation and read right
    // after.
    StubbedMain* m = makeMain();

    ASSERT_FALSE(m->terminateRequested());
    const TMainState& st = m->state();
    EXPECT_EQ(st.ClientCode.size(), 32);
    EXPECT_EQ(st.paths.ResDir, folder.path() + QStringLiteral("res/"));
    EXPECT_EQ(st.paths.HtmlDir, folder.path() + QStringLiteral("res/html/"));
    EXPECT_EQ(m->shouye_HtPanel->htmlDir(), st.paths.HtmlDir);
    // The effective user id in the name keeps the temp folders of two users on one machine apart.
    // With a temp path of /tmp and user id 1000 this is "/tmp/orlinde-1000/".
    EXPECT_EQ(st.paths.TempDir, QDir::tempPath() + QStringLiteral("/orlinde-") + QString::number(::geteuid())
                                    + QLatin1Char('/'));
    // The mask keeps three permission bits, and any one left over fails the check. Mode 0700 gives
    // 0, while 0755 would give 0x45.
    EXPECT_EQ(QFileInfo(st.paths.TempDir).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    EXPECT_EQ(st.paths.WorkRoot, st.paths.TempDir + QStringLiteral("orlinde/temp/"));
    EXPECT_EQ(st.paths.IniFile, folder.path() + QStringLiteral("ZAVSet.ini"));
    EXPECT_EQ(st.paths.MergePdfExe, folder.path() + QStringLiteral("tool/MergePdf/vel.mergepdf"));
    EXPECT_EQ(st.paths.EnvCheckExe, folder.path() + QStringLiteral("tool/Hestrin/hestrin"));
    EXPECT_EQ(st.paths.EncryptGmExe, folder.path() + QStringLiteral("tool/Encryption/kelvoran"));
    EXPECT_EQ(st.paths.EncryptRsaExe, folder.path() + QStringLiteral("tool/Encryption/rosquin"));
    // List equality covers order and count as well, so moving a category fails here just as a
    // missing one does.
    EXPECT_EQ(st.PartCategories, (QStringList{QStringLiteral("商务"), QStringLiteral("技术"), QStringLiteral("服务"),
                                            QStringLiteral("报价"), QStringLiteral("其它")}));
    EXPECT_EQ(m->exportState().EncCertKind, -1);
    EXPECT_EQ(m->exportState().SealCertKind, -1);
    EXPECT_EQ(m->openBid().FSaveCount, 0);
    // Starts at -1 while FSaveCount starts at 0, so the two counters differ in a fresh window.
    EXPECT_EQ(m->openBid().FCreatePdfCount, -1);
    EXPECT_FALSE(m->openBid().gTenderOpen);
    EXPECT_EQ(st.ShareMemBuf.size(), 20);
    EXPECT_TRUE(shareMemExists());
    // Without ZAVSet.ini: the built-in title and 10000 pages.
    EXPECT_EQ(st.ini.gPdfMaxPages, 10000);
    EXPECT_EQ(m->windowTitle(), QStringLiteral("投标文件制作系统"));
    EXPECT_EQ(m->pcMain->currentWidget(), m->ts_shouye);
    // Creation has to be silent, even when the settings file is missing.
    EXPECT_TRUE(prompter->shown().empty());
}

TEST_F(MainWindowTest, CreationFallsBackToTheSecondMergeToolAndReadsTheTitle)
{
    // Written before the window is made, since the caption is loaded during creation.
    suite::test::writeFile(folder.file(QStringLiteral("ZAVSet.ini")),
                           "[AppSet]\r\nApp_Caption=某某投标工具\r\n");
    StubbedMain* m = makeMain();
    EXPECT_EQ(m->state().paths.MergePdfExe, folder.path() + QStringLiteral("tool/MergePdf/vel.pdf.util"));
    EXPECT_EQ(m->windowTitle(), QStringLiteral("某某投标工具"));
    // There are two defaults. A settings file that names no page limit gives 8000, while having no
    // settings file at all gives the 10000 of the test above.
    EXPECT_EQ(m->state().ini.gPdfMaxPages, 8000);
    // No display name of our own: the window system would append it to
    // every caption ("… — 某某投标工具"). The about box takes the title.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    TfrmAbout about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于某某投标工具"));
}

// Runs one close per table row against a fresh window and work folder. A lock refuses the close
// before any question; otherwise a changed bid asks, saves on yes, and goes on to clean up only if
// the change mark is gone.
TEST_F(MainWindowTest, CloseOfAChangedBidAsksSavesAndCleansUp)
{
    struct Case {
        const char* name;
        bool locked;
        bool tenderOpen;
        bool changed;
        platform::Prompter::Answer answer;
        bool saveFails;
        // The expected results, filled by position. "changed, no" ends in true, true, false, true,
        // true: the window closes after asking, saves nothing, removes the work folder and
        // releases the shared block.
        bool closes, asks, saves, workDirGone, shareMemGone;
    };
    // In the "no tender" row the work folder path is set but no bid is open, so the folder has to
    // survive the close.
    const Case cases[] = {
        {"locked", true, true, true, platform::Prompter::Answer::Yes, false, false, false, false, false, false},
        {"changed, yes", false, true, true, platform::Prompter::Answer::Yes, false, true, true, true, true, true},
        // The work folder holds the only copy of the unsaved work: it stays.
        {"changed, yes, save fails", false, true, true, platform::Prompter::Answer::Yes, true, false, true, true,
         false, false},
        {"changed, no", false, true, true, platform::Prompter::Answer::No, false, true, true, false, true, true},
        {"unchanged", false, true, false, platform::Prompter::Answer::Yes, false, true, false, false, true, true},
        {"no tender", false, false, false, platform::Prompter::Answer::Yes, false, true, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        suite::test::ScratchDir work;
        QDir().mkpath(work.file(QStringLiteral("resources/tb")));
        // With a file two levels down, the folder can only disappear by a recursive removal.
        suite::test::writeFile(work.file(QStringLiteral("resources/tb/a.doc")), "x");
        const QString workDir = work.file(QStringLiteral("resources"));

        StubbedMain* m = makeMain();
        // A refused close is later recognised by the window still being visible, so it has to be
        // shown first.
        m->show();
        m->setTenderOpen(c.tenderOpen, workDir);
        m->saveFails = c.saveFails;
        m->SetisLocked(c.locked);
        m->SetContentChanged(c.changed);
        // Drops whatever the setup may have said, so the counts below cover the close alone.
        prompter->clear();
        prompter->defaultAnswer = c.answer;

        // QWidget::close() returns false when the close event is ignored, and the window then
        // stays up.
        const bool closed = m->close();
        EXPECT_EQ(closed, c.closes);
        const QStringList shown = prompter->messages();
        EXPECT_EQ(shown.contains(QStringLiteral("投标内容已经被改动，您确定要保存吗？")), c.asks);
        // A refused close says why, once.
        EXPECT_EQ(shown.count(QStringLiteral("系统正在处理投标文件，请等待处理完成后再关闭。")), c.locked ? 1 : 0);
        EXPECT_EQ(m->saves, c.saves ? 1 : 0);
        EXPECT_EQ(!QFileInfo::exists(workDir), c.workDirGone);
        // Other test processes may hold the block too; ours must be released.
        EXPECT_EQ(m->state().ShareMemHandle == nullptr, c.shareMemGone);
        if (!c.shareMemGone) {
            // After a refusal the program goes on running, so it must still hold its shared block.
            EXPECT_TRUE(m->state().ShareMemHandle->isAttached());
        }
        if (!c.closes) {
            EXPECT_TRUE(m->isVisible());
        }
        // Holds for both outcomes: neither a refused nor a completed close may leave the wait
        // window up.
        EXPECT_FALSE(scope.wait->isVisible());

        m->SetisLocked(false);
        m->SetContentChanged(false);
        delete main;
        // The next round's makeMain() and TearDown() both delete main, so a stale pointer here
        // would be deleted twice.
        main = nullptr;
    }
}

// Takes one window through its states in order: no bid, no subpackage, items open, all filled,
// locked. Each step builds on the state left by the one before.
TEST_F(MainWindowTest, ActionsNeedAnOpenTender)
{
    StubbedMain* m = makeMain();
    m->UpdateActions();
    EXPECT_FALSE(m->actHome->isEnabled());
    EXPECT_FALSE(m->actSave->isEnabled());
    EXPECT_FALSE(m->act_wjdc->isEnabled());
    EXPECT_TRUE(m->actRMB->isEnabled());

    // Sets a known marker first, so the refused steps below can be seen not to move it.
    m->showStepMarker(m->dh_img_xzfb);
    m->act_wjdc->setEnabled(true);
    // Calling the handler directly bypasses the action's enabled state, so the message has to come
    // from the handler's own check.
    m->act_wjdcExecute();
    m->actTbnrExecute();
    EXPECT_EQ(prompter->messages(),
              (QStringList{QStringLiteral("对不起，您还没有打开项目文件!"), QStringLiteral("对不起，您还没有打开项目文件!")}));
    // The window is never shown in this test, so isVisible() would be false for every marker.
    // isVisibleTo() tells whether the marker would show along with the window.
    EXPECT_TRUE(m->dh_img_xzfb->isVisibleTo(m));
    EXPECT_FALSE(m->dh_img_wjdc->isVisibleTo(m));

    // Open, no subpackage chosen yet: the content tab is refused.
    m->setTenderOpen(true);
    prompter->clear();
    m->actTbnrExecute();
    EXPECT_EQ(prompter->messages(), QStringList{QStringLiteral("没有选择需要响应的标段！")});

    // A subpackage chosen and items still to fill: no export yet.
    m->SetisSelectedPackage(true);
    m->state().content.ContentTotal = 3;
    // Two of three items done keeps the export off; three of three turns it on below.
    m->state().content.ContentDone = 2;
    m->SetContentChanged(true);
    // No UpdateActions() call stands before these checks, so the calls above must have refreshed
    // the actions themselves.
    EXPECT_TRUE(m->actHome->isEnabled());
    EXPECT_TRUE(m->actSave->isEnabled());
    EXPECT_FALSE(m->act_wjdc->isEnabled());
    m->state().content.ContentDone = 3;
    // The counter was written straight into the state, so the actions are refreshed by hand before
    // they are read.
    m->UpdateActions();
    EXPECT_TRUE(m->act_wjdc->isEnabled());
    m->SetisLocked(true);
    m->UpdateActions();
    // The bid is still marked as changed here, so the lock alone switches saving off.
    EXPECT_FALSE(m->actSave->isEnabled());

    // Moving to a step shows exactly its marker; without a content tree
    // the step's page says it is not there yet instead of blank panes.
    m->SetisLocked(false);
    m->actTbnrExecute();
    QWidget* notProvided = m->pcMain->findChild<QWidget*>(QStringLiteral("ts_notProvided"));
    // findChild() returns null when nothing has this name, and the pointer is used right after, so
    // the check has to be fatal.
    ASSERT_NE(notProvided, nullptr);
    EXPECT_EQ(m->pcMain->currentWidget(), notProvided);
    auto* text = notProvided->findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("此功能尚未提供。"));
    for (QLabel* marker : {m->dh_img_ck, m->dh_img_xzfb, m->dh_img_wjbz, m->dh_img_wjdc})
        EXPECT_EQ(marker->isVisibleTo(m), marker == m->dh_img_wjbz) << marker->objectName().toStdString();

    // With a content tree the content page shows.
    auto* frmContent = new TTreeOnlyWorkbench;
    m->forms().frmContent = frmContent;
    frmContent->tv1()->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("商务")}));
    // The same action now lands on another page, so the page is chosen at each run and not fixed
    // by the first one.
    m->actTbnrExecute();
    EXPECT_EQ(m->pcMain->currentWidget(), m->tsTbnr);
    delete frmContent;
}

// FormShow() places the bill form inside the workbench's bill page, which is why the forms are
// handed over before it is called.
TEST_F(MainWindowTest, BillWorkbookFormFillsTheBillPage)
{
    auto* frmContent = new TTreeOnlyWorkbench;
    auto* FormGCLQD = new boq::forms::TFormGCLQD;
    auto* qdImpSheet = new boq::forms::TqdImpSheet;
    StubbedMain* m = makeMain();
    m->forms().frmContent = frmContent;
    m->forms().FormGCLQD = FormGCLQD;
    m->forms().qdImpSheet = qdImpSheet;
    m->FormShow();
    EXPECT_EQ(FormGCLQD->parentWidget(), frmContent->tp_xls_qd());
    EXPECT_TRUE(frmContent->tp_xls_qd()->isAncestorOf(FormGCLQD->dxsprdsht1));
    // Embedded in the page, the form has to keep its own toolbar hidden.
    EXPECT_FALSE(FormGCLQD->RzToolbar1->isVisibleTo(FormGCLQD));
    // Nothing is shown yet: the page's open with no workbook changes nothing.
    FormGCLQD->qdOpenFile();
    EXPECT_TRUE(FormGCLQD->logic().shown.book.sheets.empty());
    delete main;   // takes the workbench and the form with it
    // Keeps TearDown() from deleting the window again.
    main = nullptr;
    // Deleting the window does not take the import sheet along, so the test frees it.
    delete qdImpSheet;
}

// The Excel page exists but never had a workbook opened. Both the save hook and the shut-down must
// then pass quietly, starting no office process and asking nothing.
TEST_F(MainWindowTest, SaveRoadAndShutDownFindTheExcelPageEmpty)
{
    auto* page = new boq::excel::TvelExcelFrom;
    StubbedMain* m = makeMain();
    m->forms().excelPage = page;
    m->closeExcelPage();   // the save road's hook before the backup
    EXPECT_FALSE(page->Opened());
    EXPECT_TRUE(page->officePids().isEmpty());
    EXPECT_TRUE(prompter->messages().isEmpty());
    EXPECT_TRUE(m->close());   // shut-down closes the page
    EXPECT_FALSE(page->isVisible());
    EXPECT_TRUE(page->officePids().isEmpty());
    delete page;
    // The window's pointer clears itself when the page is deleted, so no dangling pointer stays
    // behind.
    EXPECT_EQ(m->forms().excelPage.data(), nullptr);
}

// A fake office blocks until a release file appears, so the test decides when the probe answers.
// That makes both the pending and the settled state of the window observable.
TEST_F(MainWindowTest, OfficeTestRunsInTheBackgroundAndOfficeActionsWaitForIt)
{
    struct Case {
        const char* name;
        bool converts;
        // A pointer to member lets the table name an action before any window exists; it is
        // applied to each round's window.
        QAction* StubbedMain::*action;   // started while the test runs; none: it settles alone
        bool usable;
    };
    const Case cases[] = {
        {"converts, settles by itself", true, nullptr, true},
        {"converts, the VBA switch waits", true, &StubbedMain::act_sz_syVba, true},
        {"fails, generation waits", false, &StubbedMain::actPdf, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        suite::test::ScratchDir dir;
        // The fake office polls for this file, so the probe stays pending until the test writes
        // it.
        const QString release = dir.file(QStringLiteral("release"));
        OfficeProbeOptions options;
        // Both scripts wait for the release file. The failing one checks every 0.05 seconds and
        // then exits with 3, so a failure also arrives only on demand.
        options.officeProgram = shelltest::writeFakeOffice(
            dir.file(QStringLiteral("office")),
            c.converts ? shelltest::convertWhenReleased(release)
                       : "while [ ! -e '" + QFile::encodeName(release) + "' ]; do sleep 0.05; done; exit 3");
        OfficeProbeRun probe;
        probe.startProbe(dir.file(QStringLiteral("absent.doc")), options);

        StubbedMain* m = makeMain();
        m->setTenderOpen(true);
        m->SetOfficeProbe(&probe);
        m->show();
        // The window is up while the test runs; the switch is open and off.
        EXPECT_TRUE(m->officeProbePending());
        EXPECT_FALSE(m->state().VbaUsable);
        EXPECT_TRUE(m->act_sz_syVba->isEnabled());
        EXPECT_FALSE(m->act_sz_syVba->isChecked());

        prompter->clear();
        if (!c.action) {
            suite::test::writeFile(release, "");
            // Waits while running the event loop, which the probe needs to report its end. The
            // check is fatal because the results below mean nothing before that.
            ASSERT_TRUE(QTest::qWaitFor([m] { return !m->officeProbePending(); }, suite::test::kPatienceMs));
        } else {
            bool waitShown = false;
            // The trigger below returns only once the probe has settled, so the release has to
            // come from inside its wait. The zero timer fires when that wait runs the event loop;
            // written earlier, the file could end the probe before the wait window was seen.
            QTimer::singleShot(0, m, [&] {
                waitShown = scope.wait->isVisible();
                suite::test::writeFile(release, "");
            });
            (m->*c.action)->trigger();
            EXPECT_TRUE(probe.isSettled());
            // Also false if the timer never fired during the trigger, so it proves that the action
            // really waited.
            EXPECT_TRUE(waitShown);
            EXPECT_FALSE(scope.wait->isVisible());
        }
        EXPECT_EQ(m->state().VbaUsable, c.usable);
        EXPECT_EQ(m->act_sz_syVba->isEnabled(), c.usable);
        // In the second row the trigger itself acts on a switch that was off. Together with the
        // probe's answer it must end up on, not be toggled back.
        EXPECT_EQ(m->act_sz_syVba->isChecked(), c.usable);
        if (c.action == &StubbedMain::actPdf) {
            // The generation ran once the test answered; without a workbench nothing is written.
            EXPECT_TRUE(prompter->messages().isEmpty());
            EXPECT_EQ(m->RzStatusPane4->text(), QStringLiteral("生成投标文件失败！"));
        }
        m->close();
    }
}

// Checks the missing program first, then puts a shell script at the expected path and triggers the
// same action again, so the path is looked up at each start.
TEST_F(MainWindowTest, EnvironmentCheckStartsWithoutArgumentsOrSaysItIsMissing)
{
    StubbedMain* m = makeMain();
    m->act_Hestrin->trigger();
    EXPECT_EQ(prompter->messages(), QStringList{QStringLiteral("打开环境检测程序失败，文件不存在！")});

    // A stand-in notes its arguments and folder.
    prompter->clear();
    const QString note = folder.file(QStringLiteral("started.txt"));
    const QString program = folder.file(QStringLiteral("tool/Hestrin/hestrin"));
    QDir().mkpath(QFileInfo(program).absolutePath());
    // The script writes its argument count and its real working folder, so a correct start leaves
    // "0 " followed by the tool's folder.
    suite::test::writeFile(program, QStringLiteral("#!/bin/sh\necho \"$# $(pwd -P)\" > '%1'\n").arg(note).toUtf8());
    // Without the execute bit the system would refuse to start the script.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m->act_Hestrin->trigger();
    // The action does not wait for the program it starts, so the note may appear only later.
    suite::test::waitUntil([&] { return QFileInfo::exists(note); });
    // pwd -P resolves links, so the expected folder has to be the canonical path too. Trimming
    // removes the newline that echo adds.
    EXPECT_EQ(suite::test::readFile(note).trimmed(), "0 " + QFileInfo(program).canonicalPath().toUtf8());
    EXPECT_TRUE(prompter->messages().isEmpty());
}

TEST_F(MainWindowTest, StartTimerOpensTheCommandLineFileUnlessAfterUpgrade)
{
    StubbedMain* m = makeMain();
    for (const QString& arg : {QStringLiteral("/afterupgrade"), QString(), QStringLiteral("/data/a.egp")}) {
        m->state().CmdLineFile = arg;
        // Started only so that the handler can be seen to stop it; the handler is then called
        // directly instead of waiting for the interval.
        m->update_timer->start();
        m->update_timerTimer();
        EXPECT_FALSE(m->update_timer->isActive());
    }
    // Three rounds leave one entry: the switch and the empty argument open nothing. A path instead
    // of "dialog" shows that the handler set the tag to -1.
    EXPECT_EQ(m->opened, QStringList{QStringLiteral("/data/a.egp")});
}

TEST_F(MainWindowTest, StartPageOpenLinkRunsTheOpenAction)
{
    StubbedMain* m = makeMain();
    m->shouye_HtPanel->bridge()->linkClicked(QStringLiteral("shouye_open"),
                                             {{QStringLiteral("data-act"), QStringLiteral("open")}});
    m->shouye_HtPanel->bridge()->linkClicked(QStringLiteral("other"), {});
    EXPECT_TRUE(m->opened.isEmpty()) << "a click is handled after the page's call has returned";
    // Runs the queued click handling, which has not happened yet at the check above.
    QCoreApplication::processEvents();
    // "dialog" shows an open without a command line file, and the single entry shows that the
    // other link did nothing.
    EXPECT_EQ(m->opened, QStringList{QStringLiteral("dialog")});
}

TEST_F(MainWindowTest, SettingsMenuSwitchesFollowTheirChecks)
{
    StubbedMain* m = makeMain();
    m->SetVbaUsable(false);
    m->show();
    EXPECT_FALSE(m->act_sz_syVba->isEnabled());
    EXPECT_TRUE(m->act_wkhtmltopdf->isChecked());
    EXPECT_TRUE(m->act_dxXSZBWJ->isChecked());
    // Triggered twice, so the state is seen following the check both on and off.
    m->act_SplitPDF->trigger();
    EXPECT_TRUE(m->state().SplitPdf);
    m->act_SplitPDF->trigger();
    EXPECT_FALSE(m->state().SplitPdf);
    m->close();
}

// Applies three scales to the same window in turn, so each layout has to start from the base sizes
// and not from the sizes left by the previous one.
TEST_F(MainWindowTest, LayoutFollowsTheScreenScale)
{
    StubbedMain* m = makeMain();
    struct Case { float factor; int button, marker, entry, navWidth; };
    // Going from 1.5 down to 1.25 exposes scaling that builds up: the button must be 64 * 1.25 =
    // 80, not 96 * 1.25 = 120. The widths also show rounding to the nearest pixel: 121 * 1.5 =
    // 181.5 gives 182 and 121 * 1.25 = 151.25 gives 151.
    for (const Case& c : {Case{1.0f, 64, 16, 120, 121}, Case{1.5f, 96, 24, 180, 182}, Case{1.25f, 80, 20, 150, 151}}) {
        m->state().scale.ScaleFactor = c.factor;
        m->initformkj_Scale();
        EXPECT_EQ(m->dh_btn_ck->size(), QSize(c.button, c.button)) << c.factor;
        EXPECT_EQ(m->dh_btn_ck->pos(), QPoint(ScaledSize(28, ScalePercent(c.factor)), ScaledSize(28, ScalePercent(c.factor))));
        EXPECT_EQ(m->dh_img_wjdc->size(), QSize(c.marker, c.marker));
        EXPECT_EQ(m->pnl_dh_xzfb->height(), c.entry);
        EXPECT_EQ(m->pnl_m_02->width(), c.navWidth);
        // The open button sits 20 (scaled) right of the home button.
        EXPECT_EQ(m->bt1_btn_dkzbwj->x(),
                  m->bt1_btn_sy->x() + m->bt1_btn_sy->width() + ScaledSize(20, ScalePercent(c.factor)));
    }
}

TEST_F(MainWindowTest, StatusPaneAndArchiveFailure)
{
    StubbedMain* m = makeMain();
    m->RzStatusPane4->setText(QStringLiteral("发现有升级文件，升级出现错误！"));
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m->RzStatusPane4, &dbl);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("发现有升级文件，升级出现错误！"));
    // Emptied first, because the text copied from the other pane would otherwise still be there
    // and hide the result of the next double-click.
    QApplication::clipboard()->clear();
    QApplication::sendEvent(m->RzStatusPane3, &dbl);
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());

    // The code and the detail are joined to the end of the message as "[5]:locked", and the return
    // value is -1.
    EXPECT_EQ(m->ZipForgeProcessFileFailure(5, QStringLiteral("locked")), -1);
    ASSERT_EQ(prompter->shown().size(), 1u);
    EXPECT_EQ(prompter->shown()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(prompter->shown()[0].text,
              QStringLiteral("打开投标文件失败！请查看临时文件是否被占用、关闭所有word进程、或者重新启动电脑！\n[5]:locked"));

    m->ZipForgeOverallProgress(42.6, 1);
    // 42.6 becomes 43, so the value is rounded; cutting it off would give 42.
    EXPECT_EQ(m->RzProgressStatus1->value(), 43);
}

namespace {
// Throws out of event(), so the exception travels through the application's event dispatch just as
// one from a real handler would.
class Thrower : public QObject {
public:
    QString message;
    bool silent = false;
    bool event(QEvent* e) override
    {
        // Only the user event throws; all others go to the base class, so events from Qt itself
        // cause no stray exceptions.
        if (e->type() == QEvent::User) {
            if (silent)
                throw docgen::pdf::SilentAbort();
            throw std::runtime_error(message.toStdString());
        }
        return QObject::event(e);
    }
};
} // namespace

// Only the exact focus text is hidden; anything around it is shown.
TEST(ApplicationExceptions, OnlyTheExactFocusMessageIsHidden)
{
    const QString focus = QStringLiteral("Cannot focus a disabled or invisible window");
    const struct {
        QString message;
        bool shown;
    } cases[] = {
        {focus, false},
        {focus + QLatin1Char(' '), true},
        {QStringLiteral("EInvalidOperation: ") + focus, true},
        {QString(), true},
    };
    for (const auto& c : cases) {
        const QString text = FormatExceptionReport(QStringLiteral("EInvalidOperation"), c.message);
        // An empty report means that nothing is to be shown. An empty message still yields the
        // class line and the label, so it counts as shown.
        EXPECT_EQ(!text.isEmpty(), c.shown) << c.message.toStdString();
        if (c.shown) {
            EXPECT_EQ(text, QStringLiteral("异常类名称:EInvalidOperation\r\n异常信息:") + c.message);
        }
    }
}

TEST(ApplicationExceptions, EscapedExceptionIsShownAndTheFocusErrorIgnored)
{
    auto p = std::make_unique<platform::ScriptedPrompter>();
    // The raw pointer is taken before the move, because p is empty afterwards.
    platform::ScriptedPrompter* prompter = p.get();
    platform::Prompter::setInstance(std::move(p));

    Thrower t;
    t.message = QStringLiteral("磁盘已满");
    QEvent ev(QEvent::User);
    // sendEvent() returns here only if the application's dispatch catches the exception; otherwise
    // it would escape into the test.
    QApplication::sendEvent(&t, &ev);
    ASSERT_EQ(prompter->shown().size(), 1u);
    EXPECT_EQ(prompter->shown()[0].caption, QStringLiteral("导常错误"));
    EXPECT_EQ(prompter->shown()[0].text, QStringLiteral("异常类名称:文件读写错误\r\n异常信息:磁盘已满"));

    // The system's English and the C++ class never reach the box.
    t.message = QStringLiteral("Permission denied");
    QApplication::sendEvent(&t, &ev);
    ASSERT_EQ(prompter->shown().size(), 2u);
    // The English text arrives translated, while the Chinese one above passed through unchanged.
    EXPECT_EQ(prompter->shown()[1].text, QStringLiteral("异常类名称:文件读写错误\r\n异常信息:权限不足"));

    t.message = QStringLiteral("Cannot focus a disabled or invisible window");
    QApplication::sendEvent(&t, &ev);
    // The count stays at 2, so the focus error added no box.
    EXPECT_EQ(prompter->shown().size(), 2u);

    // A generation run's silent abort has already said what went wrong.
    t.silent = true;
    QApplication::sendEvent(&t, &ev);
    EXPECT_EQ(prompter->shown().size(), 2u);
    // Takes the scripted prompter out of the global slot so that later tests do not find it; the
    // local pointer must not be used after this.
    platform::Prompter::setInstance(nullptr);
}
