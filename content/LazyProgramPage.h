#pragma once
// The place of a program page (a web view) that is made when it is first
// needed: when its place is shown or when code asks for it. A workbench that
// never shows such a page never starts the web engine. The view comes from the
// program's registered maker (content/WebPages.h); without one the place
// says so.

#include <QString>
#include <QWidget>

#include <functional>

class TProgramView;

namespace content {

class TLazyProgramPage : public QWidget {
    Q_OBJECT
public:
    // `name` is the view's object name; `made` wires the new view (its
    // signals), once.
    TLazyProgramPage(const QString& name, QWidget* parent, std::function<void(TProgramView*)> made = {});

    // The view, made on the first call.
    TProgramView* view();
    bool isMade() const { return m_view != nullptr; }

    // Kept for the view until it is made.
    void setHtmlDir(const QString& htmlDir);
    // The template's text from the template folder; needs no view.
    QString templateText(const QString& fileName) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_name;
    QString m_htmlDir;
    std::function<void(TProgramView*)> m_made;
    TProgramView* m_view = nullptr;
};

} // namespace content
