#pragma once
// The bid-data frame (FrameTBWJXX on the content editor's page tp_sdb): the
// tree section → single projects → unit projects of the node's bid database
// on the left, the page of the focused node on the right, five buttons on
// top (interface-file export and import, the two checks, reports). It also
// holds the program's gBusy and carries the bid bill writer the packer
// calls and the two rule runs.
//
// Only InitQDXX and ResetQDXX point conSDB at a database; the writer reads
// through its own connection and the rule runs take the one they are given,
// so the tree always shows the database edits go to.

#include "boq/pricedbill/BidBillWriter.h"
#include "boq/pricedbill/BidDataTree.h"
#include "boq/pricedbill/BusyFlag.h"
#include "common/ProgressState.h"

#include <QString>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TFrameBD;
class TFrameXM;
class TFrameZY;
class TfrmShowMessage;
class Tfrm_JYJG;
class Tfrm_MLDY;

namespace boq { class TDM; }
namespace docgen::reports { class TfrmBaoBiao; }
namespace platform { class Prompter; }

class TFrameTBWJ : public QWidget {
    Q_OBJECT
public:
    explicit TFrameTBWJ(QWidget* parent = nullptr);
    ~TFrameTBWJ() override;

    // --- what the host sets ---------------------------------------------------------
    boq::TDM* dm = nullptr;               // the program's data module
    QString* bidBillDbFile = nullptr;     // gBidDbFile: relative to the work folder
    // The program's progress window; the frame makes its own when unset.
    TfrmShowMessage* frmShowMessage = nullptr;
    // The program's check-result view; the frame makes its own when unset.
    Tfrm_JYJG* frm_JYJG = nullptr;
    // The program's report window; the frame makes its own when unset.
    QPointer<docgen::reports::TfrmBaoBiao> frmBaoBiao;

    // --- program state the frame holds ------------------------------------------------
    boq::BusyFlag gBusy;
    common::ProgressState progress;       // what the progress window shows
    bool FisError = false;                // an interface-file export or import has not completed
    QString gSourceYdbName;               // the import's remembered copy of the interface file
    QString gYdbWorkName;                 // the import's working copy in the work folder, while it runs
    QString gWorkDir;                     // the bid's work folder (InitQDXX sets it)
    QString gYdbTemplateFile;             // the interface-file template (empty: db/mbydb.YDB beside the program)
    // Shows the catalogue mapping dialog; tests replace it (unset: the
    // frame's Tfrm_MLDY in the bid composer's edition, modal).
    std::function<void()> askMapping;
    // Test seam of the import's merge (sqlite::merge::InterfaceMerge::fault).
    std::function<void(const char*)> mergeFault;

    // --- entry points ---------------------------------------------------------------
    // Opens workDir + "/" + the bid database and fills the frame; false
    // (after "连接数据库出错！不能打开文件！") when it could not be opened.
    virtual bool InitQDXX(const QString& workDir);
    // Empties the tree and the page, forgets the file and closes conSDB.
    virtual void ResetQDXX();
    // 0 built, 1 not connected or not exactly one section, 2 failed.
    int setTreeNODE(QTreeWidget* ATreeL);
    void cxTreeList1FocusedNodeChanged(QTreeWidgetItem* APrevFocusedNode, QTreeWidgetItem* AFocusedNode);

    // --- actions ------------------------------------------------------------------------
    // The interface-file export and import.
    virtual void act0_DCBZSJExecute();
    virtual void act0_DRBZSJExecute();
    void act0_gfxjcExecute();
    void act0_sjxjyExecute();
    void act0_bbscExecute();
    void act0_DCBZSJUpdate();
    void act0_DRBZSJUpdate();
    void act0_gfxjcUpdate();
    void act0_sjxjyUpdate();
    void act0_bbscUpdate();

    // The rule runs on the frame's database (-1: failed, JYJG empty).
    int ZT_ZBWJ_GFXJY();
    int ZT_KZJ_SJXJY();

    // The bid bill writer (the packing of the bid calls it).
    int tb_sctbwj(const QString& ADBName, const QString& ADcml, const QString& ABID, const QString& ABMGYSXH,
                  QString& ABDName, QString& AZYNames);
    // The writer as the packer's seam (BidDataContext::tb_sctbwj).
    boq::BillWriterFn billWriter();

    // The hosted unit-project frame's two summary texts.
    void grid_jrgDBTableView1TcxGridDBDataControllerTcxDataSummarySummaryGroups0SummaryItems1GetText(
        QObject* Sender, const QVariant& AValue, bool AIsFooter, QString& AText);
    void grid_zyzgDBTableView1TcxGridDBDataControllerTcxDataSummaryFooterSummaryItems0GetText(
        QObject* Sender, const QVariant& AValue, bool AIsFooter, QString& AText);

    // Shows the check results under a caption (modal); tests replace it.
    std::function<void(const QString& caption)> showCheckResults;
    // Shows the report window over the frame's bid database without
    // waiting for it (the program's frmBaoBiao, or the frame's own).
    std::function<void()> showReports;
    int reportCalls = 0;

    // --- widgets ------------------------------------------------------------------------
    QWidget* pnlTopBtns = nullptr;
    QToolButton* btn_dcsj = nullptr;
    QToolButton* btn_drsj = nullptr;
    QToolButton* btn_gfxjc = nullptr;
    QToolButton* btn_sjxjy = nullptr;
    QToolButton* btn_bbsc = nullptr;
    QToolBar* RzToolbar1 = nullptr;
    QAction* act0_DCBZSJ = nullptr;
    QAction* act0_DRBZSJ = nullptr;
    QAction* act0_gfxjc = nullptr;
    QAction* act0_sjxjy = nullptr;
    QAction* act0_bbsc = nullptr;
    QWidget* pnlCen = nullptr;
    QWidget* pnl1 = nullptr;
    QTreeWidget* cxTreeList1 = nullptr;   // columns: cxTreeList1Column3 (name), cxTreeList1Column4 (key, hidden)
    QStackedWidget* pc_Main = nullptr;
    QWidget* ts_none = nullptr;           // no page
    QWidget* ts_bdxx = nullptr;
    QWidget* ts_dxgc = nullptr;
    QWidget* ts_dwgc = nullptr;
    TFrameBD* FrameBdxx = nullptr;
    TFrameXM* FrameXmxx = nullptr;
    TFrameZY* FrameZyxx = nullptr;

    // The level a node's image index gives (-1 for none).
    static int imageIndex(const QTreeWidgetItem* node);

private:
    void buildActions();
    void buildButtons();
    void buildCentre();
    void connectWindows();
    void ShowBdxxPage();
    void ShowXmxxPage(const QString& AXmid);
    void ShowZyxxPage(const QString& AXmid, const QString& AZyid);
    void updateActions();
    void runCheck(int (TFrameTBWJ::*run)(), const QString& caption);
    boq::BidBillWriterEnv writerEnv();
    void followProgress(common::ProgressState& state);
    void message(const QString& text);
    platform::Prompter& prompter() const;

    std::unique_ptr<TfrmShowMessage> m_ownProgressWindow;
    docgen::reports::TfrmBaoBiao* m_ownReports = nullptr;   // a child, when the program has none
    Tfrm_JYJG* m_jyjg = nullptr;
    Tfrm_MLDY* m_mldy = nullptr;
};
