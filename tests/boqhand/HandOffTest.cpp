// The priced bill handed to the cost workbench: one run of the stand-in
// workbench per case, started by the page build as the user's visit does.

#include "tests/boqhand/BoqHandFixture.h"

#include <QPdfDocument>
#include <QStackedWidget>

using namespace boqhandtest;

namespace {

// All file names here are relative to the work folder. Bench::file() turns one into a path on
// disk, while the directory entries hold the relative form, so the tests compare entries with
// these strings as they stand.
const QString kTender = QStringLiteral("resources/zb/list.zbqdwj");
const QString kWork = QStringLiteral("resources/tb/0123456789ABCDEF0123456789ABCDEF.tkzj");
// A freshly made name is 32 upper-case hex digits. The anchors make a lower-case digit, a longer
// name or another folder fail the match.
const QRegularExpression kNewWork(QStringLiteral("^resources/tb/[0-9A-F]{32}\\.tkzj$"));
const QRegularExpression kNewPdf(QStringLiteral("^resources/tb/[0-9A-F]{32}\\.pdf$"));
// Matches a log line with the shared record's five numbers. The second one differs from run to
// run, so the pattern takes any digits there and fixes the other four.
const QRegularExpression kAcked(QStringLiteral("^record 1 \\d+ 1 0 1$"));

// A text content, the bill, and a text content after it whose answer a
// run must not wipe.
QString directoryWith(const QString& billItems, const QString& lx = QStringLiteral("1"))
{
    // C2 alone takes the lx argument. C3 starts with the answer that the run checks read back as
    // "0|保留的回答||".
    return contentXml(QStringLiteral("C1"), 1, QStringLiteral("0"), QStringLiteral("说明"), QString())
           + contentXml(QStringLiteral("C2"), 2, QStringLiteral("18"), kTender, billItems, lx)
           + contentXml(QStringLiteral("C3"), 3, QStringLiteral("0"), QStringLiteral("承诺"),
                     item(QStringLiteral("0"), QStringLiteral("保留的回答")));
}

struct Args {
    QString source, output, handle;
};

// The three arguments as the program received them (leading blanks kept).
Args received(const QStringList& lines)
{
    // A log line wraps the value in brackets. mid(5, size - 6) drops the five characters "arg ["
    // and the closing one: "arg [ /x]" has 9 characters, so 3 are kept, " /x" with its blank.
    QStringList a;
    for (const QString& l : lines)
        if (l.startsWith(QLatin1String("arg [")))
            a << l.mid(5, l.size() - 6);
    // Anything but three arguments gives an empty Args. A log that still held two runs would have
    // six such lines and end here too, which is why the tests delete the log between visits.
    if (a.size() != 3)
        return {};
    return {a[0], a[1], a[2]};
}

// One row of the run table. billItems and workFileExists belong together: "work" goes with true,
// "none" and "gone" with false, since "gone" posts the same entry as "work" and differs just in
// the missing file.
struct RunCase {
    const char* name;
    const char* scenario;
    const char* billItems;   // "none": no post; "work": an entry with the work file; "gone": one whose file is missing
    bool workFileExists;
    int acknowledged;        // notifications the host acknowledged
};

// GoogleTest finds this by argument-dependent lookup when it prints the parameter. Without it a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const RunCase& run, std::ostream* os)
{
    *os << run.name;
}

} // namespace

class HandOffRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(HandOffRuns, ArgumentsEntryAndRecord)
{
    const RunCase run = GetParam();
    const QString kind = QString::fromLatin1(run.billItems);
    QString items;
    if (kind == QLatin1String("work") || kind == QLatin1String("gone"))
        items = item(QStringLiteral("18"), QString(), kWork);
    Bench b(directoryWith(items));
    b.installTool();
    suite::test::writeFile(b.file(kTender), "tender bill package");
    if (run.workFileExists)
        suite::test::writeFile(b.file(kWork), "bid work file");
    // The child process inherits the environment, so the scenario has to be set before show(). It
    // stays set in this process afterwards, so a later test that relies on a scenario sets its
    // own.
    qputenv("FAKE_QUARVEL_SCENARIO", run.scenario);
    b.show();

