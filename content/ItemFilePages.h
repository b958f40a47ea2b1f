#pragma once
// The workbench's pages of directories answered with files: the Word page
// (tp_nrlb6) and the credit-library page (tp_cxk2), and the node editor that
// sends the content list's file links and these pages' calls here. The
// file work itself is TItemFiles; the pages wire widgets to it.

#include "content/AttachmentPage.h"
#include "content/ContentEditor.h"
#include "content/ItemFiles.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class QLabel;
class QPdfDocument;
class TPDFiumMainFrame;
class QPushButton;
class QSplitter;
class QTreeWidgetItem;
class QWidget;
class TfrmContent;
class Tfrm_xzmx;
namespace credit { struct CxkPictureChoice; }
struct ScreenScale;

namespace content {

class THeaderBar;
class TLazyProgramPage;

class TItemFilePages : public QObject {
    Q_OBJECT
public:
    // Builds the widgets of both pages on the form's tp_nrlb6 and tp_cxk2.
    explicit TItemFilePages(TfrmContent* form);
    ~TItemFilePages() override;

    void setScale(const ScreenScale* scale);
    // The file routines over the form's open bid, the main window's state
    // and the program's office.
    TItemFiles files();
    // Tests change the context the pages build (hooks, switches).
    std::function<void(ItemFilesContext&)> adjust;

    // --- the list's file links: errors reach the user as messages ---------------
    int advGridButtonClickXZ(const QString& mlid, const QString& bid);
    int advGridButtonClickSC(const QString& mlid, const QString& bid);
    void advGridButtonClickCKSCWJ(const QString& mlid, const QString& bid);
    void advGridButtonClickCKZHWJ(const QString& mlid, const QString& bid);

    // --- the Word page --------------------------------------------------------------
    THeaderBar* tpnrlb6_bt_pnl1 = nullptr;
    QPushButton* nrlb6_xzmb = nullptr;
    QPushButton* nrlb6_drtbnr = nullptr;
    QPushButton* nrlb6_dcword = nullptr;
    QPushButton* nrlb6_dcpdf = nullptr;
    TPDFiumMainFrame* pdfViewer1 = nullptr;   // its page view: pdfViewer1->PDFium
    // Over the viewer when the answer's document has no PDF to show.
    QLabel* nrlb6_note = nullptr;
    QPdfDocument* pdfDocument1() const;
    // The file pdfViewer1 shows; empty when none.
    const QString& shownNrlb6() const { return m_shown1; }

    int showNrlb6(const xmlbind::IXMLNode& Apkg, const xmlbind::IXMLNode& Adir);
    void showNrlb6Note(const xmlbind::IXMLNode& directory);
    void nrlb6_xzmbClick();
    void nrlb6_drtbnrClick();
    void nrlb6_dcwordClick();
    void nrlb6_dcpdfClick();

    // --- the credit-library page -------------------------------------------------------
    QWidget* cxk_pnl_01 = nullptr;
    QWidget* cxk_pnl_02 = nullptr;
    QPushButton* tp_cxk_btn_txcl = nullptr;
    QPushButton* tp_cxk_btn_cxtb = nullptr;
    QLabel* cxk_lab_01 = nullptr;
    QWidget* cxk_pnl05 = nullptr;
    QWidget* cxk_pnl06 = nullptr;
    TPDFiumMainFrame* cxk_pdfViewer2 = nullptr;
    QPdfDocument* pdfDocument2() const;
    const QString& shownCxk() const { return m_shown2; }
    QString gCxkContentName;

    QPushButton* tp_cxk_btn_back = nullptr;   // shown when opened from the form page
    int showCXK(QTreeWidgetItem* ANode, const xmlbind::IXMLNode& Apkg, const xmlbind::IXMLNode& Adir);
    // The page on one credit-library content of a directory whose other
    // contents are on the form page; 返回 then goes back to the form page.
    void openCredit(const QString& bid, const xmlbind::IXMLNode& directory, const QString& contentId);
    void tp_cxk_btn_backClick();
    int showCXK_tsxx();
    int showCXK_pdf();
    void tp_cxk_btn_txclClick();

