/*
 * Opens, saves, creates and sets aside the user's project, whose files lie unpacked in G.gWorkDir
 * while FConSDB holds its database. OpenPackage unpacks and checks an archive, falling back to its
 * .bak copy, and openExtracted takes the file names from the manifest into the globals.
 * SavePackage and KeepWork both go through writePackage, which finds the files by those names,
 * writes the manifest and archives what it lists. The name globals, the open connection and the
 * file lock therefore describe one project and have to change together; EndProject resets them.
 */
#include "cost/shell/ProjectPackage.h"

#include "common/ClientHelpers.h"
#include "common/ErrorText.h"
#include "common/PackagePassword.h"
#include "common/log4me.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/ProjectSchema.h"
#include "common/sqlite/Transaction.h"
#include "common/velCommon.h"
#include "common/zip/ZipArchive.h"
#include "cost/model/ExchangeSection.h"
#include "cost/model/PackageManifest.h"
#include "cost/model/PackageOpener.h"
#include "cost/model/StandardImport.h"
#include "cost/shell/ProjectNodes.h"
#include "cost/shell/WorkbenchRules.h"
#include "platform/FileReplace.h"
#include "platform/FolderSpace.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <exception>

namespace cost {

namespace {

// The program's windows, imports and deliverables use the project's
// connection from one thread at a time, so it goes without SQLite's mutex
// (taken on every call: millions in a large project's deliverable).
void openProject(sqlite::Connection& db, const QString& path)
{
    db.open(path, sqlite::Connection::OpenMode::ReadWrite, sqlite::Connection::Threading::OneThread);
}

const QString kHint = QStringLiteral("提示");
const QString kError = QStringLiteral("错误");
const QString kDamaged = QStringLiteral("招标文件格式错误或已损坏,无法打开!");
// A tender list whose database does not open, damaged or not.
const QString kListDbRefused = QStringLiteral("连接数据库出错！不能打开文件！");

// The last dot of the file name counts: "D:/a.b/Plan.v2.TKZJ" gives ".tkzj". A dot in a folder
// name has no effect, and a name without a dot gives an empty string.
QString lowerSuffix(const QString& file)
{
    const QString name = QFileInfo(file).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

// Edit files bring a working database that is opened as it is. The other accepted kinds are tender
// lists, for which buildFromTenderList makes a new one.
bool isEditFile(const QString& file)
{
    const QString ext = lowerSuffix(file);
    return ext == QLatin1String(".tkzj") || ext == QLatin1String(".vel");
}

// Only the last suffix goes: "D:/x/Plan.v2.tkzj" becomes "D:/x/Plan.v2". The folder is put in
// front again, so a bare "Plan.tkzj" comes back as "./Plan" and the result has a slash in it.
QString withoutSuffix(const QString& file)
{
    const QFileInfo info(file);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return info.path() + QLatin1Char('/') + (dot < 0 ? name : name.left(dot));
}

// Clears gBusy on every way out.
struct BusyGuard {
    bool& flag;
    // The flag is set without a test, so the caller has to look at it first; otherwise the
    // destructor would clear the flag of another action that is still running.
    explicit BusyGuard(bool& f) : flag(f) { flag = true; }
    ~BusyGuard() { flag = false; }
};

// An empty tempDir falls back to the system's temp folder.
QString tempFileName(const QString& tempDir, const QString& name)
{
    return QDir(tempDir.isEmpty() ? QDir::tempPath() : tempDir).filePath(name);
}

// The names come back quoted, ready to be joined into SQL. The main schema is named because an
// attached database may hold tables of the same names, as zbDB does in buildFromTenderList.
QStringList columnsOf(sqlite::Connection& db, const QString& table)
{
    QStringList cols;
    sqlite::Statement st = db.prepare(QStringLiteral("PRAGMA main.table_info(\"%1\")").arg(table));
    while (st.step())
        cols << QStringLiteral("\"%1\"").arg(st.text(1));
    return cols;
}

// "保存文件出错！" and why: the folder of the package (or the work folder,
// whose manifest is written first) that refuses a file, else the system's
// reason in the user's words.
QString saveFailureText(const QString& target, qint64 packageBytes, const QString& workDir, const QString& systemText)
{
    const QString first = QStringLiteral("保存文件出错！\r\n");
    using Problem = platform::FolderState::Problem;
    // The package takes about the room of the files it packs; the work
    // folder only the manifest's.
    const std::pair<QString, qint64> folders[] = {{QFileInfo(target).absolutePath(), packageBytes},
                                                  {workDir, 64 << 10}};
    // The target's folder is probed before the work folder, and the first one with a problem
    // decides the text. When both accept a file of the needed size (65536 bytes for the work
    // folder), the system's own reason is shown.
    for (const auto& [folder, needed] : folders) {
        const platform::FolderState state = platform::probeFolder(folder, needed);
        const QString shown = QDir::toNativeSeparators(folder);
        switch (state.problem) {
        case Problem::None: continue;
        case Problem::Missing: return first + QStringLiteral("文件夹不存在：") + shown;
        case Problem::NoPermission: return first + QStringLiteral("不能写入文件夹（没有写入权限或只读）：") + shown;
        case Problem::NoSpace: return first + QStringLiteral("文件夹所在的磁盘空间不足：") + shown;
        case Problem::Other: return first + QStringLiteral("不能写入文件夹：") + shown;
        }
    }
    return first + QStringLiteral("原因：") + common::failureReasonText(systemText);
}

} // namespace

TProjectPackage::TProjectPackage(TWorkbenchGlobals& globals, sqlite::Connection& conSDB,
                                 platform::Prompter& prompter, bool tenderEdition)
    : G(globals), FConSDB(conSDB), FPrompter(prompter), FTenderEdition(tenderEdition)
{
}

// Only the suffix changes, so "D:/x/Plan.tkzj" has its recovery copy at "D:/x/Plan.bak".
// OpenPackage renews this copy after a complete open; SavePackage writes to saveCopyName instead,
// so a save leaves the copy of the last good open alone.
QString TProjectPackage::recoveryCopyName(const QString& file)
{
    return withoutSuffix(file) + QStringLiteral(".bak");
}

// "D:/x/Plan.tkzj" gives "D:/x/~Plan.bak", a name that differs from the recovery copy's by the
// tilde.
QString TProjectPackage::saveCopyName(const QString& file)
{
    const QString base = withoutSuffix(file);
    const int slash = base.lastIndexOf(QLatin1Char('/'));
    return base.left(slash + 1) + QLatin1Char('~') + base.mid(slash + 1) + QStringLiteral(".bak");
}

// Only a wrong password and a file failure have a text here. Any other failure just returns false,
// and OpenPackage then shows its own message about a damaged file.
bool TProjectPackage::extractOnly(const QString& file, const QString& targetDir, bool showMessages)
{
    const ziplayer::ZipResult r = ziplayer::extractAll(
        file, targetDir,
        [this](double percent) {
            if (progress)
                progress(percent);
            return true;
        },
        {}, common::PackagePassword());
    if (r.ok())
        return true;
    // recoverFromBackup tests a copy with showMessages off, so a copy that does not unpack is
    // passed over in silence.
    if (!showMessages)
        return false;
    if (r.status == ziplayer::ZipStatus::WrongPassword)
        FPrompter.message(QStringLiteral("投标文件部份内容已被损害！"), kHint);
    else if (r.status == ziplayer::ZipStatus::FileFailure)
        FPrompter.message(QStringLiteral("打开投标文件失败！请查看临时文件是否被占用、或者重新启动电脑！\n[%1]:%2")
                              .arg(r.code)
                              .arg(r.message),
                          kHint);
    return false;
}

bool TProjectPackage::ExtractPackage(const QString& file)
{
    return extractOnly(file, G.gWorkDir, true);
}

// Leaves the globals alone, so it serves a probe folder as well as the work folder. A manifest
// that does not read gives an empty string; in an open, openExtracted reads the manifest again and
// shows the reason.
QString TProjectPackage::listedDatabase(const QString& folder, const QString& file)
{
    const OpenResult listed = readPackageManifest(folder, openerManifestName(file));
    return listed.ok ? listed.files.database : QString();
}

// The damage is described only in the log; which message the user sees is left to the caller,
// since an edit file and a tender list have different ones.
bool TProjectPackage::databaseSound(const QString& databaseFile)
{
    if (databaseFile.isEmpty())
        return true;
    const QString damage = sqlite::projectDatabaseDamage(databaseFile, G.gDbTemplateFile);
    if (damage.isEmpty())
        return true;
    LogInfo(QStringLiteral("damaged project database: ") + damage);
    return false;
}

// Uses a read-only connection of its own, so FConSDB plays no part in testing a copy. A failure to
// open counts the same as a tree that does not read.
bool TProjectPackage::treeReads(const QString& databaseFile)
{
    if (databaseFile.isEmpty())
        return true;
    try {
        sqlite::Connection db(databaseFile, sqlite::Connection::OpenMode::ReadOnly);
        QString detail;
        if (readProjectTree(db, nullptr, &detail) == TreeRead::Read)
            return true;
        LogInfo(QStringLiteral("recovery copy refused: ") + detail);
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("recovery copy refused: ") + QString::fromUtf8(e.what()));
    }
    return false;
}

// The recovery copy is offered only when it is a sound package of the same
// kind; the damaged file stays until the copy has replaced it in one rename.
bool TProjectPackage::recoverFromBackup(const QString& file)
{
    const QString bak = recoveryCopyName(file);
    if (!QFileInfo(bak).isFile())
        return false;
    {
        // The probe folder belongs to this block: QTemporaryDir removes it at the closing brace,
        // before the user is asked. The copy is unpacked here and not in the work folder, so that
        // testing it does not mix its files with those of the refused package.
        QTemporaryDir probe(tempFileName(G.gTempDir, QStringLiteral("bakcheck-XXXXXX")));
        if (!probe.isValid() || !extractOnly(bak, probe.path(), false)
            || !QFileInfo(QDir(probe.path()).filePath(openerManifestName(file))).isFile())
            return false;
        const QString database = listedDatabase(probe.path(), file);
        if (!databaseSound(database) || !treeReads(database))
            return false;
    }
    if (!FPrompter.ask(QStringLiteral("打开当前文件错误,是否由备份文件自动恢复"), kHint))
        return false;
    QString error;
    if (!platform::replaceFileWithCopy(bak, file, &error)) {
        FPrompter.message(error, kError);
        return false;
    }
    // What the refused file left in the work folder has to go before the restored one is unpacked,
    // or files of both would lie together. A delete that reports failure is still accepted when
    // the folder does not exist.
    if (!velCommon::ShellDeletePath(G.gWorkDir) && QFileInfo::exists(G.gWorkDir))
        return false;
    QDir().mkpath(G.gWorkDir);
    return ExtractPackage(file);
}

// The suffix is checked before the lock, the connection and the work folder are touched, so a file
// of the wrong kind leaves those as they were. After that the order is fixed: close the database,
// empty the folder, unpack, check, lock, load, and renew the recovery copy last.
bool TProjectPackage::OpenPackage()
{
    FLastSave = SaveOutcome::NotSaved;
    FUnsavedAfterFailure = false;
    const QString file = G.gOpenFileName.trimmed();
    G.gOpenFileName = file;
    LogInfo(QStringLiteral("open file:") + file);
    const QString ext = lowerSuffix(file);
    // lowerSuffix has already folded the case, so ".VEL" passes as well. The tender edition takes
    // .vel alone; the other edition does not take it.
    const bool accepted = FTenderEdition ? ext == QLatin1String(".vel")
                                         : (ext == QLatin1String(".tkzj") || ext == QLatin1String(".zbqdwj")
                                            || ext == QStringLiteral(".招标清单文件"));
    if (!accepted) {
        FPrompter.message(QStringLiteral("您所打开的文件格式不对！"), kHint);
        return false;
    }
    velCommon::UnlockProjectFile();
    // The database lies in the work folder, so the connection is closed before that folder is
    // deleted.
    FConSDB.close();
    if (QFileInfo::exists(G.gWorkDir) && !velCommon::ShellDeletePath(G.gWorkDir)) {
        FPrompter.message(QStringLiteral("打开文件出错！请重新启动电脑后再打开文件！"), kHint);
        return false;
    }
    QDir().mkpath(G.gWorkDir);

    LogInfo(QStringLiteral("打开文件准备解压！"));
    // An edit file whose database is damaged counts as unreadable: refused
    // (or recovered) before anything is written beside it, its .bak above all.
    const bool sound =
        ExtractPackage(file) && (!isEditFile(file) || databaseSound(listedDatabase(G.gWorkDir, file)));
    // Recovery is tried when the file did not unpack or its database is damaged. The flag also
    // keeps the second recovery below from running on a file that has just been replaced by its
    // copy.
    bool recovered = !sound && recoverFromBackup(file);
    const bool extracted = sound || recovered;
    LogInfo(QStringLiteral("完成解压。"));
    if (!extracted) {
        FPrompter.message(kDamaged, kError);
        return false;
    }
    // When the output file named by gParamOutTbwj already exists, the opened file is not locked.
    // The same decision is used again after a recovery.
    const bool lock = G.gParamOutTbwj.isEmpty() || !QFileInfo(G.gParamOutTbwj).isFile();
    if (lock)
        velCommon::LockProjectFile(file);
    OpenStep step = openExtracted(file);
    if (step == OpenStep::TreeRefused && isEditFile(file) && !recovered) {
        // A package whose tree does not read is as damaged as one whose
        // database does not: its sound recovery copy is offered.
        FConSDB.close();
        velCommon::UnlockProjectFile();
        recovered = recoverFromBackup(file);
        if (recovered) {
            if (lock)
                velCommon::LockProjectFile(file);
            step = openExtracted(file);
        }
    }
    if (step != OpenStep::Opened) {
        FConSDB.close();
        velCommon::UnlockProjectFile();
        return false;
    }
    // The recovery copy is renewed only once the whole open has succeeded:
    // a package refused at any step leaves the last good one as it was.
    if (isEditFile(file)) {
        QString error;
        if (!platform::replaceFileWithCopy(file, recoveryCopyName(file), &error))
            LogInfo(QStringLiteral("bak copy failed: ") + error);
    }
    LogInfo(QStringLiteral("加载数据完成"));
    return true;
}

// Works on what is already unpacked, so one open can run it twice, the second time after a
// recovery. TreeRefused tells OpenPackage that a recovery copy may still help; Refused ends the
// open. The user has been shown the message by the time either is returned.
TProjectPackage::OpenStep TProjectPackage::openExtracted(const QString& file)
{
    const QString manifestName = openerManifestName(file);
    if (isEditFile(file))
        G.gProjectFile = file;
    G.gManifestFile = G.gWorkDir + QLatin1Char('/') + manifestName;
    LogInfo(QStringLiteral("准备解析"));
    // The names are cleared before the manifest is read, so a refused manifest leaves none of the
    // previous project's names behind.
    G.gProjectDbName.clear();
    G.gSourceZbwjName.clear();
    G.gSourceYdbName.clear();
    G.gSectionXmlName.clear();
    G.gSourceYdbxName.clear();
    const OpenResult opened = readPackageManifest(G.gWorkDir, manifestName);
    if (!opened.ok) {
        // The window title hangs on how the opener's message begins, so rewording that message
        // would change the title from hint to error.
        const bool hint = opened.message.startsWith(QStringLiteral("打开文件有误"));
        FPrompter.message(opened.message, hint ? kHint : kError);
        return OpenStep::Refused;
    }
    // Only bare file names are kept and joined to a folder when needed. KeepWork relies on this
    // when it packs from a work folder that has been moved.
    const auto nameOf = [](const QString& p) { return p.isEmpty() ? QString() : QFileInfo(p).fileName(); };
    G.gSectionXmlName = nameOf(opened.files.sectionXml);
    G.gProjectDbName = nameOf(opened.files.database);
    G.gSourceYdbName = nameOf(opened.files.sourceFile);
    G.gSourceZbwjName = nameOf(opened.files.tenderListFile);
    G.gSourceYdbxName = nameOf(opened.files.ydbxFile);
    LogInfo(QStringLiteral("完成解析"));
    LogInfo(QStringLiteral("准备加载数据"));

    if (isEditFile(file)) {
        try {
            openProject(FConSDB, G.gWorkDir + QLatin1Char('/') + G.gProjectDbName);
        } catch (const std::exception&) {
            FPrompter.message(QStringLiteral("连接数据库出错！！不能打开文件！！"), kHint);
            return OpenStep::Refused;
        }
        // A database that cannot be brought up to date gets the same text and the same result as
        // an unreadable tree, so OpenPackage can offer the recovery copy for it too.
        if (!bringDatabaseUpToDate()) {
            FPrompter.message(treeRefusalText(TreeRead::Unreadable), kHint);
            return OpenStep::TreeRefused;
        }
    } else if (!buildFromTenderList()) {
        return OpenStep::Refused;
    }
    QString detail;
    // Edit files and databases just built from a tender list both pass this check; only the
    // verdict is needed, so no tree is taken.
    const TreeRead tree = readProjectTree(FConSDB, nullptr, &detail);
    if (tree != TreeRead::Read) {
        LogInfo(QStringLiteral("project tree refused: ") + detail);
        FPrompter.message(treeRefusalText(tree), kHint);
        return OpenStep::TreeRefused;
    }
    return OpenStep::Opened;
}

// Makes a new working database from the template and fills it with the list's rows. The list's
// database is first copied to the temp folder, then the template takes its place under the same
// name, so gProjectDbName stays right. From the database check on, a failure clears the project's
// names before the message is shown.
bool TProjectPackage::buildFromTenderList()
{
    // A tender list is made with its section document; one without cannot
    // be the list it claims to be.
    if (G.gSectionXmlName.isEmpty()) {
        FPrompter.message(QStringLiteral("文件不完整,无法正常打开"), kError);
        return false;
    }
    const QString refusal = checkTenderListSection(G.gWorkDir + QLatin1Char('/') + G.gSectionXmlName);
    if (!refusal.isEmpty()) {
        FPrompter.message(refusal, kHint);
        return false;
    }
    LogInfo(QStringLiteral("DBkhdwj:") + G.gProjectDbName);
    const QString dbPath = G.gWorkDir + QLatin1Char('/') + G.gProjectDbName;
    if (!databaseSound(dbPath)) {
        G.gSectionXmlName.clear();
        G.gProjectFile.clear();
        G.gOpenFileName.clear();
        G.gProjectDbName.clear();
        G.gSourceYdbName.clear();
        FPrompter.message(kListDbRefused, kHint);
        return false;
    }
    const QString listCopy = tempFileName(G.gTempDir, ClientHelpers::NewGuidStr2() + lowerSuffix(G.gProjectDbName));
    try {
        QString error;
        // The order cannot be turned round: the second copy overwrites dbPath, so the list's
        // database has to be in the temp folder by then.
        if (!platform::replaceFileWithCopy(dbPath, listCopy, &error)
            || !platform::replaceFileWithCopy(G.gDbTemplateFile, dbPath, &error))
            throw std::runtime_error(error.toStdString());
        openProject(FConSDB, dbPath);
        LogInfo(QStringLiteral("Connected True"));
        // Attaching the copy lets INSERT ... SELECT move rows between the two files. The list's
        // user_version is read while it is attached, but acted on only after it has been detached.
        FConSDB.attach(listCopy, QStringLiteral("zbDB"));
        // A list made from an older template lost the leading zeros of its codes.
        const bool oldList =
            FConSDB.scalar(QStringLiteral("PRAGMA zbDB.user_version")).toInt() < sqlite::kProjectSchemaVersion;
        {
            sqlite::Transaction tx(FConSDB);
            // The template's own rows go first in both table families, so they do not mix with the
            // rows of the list.
            for (const QString& family : {QStringLiteral("M_"), QStringLiteral("ZT_")})
                for (const QString& t : sqlite::projectTableSuffixes())
                    FConSDB.execute(QStringLiteral("DELETE FROM main.%1%2").arg(family, t));
            for (const QString& family : {QStringLiteral("M_"), QStringLiteral("ZT_")}) {
                for (const QString& t : sqlite::projectTableSuffixes()) {
                    // MXB was emptied above and is not refilled, so both of its tables start
                    // without rows.
                    if (t == QLatin1String("MXB"))
                        continue;
                    const QString table = family + t;
                    // One column list serves both sides of the INSERT, so values are matched by
                    // column name even where the two files order their columns differently.
                    const QString cols = columnsOf(FConSDB, table).join(QLatin1Char(','));
                    QString sql = QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM zbDB.%1").arg(table, cols);
                    // Section rows without a name stay behind. readProjectTree accepts ZT_BDXX
                    // only with exactly one row, so one named and one blank row would otherwise
                    // make two and refuse the open.
                    if (t == QLatin1String("BDXX"))
                        sql += QStringLiteral(" WHERE BDMC IS NOT NULL AND BDMC <> ''");
                    FConSDB.execute(sql);
                }
            }
            // SQLite does not detach a database that takes part in an open transaction, so the
            // commit comes before the detach, and the copy is deleted only after that.
            tx.commit();
        }
        FConSDB.detach(QStringLiteral("zbDB"));
        QFile::remove(listCopy);
        FConSDB.close();
        openProject(FConSDB, dbPath);
        if (oldList)
            restoreCodesFromKeptSource();
        return true;
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("tender list: ") + QString::fromUtf8(e.what()));
        // The list's copy may still be attached when an exception arrives, so the connection is
        // closed before the file is removed.
        FConSDB.close();
        QFile::remove(listCopy);
        G.gSectionXmlName.clear();
        G.gProjectFile.clear();
        G.gOpenFileName.clear();
        G.gProjectDbName.clear();
        G.gSourceYdbName.clear();
        FPrompter.message(kListDbRefused, kHint);
        return false;
    }
}

