/*
 * Writes trace lines to stderr while ORLINDE_TRACE is 1, flushing each one so that it survives a
 * crash.
 */
#include "shell/OrlindeTrace.h"

#include <cstdio>

bool OrlindeTraceOn()
{
    // Read once, at the first call; changing the variable later has no effect.
    static const bool on = qEnvironmentVariableIntValue("ORLINDE_TRACE") == 1;
    return on;
}

void OrlindeTrace(const QString& text)
{
    if (OrlindeTraceOn()) {
        std::fputs(("orlinde: " + text + "\n").toUtf8().constData(), stderr);
        std::fflush(stderr);
    }
}
