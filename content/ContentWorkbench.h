#pragma once
// What the main window asks of the bid-content workbench. The workbench
// lives in its own library above the shell; the program registers its
// maker before the forms are created, and the form table makes it in the
// workbench's place ("TfrmContent"). Without one registered the main window
// runs without a workbench.

#include "docgen/pdf/BidPdfOutputs.h"
#include "docgen/pdf/BidPdfSettings.h"
#include "docgen/pdf/PDFUtils.h"
#include "bid/forms/MergeRoads.h"
#include "bid/velOffice.h"

#include "common/forms/frmWait.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
struct ScreenScale;

namespace opensave { struct OpenBidState; }
namespace model { class ProductTables; }
namespace content::checks { class TJyMemTable; }

// The main window's side of the workbench: its status pane, its locked flag.
class TContentWorkbenchHost {
public:
    virtual ~TContentWorkbenchHost() = default;
    virtual void statusText(const QString& text) { (void)text; }
    virtual void setLocked(bool locked) { (void)locked; }
    // The bid counts as changed (the main window's ContentChanged).
    virtual void markBidChanged() {}
    // Completion figures of the open bid.
    virtual void updateProgress() {}
    // The main window's bid generation (actPdf) and its home page (actHome).
    virtual void generateBid() {}
    virtual void showHome() {}
    // The bid-generation page: the step's text (status pane and label), and
    // the progress figures (ALb 1 the total, 2 the parts done).
    virtual void generationInfo(const QString& text) { statusText(text); }
    virtual void generationParts(int ALb, int AZhi) { (void)ALb, (void)AZhi; }
    // The bid-generation page's progress sheet (tbwj_tsProgress) to the front.
    virtual void showGenerationProgress() {}

    // --- what a generation run (a merge member) uses ---------------------------
    // The run's outputs, owned by the main window; null: none to fill.
    virtual docgen::pdf::BidPdfOutputs* bidPdfOutputs() { return nullptr; }
    // The save with the lock lifted for the call; false when it failed.
    virtual bool saveBidUnlocked() { return false; }
    virtual void setLoading(bool loading) { (void)loading; }
    // The waiting panel's message (cleared, then the text) and the status bar's bar.
    virtual void messageLine(const QString& text) { (void)text; }
    virtual void statusBars(int total, int done) { (void)total, (void)done; }
    // The merge road of a run whose private folder is runTempDir; null: the kit.
    virtual std::unique_ptr<WaitWindowRoad> mergeRoad(const QString& runTempDir)
    {
        (void)runTempDir;
        return nullptr;
    }
    virtual QString programDir() const { return {}; }
    virtual docgen::pdf::BidPdfSettings bidPdfSettings() const { return {}; }
    virtual QStringList fileCategories() const { return {}; }
    virtual bool vbaUsable() const { return false; }
    virtual QString blankDocFile() const { return {}; }

    // --- what the workbench's own conversions and item files read ------------
    // The start-up Office answer, waited for while the test still runs.
    virtual bool waitForOfficeProbe() { return false; }
    // The "使用VBA" and "压缩图片" switches.
    virtual bool useVbaChecked() const { return false; }
    virtual bool compressImagesChecked() const { return false; }
    // The data module's product tables of the open tender; null: none.
    virtual model::ProductTables* productTables() { return nullptr; }
    // The environment check program and the program's temp folder; empty: unknown.
    virtual QString envCheckExe() const { return {}; }
    virtual QString programTempDir() const { return {}; }
    // The bill reports' layouts (bb/ beside the program).
    virtual QString reportDir() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/bb/"); }
    // The interface-file template the bid-data frame's export copies (db/
    // beside the program).
    virtual QString ydbTemplateFile() const
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/db/mbydb.YDB");
    }

    // --- the main window's check-result window and message form ------------------
    // Fills the program's check-result window with the last whole-bid
    // check's findings; false: it has none.
    virtual bool fillCheckResults(const content::checks::TJyMemTable& rows)
    {
        (void)rows;
        return false;
    }
    // Gives that window the caption and summary line and hands it to
    // showModal; false: there is none, the workbench shows its own.
    virtual bool showCheckResultWindow(const QString& caption, const QString& summary,
                                       const std::function<void(QWidget*)>& showModal)
    {
        (void)caption, (void)summary, (void)showModal;
        return false;
    }
    // Asks through the message form with its "不再提示" box: the answer, and
    // noMorePrompt set from the box; nullopt: there is no such form.
    virtual std::optional<bool> askNoMorePrompt(const QString& text, bool& noMorePrompt)
    {
        (void)text, (void)noMorePrompt;
        return std::nullopt;
    }
};

class TContentWorkbench : public QWidget {
    Q_OBJECT
public:
    explicit TContentWorkbench(QWidget* parent = nullptr);

    virtual QTreeWidget* tv1() const = 0;
    virtual QTreeWidget* tv2() const = 0;
    virtual QStackedWidget* pcContent() const = 0;
    virtual QWidget* tsWaiting() const = 0;
    // The page that hosts the bill-of-quantities workbook.
    virtual QWidget* tp_xls_qd() const = 0;

    // The open bid, the template folder (gHtmlDir) and the main window's
    // side; they outlive the workbench's use of them.
    virtual void attach(opensave::OpenBidState* bid, const QString& htmlDir, const ScreenScale* scale,
                        TContentWorkbenchHost* host) = 0;
    // Builds the navigator's trees for the open bid and selects the first
    // node of the tree shown.
    virtual void buildTrees() = 0;
    // Shows the node's page again (the tree tv2's change event).
    virtual void tv2Change(QTreeWidgetItem* node) = 0;

    TvelOffice veloffcie;

    // The program's wait window, handed in by the form table; null: none is shown.
    void setWaitWindow(TfrmWait* wait) { m_wait = wait; }
    TfrmWait* waitWindow() const { return m_wait; }

    // The whole-bid check: true when it found gaps, which the result
    // window's list then holds. Set by the workbench's check actions; the
    // data check, generation and export go through it.
    std::function<bool()> checkBidData;

    // Progress of the PDF kit's list merge: "当前进度：%d %%" in the wait
    // window, repainted at most ten times a second.
    void QPL_OnProgress(int Progress);

    // The generation's displays; only ABz 2 (the bid-generation page) shows.
    void updateDispInfo(int ABz, const QString& AInfo);
    void updateProgressBar(int ABz, int ALb, int AZhi);
    // Runs the merge action registered under ABz (1 to 6); always 0.
    int MergeDocEx(const QString& AFilePath, int ABz);
    void registerMergeAction(int ABz, std::function<void()> action);
    // The merge members by name ("actMergeDoc4Execute", "MergePdf_absc"
    // with the lot ID as argument); false when none has that name.
    bool runMergeMember(const QString& name, const QString& argument = {});
    void registerMergeMember(const QString& name, std::function<void(const QString&)> member);

protected:
    // The main window's side, once attached.
    virtual TContentWorkbenchHost* workbenchHost() const { return nullptr; }

private:
    QPointer<TfrmWait> m_wait;
    docgen::pdf::WaitProgress m_mergeProgress;
    std::map<int, std::function<void()>> m_mergeActions;
    std::map<QString, std::function<void(const QString&)>> m_mergeMembers;
};

extern TContentWorkbench* frmContent;

using ContentWorkbenchMaker = std::function<TContentWorkbench*()>;
// Set once by the program before the form table is made.
void RegisterContentWorkbench(ContentWorkbenchMaker maker);
const ContentWorkbenchMaker& RegisteredContentWorkbench();