// False means the database does not read or could not be upgraded. The reason goes to the log, and
// openExtracted tells the user.
bool TProjectPackage::bringDatabaseUpToDate()
{
    bool upgraded = false;
    try {
        // SQLite reads a file's content only at the first query, so a file that is no database
        // fails here and not when it is opened.
        FConSDB.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        upgraded = sqlite::upgradeProjectDatabase(FConSDB);
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("project database: ") + QString::fromUtf8(e.what()));
        return false;
    }
    // A database that was already current needs no restoring, so the kept exchange file is read
    // only after an upgrade.
    if (upgraded)
        restoreCodesFromKeptSource();
    return true;
}

// Restores codes only when the package kept a source file of one of these three kinds and that
// file was unpacked; otherwise the database stays as it is.
void TProjectPackage::restoreCodesFromKeptSource()
{
    const QString ext = lowerSuffix(G.gSourceYdbName);
    if (ext != QLatin1String(".tskzj") && ext != QLatin1String(".tstb") && ext != QLatin1String(".tszb"))
        return;
    const QString kept = G.gWorkDir + QLatin1Char('/') + G.gSourceYdbName;
    if (!QFileInfo(kept).isFile())
        return;
    const int restored = exchange::restoreKeptCodes(FConSDB, kept);
    LogInfo(QStringLiteral("codes restored from the kept exchange file: %1").arg(restored));
}

