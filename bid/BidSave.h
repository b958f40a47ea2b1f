#pragma once
// Saving the bid: the bound documents are written into the work folder, the
// manifest's own entries are rebuilt with their digests, and the work folder
// is packed over the opened package. Beside the package: ~<name>.bak while
// the save runs and <name>.bak, the last good package.

#include <QString>

#include "bid/OpenBidState.h"

namespace platform { class Prompter; }

namespace opensave {

enum class SaveOutcome { NotRun, Saved, Failed };

// The road of actSaveExecute. withSender false: no pop-up message (a save
// started from code). A failed save leaves the package as it was and keeps
// ContentChanged set, so closing still asks.
SaveOutcome actSaveExecute(OpenBidState& state, platform::Prompter& prompter, OpenBidHooks& hooks,
                           bool withSender);

// actSaveUpdate: the action is enabled exactly then.
bool saveEnabled(const OpenBidState& state);

} // namespace opensave
