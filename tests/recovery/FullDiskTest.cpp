// Saves, opens and starts on a nearly full disk: a small tmpfs of the
// test's own, its free room swept in 4 KB steps. Whatever the room, no
// program aborts; a save that says it failed leaves the package and its
// .bak as they were, and one that says it saved leaves a package that
// opens; Orlinde on a full temp folder starts, says so and where, and
// opens nothing that cannot work.
#include "RecoverySupport.h"
#include "SmallDisk.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace recovery;
using suite::test::readFile;
using suite::test::ScratchDir;

namespace {

// The tests need the small disk. A machine may not let a test mount one
// (a container without the right to make a mount namespace): the test then
// says why it cannot run there, as the tests that need a second user do.
#define REQUIRE_SMALL_DISK()                                                     \
    do {                                                                         \
        QString why;                                                             \
        if (!SmallDisk::available(&why))                                         \
            GTEST_SKIP() << why.toStdString();                                   \
    } while (0)

constexpr int kStepKb = 4;

QString textOf(const QString& file)
{
    return QString::fromUtf8(readFile(file));
}

// The loop of a save sweep inside the small disk: for every step the disk
// starts empty, takes the saved package and its .bak, and the driver
// ($SAVE, its arguments after the package) fills it to the step's room
// before it saves; output, exit code, package and .bak go to $OUT.
const char* kSaveSweep = R"(
for kb in $(seq 0 $STEP $LAST); do
  rm -rf "$D"/* "$D"/.filler
  mkdir -p "$D/tmp" "$D/home"
  cp "$PACKAGE" "$D/home/$NAME"; cp "$BAK" "$D/home/$BAKNAME"
  TMPDIR="$D/tmp" $SAVE "$D/home/$NAME" --leave-free-in "$D" --leave-free-kb $kb $EXTRA > "$OUT/$kb.out" 2>"$OUT/$kb.err"
  echo $? > "$OUT/$kb.rc"
  cp "$D/home/$NAME" "$OUT/$kb.package"; cp "$D/home/$BAKNAME" "$OUT/$kb.bak"
done
)";

struct SweepStep {
    int kb = 0;
    int rc = -1;
    QString out;
    QString package;
    QString bak;
};

std::vector<SweepStep> sweepSaves(const ScratchDir& dir, const QProcessEnvironment& vars, int lastKb)
{
    const QString mount = dir.file(QStringLiteral("disk"));
    const QString out = dir.file(QStringLiteral("out"));
    QDir().mkpath(mount);
    QDir().mkpath(out);
    QProcessEnvironment env = vars;
    env.insert(QStringLiteral("OUT"), out);
    env.insert(QStringLiteral("STEP"), QString::number(kStepKb));
    env.insert(QStringLiteral("LAST"), QString::number(lastKb));
    const ToolResult r = SmallDisk::run(mount, 4096, QString::fromLatin1(kSaveSweep), env, 600000);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    std::vector<SweepStep> steps;
    for (int kb = 0; kb <= lastKb; kb += kStepKb) {
        const QString base = out + QLatin1Char('/') + QString::number(kb);
        SweepStep s;
        s.kb = kb;
        s.rc = textOf(base + QStringLiteral(".rc")).trimmed().toInt();
        s.out = textOf(base + QStringLiteral(".out")) + textOf(base + QStringLiteral(".err"));
        s.package = base + QStringLiteral(".package");
        s.bak = base + QStringLiteral(".bak");
        steps.push_back(s);
    }
    return steps;
}

} // namespace

TEST(FullDisk, OrlindeSaveFailsWithBothFilesAsTheyWereOrSavesAPackageThatOpens)
{
    REQUIRE_SMALL_DISK();
    SUITE_REQUIRE_TOOL("cmp");
    SUITE_REQUIRE_STAGED("samples/sample.egp");
    ScratchDir dir;
    // A package the bidder saved once, and its .bak.
    const QString saved = dir.file(QStringLiteral("saved/tender.egp"));
    QDir().mkpath(QFileInfo(saved).path());
    ASSERT_TRUE(QFile::copy(suite::test::stageDir() + QStringLiteral("/samples/sample.egp"), saved));
    ASSERT_EQ(orlindeRun({QStringLiteral("save"), saved, QStringLiteral("--work-root"), dir.file("w")}).exitCode, 0);
    const QString savedBak = dir.file(QStringLiteral("saved/tender.bak"));

    QProcessEnvironment vars;
    vars.insert(QStringLiteral("PACKAGE"), saved);
    vars.insert(QStringLiteral("BAK"), savedBak);
    vars.insert(QStringLiteral("NAME"), QStringLiteral("tender.egp"));
    vars.insert(QStringLiteral("BAKNAME"), QStringLiteral("tender.bak"));
    vars.insert(QStringLiteral("SAVE"), QStringLiteral(OPENSAVE_RUN_EXE " save"));
    vars.insert(QStringLiteral("EXTRA"), QStringLiteral("--default no"));
    // The whole save fits in about four times the package.
    const int lastKb = int(4 * QFileInfo(saved).size() / 1024 / kStepKb * kStepKb) + 8 * kStepKb;
    int failed = 0, savedSteps = 0;
    for (const SweepStep& s : sweepSaves(dir, vars, lastKb)) {
        SCOPED_TRACE(QStringLiteral("%1 KB free").arg(s.kb).toStdString());
        EXPECT_TRUE(s.rc == 0 || s.rc == 1) << s.rc << " " << s.out.toStdString();   // never an abort
        EXPECT_FALSE(s.out.contains(QStringLiteral("error:"))) << s.out.toStdString();
        if (s.out.contains(QStringLiteral("save: 保存内容:成功"))) {
            ++savedSteps;
            EXPECT_TRUE(sameBytes(s.package, s.bak));
            const ToolResult reopen = orlindeRun({QStringLiteral("open"), s.package, QStringLiteral("--work-root"),
                                                  dir.file(QStringLiteral("reopen%1").arg(s.kb))});
            EXPECT_TRUE(reopen.out.contains("outcome: opened")) << reopen.out.toStdString();
        } else {
            ++failed;
            EXPECT_TRUE(s.out.contains(QStringLiteral("save: 保存内容:失败！"))) << s.out.toStdString();
            EXPECT_TRUE(s.out.contains(QStringLiteral("磁盘空间不足"))) << s.out.toStdString();
            EXPECT_TRUE(sameBytes(s.package, saved));
            EXPECT_TRUE(sameBytes(s.bak, savedBak));
        }
    }
    // The sweep went from a disk too full to one with room.
    EXPECT_GT(failed, 0);
    EXPECT_GT(savedSteps, 0);
}

namespace {

void sweepWorkbenchSave(bool zentrow)
{
    SUITE_REQUIRE_TOOL("cmp");
    ScratchDir dir;
    ASSERT_EQ(runTool(QStringLiteral(QUARVEL_RUN), {QStringLiteral("sample"), dir.path()}).exitCode, 0);
    const QString ext = zentrow ? QStringLiteral(".vel") : QStringLiteral(".tkzj");
    // A package saved once; its open makes its .bak of the same bytes.
    const QString saved = dir.file(QStringLiteral("saved/project") + ext);
    QDir().mkpath(QFileInfo(saved).path());
    ASSERT_TRUE(QFile::copy(dir.file(QStringLiteral("a.tkzj")), saved));
    ASSERT_EQ(workbenchRun({QStringLiteral("save"), saved}, zentrow).exitCode, 0);
    ASSERT_TRUE(QFile::copy(saved, dir.file(QStringLiteral("saved/project.bak.planted"))));
    const QString plantedBak = dir.file(QStringLiteral("saved/project.bak.planted"));

    QProcessEnvironment vars;
    vars.insert(QStringLiteral("PACKAGE"), saved);
    vars.insert(QStringLiteral("BAK"), plantedBak);
    vars.insert(QStringLiteral("NAME"), QStringLiteral("project") + ext);
    vars.insert(QStringLiteral("BAKNAME"), QStringLiteral("project.bak"));
    vars.insert(QStringLiteral("SAVE"), QStringLiteral(QUARVEL_RUN " save"));
    vars.insert(QStringLiteral("EXTRA"), zentrow ? QStringLiteral("--edition zentrow") : QString());
    const int lastKb = int(3 * QFileInfo(saved).size() / 1024 / kStepKb * kStepKb) + 8 * kStepKb;
    int failed = 0, savedSteps = 0;
    for (const SweepStep& s : sweepSaves(dir, vars, lastKb)) {
        SCOPED_TRACE(QStringLiteral("%1 KB free").arg(s.kb).toStdString());
        EXPECT_TRUE(s.rc == 0 || s.rc == 1) << s.rc << " " << s.out.toStdString();   // never an abort
        if (s.out.contains(QStringLiteral("message: 保存成功！"))) {
            ++savedSteps;
            EXPECT_EQ(s.rc, 0);
            const QString copy = dir.file(QStringLiteral("reopen%1").arg(s.kb) + ext);
            ASSERT_TRUE(QFile::copy(s.package, copy));
            const ToolResult reopen = workbenchRun({QStringLiteral("open"), copy}, zentrow);
            EXPECT_TRUE(reopen.out.contains("城南学校改扩建工程 [1]")) << reopen.out.toStdString();
        } else {
            ++failed;
            EXPECT_TRUE(s.out.contains(QStringLiteral("message: 保存文件出错！"))) << s.out.toStdString();
            EXPECT_TRUE(s.out.contains(QStringLiteral("磁盘空间不足"))) << s.out.toStdString();
            EXPECT_TRUE(sameBytes(s.package, saved));
            EXPECT_TRUE(sameBytes(s.bak, saved));
        }
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(savedSteps, 0);
}

} // namespace

TEST(FullDisk, QuarvelSaveFailsWithBothFilesAsTheyWereOrSavesAPackageThatOpens)
{
    REQUIRE_SMALL_DISK();
    sweepWorkbenchSave(false);
}

TEST(FullDisk, ZentrowSaveFailsWithBothFilesAsTheyWereOrSavesAPackageThatOpens)
{
    REQUIRE_SMALL_DISK();
    sweepWorkbenchSave(true);
}

// The open with its temp folder on the small disk. With the question for
// room first, a tender that cannot fit is refused at once with the room it
// needs; without it (the driver's switch), every later step that runs out
// of room says so the same way: never an abort, never the database's or
// the system's words, the package never touched.
TEST(FullDisk, OrlindeOpenOnAFullTempFolderSaysSoAndNeverAborts)
{
    REQUIRE_SMALL_DISK();
    SUITE_REQUIRE_TOOL("cmp");
    SUITE_REQUIRE_STAGED("samples/sample.egp");
    ScratchDir dir;
    const QString package = dir.file(QStringLiteral("tender.egp"));
    ASSERT_TRUE(QFile::copy(suite::test::stageDir() + QStringLiteral("/samples/sample.egp"), package));
    ASSERT_TRUE(QFile::copy(package, dir.file(QStringLiteral("tender.bak"))));
    const QString mount = dir.file(QStringLiteral("disk"));
    const QString out = dir.file(QStringLiteral("out"));
    QDir().mkpath(mount);
    QDir().mkpath(out);
    QProcessEnvironment vars;
    vars.insert(QStringLiteral("OUT"), out);
    vars.insert(QStringLiteral("RUN"), QStringLiteral(OPENSAVE_RUN_EXE));
    vars.insert(QStringLiteral("PACKAGE"), package);
    // The sample opens in some 600 KB; the room question asks twice that.
    const int lastKb = 720;
    vars.insert(QStringLiteral("LAST"), QString::number(lastKb));
    vars.insert(QStringLiteral("STEP"), QString::number(kStepKb));
    const char* script = R"(
for check in off on; do
  for kb in $(seq 0 $STEP $LAST); do
    rm -rf "$D"/* "$D"/.filler
    mkdir -p "$D/tmp"
    TMPDIR="$D/tmp" "$RUN" open "$PACKAGE" --room-check $check --default no \
      --leave-free-in "$D" --leave-free-kb $kb --leave-free-at open > "$OUT/$check-$kb.out" 2>&1
    echo $? > "$OUT/$check-$kb.rc"
  done
done
)";
    const ToolResult r = SmallDisk::run(mount, 4096, QString::fromLatin1(script), vars, 600000);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString packageBefore = dir.file(QStringLiteral("before.egp"));
    ASSERT_TRUE(QFile::copy(package, packageBefore));
    for (const QString& check : {QStringLiteral("off"), QStringLiteral("on")}) {
        int opened = 0, refused = 0;
        for (int kb = 0; kb <= lastKb; kb += kStepKb) {
            SCOPED_TRACE(QStringLiteral("room question %1, %2 KB free").arg(check).arg(kb).toStdString());
            const QString base = out + QLatin1Char('/') + check + QLatin1Char('-') + QString::number(kb);
            const int rc = textOf(base + QStringLiteral(".rc")).trimmed().toInt();
            const QString said = textOf(base + QStringLiteral(".out"));
            EXPECT_TRUE(rc == 0 || rc == 1) << rc << " " << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("error:"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("数据库错误"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("No space"))) << said.toStdString();
            if (said.contains(QStringLiteral("outcome: opened"))) {
                ++opened;
            } else {
                ++refused;
                EXPECT_TRUE(said.contains(QStringLiteral("临时文件夹所在的磁盘空间不足，不能打开招标文件")))
                    << said.toStdString();
                EXPECT_TRUE(said.contains(QStringLiteral("临时文件夹：") + mount + QStringLiteral("/tmp/orlinde-")))
                    << said.toStdString();
                if (check == QLatin1String("on") && kb > 0) {
                    EXPECT_TRUE(said.contains(QStringLiteral("约需 "))) << said.toStdString();
                }
            }
        }
        EXPECT_GT(refused, 0);
        if (check == QLatin1String("off")) {
            EXPECT_GT(opened, 0);
        } else {
            EXPECT_EQ(opened, 0);   // all below the room it asks for
        }
    }
    EXPECT_TRUE(sameBytes(package, packageBefore));
}

// The staged Orlinde started with the sample while its temp folder is on
// the small disk: it starts and stays up, says the temp folder is full and
// where it is, and opens nothing; with room it shows the tender.
TEST(FullDisk, OrlindeStartsOnAFullTempFolderSaysWhereAndOpensNothing)
{
    REQUIRE_SMALL_DISK();
    SUITE_REQUIRE_STAGED("samples/sample.egp");
    ScratchDir dir;
    const QString package = dir.file(QStringLiteral("tender.egp"));
    ASSERT_TRUE(QFile::copy(suite::test::stageDir() + QStringLiteral("/samples/sample.egp"), package));
    const char* script = R"(
mkdir -p "$D/tmp"
avail=$(df -B1 --output=avail "$D" | tail -1)
n=$((avail - FREE_KB * 1024))
[ $n -gt 0 ] && head -c $n /dev/zero > "$D/.filler"
export TMPDIR="$D/tmp"
exec "$ORLINDE" "$PACKAGE"
)";
    struct Run {
        int kb;
        std::unique_ptr<QProcess> process;
        QByteArray err;
        bool done = false;
        bool ended = false;   // asked once to end, as a user closes it
    };
    // From no room at all past what the start itself writes; then ample room.
    std::vector<int> rooms;
    for (int kb = 0; kb <= 128; kb += kStepKb)
        rooms.push_back(kb);
    rooms.push_back(4 * 1024);
    std::vector<Run> runs;
    for (const int kb : rooms)
        runs.push_back(Run{kb, nullptr, {}, false, false});
    const auto start = [&](Run& run) {
        const QString home = dir.file(QStringLiteral("run%1").arg(run.kb));
        for (const char* sub : {"disk", "run", "config", "cache"})
            QDir().mkpath(home + QLatin1Char('/') + QLatin1String(sub));
        QFile::setPermissions(home + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("ORLINDE_PROMPTER"), QStringLiteral("stderr"));
        env.insert(QStringLiteral("ORLINDE_PROMPT_ANSWER"), QStringLiteral("no"));
        env.insert(QStringLiteral("ORLINDE_TRACE"), QStringLiteral("1"));
        env.insert(QStringLiteral("ORLINDE_OFFICE_PROBE"), QStringLiteral("off"));
        env.insert(QStringLiteral("ORLINDE_SOFFICE"), home + QStringLiteral("/no-soffice"));
        env.insert(QStringLiteral("ORLINDE"), QStringLiteral(ORLINDE_EXE));
        // The web engine's own sandbox cannot run as root in the namespace.
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        env.insert(QStringLiteral("PACKAGE"), package);
        env.insert(QStringLiteral("FREE_KB"), QString::number(run.kb));
        // A sized disk: the sample needs some 600 KB to open.
        const int size = run.kb < 1024 ? 1024 : 8 * 1024;
        run.process = std::make_unique<QProcess>();
        run.process->setProcessEnvironment(env);
        run.process->start(QStringLiteral("unshare"),
                           SmallDisk::command(home + QStringLiteral("/disk"), size, QString::fromLatin1(script)));
    };
    // A few at a time: each is a whole program.
    const size_t parallel = 4;
    size_t next = 0;
    size_t running = 0;
    QDeadlineTimer deadline(10 * 60 * 1000);
    while ((next < runs.size() || running > 0) && !deadline.hasExpired()) {
        while (running < parallel && next < runs.size()) {
            start(runs[next++]);
            ++running;
        }
        for (Run& run : runs) {
            if (!run.process || run.done)
                continue;
            // Waiting on the process is what brings its output and its end in.
            run.process->waitForFinished(20);
            run.err += run.process->readAllStandardError();
            const bool answered = run.err.contains("orlinde: temp folder full") || run.err.contains("orlinde: tender shown");
            if (answered && !run.ended && run.process->state() == QProcess::Running) {
                run.process->terminate();
                run.ended = true;
            }
            if (run.process->state() == QProcess::NotRunning) {
                run.err += run.process->readAllStandardError();
                run.done = true;
                --running;
            }
        }
    }
    for (Run& run : runs) {
        SCOPED_TRACE(QStringLiteral("%1 KB free").arg(run.kb).toStdString());
        ASSERT_TRUE(run.done) << "still running: " << run.err.toStdString();
        EXPECT_EQ(run.process->exitStatus(), QProcess::NormalExit) << run.err.toStdString();   // never an abort
        EXPECT_EQ(run.process->exitCode(), 0) << run.err.toStdString();
        const QString err = QString::fromUtf8(run.err);
        EXPECT_FALSE(err.contains(QStringLiteral("导常错误"))) << run.err.toStdString();
        if (run.kb < 1024) {
            EXPECT_TRUE(err.contains(QStringLiteral("临时文件夹所在的磁盘空间不足")) && err.contains(QStringLiteral("临时文件夹：")))
                << run.err.toStdString();
            EXPECT_FALSE(err.contains(QStringLiteral("orlinde: work folder:"))) << run.err.toStdString();
            EXPECT_FALSE(err.contains(QStringLiteral("orlinde: tender shown"))) << run.err.toStdString();
        } else {
            EXPECT_TRUE(err.contains(QStringLiteral("orlinde: tender shown"))) << run.err.toStdString();
            EXPECT_FALSE(err.contains(QStringLiteral("磁盘空间不足"))) << run.err.toStdString();
        }
    }
}