// The database as it stands on disk is consistent unless a transaction is
// open; then the committed state is copied out through the backup API.
bool TProjectPackage::packDatabase(const QString& folder, QString* packedPath, QString* scratch)
{
    const QString dbPath = folder + QLatin1Char('/') + G.gProjectDbName;
    *packedPath = dbPath;
    // Without an open transaction the database file itself is packed and scratch stays empty,
    // which tells writePackage that there is nothing to delete.
    if (!FConSDB.isOpen() || !FConSDB.inTransaction())
        return true;
    // A second connection sees only what has been committed, so the unfinished changes on FConSDB
    // stay out of the package.
    sqlite::Connection copySource(dbPath, sqlite::Connection::OpenMode::ReadOnly);
    *scratch = tempFileName(G.gTempDir, ClientHelpers::NewGuidStr2() + QStringLiteral(".db"));
    copySource.backupTo(*scratch);
    *packedPath = *scratch;
    return true;
}

// Settles the target, copies the old package aside, writes the new one, and then either tells the
// host or locks the file. A dialog the user leaves returns false with FLastSave at NotSaved, which
// a caller can tell apart from Failed.
bool TProjectPackage::SavePackage(bool withSender)
{
    // A save during another long action is turned away without a message, and FLastSave keeps its
    // earlier value.
    if (G.gBusy)
        return false;
    BusyGuard busy(G.gBusy);
    FLastSave = SaveOutcome::NotSaved;
    // The hand-back needs an output path and an input file that exists. The target is then fixed
    // and no dialog appears.
    const bool bidHandBack = !G.gParamOutTbwj.isEmpty() && QFileInfo(G.gParamInZbwj).isFile();
    if (bidHandBack) {
        G.gProjectFile = G.gParamOutTbwj;
        LogInfo(QStringLiteral("Save File : ") + G.gProjectFile);
    } else {
        // Kept unsaved work goes where the user chooses, not back into its
        // stamped folder.
        if (isKeptWork(G.gProjectFile))
            G.gProjectFile.clear();
        // A suffix that does not fit the mode drops the path, so "Plan.vel" in control-price mode
        // leads to the save dialog and is not written over with the other kind.
        const QString ext = lowerSuffix(G.gProjectFile);
        if ((G.gWorkMode == wmTender && ext != QLatin1String(".vel"))
            || (G.gWorkMode == wmControlPrice && ext != QLatin1String(".tkzj")))
            G.gProjectFile.clear();
        if (G.gProjectFile.isEmpty()) {
            // Only the two editing modes have a suffix to offer. In any other mode, wmBid among
            // them, a save without a target is refused.
            if (G.gWorkMode != wmTender && G.gWorkMode != wmControlPrice) {
                FPrompter.message(QStringLiteral("不能保存！"), kHint);
                noteSave(SaveOutcome::Failed);
                return false;
            }
            const bool tender = G.gWorkMode == wmTender;
            const QString modeExt = tender ? QStringLiteral(".vel") : QStringLiteral(".tkzj");
            QString chosen = FPrompter.chooseSaveFile(
                QString(), QString(), tender ? QStringLiteral("招标编辑文件|*.vel") : QStringLiteral("控制价编辑文件|*.tkzj"));
            if (chosen.isEmpty())
                return false;
            const QFileInfo info(chosen);
            // The mode's suffix replaces whatever was typed: in tender mode "Plan" and "Plan.tkzj"
            // both become "Plan.vel". The replace question is asked here because the final name
            // may differ from the one chosen in the dialog.
            const QString base = info.suffix().isEmpty() ? chosen : withoutSuffix(chosen);
            chosen = base + modeExt;
            if (QFileInfo::exists(chosen) && !FPrompter.ask(QStringLiteral("文件已经存在，是否替换？"),
                                                            QStringLiteral("提示信息")))
                return false;
            G.gProjectFile = chosen;
        }
    }
    // Called once the target is settled, when no dialog is left that could still cancel the save.
    if (writing)
        writing();
    // The save copy; the package itself is only ever replaced whole.
    if (QFileInfo(G.gProjectFile).isFile()) {
        QString error;
        // A failed save copy is logged and does not stop the save.
        if (!platform::replaceFileWithCopy(G.gProjectFile, saveCopyName(G.gProjectFile), &error))
            LogInfo(QStringLiteral("save copy failed: ") + error);
    }

    QString failure;
    const bool saved = writePackage(G.gProjectFile, G.gWorkDir, &failure);
    LogInfo(QStringLiteral("Save File gParamOutTbwj: ") + G.gParamOutTbwj);
    LogInfo(QStringLiteral("Save File gParamInZbwj: ") + G.gParamInZbwj);
    LogInfo(QStringLiteral("Save File gProjectFile: ") + G.gProjectFile);
    if (!saved) {
        // writePackage may have released the lock before it failed, so a package that is still
        // there is locked again.
        if (!bidHandBack && QFileInfo(G.gProjectFile).isFile())
            velCommon::LockProjectFile(G.gProjectFile);
        // The size of the database stands for the size of the package when saveFailureText checks
        // the free space.
        const qint64 packed = QFileInfo(G.gWorkDir + QLatin1Char('/') + G.gProjectDbName).size();
        FPrompter.message(saveFailureText(G.gProjectFile, packed, G.gWorkDir, failure), kHint);
        noteSave(SaveOutcome::Failed);
        return false;
    }
    noteSave(SaveOutcome::Saved);
    if (bidHandBack) {
        if (G.gHostWnd == 0)
            FPrompter.message(QStringLiteral("保存失败！！！"), kHint);
        else if (notifyHost)
            notifyHost();
        return true;
    }
    LogInfo(QStringLiteral("Save Result : ") + G.gParamInZbwj + G.gProjectFile);
    // writePackage released the lock so that the target could be replaced; it is now taken on the
    // file just written.
    velCommon::LockProjectFile(G.gProjectFile);
    if (withSender)
        FPrompter.message(QStringLiteral("保存成功！"), kHint);
    return true;
}

