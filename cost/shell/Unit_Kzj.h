#pragma once
// The workbench's main window: created with the command line and the
// edition, it prepares the work folder, writes the link record for the bid
// composer, keeps the action table and its rules, switches the editor pages
// and opens the command line's file once it is shown. What the actions do
// is the work of the project, check and generator units.

#include "common/sqlite/CheckScript.h"
#include "cost/shell/DeliverablePipeline.h"
#include "cost/shell/GlobalVariable.h"
#include "cost/shell/HostLink.h"
#include "cost/shell/frames/Frames.h"
#include "cost/shell/WorkbenchEdition.h"
#include "cost/shell/WorkbenchRules.h"
#include "common/update/AutoUpdate.h"

#include <QMainWindow>
#include <QPointer>
#include <QMap>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class Tfrm_JYJG;
class QMenu;
class QProgressBar;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class TfrmShowMessage;
class TfrmWait;
namespace common { class ProgressState; }
class Tfrm_MLDY;
namespace platform { class MessageReceiver; }

namespace cost {

class TDM;
class TProjectPackage;
class Tmain_xjgc;
class TfrmXzdwgc;
class TfrmExcelDRSZ;

class Tfrm_ztKzj : public QMainWindow {
    Q_OBJECT
public:
    explicit Tfrm_ztKzj(const TWorkbenchEdition& edition, QWidget* parent = nullptr);
    ~Tfrm_ztKzj() override;

    // Steps of the window's creation, with the arguments after the program.
    void FormCreate(const QStringList& args);
    // The template database was missing: the program ends before any open.
    bool terminateRequested() const { return FTerminate; }

    TWorkbenchGlobals G;
    const TWorkbenchEdition& edition() const { return FEdition; }
    THostLink& hostLink() { return FHostLink; }
    THostLink::Polling hostPolling;          // the acknowledgement's poll
    QString rwmWM_Quarvel;                   // the link message's name

    // Widgets and actions under their names.
    QTreeWidget* cxTreeList1 = nullptr;
    QTabWidget* pc_Main = nullptr;
    QWidget* ts_blank = nullptr;    // shown while no node is chosen
    QWidget *ts_bdxx = nullptr, *ts_dxgc = nullptr, *ts_dwgc = nullptr;
    // Each made with its page's first use (see TFrameOnUse).
    TFrameOnUse<TFrameBD> FrameBdxx{[this] { return makeSectionFrame(); }};
    TFrameOnUse<TFrameXM> FrameXmxx{[this] { return makeSingleFrame(); }};
    TFrameOnUse<TFrameZY> FrameZyxx{[this] { return makeUnitFrame(); }};
    QToolBar* RzToolbar1 = nullptr;
    QToolButton* rztlbtn_Version = nullptr;
    QStatusBar* RzStatusBar1 = nullptr;
    QProgressBar* RzProgressStatus1 = nullptr;
    QTimer* tmr_update = nullptr;
    QMenu* pm1 = nullptr;
    int dlgOpen1Tag = 0;                     // -1: the open takes gOpenFileName
    QAction* action(const QString& name) const { return FActions.value(name); }
    QToolButton* toolButton(const QString& name) const { return FButtons.value(name); }
    // Whether the toolbar shows the button.
    bool buttonShown(const QString& name) const;

    // The enable and show rules applied to every action.
    void UpdateActions();
    // The rule as it stands now; a hidden QAction also reports itself
    // disabled, so the rule is the one to ask for actions without a control.
    TActionRule currentRule(const QString& actionName) const;
    // The mode's visibility of the check and generator actions after a
    // successful open.
    void ApplyVisibilityAfterOpen();

    void ShowBdxxPage();
    void ShowXmxxPage(const QString& AXmid);
    void ShowZyxxPage(const QString& AXmid, const QString& AZyid);

    // The archive's progress: 0 when a phase starts, 100 when it ends, then
    // the reported value rounded.
    enum class ProgressPhase { None, Starts, Ends };
    void ZipForgeOverallProgress(double progress, ProgressPhase phase);

    // Bid mode: tell the host of the saved project, or of the generated
    // bid bill (the program then ends when the host took it).
    void NotifyBidProjectSaved();
    void NotifyBidBillGenerated();
    // 生成投标文件: the bid bill file with its report PDF and page index.
    void act0_sctbwjExecute();
    // The bid run's report phase into the export folder; false when the
    // merge failed.
    bool makeBidReports(PackageManifest& manifest, const QString& exportDir, common::ProgressState* progress = nullptr);

