#pragma once
// The bid-content workbench: the navigator's trees on the left, one page
// control on the right (content list, editor pages, proof page...). The
// form wires widgets to the logic of DirectoryTrees, ContentList and the
// node editor's seam.

#include "boq/forms/FrameTbwj.h"
#include "docgen/assembly/ContentConversion.h"
#include "content/ContentEditor.h"
#include "content/DirectoryTrees.h"
#include "model/XmlBinding.h"
#include "model/sheets/MergeJob.h"
#include "content/ContentWorkbench.h"

#include <QVariantMap>

#include <memory>

class QComboBox;
class QLabel;
class QPdfDocument;
class QSplitter;
class QPdfView;
class TPDFiumMainFrame;
class QPushButton;
class QStackedWidget;

namespace content { class THeaderBar; class TItemFilePages; class TLazyProgramPage; }
namespace docgen::assembly { struct MergeMember; }

// A multi-currency quote table of the page (dbz_memdb): the current record's
// fields are set and the record posted.
class TDbzQuoteTable {
public:
    virtual ~TDbzQuoteTable() = default;
    virtual void setAndPost(const QVariantMap& fields) = 0;
};

class TfrmContent : public TContentWorkbench {
    Q_OBJECT
public:
    explicit TfrmContent(QWidget* parent = nullptr);
    ~TfrmContent() override;

    // --- what the main window asks ------------------------------------------
    QTreeWidget* tv1() const override { return m_tv1; }
    QTreeWidget* tv2() const override { return m_tv2; }
    QStackedWidget* pcContent() const override { return m_pcContent; }
    QWidget* tsWaiting() const override { return m_tsWaiting; }
    QWidget* tp_xls_qd() const override { return m_tp_xls_qd; }
    void attach(opensave::OpenBidState* bid, const QString& htmlDir, const ScreenScale* scale,
                TContentWorkbenchHost* host) override;
    void buildTrees() override;
    void tv2Change(QTreeWidgetItem* node) override;
    void tv1Change(QTreeWidgetItem* node);
    void setReportWindow(docgen::reports::TfrmBaoBiao* window) override;
    boq::excel::TvelExcelFrom* excelPage() const override { return m_excelPage; }

    // --- navigator ---------------------------------------------------------------
    content::THeaderBar* tbnr2_l_pnl_2 = nullptr;
    QPushButton* tbnr2_l_btn_jrdchj = nullptr;
    QLabel* tbnr2_l_lab_tsxx = nullptr;

    // --- pages -----------------------------------------------------------------
    QWidget* tp_ListHtml = nullptr;
    QWidget* tp_form = nullptr;
    QWidget* tp_HtPanel = nullptr;
    QWidget* tp_nrlb6 = nullptr;
    QWidget* tp_nrlb2 = nullptr;
    QWidget* tp_cxk2 = nullptr;
    QWidget* tp_excel = nullptr;
    QWidget* tp_sdb = nullptr;
    QWidget* tp_sdb_ex = nullptr;
    QWidget* tp_sdb_Ex_Pdf = nullptr;
    content::THeaderBar* tpLiHt_bt_pnl1 = nullptr;
    QPushButton* tpLiHt_asbDownAll = nullptr;
    content::TLazyProgramPage* tpLiHt_thpnl = nullptr;   // the view: tpLiHt_thpnl->view()
    content::THeaderBar* tpnrlb2_top = nullptr;
    QPushButton* tpnrlb2_btn_fh = nullptr;
    QPushButton* tpnrlb2_btn_cxbj = nullptr;
    TPDFiumMainFrame* tpnrlb2_pdfviewer = nullptr;   // its page view: tpnrlb2_pdfviewer->PDFium
    // The form page's title bar.
    content::THeaderBar* tpForm_Panel1 = nullptr;
    QPushButton* tpForm_btn_ok = nullptr;
    QPushButton* tpForm_btn_back = nullptr;
    QPushButton* tpform_bcpdf = nullptr;
    QPushButton* btnConfirm_excel = nullptr;
    // "重新填写(&R)": does nothing; enabled exactly while the Excel page
    // holds an open workbook.
    QPushButton* btnCancel_excel = nullptr;
    QAction* actreloadWord_excel = nullptr;
    // The bid-data frame on tp_sdb, made when first asked for or when its
    // page is first shown: a bid that never opens its bill database does
    // without it.
    TFrameTBWJ* FrameTBWJXX();
    bool hasFrameTBWJXX() const { return m_frameTBWJXX != nullptr; }
    // The data module and the database file name the frame works on.
    void setBillDatabase(boq::TDM* dm, QString* bidBillDbFile);
    std::vector<TDbzQuoteTable*> dbz_memdb;
    // The Word page, the credit-library page and the list's file links.
    content::TItemFilePages* itemFiles = nullptr;

