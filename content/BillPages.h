#pragma once
// The bill pages of the content workbench: the priced bill handed to the
// cost workbench (kind "18": its start, its notifications, the bill PDF
// coming back) and the bid's bill database (kind "17"). Both are branches of
// the node editor's page build and directory save.

#include "boq/pricedbill/TDM.h"
#include "content/EditorPage.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QPdfDocument;
class TPDFiumMainFrame;
class QPushButton;
class TfrmContent;

namespace platform { class MessageReceiver; }

namespace content {

class TBillPages : public QObject, public KindBranch {
    Q_OBJECT
public:
    // Builds the widgets of the pages tp_sdb, tp_sdb_ex and tp_sdb_Ex_Pdf,
    // listens for the cost workbench's messages and takes the kinds "17" and
    // "18" in the form's node editor.
    explicit TBillPages(TfrmContent* form);
    ~TBillPages() override;

    // Takes the two kinds in this core (done for the form's own editor).
    void attachTo(TEditorCore& core);

    bool build(TEditorCore& core, const QString& ABId, const xmlbind::IXMLNode& dir,
               const xmlbind::IXMLNode& content) override;
    bool save(TEditorCore& core, const xmlbind::IXMLNode& content, Entry& entry) override;

    // The workbench's "window handle": the channel the cost workbench sends to.
    qint64 windowHandle() const;

    // --- program state of the hand-off -------------------------------------------
    QString gBoqToolExe;      // program folder + "/tool/qd/quarvel"
    QString gTempDir;         // the user's private temp folder
    QString gDbTemplateFile;  // program folder + "/db/bid.sdb"
    QString gBoqWorkFile;     // full path of the work file handed over by the last start
    bool gBoqBillReady = false;
    QString gBidBillDbFile;   // the bid's bill database, relative to the work folder

    // Why the last start ended where it did.
    enum class StartResult { Tool, Sources, NotStarted, Ran };
    // Starts the cost workbench on the work file (url path) or, without it,
    // the tender's bill package NR, and waits for its end.
    StartResult startQuarvel(const QString& workFile, const QString& nr);
    // The argument text of the last start (as logged after "strParam:").
    const QString& lastArguments() const { return m_lastArguments; }

    void tp_sdbexpdf_btnReEditClick();
    // The cost workbench's message; only taken while it is our child.
    void WndProc(const QString& message, qint64 wParam, qint64 lParam);

    // The bill PDF of a bill package copied to ApdfFile.
    bool getQuarvelPdf(const QString& AzipFile, const QString& ApdfFile);

    // --- widgets --------------------------------------------------------------------
    QWidget* tp_sdbex_pnltool = nullptr;
    QLabel* tp_sdbex_hint = nullptr;
    QPushButton* tp_sdbexpdf_btnReEdit = nullptr;
    TPDFiumMainFrame* tp_sdbexpdf_pdfViewer = nullptr;   // its page view: tp_sdbexpdf_pdfViewer->PDFium
    QPdfDocument* billPdf() const;
    QLabel* tp_sdb_file = nullptr;   // the bid's bill database shown on tp_sdb

    boq::TDM dm;

private:
    bool build18(TEditorCore& core, const QString& ABId, const xmlbind::IXMLNode& dir, const xmlbind::IXMLNode& c);
    bool build17(TEditorCore& core, const QString& ABId, const xmlbind::IXMLNode& dir, const xmlbind::IXMLNode& c);
    QString existing(const QString& url) const;
    // The document holder shows this content.
    bool holds(const xmlbind::IXMLNode& c) const;   // the file of a url path inside the work folder, when it exists
    QString workDir() const;
    void loadPdf(const QString& file);
    void closePdf();
    void showPage(QWidget* page);
    TEditorCore* core() const;

    TfrmContent* m_form;
    QPointer<TPDFiumMainFrame> m_viewer;   // may go before us when the form is torn down
    platform::MessageReceiver* m_receiver = nullptr;
    TEditorCore* m_core = nullptr;
    bool m_waiting = false;   // our child runs: its messages are taken
    bool m_billShown = false; // the last run's bill PDF came back and is shown
    QString m_lastArguments;
};

} // namespace content