    // The update check; fromTimer stands for a call without sender.
    void act0_updateExecute(bool fromTimer);
    // The update checker of the run, and the internet test the check makes
    // (default: the system's).
    TAutoUpdate autoUpdate;
    std::function<bool()> internetConnected;
    // Set once the updater was started and the program is ending.
    bool updaterStarted = false;
    void tmr_updateTimer();

    // Forwarded to the unit-project frame; the other handlers do nothing.
    void FrameZyxxgrid_jrgDBTableView1DataControllerSummaryAfterSummary(QObject* ASender);
    void FrameZyxxgrid_jrgDBTableView1TcxGridDBDataControllerTcxDataSummarySummaryGroups0SummaryItems1GetText(
        QObject* Sender, const QVariant& AValue, bool AIsFooter, QString& AText);
    void FrameZyxxgrid_zyzgDBTableView1TcxGridDBDataControllerTcxDataSummaryFooterSummaryItems0GetText(
        QObject* Sender, const QVariant& AValue, bool AIsFooter, QString& AText);
    void FrameXmxxedtXMMCExit();
    void FrameXmxxedtXMMC2Exit();
    void FrameZyxxedt_xx_zymcExit();
    // Shows the node actions the focused node's level allows.
    void pm1Popup();
    // The focused node leads: its level's editor page for its id.
    void cxTreeList1FocusedNodeChanged(QTreeWidgetItem* AFocusedNode);
    // New single project under the section; delete the focused single or
    // unit project with its rows.
    void act1_XJDXGCExecute();
    void act1_SCJJExecute();
    // New unit project under the focused single project; the kind comes
    // from askUnitKind (unset: the kind dialog), 0 when cancelled.
    void act1_XJDWGCExecute();
    std::function<int()> askUnitKind;
    void RzToolButton1Click();
    // Shows the new-project dialog; set by the program's form table.
    std::function<void()> showNewProjectDialog;
    // Shows the report window (act0_bbsc) without waiting.
    std::function<void()> showReports;

    // New project: asks the name and builder (askNewProject; unset, a
    // small dialog), makes the working database and shows the root node.
    void act0_NewExecute();
    std::function<bool(QString* projectName, QString* builder)> askNewProject;
    // Imports an exchange-standard file as the whole project.
    void act1_drbzsj_kvExecute();
    // Merges a zip interface file's prices into the open project (the
    // tree menu's hidden item YDBX1).
    void act1_DRBZSJ2Execute();
    // Writes the project back into the kept interface file's documents and
    // packs them into a new .YDBX (the tree menu's hidden item YDBX2).
    void act1_DCBZSJ2Execute();
    // The Access interface file (.YDB): its import merges the file's prices
    // into the open project (no visible menu item); its export writes the
    // project (the tree menu's item, hidden).
    void act1_DRBZSJExecute();
    void act1_DCBZSJExecute();
    // The catalogue mapping dialog; the form table sets it (else the window
    // makes one). askMapping, when set, stands for showing it.
    Tfrm_MLDY* frm_MLDY = nullptr;
    std::function<void()> askMapping;
    // The progress window; the form table sets it (else the window makes one).
    TfrmShowMessage* frmShowMessage = nullptr;
    // The wait window; the form table sets it; none: no wait window shows.
    QPointer<TfrmWait> waitWindow;
    // The new-project and unit-kind dialogs; the form table sets them (else
    // the window makes its own).
    Tmain_xjgc* main_xjgc = nullptr;
    TfrmXzdwgc* frmXzdwgc = nullptr;
    // The Excel import dialog; the form table sets it (else the window makes
    // its own). The unit project's 导入EXCEL buttons open it through
    // ShowExcelImport.
    TfrmExcelDRSZ* frmExcelDRSZ = nullptr;
    void ShowExcelImport(TDRType kind, int zyid, const QString& fileName, TPageModel* grid);
    // The project roads. Save's withSender shows its success message.
    void act0_OpenExecute();
    bool act0_SaveExecute(bool withSender);
    void act0_closeExecute();
    // Quit with a project open: its question and road; true when the
    // window may close.
    bool act0_quitProject();
    // Rebuilds the tree from the working database: 0 built, 1 no database
    // or not one section, 2 a database failure.
    int setTreeNODE();
    // 规范性检查 and 算数性检查: the check of the edition and mode, then the
    // result view. A check that failed has said so and shows no view.
    void act0_gfxjcExecute();
    void act0_sjxjyExecute();
    // The checks of the two actions without their view.
    sqlite::CheckOutcome RunComplianceCheck();
    sqlite::CheckOutcome RunArithmeticCheck();
    // Shows the findings the statement selects from JYJG in the result view,
    // modally, with its caption, empty-grid text and button panel (1 shown).
    void ShowCheckResults(const QString& caption, const QString& emptyText, int showButtons,
                          const QString& sql = QStringLiteral("select * from jyjg"));
    // The result view; the form table sets it (else the window makes one).
    Tfrm_JYJG* frm_JYJG = nullptr;
    // 生成控制价文件 and 生成招标文件: the deliverable of the kind, with the
    // progress window, the wait window around the checks and the result view.
    void act0_sckzjwjExecute();
    void act0_sczbwjExecute();
    // One deliverable run of the kind; prepare may set the kind's own hooks
    // (the bid bill run's pre-save, reports and host result).
    TDeliverablePipeline::Outcome RunDeliverable(DeliverableKind kind,
                                                 const std::function<void(TDeliverablePipeline&)>& prepare = {});
    // The deliverables' clock and GUID source; unset: now and random (tests fix them).
    std::function<QDateTime()> deliverableClock;
    GuidSource deliverableGuid;
    // 1 once the user chose to ignore warnings in the result view.
    int FJYJG_HLJG = 0;
    // Where a finding lies, for the request to show it in the editor.
    QString F_JYJG_BDID, F_JYJG_XMID, F_JYJG_ZYID, F_JYJG_JYLB, F_JYJG_JLROWID, F_JYJG_HH;
    // The request to show a finding in the editor: logged; the editor is not
    // moved, as nothing sends the request yet.
    void ShowErrorItemMsg();
    // The data module; the form table sets it (the window keeps its own
    // until then).
    TDM* dm = nullptr;
    TDM& dataModule();
    TProjectPackage& projectPackage();

