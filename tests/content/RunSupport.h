#pragma once
// What the workbench's test-only drivers share: opening a package as the
// program does (every question answered "no") into an open bid state.

#include "model/ProductTables.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "bid/OpenBidState.h"
#include "bid/ProgramPaths.h"
#include "bid/TenderOpen.h"

#include <QDir>
#include <QFileInfo>

namespace contentrun {

// Opens the package into state; false when it did not open.
inline bool openPackage(const QString& package, const QString& workRoot, opensave::OpenBidState& state)
{
    platform::ScriptedPrompter prompter;
    prompter.defaultAnswer = platform::Prompter::Answer::No;
    prompter.queuePath(QFileInfo(package).absoluteFilePath());
    model::ProductTables tables;
    opensave::OpenOptions options;
    options.productTables = &tables;
    options.workRoot = workRoot.isEmpty() ? ComputeProgramPaths(QDir::currentPath(), platform::privateTempDir()).WorkRoot
                                          : workRoot;
    opensave::OpenBidHooks hooks;
    return opensave::actOpenExecute(state, prompter, hooks, options) == opensave::OpenOutcome::Opened;
}

} // namespace contentrun
