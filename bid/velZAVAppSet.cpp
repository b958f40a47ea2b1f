/*
 * Carries the options from the ini file to the values the program runs on, in two stages.
 * TvelIniOptions holds each key as plain text and can write it back; LoadIniGlobals then parses,
 * trims, checks and derives from that text to fill one TvelIniGlobals. The user's own settings
 * store is consulted last, so its secrets win over those of the file. Problems with the file end
 * in defaults rather than in an error for the caller.
 */
#include "bid/velZAVAppSet.h"

#include "common/IniFile.h"
#include "common/log4me.h"
#include "platform/Paths.h"
#include "common/OrlindeSettings.h"

#include <QFileInfo>
#include <QUrl>

#include <stdexcept>


namespace {
const QString kAppSet = QStringLiteral("AppSet");
const QString kPZ = QStringLiteral("PZ");

// Surrounding blanks are accepted, but the rest must be a whole decimal number: " 500 " gives 500,
// while "", "12a" and "99999999999" (beyond int) fail. On failure *value keeps what the caller had
// in it.
bool toInt(const QString& text, int* value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok)
        *value = v;
    return ok;
}
} // namespace

// Overwrites all the fields, so nothing of an earlier load survives; with a null ini they stay as
// they were.
void TvelIniOptions::LoadSettings(const common::IniFile* ini)
{
    if (!ini)
        return;
    // "8000" serves an ini that lacks the key. The 10000 in LoadIniGlobals is a different case: no
    // file at all, or a value that is no number.
    FAppSetPDFMAXYM = ini->readString(kAppSet, QStringLiteral("PDFMAXYM"), QStringLiteral("8000"));
    FAppSetAutoUpdate_Mode = ini->readString(kAppSet, QStringLiteral("AutoUpdate_Mode"));
    FAppSetURL_AutoUpdate = ini->readString(kAppSet, QStringLiteral("URL_AutoUpdate"));
    FAppSetApp_Caption = ini->readString(kAppSet, QStringLiteral("App_Caption"));
    FAppSetQZ_XA_QYMSZ = ini->readString(kAppSet, QStringLiteral("QZ_XA_QYMSZ"));
    FAppSetApp_Govern = ini->readString(kAppSet, QStringLiteral("App_Govern"),
                                        QStringLiteral("GongYong"));
    FPZca_zzhl_callbackRequestPort = ini->readString(kPZ, QStringLiteral("ca_zzhl_callbackRequestPort"));
    FPZca_zzhl_tradingSystemCode = ini->readString(kPZ, QStringLiteral("ca_zzhl_tradingSystemCode"));
    FPZca_zzhl_serviceUrl = ini->readString(kPZ, QStringLiteral("ca_zzhl_serviceUrl"));
    FPZca_zzhl_clientId = ini->readString(kPZ, QStringLiteral("ca_zzhl_clientId"));
    FPZca_zzhl_clientSecret = ini->readString(kPZ, QStringLiteral("ca_zzhl_clientSecret"));
    FPZca_zzhl_signatureSecret = ini->readString(kPZ, QStringLiteral("ca_zzhl_signatureSecret"));
    FPZca_zzhl_getJmQrcode = ini->readString(kPZ, QStringLiteral("ca_zzhl_getJmQrcode"));
    FPZca_zzhl_getJmQrzt = ini->readString(kPZ, QStringLiteral("ca_zzhl_getJmQrzt"));
}

// Section and key names must match those in LoadSettings, or a saved value would not be found at
// the next load.
void TvelIniOptions::SaveSettings(common::IniFile* ini) const
{
    if (!ini)
        return;
    ini->writeString(kAppSet, QStringLiteral("PDFMAXYM"), FAppSetPDFMAXYM);
    ini->writeString(kAppSet, QStringLiteral("AutoUpdate_Mode"), FAppSetAutoUpdate_Mode);
    ini->writeString(kAppSet, QStringLiteral("URL_AutoUpdate"), FAppSetURL_AutoUpdate);
    ini->writeString(kAppSet, QStringLiteral("App_Caption"), FAppSetApp_Caption);
    ini->writeString(kAppSet, QStringLiteral("QZ_XA_QYMSZ"), FAppSetQZ_XA_QYMSZ);
    ini->writeString(kAppSet, QStringLiteral("App_Govern"), FAppSetApp_Govern);
    ini->writeString(kPZ, QStringLiteral("ca_zzhl_callbackRequestPort"), FPZca_zzhl_callbackRequestPort);
    ini->writeString(kPZ, QStringLiteral("ca_zzhl_tradingSystemCode"), FPZca_zzhl_tradingSystemCode);
    ini->writeString(kPZ, QStringLiteral("ca_zzhl_serviceUrl"), FPZca_zzhl_serviceUrl);
    ini->writeString(kPZ, QStringLiteral("ca_zzhl_clientId"), FPZca_zzhl_clientId);
    ini->writeString(kPZ, QStringLiteral("ca_zzhl_clientSecret"), FPZca_zzhl_clientSecret);
    ini->writeString(kPZ, QStringLiteral("ca_zzhl_signatureSecret"), FPZca_zzhl_signatureSecret);
    ini->writeString(kPZ, QStringLiteral("ca_zzhl_getJmQrcode"), FPZca_zzhl_getJmQrcode);
    ini->writeString(kPZ, QStringLiteral("ca_zzhl_getJmQrzt"), FPZca_zzhl_getJmQrzt);
}