// Failed sets FUnsavedAfterFailure and Saved clears it, while NotSaved leaves it alone.
// SavePackage resets only FLastSave at its start, so a dialog left after a failed save does not
// make the failure forgotten.
void TProjectPackage::noteSave(SaveOutcome outcome)
{
    FLastSave = outcome;
    if (outcome != SaveOutcome::NotSaved)
        FUnsavedAfterFailure = outcome == SaveOutcome::Failed;
}

// The package of the files in folder: the manifest written there, then
// the archive replacing target whole. True when every file went in.
bool TProjectPackage::writePackage(const QString& target, const QString& folder, QString* failure)
{
    bool saved = false;
    QString scratch;
    try {
        PackageManifest manifest(PackageWriterKind::WorkbenchSave);
        // An empty name stays empty; joined to the folder it would point at the folder itself.
        const auto inWork = [&folder](const QString& name) {
            return name.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
        };
        KeptFiles kept;
        kept.databaseFile = inWork(G.gProjectDbName);
        kept.sourceFile = inWork(G.gSourceYdbName);
        kept.tenderListFile = inWork(G.gSourceZbwjName);
        kept.ydbxFile = inWork(G.gSourceYdbxName);
        // A package without its database would not open again.
        if (G.gProjectDbName.isEmpty() || !QFileInfo(kept.databaseFile).isFile())
            throw std::runtime_error(QStringLiteral("工作文件夹中没有工程数据库文件").toStdString());
        QString error;
        // The manifest has to be on disk before the archive is made, because it is packed from
        // there like the other files.
        if (!manifest.addKeptFiles(kept, folder, &error) || !manifest.write(folder, &error))
            throw std::runtime_error(error.toStdString());
        QStringList sources;
        QStringList names;
        const Annex::IXMLANNEX root = manifest.root();
        QString packedDb;
        packDatabase(folder, &packedDb, &scratch);
        // names and sources run in parallel: one holds the name inside the archive, the other the
        // file that is read for it. Only the database can come from elsewhere, when packDatabase
        // made a scratch copy that still goes in under gProjectDbName.
        for (int i = 0; i < root->Count(); ++i) {
            const QString wjm = root->Item(i)->WJM();
            names << wjm;
            sources << (wjm == G.gProjectDbName ? packedDb : inWork(wjm));
        }
        const QString manifestName = manifestFileName(PackageWriterKind::WorkbenchSave);
        names << manifestName;
        sources << inWork(manifestName);
        // The lock has to be gone before the archive can replace the target. It is not taken again
        // here; SavePackage does that.
        velCommon::UnlockProjectFile();
        const ziplayer::ZipResult r = ziplayer::writeArchiveFiles(
            target, sources, names,
            [this](double percent) {
                if (progress)
                    progress(percent);
                return true;
            },
            common::PackagePassword());
        if (r.status == ziplayer::ZipStatus::Missing)
            LogInfo(QStringLiteral("Save File : 06(file not Exists)") + r.entry);
        // A good status alone is not enough. With three entries in the manifest, names holds four
        // because the manifest itself was added, and four files must have gone in.
        saved = r.ok() && r.fileCount == names.size();
        if (!saved) {
            LogInfo(QStringLiteral("Save failed: ") + r.message);
            if (failure)
                *failure = r.message;
        }
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("Save failed: ") + QString::fromUtf8(e.what()));
        if (failure)
            *failure = QString::fromUtf8(e.what());
        saved = false;
    }
    // Done after success and failure alike, since a later step may have thrown once the scratch
    // copy existed.
    if (!scratch.isEmpty())
        QFile::remove(scratch);
    return saved;
}

