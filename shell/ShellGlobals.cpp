/*
 * Holds the program-wide globals and the code that fills two groups of them. SetIniGlobals
 * overwrites the ini values, while ComputeProgramPaths derives folders, tool paths and service
 * addresses from two folders and one stored setting. Until those calls run, their globals keep the
 * initial values given here, so the paths are empty strings. The scaling functions reduce
 * gScaleFactor to a whole percentage and apply it to design sizes.
 */
#include "shell/ShellGlobals.h"

#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileInfo>

bool gVbaUsable = false;
QString gOfficeProbeReason;

QString gClientCode;
QString gClientStamp;
QMap<QString, QString> gBidPdfParts;
QMap<QString, QString> gBidPdfDigests;
QMap<QString, QString> gManifestFiles;
QMap<QString, QString> gExportFiles;
QMap<QString, QString> gScoringLinkFiles;
QStringList gPartCategories;
QStringList gCxkPictureCaptions;
QStringList gCxkPictureFiles;
int EncCertKind = -1;
int SealCertKind = -1;
bool gCertChoiceEncrypt = false;
bool gCertChoiceSeal = false;
bool gSinglePackage = false;
int gBoqHandOffState = 0;

QByteArray gShareMemBuf;
velCommon::ShareMemHandle gShareMemHandle = nullptr;

QString gTenderFile;
QString gScoringStandardFile;
QString gPcIdentityText;

QString gProgramDir;
QString gTempDir;
QString gResDir;
QString gHtmlDir;
QString gWorkRoot;
QString gPlugsDir;
QString gReportDir;
QString gDbTemplateFile;
QString gYdbTemplateFile;
QString gWkhtmltopdfExe;
QString gBlankDocFile;
QString gIniFile;
QString gEnvCheckExe;
QString gBoqToolExe;
QString gQpdfExe;
QString gMergePdfExe;
QString gEncryptGmExe;
QString gEncryptRsaExe;
QString gQrServiceUrl;
QString gQrApplyUrl;
QString gQrIntervalUrl;
QString gQrFinishUrl;
QString gCmdLineFile;

int gPdfMaxPages = 10000;
QString gAutoUpdateMode;
QString gUpdateUrl;
QString gAppCaption;
QString gQzXaQymsz;
QString gAppGovern;
QString gZzhlCallbackPort;
QString gZzhlCallbackUrl;
TZzhlConfig gZzhlConfig;

// Every field is copied unconditionally, so an empty one replaces what the global held.
void SetIniGlobals(const TvelIniGlobals& v)
{
    gPdfMaxPages = v.gPdfMaxPages;
    gAutoUpdateMode = v.gAutoUpdateMode;
    gUpdateUrl = v.gUpdateUrl;
    gAppCaption = v.gAppCaption;
    gQzXaQymsz = v.gQzXaQymsz;
    gAppGovern = v.gAppGovern;
    gZzhlCallbackPort = v.gZzhlCallbackPort;
    gZzhlCallbackUrl = v.gZzhlCallbackUrl;
    gZzhlConfig = v.gZzhlConfig;
}

float gScaleFactor = 1.0f;
bool gSplitPdf = false;
int gContentTotal = 0;
int gContentDone = 0;

bool gTenderOpen = false;
QString gWorkDir;
QString gPdfOutputDir;

bool gNoMorePrompt = false;

namespace {
// An empty folder stays empty, since adding the slash would turn it into the root "/".
QString withSlash(QString dir)
{
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}
} // namespace

void ComputeProgramPaths(const QString& programDir, const QString& tempDir)
{
    const QString p = withSlash(programDir);
    // Order matters: gHtmlDir is built from gResDir and gWorkRoot from gTempDir, so each base is
    // set first.
    gProgramDir = p;
    gTempDir = withSlash(tempDir);
    gResDir = p + QStringLiteral("res/");
    gHtmlDir = gResDir + QStringLiteral("html/");
    gWorkRoot = gTempDir + QStringLiteral("orlinde/temp/");
    gPlugsDir = p + QStringLiteral("plugs/");
    gReportDir = p + QStringLiteral("bb/");
    gDbTemplateFile = p + QStringLiteral("db/bid.sdb");
    gYdbTemplateFile = p + QStringLiteral("db/mbydb.YDB");
    gWkhtmltopdfExe = p + QStringLiteral("tool/wkhtmltopdf/bin/wkhtmltopdf");
    gBlankDocFile = p + QStringLiteral("plugs/kwd.doc");
    gIniFile = p + QStringLiteral("ZAVSet.ini");
    gEnvCheckExe = p + QStringLiteral("tool/Hestrin/hestrin");
    gBoqToolExe = p + QStringLiteral("tool/qd/quarvel");
    gQpdfExe = p + QStringLiteral("tool/QPDF/bin/qpdf");
    gMergePdfExe = p + QStringLiteral("tool/MergePdf/vel.mergepdf");
    // The first name wins when both files exist. The test runs only during this call, so a later
    // change on disk goes unnoticed until the next one.
    if (!QFileInfo::exists(gMergePdfExe))
        gMergePdfExe = p + QStringLiteral("tool/MergePdf/vel.pdf.util");
    gEncryptGmExe = p + QStringLiteral("tool/Encryption/kelvoran");
    gEncryptRsaExe = p + QStringLiteral("tool/Encryption/rosquin");

    // The platform's address is an installation setting, not a constant.
    gQrServiceUrl = platform::SettingsStore::currentUser().readString(
        QStringLiteral("Software/Orlinde/Platform"), QStringLiteral("QrServiceUrl"));
    // The paths appended below begin with "/", so all trailing slashes go: "host//" becomes
    // "host". An empty address leaves just the paths.
    while (gQrServiceUrl.endsWith(QLatin1Char('/')))
        gQrServiceUrl.chop(1);
    gQrApplyUrl = gQrServiceUrl + QStringLiteral("/data/api/bxt/ylq/applyQrCode");
    gQrIntervalUrl = gQrServiceUrl + QStringLiteral("/data/api/bxt/ylq/getInterval");
    gQrFinishUrl = gQrServiceUrl + QStringLiteral("/data/api/bxt/ylq/finishTradeChannel");
}

// Rounding absorbs float noise: 1.1f times 100 is slightly above 110 and gives 110.
int ScalePercent(float factor)
{
    return qRound(static_cast<double>(factor) * 100.0);
}

// The product is formed in double, so it cannot overflow int. 15 at 125 percent is 18.75 and gives
// 19.
int ScaledSize(int designSize, int percent)
{
    return qRound(static_cast<double>(designSize) * percent / 100.0);
}

// Rounds twice, percentage first: factor 1.333 becomes 133, so 200 gives 266, where direct scaling
// would give 267.
int ScaleToScreen(int designSize)
{
    return ScaledSize(designSize, ScalePercent(gScaleFactor));
}
