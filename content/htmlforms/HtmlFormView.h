#pragma once
// The browser of a tender HTML form page. The tender's HTML and script run
// in a page of their own: an off-the-record profile, the page served from
// memory under our own scheme, every other request refused (no network, no
// files), no navigation away, no new windows, no channel to the program.
// The program's lookups run in an isolated script world the page's script
// cannot reach; alert and confirm go through the prompter.

#include <QString>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <optional>
#include <stdexcept>
#include <vector>

class QWebEngineProfile;

namespace content::htmlforms {

// What the lookups raise: "Invalid HTML document", "Can't find <body> element",
// or a lookup that got no answer in time.
class FormDocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One element of the page's body, as the lookups saw it. index is its place
// among all elements of the body; the setters use it.
struct FormElement {
    int index = -1;
    QString tag;      // upper case
    QString type;     // INPUT's type, lower case
    QString name, id, value;
    bool checked = false;
};

class THtmlFormPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit THtmlFormPage(QObject* parent = nullptr);
    ~THtmlFormPage() override;

    // Loads the page text and waits for the load, at most timeoutMs while the
    // event loop turns; true when the page completed.
    bool loadForm(const QString& pageText, int timeoutMs = 10000);
    // Address of the page under our scheme.
    static QUrl formUrl();

    // The first body element whose id equals ID, letter case ignored.
    std::optional<FormElement> GetElementById(const QString& ID);
    // The first INPUT, SELECT or TEXTAREA of the body whose name equals
    // ElemName with a-z taken as upper case.
    std::optional<FormElement> GetElementByName(const QString& ElemName);
    // All body elements with that tag.
    std::vector<FormElement> GetElementByName_Ex(const QString& ElemName);

    // Sets the value property (a SELECT picks the option of that value).
    void setElementValue(const FormElement& e, const QString& value);
    void setElementChecked(const FormElement& e, bool checked);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;

private:
    QVariant runIsolated(const QString& op, const QVariantList& args);
    class Handler;
    class Guard;
    QString m_url;   // where the page is served, once loaded
    bool m_loading = false;
};

// The view placed in the content's group.
class THtmlFormView : public QWebEngineView {
    Q_OBJECT
public:
    explicit THtmlFormView(QWidget* parent = nullptr);
    THtmlFormPage* formPage() const { return m_page; }

private:
    THtmlFormPage* m_page;
};

} // namespace content::htmlforms
