#pragma once
// The place of a read-only page of generated HTML (TReadOnlyPage) in a
// window that links no web engine: the page's view comes from the web pages
// module, loaded when the first page is shown, so that a run which shows
// none never loads the engine's libraries. A page given while the host is
// not on screen waits until it is: a window that is never shown starts no
// engine.

#include <QString>
#include <QWidget>

class TReadOnlyPageHost : public QWidget {
    Q_OBJECT
public:
    explicit TReadOnlyPageHost(QWidget* parent = nullptr);

    // The template folder, ending with "/".
    QString htmlDir() const { return m_htmlDir; }
    void setHtmlDir(const QString& htmlDir) { m_htmlDir = htmlDir; }
    // The template's text (UTF-8); empty when it is missing.
    QString templateText(const QString& fileName) const;
    // Shows generated HTML with the template folder as base address, now or
    // when the host is next shown.
    void showHtml(const QString& html);
    const QString& shownHtml() const { return m_shown; }
    // The page's view (a TReadOnlyPage), made with the first page shown on
    // screen; null before it, or when the module cannot be loaded.
    QWidget* view() const { return m_view; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showPending();

    QString m_htmlDir;
    QString m_shown;
    QWidget* m_view = nullptr;
    bool m_pending = false;
};