bool TvelIniOptions::LoadFromFile(const QString& fileName)
{
    common::IniFile ini;
    const bool exists = QFileInfo::exists(fileName);
    const bool read = exists && ini.load(fileName);
    // Runs even when nothing was loaded: reading from an ini without entries is what puts the
    // defaults into the fields.
    LoadSettings(&ini);
    return !exists || read;
}

bool TvelIniOptions::SaveToFile(const QString& fileName) const
{
    // The present file is loaded first so that SaveSettings replaces just its own keys and the
    // other lines are written back with them.
    common::IniFile ini;
    if (QFileInfo::exists(fileName) && !ini.load(fileName))
        return false;            // rewriting would drop the lines we could not read
    SaveSettings(&ini);
    return ini.save(fileName);
}

QString PlatformUpdateDescriptorUrl()
{
    const common::TOrlindeSettings settings;
    QString base = settings.updateServiceUrl();
    const QString id = settings.updateDescriptorId();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty())
        return {};
    // Percent-encoding keeps the id a single query value: "a b&c" is sent as "a%20b%26c".
    return base + QStringLiteral("/ywpt/download.svc?id=")
        + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// Without the file, `options` is left untouched and g keeps its defaults, apart from the secrets
// filled in near the end.
TvelIniGlobals LoadIniGlobals(const QString& programDir, TvelIniOptions& options)
{
    TvelIniGlobals g;                // gPdfMaxPages 10000, the rest empty
    try {
        const QString iniFile = platform::joinPath(programDir, QStringLiteral("ZAVSet.ini"));
        if (QFileInfo::exists(iniFile)) {
            // The throw jumps to the catch below before any setting is taken over, so an
            // unreadable file leaves g at its defaults.
            if (!options.LoadFromFile(iniFile))
                throw std::runtime_error("ZAVSet.ini cannot be read");
            // A page limit that is no number falls back to 10000 without
            // costing the other settings.
            int pages = 10000;
            g.gPdfMaxPages = toInt(options.AppSetPDFMAXYM(), &pages) ? pages : 10000;
            g.gAutoUpdateMode = options.AppSetAutoUpdate_Mode();
            g.gUpdateUrl = options.AppSetURL_AutoUpdate();
            g.gAppCaption = options.AppSetApp_Caption();
            g.gQzXaQymsz = options.AppSetQZ_XA_QYMSZ().trimmed();
            g.gAppGovern = options.AppSetApp_Govern().trimmed();
            // A number no listener can take (0, negative, above 65535) would
            // leave the cloud seal's callback unreachable: the default serves.
            int port = 18999;
            if (!toInt(options.PZca_zzhl_callbackRequestPort(), &port) || port < 1 || port > 65535)
                port = 18999;
            g.gZzhlCallbackPort = QString::number(port);
            // Built from the checked number, not from the file's text, so port and URL agree:
            // "70000" in the file gives 18999 in both.
            g.gZzhlCallbackUrl = QStringLiteral("http://localhost:") + g.gZzhlCallbackPort
                + QStringLiteral("/CAShare/CallBackWCQZ");
            g.gZzhlConfig.tradingSystemCode = options.PZca_zzhl_tradingSystemCode();
            g.gZzhlConfig.serviceUrl = options.PZca_zzhl_serviceUrl();
            g.gZzhlConfig.clientId = options.PZca_zzhl_clientId();
            g.gZzhlConfig.clientSecret = options.PZca_zzhl_clientSecret();
            g.gZzhlConfig.signatureSecret = options.PZca_zzhl_signatureSecret();
            g.gZzhlConfig.getJmQrcode = options.PZca_zzhl_getJmQrcode();
            g.gZzhlConfig.getJmQrzt = options.PZca_zzhl_getJmQrzt();
            // Must follow the assignment of gUpdateUrl above, since modes "2" and "-1" override
            // the address from the file. Other modes keep it.
            if (g.gAutoUpdateMode == QLatin1String("2"))
                g.gUpdateUrl = PlatformUpdateDescriptorUrl();
            if (g.gAutoUpdateMode == QLatin1String("-1"))
                g.gUpdateUrl.clear();
        }
    } catch (...) {
        g.gPdfMaxPages = 10000;
    }
    // The program folder is readable by every user of the machine: the
    // cloud certificate's secrets come from the user's own settings (0600),
    // the file's values serving only when the user has none.
    const common::TOrlindeSettings settings;
    // Each pair holds a pointer into g, so writing through `value` changes the result itself.
    // `options` is not touched, so a later SaveToFile does not copy the user's own secrets into
    // the program folder's file. The loop stands outside the file branch and therefore works
    // without a file too.
    for (auto [name, value] : {std::pair{QStringLiteral("ca_zzhl_clientSecret"), &g.gZzhlConfig.clientSecret},
                               std::pair{QStringLiteral("ca_zzhl_signatureSecret"), &g.gZzhlConfig.signatureSecret}}) {
        const QString own = settings.zzhlSecret(name);
        if (!own.isEmpty())
            *value = own;
    }
    LogInfo(QStringLiteral("App_Govern:") + g.gAppGovern);
    return g;
}

// For callers that need the values alone; the options object is dropped on return.
TvelIniGlobals LoadIniGlobals(const QString& programDir)
{
    TvelIniOptions options;
    return LoadIniGlobals(programDir, options);
}

QString AppTitle(const TvelIniGlobals& ini)
{
    // Trimming serves the blank test alone: "   " gives the default title, while " My title " is
    // returned with its blanks.
    return ini.gAppCaption.trimmed().isEmpty() ? QString::fromUtf8(kDefaultAppTitle) : ini.gAppCaption;
}
