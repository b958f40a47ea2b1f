// The export folder answers first: a folder that does not exist, cannot be
// written or has no room is refused with its cause named, before any seal
// is placed or anything is packed, on the menu road and the layout roads.
#include "tests/exportlayouts/LayoutFixture.h"

#include "export/ExportFolderCheck.h"
#include "export/layouts/LayoutExport.h"
#include "export/layouts/MenuExport.h"
#include "platform/FolderSpace.h"
#include "tests/support/ReadOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>

using namespace layouttest;
using Problem = platform::FolderState::Problem;

namespace {

const QString kNoPermission = QStringLiteral("不能在所选目录中保存投标文件：没有写入权限。");
const QString kNoSpace = QStringLiteral("所选目录所在的磁盘空间不足");

} // namespace

TEST(ExportFolder, ProbeNamesTheCause)
{
    suite::test::ScratchDir scratch;
    const QString file = scratch.file(QStringLiteral("a-file"));
    suite::test::writeFile(file, "x");
    const platform::FolderState fine = platform::probeFolder(scratch.path(), 1 << 20);
    EXPECT_EQ(fine.problem, Problem::None);
    ASSERT_GT(fine.availableBytes, 0);
    EXPECT_TRUE(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    == QStringList{QStringLiteral("a-file")})
        << "the probe file is gone";

    const struct {
        const char* name;
        QString folder;
        int injected;
        qint64 needed;
        Problem want;
    } cases[] = {
        {"no such folder", scratch.file(QStringLiteral("none")), 0, 0, Problem::Missing},
        {"a file, not a folder", file, 0, 0, Problem::Missing},
        {"more than the disk holds", scratch.path(), 0, fine.availableBytes + (qint64(1) << 40), Problem::NoSpace},
        {"permission refused", scratch.path(), EACCES, 0, Problem::NoPermission},
        {"read-only mount", scratch.path(), EROFS, 0, Problem::NoPermission},
        {"disk full while writing", scratch.path(), ENOSPC, 0, Problem::NoSpace},
        {"quota exhausted", scratch.path(), EDQUOT, 0, Problem::NoSpace},
        {"another failure", scratch.path(), EIO, 0, Problem::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::folderfault::failNextProbe(c.injected);
        EXPECT_EQ(platform::probeFolder(c.folder, c.needed).problem, c.want);
    }
    EXPECT_EQ(platform::probeFolder(scratch.path(), 0).problem, Problem::None) << "an injected failure fires once";

    // A folder that really refuses writes (permission bits, or for root
    // the immutable attribute).
    const QString locked = scratch.file(QStringLiteral("read-only"));
    QDir().mkpath(locked);
    suite::test::ReadOnlyFolder readOnly(locked);
    if (readOnly.made()) {
        EXPECT_EQ(platform::probeFolder(locked, 0).problem, Problem::NoPermission);
    }
}

TEST(ExportFolder, MessagesSayWhatToDo)
{
    suite::test::ScratchDir scratch;
    const QString folder = QDir::toNativeSeparators(scratch.path());
    EXPECT_EQ(exportpack::checkExportFolder(scratch.path(), 1 << 20), QString());
    EXPECT_EQ(exportpack::checkExportFolder(scratch.file(QStringLiteral("gone")), 0),
              QStringLiteral("所选的保存目录不存在：%1\r\n请重新选择目录。")
                  .arg(QDir::toNativeSeparators(scratch.file(QStringLiteral("gone")))));
    platform::folderfault::failNextProbe(EACCES);
    EXPECT_EQ(exportpack::checkExportFolder(scratch.path(), 0),
              kNoPermission + QStringLiteral("\r\n目录：%1\r\n请选择其他目录。").arg(folder));
    // Sizes: KB below a megabyte; needed rounded up, available down.
    EXPECT_EQ(exportpack::sizeText(64 << 10, false), QStringLiteral("64 KB"));
    EXPECT_EQ(exportpack::sizeText((64 << 10) + 1, true), QStringLiteral("65 KB"));
    EXPECT_EQ(exportpack::sizeText((3 << 20) / 2, true), QStringLiteral("2 MB"));
    EXPECT_EQ(exportpack::sizeText((3 << 20) / 2, false), QStringLiteral("1 MB"));
    // Too little room: the sizes as they are.
    const qint64 free = platform::probeFolder(scratch.path(), 0).availableBytes;
    const qint64 needed = free + (qint64(3) << 40);
    const QString full = exportpack::checkExportFolder(scratch.path(), needed);
    EXPECT_TRUE(full.startsWith(kNoSpace + QStringLiteral("：导出约需 %1 MB，可用 ").arg((needed + (1 << 20) - 1) >> 20)))
        << full.toStdString();
    EXPECT_TRUE(full.endsWith(QStringLiteral("请清理磁盘或选择其他目录。")));
    // After a failed write: the cause when the folder shows one.
    EXPECT_EQ(exportpack::explainExportFailure(scratch.path(), QStringLiteral("导出失败！")), QStringLiteral("导出失败！"));
    platform::folderfault::failNextProbe(ENOSPC);
    EXPECT_TRUE(exportpack::explainExportFailure(scratch.path(), QStringLiteral("导出失败！")).startsWith(kNoSpace));
}

// What an export needs: the printable copies twice, the package once, or
// twice when encrypted (the plain package stays in the backup folder).
TEST(ExportFolder, BytesNeeded)
{
    suite::test::ScratchDir scratch;
    suite::test::writeFile(scratch.file(QStringLiteral("a.xml")), QByteArray(100, 'a'));
    suite::test::writeFile(scratch.file(QStringLiteral("b.pdf")), QByteArray(1000, 'b'));
    suite::test::writeFile(scratch.file(QStringLiteral("out.pdf")), QByteArray(10000, 'c'));
    auto annex = model::Annex::NewANNEX();
    for (const char* wjm : {"a.xml", "b.pdf", "b.pdf", "missing.pdf"})
        annex->Add()->setWJM(QString::fromLatin1(wjm));
    const QStringList pdfs{scratch.file(QStringLiteral("out.pdf"))};
    EXPECT_EQ(exportpack::exportBytesNeeded(scratch.path(), annex, pdfs, false), 2 * 10000 + 11100);
    EXPECT_EQ(exportpack::exportBytesNeeded(scratch.path(), annex, pdfs, true), 2 * 10000 + 2 * 11100);
    // A PDF the manifest lists counts once in the package.
    EXPECT_EQ(exportpack::exportBytesNeeded(scratch.path(), annex, {scratch.file(QStringLiteral("b.pdf"))}, false),
              2 * 1000 + 1100);
}

// Every road that seals asks the folder before the first seal: a refused
// folder ends the run with its cause and nothing sealed, packed or written.
TEST(ExportFolder, RoadsAskTheFolderBeforeTheySeal)
{
    const struct {
        const char* name;
        const char* layout;
        bool menu;
        int injected;
        QString message;
    } cases[] = {
        {"menu, default layout, no permission", "1", true, EACCES, kNoPermission},
        {"menu, per lot, disk full", "2", true, ENOSPC, kNoSpace},
        {"generate button, default layout, disk full", "1", false, ENOSPC, kNoSpace},
        {"generate button, per part, no permission", "4", false, EROFS, kNoPermission},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tender t;
        t.DBDCLX = QString::fromLatin1(c.layout);
        t.SFQZ = QStringLiteral("1");
        Bid b(t);
        b.generateForLayout();
        b.prompter.queuePath(b.out);
        platform::folderfault::failNextProbe(c.injected);
        if (c.menu) {
            exportroads::ExportRun run = b.run();
            exportroads::actExportExecute(run);
        } else {
            exportroads::TLayoutExporter exporter([&b] { return b.run(); });
            if (t.DBDCLX == QLatin1String("1"))
                exporter.axmdb_Export(b.out);
            else
                exporter.axmfd_Export(b.out);
        }
        const QStringList messages = b.shown().filter(QStringLiteral("message:"));
        ASSERT_EQ(messages.size(), 1) << b.shown().join('\n').toStdString();
        EXPECT_TRUE(messages.front().startsWith(QStringLiteral("message:错误:") + c.message)) << messages.front().toStdString();
        EXPECT_TRUE(b.hooks.calls.filter(QStringLiteral("seal:")).isEmpty()) << b.hooks.calls.join(',').toStdString();
        EXPECT_TRUE(b.tree().isEmpty()) << b.tree().join(',').toStdString();
        EXPECT_FALSE(b.bid.gFileList->xml().contains(QStringLiteral("WJLB=\"4\""))) << "no work copy was listed";
        EXPECT_FALSE(b.bid.isLocked);
    }
}
