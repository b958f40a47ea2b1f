#pragma once
// The scoring self-check table "评分自查表": the review items of one lot on
// the left, the current item with the link buttons on top, the part PDF
// below. The export page fills the PDF dictionaries and the file names and
// shows it modally; every way of closing writes the scoring-link file back.
// The work is pfgl::TPfglHtmlMainLogic (export/); this is its window.

#include "bid/ScreenScale.h"
#include "export/PfglHtmlMainLogic.h"

#include <QDialog>
#include <QStringList>
#include <QVariantMap>
#include <QWebEngineView>

class QLabel;
class QSizeGrip;
class QSplitter;
class QToolButton;
class QWebChannel;
class TPDFiumMainFrame;
class TProgramWebPage;

// The channel object of the two pages: our script in them forwards the
// input changes and the clicks the window reads.
class TPfglBridge : public QObject {
    Q_OBJECT
public:
    explicit TPfglBridge(QObject* parent = nullptr) : QObject(parent) {}
    // An input's change: the script function's name, the element's BLID,
    // psxid and value attributes and the new value. The answer says what to
    // write back into the input: {write, value, ctrlEnd}.
    Q_INVOKABLE QVariantMap change(const QString& function, const QString& blid, const QString& psxid,
                                   const QString& valueAttribute, const QString& value);
    // A click the window reads: "psx" (an item block's name, id, psxid,
    // psxbt), "del_ym" (psxid, YM) or a top link's id.
    Q_INVOKABLE void click(const QString& kind, const QVariantMap& attributes);
Q_SIGNALS:
    void changed(const QString& function, const QString& blid, const QString& psxid,
                 const QString& valueAttribute, const QString& value, QVariantMap* answer);
    void clicked(const QString& kind, const QVariantMap& attributes);
};

// One of the window's pages: the template folder only, our script and the
// channel; scripts given before its page has loaded wait for it.
class TPfglPage : public QWebEngineView {
    Q_OBJECT
public:
    TPfglPage(TPfglBridge* bridge, QWidget* parent = nullptr);
    void setHtmlDir(const QString& htmlDir);
    bool loadTemplate(const QString& fileName);
    void runScript(const QString& script);
    bool isLoaded() const { return m_ready; }

private:
    TProgramWebPage* m_page = nullptr;
    QWebChannel* m_channel = nullptr;
    bool m_ready = true;
    QStringList m_pending;
};

class TfrmPFGL_HtmlMain : public QDialog, private pfgl::TPfglView {
    Q_OBJECT
public:
    explicit TfrmPFGL_HtmlMain(QWidget* parent = nullptr);
    ~TfrmPFGL_HtmlMain() override;

    // Filled by the caller before each showing; the build takes them.
    QMap<int, QString> FPfglPdfFiles1;   // key to PDF path
    QMap<int, QString> FPfglPdfFiles2;   // key to display name
    QMap<int, QString> FPfglPdfFiles3;   // key to kind word
    QString FPfglJsonFile;               // the ScoringItemFile
    QString FGltjJsonFile;               // the lot's ScoringLinkFile
    QString FBID;
    QString Fbz_BJBZ;
    // The folder res of the program folder; its html/ holds the templates.
    QString gResPath;

    void setScreenScale(const ScreenScale& scale);

    pfgl::TPfglHtmlMainLogic& logic() { return m_logic; }
    TPfglPage* leftHtml = nullptr;
    TPfglPage* topHtml = nullptr;
    TPDFiumMainFrame* psx_pdfViewer = nullptr;
    QWidget* pnTitle = nullptr;
    QLabel* lbTitle = nullptr;
    QLabel* lbHint = nullptr;
    QToolButton* CloseButton = nullptr;
    QToolButton* MaxButton = nullptr;
    QToolButton* MinButton = nullptr;

    void pfgl_ShowPsx();
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // pfgl::TPfglView
    bool loadTemplate(pfgl::Panel panel, const QString& fileName) override;
    void setInnerHtml(pfgl::Panel panel, const QString& id, const QString& html) override;
    void clearPanel(pfgl::Panel panel) override;
    void setClass(pfgl::Panel panel, const QString& id, const QString& className) override;
    void repaint(pfgl::Panel panel) override;
    int currentPageIndex() const override;
    void loadPdf(const QString& fileName) override;
    bool askYesNo(const QString& caption, const QString& text) override;
    void closeWindow() override;

    TPfglPage* pageOf(pfgl::Panel panel) const { return panel == pfgl::Panel::Left ? leftHtml : topHtml; }
    void onChanged(const QString& function, const QString& blid, const QString& psxid,
                   const QString& valueAttribute, const QString& value, QVariantMap* answer);
    void onClicked(const QString& kind, const QVariantMap& attributes);
    void MaxButtonClick();
    void MinButtonClick();
    void applyColours();
    void applyMinimumSize();

    pfgl::TPfglHtmlMainLogic m_logic;
    TPfglBridge* m_bridge = nullptr;
    QSizeGrip* m_grip = nullptr;
    ScreenScale m_scale;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

