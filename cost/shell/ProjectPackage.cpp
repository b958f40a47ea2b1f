#include "cost/shell/ProjectPackage.h"

#include "common/ClientHelpers.h"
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
#include "platform/FileReplace.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <exception>

namespace cost {

namespace {

const QString kHint = QStringLiteral("提示");
const QString kError = QStringLiteral("错误");

// The snapshot and working tables a tender list hands to the new project.
const QStringList kListTables = {
    QStringLiteral("BDXX"),  QStringLiteral("BDXX_BCB"), QStringLiteral("XMXX"),  QStringLiteral("ZYXX"),
    QStringLiteral("ZYFYB"), QStringLiteral("ZYFYMXB"),  QStringLiteral("FBFXQD"), QStringLiteral("HLB"),
    QStringLiteral("MXB"),   QStringLiteral("CJHZB"),    QStringLiteral("QTXMQD"), QStringLiteral("QTXX"),
    QStringLiteral("XMTZB"),
};

QString lowerSuffix(const QString& file)
{
    const QString name = QFileInfo(file).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

bool isEditFile(const QString& file)
{
    const QString ext = lowerSuffix(file);
    return ext == QLatin1String(".tkzj") || ext == QLatin1String(".vel");
}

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
    explicit BusyGuard(bool& f) : flag(f) { flag = true; }
    ~BusyGuard() { flag = false; }
};

QString tempFileName(const QString& tempDir, const QString& name)
{
    return QDir(tempDir.isEmpty() ? QDir::tempPath() : tempDir).filePath(name);
}

QStringList columnsOf(sqlite::Connection& db, const QString& table)
{
    QStringList cols;
    sqlite::Statement st = db.prepare(QStringLiteral("PRAGMA main.table_info(\"%1\")").arg(table));
    while (st.step())
        cols << QStringLiteral("\"%1\"").arg(st.text(1));
    return cols;
}

} // namespace

TProjectPackage::TProjectPackage(TWorkbenchGlobals& globals, sqlite::Connection& conSDB,
                                 platform::Prompter& prompter, bool tenderEdition)
    : G(globals), FConSDB(conSDB), FPrompter(prompter), FTenderEdition(tenderEdition)
{
}

QString TProjectPackage::recoveryCopyName(const QString& file)
{
    return withoutSuffix(file) + QStringLiteral(".bak");
}

QString TProjectPackage::saveCopyName(const QString& file)
{
    const QString base = withoutSuffix(file);
    const int slash = base.lastIndexOf(QLatin1Char('/'));
    return base.left(slash + 1) + QLatin1Char('~') + base.mid(slash + 1) + QStringLiteral(".bak");
}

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

// The recovery copy is offered only when it is a sound package of the same
// kind; the damaged file stays until the copy has replaced it in one rename.
bool TProjectPackage::recoverFromBackup(const QString& file)
{
    const QString bak = recoveryCopyName(file);
    if (!QFileInfo(bak).isFile())
        return false;
    {
        QTemporaryDir probe(tempFileName(G.gTempDir, QStringLiteral("bakcheck-XXXXXX")));
        if (!probe.isValid() || !extractOnly(bak, probe.path(), false)
            || !QFileInfo(QDir(probe.path()).filePath(openerManifestName(file))).isFile())
            return false;
    }
    if (!FPrompter.ask(QStringLiteral("打开当前文件错误,是否由备份文件自动恢复"), kHint))
        return false;
    QString error;
    if (!platform::replaceFileWithCopy(bak, file, &error)) {
        FPrompter.message(error, kError);
        return false;
    }
    if (!velCommon::ShellDeletePath(G.gWorkDir) && QFileInfo::exists(G.gWorkDir))
        return false;
    QDir().mkpath(G.gWorkDir);
    return ExtractPackage(file);
}

bool TProjectPackage::OpenPackage()
{
    const QString file = G.gOpenFileName.trimmed();
    G.gOpenFileName = file;
    LogInfo(QStringLiteral("open file:") + file);
    const QString ext = lowerSuffix(file);
    const bool accepted = FTenderEdition ? ext == QLatin1String(".vel")
                                         : (ext == QLatin1String(".tkzj") || ext == QLatin1String(".zbqdwj")
                                            || ext == QStringLiteral(".招标清单文件"));
    if (!accepted) {
        FPrompter.message(QStringLiteral("您所打开的文件格式不对！"), kHint);
        return false;
    }
    velCommon::UnlockProjectFile();
    FConSDB.close();
    if (QFileInfo::exists(G.gWorkDir) && !velCommon::ShellDeletePath(G.gWorkDir)) {
        FPrompter.message(QStringLiteral("打开文件出错！请重新启动电脑后再打开文件！"), kHint);
        return false;
    }
    QDir().mkpath(G.gWorkDir);

    LogInfo(QStringLiteral("打开文件准备解压！"));
    const bool extracted = ExtractPackage(file) || recoverFromBackup(file);
    LogInfo(QStringLiteral("完成解压。"));
    if (!extracted) {
        FPrompter.message(QStringLiteral("招标文件格式错误或已损坏,无法打开!"), kError);
        return false;
    }
    if (G.gParamOutTbwj.isEmpty() || !QFileInfo(G.gParamOutTbwj).isFile())
        velCommon::LockProjectFile(file);

    const QString manifestName = openerManifestName(file);
    if (isEditFile(file))
        G.gProjectFile = file;
    G.gManifestFile = G.gWorkDir + QLatin1Char('/') + manifestName;
    LogInfo(QStringLiteral("准备解析"));
    G.gProjectDbName.clear();
    G.gSourceZbwjName.clear();
    G.gSourceYdbName.clear();
    G.gSectionXmlName.clear();
    G.gSourceYdbxName.clear();
    const OpenResult opened = readPackageManifest(G.gWorkDir, manifestName);
    if (!opened.ok) {
        const bool hint = opened.message.startsWith(QStringLiteral("打开文件有误"));
        FPrompter.message(opened.message, hint ? kHint : kError);
        velCommon::UnlockProjectFile();
        return false;
    }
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
            FConSDB.open(G.gWorkDir + QLatin1Char('/') + G.gProjectDbName);
        } catch (const std::exception&) {
            FPrompter.message(QStringLiteral("连接数据库出错！！不能打开文件！！"), kHint);
            velCommon::UnlockProjectFile();
            return false;
        }
        // The recovery copy is renewed only from a package whose database
        // reads: a damaged one must not replace the last good copy. The tree
        // build that follows reports a database it cannot read.
        if (bringDatabaseUpToDate()) {
            QString error;
            if (!platform::replaceFileWithCopy(file, recoveryCopyName(file), &error))
                LogInfo(QStringLiteral("bak copy failed: ") + error);
        }
    } else if (!buildFromTenderList()) {
        velCommon::UnlockProjectFile();
        return false;
    }
    LogInfo(QStringLiteral("加载数据完成"));
    return true;
}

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
    const QString listCopy = tempFileName(G.gTempDir, ClientHelpers::NewGuidStr2() + lowerSuffix(G.gProjectDbName));
    try {
        QString error;
        if (!platform::replaceFileWithCopy(dbPath, listCopy, &error)
            || !platform::replaceFileWithCopy(G.gDbTemplateFile, dbPath, &error))
            throw std::runtime_error(error.toStdString());
        FConSDB.open(dbPath);
        LogInfo(QStringLiteral("Connected True"));
        FConSDB.attach(listCopy, QStringLiteral("zbDB"));
        // A list made from an older template lost the leading zeros of its codes.
        const bool oldList =
            FConSDB.scalar(QStringLiteral("PRAGMA zbDB.user_version")).toInt() < sqlite::kProjectSchemaVersion;
        {
            sqlite::Transaction tx(FConSDB);
            for (const QString& family : {QStringLiteral("M_"), QStringLiteral("ZT_")})
                for (const QString& t : kListTables)
                    FConSDB.execute(QStringLiteral("DELETE FROM main.%1%2").arg(family, t));
            for (const QString& family : {QStringLiteral("M_"), QStringLiteral("ZT_")}) {
                for (const QString& t : kListTables) {
                    if (t == QLatin1String("MXB"))
                        continue;
                    const QString table = family + t;
                    const QString cols = columnsOf(FConSDB, table).join(QLatin1Char(','));
                    QString sql = QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM zbDB.%1").arg(table, cols);
                    if (t == QLatin1String("BDXX"))
                        sql += QStringLiteral(" WHERE BDMC IS NOT NULL AND BDMC <> ''");
                    FConSDB.execute(sql);
                }
            }
            tx.commit();
        }
        FConSDB.detach(QStringLiteral("zbDB"));
        QFile::remove(listCopy);
        FConSDB.close();
        FConSDB.open(dbPath);
        if (oldList)
            restoreCodesFromKeptSource();
        return true;
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("tender list: ") + QString::fromUtf8(e.what()));
        FConSDB.close();
        QFile::remove(listCopy);
        G.gSectionXmlName.clear();
        G.gProjectFile.clear();
        G.gOpenFileName.clear();
        G.gProjectDbName.clear();
        G.gSourceYdbName.clear();
        FPrompter.message(QStringLiteral("连接数据库出错！不能打开文件！"), kHint);
        return false;
    }
}

