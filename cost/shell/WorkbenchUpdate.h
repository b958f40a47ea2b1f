#pragma once
// The suite's checked update client in the workbench's form: the manifest
// always fetched from the address, the workbench's own program entry
// "ztkzj.EXE", the updater beside the workbench, and its messages.

class TAutoUpdate;
class TUpdateClient;

namespace cost {

void ConfigureWorkbenchUpdate(TAutoUpdate& update, TUpdateClient& client);

} // namespace cost
