/*
 * Works out how much room an export takes, asks the platform layer whether a folder can hold it,
 * and turns the answer into a message for the bidder. The check before a run passes the real need,
 * so the message can give figures. The one after a failed write probes with a fixed megabyte and
 * gives only the cause. An empty message means the folder is fit.
 */
#include "export/ExportFolderCheck.h"

#include "common/log4me.h"
#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "platform/FolderSpace.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace exportpack {

namespace {

using Problem = platform::FolderState::Problem;

QString messageOf(const QString& folder, const platform::FolderState& s, qint64 needed)
{
    const QString shown = QDir::toNativeSeparators(folder);
    switch (s.problem) {
    case Problem::None:
        return {};
    case Problem::Missing:
        return QStringLiteral("所选的保存目录不存在：%1\r\n请重新选择目录。").arg(shown);
    case Problem::NoPermission:
        return QStringLiteral("不能在所选目录中保存投标文件：没有写入权限。\r\n目录：%1\r\n请选择其他目录。")
            .arg(shown);
    case Problem::NoSpace:
        // Figures appear only when both are known: explainExportFailure passes 0 for the need, and
        // a negative availableBytes is not shown.
        if (needed > 0 && s.availableBytes >= 0)
            return QStringLiteral("所选目录所在的磁盘空间不足：导出约需 %1，可用 %2。\r\n目录：%3\r\n"
                                  "请清理磁盘或选择其他目录。")
                .arg(sizeText(needed, true), sizeText(s.availableBytes, false), shown);
        return QStringLiteral("所选目录所在的磁盘空间不足。\r\n目录：%1\r\n请清理磁盘或选择其他目录。").arg(shown);
    case Problem::Other:
        break;
    }
    return QStringLiteral("不能在所选目录中保存投标文件。\r\n目录：%1\r\n请选择其他目录。").arg(shown);
}

qint64 sizeOf(const QString& file)
{
    const QFileInfo info(file);
    // A missing file or a directory adds nothing to the estimate.
    return info.isFile() ? info.size() : 0;
}

} // namespace

// What the export needs and what the disk has never read alike ("需 1 MB，
// 可用 1 MB" for 64 KB free).
QString sizeText(qint64 bytes, bool up)
{
    // The unit follows the size before rounding: 1,572,864 bytes read 2 MB rounded up and 1 MB
    // rounded down, while 1,048,575 rounded up reads 1024 KB.
    const qint64 unit = bytes < (1 << 20) ? (1 << 10) : (1 << 20);
    const qint64 n = up ? (bytes + unit - 1) / unit : bytes / unit;
    return QString::number(n) + (unit == (1 << 10) ? QStringLiteral(" KB") : QStringLiteral(" MB"));
}

qint64 exportBytesNeeded(const QString& workDir, const model::Annex::IXMLANNEX& fileList, const QStringList& pdfFiles,
                         bool encrypts)
{
    QSet<QString> counted;
    qint64 package = 0;
    for (int i = 0; fileList && i < fileList->Count(); ++i) {
        const QString stored = xmlbind::attributeText(fileList->Item(i), "WJM");
        const QString file = stored.trimmed().isEmpty() ? QString() : xmlbind::resolveStoredPath(workDir, stored);
        // Two entries that resolve to the same path count once.
        if (!file.isEmpty() && !counted.contains(file)) {
            counted.insert(file);
            package += sizeOf(file);
        }
    }
    qint64 printable = 0;
    for (const QString& pdf : pdfFiles) {
        printable += sizeOf(pdf);
        // A PDF the manifest already lists is in the package sum; the match is on the path text,
        // as resolveStoredPath returns it.
        if (!counted.contains(pdf))
            package += sizeOf(pdf);
    }
    // With 10 MB of listed PDFs and 30 MB of other files the package is 40 MB: 20 + 40 = 60 MB
    // plain, 20 + 80 = 100 MB encrypted.
    return 2 * printable + (encrypts ? 2 : 1) * package;
}

QString checkExportFolder(const QString& folder, qint64 neededBytes)
{
    const platform::FolderState s = platform::probeFolder(folder, neededBytes);
    if (s.problem != Problem::None)
        log4me::LogInfo(QStringLiteral("export folder refused: ") + folder + QStringLiteral(": ") + s.detail
                        + QStringLiteral(" (free ") + QString::number(s.availableBytes) + QStringLiteral(", needed ")
                        + QString::number(neededBytes) + QLatin1Char(')'));
    return messageOf(folder, s, neededBytes);
}

QString explainExportFailure(const QString& folder, const QString& fallback)
{
    // Whatever the run still needed, a folder without room for one more
    // megabyte is full.
    const platform::FolderState s = platform::probeFolder(folder, 1 << 20);
    if (s.problem == Problem::None)
        return fallback;
    log4me::LogInfo(QStringLiteral("export failed in ") + folder + QStringLiteral(": ") + s.detail);
    // The 0 keeps the figures out of the message, since the probed megabyte is not what the export
    // needed.
    return messageOf(folder, s, 0);
}

} // namespace exportpack
