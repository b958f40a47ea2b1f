/*
 * Shared helpers over the bid's manifest, and the moves that put a finished bid file in its place.
 * Entries are told apart by kind, the number in WJLB, and found on disk through the stored name in
 * WJM. Digests are brought up to date before packing. The placing works on names alone: it parks
 * the new package in the backup folder, moves the bid file, then gives the backup its final name.
 */
#include "export/ExportBid.h"

#include "export/EncRouteSupport.h"

#include "common/ClientHelpers.h"
#include "common/log4me.h"
#include "model/AnnexRules.h"
#include "model/ProjectUpkeep.h"
#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


namespace exportpack {

int kindOf(const model::Annex::IXMLFILE_& entry)
{
    // An absent, blank or non-numeric WJLB fails toInt, and -1 matches none of the real kinds the
    // callers test for.
    bool ok = false;
    const int kind = entry->findAttribute(QStringLiteral("WJLB")).value_or(QString()).trimmed().toInt(&ok);
    return ok ? kind : -1;
}

QString entryAttr(const model::Annex::IXMLFILE_& entry, const char* name)
{
    return entry->findAttribute(QString::fromLatin1(name)).value_or(QString());
}

int removeEntries(const model::Annex::IXMLANNEX& fileList, const std::function<bool(int)>& kind)
{
    int removed = 0;
    if (!fileList)
        return 0;
    // Delete(i) shifts the later entries down, so a forward walk over kinds 55, 55, 60 would skip
    // the second 55.
    for (int i = fileList->Count() - 1; i >= 0; --i) {
        if (kind(kindOf(fileList->Item(i)))) {
            fileList->Delete(i);
            ++removed;
        }
    }
    return removed;
}

QString workPath(const ExportBid& bid, const QString& wjm)
{
    return model::Annex::workFile(bid.workDir, wjm);
}

QString upperMd5(const QString& file)
{
    return encpack::upperFileMd5(file);
}

void refreshEntryDigests(const model::Annex::IXMLANNEX& fileList, const QString& workDir,
                         const QString& projectXmlFile)
{
    QStringList files;
    // Grows in step with files, so digests[i] further down belongs to entries[i]; skipped entries
    // must be left out of both.
    std::vector<model::Annex::IXMLFILE_> entries;
    for (int i = 0; fileList && i < fileList->Count(); ++i) {
        const auto e = fileList->Item(i);
        QString file;
        // The kind-1 entry is hashed again even when it has a digest, because the project file
        // changes with each save; other entries are hashed only while QMSJ is empty.
        if (kindOf(e) == 1)
            file = projectXmlFile;
        else if (entryAttr(e, "QMSJ").isEmpty())
            file = model::Annex::workFile(workDir, entryAttr(e, "WJM"));
        if (file.isEmpty() || !QFileInfo(file).isFile())
            continue;
        files << file;
        entries.push_back(e);
    }
    const auto digests = model::Annex::fileDigests(files);
    for (size_t i = 0; i < entries.size(); ++i)
        if (digests[i])
            entries[i]->setQMSJ(*digests[i]);
}

bool placeNewBidFile(const QString& newFile, const QString& bidFile, const QString& newPackage,
                     const QString& backupPackage, QString* error)
{
    // Stays empty until a package is parked, and fail() skips empty names.
    QString backupTemp;
    auto fail = [&](const QString& reason) {
        for (const QString& f : {newFile, newPackage, backupTemp})
            if (!f.isEmpty())
                QFile::remove(f);
        if (error)
            *error = reason;
        return false;
    };
    QString reason;
    if (!newPackage.isEmpty()) {
        const QString backupDir = QFileInfo(backupPackage).path();
        if (!QDir().mkpath(backupDir))
            return fail(QStringLiteral("不能创建目录：%1").arg(QDir::toNativeSeparators(backupDir)));
        do
            backupTemp = backupDir + QLatin1Char('/') + ClientHelpers::NewGuidStr2() + QLatin1Char('.')
                + QFileInfo(backupPackage).suffix();
        while (QFileInfo::exists(backupTemp));
        if (!platform::moveFile(newPackage, backupTemp, &reason)) {
            // Nothing was parked, so fail() has only newFile and newPackage to remove.
            backupTemp.clear();
            return fail(QStringLiteral("不能移动文件到 %1：%2").arg(QDir::toNativeSeparators(backupDir), reason));
        }
    }
    // The turning point: a failure here also removes the parked package, while a later failure is
    // only logged and the result stays true.
    if (!platform::moveFile(newFile, bidFile, &reason))
        return fail(QStringLiteral("不能写入 %1：%2").arg(QDir::toNativeSeparators(bidFile), reason));
    // The new bid file stands; only its backup copy can still miss.
    if (!backupTemp.isEmpty() && !platform::moveFile(backupTemp, backupPackage, &reason)) {
        QFile::remove(backupTemp);
        log4me::LogInfo(QStringLiteral("backup %1 not written: %2").arg(backupPackage, reason));
    }
    return true;
}

} // namespace exportpack
