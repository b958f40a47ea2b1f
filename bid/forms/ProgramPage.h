#pragma once
// Web views of the program's own pages (navigation, tender information,
// content lists) and of tender pages.
//
// A program page loads a template from its template folder (the program
// paths' HtmlDir, which the main window gives it) and gets a QWebChannel with
// two objects: "orlinde" (the program's script function: link clicks with
// the clicked element's attributes) and "hostLinker". It never navigates away
// from the template folder, so no outside page ever sees the channel.
// A tender page is a plain view without any channel.

#include "common/web/ProgramWebPage.h"

#include <QVariantMap>
#include <QWebEnginePage>
#include <QWebEngineView>

class QWebChannel;
class ThostLinker;

// Qt's qwebchannel.js, for the scripts a page with a channel runs first.
QString webChannelScriptSource();

// The program's script function on its own pages.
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

class TProgramPage : public QWebEngineView {
    Q_OBJECT
public:
    explicit TProgramPage(QWidget* parent = nullptr);

    // The template folder (gHtmlDir), ending with "/".
    QString htmlDir() const;
    void setHtmlDir(const QString& htmlDir);

    // The template's text (UTF-8); empty when it is missing.
    QString templateText(const QString& fileName) const;
    // Loads htmlDir() + fileName; false when the template is missing.
    bool loadTemplate(const QString& fileName);
    // Shows generated HTML with the template folder as base address.
    void showHtml(const QString& html);

    TPageBridge* bridge() const { return m_bridge; }
    ThostLinker* hostLinker() const { return m_hostLinker; }

private:
    TProgramWebPage* m_page = nullptr;
    TPageBridge* m_bridge = nullptr;
    ThostLinker* m_hostLinker = nullptr;
    QWebChannel* m_channel = nullptr;
};

class TTenderPage : public QWebEngineView {
    Q_OBJECT
public:
    explicit TTenderPage(QWidget* parent = nullptr);
};
