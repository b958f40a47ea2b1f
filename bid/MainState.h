#pragma once
// What the main window's creation and show set up beside the open bid: the
// program's paths, the settings of ZAVSet.ini, the client code, the link to
// the bill-of-quantities tool, the screen scale and the menu switches. The
// main window holds the one TMainState and passes its parts on.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "common/QuarvelLink.h"
#include "common/velCommon.h"
#include "model/ProductTables.h"
#include "bid/PackageSelect.h"
#include "bid/ProgramPaths.h"
#include "bid/ScreenScale.h"
#include "bid/velZAVAppSet.h"

// The 20-byte link record shared with the bill-of-quantities tool.
inline constexpr const char* kQuarvelShareMemName = QuarvelLink::kShareMemName;
inline constexpr int kQuarvelShareMemSize = QuarvelLink::kShareMemSize;

struct TMainState {
    ProgramPaths paths;                 // ComputeProgramPaths
    TvelIniGlobals ini;                 // LoadIniGlobals
    QString ClientCode;                 // gClientCode
    QStringList PartCategories;         // gPartCategories
    QByteArray ShareMemBuf;             // gShareMemBuf
    velCommon::ShareMemHandle ShareMemHandle = nullptr;   // freed with velCommon::FreeShareMem
    QString CmdLineFile;                // gCmdLineFile: the package named on the command line
    // The start-up Office test converted its test document; also the check
    // mark of the "使用VBA" action afterwards.
    bool VbaUsable = false;             // gVbaUsable
    bool SplitPdf = false;              // gSplitPdf
    ScreenScale scale;                  // gScaleFactor
    ContentCounters content;            // gContentTotal, gContentDone
    model::ProductTables products;      // the data module's memory tables of the open tender
};