// Fills a copy of the template in one transaction and switches the name globals to the new project
// only after the commit. The database gets a new GUID as its name.
bool TProjectPackage::NewProject(const QString& projectName, const QString& builder)
{
    if (projectName.trimmed().isEmpty() || builder.trimmed().isEmpty()) {
        FPrompter.message(QStringLiteral("工程名称或者建设单位不能为空！"), kHint);
        return false;
    }
    const auto doc = exchange::newSectionHeader(projectName, builder);
    const auto info = doc->招标信息();
    QDir().mkpath(G.gWorkDir);
    const QString dbName = velCommon::NewGuidStr() + QStringLiteral(".sdb");
    const QString dbPath = G.gWorkDir + QLatin1Char('/') + dbName;
    try {
        QString error;
        if (!platform::replaceFileWithCopy(G.gDbTemplateFile, dbPath, &error))
            throw std::runtime_error(error.toStdString());
        FConSDB.close();
        openProject(FConSDB, dbPath);
        sqlite::Transaction tx(FConSDB);
        FConSDB.execute(QStringLiteral("DELETE FROM TS_BIAODUAN"));
        FConSDB.execute(QStringLiteral("INSERT INTO TS_BIAODUAN(BZBBH,BZMC, XMBH, XMMC, JSDW, WJLX, JSMS)"
                                       " VALUES (:BZBBH,:BZMC, :XMBH, :XMMC, :JSDW, :WJLX, :JSMS)"),
                        QVariantList{doc->标准版本号(), doc->标准名称(), doc->项目编号(), doc->项目名称(),
                                     doc->建设单位(), doc->文件类型(), doc->计税模式()});
        FConSDB.execute(QStringLiteral("DELETE FROM TS_ZBXX"));
        // The values are bound by position: the first eight columns, ZBR to FHRQ, start empty, and
        // the last three are taken from the section header.
        FConSDB.execute(
            QStringLiteral("INSERT INTO TS_ZBXX(ZBR,ZJZXR,ZBFDDB,ZJZXFDDB,BZR,BZRQ,FHR,FHRQ,RJTGS,RJMC,RJBB)"
                           " VALUES (:ZBR,:ZJZXR,:ZBFDDB,:ZJZXFDDB,:BZR,:BZRQ,:FHR,:FHRQ,:RJTGS,:RJMC,:RJBB)"),
            QVariantList{QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                         info->软件提供商(), info->软件名称(), info->软件版本()});
        // The section row the tree, the single projects and a reopen need.
        FConSDB.execute(QStringLiteral("DELETE FROM ZT_BDXX"));
        FConSDB.execute(QStringLiteral("INSERT INTO ZT_BDXX (ID, BDMC, ZBR, GUID) VALUES (1, ?, ?, ?)"),
                        QVariantList{doc->项目名称(), doc->建设单位(), velCommon::NewGuidStr()});
        for (int lb : {1, 2})
            FConSDB.execute(QStringLiteral("INSERT INTO QTXX (GUID,ZYID,LB) VALUES (:GUID,:ZYID,:LB)"),
                            QVariantList{velCommon::NewGuidStr(), 0, lb});
        tx.commit();
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("new project: ") + QString::fromUtf8(e.what()));
        // The connection is closed first so that the partly filled database file can be deleted.
        FConSDB.close();
        QFile::remove(dbPath);
        G.gBdxxDoc.reset();
        FPrompter.message(QStringLiteral("连接数据库出错！不能新建工程！"), kHint);
        return false;
    }
    G.gBdDoc = doc;
    FLastSave = SaveOutcome::NotSaved;
    FUnsavedAfterFailure = false;
    G.gProjectDbName = dbName;
    G.gTemplateCode = QStringLiteral("DUNMEREMB01");
    // Without a project file, the next save in tender or control-price mode asks for a path,
    // unless a bid hand-back fixes the target.
    G.gProjectFile.clear();
    G.gOpenFileName.clear();
    G.gSectionXmlName.clear();
    G.gSourceYdbName.clear();
    G.gSourceZbwjName.clear();
    G.gSourceYdbxName.clear();
    return true;
}

