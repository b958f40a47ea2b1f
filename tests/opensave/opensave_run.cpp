// Test-only driver: opens a tender package exactly as the program does,
// answering every question from the command line (or with the default), and
// prints the work folder, the lots, directories and contents it bound and
// every message shown. "save" opens, marks the bid changed and saves.
//
//   opensave-run open|save <package> [--answer yes|no]... [--default yes|no]
//                [--work-root DIR] [--version-url URL] [--program-version V]
//                [--tables-copy FILE] [--room-check on|off] [--quiet yes]
//                [--leave-free-in DIR --leave-free-kb N [--leave-free-at open|save]]
// The work root is the program's own ($TMPDIR/orlinde-<uid>/orlinde/temp/)
// unless --work-root names another. --tables-copy writes the product tables
// the open filled to FILE (an SQLite database), for comparing with sqlite3.
// --room-check off skips the open's question for room in the temp folder, so
// a full disk meets its later steps. --leave-free-in fills DIR's disk (a
// small tmpfs of the test) to N KB free before the open or the save.
// --quiet yes leaves out the list of lots, directories and contents (the
// benchmarks time the open and save, not the listing of a project of many
// lots).

#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "bid/BidSave.h"
#include "model/NodeWalk.h"
#include "bid/OpenBidState.h"
#include "model/ProductTables.h"
#include "bid/ProgramPaths.h"
#include "common/zip/ZipArchive.h"
#include "bid/TenderOpen.h"
#include "tests/support/DiskFill.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

using namespace opensave;

