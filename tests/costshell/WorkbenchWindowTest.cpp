// The main window's creation with its command line, the action rules, the
// work folder, the start timer and the page routines.

#include "WorkbenchTestSupport.h"

#include "cost/shell/Unit_Kzj.h"
#include "cost/shell/WorkbenchForms.h"
#include "common/forms/frmWait.h"

#include <QLabel>
#include <QPushButton>
#include "cost/shell/WorkbenchRules.h"
#include "suite_version.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace cost;
using costtest::WorkbenchEnvironment;

namespace {

// The order here is also the order of the names in the expected strings, so a new entry has to be
// placed in those strings at the same position.
const QStringList kModeActions = {"act0_New",    "act0_Open",    "act0_close",  "act0_gfxjc",
                                  "act0_sjxjy",  "act0_sckzjwj", "act0_sctbwj", "act0_sczbwj"};

// The shown ones among the actions whose visibility depends on the mode.
QString shownActions(Tfrm_ztKzj& w)
{
    // Collects the names without their five-character prefix, "act0_New" becoming "New", and joins
    // them with commas. A QAction's visibility is its own flag, so this works before the window
    // has ever been shown.
    QStringList shown;
    for (const QString& name : kModeActions)
        if (w.action(name)->isVisible())
            shown << name.mid(5);
    return shown.join(QLatin1Char(','));
}

} // namespace