namespace {

// Compares whole folder names: the added slash keeps "D:/tmpfiles/a" from counting as inside
// "D:/tmp". The folder itself counts as inside.
bool isInside(const QString& path, const QString& folder)
{
    const QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return !f.isEmpty() && (p == f || p.startsWith(f + QLatin1Char('/')));
}

} // namespace

// Where the user's files live: the folder of the project's file when it can
// be written, else the user's documents folder. The temp folder is no place
// for them (cleaning or a reboot empties it), so a project file there (a
// bid run's output in the host's work folder) sends the work to the
// documents folder.
QStringList TProjectPackage::keptWorkRoots() const
{
    QStringList roots;
    // The bid run's output path comes before the project file, and the opened file is used only
    // when both are empty.
    const QString file = !G.gParamOutTbwj.isEmpty() ? G.gParamOutTbwj
                         : !G.gProjectFile.isEmpty() ? G.gProjectFile
                                                     : G.gOpenFileName;
    const QString own = file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
    // Three places count as temporary, since gTempDir, the system's temp folder and the parent of
    // the work folder need not be the same.
    const bool inTemp = isInside(own, G.gTempDir) || isInside(own, QDir::tempPath())
                        || isInside(own, QFileInfo(G.gWorkDir).path());
    if (!own.isEmpty() && !inTemp && platform::probeWritable(own))
        roots << own;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder is made if it is missing, and is not listed twice when the project
    // already lies there. The list can end up empty; KeepWork then moves the work folder.
    if (!documents.isEmpty() && !roots.contains(documents) && QDir().mkpath(documents)
        && platform::probeWritable(documents))
        roots << documents;
    return roots;
}

