/*
 * Copies seven fields of a bid's state into the globals of the same names, one way only; later
 * changes need another call.
 */
#include "shell/OpenBidState.h"

#include "shell/ShellGlobals.h"

namespace opensave {

void publishGlobals(const OpenBidState& state)
{
    gTenderFile = state.gTenderFile;
    gWorkDir = state.gWorkDir;
    gPdfOutputDir = state.gPdfOutputDir;
    gTenderOpen = state.gTenderOpen;
    gSinglePackage = state.gSinglePackage;
    gManifestFiles = state.gManifestFiles;
    gScoringStandardFile = state.gScoringStandardFile;
}

} // namespace opensave
