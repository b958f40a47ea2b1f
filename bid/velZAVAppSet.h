#pragma once
// The options file ZAVSet.ini beside the program: the options object
// TvelIniOptions and the settings the main window's creation takes from it
// with LoadIniGlobals() (one TvelIniGlobals value, which the main window
// holds and passes on).
//
// ZAVSet.ini:
//   [AppSet] PDFMAXYM, AutoUpdate_Mode, URL_AutoUpdate, App_Caption,
//            QZ_XA_QYMSZ, App_Govern
//   [PZ]     ca_zzhl_callbackRequestPort, ca_zzhl_tradingSystemCode,
//            ca_zzhl_serviceUrl, ca_zzhl_clientId, ca_zzhl_clientSecret,
//            ca_zzhl_signatureSecret, ca_zzhl_getJmQrcode, ca_zzhl_getJmQrzt
// The file is read as common::IniFile reads (GBK unless it carries a BOM or
// is valid UTF-8). The two secrets are never logged or shown.

#include "common/OrlindeSettings.h"

#include <QString>

namespace common { class IniFile; }

class TvelIniOptions {
public:
    // Reads the 14 keys from a file; a missing file gives the defaults
    // ("8000", "GongYong", the rest empty). False when the file exists but
    // cannot be read (the fields then hold the defaults).
    bool LoadFromFile(const QString& fileName);
    // Reads the 14 keys in table order; does nothing without an ini object.
    void LoadSettings(const common::IniFile* ini);
    // Writes the 14 fields into the file, keeping its other lines; false
    // when the file cannot be written (the old file stays as it was).
    bool SaveToFile(const QString& fileName) const;
    void SaveSettings(common::IniFile* ini) const;

    QString AppSetPDFMAXYM() const { return FAppSetPDFMAXYM; }
    QString AppSetAutoUpdate_Mode() const { return FAppSetAutoUpdate_Mode; }
    QString AppSetURL_AutoUpdate() const { return FAppSetURL_AutoUpdate; }
    QString AppSetApp_Caption() const { return FAppSetApp_Caption; }
    QString AppSetQZ_XA_QYMSZ() const { return FAppSetQZ_XA_QYMSZ; }
    QString AppSetApp_Govern() const { return FAppSetApp_Govern; }
    QString PZca_zzhl_callbackRequestPort() const { return FPZca_zzhl_callbackRequestPort; }
    QString PZca_zzhl_tradingSystemCode() const { return FPZca_zzhl_tradingSystemCode; }
    QString PZca_zzhl_serviceUrl() const { return FPZca_zzhl_serviceUrl; }
    QString PZca_zzhl_clientId() const { return FPZca_zzhl_clientId; }
    QString PZca_zzhl_clientSecret() const { return FPZca_zzhl_clientSecret; }
    QString PZca_zzhl_signatureSecret() const { return FPZca_zzhl_signatureSecret; }
    QString PZca_zzhl_getJmQrcode() const { return FPZca_zzhl_getJmQrcode; }
    QString PZca_zzhl_getJmQrzt() const { return FPZca_zzhl_getJmQrzt; }

