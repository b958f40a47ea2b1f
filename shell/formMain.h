#pragma once
// Orlinde's main window: the owner of the open bid and of the program's
// state (TMainState). Its creation prepares that state, its show lays out
// the screen and hosts the content
// workbench, its close saves on request and removes the work folder.
// Opening (actOpenExecute) and saving (actSaveExecute) are its methods too:
// the window hands the roads its open-bid state and serves as their hooks.

#include <QDateTime>
#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

#include "export/ExportBid.h"
#include "export/ExportState.h"
#include "export/PartPdfs.h"
#include "shell/BidGeneration.h"
#include "content/ContentWorkbench.h"
#include "bid/MainState.h"
#include "bid/OpenBidState.h"
#include "shell/OrlindeForms.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QProgressBar;
class QSplitter;
class TPDFiumMainFrame;
class QStackedWidget;
class QTimer;
class QToolButton;
class TProgramPage;
class TTenderPage;
class TPackagePage;
class TTenderPages;
class TUpdateClient;
class TfrmCloudSealWait;
class TfrmJyjg;
class Tfrm_tsmsg;
namespace encpack { class TEncPack; }
class OfficeProbeRun;

class TfrmMain : public QMainWindow, public opensave::OpenBidHooks, public TContentWorkbenchHost {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // --- the program's and the open bid's state ---------------------------
    // The one record of the open bid: the flags below read and write it,
    // the open and save roads work on it, readers get it lent.
    opensave::OpenBidState& openBid() { return FOpenBid; }
    const opensave::OpenBidState& openBid() const { return FOpenBid; }
    TMainState& state() { return FState; }
    // The program's forms, handed in by the form table; tests put theirs in.
    void setForms(const TOrlindeForms& forms) { FForms = forms; }
    TOrlindeForms& forms() { return FForms; }
    const TOrlindeForms& forms() const { return FForms; }
    const TMainState& state() const { return FState; }
    // Start-up's Office test result, given before the window is shown.
    void SetVbaUsable(bool usable) { FState.VbaUsable = FOfficeUsable = usable; }
    // The Office test running in the background (nullptr: none runs and
    // VbaUsable stands); its answer sets VbaUsable and the "使用VBA" action.
    void SetOfficeProbe(OfficeProbeRun* probe);
    bool officeProbePending() const;
    // Every action that needs Office calls this first: while the test still
    // runs it waits for it with the wait window. Answers VbaUsable.
    bool waitForOfficeProbe() override;

    bool ContentChanged() const { return FOpenBid.ContentChanged; }
    void SetContentChanged(bool value);
    bool isLocked() const { return FOpenBid.isLocked; }
    void SetisLocked(bool value);
    bool isSelectedPackage() const { return FOpenBid.isSelectedPackage; }
    void SetisSelectedPackage(bool value) { FOpenBid.isSelectedPackage = value; }
    bool isLoading() const { return FisLoading; }
    void SetisLoading(bool value);
    bool IsLoaded() const { return FIsLoaded; }
    void SetIsLoaded(bool value);
    // FSaveCount, FCreatePdfCount (FSaveCount at the last bid-PDF
    // generation) and certcode live in openBid().

    // The outputs of the last generation; tbwjStrList is its list of names.
    docgen::pdf::BidPdfOutputs FBidPdfOutputs;
    QStringList& tbwjStrList = FBidPdfOutputs.tbwjStrList;
    int OpenDialog1Tag = 0;          // -1: open state().CmdLineFile without asking

    // True when the creation could not read the client identification code
    // and told the application to end.
    bool terminateRequested() const { return FTerminate; }

    // --- form events ----------------------------------------------------
    void FormCreate();
    void FormShow();
    // False when the close is refused.
    bool FormClose();
    void FormDestroy();

    // --- actions --------------------------------------------------------
    QList<QAction*> ActionList1;
    QAction* actOpen = nullptr;
    QAction* actSave = nullptr;
    QAction* actExit = nullptr;
    QAction* actToolbar = nullptr;
    QAction* actZbwj = nullptr;
    QAction* actHome = nullptr;
    QAction* actXmfb = nullptr;
    QAction* actTbnr = nullptr;
    QAction* actXzfb_Next = nullptr;
    QAction* actPdf = nullptr;
    QAction* actExport = nullptr;
    QAction* actXZZBFJ = nullptr;
    QAction* actRMB = nullptr;
    QAction* actCalc = nullptr;
    QAction* act_Hestrin = nullptr;
    QAction* actCompressionImage = nullptr;
    QAction* act_SplitPDF = nullptr;
    QAction* act_wkhtmltopdf = nullptr;
    QAction* act_dxXSZBWJ = nullptr;
    QAction* act_sz_syVba = nullptr;
    QAction* actUpdate = nullptr;
    QAction* actHelp = nullptr;
    QAction* actAbout = nullptr;
    QAction* act_wjdc = nullptr;

