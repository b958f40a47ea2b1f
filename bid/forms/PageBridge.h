#pragma once
// The program's script function on its own pages, and what the workbench asks
// of such a page. Neither needs the web engine: the page itself (TProgramPage)
// is made by the programs that show web pages.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class QWidget;

class TPageBridge : public QObject {
    Q_OBJECT
public:
    explicit TPageBridge(QObject* parent = nullptr) : QObject(parent) {}
    // Called by the page for a click on a link or an element with data-act;
    // `attributes` holds every attribute of the clicked element.
    // linkActivated follows from the program's own event loop, not from
    // inside the web engine's call: a handler that waits for another page
    // (a nested event loop) would otherwise stall every page until it gives up.
    Q_INVOKABLE void linkClicked(const QString& elementId, const QVariantMap& attributes);
Q_SIGNALS:
    void linkActivated(const QString& elementId, const QVariantMap& attributes);
};

// A program page as the workbench uses it (TProgramPage is one).
class TProgramView {
public:
    virtual ~TProgramView() = default;

    // The page's widget.
    virtual QWidget* widget() = 0;
    // The template folder (gHtmlDir), ending with "/".
    virtual void setHtmlDir(const QString& htmlDir) = 0;
    // The template's text (UTF-8); empty when it is missing.
    virtual QString templateText(const QString& fileName) const = 0;
    // Shows generated HTML with the template folder as base address.
    virtual void showHtml(const QString& html) = 0;
    // Runs script in the page; done (if any) gets its result.
    virtual void runScript(const QString& script, std::function<void(const QVariant&)> done = {}) = 0;
    // Calls loaded with each finished load's outcome while context lives.
    virtual void whenLoaded(QObject* context, std::function<void(bool ok)> loaded) = 0;
    virtual TPageBridge* bridge() const = 0;
};
