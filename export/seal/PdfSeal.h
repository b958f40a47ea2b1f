#pragma once
// Sealing one bid PDF: DovIvod_XZCA chooses the route (a seal tool or the
// cloud seal), runs it, lets the user retry a failed seal and accepts the
// sealed PDF only after its test. No window: questions and messages go
// through the prompter, the viewer counters and the cloud seal's wait come
// in as functions, so the main window only hands over its state.

#include <QString>

#include <cstdint>
#include <functional>

namespace platform {
class Prompter;
class SettingsStore;
} // namespace platform

namespace exportseal {

enum class SealRoute { Sennick, Tavrel, CloudSeal, Gossamy };

// First match wins: scan code goes to Sennick, the province's own
// authority to Tavrel (every other choice), the cloud certificate to the
// cloud seal, everything else to Gossamy.
SealRoute ChooseSealRoute(int SealCertKind, std::uint8_t SupplierKeyKind);

// The tool file of a route below the seal-tool folder; empty for the cloud seal.
QString SealToolFile(SealRoute route);

// The mutual-recognition settings of ZAVSet.ini's [PZ] as the main window
// holds them (gZzhlConfig, gZzhlCallbackPort, gZzhlCallbackUrl).
struct TZzhlSettings {
    QString tradingSystemCode;
    QString serviceUrl;
    QString clientId;
    QString clientSecret;        // secret: never logged
    QString signatureSecret;     // secret: never logged
    QString callbackPort;        // decimal text; not a number means 18999
    QString callbackUrl;         // empty: made from the port
};

// Shown while the cloud seal waits for the component's callback; cancel
// ends the wait (result 0). The main window shows a small window with
// "取消"; tests cancel or let the time-out run.
class ICloudSealWait {
public:
    virtual ~ICloudSealWait() = default;
    virtual void showWait(const std::function<void()>& cancel) = 0;
    virtual void hideWait() = 0;
};

struct TSealContext {
    int SealCertKind = 0;                 // 0 USB key, 1 scan code, 2 cloud certificate
    std::uint8_t SupplierKeyKind = 0;     // 8: the province's own authority
    QString supplierName;                 // GYSMC: the seal tool seals with that holder's key only
    QString sealToolDir;                  // program folder + "tool/SealTool/DUNMERE/"
    QString tempDir;                      // where each call's private run folder goes
    TZzhlSettings zzhl;
    // TfrmShowPdf::GetPdfCount and TPDFiumMainForm::GetPdfCountByFile: page
    // counts of a file opened in the viewers, 0 when it does not open.
    std::function<int(const QString&)> GetPdfCount;
    std::function<int(const QString&)> GetPdfCountByFile;
    platform::Prompter* prompter = nullptr;        // null: the process-wide one
    platform::SettingsStore* settings = nullptr;   // null: the current user's
    // Keeps the windows alive while a tool runs (every 100 ms).
    std::function<void()> pump;
    ICloudSealWait* wait = nullptr;
};

// Seals AinFName into AoutFName; AZwjgs PDFs in this run, ADqwjgs the
// 1-based current one. 1 when the output is sealed and passed the test;
// 0 otherwise (the message, if any, has been shown). Files of the call
// live in a private folder under tempDir that goes when it returns.
int DovIvod_XZCA(const TSealContext& context, const QString& AinFName, const QString& AoutFName,
                 int AZwjgs, int ADqwjgs);

} // namespace exportseal