    // Opening a tender package and saving the bid work (the roads of
    // TenderOpen and BidSave). Tests may replace them.
    virtual void actOpenExecute();
    virtual void actSaveExecute(bool withMessage = true);
    void actSaveUpdate();
    void actHomeExecute();
    void actHomeUpdate();
    void actXmfbUpdate();
    void actTbnrUpdate();
    void actZbwjUpdate();
    void actExitExecute();
    void actTbnrExecute();
    void actXmfbExecute();
    void dh_btn_ckClick();
    void act_wjdcExecute();
    void act_wjdcUpdate();
    // The export page (MainExport.cpp): its build after the template is
    // loaded, the clicks its channel forwards, the refresh after a seal,
    // the part PDFs' operations and the export run.
    void BuildExportPage();
    void wjdc_HtPanelElementClick(const QVariantMap& attributes);
    void RefreshExportPageState(const QString& BID, const QString& FBKB, const QString& BJBZ, const QString& BGS);
    void CreatePartPdf(const QString& ABid, const QString& AFbkb, const QString& ABjbz, const QString& BGS);
    void ViewPartPdf(const QString& AFileName);
    int SealPartPdf(const QString& AFileName);
    int OpenPartScoringLinks(const QString& AFileName, const QString& ABid, const QString& AFbkb,
                             const QString& ABjbz);
    void EncryptAndExportBid();
    // The open bid as the export routines see it.
    exportpack::ExportBid exportBid();
    // The content tree (filled when empty) holds an anonymous directory with
    // content, as the export page finds its anonymous part.
    bool bidHasAnonymousPart();
    // The scoring self-check table, modally (tests replace it); the fields
    // it was last given are kept.
    std::function<void(const exportpack::ScoringTableFields&)> showScoringTable;
    exportpack::ScoringTableFields lastScoringTableFields;
    void actRMBExecute();
    void actCalcExecute();
    void act_HestrinExecute();
    void actCompressionImageExecute();
    void act_SplitPDFExecute();
    void act_sz_syVbaExecute();
    void act_wkhtmltopdfExecute();
    void act_dxXSZBWJExecute();
    void actAboutExecute();
    void actHelpExecute() {}
    void actToolbarExecute() {}
    void actToolbarUpdate() {}
    void actUpdateExecute(bool fromTimer);
    void actUpdateUpdate();
    void actPdfExecute();
    // The generate action once the Office test has answered.
    void runGenerateAction();
    // Shows the result tab with the list of generated PDFs.
    void showGenerationResult();
    // Shows the check-result window modally; tests replace it.
    std::function<void(QWidget*)> showCheckResults = [](QWidget* w) {
        if (auto* d = qobject_cast<QDialog*>(w))
            d->exec();
    };
    // The form table's check-result window and message form; the workbench
    // reaches them through the host methods (shell/MainCheckResults.cpp).
    void setCheckResultWindow(TfrmJyjg* window);
    TfrmJyjg* checkResultWindow() const;
    // The check's findings in the form table's window (a window of its own
    // when there is none), through showCheckResults.
    void showFindings();
    void setMessageForm(Tfrm_tsmsg* form);
    bool fillCheckResults(const content::checks::TJyMemTable& rows) override;
    bool showCheckResultWindow(const QString& caption, const QString& summary,
                               const std::function<void(QWidget*)>& showModal) override;
    std::optional<bool> askNoMorePrompt(const QString& text, bool& noMorePrompt) override;
    void actExportExecute();
    // Enabled when unlocked, generated after the last save, unchanged since,
    // a lot chosen and the generated PDF there (MainExport.cpp).
    void actExportUpdate();
    // The status pane says why 导出文件 is grey (the 操作 menu opening).
    void tellWhyExportIsClosed();
    // The generate button's layout routines over the export roads.
    void installLayoutExports();
    void actXZZBFJExecute();
    void actZbwjExecute();
    // The encryption component of the export run (the road that runs the
    // export creates it when the tender asks for encryption and clears it
    // at the end) and the key-test values of the run.
    encpack::TEncPack* EncPackx = nullptr;
    exportpack::ExportState& exportState() { return FExportState; }
    // The encryption step: the bid data package fname into the encrypted
    // bid file encfname through EncPackx (MainEncPack.cpp). The short form
    // gives "-1" for the lot, the section and the layout code.
    bool EncPack(const QString& fname, const QString& encfname, const QString& bakdir);
    bool EncPack(const QString& fname, const QString& encfname, const QString& bakdir, const QString& Abid,
                 const QString& ADuanID, const QString& Adbdclx);
    // Seals one bid PDF (the seal tools or the cloud seal) with the seal
    // certificate kind the user chose; 1 sealed, 0 not (MainSeal.cpp).
    int DovIvod_XZCA(const QString& AinFName, const QString& AoutFName, int AZwjgs, int ADqwjgs,
                     int SealCertKind);
    void update_timerTimer();
    void RzStatusPane4DblClick();
    // Runs every action's update handler, as the idle loop does.
    void UpdateActions();

