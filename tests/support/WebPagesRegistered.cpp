// Linked into the test programs that show the workbench: its web pages'
// makers registered before main, as Orlinde registers them at its start.
#include "content/WebPages.h"

namespace {
const bool registered = (content::RegisterWebPages(), true);
} // namespace
