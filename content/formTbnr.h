#pragma once
// The bid-content workbench: the navigator's trees on the left, one page
// control on the right (content list, editor pages, proof page...). The
// form wires widgets to the logic of DirectoryTrees, ContentList and the
// node editor's seam.

#include "content/ContentEditor.h"
#include "content/DirectoryTrees.h"
#include "model/XmlBinding.h"
#include "model/sheets/MergeJob.h"
#include "shell/ContentWorkbench.h"

#include <QVariantMap>

#include <memory>

class QLabel;
class QPdfDocument;
class QPdfView;
class QPushButton;
class QStackedWidget;
class TProgramPage;

namespace content { class THeaderBar; class TItemFilePages; }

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
    TProgramPage* tpLiHt_thpnl = nullptr;
    content::THeaderBar* tpnrlb2_top = nullptr;
    QPushButton* tpnrlb2_btn_fh = nullptr;
    QPushButton* tpnrlb2_btn_cxbj = nullptr;
    QPdfView* tpnrlb2_pdfviewer = nullptr;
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
    QString workDir() const;
    TContentWorkbenchHost* host() const { return m_host; }
    // The program's page templates (gHtmlDir).
    QString htmlDir() const { return m_htmlDir; }
    opensave::OpenBidState* bid() const { return m_bid; }

    IContentNodeEditor& editor() { return *m_editor; }
    void setEditor(std::unique_ptr<IContentNodeEditor> editor);

    // --- page selection ------------------------------------------------------------
    // Asks for the page to be shown once the caller has returned.
    void postSelectContentPage(int index);
    void WMSelectContentPage(quint32 WParam);
    int pageIndex(QWidget* page) const;

    void edtContentChange() { ContentChanged = true; }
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
    QPdfDocument* proofDocument() const { return m_proofDoc; }
    void tpnrlb2_btn_fhClick();
    void tpnrlb2_btn_cxbjClick();

    // Copies every Word template into a folder the user picks.
    void asbDownAllClick();

    // Before leaving a node: false keeps the selection.
    bool tvChanging(QTreeWidget* tree);

private:
    void tvChange(QTreeWidget* tree, QTreeWidgetItem* node);
    void currentNodeChanged(QTreeWidget* tree, QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void setRowDone(const QString& statusId);
    QTreeWidget* visibleTree() const;

    QTreeWidget* m_tv1 = nullptr;
    QTreeWidget* m_tv2 = nullptr;
    QStackedWidget* m_pcContent = nullptr;
    QWidget* m_tsWaiting = nullptr;
    QWidget* m_tp_xls_qd = nullptr;
    QPdfDocument* m_proofDoc = nullptr;
    opensave::OpenBidState* m_bid = nullptr;
    QString m_htmlDir;
    const ScreenScale* m_scale = nullptr;
    TContentWorkbenchHost* m_host = nullptr;
    TContentWorkbenchHost m_noHost;
    std::unique_ptr<IContentNodeEditor> m_editor;
    QString m_listHtml;
    bool m_reverting = false;
};

// The merge routines' outline entries in ascending order of their number.
bool CompareOutlineEntries(const model::sheets::OutlineEntry& A, const model::sheets::OutlineEntry& B);

// Registers the workbench as the program's "TfrmContent".
void RegisterContentWorkbenchForm();