    // Archive handlers lent to the zip routines: progress in percent at
    // phase start (0), running (1) and end (2); a file failure shows the
    // message and answers the tag -1 that the caller reads as failure.
    void ZipForgeOverallProgress(double percent, int phase);
    int ZipForgeProcessFileFailure(int errorCode, const QString& errorMessage);

    // Layout of the run-time built parts at the current screen scale.
    void initformkj_Scale();
    void pnl_m_05_1Resize();
    // Makes one step marker visible (nullptr hides all four).
    void showStepMarker(QLabel* marker);
    void showPage(QWidget* page);

    // Completion counters and their displays.
    void updateProgress() override;
    // The window after an open: top bar, the three pages, status panes, caption.
    void ShowOpenedTender();
    void BuildPackagePage();
    void BuildTenderInfoPage();
    void BuildTenderFilesPage();

    // --- hooks of the open and save roads ---------------------------------
    void showWait(const QString& message) override;
    void hideWait() override;
    void progress(int percent) override;
    void pumpMessages() override;
    void closeMainWindow() override;
    void closeExcelPage() override;
    void showPage(const QString& pageName) override;
    void refreshOpenedTender(opensave::OpenBidState& state) override;
    void contentSetWorkDir(const QString& workDirSlashes) override;
    void contentClearTrees() override;
    void statusText(const QString& text) override;
    void generationInfo(const QString& text) override;
    void generationParts(int ALb, int AZhi) override;
    void showGenerationProgress() override;
    void setLocked(bool locked) override;
    docgen::pdf::BidPdfOutputs* bidPdfOutputs() override { return &FBidPdfOutputs; }
    bool saveBidUnlocked() override;
    void setLoading(bool loading) override { SetisLoading(loading); }
    void messageLine(const QString& text) override;
    void statusBars(int total, int done) override;
    std::unique_ptr<WaitWindowRoad> mergeRoad(const QString& runTempDir) override;
    QString programDir() const override;
    docgen::pdf::BidPdfSettings bidPdfSettings() const override;
    QStringList fileCategories() const override { return FState.PartCategories; }
    bool vbaUsable() const override { return FState.VbaUsable; }
    QString blankDocFile() const override { return FState.paths.BlankDocFile; }
    bool useVbaChecked() const override;
    bool compressImagesChecked() const override;
    model::ProductTables* productTables() override { return &FState.products; }
    QString envCheckExe() const override { return FState.paths.EnvCheckExe; }
    QString programTempDir() const override { return FState.paths.TempDir; }
    QString reportDir() const override { return FState.paths.ReportDir; }
    QString ydbTemplateFile() const override { return FState.paths.YdbTemplateFile; }
    void markBidChanged() override { SetContentChanged(true); }
    void generateBid() override { actPdf->trigger(); }
    void showHome() override { actHome->trigger(); }
    void contentHideTabs() override;
    void disableOpenButton() override;
    void smartMessage(const QString& text) override;
    void reshowContentNode() override;

    // --- components other parts use by name ----------------------------
    QStackedWidget* pcMain = nullptr;
    QWidget* tsStart = nullptr;
    QWidget* tsZbwj = nullptr;
    QWidget* tsXmfb = nullptr;
    QWidget* tsTbnr = nullptr;
    QWidget* tsTbwj = nullptr;
    QWidget* tsXMXX = nullptr;
    QWidget* tsStart3 = nullptr;
    QWidget* tsDCWJ = nullptr;
    QWidget* tsTbPdf = nullptr;
    QWidget* tsZhPdf = nullptr;
    QWidget* ts_shouye = nullptr;
    QWidget* ts_wait = nullptr;
    QWidget* ts_wjdc_nouse = nullptr;
    QWidget* ts_xbzbxx = nullptr;
    QWidget* ts_wjdcb = nullptr;
    QWidget* ts_shouye_html = nullptr;

