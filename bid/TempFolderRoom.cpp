#include "bid/TempFolderRoom.h"

#include "common/log4me.h"
#include "common/zip/ZipArchive.h"
#include "platform/FolderSpace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace opensave {

namespace {

// The product tables' file takes a few 64 KB pages per table before any row.
constexpr qint64 kMargin = 1 << 20;

// In tenths of a megabyte: what is needed rounded up, what is free down,
// so the two never read the same when one falls short.
QString megabytes(qint64 bytes, bool up)
{
    const qint64 mib = 1 << 20;
    const qint64 tenths = up ? (bytes * 10 + mib - 1) / mib : bytes * 10 / mib;
    return QString::number(double(tenths) / 10.0, 'f', 1);
}

// The folder itself, or the nearest one above it that exists yet.
QString existingFolder(const QString& folder)
{
    QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo(f).isDir()) {
        const QString up = QFileInfo(f).path();
        if (up == f)
            break;
        f = up;
    }
    return f;
}

bool sameDisk(const QString& a, const QString& b)
{
    struct stat sa, sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
           && sa.st_dev == sb.st_dev;
}

} // namespace

qint64 openRoomMargin()
{
    return kMargin;
}

qint64 openRoomNeeded(const QString& package)
{
    quint64 inflated = 0;
    if (!ziplayer::inflatedSize(package, &inflated).ok())
        inflated = quint64(qMax<qint64>(0, QFileInfo(package).size()));   // the extraction says what is wrong
    return 2 * qint64(inflated) + kMargin;
}

QString tempFolderShortage(const QString& workRoot, qint64 neededBytes)
{
    const QString work = existingFolder(workRoot);
    QStringList folders{work};
    const QString sqliteTemp = existingFolder(QDir::tempPath());
    if (!sameDisk(work, sqliteTemp))
        folders << sqliteTemp;
    for (const QString& folder : folders) {
        const platform::FolderState s = platform::probeFolder(folder, neededBytes);
        if (s.problem != platform::FolderState::Problem::NoSpace)
            continue;
        log4me::LogInfo(QStringLiteral("temp folder full: %1: %2 (free %3, needed %4)")
                            .arg(folder, s.detail)
                            .arg(s.availableBytes)
                            .arg(neededBytes));
        // The work root is what the bidder can find and clean.
        return tempFolderFullText(folder == work ? workRoot : folder, neededBytes, s.availableBytes);
    }
    return {};
}

QString tempFolderFullText(const QString& folder, qint64 neededBytes, qint64 availableBytes)
{
    const QString shown = QDir::toNativeSeparators(QDir::cleanPath(folder));
    if (neededBytes >= 0 && availableBytes >= 0)
        return QStringLiteral("临时文件夹所在的磁盘空间不足，不能打开招标文件：约需 %1 MB，可用 %2 MB。\r\n"
                              "临时文件夹：%3\r\n请清理该磁盘后再打开招标文件。")
            .arg(megabytes(neededBytes, true), megabytes(availableBytes, false), shown);
    return QStringLiteral("临时文件夹所在的磁盘空间不足，不能打开招标文件。\r\n临时文件夹：%1\r\n"
                          "请清理该磁盘后再打开招标文件。")
        .arg(shown);
}

bool failedForWantOfRoom(const QString& systemText, const QString& workRoot)
{
    const QString lower = systemText.toLower();
    for (const char* phrase : {"no space left", "disk is full", "disk full", "quota exceeded"})
        if (lower.contains(QLatin1String(phrase)))
            return true;
    return platform::probeFolder(existingFolder(workRoot), kMargin).problem == platform::FolderState::Problem::NoSpace;
}

} // namespace opensave
