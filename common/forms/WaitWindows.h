#pragma once
// Wait windows: the windows a long step shows while the user waits (the wait
// window, the progress window). They stay on top of the program, so a
// message shown while one is up would open beneath it, unseen, and the step
// would look hung. Every message and chooser of the widget prompter puts them
// down first and back up when it is answered.

#include <QList>
#include <QPointer>
#include <QWidget>

namespace waitwindows {

// Marks a window as a wait window (its constructor does it).
void mark(QWidget* window);
bool isWaitWindow(const QWidget* window);

// The program's window a message belongs to: the modal dialog that is up,
// else the active window, else the first shown window of the program; never
// a wait window. Null when the program shows none.
QWidget* messageOwner();

// Hides every shown wait window for its lifetime; those it hid that still
// exist come back when it ends.
class PutDown {
public:
    PutDown();
    ~PutDown();
    PutDown(const PutDown&) = delete;
    PutDown& operator=(const PutDown&) = delete;

private:
    QList<QPointer<QWidget>> m_hidden;
};

} // namespace waitwindows
