// Damaged packages of Orlinde, Quarvel and Zentrow, each written over a
// saved package in place (cp) with a recovery copy beside it that is sound,
// damaged or missing, opened through the drivers that open as the programs
// do. A refused open says its message and leaves package and .bak byte for
// byte; the copy is offered only where it is sound, and Yes opens it.
#include "RecoverySupport.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

using namespace recovery;
using suite::test::ScratchDir;
using suite::test::writeFile;

namespace {

// State of the recovery copy placed beside the package before an open: Sound is the .bak of a good
// save, Damaged a broken package under the .bak name, None no file at all.
enum class Bak { Sound, Damaged, None };
struct Road {
    Bak bak;
    bool yes;   // the recovery question answered
};
// The answer "no" is tried with a sound copy alone, since the question is expected nowhere else.
// With a damaged or absent copy the driver would answer yes, so a wrongly offered recovery shows
// up instead of being declined.
const Road kRoads[] = {{Bak::Sound, false}, {Bak::Sound, true}, {Bak::Damaged, true}, {Bak::None, true}};

std::string nameOf(const Road& r)
{
    return std::string(r.bak == Bak::Sound ? "sound .bak" : r.bak == Bak::Damaged ? "damaged .bak" : "no .bak")
           + (r.yes ? ", yes" : ", no");
}

} // namespace

// Builds one saved package and four damaged variants of it, then opens them along the four roads:
// 16 opens, each in its own folder so that no run sees files left by another.
TEST(DamagedPackages, OrlindeRefusesThemKeepsBothFilesAndRecoversFromASoundBak)
{
    SUITE_REQUIRE_TOOL("cmp");
    SUITE_REQUIRE_TOOL("cp");
    SUITE_REQUIRE_STAGED("samples/sample.egp");
    ScratchDir dir;
    // A saved package and the .bak its save made.
    const QString saved = dir.file(QStringLiteral("saved/tender.egp"));
    QDir().mkpath(QFileInfo(saved).path());
    ASSERT_TRUE(QFile::copy(suite::test::stageDir() + QStringLiteral("/samples/sample.egp"), saved));
    const ToolResult first = orlindeRun({QStringLiteral("save"), saved, QStringLiteral("--work-root"), dir.file("w0")});
    ASSERT_EQ(first.exitCode, 0) << first.out.toStdString();
    const QString savedBak = dir.file(QStringLiteral("saved/tender.bak"));
    // Package and .bak hold the same bytes after the save, so a later match with savedBak also
    // means the package is back to its saved state.
    ASSERT_TRUE(sameBytes(saved, savedBak));

    // The damages: cut short in its download, and file lists that do not read.
    const QString unpacked = dir.file(QStringLiteral("unpacked"));
    ASSERT_TRUE(unpack(saved, unpacked, false));
    const QString manifest = unpacked + QStringLiteral("/filelist.xml");
    // Read before withManifest first overwrites the file; the half-length list below is cut from
    // these original bytes.
    const QByteArray list = suite::test::readFile(manifest);
    struct Damage {
        const char* name;
        QString file;
    };
    // Calls share one unpacked folder and replace the same file list, so a call must pack before
    // the next one writes. Braced initializers run left to right, which keeps that order. EXPECT
    // is used because the lambda returns a value, which the ASSERT macros do not allow.
    const auto withManifest = [&](const char* name, const QByteArray& bytes) {
        writeFile(manifest, bytes);
        const QString out = dir.file(QString::fromLatin1(name) + QStringLiteral(".egp"));
        EXPECT_TRUE(pack(unpacked, out, false)) << name;
        return out;
    };
    const QString cut = dir.file(QStringLiteral("cut.egp"));
    ASSERT_TRUE(cutInHalf(saved, cut));
    const Damage damages[] = {
        {"cut short", cut},
        {"file list cut short", withManifest("list-cut", list.left(list.size() / 2))},
        {"file list not XML", withManifest("list-garbage", QByteArray("PK\x03\x04 not a file list"))},
        {"file list of another root", withManifest("list-root", "<?xml version=\"1.0\"?><FILES><FILE WJM=\"zbxm.xml\" WJLB=\"x\"/></FILES>")},
    };
    const QString damagedBak = dir.file(QStringLiteral("damaged.bak"));
    ASSERT_TRUE(cutInHalf(saved, damagedBak));

    // Counts on across damages, giving road1 to road16. A restart per damage would reuse folders,
    // and QFile::copy fails where the target exists.
    int n = 0;
    for (const Damage& d : damages) {
        for (const Road& r : kRoads) {
            SCOPED_TRACE(std::string(d.name) + ", " + nameOf(r));
            const QString folder = dir.file(QStringLiteral("road%1").arg(++n));
            QDir().mkpath(folder);
            const QString package = folder + QStringLiteral("/tender.egp");
            const QString bak = folder + QStringLiteral("/tender.bak");
            ASSERT_TRUE(QFile::copy(saved, package));
            if (r.bak != Bak::None) {
                ASSERT_TRUE(QFile::copy(r.bak == Bak::Sound ? savedBak : damagedBak, bak));
            }
            // The good package is in place first and the damage then goes over it. QFile::copy
            // does not replace an existing file, hence the separate helper.
            ASSERT_TRUE(copyOver(d.file, package));
            // Taken just before the open, so the check afterwards works alike for a sound and a
            // damaged copy.
            const QString bakBefore = folder + QStringLiteral("/bak.before");
            if (r.bak != Bak::None) {
                ASSERT_TRUE(QFile::copy(bak, bakBefore));
            }

            const ToolResult run = orlindeRun({QStringLiteral("open"), package, QStringLiteral("--answer"),
                                               r.yes ? QStringLiteral("yes") : QStringLiteral("no"),
                                               QStringLiteral("--work-root"), folder + QStringLiteral("/work")});
            const QString said = QString::fromUtf8(run.out);
            const bool offered = said.contains(QStringLiteral("ask [提示]: 打开当前文件错误,是否从备份文件自动恢复？"));
            // Must hold in both directions: a sound copy is offered even when the answer will be
            // no, and a damaged or absent one is not offered though the answer would be yes.
            EXPECT_EQ(offered, r.bak == Bak::Sound) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("error:"))) << said.toStdString();
            if (r.bak == Bak::Sound && r.yes) {
                EXPECT_EQ(run.exitCode, 0) << said.toStdString();
                EXPECT_TRUE(said.contains(QStringLiteral("outcome: opened"))) << said.toStdString();
                // The package held damaged bytes before the run, so equality here shows that the
                // copy was written back over it.
                EXPECT_TRUE(sameBytes(package, savedBak));
            } else {
                // Also the road where the question was asked and answered no: declining ends in
                // the same refusal as having nothing to recover from.
                EXPECT_NE(run.exitCode, 0);
                EXPECT_TRUE(said.contains(
                    QStringLiteral("message [错误]: 招标文件格式错误或已损坏,无法打开,请重新下载后再试")))
                    << said.toStdString();
                EXPECT_TRUE(sameBytes(package, d.file));
            }
            if (r.bak != Bak::None) {
                EXPECT_TRUE(sameBytes(bak, bakBefore));
            } else {
                // A refused open must not leave a .bak made from the damaged package.
                EXPECT_FALSE(QFileInfo::exists(bak));
            }
        }
    }
}

