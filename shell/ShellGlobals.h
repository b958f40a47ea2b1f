#pragma once
// Program globals of Orlinde that start-up and the main window's creation
// set, and the open bid's globals that every part of the program reads.
// Folders are kept with a trailing "/" where they name a folder to append to.

#include <QMap>
#include <QString>
#include <QStringList>

#include "common/velCommon.h"
#include "shell/velZAVAppSet.h"

// --- start-up -------------------------------------------------------------
// The start-up Office test converted its test document; also the check mark
// of the "使用VBA" action afterwards.
extern bool gVbaUsable;
// Reason text of the start-up Office test; nothing shows it.
extern QString gOfficeProbeReason;

// --- set by the main window's creation -------------------------------------
extern QString gClientCode;
extern QString gClientStamp;       // creation stamp of the client code
extern QMap<QString, QString> gBidPdfParts;
extern QMap<QString, QString> gBidPdfDigests;
extern QMap<QString, QString> gManifestFiles;
extern QMap<QString, QString> gExportFiles;        // the generation and export handlers' dictionary
extern QMap<QString, QString> gScoringLinkFiles;   // the scoring-association form's dictionary
extern QStringList gPartCategories;
extern QStringList gCxkPictureCaptions;
extern QStringList gCxkPictureFiles;
extern int EncCertKind;
extern int SealCertKind;
extern bool gCertChoiceEncrypt;
extern bool gCertChoiceSeal;
extern bool gSinglePackage;
extern int gBoqHandOffState;                        // the content workbench's hand-off state with the bill tool

// The 20-byte link record shared with the bill-of-quantities tool.
inline constexpr const char* kQuarvelShareMemName = "velQuarvel_ShareMem_A";
inline constexpr int kQuarvelShareMemSize = 20;
extern QByteArray gShareMemBuf;
extern velCommon::ShareMemHandle gShareMemHandle;   // freed with velCommon::FreeShareMem

extern QString gTenderFile;
extern QString gScoringStandardFile;
extern QString gPcIdentityText;

extern QString gProgramDir;        // program folder, trailing "/"
extern QString gTempDir;           // temp folder, trailing "/"
extern QString gResDir;            // program folder + "res/"
extern QString gHtmlDir;           // gResDir + "html/": page templates of the program
extern QString gWorkRoot;          // gTempDir + "orlinde/temp/"
extern QString gPlugsDir;
extern QString gReportDir;
extern QString gDbTemplateFile;
extern QString gYdbTemplateFile;
extern QString gWkhtmltopdfExe;
extern QString gBlankDocFile;
extern QString gIniFile;
extern QString gEnvCheckExe;
extern QString gBoqToolExe;
extern QString gQpdfExe;
extern QString gMergePdfExe;
extern QString gEncryptGmExe;
extern QString gEncryptRsaExe;
extern QString gQrServiceUrl;      // the platform's mobile-certificate QR service address
extern QString gQrApplyUrl;
extern QString gQrIntervalUrl;
extern QString gQrFinishUrl;
extern QString gCmdLineFile;

// From ZAVSet.ini (LoadIniGlobals); gPdfMaxPages 10000 without the file.
extern int gPdfMaxPages;
extern QString gAutoUpdateMode;
extern QString gUpdateUrl;
extern QString gAppCaption;
extern QString gQzXaQymsz;
extern QString gAppGovern;
extern QString gZzhlCallbackPort;
extern QString gZzhlCallbackUrl;
extern TZzhlConfig gZzhlConfig;
// Copies LoadIniGlobals' result into the globals above.
void SetIniGlobals(const TvelIniGlobals& values);

// The title when ZAVSet.ini names none.
inline constexpr const char* kDefaultAppTitle = "投标文件制作系统";

// --- show and settings ----------------------------------------------------
extern float gScaleFactor;
extern bool gSplitPdf;
extern int gContentTotal;
extern int gContentDone;

// --- the open bid (set by opening, rewritten by saving) ---------------------
extern bool gTenderOpen;
extern QString gWorkDir;
extern QString gPdfOutputDir;

// --- small forms ----------------------------------------------------------
extern bool gNoMorePrompt;

// The folder and tool paths of the main window's creation, from the program
// folder and the temp folder (either with or without a trailing "/").
void ComputeProgramPaths(const QString& programDir, const QString& tempDir);

// Screen scaling: a design size n shows as round(n × p / 100) with
// p = round(gScaleFactor × 100).
int ScalePercent(float factor);
int ScaledSize(int designSize, int percent);
// ScaledSize with the current gScaleFactor.
int ScaleToScreen(int designSize);