    // --- form state --------------------------------------------------------------
    bool ContentChanged = false;
    int FstPageIndex = 0;
    int dbNo = -1;
    int dbz_dbNo = -1;
    xmlbind::IXMLNode dirContent;
    QString gCurDirectoryId;
    QString gCurPackageId;
    bool gReEditMode = false;
    content::TDirectoryTrees trees;

    // The open bid's project and work folder (empty without an open bid).
    xmlbind::IXMLNode project() const;
    QString htmlDir() const { return m_htmlDir; }
    QString workDir() const;
    TContentWorkbenchHost* host() const { return m_host; }
    TContentWorkbenchHost* workbenchHost() const override { return m_host; }
    opensave::OpenBidState* bid() const { return m_bid; }

    IContentNodeEditor& editor() { return *m_editor; }
    void setEditor(std::unique_ptr<IContentNodeEditor> editor);

    // --- page selection ------------------------------------------------------------
    // Asks for the page to be shown once the caller has returned.
    void postSelectContentPage(int index);
    void WMSelectContentPage(quint32 WParam);
    int pageIndex(QWidget* page) const;

    void edtContentChange() { ContentChanged = true; }
    // A passing message over the page (mMessageBox); the last text shown.
    void mMessageBox(const QString& text);
    const QString& lastPassingMessage() const { return m_lastPassing; }
    // The attachment page's heading and split (0: no tab list above).
    void showAttachmentList(const QString& heading, int splitterPercent);
    // The chosen currency of a quote row into the quote table that the combo
    // box's grandparent names by its "tag".
    void dbzComboBoxChange(QComboBox* sender);
    // The bid-data frame's export and import buttons.
    void FrameTBWJXXbtn_dcsjClick();
    void FrameTBWJXXbtn_drsjClick();
    // Puts a bid-data frame on tp_sdb in the stand-in's place.
    void setFrameTBWJXX(TFrameTBWJ* frame);
    void dbz_EditChanged() { ContentChanged = true; }
    // The content of the current directory whose SXH (1 when no number) is ASxh.
    xmlbind::IXMLNode GetCurrentContent(int ASxh) const;

    // --- content list ----------------------------------------------------------------
    int crHtmlAllNode(QTreeWidgetItem* ANode);
    // The list's text as last shown.
    const QString& listHtml() const { return m_listHtml; }
    void tpLiHt_thpnlUrlClick(const QVariantMap& attributes);

    // --- proof page ----------------------------------------------------------------------
    // The PDF on the proof page; an empty viewer when the file is missing.
    void loadProofPdf(const QString& fileName);
    QPdfDocument* proofDocument() const;
    void tpnrlb2_btn_fhClick();
    void tpnrlb2_btn_cxbjClick();

    // Copies every Word template into a folder the user picks.
    void asbDownAllClick();

    // --- conversion of a directory: the generation run's converters ------------------
    // Set by a run for its length (null again at its clean-up).
    void setConversion(IContentConversion* run) { m_conversion = run; }
    IContentConversion* conversion() const { return m_conversion; }
    // Makes a run for a conversion of the workbench's own (the form page's
    // PDF button) when no generation run is set; unset: none.
    std::function<std::unique_ptr<IContentConversion>()> startConversion;
    // 1 (nothing produced) while no run is set.
    int ContentToPdf(const xmlbind::IXMLNode& Contents, const QString& Heading, QString& PdfFiles, int OrderKey,
                     const QString& DirectoryId)
    {
        return m_conversion ? m_conversion->ContentToPdf(Contents, Heading, PdfFiles, OrderKey, DirectoryId) : 1;
    }
    int ContentToPdfEx(const xmlbind::IXMLNode& Contents, const xmlbind::IXMLNode& PackageNode, const QString& Heading,
                       const QString& LotName, const QString& LotId, QString& PdfFiles, int OrderKey,
                       const QString& DirectoryId, const QString& ParentId)
    {
        return m_conversion ? m_conversion->ContentToPdfEx(Contents, PackageNode, Heading, LotName, LotId, PdfFiles,
                                                           OrderKey, DirectoryId, ParentId)
                            : 1;
    }

