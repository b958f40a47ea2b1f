/*
 * A wait window is known by a dynamic property on the widget, so unrelated window classes can
 * share the mark, and the test serves both the choice of owner and PutDown.
 */
#include "common/forms/WaitWindows.h"

#include <QApplication>

namespace waitwindows {

namespace {

const char* const kWaitWindow = "suiteWaitWindow";

// A disabled window would disable the box it owns.
bool canOwn(const QWidget* w)
{
    return w && w->isVisible() && w->isEnabled() && !isWaitWindow(w);
}

} // namespace

void mark(QWidget* window)
{
    if (window)
        window->setProperty(kWaitWindow, true);
}

bool isWaitWindow(const QWidget* window)
{
    // Tests the top-level window, so a child widget inside a wait window counts as one too.
    return window && window->window()->property(kWaitWindow).toBool();
}

QWidget* messageOwner()
{
    if (QWidget* modal = QApplication::activeModalWidget(); canOwn(modal))
        return modal;
    if (QWidget* active = QApplication::activeWindow(); canOwn(active))
        return active;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (canOwn(w) && (type == Qt::Window || type == Qt::Dialog))
            return w;
    }
    return nullptr;
}

PutDown::PutDown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && isWaitWindow(w)) {
            // Only windows visible now are recorded, so a nested PutDown finds none and the outer
            // one restores them.
            m_hidden << w;
            w->hide();
        }
}

PutDown::~PutDown()
{
    for (const QPointer<QWidget>& w : m_hidden)
        if (w && !w->isVisible())
            w->show();
}

} // namespace waitwindows