namespace {

// A workbench package whose database sqlite3 changed (or emptied).
QString damagedWorkbenchPackage(const ScratchDir& dir, const QString& good, const char* name, const char* sql)
{
    const QString folder = dir.file(QStringLiteral("unpacked-") + QString::fromLatin1(name));
    EXPECT_TRUE(unpack(good, folder, true));
    QString database;
    // The database is recognised as the file that is not .xml, so its name need not be known here.
    // If there were several, the last one listed would be taken.
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files))
        if (!f.fileName().endsWith(QStringLiteral(".xml")))
            database = f.filePath();
    EXPECT_FALSE(database.isEmpty());
    if (sql) {
        // The exit code catches SQL that no longer fits the schema, such as a DELETE on a table
        // that is gone, which would otherwise leave the package undamaged.
        EXPECT_EQ(runTool(QStringLiteral("sqlite3"), {database, QString::fromLatin1(sql)}).exitCode, 0) << name;
    } else {
        writeFile(database, QByteArray());
    }
    // The name ends in that of the good package, so both editions can use one damage name: "bak-"
    // gives bak-saved.tkzj and bak-saved.vel.
    const QString out = dir.file(QString::fromLatin1(name) + QFileInfo(good).fileName());
    EXPECT_TRUE(pack(folder, out, true));
    return out;
}

} // namespace

