// quarvel-run: the workbench from the command line, for tests, benchmarks
// and by hand. The checks run here, without the workbench's windows and web
// engine (whose loading alone outlasts a check); every other command is the
// project roads' (QuarvelRoads.cpp, the program quarvel-roads beside this
// one), which this program becomes:
//   quarvel-run check gfxjc|sjxjy|zb [--mode N] [--edition zentrow] [--quiet] <project.sdb>
//                      runs the check of the toolbar's action for the edition and
//                      mode (zb: the tender rules) on the database and prints what
//                      it said, "ran" or "failed" (exit 1), and JYJG as CSV
//                      (--quiet: its row count)
//   quarvel-run script <name>   prints a stored check script (redt_SSXJC ...)
//   quarvel-run open|save|new|sample|pack|import ...   see QuarvelRoads.cpp
#include "common/sqlite/Connection.h"
#include "common/sqlite/Statement.h"
#include "cost/shell/checks/ProjectChecks.h"
#include "platform/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

// A value as sqlite3's CSV mode writes it: quoted when it holds a comma,
// quote or line break.
QString csvField(const QVariant& v)
{
    if (v.isNull())
        return {};
    QString text = v.toString();
    if (v.typeId() == QMetaType::Double) {
        text = QString::number(v.toDouble(), 'g', 15);
        if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
            text += QStringLiteral(".0");
    }
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))
        || text.contains(QLatin1Char('\r')))
        text = QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return text;
}

void printFindings(sqlite::Connection& db, bool quiet)
{
    if (!db.isOpen())
        return;
    if (quiet) {
        out() << "findings " << db.scalar(QStringLiteral("select count(*) from JYJG")).toLongLong() << "\n";
        return;
    }
    sqlite::Statement st = db.prepare(QStringLiteral(
        "select BDID,XMID,XMMC,ZYID,ZYMC,JYLB,BQXH,JLROWID,BQMC,LX,HH,BM,MC,TBZ,JSZ,CWLB from JYJG order by ROWID"));
    while (st.step()) {
        QStringList fields;
        for (int c = 0; c < st.columnCount(); ++c)
            fields << csvField(st.value(c));
        out() << fields.join(QLatin1Char(',')) << "\n";
    }
}

int runChecks(const QStringList& args)
{
    if (args.at(0) == QLatin1String("script")) {
        const QString text = cost::ProjectChecks::scriptText(args.at(1));
        out() << text;
        out().flush();
        return text.isEmpty() ? 1 : 0;
    }
    const QString kind = args.at(1);
    bool zentrow = false;
    int mode = 0;
    for (int i = 2; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--mode"))
            mode = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--edition"))
            zentrow = args.at(i + 1) == QLatin1String("zentrow");
    }
    // The editions' modes after start: control price (2), tender (1).
    const bool controlPrice = mode == 0 ? !zentrow : mode == 2;
    platform::ScriptedPrompter prompts;
    sqlite::Connection db;
    const QString project = QDir::current().absoluteFilePath(args.last());
    if (QFileInfo(project).isFile())
        db.open(project);
    sqlite::CheckOutcome outcome;
    using Action = cost::ProjectChecks::Action;
    if (kind == QLatin1String("gfxjc") || kind == QLatin1String("sjxjy"))
        outcome = cost::ProjectChecks::runAction(kind == QLatin1String("gfxjc") ? Action::Compliance : Action::Arithmetic,
                                                 zentrow, controlPrice, db, prompts);
    else if (kind == QLatin1String("zb"))
        outcome = cost::ProjectChecks(db, prompts).ZT_ZBWJ_ZB_GFXJY();
    else
        return 2;
    for (const auto& shown : prompts.shown())
        out() << shown.kind << ": " << shown.text << "\n";
    out() << (outcome.ran ? "ran" : "failed") << "\n";
    printFindings(db, args.contains(QStringLiteral("--quiet")));
    out().flush();
    return outcome.ran ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && (std::strcmp(argv[1], "check") == 0 || std::strcmp(argv[1], "script") == 0)) {
        QCoreApplication app(argc, argv);
        return runChecks(app.arguments().mid(1));
    }
    std::error_code error;
    const std::filesystem::path roads =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "quarvel-roads";
    ::execv(roads.c_str(), argv);
    std::fprintf(stderr, "quarvel-run: cannot start %s\n", roads.c_str());
    return 2;
}
