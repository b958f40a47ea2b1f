#pragma once
// Orlinde's client helper routines: digests, temporary and work-folder
// paths, file names, XML and text files in a given encoding, Chinese list
// numbers, small text conversions, the processes the program started, and
// the look-ups of the content navigator's tree nodes.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>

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
// Opens the file with the desktop's program for it.
bool ShellOpenFile(const QString& fileName);
void OpenFolderInExplorer(const QString& folder);
// Whether a network interface other than loopback is up with an address.
bool IsInternetConnected();

// --- text --------------------------------------------------------------------
QString ChineseListNumber(int n);        // 1..34: "一、" … "三十四、"
QString ChineseParenListNumber(int n);   // 1..36: "（一）" … "（三十六）"
QString XmlEscape(const QString& text);
QString XmlUnescape(const QString& text);
QString FullWidthParensToAscii(const QString& text);
QString NumberRegexPattern(const QString& kind, const QString& intDigits, const QString& decDigits);
QString HexPairsToText(const QString& text);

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

// --- content tree nodes --------------------------------------------------------
// The navigator trees are QTreeWidgets named "tv1" (root "所有内容") and
// "tv2"; a node's data is a directory or a package of the project document.
// Traits tell how to get them out of a node:
//   using Directory = …; using Package = …;   (null-testable handles)
//   static Directory directoryOf(const QTreeWidgetItem*);
//   static Package packageOf(const QTreeWidgetItem*);
//   static QString MBTG(const Directory&), SFAB(const Directory&), ID(const Directory&);
inline constexpr const char* kFullTreeRootText = "所有内容";

QTreeWidgetItem* GetTopDirectoryNode(QTreeWidgetItem* node);

template <class Traits>
bool GetNodePackageAndDirectory(const QTreeWidgetItem* node, typename Traits::Package& package,
                                typename Traits::Directory& directory)
{
    if (!node)
        return false;
    const QString tree = node->treeWidget() ? node->treeWidget()->objectName() : QString();
    if (auto dir = Traits::directoryOf(node)) {
        directory = dir;
        if (tree == QLatin1String("tv1")) {
            package = typename Traits::Package();
        } else if (tree == QLatin1String("tv2")) {
            const QString mbtg = Traits::MBTG(dir);
            if (mbtg == QLatin1String("0")) {
                package = typename Traits::Package();
            } else if (mbtg == QLatin1String("1")) {
                const QTreeWidgetItem* top = GetTopDirectoryNode(const_cast<QTreeWidgetItem*>(node));
                auto pkg = top ? Traits::packageOf(top) : typename Traits::Package();
                if (!pkg) {
                    const QTreeWidgetItem* parent = node->parent();
                    const QTreeWidgetItem* from = parent && parent->parent() ? parent->parent() : parent;
                    pkg = from ? Traits::packageOf(from) : typename Traits::Package();
                }
                package = pkg;
            }
        }
        return true;
    }
    if (auto pkg = Traits::packageOf(node)) {
        package = pkg;
        if (tree == QLatin1String("tv1"))
            directory = node->parent() ? Traits::directoryOf(node->parent()) : typename Traits::Directory();
        else if (tree == QLatin1String("tv2"))
            directory = typename Traits::Directory();
        return true;
    }
    return false;
}

template <class Traits>
bool IsAnonymousOnlyNode(const QTreeWidgetItem* node)
{
    typename Traits::Package pkg{};
    typename Traits::Directory dir{};
    if (!node || !GetNodePackageAndDirectory<Traits>(node, pkg, dir) || !dir)
        return false;
    bool r = Traits::SFAB(dir) == QLatin1String("1");
    for (int i = 0; i < node->childCount(); ++i) {
        typename Traits::Package childPkg{};
        typename Traits::Directory childDir{};
        if (!GetNodePackageAndDirectory<Traits>(node->child(i), childPkg, childDir) || !childDir)
            continue;
        if (Traits::SFAB(childDir) == QLatin1String("1")) {
            r = true;
        } else if (!Traits::ID(childDir).isEmpty()) {
            r = false;
            break;
        }
    }
    return r;
}

template <class Traits>
bool HasAnonymousContent(const QTreeWidgetItem* node)
{
    typename Traits::Package pkg{};
    typename Traits::Directory dir{};
    if (!node || !GetNodePackageAndDirectory<Traits>(node, pkg, dir) || !dir)
        return false;
    if (Traits::SFAB(dir) == QLatin1String("1"))
        return true;
    for (int i = 0; i < node->childCount(); ++i) {
        typename Traits::Package childPkg{};
        typename Traits::Directory childDir{};
        if (GetNodePackageAndDirectory<Traits>(node->child(i), childPkg, childDir) && childDir
            && Traits::SFAB(childDir) == QLatin1String("1"))
            return true;
    }
    return false;
}

} // namespace ClientHelpers