    // With a project open, closing the window runs this (Quit's question and
    // road); false keeps the window. Unset: the window closes.
    std::function<bool()> quitRoad;
    // The channel id the record carries as the window's handle.
    qint64 channelId() const;

Q_SIGNALS:
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    // The steps of buildWindow.
    void buildActions();
    void buildToolbars();
    void buildTree(QSplitter* splitter);
    void buildPages(QSplitter* splitter);
    // The frames of the section, single and unit project pages, each put
    // into its page.
    TFrameBD* makeSectionFrame();
    TFrameXM* makeSingleFrame();
    TFrameZY* makeUnitFrame();
    // A frame on the window's data module and globals.
    template <class Frame, class... Options>
    Frame* newFrame(Options... options);
    void placeFrame(QWidget* page, QWidget* frame);
    void buildStatusBar();
    QAction* addAction(const QString& name, const QString& caption);
    QToolButton* addButton(const QString& name, QAction* action);
    void FormShow();
    bool FormClose();
    // Application terminate: the run ends without Quit's question.
    void endRun();
    // Single and unit projects are named in their frames: the name is
    // stored and the node shows it; an empty or repeated name is refused.
    void renameFocusedNode(const QString& text, int level);
    // Whether the node of that level and id takes a name: not the section's
    // own label, and in a bid not what the tender's catalogue holds.
    bool nameGivable(int level, const QString& id);
    // Selects a node the program made without the selection showing its
    // page; the caller shows the page itself.
    void focusNodeQuietly(QTreeWidgetItem* node);
    // After an import: the tree rebuilt, the progress window hidden, the
    // section page shown, then the message.
    void showImportedProject(common::ProgressState& progress, const QString& message);
    // Close or Quit after a save that did not happen: asks whether to end
    // the project all the same; yes keeps its work aside and says where.
    // False when the project stays open.
    bool endUnsavedProject(bool quitting);
    // The tree, the page and the project's names cleared.
    void clearProject();
    void applyCaption(const QString& caption, const QString& title);
    TActionInputs actionInputs() const;

    TWorkbenchEdition FEdition;
    THostLink FHostLink;
    std::unique_ptr<TDM> FOwnDM;
    Tfrm_JYJG& resultView();
    std::unique_ptr<TProjectPackage> FPackage;
    platform::MessageReceiver* FChannel = nullptr;
    QMap<QString, QAction*> FActions;
    QMap<QString, QToolButton*> FButtons;
    QMap<QString, QAction*> FButtonSlots;   // the toolbar's own action per button
    QMap<QString, QString> FButtonCaptions; // buttons captioned unlike their action
    int FVisibilityMode = wmControlPrice;
    bool FShown = false;
    bool FClosed = false;
    bool FTerminate = false;
    bool FBidImportsHidden = false;   // bid mode: the unit frame without its import buttons
};

} // namespace cost