    void setAppSetPDFMAXYM(const QString& v) { FAppSetPDFMAXYM = v; }
    void setAppSetAutoUpdate_Mode(const QString& v) { FAppSetAutoUpdate_Mode = v; }
    void setAppSetURL_AutoUpdate(const QString& v) { FAppSetURL_AutoUpdate = v; }
    void setAppSetApp_Caption(const QString& v) { FAppSetApp_Caption = v; }
    void setAppSetQZ_XA_QYMSZ(const QString& v) { FAppSetQZ_XA_QYMSZ = v; }
    void setAppSetApp_Govern(const QString& v) { FAppSetApp_Govern = v; }
    void setPZca_zzhl_callbackRequestPort(const QString& v) { FPZca_zzhl_callbackRequestPort = v; }
    void setPZca_zzhl_tradingSystemCode(const QString& v) { FPZca_zzhl_tradingSystemCode = v; }
    void setPZca_zzhl_serviceUrl(const QString& v) { FPZca_zzhl_serviceUrl = v; }
    void setPZca_zzhl_clientId(const QString& v) { FPZca_zzhl_clientId = v; }
    void setPZca_zzhl_clientSecret(const QString& v) { FPZca_zzhl_clientSecret = v; }
    void setPZca_zzhl_signatureSecret(const QString& v) { FPZca_zzhl_signatureSecret = v; }
    void setPZca_zzhl_getJmQrcode(const QString& v) { FPZca_zzhl_getJmQrcode = v; }
    void setPZca_zzhl_getJmQrzt(const QString& v) { FPZca_zzhl_getJmQrzt = v; }

private:
    QString FAppSetPDFMAXYM;
    QString FAppSetAutoUpdate_Mode;
    QString FAppSetURL_AutoUpdate;
    QString FAppSetApp_Caption;
    QString FAppSetQZ_XA_QYMSZ;
    QString FAppSetApp_Govern;
    QString FPZca_zzhl_callbackRequestPort;
    QString FPZca_zzhl_tradingSystemCode;
    QString FPZca_zzhl_serviceUrl;
    QString FPZca_zzhl_clientId;
    QString FPZca_zzhl_clientSecret;
    QString FPZca_zzhl_signatureSecret;
    QString FPZca_zzhl_getJmQrcode;
    QString FPZca_zzhl_getJmQrzt;
};

// The mutual-recognition cloud certificate's settings ([PZ]), copied as read.
struct TZzhlConfig {
    QString tradingSystemCode;
    QString serviceUrl;
    QString clientId;
    QString clientSecret;        // secret: never log or show
    QString signatureSecret;     // secret: never log or show
    QString getJmQrcode;         // QR-code request address
    QString getJmQrzt;           // QR-state address
};

// The program's settings that come from ZAVSet.ini.
struct TvelIniGlobals {
    int gPdfMaxPages = 10000;     // page limit of one bid PDF part
    QString gAutoUpdateMode;      // AutoUpdate_Mode as read
    QString gUpdateUrl;           // update manifest address; empty: no update check
    QString gAppCaption;          // application title when not blank
    QString gQzXaQymsz;
    QString gAppGovern;           // "Govern" entry of the encryption manifest
    QString gZzhlCallbackPort;    // decimal text; "18999" when the file lacks a number
    QString gZzhlCallbackUrl;     // "http://localhost:<port>/CAShare/CallBackWCQZ"
    TZzhlConfig gZzhlConfig;
};

// Where the user's own values of the two [PZ] secrets live in the settings
// store (value names as in ZAVSet.ini); they take precedence over the file.
inline constexpr const char* kZzhlSecretsKey = common::kOrlindeZzhlSecretsSection;

// The title when ZAVSet.ini names none.
inline constexpr const char* kDefaultAppTitle = "投标文件制作系统";
// The application's title: App_Caption unless blank, else kDefaultAppTitle.
QString AppTitle(const TvelIniGlobals& ini);

// Where the platform's fixed update descriptor lives (AutoUpdate_Mode "2"):
// the settings store's "Software/Orlinde/Platform" values
// "UpdateServiceUrl" (scheme and host, e.g. "https://host") and
// "UpdateDescriptorId". Empty when the address is not configured.
QString PlatformUpdateDescriptorUrl();

// The main window's creation step: starts from the defaults (gPdfMaxPages
// 10000), loads <programDir>/ZAVSet.ini into `options` when it exists and
// takes the settings from it, applies the AutoUpdate_Mode rule ("2": the platform's
// descriptor address, "-1": no update check), and logs "App_Govern:" with
// the governing word (callers do not log it again). Never throws.
TvelIniGlobals LoadIniGlobals(const QString& programDir, TvelIniOptions& options);
TvelIniGlobals LoadIniGlobals(const QString& programDir);