    const QStringList log = b.logLines();
    const Args args = received(log);
    // Stops here when the three arguments were not found, because the path checks below would then
    // compare empty strings. The whole log goes into the failure text.
    ASSERT_FALSE(args.output.isEmpty()) << log.join(QLatin1Char('\n')).toStdString();
    // The values arrive with the blank the host puts inside the quotes.
    EXPECT_TRUE(args.source.startsWith(QLatin1Char(' ')));
    EXPECT_EQ(args.handle, QString::number(b.pages->windowHandle()));
    const QString output = args.output.trimmed();
    // Turns the absolute output path back into the form the entries use, such as resources/tb/<32
    // digits>.tkzj, so one value serves for the pattern, the entry and the bill's name.
    const QString outputUrl = QDir(b.work).relativeFilePath(output);
    // With a work file on disk, source and output are the same file and the run continues it.
    // Otherwise the source is the tender's list and the output is a new name, also for "gone",
    // whose recorded name is not used again.
    if (run.workFileExists) {
        EXPECT_EQ(args.source.trimmed(), b.file(kWork));
        EXPECT_EQ(output, b.file(kWork));
    } else {
        EXPECT_EQ(args.source.trimmed(), b.file(kTender));
        EXPECT_TRUE(kNewWork.match(outputUrl).hasMatch()) << outputUrl.toStdString();
    }
    if (kind == QLatin1String("gone")) {
        EXPECT_TRUE(b.form->ContentChanged);   // the stale entry was dropped
    }

    const QString scenario = QString::fromLatin1(run.scenario);
    const QStringList entries = b.entries(QStringLiteral("C2"));
    if (scenario == QLatin1String("quit")) {
        // An entry reads kind|bill|work file|PDF, so "18||<work>|" has a work file but no bill or
        // PDF yet. Quitting leaves such an entry as it was. For "gone" the list is empty, since
        // its entry was dropped before the start.
        EXPECT_EQ(entries, kind == QLatin1String("work") ? QStringList{QStringLiteral("18||") + kWork + QStringLiteral("|")}
                                                          : QStringList{});
        EXPECT_EQ(b.currentPage(), QStringLiteral("tp_ListHtml"));
    } else if (scenario == QLatin1String("save")) {
        EXPECT_EQ(entries, QStringList{QStringLiteral("18||") + outputUrl + QStringLiteral("|")});
        EXPECT_EQ(b.currentPage(), QStringLiteral("tp_ListHtml"));
    } else if (scenario == QLatin1String("generate")) {
        // Fatal, because front() on an empty list is not allowed.
        ASSERT_EQ(entries.size(), 1);
        const QStringList f = entries.front().split(QLatin1Char('|'));
        // chopped(5) takes off ".tkzj", so the bill must lie beside the work file under the same
        // base name: X.tkzj gives X.tbqdwj.
        const QString billUrl = outputUrl.chopped(5) + QStringLiteral(".tbqdwj");
        EXPECT_EQ(f[1], billUrl);
        EXPECT_EQ(f[2], outputUrl);
        EXPECT_TRUE(kNewPdf.match(f[3]).hasMatch()) << f[3].toStdString();
        EXPECT_EQ(b.currentPage(), QStringLiteral("tp_sdb_Ex_Pdf"));
        EXPECT_EQ(b.pages->billPdf()->status(), QPdfDocument::Status::Ready);
        // The comparison with the packed PDF runs where unzip is installed. On a machine without
        // it the case still checks the names, the page and the loaded document.
        if (suite::test::haveChecker(QStringLiteral("unzip"))) {
            const QString out = b.scratch.file(QStringLiteral("unpacked"));
            // -P gives the password and -o overwrites without asking, so unzip cannot stop at a
            // prompt. The pattern *.pdf is matched by unzip itself against the entry names.
            const auto r = suite::test::runTool(QStringLiteral("unzip"),
                                                {QStringLiteral("-P"), common::PackagePassword(), QStringLiteral("-o"),
                                                 b.file(billUrl), QStringLiteral("*.pdf"), QStringLiteral("-d"), out});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            const QStringList pdfs = QDir(out).entryList({QStringLiteral("*.pdf")});
            ASSERT_EQ(pdfs.size(), 1);
            EXPECT_EQ(suite::test::runTool(QStringLiteral("cmp"), {out + QLatin1Char('/') + pdfs.front(), b.file(f[3])}).exitCode, 0);
        }
        if (suite::test::haveChecker(QStringLiteral("pdfinfo"))) {
            EXPECT_EQ(suite::test::runTool(QStringLiteral("pdfinfo"), {b.file(f[3])}).exitCode, 0);
        }
    } else if (scenario == QLatin1String("twopdf")) {
        // The save came through and the generated bill did not: the entry keeps the work file with
        // its bill and PDF fields empty. The two messages must come in this order, the cause first
        // and then the failed save of the PDF.
        EXPECT_EQ(entries, QStringList{QStringLiteral("18||") + outputUrl + QStringLiteral("|")});
        EXPECT_EQ(b.prompter->messages(),
                  (QStringList{QStringLiteral("投标清单文件格式错误,存在多个清单投标PDF文件！"),
                               QStringLiteral("保存清单投标PDF文件出错！没有找到清单PDF文件！")}));
    } else if (scenario == QLatin1String("lparam3")) {
        // Taken without effect: nothing saved, nothing acknowledged.
        EXPECT_EQ(entries, kind == QLatin1String("work") ? QStringList{QStringLiteral("18||") + kWork + QStringLiteral("|")}
                                                          : QStringList{});
        EXPECT_TRUE(log.contains(QStringLiteral("notify 3 no-ack")));
    }
    // Acknowledgements are counted in two independent ways, from the notify lines without "no-ack"
    // and from the record lines, and both must give the row's number.
    int acks = 0;
    for (const QString& l : log)
        if (l.startsWith(QLatin1String("notify ")) && !l.endsWith(QLatin1String("no-ack")))
            ++acks;
    // After each acknowledged notification the record reads {1, id, 1, 0, 1}.
    EXPECT_EQ(acks, run.acknowledged);
    EXPECT_EQ(log.filter(kAcked).size(), run.acknowledged) << log.join(QLatin1Char('\n')).toStdString();
    // A run started by the page build leaves the answers after the bill alone.
    EXPECT_EQ(b.entries(QStringLiteral("C3")), QStringList{QStringLiteral("0|保留的回答||")});
    EXPECT_TRUE(b.form->isEnabled());
}

