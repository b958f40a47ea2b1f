/*
 * Drives the logger from outside: each test writes a log4me.ini into a scratch program folder,
 * starts the logger, logs lines and then reads the files back as bytes. Time comes from a clock
 * the test sets, so time stamps, file names and the moment the settings are read again are exact.
 * The logger is global state shared by the tests, which is why every one of them must end with it
 * stopped and the clock given back.
 */
#include "common/log4me.h"
#include "platform/Paths.h"

#include "tests/support/SpecialFiles.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

#include <atomic>
#include <sys/stat.h>
#include <thread>

namespace {
using suite::test::readFile;
using suite::test::writeFile;

unsigned modeOf(const QString& path)
{
    struct stat st {};
    // A missing path gives 0, which no expected mode equals, so the comparison fails without a
    // separate existence check.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

QByteArray gbk(const QString& text)
{
    // Gives the exact bytes a GBK log should hold, for comparison with the file as it lies on
    // disk.
    QStringEncoder enc("GBK");
    return enc.encode(text);
}

// A program folder of its own per test and a clock the test moves.
class Log4me : public ::testing::Test {
protected:
    suite::test::ScratchDir scratch;
    // Initialised from scratch, so it must stay declared after it. The closing slash lets the
    // tests append file names directly.
    QString dir = scratch.path() + QStringLiteral("/");
    // The starting moment behind the literals 10:11:12.345 and 2026-03-04 in the tests; changing
    // it means changing them as well.
    QDateTime clock = QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12, 345));
    // Guards clock, because the logger asks for the time on whichever thread writes a line.
    std::mutex clockMutex;

    void SetUp() override
    {
        // The function holds a pointer to this fixture, so TearDown has to remove it before the
        // fixture is destroyed.
        log4me::setLogClock([this] {
            std::lock_guard lock(clockMutex);
            return clock;
        });
    }
    void TearDown() override
    {
        // Stops first, while the test's clock is still set, because stopping can write a closing
        // line with a time stamp. Tests that have already stopped the logger come through here a
        // second time.
        log4me::log4meStop();
        log4me::setLogClock({});
    }
    void setClock(const QDateTime& t)
    {
        std::lock_guard lock(clockMutex);
        clock = t;
    }
    void writeIni(const QByteArray& text) { ASSERT_TRUE(writeFile(dir + "log4me.ini", text)); }
    QByteArray logOf(const QString& relative) { return readFile(dir + relative); }
};
} // namespace

TEST_F(Log4me, LinesAreTimeStampedGbkWithCrLf)
{
    writeIni("[log4me]\r\npath=logs\r\nlevel=info\r\n");
    log4me::log4meStart(dir);
    LogInfo(QStringLiteral("投标文件 step 1"));
    log4me::log4meStop();

    // The level is padded to five characters, hence the blank in `[info ]`. Starting and stopping
    // each add a line of their own around the logged one.
    const QByteArray expected = gbk(QStringLiteral(
        "10:11:12.345 [info ]log4me:application starting....\r\n"
        "10:11:12.345 [info ]投标文件 step 1\r\n"
        "10:11:12.345 [info ]log4me:application stoping....\r\n"));
    const QString file = dir + "logs/2026-03-04.log";
    EXPECT_EQ(readFile(file), expected);
    // Folder and file are open to their owner only.
    EXPECT_EQ(modeOf(dir + "logs"), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);

    // An outside decoder agrees that the file is GBK.
    SUITE_REQUIRE_TOOL("iconv");
    const auto r = suite::test::runTool(QStringLiteral("iconv"),
                                        {QStringLiteral("-f"), QStringLiteral("GBK"),
                                         QStringLiteral("-t"), QStringLiteral("UTF-8"), file});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(QString::fromUtf8(r.out).contains(QStringLiteral("[info ]投标文件 step 1\r\n")));
}