    QLabel* RzStatusPane1 = nullptr;
    QLabel* RzStatusPane2 = nullptr;
    QLabel* RzStatusPane3 = nullptr;
    QLabel* RzStatusPane4 = nullptr;
    QProgressBar* RzProgressStatus1 = nullptr;
    QLabel* cntxtMessage = nullptr;

    QStackedWidget* tbwj_pageCon = nullptr;
    QWidget* tbwj_tsBlank = nullptr;
    QWidget* tbwj_tsProgress = nullptr;
    QProgressBar* tbwj_ProgressBar = nullptr;
    QLabel* tbwj_RTFlb = nullptr;
    QWidget* tbwj_panel1 = nullptr;   // the PDF tab's upper area
    QLineEdit* tbwj_edtSavePath1 = nullptr;
    QPushButton* tbwj_btnChoiceFolder = nullptr;
    QPushButton* tbwj_btnCreatePDF = nullptr;
    QWidget* tbwj_tsComplete = nullptr;
    QWidget* tbwj_panel2 = nullptr;      // the success page's content, centred in it
    QLineEdit* tbwj_edtSavePath2 = nullptr;
    QPushButton* tbwj_btnOpenFolder = nullptr;
    QPushButton* tbwj_btnCkwj = nullptr;
    QWidget* tbwj_tsInfo = nullptr;
    QLabel* tbwj_InfoRtflb = nullptr;
    QWidget* tbwj_tsWait = nullptr;
    // The PDF tab ("查看投标PDF"): shown on its blank page after saving a
    // changed bid; its folder choice, its generate-and-export road, the
    // success page's folder button and its progress and error texts.
    void asbtn_dctbwjClick();
    void tbwj_btnChoiceFolderClick();
    void tbwj_btnOpenFolderClick();
    void tbwj_btnCreatePDFClick();
    // Style 1 only: the caption of tbwj_RTFlb or tbwj_InfoRtflb (names
    // compared without case); anything else changes nothing.
    void setRtfLabelInfo(QObject* ASender, int AStyleIndex, const QString& AInfo);
    // The seams of the PDF tab's road: the encryption component it creates
    // when the tender encrypts (empty: TEncPack in EncPackx), the
    // certificate choice (seal, encryption; empty: the certificate-source
    // dialog; the answer is not read, the kinds are stored on every ending)
    // and the layout routines it ends with.
    std::function<std::unique_ptr<bidgen::IGenerationEncryption>()> makeGenerationEncryption;
    std::function<bool(bool seal, bool enc)> chooseCertificates;
    std::unique_ptr<bidgen::ILayoutExports> layoutExports;
    // What the stand-ins recorded (the component's calls).
    QStringList generationEncryptionCalls;
    // The result tab: the list of generated PDFs beside the viewer, and the
    // wait panel shown while a generation runs.
    QSplitter* tbwjPanel = nullptr;
    QToolButton* asbtn_dctbwj = nullptr;   // to the PDF tab, above the list
    QListWidget* tbwjFileListBox = nullptr;
    TPDFiumMainFrame* wo_tbwj = nullptr;
    int wo_tbwjTag = 0;              // list index of the PDF shown
    QWidget* WaitGridPanel = nullptr;
    QProgressBar* WaitProgressStatus = nullptr;
    // tbwjPanel's left part in percent of its width.
    void setTbwjSplit(int percent);
    int tbwjSplitPercent() const { return FTbwjSplitPercent; }
    void tbwjFileListBoxClick();
    // Shows gBidPdfFile in the viewer; false when it cannot be shown.
    bool showBidPdf();

    // The program's own pages (filled by the parts that own them).
    TProgramPage* shouye_HtPanel = nullptr;
    TProgramPage* zbwj_HtPanel = nullptr;
    TProgramPage* xmfb_HtPanel = nullptr;
    TProgramPage* zbxx_HtPanel = nullptr;
    TProgramPage* wjdc_HtPanel = nullptr;

    QTimer* update_timer = nullptr;

