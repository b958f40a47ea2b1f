#pragma once
// ORLINDE_TRACE: whether it is on, and one line "orlinde: <text>" to stderr.
// Apart from the start-up unit so the main window's units use it without it.

#include <QString>

bool OrlindeTraceOn();
void OrlindeTrace(const QString& text);
