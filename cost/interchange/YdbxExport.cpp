/*
 * Builds a .YDBX archive from the kept copy of an imported interface file and the open project's
 * data. The kept copy is unpacked into a temporary folder, its projects document is loaded, a
 * TInterfaceWriter works the database's data into it, and the saved document is packed with its
 * companion files under the target name. Preparation and writing sit in separate try blocks, so
 * each reports failure with its own text. The target path is not written before the packing step,
 * so an earlier refusal leaves an existing file there untouched.
 */
#include "cost/interchange/YdbxExport.h"
#include "common/ErrorText.h"

#include "common/log4me.h"
#include "common/sqlite/Connection.h"
#include "cost/interchange/InterfaceWriter.h"
#include "cost/model/InterfaceFile.h"
#include "cost/model/StandardImport.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace cost::interchange {

namespace {

const QString kHint = QStringLiteral("提示");

// The archive layer's refusal as an error of the export.
class ArchiveError : public std::runtime_error {
public:
    // Stored as UTF-8, which is how the handlers below read what() back.
    explicit ArchiveError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

QString failureText(const std::exception& e)
{
    return common::failureMessage(QString::fromUtf8(kYdbxExportFailedText), e);
}

// One step is enough: the duplicate queries return a row per offending group, so the first row
// already means refusal.
bool anyRow(sqlite::Connection& db, const QString& sql)
{
    sqlite::Statement st = db.prepare(sql);
    return st.step();
}

} // namespace

// A dot counts as the start of an extension only after the last separator. "D:\bid.ydb" gives
// "D:\bid.YDBX", while in "D:\a.b\bid" the dot at 4 lies before the separator at 6, so the whole
// name is kept and becomes "D:\a.b\bid.YDBX". With neither dot nor separator both are -1 and the
// name is kept too.
QString ydbxOutputName(const QString& chosen)
{
    const qsizetype separator =
        qMax(qMax(chosen.lastIndexOf(QLatin1Char('/')), chosen.lastIndexOf(QLatin1Char('\\'))),
             chosen.lastIndexOf(QLatin1Char(':')));
    const qsizetype dot = chosen.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > separator ? chosen.left(dot) : chosen;
    return stem + QStringLiteral(".YDBX");
}

YdbxExport::YdbxExport(sqlite::Connection& db, platform::Prompter& prompter) : FDb(db), FPrompter(prompter)
{
}

bool YdbxExport::run(const QString& keptCopy)
{
    if (!FDb.isOpen())
        return false;
    const QString chosen = FPrompter.chooseSaveFile(QString(), QString(), QString::fromUtf8(kYdbxExportFilter));
    if (chosen.isEmpty())
        return false;
    return runFile(chosen, keptCopy);
}

bool YdbxExport::runFile(const QString& chosen, const QString& keptCopy)
{
    if (!FDb.isOpen())
        return false;
    // The existence check uses the derived name, since the extension may differ from the one
    // chosen.
    const QString target = ydbxOutputName(chosen);
    // Only Yes consents; the old file goes only when the new one is whole.
    if (QFileInfo::exists(target) && !FPrompter.ask(QString::fromUtf8(kYdbxReplaceText), QStringLiteral("提示信息")))
        return false;

    QString folder;
    // Holds a reference, so it sees the folder assigned later and removes it on every return after
    // that. The empty test matters: QDir of an empty path is the current directory. The string
    // must be declared before this object to outlive it.
    struct CleanUp {
        const QString& folder;
        ~CleanUp()
        {
            if (!folder.isEmpty())
                QDir(folder).removeRecursively();
        }
    } cleanUp{folder};

    try {
        if (keptCopy.isEmpty() || !QFileInfo(keptCopy).isFile()) {
            FPrompter.message(QString::fromUtf8(kYdbxNoSourceText), kHint);
            return false;
        }
        // A fresh extraction each time: an export never starts from another's output.
        const interfacefile::Extraction x = interfacefile::extractInterfaceFile(keptCopy, tempRoot);
        if (x.status == interfacefile::ExtractStatus::Damaged) {
            LogInfo(QStringLiteral("ydbx export extraction: ") + x.zip.message);
            FPrompter.message(QString::fromUtf8(kYdbxSourceDamagedText), QStringLiteral("错误"),
                              platform::Prompter::Icon::Error);
            return false;
        }
        if (x.status == interfacefile::ExtractStatus::MissingProjects) {
            FPrompter.message(QString::fromUtf8(interfacefile::kMissingProjectsText), kHint);
            return false;
        }
        folder = x.folder;
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("ydbx export preparing: ") + QString::fromUtf8(e.what()));
        FPrompter.message(QStringLiteral("连接接口文件失败，不能导入数据！"), QString());
        return false;
    }

    try {
        if (anyRow(FDb, QStringLiteral("select xmmc from xmxx group by xmmc having count(*)>1"))) {
            FPrompter.message(QString::fromUtf8(kDuplicateSingleText), kHint);
            return false;
        }
        // Unit names may repeat across projects but not within one: (1,A),(2,A) passes,
        // (1,A),(1,A) is refused.
        if (anyRow(FDb, QStringLiteral("select xmid,zymc from zyxx group by xmid,zymc having count(*)>1"))) {
            FPrompter.message(QString::fromUtf8(kDuplicateUnitText), kHint);
            return false;
        }

        const QString projects = QDir(folder).filePath(QString::fromLatin1(interfacefile::kProjectsFile));
        const auto document = ConstructionProject::LoadConstructionProject(projects);
        TInterfaceWriter writer(FDb, FPrompter);
        writer.programVersion = programVersion;
        if (now)
            writer.now = now;
        // Only a null text falls back to this PC's id; an empty but non-null one is passed on as
        // it is.
        writer.machineIdText = machineIdText.isNull() ? interfacefile::machineIdOfThisPc() : machineIdText;
        writer.dc_SaveConsProg(document, folder);
        if (pump)
            pump();
        QString error;
        // The folder's documents are packed next: the archive is what reaches the disk.
        if (!interfacefile::saveInterfaceDocument(document, projects, &error, platform::Durability::Scratch))
            throw std::runtime_error(error.toStdString());

        // Read after the writer has run, so the list follows the document as saved.
        const QStringList members = interfacefile::packingList(document->Projectfee());
        if (fault)
            fault("packing");
        const ziplayer::ZipResult packed = interfacefile::packInterfaceFile(target, folder, members);
        // The entry's name stands in when the archive layer gives no message.
        if (!packed.ok())
            throw ArchiveError(packed.message.isEmpty() ? packed.entry : packed.message);
    } catch (const WriterAbort&) {
        // The check has said why.
        return false;
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("ydbx export: ") + QString::fromUtf8(e.what()));
        FPrompter.message(failureText(e), kHint);
        return false;
    } catch (...) {
        FPrompter.message(QString::fromUtf8(kYdbxExportFailedText), kHint);
        return false;
    }
    if (pump)
        pump();
    FPrompter.message(QString::fromUtf8(kYdbxExportedText), kHint);
    return true;
}

} // namespace cost::interchange