// Runs five database damages along the four roads for both editions, 20 opens each. Unlike the
// test above, it compares the full sequence of questions and messages, so an extra, missing or
// reordered one fails.
TEST(DamagedPackages, QuarvelAndZentrowRefuseThemKeepBothFilesAndRecoverFromASoundBak)
{
    SUITE_REQUIRE_TOOL("cmp");
    SUITE_REQUIRE_TOOL("cp");
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    ASSERT_EQ(runTool(QStringLiteral(QUARVEL_RUN), {QStringLiteral("sample"), dir.path()}).exitCode, 0);
    struct Damage {
        const char* name;
        const char* sql;        // on the package's database; null: a 0-byte database
        const char* refusal;    // said first; null: the damaged-file message after the question
    };
    // The first two are refused with a message of their own, the other three with the general one.
    // The last points one schema entry at the root page of another, so two entries claim the same
    // pages while the file can still be opened as a database.
    const Damage damages[] = {
        {"section rows emptied", "DELETE FROM ZT_BDXX;", "标段信息有误，只能有一个标段信息！"},
        {"unit table with other columns", "DROP TABLE ZT_ZYXX; CREATE TABLE ZT_ZYXX (A TEXT);", "重置树目录异常！"},
        {"dropped table", "DROP TABLE M_HLB;", nullptr},
        {"0-byte database", nullptr, nullptr},
        {"integrity check fails",
         "PRAGMA writable_schema=ON; UPDATE sqlite_master SET rootpage="
         "(SELECT rootpage FROM sqlite_master WHERE name='ZT_QTXX_ZYID') WHERE name='ZT_FBFXQD_ZYID';",
         nullptr},
    };
    const QString kQuestion = QStringLiteral("ask: 打开当前文件错误,是否由备份文件自动恢复");
    const QString kDamaged = QStringLiteral("message: 招标文件格式错误或已损坏,无法打开!");
    for (const bool zentrow : {false, true}) {
        const QString ext = zentrow ? QStringLiteral(".vel") : QStringLiteral(".tkzj");
        // A saved package: opened (which makes its .bak) and saved again.
        const QString saved = dir.file(QStringLiteral("saved") + ext);
        // Both editions start from the same sample; for Zentrow it is merely copied under the .vel
        // name.
        ASSERT_TRUE(QFile::copy(dir.file(QStringLiteral("a.tkzj")), saved));
        const ToolResult save = workbenchRun({QStringLiteral("save"), saved}, zentrow);
        ASSERT_EQ(save.exitCode, 0) << save.out.toStdString();
        const QString savedBak = dir.file(QStringLiteral("saved.bak"));
        ASSERT_TRUE(QFileInfo(savedBak).isFile());
        // This copy is a normally packed package around a 0-byte database, so judging it damaged
        // takes a look at the database, not just at the archive.
        const QString damagedBak = damagedWorkbenchPackage(dir, saved, "bak-", nullptr);

        // Restarts for the second edition without a clash, because the folder name carries the
        // extension: road.tkzj1, then road.vel1.
        int n = 0;
        for (const Damage& d : damages) {
            const QString damaged = damagedWorkbenchPackage(dir, saved, d.name, d.sql);
            for (const Road& r : kRoads) {
                SCOPED_TRACE(std::string(zentrow ? "Zentrow, " : "Quarvel, ") + d.name + ", " + nameOf(r));
                const QString folder = dir.file(QStringLiteral("road%1%2").arg(ext).arg(++n));
                QDir().mkpath(folder);
                const QString package = folder + QStringLiteral("/project") + ext;
                const QString bak = folder + QStringLiteral("/project.bak");
                ASSERT_TRUE(QFile::copy(saved, package));
                if (r.bak != Bak::None) {
                    ASSERT_TRUE(QFile::copy(r.bak == Bak::Sound ? savedBak : damagedBak, bak));
                }
                ASSERT_TRUE(copyOver(damaged, package));
                const QString bakBefore = folder + QStringLiteral("/bak.before");
                if (r.bak != Bak::None) {
                    ASSERT_TRUE(QFile::copy(bak, bakBefore));
                }

                const ToolResult run = workbenchRun(
                    {QStringLiteral("open"), package, QStringLiteral("--answer"), r.yes ? QStringLiteral("yes") : QStringLiteral("no")},
                    zentrow);
                const QString said = QString::fromUtf8(run.out);
                QStringList lines = said.split(QLatin1Char('\n'));
                // Drops the driver's other output, so the comparison below depends on the
                // questions and messages and their order alone.
                lines = lines.filter(QRegularExpression(QStringLiteral("^(ask|message): ")));
                // For "dropped table" with a sound copy, yes expects the question alone and no
                // expects the question, then the damaged-file message. For "section rows emptied",
                // the refusal comes first and the damaged-file message stays out on every road.
                QStringList expected;
                if (d.refusal)
                    expected << QStringLiteral("message: ") + QString::fromUtf8(d.refusal);
                if (r.bak == Bak::Sound)
                    expected << kQuestion;
                if (!d.refusal && !(r.bak == Bak::Sound && r.yes))
                    expected << kDamaged;
                EXPECT_EQ(lines, expected) << said.toStdString();
                if (r.bak == Bak::Sound && r.yes) {
                    // Recovered: the package is its copy again, and opens.
                    EXPECT_EQ(run.exitCode, 0) << said.toStdString();
                    EXPECT_TRUE(said.contains(QStringLiteral("城南学校改扩建工程 [1]"))) << said.toStdString();
                    EXPECT_TRUE(sameBytes(package, savedBak));
                } else {
                    EXPECT_EQ(run.exitCode, 1) << said.toStdString();
                    // Stops at the bracket, so the project must not be listed with any count,
                    // whereas the recovered road asks for exactly [1].
                    EXPECT_FALSE(said.contains(QStringLiteral("城南学校改扩建工程 [")));
                    EXPECT_TRUE(sameBytes(package, damaged));
                }
                if (r.bak != Bak::None) {
                    EXPECT_TRUE(sameBytes(bak, bakBefore));
                } else {
                    EXPECT_FALSE(QFileInfo::exists(bak));
                }
            }
        }
        // saved.tkzj and saved.vel share the name saved.bak. Left in place, the first edition's
        // copy would satisfy the isFile check for the second, even if that one had made none.
        QFile::remove(savedBak);
    }
}
