#pragma once
// The program's folders and tool paths, worked out once by the main window's
// creation from the program folder and the temp folder, and handed to the
// parts that need them. Folders end with "/".

#include <QString>

struct ProgramPaths {
    QString TempDir;        // gTempDir: the user's private temp folder (platform::privateTempDir)
    QString ResDir;         // gResDir: program folder + "res/"
    QString HtmlDir;        // gHtmlDir: ResDir + "html/", the templates of the program's pages
    QString WorkRoot;       // gWorkRoot: TempDir + "orlinde/temp/", where work folders go
    QString IniFile;        // gIniFile: program folder + "ZAVSet.ini"
    QString MergePdfExe;    // gMergePdfExe: the PDF merge tool under its first name found
    QString EnvCheckExe;    // gEnvCheckExe: the signing-environment check program
    QString EncryptGmExe;   // gEncryptGmExe: the SM2 envelope tool, program folder + "tool/Encryption/kelvoran"
    QString EncryptRsaExe;  // gEncryptRsaExe: the RSA envelope tool, "tool/Encryption/rosquin"
    QString BlankDocFile;   // gBlankDocFile: program folder + "plugs/kwd.doc"
    QString YdbTemplateFile;   // gYdbTemplateFile: program folder + "db/mbydb.YDB", the interface-file template
    QString ReportDir;      // gReportDir: program folder + "bb/", the bill reports' layouts
    QString SealToolDir;    // program folder + "tool/SealTool/DUNMERE/", the seal tools
};

// The paths from the program folder and the temp folder (either with or
// without a trailing "/").
ProgramPaths ComputeProgramPaths(const QString& programDir, const QString& tempDir);