    // --- the merge members ------------------------------------------------------
    // Each makes a run, lends it with setConversion (cleared in every
    // ending) and runs its member on the assembly engine. A reported failure
    // ends in docgen::pdf::SilentAbort.
    void actMergeDoc2Execute();   // common part, then one PDF per chosen lot
    void actMergeDoc4Execute();   // one PDF per chosen lot and file category
    void actMergeDoc6Execute();   // one PDF per chosen lot
    void actMergeDoc8Execute() {}
    void MergePdf_absc(const QString& ABid);   // the bid PDF of one lot, in the work folder
    // The members over the content tree tv1 (filled first when the member says).
    void actMergeDocExecute(const QString& outputDir);   // the whole bid as one PDF, into outputDir
    void actMergeDoc3Execute();   // staged opening: the priced part, then the rest
    void actMergeDoc5Execute();   // one PDF per file category with every lot
    void actMergeDoc7Execute();   // one PDF per top chapter behind the uploaded cover
    void MergePdf_Fbkb_BJ(const QString& ABid);    // the lot's priced part, <work>/<ABid>_FBKB_1.pdf
    void MergePdf_Fbkb_FBJ(const QString& ABid);   // the non-priced part, _FBKB_0.pdf
    // The anonymous part, _FBKB_2.pdf, in the work folder or in outputDir.
    void MergePdf_Fbkb_AB(const QString& ABid, const QString& outputDir = {});
    // One protected PDF per top directory into AfilePath; true when every
    // one was written.
    bool CreatePdfByDir(const QString& AfilePath);

    // Before leaving a node: false keeps the selection.
    bool tvChanging(QTreeWidget* tree);

private:
    // The steps of the constructor.
    QWidget* buildTreePane(QSplitter* split);
    void buildPages(QSplitter* split);
    void buildListPage();
    void buildProofPage();
    void buildFormPage();
    void buildExcelPage();
    void tvChange(QTreeWidget* tree, QTreeWidgetItem* node);
    void runMergeMemberOf(int which, const QString& lotId);
    // A member on the engine with a run of the workbench's converters; the
    // engine's answer (false also when nothing could run).
    bool runMember(const docgen::assembly::MergeMember& member, const QString& lotId, const QString& outputDir);
    void registerMergeMembers();
    void registerTreeMergeMembers();
    void currentNodeChanged(QTreeWidget* tree, QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void setRowDone(const QString& statusId);
    QTreeWidget* visibleTree() const;

    QTreeWidget* m_tv1 = nullptr;
    QTreeWidget* m_tv2 = nullptr;
    QStackedWidget* m_pcContent = nullptr;
    QWidget* m_tsWaiting = nullptr;
    QWidget* m_tp_xls_qd = nullptr;
    opensave::OpenBidState* m_bid = nullptr;
    QString m_htmlDir;
    const ScreenScale* m_scale = nullptr;
    TContentWorkbenchHost* m_host = nullptr;
    TContentWorkbenchHost m_noHost;
    std::unique_ptr<IContentNodeEditor> m_editor;
    boq::excel::TvelExcelFrom* m_excelPage = nullptr;   // a child of tp_excel
    TFrameTBWJ* m_frameTBWJXX = nullptr;                  // a child of tp_sdb, once made
    // What the frame is given when it is made.
    boq::TDM* m_billDm = nullptr;
    QString* m_bidBillDbFile = nullptr;
    QString m_ydbTemplateFile;
    QPointer<docgen::reports::TfrmBaoBiao> m_reportWindow;
    QString m_listHtml;
    QString m_lastPassing;
    QLabel* m_passing = nullptr;
    bool m_reverting = false;
    IContentConversion* m_conversion = nullptr;
};

// The merge routines' outline entries in ascending order of their number.
bool CompareOutlineEntries(const model::sheets::OutlineEntry& A, const model::sheets::OutlineEntry& B);

// Registers the workbench as the program's "TfrmContent".
void RegisterContentWorkbenchForm();