TEST_F(Log4me, CharactersOutsideGbkAreKept)
{
    writeIni("[log4me]\npath=logs\n");
    log4me::log4meStart(dir);
    const QString odd = QStringLiteral("emoji 😀 and 𠀀 and é");
    LogInfo(odd);
    // GBK has no code for the emoji or for 𠀀. GB18030 extends GBK and covers all of Unicode, so a
    // single decoder reads both the ordinary and the odd characters.
    QStringDecoder gb18030("GB18030");
    // Read without stopping the logger, so the line must be in the file by the time LogInfo
    // returns.
    const QString text = gb18030.decode(logOf("logs/2026-03-04.log"));
    EXPECT_TRUE(text.contains(QStringLiteral("[info ]") + odd + QStringLiteral("\r\n"))) << text.toStdString();
}

TEST_F(Log4me, LevelTurnsInformationLinesOnOrOff)
{
    struct Case { const char* ini; bool on; };
    const Case cases[] = {
        {"[log4me]\nlevel=info\n", true},
        {"[log4me]\nlevel=INFO\n", true},
        {"[log4me]\nlevel=Debug\n", true},
        {"[LOG4ME]\nLEVEL= debug \n", true},
        {"[log4me]\npath=logs\n", true},            // level missing: "info"
        {"[log4me]\nlevel=error\n", false},
        {"[log4me]\nlevel=warn\n", false},
        {"[log4me]\nlevel=\n", false},              // present but empty
        {"[other]\nlevel=info\n", true},            // section missing: defaults
        {nullptr, false},                           // no log4me.ini: nothing at all
    };
    for (const Case& c : cases) {
        // A folder for each case, so a log written by an earlier one cannot satisfy or spoil the
        // check.
        suite::test::ScratchDir own;
        const QString d = own.path() + QStringLiteral("/");
        if (c.ini) {
            ASSERT_TRUE(writeFile(d + "log4me.ini", c.ini));
        }
        log4me::log4meStart(d);
        LogInfo(QStringLiteral("probe"));
        log4me::log4meStop();
        // Only one case sets path, and to this same folder, so the others also show that logs is
        // the default.
        const QByteArray log = readFile(d + "logs/2026-03-04.log");
        EXPECT_EQ(log.contains("[info ]probe\r\n"), c.on) << (c.ini ? c.ini : "(no ini)");
        if (!c.on) {
            // With information lines off not even the start line is written, so the folder must
            // not appear at all.
            EXPECT_FALSE(QFileInfo::exists(d + "logs")) << (c.ini ? c.ini : "(no ini)");
        }
    }
}

TEST_F(Log4me, PathNamesAFolderBelowTheProgramFolder)
{
    struct Case { const char* path; const char* file; };
    // Backslashes count as separators, a leading slash still means below the program folder, and
    // an empty path puts the file in the program folder itself.
    const Case cases[] = {
        {"a/b/c", "a/b/c/2026-03-04.log"},
        {"deep\\win\\style", "deep/win/style/2026-03-04.log"},
        {"/rooted", "rooted/2026-03-04.log"},
        {"", "2026-03-04.log"},
    };
    for (const Case& c : cases) {
        suite::test::ScratchDir own;
        const QString d = own.path() + QStringLiteral("/");
        ASSERT_TRUE(writeFile(d + "log4me.ini", QByteArray("[log4me]\npath=") + c.path + "\n"));
        log4me::log4meStart(d);
        LogInfo(QStringLiteral("nested"));
        log4me::log4meStop();
        EXPECT_TRUE(readFile(d + c.file).contains("[info ]nested\r\n")) << c.path;
        // With an empty path the file lies in the scratch folder, which the test made, so its mode
        // says nothing about the logger.
        if (*c.path) {
            EXPECT_EQ(modeOf(QFileInfo(d + c.file).absolutePath()), 0700u) << c.path;
        }
    }
}

