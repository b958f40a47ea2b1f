#pragma once
// The workbench's import and export actions: gBusy cleared and the progress
// window hidden and no longer following, on every way out of the run.
#include "common/ProgressState.h"

namespace cost {

struct KzjRunGuard {
    bool& busy;
    common::ProgressState& progress;
    ~KzjRunGuard()
    {
        busy = false;
        progress.hide();
        progress.changed = nullptr;
    }
};

} // namespace cost
