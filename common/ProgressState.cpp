/*
 * Changes the shown flag and then runs publish before changed, so the window repaints from values
 * a derived state has already put in place.
 */
#include "common/ProgressState.h"

namespace common {

void ProgressState::show()
{
    shown = true;
    pump();
}

void ProgressState::pump()
{
    publish();
    if (changed)
        changed();
}

void ProgressState::hide()
{
    if (!shown)
        return;
    shown = false;
    pump();
}

QString ProgressState::counter(int number, int count)
{
    return QStringLiteral("%1/%2").arg(number).arg(count);
}

} // namespace common