bool TProjectPackage::bringDatabaseUpToDate()
{
    bool upgraded = false;
    try {
        FConSDB.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        upgraded = sqlite::upgradeProjectDatabase(FConSDB);
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("project database: ") + QString::fromUtf8(e.what()));
        return false;
    }
    if (upgraded)
        restoreCodesFromKeptSource();
    return true;
}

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
bool TProjectPackage::packDatabase(QString* packedPath, QString* scratch)
{
    const QString dbPath = G.gWorkDir + QLatin1Char('/') + G.gProjectDbName;
    *packedPath = dbPath;
    if (!FConSDB.isOpen() || !FConSDB.inTransaction())
        return true;
    sqlite::Connection copySource(dbPath, sqlite::Connection::OpenMode::ReadOnly);
    *scratch = tempFileName(G.gTempDir, ClientHelpers::NewGuidStr2() + QStringLiteral(".db"));
    copySource.backupTo(*scratch);
    *packedPath = *scratch;
    return true;
}

bool TProjectPackage::SavePackage(bool withSender)
{
    if (G.gBusy)
        return false;
    BusyGuard busy(G.gBusy);
    const bool bidHandBack = !G.gParamOutTbwj.isEmpty() && QFileInfo(G.gParamInZbwj).isFile();
    if (bidHandBack) {
        G.gProjectFile = G.gParamOutTbwj;
        LogInfo(QStringLiteral("Save File : ") + G.gProjectFile);
    } else {
        const QString ext = lowerSuffix(G.gProjectFile);
        if ((G.gWorkMode == wmTender && ext != QLatin1String(".vel"))
            || (G.gWorkMode == wmControlPrice && ext != QLatin1String(".tkzj")))
            G.gProjectFile.clear();
        if (G.gProjectFile.isEmpty()) {
            if (G.gWorkMode != wmTender && G.gWorkMode != wmControlPrice) {
                FPrompter.message(QStringLiteral("不能保存！"), kHint);
                return false;
            }
            const bool tender = G.gWorkMode == wmTender;
            const QString modeExt = tender ? QStringLiteral(".vel") : QStringLiteral(".tkzj");
            QString chosen = FPrompter.chooseSaveFile(
                QString(), QString(), tender ? QStringLiteral("招标编辑文件|*.vel") : QStringLiteral("控制价编辑文件|*.tkzj"));
            if (chosen.isEmpty())
                return false;
            const QFileInfo info(chosen);
            const QString base = info.suffix().isEmpty() ? chosen : withoutSuffix(chosen);
            chosen = base + modeExt;
            if (QFileInfo::exists(chosen) && !FPrompter.ask(QStringLiteral("文件已经存在，是否替换？"),
                                                            QStringLiteral("提示信息")))
                return false;
            G.gProjectFile = chosen;
        }
    }
    if (writing)
        writing();
    // The save copy; the package itself is only ever replaced whole.
    if (QFileInfo(G.gProjectFile).isFile()) {
        QString error;
        if (!platform::replaceFileWithCopy(G.gProjectFile, saveCopyName(G.gProjectFile), &error))
            LogInfo(QStringLiteral("save copy failed: ") + error);
    }

    bool saved = false;
    QString scratch;
    try {
        PackageManifest manifest(PackageWriterKind::WorkbenchSave);
        const auto inWork = [this](const QString& name) {
            return name.isEmpty() ? QString() : G.gWorkDir + QLatin1Char('/') + name;
        };
        KeptFiles kept;
        kept.databaseFile = inWork(G.gProjectDbName);
        kept.sourceFile = inWork(G.gSourceYdbName);
        kept.tenderListFile = inWork(G.gSourceZbwjName);
        kept.ydbxFile = inWork(G.gSourceYdbxName);
        // A package without its database would not open again.
        if (G.gProjectDbName.isEmpty() || !QFileInfo(kept.databaseFile).isFile())
            throw std::runtime_error("project database missing");
        QString error;
        if (!manifest.addKeptFiles(kept, G.gWorkDir, &error) || !manifest.write(G.gWorkDir, &error))
            throw std::runtime_error(error.toStdString());
        QStringList sources;
        QStringList names;
        const Annex::IXMLANNEX root = manifest.root();
        QString packedDb;
        packDatabase(&packedDb, &scratch);
        for (int i = 0; i < root->Count(); ++i) {
            const QString wjm = root->Item(i)->WJM();
            names << wjm;
            sources << (wjm == G.gProjectDbName ? packedDb : inWork(wjm));
        }
        const QString manifestName = manifestFileName(PackageWriterKind::WorkbenchSave);
        names << manifestName;
        sources << inWork(manifestName);
        velCommon::UnlockProjectFile();
        const ziplayer::ZipResult r = ziplayer::writeArchiveFiles(
            G.gProjectFile, sources, names,
            [this](double percent) {
                if (progress)
                    progress(percent);
                return true;
            },
            common::PackagePassword());
        if (r.status == ziplayer::ZipStatus::Missing)
            LogInfo(QStringLiteral("Save File : 06(file not Exists)") + r.entry);
        saved = r.ok() && r.fileCount == names.size();
        if (!saved)
            LogInfo(QStringLiteral("Save failed: ") + r.message);
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("Save failed: ") + QString::fromUtf8(e.what()));
        saved = false;
    }
    if (!scratch.isEmpty())
        QFile::remove(scratch);
    LogInfo(QStringLiteral("Save File gParamOutTbwj: ") + G.gParamOutTbwj);
    LogInfo(QStringLiteral("Save File gParamInZbwj: ") + G.gParamInZbwj);
    LogInfo(QStringLiteral("Save File gProjectFile: ") + G.gProjectFile);
    if (!saved) {
        if (!bidHandBack && QFileInfo(G.gProjectFile).isFile())
            velCommon::LockProjectFile(G.gProjectFile);
        FPrompter.message(QStringLiteral("保存文件出错！"), kHint);
        return false;
    }
    if (bidHandBack) {
        if (G.gHostWnd == 0)
            FPrompter.message(QStringLiteral("保存失败！！！"), kHint);
        else if (notifyHost)
            notifyHost();
        return true;
    }
    LogInfo(QStringLiteral("Save Result : ") + G.gParamInZbwj + G.gProjectFile);
    velCommon::LockProjectFile(G.gProjectFile);
    if (withSender)
        FPrompter.message(QStringLiteral("保存成功！"), kHint);
    return true;
}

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
        FConSDB.open(dbPath);
        sqlite::Transaction tx(FConSDB);
        FConSDB.execute(QStringLiteral("DELETE FROM TS_BIAODUAN"));
        FConSDB.execute(QStringLiteral("INSERT INTO TS_BIAODUAN(BZBBH,BZMC, XMBH, XMMC, JSDW, WJLX, JSMS)"
                                       " VALUES (:BZBBH,:BZMC, :XMBH, :XMMC, :JSDW, :WJLX, :JSMS)"),
                        QVariantList{doc->标准版本号(), doc->标准名称(), doc->项目编号(), doc->项目名称(),
                                     doc->建设单位(), doc->文件类型(), doc->计税模式()});
        FConSDB.execute(QStringLiteral("DELETE FROM TS_ZBXX"));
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
        FConSDB.close();
        QFile::remove(dbPath);
        G.gBdxxDoc.reset();
        FPrompter.message(QStringLiteral("连接数据库出错！不能新建工程！"), kHint);
        return false;
    }
    G.gBdDoc = doc;
    G.gProjectDbName = dbName;
    G.gTemplateCode = QStringLiteral("DUNMEREMB01");
    G.gProjectFile.clear();
    G.gOpenFileName.clear();
    G.gSectionXmlName.clear();
    G.gSourceYdbName.clear();
    G.gSourceZbwjName.clear();
    G.gSourceYdbxName.clear();
    return true;
}

void TProjectPackage::EndProject()
{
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