    // The subpackage page, the tender information and files pages, the
    // update client.
    TPackagePage* xmfbPage = nullptr;
    TTenderPages* tenderPages = nullptr;
    std::unique_ptr<TUpdateClient> updateClient;
    // The smart message shown after a save.
    QLabel* advASMB_xxts = nullptr;

    QWidget* pnl_m_02 = nullptr;
    QWidget* pnl_m_dh = nullptr;
    QWidget* pnl_dh_ck = nullptr;
    QWidget* pnl_dh_xzfb = nullptr;
    QWidget* pnl_dh_wjbz = nullptr;
    QWidget* pnl_dh_wjdc = nullptr;
    QToolButton* dh_btn_ck = nullptr;
    QToolButton* dh_btn_xzfb = nullptr;
    QToolButton* dh_btn_wjbz = nullptr;
    QToolButton* dh_btn_wjdc = nullptr;
    QLabel* dh_img_ck = nullptr;
    QLabel* dh_img_xzfb = nullptr;
    QLabel* dh_img_wjbz = nullptr;
    QLabel* dh_img_wjdc = nullptr;

    QWidget* pnl_m_05_1 = nullptr;
    QLabel* bt1_lab_jdtxx = nullptr;
    QProgressBar* bt1_jdt = nullptr;
    QToolButton* bt1_btn_sy = nullptr;
    QToolButton* bt1_btn_bc = nullptr;
    QToolButton* bt1_btn_dkzbwj = nullptr;
    QToolButton* bt1_btn_drbydywj = nullptr;
    QToolButton* bt1_btn_drxbzbwj = nullptr;
    QWidget* bt1_pnl_xmxx = nullptr;
    QLabel* bt1_lab_xmmc = nullptr;
    QLabel* bt1_lab_zbbh = nullptr;

Q_SIGNALS:
    // The window has closed; start-up ends the message loop.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<TfrmJyjg> m_checkResults;
    QPointer<Tfrm_tsmsg> m_messageForm;
    void buildActions();
    void buildMenus();
    QWidget* buildNavigation();
    QWidget* buildTopBar();
    void buildPages();
    void buildStartPage();
    void buildTbwjPage();
    void buildTbPdfPage();
    void buildTbPdfCompletePage();
    void buildTbPdfProgressPage();
    void traceShownPages();
    void traceWhenFrontPagePainted();
    void buildPagePresenters();
    void buildStatusBar();
    QWidget* addPage(const char* name);
    // Tells the user that a step is not in this build yet.
    void notAvailable();
    // Shows a step whose page is not in this build yet.
    void showNotProvidedPage();
    void applyOfficeProbe(bool usable);
    // ORLINDE_TRACE: "tender shown" once the program pages stop loading.
    void traceWhenPagesLoaded();
    bool requireOpenTender();
    // The steps of tbwj_btnCreatePDFClick; false ends the run.
    bool generationFolderTakesBid(const QString& saveDir);
    void dropEarlierExportCopies();
    bool generateAgainConfirmed();
    bool generationBidDataComplete();
    void showPdfProgressPage();
    std::unique_ptr<bidgen::IGenerationEncryption> generationEncryption(const bidgen::LayoutFields& fields);
    bool generateBidPdfs(const bidgen::LayoutFields& fields);
    // The anonymous part beside the whole bid of the default member; false
    // when it was due and could not be made (the member said why).
    bool generateAnonymousPart(const QString& member);
    bool chooseGenerationCertificates(const bidgen::LayoutFields& fields);
    void runGenerationExport(const bidgen::LayoutFields& fields, const QString& saveDir);

    // Design size on the screen at the current scale.
    int toScreen(int designSize) const { return FState.scale.toScreen(designSize); }
    void place(QWidget* w, int x, int y, int width, int height) const;

    opensave::OpenBidState FOpenBid;
    TMainState FState;
    TOrlindeForms FForms;
    exportpack::ExportState FExportState;
    bool FisLoading = false;
    int FTbwjSplitPercent = 15;
    bool FIsLoaded = false;
    bool FTerminate = false;
    bool FShown = false;
    QTimer* FIdleTimer = nullptr;
    QWidget* FLogo = nullptr;
    QPointer<OfficeProbeRun> FOfficeProbe;
    bool FOfficeUsable = false;      // the Office test's answer; VbaUsable also follows the action
    QWidget* FNotProvided = nullptr;
    TfrmCloudSealWait* FCloudSealWait = nullptr;
    int FPagesLoading = 0;
    QTimer* FPagesQuiet = nullptr;
};

