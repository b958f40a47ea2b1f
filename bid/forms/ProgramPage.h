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

#include "bid/forms/PageBridge.h"
#include "common/web/ProgramWebPage.h"

#include <QVariantMap>
#include <QWebEnginePage>
#include <QWebEngineView>

class QWebChannel;
class ThostLinker;

// Qt's qwebchannel.js, for the scripts a page with a channel runs first.
QString webChannelScriptSource();

class TProgramPage : public QWebEngineView, public TProgramView {
    Q_OBJECT
public:
    explicit TProgramPage(QWidget* parent = nullptr);

    // The template folder (gHtmlDir), ending with "/".
    QString htmlDir() const;
    void setHtmlDir(const QString& htmlDir) override;

    // The template's text (UTF-8); empty when it is missing.
    QString templateText(const QString& fileName) const override;
    // Loads htmlDir() + fileName; false when the template is missing.
    bool loadTemplate(const QString& fileName);
    // Shows generated HTML with the template folder as base address.
    void showHtml(const QString& html) override;

    QWidget* widget() override { return this; }
    void runScript(const QString& script, std::function<void(const QVariant&)> done = {}) override;
    void whenLoaded(QObject* context, std::function<void(bool ok)> loaded) override;
    TPageBridge* bridge() const override { return m_bridge; }
    ThostLinker* hostLinker() const { return m_hostLinker; }

private:
    TProgramWebPage* m_page = nullptr;
    TPageBridge* m_bridge = nullptr;
    ThostLinker* m_hostLinker = nullptr;
    QWebChannel* m_channel = nullptr;
};

// The program page behind a view; null when the view is none (a program
// that registered no web pages).
inline TProgramPage* programPage(TProgramView* view)
{
    return view ? qobject_cast<TProgramPage*>(view->widget()) : nullptr;
}

class TTenderPage : public QWebEngineView {
    Q_OBJECT
public:
    explicit TTenderPage(QWidget* parent = nullptr);
};