namespace {

void out(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

struct PrintingHooks : OpenBidHooks {
    void closeMainWindow() override { out(QStringLiteral("window: main window closes")); }
    void smartMessage(const QString& text) override { out(QStringLiteral("smart message: ") + text); }
};

void printShown(platform::ScriptedPrompter& prompter)
{
    for (const auto& s : prompter.shown())
        out(QStringLiteral("%1 [%2]: %3").arg(s.kind, s.caption, QString(s.text).replace(QLatin1Char('\n'), QStringLiteral(" / "))));
    prompter.clear();
}

const char* outcomeName(OpenOutcome o)
{
    switch (o) {
    case OpenOutcome::NothingDone: return "nothing done";
    case OpenOutcome::AlreadyOpen: return "already open";
    case OpenOutcome::Stopped: return "stopped";
    case OpenOutcome::NoTender: return "no tender";
    case OpenOutcome::ProgramCloses: return "program closes";
    case OpenOutcome::Opened: return "opened";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv)
{
    ziplayer::keepCompressorMemory();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || (args.at(1) != QLatin1String("open") && args.at(1) != QLatin1String("save"))) {
        std::fprintf(stderr, "usage: opensave-run open|save <package> [--answer yes|no]... [--default yes|no]\n"
                             "                    [--work-root DIR] [--version-url URL] [--program-version V]\n"
                             "                    [--tables-copy FILE] [--quiet yes]\n");
        return 2;
    }
    const bool save = args.at(1) == QLatin1String("save");
    const QString package = QFileInfo(args.at(2)).absoluteFilePath();
    auto scripted = std::make_unique<platform::ScriptedPrompter>();
    platform::ScriptedPrompter& prompter = *scripted;
    model::ProductTables tables;
    OpenOptions options;
    options.productTables = &tables;
    QString tablesCopy;
    QString fillDir;
    long long freeKb = -1;
    bool fillBeforeOpen = false;
    bool quiet = false;
    options.workRoot = ComputeProgramPaths(QDir::currentPath(), platform::privateTempDir()).WorkRoot;
    for (int i = 3; i + 1 < args.size(); i += 2) {
        const QString key = args.at(i);
        const QString value = args.at(i + 1);
        const auto answer = value == QLatin1String("no") ? platform::Prompter::Answer::No
                                                         : platform::Prompter::Answer::Yes;
        if (key == QLatin1String("--answer"))
            prompter.queueAnswer(answer);
        else if (key == QLatin1String("--default"))
            prompter.defaultAnswer = answer;
        else if (key == QLatin1String("--work-root"))
            options.workRoot = value;
        else if (key == QLatin1String("--version-url"))
            options.versionServiceUrl = value;
        else if (key == QLatin1String("--program-version"))
            options.programVersion = value;
        else if (key == QLatin1String("--tables-copy"))
            tablesCopy = value;
        else if (key == QLatin1String("--room-check"))
            options.checkRoom = value != QLatin1String("off");
        else if (key == QLatin1String("--leave-free-in"))
            fillDir = value;
        else if (key == QLatin1String("--leave-free-kb"))
            freeKb = value.toLongLong();
        else if (key == QLatin1String("--leave-free-at"))
            fillBeforeOpen = value == QLatin1String("open");
        else if (key == QLatin1String("--quiet"))
            quiet = value == QLatin1String("yes");
    }
    prompter.queuePath(package);
    const auto fill = [&] {
        QString error;
        if (!fillDir.isEmpty() && freeKb >= 0 && !suite::test::leaveFree(fillDir, freeKb * 1024, &error))
            out(QStringLiteral("fill failed: ") + error);
    };
    if (fillBeforeOpen)
        fill();

    OpenBidState state;
    PrintingHooks hooks;
    options.saveBid = [&](OpenBidState& bid) { actSaveExecute(bid, prompter, hooks, true); };
    QElapsedTimer timer;
    timer.start();
    OpenOutcome outcome;
    try {
        outcome = actOpenExecute(state, prompter, hooks, options);
    } catch (const std::exception& e) {
        printShown(prompter);
        out(QStringLiteral("error: ") + QString::fromUtf8(e.what()));
        return 1;
    }
    const qint64 openMs = timer.elapsed();
    printShown(prompter);
    out(QStringLiteral("outcome: ") + QString::fromLatin1(outcomeName(outcome)));
    out(QStringLiteral("work folder: ") + state.gWorkDir);
    out(QStringLiteral("open-ms: ") + QString::number(openMs));
    if (outcome != OpenOutcome::Opened)
        return 1;
    // Read through views, so the listing leaves no node objects behind to
    // count in the run's memory.
    const xmlbind::ElementView project(state.gProject);
    const auto text = [](const xmlbind::ElementView& n, const char* name) { return n.childText(name); };
    out(QStringLiteral("project: ") + state.gProjectXmlFile);
    for (const auto& p : quiet ? std::vector<xmlbind::ElementView>() : project.items("PACKAGES", "PACKAGE"))
        out(QStringLiteral("lot %1 %2 SFXY=%3").arg(text(p, "ID"), text(p, "BMC"), text(p, "SFXY")));
    for (const auto& d : quiet ? std::vector<xmlbind::ElementView>() : project.items("DIRECTORIES", "DIRECTORY")) {
        out(QStringLiteral("directory %1 %2 MBTG=%3 parent=%4")
                .arg(text(d, "ID"), text(d, "ZLMC"), text(d, "MBTG"), text(d, "FBH")));
        for (const auto& c : d.items("CONTENTS", "CONTENT"))
            out(QStringLiteral("  content %1 NRLB=%2 %3").arg(text(c, "ID"), text(c, "NRLB"), text(c, "NRMC")));
    }
    out(QStringLiteral("products: %1, parameters: %2, brands: %3, models: %4, suppliers: %5")
            .arg(tables.rowCount(QStringLiteral("PTIME_MemTable")))
            .arg(tables.rowCount(QStringLiteral("PM_PARAMETER_MemTable")))
            .arg(tables.rowCount(QStringLiteral("TRADEMARK_MemTable")))
            .arg(tables.rowCount(QStringLiteral("MODEL_MemTable")))
            .arg(tables.rowCount(QStringLiteral("ZBGHSTable"))));
    out(QStringLiteral("work log items: %1").arg(state.gWorkList->WORKITEM()->Count()));
    if (!tablesCopy.isEmpty())
        tables.db().execute(QStringLiteral("VACUUM INTO ?"), {tablesCopy});
    if (save) {
        if (!fillBeforeOpen)
            fill();
        state.ContentChanged = true;
        timer.restart();
        const SaveOutcome s = actSaveExecute(state, prompter, hooks, true);
        const qint64 saveMs = timer.elapsed();
        printShown(prompter);
        out(QStringLiteral("save: ") + state.statusSaveText);
        out(QStringLiteral("save-ms: ") + QString::number(saveMs));
        return s == SaveOutcome::Saved ? 0 : 1;
    }
    return 0;
}