TEST_F(Log4me, PathThatLeavesTheProgramFolderFallsBackToLogs)
{
    suite::test::ScratchDir outside;
    struct Case { const char* name; QByteArray path; const char* link; };
    const QByteArray out = QFile::encodeName(outside.path());
    const Case cases[] = {
        {"dot-dot", "../escaped", nullptr},
        {"dot-dot in the middle", "logs/../../escaped", nullptr},
        {"Windows dot-dot", "..\\escaped", nullptr},
        {"link to a folder outside", "away/logs", "away"},
        {"link that leads nowhere", "gone/logs", "gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The program folder sits one level down, so `../escaped` would land in parent, where the
        // listing below shows it.
        suite::test::ScratchDir parent;
        const QString d = parent.path() + QStringLiteral("/program/");
        ASSERT_TRUE(QDir().mkpath(d));
        if (c.link) {
            // The `gone` link points to a name that does not exist inside outside. A logger that
            // created its folder through the link would make that name appear there, and the
            // isEmpty check would catch it. The QByteArray makes this a comparison of text and not
            // of pointers.
            const QByteArray target = QByteArray(c.link) == "gone" ? out + "/missing" : out;
            ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(d + c.link).constData()), 0);
        }
        ASSERT_TRUE(writeFile(d + "log4me.ini", "[log4me]\npath=" + c.path + "\n"));
        log4me::log4meStart(d);
        LogInfo(QStringLiteral("kept home"));
        // Read again a second later: the refusal is logged once.
        setClock(clock.addSecs(2));
        LogInfo(QStringLiteral("still home"));
        log4me::log4meStop();

        EXPECT_TRUE(readFile(d + "logs/2026-03-04.log").contains("[info ]still home\r\n"));
        // An escaped folder would be a second entry beside program.
        QStringList besideProgram = QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        EXPECT_EQ(besideProgram, QStringList{QStringLiteral("program")});
        EXPECT_TRUE(QDir(outside.path()).isEmpty());
        const QString err = QString::fromLocal8Bit(readFile(d + "log4me_err.log"));
        // The settings are read at the start and again after the two seconds, both times with the
        // bad path, yet one entry is expected.
        EXPECT_EQ(err.count(QStringLiteral("log4me.ini path")), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("\"logs\" used"))) << err.toStdString();
    }
}

TEST_F(Log4me, SpecialSettingsFileLeavesTheLoggerOff)
{
    using namespace suite::test;
    for (const Special s : kSpecials) {
        SCOPED_TRACE(specialName(s));
        ScratchDir own;
        const QString d = own.path() + QStringLiteral("/");
        // The text is a valid configuration, so a logger that took it would create logs; the
        // folder's absence below therefore means something.
        ASSERT_TRUE(makeSpecial(s, d + "log4me.ini", "[log4me]\npath=logs\n"));
        {
            // Lives only for the three logger calls, since opening or reading a special file can
            // block for good.
            HangWatchdog watchdog;
            log4me::log4meStart(d);
            LogInfo(QStringLiteral("nowhere"));
            log4me::log4meStop();
        }
        EXPECT_FALSE(QFileInfo::exists(d + "logs"));
        EXPECT_TRUE(QString::fromLocal8Bit(readFile(d + "log4me_err.log"))
                        .contains(QStringLiteral("log4me.ini\" not read")));
    }
}

TEST_F(Log4me, DayRollsOverAtMidnight)
{
    writeIni("[log4me]\npath=logs\n");
    // Set before the start, so that the start line too falls on the last day of the year.
    setClock(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 100)));
    log4me::log4meStart(dir);
    setClock(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 900)));
    LogInfo(QStringLiteral("same second"));
    // Only 905 ms after the start, less than the second after which settings are read again. The
    // change of file must therefore follow from the date of the line itself.
    setClock(QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0, 5)));
    LogInfo(QStringLiteral("new year"));

    EXPECT_EQ(logOf("logs/2026-12-31.log"),
              QByteArray("23:59:59.100 [info ]log4me:application starting....\r\n"
                         "23:59:59.900 [info ]same second\r\n"));
    // The new day's file begins with the logged line; the start line is not repeated.
    EXPECT_EQ(logOf("logs/2027-01-01.log"), QByteArray("00:00:00.005 [info ]new year\r\n"));
}