// Looks two levels up: kept work lies in a stamped folder, and that folder's parent bears the name
// in kKeptWorkFolder. SavePackage uses this to ask for a new place.
bool TProjectPackage::isKeptWork(const QString& file)
{
    const QDir stampFolder = QFileInfo(file).absoluteDir();
    return QFileInfo(stampFolder.absolutePath()).dir().dirName() == QString::fromUtf8(kKeptWorkFolder);
}

// Tries to write a full package under each root in turn and, if none takes it, moves the work
// folder aside. Once either has worked, the project is ended and a new work folder prepared. An
// empty kept.folder means that neither worked; the function then returns early and the project
// stays open.
TKeptWork TProjectPackage::KeepWork()
{
    TKeptWork kept;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    // Two runs within the same second get different folders: the stamp alone, then the stamp with
    // "-2", then with "-3".
    const auto newFolder = [&stamp](const QString& root) {
        QString folder = platform::joinPath(root, stamp);
        for (int n = 2; QFileInfo::exists(folder); ++n)
            folder = platform::joinPath(root, stamp + QStringLiteral("-%1").arg(n));
        return folder;
    };
    // A package of it for 打开, named after the project's file.
    QString base = QFileInfo(G.gProjectFile.isEmpty() ? G.gOpenFileName : G.gProjectFile).fileName();
    if (base.contains(QLatin1Char('.')))
        base = base.left(base.lastIndexOf(QLatin1Char('.')));
    if (base.isEmpty())
        base = QString::fromUtf8(kKeptWorkFolder);
    const QString packageName = base + (FTenderEdition ? QStringLiteral(".vel") : QStringLiteral(".tkzj"));

    // writePackage refuses a project without a database, so in that case the roots are skipped and
    // the work folder is moved as it is.
    if (!G.gProjectDbName.isEmpty()) {
        for (const QString& root : keptWorkRoots()) {
            const QString folder = newFolder(platform::joinPath(root, QString::fromUtf8(kKeptWorkFolder)));
            const QString package = platform::joinPath(folder, packageName);
            if (QDir().mkpath(folder) && writePackage(package, G.gWorkDir)) {
                kept.folder = folder;
                kept.package = package;
                break;
            }
            LogInfo(QStringLiteral("work not kept in ") + folder);
            // rmdir removes only empty folders, so the parent stays when it holds work kept
            // earlier.
            QDir().rmdir(folder);
            QDir().rmdir(QFileInfo(folder).path());
        }
    }
    QString error;
    if (kept.folder.isEmpty()) {
        // No room or right where the user's files live: the work folder is
        // moved aside in the temp folder, one rename that a full disk
        // cannot stop, where no start or open empties it.
        const QString root = platform::joinPath(QFileInfo(G.gWorkDir).path(), QString::fromUtf8(kKeptWorkFolder));
        if (!platform::ensurePrivateFolder(root, &error)) {
            LogInfo(QStringLiteral("work not kept: ") + error);
            return kept;
        }
        const QString folder = newFolder(root);
        if (!QDir().rename(G.gWorkDir, folder)) {
            LogInfo(QStringLiteral("work not kept: cannot move %1 to %2").arg(G.gWorkDir, folder));
            return kept;
        }
        kept.folder = folder;
        FConSDB.close();
        const QString package = platform::joinPath(folder, packageName);
        // Packs from the moved folder, with the connection already closed, so the database file
        // itself goes in. If this fails, only the package path stays empty; the files are still
        // kept in the folder.
        if (!G.gProjectDbName.isEmpty() && writePackage(package, folder))
            kept.package = package;
    }
    LogInfo(QStringLiteral("work kept in ") + kept.folder);
    FConSDB.close();
    // The program goes on with an empty work folder of its own.
    if (PrepareWorkFolder(G.gTempDir, &error).isEmpty())
        LogInfo(QStringLiteral("work folder not made again: ") + error);
    EndProject();
    return kept;
}

// Brings the save state, the lock, the names, the loaded documents and the connection to the state
// of no project. The files in the work folder are not touched, so emptying it is up to the caller.
void TProjectPackage::EndProject()
{
    FLastSave = SaveOutcome::NotSaved;
    FUnsavedAfterFailure = false;
    velCommon::UnlockProjectFile();
    G.gOpenFileName.clear();
    G.gProjectFile.clear();
    G.gProjectDbName.clear();
    G.gSourceZbwjName.clear();
    G.gSourceYdbName.clear();
    G.gSourceYdbxName.clear();
    G.gSectionXmlName.clear();
    G.gManifestFile.clear();
    G.gTemplateCode.clear();
    G.gBdDoc.reset();
    G.gBdxxDoc.reset();
    FConSDB.close();
}

} // namespace cost
