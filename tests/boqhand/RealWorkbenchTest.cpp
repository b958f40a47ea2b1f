// The real cost workbench started by the hand-off on a tender bill list it
// can open: it takes our arguments in bid mode, keeps the shared record, and
// ends when asked to; the workbench then takes the window back.

#include "tests/boqhand/BoqHandFixture.h"

#include <QTimer>

#include <csignal>
#include <unistd.h>

using namespace boqhandtest;

namespace {

// The child of this process running that program; 0 when there is none.
pid_t childRunning(const QString& program)
{
    const QList<qint64> children = suite::test::childrenRunning(program);
    return children.isEmpty() ? 0 : static_cast<pid_t>(children.first());
}

} // namespace

TEST(RealWorkbench, TakesTheHandOffAndGivesTheWindowBack)
{
    const QString quarvel = QStringLiteral(REAL_QUARVEL);
    if (!QFileInfo(quarvel).isExecutable() || !QFileInfo(QStringLiteral(QUARVEL_RUN)).isExecutable())
        SUITE_MISSING_PIECE("the cost workbench is not built");
    const QString tender = QStringLiteral("resources/zb/list.zbqdwj");
    Bench b(contentXml(QStringLiteral("C1"), 1, QStringLiteral("0"), QStringLiteral("说明"), QString())
            + contentXml(QStringLiteral("C2"), 2, QStringLiteral("18"), tender, QString()));
    // A tender list the workbench opens, made by its own package roads.
    const QString made = b.scratch.file(QStringLiteral("made"));
    const auto sample = suite::test::runTool(QStringLiteral(QUARVEL_RUN), {QStringLiteral("sample"), made});
    ASSERT_EQ(sample.exitCode, 0) << sample.err.toStdString();
    QDir().mkpath(QFileInfo(b.file(tender)).path());
    ASSERT_TRUE(QFile::copy(made + QStringLiteral("/list.zbqdwj"), b.file(tender)));
    b.pages->gBoqToolExe = quarvel;
    qputenv("QUARVEL_PROMPTER", "stderr");
    qputenv("QUARVEL_PROMPT_ANSWER", "yes");

    // Once the workbench is shown (its record says so) it is asked to end.
    QuarvelLink::TQuarvelShareRec shown;
    bool disabledMeanwhile = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto rec = QuarvelLink::readRecord();
        if (!rec || rec->Valid != 1 || rec->State != 1)
            return;
        shown = *rec;
        disabledMeanwhile = !b.form->isEnabled();
        if (const pid_t pid = childRunning(quarvel))
            ::kill(pid, SIGTERM);
        watch.stop();
    });
    watch.start(100);
    QTimer::singleShot(60000, [&] {
        if (const pid_t pid = childRunning(quarvel))
            ::kill(pid, SIGKILL);   // never leave it behind
    });
    b.show();
    qunsetenv("QUARVEL_PROMPTER");
    qunsetenv("QUARVEL_PROMPT_ANSWER");

    EXPECT_EQ(shown.Valid, 1);
    EXPECT_NE(shown.MainWnd, 0);
    EXPECT_TRUE(disabledMeanwhile);
    const auto after = QuarvelLink::readRecord();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(*after, (QuarvelLink::TQuarvelShareRec{1, shown.MainWnd, 0, 0, 0}));   // closed the normal way
    EXPECT_TRUE(b.form->isEnabled());
    EXPECT_EQ(b.currentPage(), QStringLiteral("tp_ListHtml"));
    EXPECT_TRUE(b.entries(QStringLiteral("C2")).isEmpty());   // nothing was saved, nothing recorded
    EXPECT_TRUE(b.pages->lastArguments().endsWith(QStringLiteral("\" \"%1\"").arg(b.pages->windowHandle())));
}