TEST_F(Log4me, ConfigurationIsReadAgainAfterASecond)
{
    writeIni("[log4me]\npath=first\n");
    log4me::log4meStart(dir);
    // Within the second the old settings hold.
    writeIni("[log4me]\npath=second\nlevel=error\n");
    // Moves to 10:11:13.245, 900 ms after the start.
    setClock(clock.addMSecs(900));
    LogInfo(QStringLiteral("still first"));
    // Later, the line that finds the change is still written, to the new
    // folder; after it information lines are off.
    setClock(clock.addMSecs(1200));
    LogInfo(QStringLiteral("finds the change"));
    LogInfo(QStringLiteral("off now"));

    EXPECT_TRUE(logOf("first/2026-03-04.log").contains("[info ]still first\r\n"));
    const QByteArray second = logOf("second/2026-03-04.log");
    // Compared as a whole: the line is there although the new level is error, `off now` is
    // missing, and no second start line was written.
    EXPECT_EQ(second, QByteArray("10:11:14.445 [info ]finds the change\r\n"));
}

TEST_F(Log4me, ConcurrentWritersNeverBreakALine)
{
    writeIni("[log4me]\npath=logs\n");
    log4me::log4meStart(dir);
    constexpr int kThreads = 8, kLines = 300;
    // Long lines give writers more chance to cut into each other, and the two-byte 中 at the end
    // shows a line broken within a character.
    const QString padding(120, QLatin1Char('x'));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &padding] {
            for (int i = 0; i < kLines; ++i)
                LogInfo(QStringLiteral("t%1 n%2 %3 中").arg(t).arg(i).arg(padding));
        });
    // All writers must be done before the file is read; they also refer to the local padding.
    for (auto& th : threads)
        th.join();

    QStringDecoder dec("GBK");
    const QString text = dec.decode(logOf("logs/2026-03-04.log"));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // The file ends with CR LF, so the split leaves one empty piece at the end. Anything else
    // there would be an unfinished line.
    ASSERT_EQ(lines.takeLast(), QString());
    // 8 × 300 = 2400 lines plus the start line; the logger is still running, so there is no stop
    // line.
    ASSERT_EQ(lines.size(), kThreads * kLines + 1);
    EXPECT_EQ(lines.takeFirst(), QStringLiteral("10:11:12.345 [info ]log4me:application starting...."));
    // The clock stands still, so all lines have the same time. One digit is enough for the thread,
    // as they run from 0 to 7.
    const QRegularExpression whole(QStringLiteral("^10:11:12\\.345 \\[info \\]t(\\d) n(\\d+) x{120} 中$"));
    QSet<QString> seen;
    for (const QString& l : std::as_const(lines)) {
        const auto m = whole.match(l);
        ASSERT_TRUE(m.hasMatch()) << l.toStdString();
        // Keys look like `3:17`. The line count alone would not notice one line written twice and
        // another lost, but the set would then hold fewer than 2400.
        seen.insert(m.captured(1) + QLatin1Char(':') + m.captured(2));
    }
    EXPECT_EQ(seen.size(), kThreads * kLines);
}

TEST_F(Log4me, UnopenableFileGoesToTheErrorLog)
{
    writeIni("[log4me]\npath=logs\n");
    // The day's file name is taken by a folder: no one can open it.
    ASSERT_TRUE(QDir().mkpath(dir + "logs/2026-03-04.log"));
    log4me::log4meStart(dir);
    // A lost line must not disturb the program that logs it.
    EXPECT_NO_THROW(LogInfo(QStringLiteral("lost line")));

    const QByteArray err = readFile(dir + "log4me_err.log");
    const QRegularExpression entry(QStringLiteral(
        "^2026-03-04 10:11:12\\.345 .*logs/2026-03-04\\.log.*\r\n"));
    const QStringList entries = QString::fromLocal8Bit(err).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(entries.size(), 2);           // the start line and ours
    // The split took the line ends away, and the pattern asks for one, so it is put back.
    EXPECT_TRUE(entry.match(entries[1] + QStringLiteral("\r\n")).hasMatch()) << err.toStdString();
    EXPECT_EQ(modeOf(dir + "log4me_err.log"), 0600u);

    // Once the way is clear the logger writes again.
    ASSERT_TRUE(QDir(dir + "logs/2026-03-04.log").removeRecursively());
    // Neither a restart nor a move of the clock comes before this, so the file is tried again for
    // the next line. The two lost lines are not written afterwards, as the exact comparison shows.
    LogInfo(QStringLiteral("back"));
    EXPECT_EQ(logOf("logs/2026-03-04.log"), QByteArray("10:11:12.345 [info ]back\r\n"));
}
