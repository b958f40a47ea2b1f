#pragma once
// The workbench's process state that every action reads: mode, paths, the
// command line's values, the open package's names and the host link. One
// instance, owned by the main window and handed to what needs it.

#include <QString>

#include <cstdint>
#include <memory>

namespace cost {

namespace vel_TSSJSGCZJSJJHBZV22 { class TXML标段; }
namespace ZT_GCLQD { class TXMLZT_BDXX; }

// gWorkMode
enum TWorkMode : int {
    wmTender = 1,        // the tender edition only
    wmControlPrice = 2,  // the default
    wmBid = 4,           // two or more command-line arguments
};

struct TWorkbenchGlobals {
    int gWorkMode = wmControlPrice;
    bool gBusy = false;
    QString gWorkDir;          // private temp folder + "VELZT/KZJ"
    QString gExportDir;        // gWorkDir + "/dcml"
    QString gTempDir;
    QString gAppDir;           // program folder, no trailing "/"
    QString gReportDir;        // gAppDir + "/bb"
    QString gResDir;           // gAppDir + "/res"
    QString gDbTemplateFile;   // gAppDir + "/db/bid.sdb"
    QString gYdbTemplateFile;  // gAppDir + "/db/mbydb.YDB"
    QString gOpenFileName;
    QString gParamInZbwj;
    QString gParamOutTbwj;
    qint64 gHostWnd = 0;       // the host's channel id; 0: none
    QString gParamBxh;
    QString gProjectFile;
    QString gManifestFile;
    QString gSectionXmlName;
    QString gProjectDbName;
    QString gSourceYdbName;
    QString gSourceZbwjName;
    QString gSourceYdbxName;
    // The loaded exchange-standard document of the last import.
    std::shared_ptr<vel_TSSJSGCZJSJJHBZV22::TXML标段> gBdDoc;
    // The section and its single projects as the tree shows them.
    std::shared_ptr<ZT_GCLQD::TXMLZT_BDXX> gBdxxDoc;
    QString gTemplateCode;
    QString gUpdateUrl;        // never set in the product

    // Clears the path and name globals, as a new window starts without them.
    void clearPathsAndNames();
};

} // namespace cost