    // --- the attachment-list page ---------------------------------------------------------
    THeaderBar* tphtp_bt_pnl1 = nullptr;
    QPushButton* tphtp_bt_save = nullptr;
    QPushButton* tphtp_bt_topdf = nullptr;
    QPushButton* tphtp_bt_back = nullptr;
    QWidget* tpfj_pnl_01 = nullptr;
    QSplitter* tpfj_Splitter1 = nullptr;
    // Their views (->view()) are made when the page is first shown or filled.
    TLazyProgramPage* tphtp_HtPanel_l = nullptr;
    TLazyProgramPage* tphtp_HtPanel_r = nullptr;
    TAttachmentPage& attachments() { return m_attach; }
    // The tab list of the directory's attachment contents and the first one's panel.
    void showAttachments(const QString& bid, const xmlbind::IXMLNode& directory);
    // The attachment page on one content of a directory whose other
    // contents are on the form page; 返回 then goes back to the form page.
    void openAttachments(const QString& bid, const xmlbind::IXMLNode& directory, const QString& contentId);
    void tphtp_bt_backClick();
    // The panels' clicks and the description box, then the panels shown again.
    void tphtp_HtPanel_lUrlClick(const QVariantMap& attributes);
    void tphtp_HtPanel_rUrlClick(const QString& id, const QVariantMap& attributes);

    // The selection form (the program's, else one of the pages), how it is
    // shown, its background synchronisation and the network test; tests
    // replace them.
    Tfrm_xzmx* selectionForm();
    std::function<credit::CxkPictureChoice(Tfrm_xzmx&)> runSelection;
    std::function<void(Tfrm_xzmx&)> download;
    std::function<bool()> internetConnected;

private:
    // The steps of the constructor.
    void buildWordPage(TfrmContent* form);
    void buildCreditPage(TfrmContent* form);
    void buildAttachmentPage(TfrmContent* form);
    void refreshAttachmentContext();
    void renderAttachments(bool top);
    void load(TPDFiumMainFrame* viewer, QString& shown, const QString& file);
    // Fills the selection form's scope from the project and the page.
    void prepareSelection(Tfrm_xzmx& form, const QString& address, const QString& category);
    // The page filled for the content m_cxkContentId names, else for the
    // directory's one content.
    int showCredit(const xmlbind::IXMLNode& Apkg, const xmlbind::IXMLNode& Adir);

    TfrmContent* m_form;
    QString m_shown1, m_shown2;
    QWidget* m_nrlb6Page = nullptr;   // what the pages added, removed with them
    QWidget* m_cxkPage = nullptr;
    Tfrm_xzmx* m_ownSelection = nullptr;
    QWidget* m_htPage = nullptr;
    const ScreenScale* m_scale = nullptr;
    TAttachmentPage m_attach{{}};
    bool m_backToForm = false;   // the attachment page was opened from the form page
    QString m_cxkContentId;       // the credit-library content opened from the form page
    bool m_cxkBackToForm = false;
};

// The node editor with the file items' calls on the pages above.
class TItemFileEditor : public TContentEditor {
public:
    TItemFileEditor(TfrmContent* form, TItemFilePages* pages) : TContentEditor(form), m_pages(pages) {}

    void ShowContent(const QString& ABId, const xmlbind::IXMLNode& ixmldir) override;
    int advGridButtonClickXZ(const QString& mlid, const QString& bid) override;
    int advGridButtonClickSC(const QString& mlid, const QString& bid) override;
    void advGridButtonClickCKSCWJ(const QString& mlid, const QString& bid) override;
    void advGridButtonClickCKZHWJ(const QString& mlid, const QString& bid) override;
    void showNrlb6(const xmlbind::IXMLNode& package, const xmlbind::IXMLNode& directory) override;
    void openAttachmentList(const QString& contentId) override;
    void openCreditMaterials(const QString& contentId) override;

private:
    TItemFilePages* m_pages;
};

} // namespace content
