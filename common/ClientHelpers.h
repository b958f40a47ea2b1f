#pragma once
// Orlinde's client helper routines: digests, temporary and work-folder
// paths, file names, XML and text files in a given encoding, Chinese list
// numbers, small text conversions and the processes the program started.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace ClientHelpers {

// --- files, folders and paths ----------------------------------------------
// Lower-case hex MD5 of the file's bytes; raises std::runtime_error when the
// file cannot be read.
QString FileMD5Hex(const QString& fileName);
// workDir (gWorkDir: the open tender's work folder) + "/" + the reference
// ("\" taken as "/" as well).
QString GetWorkFilePath(const QString& workDir, const QString& relPath);
QString GetTempDir();
// The temp folder with symbolic links resolved; the plain form when that is
// no folder; empty when the system names none.
QString GetLongTempPath();
// tempDir (gTempDir; the system temp folder when empty) + NewGuidStr2 + ext
// (".tmp" when ext is blank or has no leading "."); the file is not created.
QString NewTempFileName(const QString& tempDir, const QString& ext);
// A copy of file in tempDir (owner-only) for the desktop's program to open,
// so nothing it does reaches the bid's own file; removed when the program
// ends. Empty when it could not be made.
QString ViewingCopy(const QString& file, const QString& tempDir);
// Removes the viewing copies made so far (run when the application goes).
void RemoveViewingCopies();
// A new ".jpg" name in tempDir (as above); raises std::runtime_error when
// the folder cannot take a file.
QString NewTempJpgName(const QString& tempDir);
QString NewGuidStr2();
QString SanitizeFileName(const QString& text);
// Size of the first entry found for the name (wildcards allowed); -1 when
// none.
qint64 GetFileSizeByName(const QString& fileName);
bool GetFileTimes(const QString& fileName, QDateTime& creation, QDateTime& lastAccess,
                  QDateTime& lastWrite);
QString FileWriteTimeStr(const QString& fileName);
// Files here carry no version resource: always empty.
QString GetFileVersionStr(const QString& fileName);
// Names (without folder) of the entries matching "*." + ext, sorted.
QStringList ListFilesByExt(const QString& folder, const QString& ext);
void ClearReadOnlyAttr(const QString& fileName);
// Opens the file (the folder) with the desktop's program for it; where the
// desktop has no opener the user is told so, and the answer is false.
bool ShellOpenFile(const QString& fileName);
bool OpenFolderInExplorer(const QString& folder);
// Whether a network interface other than loopback is up with an address.
bool IsInternetConnected();

// --- text --------------------------------------------------------------------
QString ChineseListNumber(int n);        // 1..34: "一、" … "三十四、"
QString ChineseParenListNumber(int n);   // 1..36: "（一）" … "（三十六）"
// Whether a title begins with a number of its own ("第一章", "第2节", "一、",
// "（三）", "(3)", "4.", "4、", "1.2 "), which a numbering of ours would repeat.
bool HasOwnNumber(const QString& title);
// number + title; the title alone where it has a number of its own.
QString Numbered(const QString& number, const QString& title);
QString XmlEscape(const QString& text);
QString XmlUnescape(const QString& text);
QString FullWidthParensToAscii(const QString& text);
QString NumberRegexPattern(const QString& kind, const QString& intDigits, const QString& decDigits);
QString HexPairsToText(const QString& text);
// HTML character references (&quot; &#20013; &#x6587;) decoded; unknown
// names stay as written. Platform answers arrive in this escaped form.
QString decodeHtmlEntities(const QString& text);

// --- XML and text files ------------------------------------------------------
// Saves "<?xml …UTF-8?>" + xml as indented UTF-8; when it does not parse the
// text is written as it stands. False for a blank text or a failed write.
bool SaveXmlTextToFile(const QString& xml, const QString& fileName);
// Encoding by name ("UTF-8", "UTF-16LE", "GBK" …). A blank text writes
// nothing. Replaces the file only once everything is written; raises
// std::runtime_error when it cannot be written.
void WriteTextToFile(const QString& fileName, const QString& text, const QString& encoding,
                     bool withBom, bool noDeclaration);
bool ReadTextFromFile(const QString& fileName, QString& text, const QString& encoding,
                      bool skipPreamble);

// --- processes -----------------------------------------------------------------
// Processes are only ever ended when this program started them. A starter
// that gives its child a title (the file it shows) registers it here.
void registerStartedProcessTitle(qint64 pid, const QString& title);
void forgetStartedProcess(qint64 pid);
// Ends every registered process whose title contains the text
// (case-sensitive); false normally, true when an error occurred.
bool KillProcessesByWindowTitle(const QString& titlePart);
// Ends the process when this program started it; always true.
bool TerminateProcessById(qint64 pid);
// The process a thread belongs to; false when /proc cannot be read.
bool GetProcessIdOfThread(qint64 threadId, qint64& processId);
// File name of the process's executable; empty when it cannot be read.
void GetProcessBaseName(qint64 processId, QString& name);
void GetProcessImagePath(qint64 processId, QString& path);

} // namespace ClientHelpers