// The last number counts acknowledged notifications, not successful ones: "twopdf" expects 2
// although its PDF is refused, and "lparam3" expects 0 because its notification gets no answer.
// The names become part of the test names, so they may hold letters and digits but no blanks.
INSTANTIATE_TEST_SUITE_P(
    Table, HandOffRuns,
    ::testing::Values(RunCase{"NoEntry", "quit", "none", false, 0}, RunCase{"WorkFileWithoutPdf", "quit", "work", true, 0},
                      RunCase{"WorkFileDeleted", "quit", "gone", false, 0}, RunCase{"SaveOnly", "save", "none", false, 1},
                      RunCase{"SaveAndGenerate", "generate", "none", false, 2}, RunCase{"TwoPdfEntries", "twopdf", "none", false, 2},
                      RunCase{"OtherNotification", "lparam3", "work", true, 0}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// Follows one bill through several visits on the same Bench: a save, a visit that continues the
// saved file, a re-edit that generates bill and PDF, and a last visit that has no need of the
// tool. Each step relies on the entry the one before it left.
TEST(HandOff, SavedWorkFileIsTheNextVisitsSourceAndAPdfEntryShowsWithoutAStart)
{
    Bench b(directoryWith(QString()));
    b.installTool();
    suite::test::writeFile(b.file(kTender), "tender bill package");
    qputenv("FAKE_QUARVEL_SCENARIO", "save");
    b.show();
    // Takes the third field of the entry, the work file. value(0) gives an empty string when there
    // is no entry, so the match below fails cleanly instead of reading past the list.
    const QString work = b.entries(QStringLiteral("C2")).value(0).section(QLatin1Char('|'), 2, 2);
    ASSERT_TRUE(kNewWork.match(work).hasMatch());

    // The old log must go first: its three arguments together with the new ones would make
    // received() return nothing.
    QFile::remove(b.log());
    qputenv("FAKE_QUARVEL_SCENARIO", "quit");
    b.show();
    const Args again = received(b.logLines());
    EXPECT_EQ(again.source.trimmed(), b.file(work));
    EXPECT_EQ(again.output.trimmed(), b.file(work));

    // With its bill and PDF the entry shows the PDF page and starts nothing.
    qputenv("FAKE_QUARVEL_SCENARIO", "generate");
    QFile::remove(b.log());
    b.pages->tp_sdbexpdf_btnReEditClick();   // the PDF page's re-edit: a run on the same work file
    EXPECT_EQ(received(b.logLines()).source.trimmed(), b.file(work));
    EXPECT_EQ(b.currentPage(), QStringLiteral("tp_sdb_Ex_Pdf"));
    QFile::remove(b.log());
    // Closes the document first, so the Ready status at the end can come just from the visit that
    // follows and not from the re-edit before it.
    b.pages->billPdf()->close();
    b.show();
    EXPECT_FALSE(QFileInfo::exists(b.log()));
    EXPECT_EQ(b.pages->billPdf()->status(), QPdfDocument::Status::Ready);
}

// Takes away one thing per case: the tool, both possible sources, or the tool's execute
// permission. One message must appear, the form must be enabled again and no entry may be left
// behind.
TEST(HandOff, StartFailuresSayWhyAndLeaveTheWindowUsable)
{
    struct Case {
        const char* name;
        bool tool, executable, tender;
        QString message;
    };
    // The flags are tool, executable, tender. In the first row the executable flag has no effect,
    // as there is no tool file whose permissions could change.
    const Case cases[] = {
        {"no tool", false, false, true, QStringLiteral("投标清单工具不存在，请重新安装客户端程序！")},
        {"no sources", true, true, false, QStringLiteral("投标清单文件不存在，请重新下载招标文件制作！")},
        {"cannot start", true, false, true, QStringLiteral("App not found")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b(directoryWith(QString()));
        // Leaving just read and write for the owner keeps the file in place, so the check for its
        // existence passes and the start itself is what fails.
        if (c.tool) {
            b.installTool();
            if (!c.executable)
                QFile::setPermissions(b.pages->gBoqToolExe, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        if (c.tender)
            suite::test::writeFile(b.file(kTender), "tender bill package");
        b.show();
        EXPECT_EQ(b.prompter->messages(), QStringList{c.message});
        EXPECT_TRUE(b.form->isEnabled());
        EXPECT_TRUE(b.entries(QStringLiteral("C2")).isEmpty());
    }
}

// Sends a "saved" notification straight to the window procedure while no run is under way. Neither
// the bill's entry nor the acknowledgement field of the shared record may change from it.
TEST(HandOff, MessagesOutsideAHandOffAreIgnored)
{
    Bench b(directoryWith(item(QStringLiteral("18"), QString(), kWork)));
    suite::test::writeFile(b.file(kWork), "bid work file");
    b.form->editor().ShowContent(kLot, b.directory());   // no tool: nothing starts
    Bench::settle();
    // Taken after the page has settled, so a change made by the build itself is not mistaken for
    // an effect of the message.
    const QStringList before = b.entries(QStringLiteral("C2"));
    b.pages->WndProc(QString::fromLatin1(QuarvelLink::kMessageName), 0, QuarvelLink::kEventSaved);
    EXPECT_EQ(b.entries(QStringLiteral("C2")), before);
    EXPECT_EQ(QuarvelLink::readRecord()->HostAck, 0);
}

// Here LX is "0" instead of the default "1". The run must still be given a new name under
// resources/tb as its output, and quitting leads back to the list page as usual.
TEST(HandOff, AContentWithoutLookupStillGetsAWorkFileOfItsOwn)
{
    Bench b(directoryWith(QString(), QStringLiteral("0")));
    b.installTool();
    suite::test::writeFile(b.file(kTender), "tender bill package");
    qputenv("FAKE_QUARVEL_SCENARIO", "quit");
    b.show();
    const Args args = received(b.logLines());
    EXPECT_TRUE(kNewWork.match(QDir(b.work).relativeFilePath(args.output.trimmed())).hasMatch())
        << args.output.toStdString();
    EXPECT_EQ(b.currentPage(), QStringLiteral("tp_ListHtml"));
}
