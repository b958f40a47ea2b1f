#pragma once
// The page of a program's own HTML views and its navigation guard: it shows
// its template folder and data it was given itself, nothing else, and opens
// no pop-ups. TReadOnlyPage is a view of such pages that runs no script and
// has no channel to the program: generated pages are only read (a window
// without the web engine shows it through TReadOnlyPageHost).

#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

class QTemporaryFile;

class TProgramWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit TProgramWebPage(QObject* parent = nullptr);
    ~TProgramWebPage() override;
    // Whether a program page may show this address: the template folder
    // htmlDir, data it was given itself, and nothing else.
    static bool isProgramUrl(const QUrl& url, const QString& htmlDir);

    QString htmlDir() const { return m_htmlDir; }
    void setHtmlDir(const QString& htmlDir) { m_htmlDir = htmlDir; }

    // Shows generated HTML with the template folder as base address. A page
    // too large for a data: address (Qt's limit is 2 MB) is written to a
    // private file (0600) of the user's temp folder and loaded from there; the
    // file goes with the next page or with this one.
    void showGenerated(const QString& html);
    // The private file of the large page shown last; empty otherwise.
    QString generatedFile() const;
Q_SIGNALS:
    void outsideNavigationRefused(const QUrl& url);
protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    QString m_htmlDir;
    std::unique_ptr<QTemporaryFile> m_generated;
};

class TReadOnlyPage : public QWebEngineView {
    Q_OBJECT
public:
    explicit TReadOnlyPage(QWidget* parent = nullptr);

    // The template folder, ending with "/".
    QString htmlDir() const { return m_page->htmlDir(); }
    void setHtmlDir(const QString& htmlDir) { m_page->setHtmlDir(htmlDir); }
    // Shows generated HTML with the template folder as base address.
    void showHtml(const QString& html) { m_page->showGenerated(html); }

private:
    TProgramWebPage* m_page = nullptr;
};