// Each row builds a fresh window, runs FormCreate with the row's arguments and compares everything
// the command line decides: the globals, the visible actions, the caption and the messages.
TEST(WorkbenchCommandLine, ModeGlobalsActionsCaptionsAndMessages)
{
    struct Case {
        const char* label;
        bool tender;
        QStringList args;
        // 1 is the tender edition's mode, whatever its arguments. The other edition takes 2 for up
        // to one argument and 4 once a second is given.
        int mode;
        // The names as stored, with surrounding blanks removed. A wrong ending leaves both empty
        // in the Quarvel edition, while the tender edition complains but keeps the first name.
        QString open, out;
        // Wide enough for 4294967295, the largest host accepted. Text that is no number, a
        // negative number or 4294967296 (2 to the 32nd) all end as 0.
        qint64 host;
        QString bxh;
        QString shown;
        QString caption;
        // Messages are joined with a bar before the comparison, so a second, unexpected one fails
        // the row; empty means that nothing may be said.
        QString message;
    };
    const QString bidShown = QStringLiteral("gfxjc,sjxjy,sctbwj");
    const QString cpShown = QStringLiteral("New,Open,close,gfxjc,sjxjy,sckzjwj");
    const QString cp = QStringLiteral("清单控制价制作系统");
    const QString bid = QStringLiteral("投标清单文件制作系统");
    const QString wrong = QStringLiteral("您所打开的文件格式不对！");
    // The ending of the first argument is judged before the rest is looked at: with "/p/a.kzj" the
    // two arguments after it change neither mode nor globals. The number of arguments counts, not
    // their content, so a blank second one still selects mode 4. The tender edition drops all but
    // the first argument.
    const std::vector<Case> cases = {
        {"no arguments", false, {}, 2, "", "", 0, "", cpShown, cp, ""},
        {"capital extension", false, {"/p/A.TKZJ"}, 2, "/p/A.TKZJ", "", 0, "", cpShown, cp, ""},
        {"tender list", false, {"/p/a.zbqdwj"}, 2, "/p/a.zbqdwj", "", 0, "", cpShown, cp, ""},
        {"long extension", false, {"/p/a.招标清单文件"}, 2, "/p/a.招标清单文件", "", 0, "", cpShown, cp, ""},
        {"control-price deliverable", false, {"/p/a.kzj"}, 2, "", "", 0, "", cpShown, cp, wrong},
        {"wrong extension ignores the rest", false, {"/p/a.kzj", "/p/o.tkzj", "5"}, 2, "", "", 0, "", cpShown, cp, wrong},
        {"host's three arguments", false, {" /p/a.zbqdwj", " /p/o.tkzj", "12345"}, 4, "/p/a.zbqdwj", "/p/o.tkzj", 12345, "", bidShown, bid, ""},
        {"blank second argument", false, {"/p/a.zbqdwj", "  "}, 4, "/p/a.zbqdwj", "", 0, "", bidShown, bid, ""},
        {"letters as host", false, {"/p/a.zbqdwj", "/p/o.tkzj", "abc"}, 4, "/p/a.zbqdwj", "/p/o.tkzj", 0, "", bidShown, bid, ""},
        {"negative host", false, {"/p/a.zbqdwj", "/p/o.tkzj", "-5"}, 4, "/p/a.zbqdwj", "/p/o.tkzj", 0, "", bidShown, bid, ""},
        {"host beyond 32 bits", false, {"/p/a.zbqdwj", "/p/o.tkzj", "4294967296"}, 4, "/p/a.zbqdwj", "/p/o.tkzj", 0, "", bidShown, bid, ""},
        {"largest 32-bit host", false, {"/p/a.zbqdwj", "/p/o.tkzj", " 4294967295 "}, 4, "/p/a.zbqdwj", "/p/o.tkzj", 4294967295LL, "", bidShown, bid, ""},
        {"four arguments", false, {"/p/a.zbqdwj", "/p/o.tkzj", "77", " 03 "}, 4, "/p/a.zbqdwj", "/p/o.tkzj", 77, "03", bidShown, bid, ""},
        {"tender edition, no arguments", true, {}, 1, "", "", 0, "", "New,Open,close,gfxjc,sczbwj", "招标清单制作系统", ""},
        {"tender edition, edit file", true, {" /p/t.VEL"}, 1, "/p/t.VEL", "", 0, "", "New,Open,close,gfxjc,sczbwj", "招标清单制作系统", ""},
        {"tender edition, other file kept", true, {"/p/t.tkzj", "/p/o", "5"}, 1, "/p/t.tkzj", "", 0, "", "New,Open,close,gfxjc,sczbwj", "招标清单制作系统",
         "招标清单制件工具只能打开招标清单格式的文件！"},
        {"tender edition, after upgrade", true, {"/afterupgrade"}, 1, "/afterupgrade", "", 0, "", "New,Open,close,gfxjc,sczbwj", "招标清单制作系统",
         "招标清单制件工具只能打开招标清单格式的文件！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Made before the window, so that its prompter catches what FormCreate says, and made anew
        // for each row, so that no message is carried over.
        WorkbenchEnvironment env;
        Tfrm_ztKzj w(c.tender ? zentrowEdition() : quarvelEdition());
        w.FormCreate(c.args);
        EXPECT_EQ(w.G.gWorkMode, c.mode);
        EXPECT_EQ(w.G.gOpenFileName, c.open);
        EXPECT_EQ(w.G.gParamOutTbwj, c.out);
        EXPECT_EQ(w.G.gHostWnd, c.host);
        EXPECT_EQ(w.G.gParamBxh, c.bxh);
        EXPECT_EQ(shownActions(w), c.shown);
        EXPECT_EQ(w.windowTitle(), c.caption);
        EXPECT_EQ(env.prompts->messages().join(QLatin1Char('|')), c.message);
        // A refused file is no reason to end: the program goes on without it.
        EXPECT_FALSE(w.terminateRequested());
        // The unit-project frame's import buttons go in bid mode only.
        for (QPushButton* b : w.FrameZyxx->importButtons())
            EXPECT_EQ(b->isHidden(), c.mode == 4);
        // This button is left alone in every mode. The window is not on screen here, so isVisible
        // would be false for each widget; isHidden reads the widget's own state instead.
        EXPECT_FALSE(w.FrameZyxx->btn_fbfx_dcXSL->isHidden());
    }
}

// FormCreate only stores the file name; the opening is left to the start timer, which triggers the
// open action. The timer's routine is called directly, so the test does not wait.
TEST(WorkbenchCommandLine, StartTimerOpensTheFileUnlessAfterUpgrade)
{
    struct Case {
        bool tender;
        QStringList args;
        int opens;
    };
    // A wrong ending leaves the Quarvel edition with no name and so nothing to open. The tender
    // edition keeps the name, so the action is triggered even for "/p/t.txt". "/afterupgrade" is
    // stored as a name too, but the timer must pass over it.
    const std::vector<Case> cases = {
        {false, {}, 0},
        {false, {"/p/a.tkzj"}, 1},
        {false, {"/p/a.kzj"}, 0},
        {true, {"/p/t.vel"}, 1},
        {true, {"/afterupgrade"}, 0},
        {true, {"/p/t.txt"}, 1},   // the open itself refuses it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        WorkbenchEnvironment env;
        Tfrm_ztKzj w(c.tender ? zentrowEdition() : quarvelEdition());
        w.FormCreate(c.args);
        // Set up after FormCreate, so only triggers from the timer's routine are counted.
        QSignalSpy opened(w.action(QStringLiteral("act0_Open")), &QAction::triggered);
        w.tmr_updateTimer();
        EXPECT_EQ(opened.count(), c.opens);
        // The command line's file is tried once: the next 打开 shows its dialog.
        EXPECT_EQ(w.dlgOpen1Tag, 0);
    }
}

// ActionRule works out both answers from plain inputs, so the whole table runs without a window.
TEST(WorkbenchActions, EnableAndShowRules)
{
    // name, mode, tree empty, update address, YDBX kept -> enabled, visible
    struct Case {
        const char* action;
        int mode;
        // The tree counts as empty when no project is open; the other two say whether an update
        // address is known and whether an imported YDBX source was kept.
        bool empty, url, ydbx;
        bool enabled, visible;
    };
    // Enabled and visible are separate answers: act0_New in mode 4 with an empty tree is enabled
    // yet hidden. Enabling mostly follows the tree, visibility the mode. The kept source switches
    // between two pairs: with a filled tree act1_DCBZSJ is enabled without it, and act1_DRBZSJ2
    // with it.
    const std::vector<Case> cases = {
        {"act0_New", 2, true, false, false, true, true},
        {"act0_New", 2, false, false, false, false, true},
        {"act0_New", 4, true, false, false, true, false},
        {"act0_Open", 1, true, false, false, true, true},
        {"act0_Open", 4, false, false, false, false, false},
        {"act0_Save", 4, true, false, false, false, true},
        {"act0_Save", 4, false, false, false, true, true},
        {"act0_close", 2, false, false, false, true, true},
        {"act0_close", 4, false, false, false, true, false},
        {"act0_gfxjc", 1, false, false, false, true, true},
        {"act0_sjxjy", 1, false, false, false, true, false},
        {"act0_sjxjy", 2, true, false, false, false, true},
        {"act0_bbsc", 1, false, false, false, true, true},
        {"act0_sckzjwj", 2, false, false, false, true, true},
        {"act0_sckzjwj", 4, false, false, false, true, false},
        {"act0_sctbwj", 4, false, false, false, true, true},
        {"act0_sctbwj", 2, false, false, false, true, false},
        {"act0_sczbwj", 1, false, false, false, true, true},
        {"act0_sczbwj", 2, false, false, false, true, false},
        {"act0_quit", 4, true, false, false, true, true},
        {"act0_update", 2, false, false, false, false, false},
        {"act0_update", 2, false, true, false, true, false},
        {"act1_XJDXGC", 2, true, false, false, true, true},
        {"act1_Rename", 2, false, false, false, true, false},
        {"act1_GCSX", 2, false, false, false, true, false},
        {"act1_drbzsj_kv", 4, false, false, false, true, true},
        {"act1_DRBZSJ", 2, true, false, false, true, false},
        {"act1_DCBZSJ", 2, false, false, false, true, false},
        {"act1_DCBZSJ", 2, false, false, true, false, false},
        {"act1_DCBZSJ", 2, true, false, false, false, false},
        {"act1_DRBZSJ2", 2, false, false, true, true, false},
        {"act1_DRBZSJ2", 2, false, false, false, false, false},
        {"act1_DCBZSJ2", 2, true, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " mode " + std::to_string(c.mode));
        TActionInputs in;
        in.mode = c.mode;
        // The rule takes the mode for visibility as a separate input, because an unknown mode is
        // shown as a known one. The table uses only 1, 2 and 4, so both inputs are equal here.
        in.visibilityMode = c.mode;
        in.treeEmpty = c.empty;
        in.hasUpdateUrl = c.url;
        in.ydbxSourceKept = c.ydbx;
        const TActionRule rule = ActionRule(QString::fromLatin1(c.action), in);
        EXPECT_EQ(rule.enabled, c.enabled);
        EXPECT_EQ(rule.visible, c.visible);
    }
}

// An unknown mode such as 3 is mapped to a known one before the visibility rules see it, and the
// mapping differs between showing the window and opening a project. Known modes pass unchanged.
// The second half checks the same on a real window.
TEST(WorkbenchActions, UnknownModesShowAsTheTableSays)
{
    // At show: Quarvel as mode 2, Zentrow as mode 1; after an open: as mode 1.
    EXPECT_EQ(VisibilityModeAtShow(quarvelEdition(), 3), 2);
    EXPECT_EQ(VisibilityModeAtShow(zentrowEdition(), 3), 1);
    EXPECT_EQ(VisibilityModeAtShow(zentrowEdition(), 4), 4);
    EXPECT_EQ(VisibilityModeAfterOpen(3), 1);
    EXPECT_EQ(VisibilityModeAfterOpen(0), 1);
    EXPECT_EQ(VisibilityModeAfterOpen(4), 4);

    WorkbenchEnvironment env;
    Tfrm_ztKzj w(quarvelEdition());
    w.FormCreate({});
    // Set after FormCreate, which chooses the mode itself and would overwrite it, and before show,
    // which reads it.
    w.G.gWorkMode = 3;
    w.show();
    EXPECT_EQ(shownActions(w), QStringLiteral("New,Open,close,gfxjc,sjxjy,sckzjwj"));
    // One node is enough to count as an open project: below it enables saving and disables
    // opening.
    new QTreeWidgetItem(w.cxTreeList1, {QStringLiteral("标段"), QStringLiteral("1")});
    w.ApplyVisibilityAfterOpen();
    // Mode 3 now shows as mode 1, so sczbwj takes the place of sjxjy and sckzjwj, which were
    // visible a moment ago.
    EXPECT_EQ(shownActions(w), QStringLiteral("New,Open,close,gfxjc,sczbwj"));
    EXPECT_TRUE(w.action(QStringLiteral("act0_Save"))->isEnabled());
    EXPECT_FALSE(w.action(QStringLiteral("act0_Open"))->isEnabled());
    // 关闭's button stays hidden whatever its action; the check buttons
    // follow their actions as the mode shows them.
    EXPECT_FALSE(w.buttonShown(QStringLiteral("tbtn_close")));
    EXPECT_TRUE(w.buttonShown(QStringLiteral("tbtn_gfxjc")));
    EXPECT_FALSE(w.buttonShown(QStringLiteral("tbtn_sjxjy")));
    EXPECT_TRUE(w.buttonShown(QStringLiteral("tbtn_sczbwj")));
    EXPECT_FALSE(w.buttonShown(QStringLiteral("tbtn_sckzjwj")));
    EXPECT_TRUE(w.buttonShown(QStringLiteral("tbtn_new")));
    EXPECT_EQ(w.rztlbtn_Version->text(), QStringLiteral("版本：V") + QStringLiteral(SUITE_VERSION));
    EXPECT_FALSE(w.rztlbtn_Version->isEnabled());
    w.close();
}

TEST(WorkbenchStart, MissingTemplateEndsBeforeAnyOpen)
{
    // With false the environment has no database template, which creation has to report.
    WorkbenchEnvironment env(false);
    TWorkbenchForms forms(quarvelEdition());
    forms.createAll({QStringLiteral("/p/a.tkzj")});
    EXPECT_TRUE(forms.frm_ztKzj->terminateRequested());
    // Compares the whole list, so the missing template must be the only thing reported.
    EXPECT_EQ(env.prompts->messages(), QStringList{QStringLiteral("数据库模板文件丢失，不能打开程序！")});
    // The rest of the creation still ran, and every form was made in order.
    EXPECT_EQ(forms.frm_ztKzj->G.gOpenFileName, QStringLiteral("/p/a.tkzj"));
    // The order is checked along with the names, so a form that is added or moved has to change in
    // classNames as well.
    EXPECT_EQ(forms.createdClassNames(), TWorkbenchForms::classNames());
    // The workbench's own wait window.
    ASSERT_NE(forms.frmWait, nullptr);
    EXPECT_EQ(forms.frmWait->size(), QSize(395, 127));
    EXPECT_TRUE(forms.frmWait->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(forms.frmWait->LabelMsg->font().bold());
    EXPECT_EQ(forms.frmWait->LabelMsg->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(forms.frmWait->LabelMsg->palette().color(QPalette::Window),
              forms.frmWait->palette().color(QPalette::Highlight));
}

TEST(WorkbenchStart, WorkFolderIsEmptiedPrivateAndNeverFollowsLinks)
{
    suite::test::ScratchDir scratch;
    const QString root = scratch.path() + QStringLiteral("/own/");
    const QString work = root + QStringLiteral("VELZT/KZJ");
    // One file is planted in a subfolder and one directly in the folder, so the emptying has to go
    // down the tree.
    ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/sub")));
    suite::test::writeFile(work + QStringLiteral("/sub/planted.txt"), "x");
    suite::test::writeFile(work + QStringLiteral("/planted.db"), "x");

    QString error;
    // The result is the folder's path without a closing slash, although the root is given with
    // one.
    EXPECT_EQ(PrepareWorkFolder(root, &error), work) << error.toStdString();
    // Hidden entries are listed too, so a leftover dot file would fail this; only the fresh dcml
    // may remain.
    EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("dcml")});
    // In Qt's permission flags 0x0070 holds the group's bits and 0x0007 those of all others; the
    // owner's bits lie higher and are not looked at.
    EXPECT_EQ(QFileInfo(work).permissions() & 0x0077, 0);   // nobody else may enter

    // A link in the folder's place goes; what it names is left alone.
    const QString elsewhere = scratch.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    suite::test::writeFile(elsewhere + QStringLiteral("/keep.txt"), "keep");
    // The real folder must go first, since a link cannot be made under a name that is taken.
    ASSERT_TRUE(QDir(work).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere, work));
    EXPECT_EQ(PrepareWorkFolder(root, &error), work) << error.toStdString();
    // A real folder now stands where the link was, so later writes land below the root and not in
    // the link's target.
    EXPECT_FALSE(QFileInfo(work).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(elsewhere + QStringLiteral("/keep.txt")));

    // A link above it is refused outright.
    const QString linked = scratch.path() + QStringLiteral("/linked/");
    ASSERT_TRUE(QDir().mkpath(linked));
    // Here VELZT itself is the link, so KZJ would be made inside the other folder. Only a link in
    // the last place is replaced; this one gives an empty path and an error text.
    ASSERT_TRUE(QFile::link(elsewhere, linked + QStringLiteral("VELZT")));
    EXPECT_TRUE(PrepareWorkFolder(linked, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(WorkbenchWindow, PagesFramesProgressAndNameEdits)
{
    WorkbenchEnvironment env;
    Tfrm_ztKzj w(zentrowEdition());
    w.FormCreate({});
    EXPECT_EQ(w.pc_Main->currentWidget()->objectName(), QStringLiteral("ts_blank"));

    w.ShowBdxxPage();
    EXPECT_EQ(w.pc_Main->currentWidget(), w.ts_bdxx);
    EXPECT_EQ(w.FrameBdxx->cxPageControl1->currentWidget(), w.FrameBdxx->ts_bd_bdxx);
    w.ShowXmxxPage(QStringLiteral("3"));
    EXPECT_EQ(w.pc_Main->currentWidget(), w.ts_dxgc);
    // Moves the inner pages away from the first one, so the check below proves that ShowZyxxPage
    // brings it back.
    w.FrameZyxx->cxPageZYXX->setCurrentWidget(w.FrameZyxx->ts_zy_rcjhz);
    w.ShowZyxxPage(QStringLiteral("3"), QStringLiteral("7"));
    EXPECT_EQ(w.pc_Main->currentWidget(), w.ts_dwgc);
    EXPECT_EQ(w.FrameZyxx->cxPageZYXX->currentWidget(), w.FrameZyxx->ts_zy_xx);
    // The ids come in as the tree's text and are kept as numbers; the unit-project frame keeps its
    // parent's id as well as its own.
    EXPECT_EQ(w.FrameXmxx->FXMID, 3);
    EXPECT_EQ(w.FrameZyxx->pages.FXMID, 3);
    EXPECT_EQ(w.FrameZyxx->pages.FZYID, 7);

    // Progress: a phase's start and end set 0 and 100, then the value rounded.
    w.ZipForgeOverallProgress(41.6, Tfrm_ztKzj::ProgressPhase::Starts);
    // The start sets 0, but the value is written after it: 41.6 rounds to 42. In the same way the
    // end sets 100 and 99.4 then leaves 99, so an ending phase does not by itself leave a full
    // bar.
    EXPECT_EQ(w.RzProgressStatus1->value(), 42);
    w.ZipForgeOverallProgress(99.4, Tfrm_ztKzj::ProgressPhase::Ends);
    EXPECT_EQ(w.RzProgressStatus1->value(), 99);

    // The tender edition stores a single project's name typed in its frame
    // and the node follows (NamesRoad walks it); a name that cannot be
    // stored (here: no project database) leaves the node as it was.
    auto* section = new QTreeWidgetItem(w.cxTreeList1, {QStringLiteral("标段"), QStringLiteral("1")});
    // Column 0 holds the name and column 1 the id; the node hangs below a section, as a single
    // project does.
    auto* node = new QTreeWidgetItem(section, {QStringLiteral("旧名"), QStringLiteral("3")});
    w.cxTreeList1->setCurrentItem(node);
    w.FrameXmxx->edtXMMC->setText(QStringLiteral("新名"));
    // Called directly in place of the edit losing the focus.
    w.FrameXmxxedtXMMCExit();
    EXPECT_EQ(node->text(0), QStringLiteral("旧名"));

    WorkbenchEnvironment env2;
    Tfrm_ztKzj q(quarvelEdition());
    q.FormCreate({});
    auto* qnode = new QTreeWidgetItem(q.cxTreeList1, {QStringLiteral("旧名"), QStringLiteral("3")});
    q.cxTreeList1->setCurrentItem(qnode);
    q.FrameXmxx->edtXMMC->setText(QStringLiteral("新名"));
    q.FrameXmxxedtXMMCExit();
    // In the Quarvel edition the typed name leaves the node as it was too.
    EXPECT_EQ(qnode->text(0), QStringLiteral("旧名"));
}

// The frames are made on first use: through their pointer, or when their
// page is made current on a window already on screen; either way each sits
// in its page and shows with it.
TEST(WorkbenchWindow, FramesAreMadeWhenFirstReached)
{
    WorkbenchEnvironment env;
    Tfrm_ztKzj w(quarvelEdition());
    w.FormCreate({});
    // made() is asked on the holder with a dot, which creates nothing; the arrow would make the
    // frame. These three checks therefore have to come before any arrow.
    EXPECT_FALSE(w.FrameBdxx.made());
    EXPECT_FALSE(w.FrameXmxx.made());
    EXPECT_FALSE(w.FrameZyxx.made());

    // Reached before its page shows: in the page, shown with it.
    EXPECT_EQ(w.FrameXmxx->parentWidget(), w.ts_dxgc);
    w.show();
    w.pc_Main->setCurrentWidget(w.ts_dxgc);
    EXPECT_TRUE(w.FrameXmxx->isVisible());
    // Showing one page must not create the frame of another.
    EXPECT_FALSE(w.FrameZyxx.made());

    // A page made current on screen gets its frame at once, visible.
    w.pc_Main->setCurrentWidget(w.ts_dwgc);
    // Asserted before the arrow is used, because the arrow would create a missing frame itself and
    // hide the failure.
    ASSERT_TRUE(w.FrameZyxx.made());
    EXPECT_EQ(w.FrameZyxx->parentWidget(), w.ts_dwgc);
    EXPECT_TRUE(w.FrameZyxx->isVisible());
    EXPECT_EQ(w.FrameZyxx->geometry(), w.ts_dwgc->rect());
    EXPECT_FALSE(w.FrameBdxx.made());
    w.ShowBdxxPage();
    EXPECT_TRUE(w.FrameBdxx->isVisible());
    // The page change and the pointer can both ask for the frame; they must share one and not
    // leave a second in the page.
    EXPECT_EQ(w.ts_bdxx->findChildren<TFrameBD*>().size(), 1);
}

// With a project in the tree, closing the window first asks quitRoad: false keeps the window open
// without a signal, true lets it close and emits closed once.
TEST(WorkbenchWindow, FrameCloseWithAProjectGoesQuitsWay)
{
    WorkbenchEnvironment env;
    Tfrm_ztKzj w(quarvelEdition());
    w.FormCreate({});
    w.show();
    int asked = 0;
    bool answer = false;
    // Captures by reference, so changing answer later changes what the second close is told.
    w.quitRoad = [&] {
        ++asked;
        return answer;
    };
    QSignalSpy closed(&w, &Tfrm_ztKzj::closed);
    // Without a node there would be no open project for the close to ask about.
    new QTreeWidgetItem(w.cxTreeList1, {QStringLiteral("标段"), QStringLiteral("1")});
    w.close();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(closed.count(), 0);
    answer = true;
    w.close();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(closed.count(), 1);
}

TEST(WorkbenchWindow, FocusedNodeShowsItsPageOrSaysItsIdIsWrong)
{
    WorkbenchEnvironment env;
    Tfrm_ztKzj w(zentrowEdition());
    w.FormCreate({});
    // Builds a node as the tree holds it: name, id and, as data of the first column, the level (0
    // section, 1 single project, 2 unit project). A null parent makes a top-level node.
    auto node = [&](QTreeWidgetItem* parent, const QString& name, const QString& id, int level) {
        auto* n = parent ? new QTreeWidgetItem(parent, {name, id}) : new QTreeWidgetItem(w.cxTreeList1, {name, id});
        n->setData(0, Qt::UserRole, level);
        return n;
    };
    QTreeWidgetItem* root = node(nullptr, QStringLiteral("标段"), QStringLiteral("1"), 0);
    QTreeWidgetItem* single = node(root, QStringLiteral("一号楼"), QStringLiteral("3"), 1);
    QTreeWidgetItem* unit = node(single, QStringLiteral("土建"), QStringLiteral("7"), 2);
    // "x3" is not a number and the next node's id is empty; both have to be refused as ids.
    QTreeWidgetItem* wrongSingle = node(root, QStringLiteral("坏"), QStringLiteral("x3"), 1);
    QTreeWidgetItem* wrongUnit = node(single, QStringLiteral("坏"), QString(), 2);
    // (node, page afterwards, message)
    const std::vector<std::tuple<QTreeWidgetItem*, QWidget*, QString>> steps = {
        {single, w.ts_dxgc, {}},
        {unit, w.ts_dwgc, {}},
        {wrongSingle, w.ts_dwgc, QStringLiteral("本节点对应的BDID或者XMID或者ZYID有误！")},
        {root, w.ts_bdxx, {}},
        {wrongUnit, w.ts_bdxx, QStringLiteral("本节点对应的BDID或者XMID或者ZYID有误！")},
    };
    for (const auto& [n, page, message] : steps) {
        SCOPED_TRACE(n->text(0).toStdString() + "#" + n->text(1).toStdString());
        // Cleared at each step, because a wrong node must give exactly one message.
        env.prompts->clear();
        w.cxTreeList1->setCurrentItem(n);
        EXPECT_EQ(w.pc_Main->currentWidget(), page);
        if (message.isEmpty())
            EXPECT_FALSE(env.prompts->messages().contains(QStringLiteral("本节点对应的BDID或者XMID或者ZYID有误！")));
        else
            EXPECT_EQ(env.prompts->messages(), QStringList{message});
    }
    // The ids are still those of the good nodes, 3 and 7; the wrong ones have overwritten nothing.
    EXPECT_EQ(w.FrameXmxx->FXMID, 3);
    EXPECT_EQ(w.FrameZyxx->pages.FXMID, 3);
    EXPECT_EQ(w.FrameZyxx->pages.FZYID, 7);
}
