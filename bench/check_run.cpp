// Driver of bench/bench_checks.
//   check-run <project.xml> [--work DIR] [--quiet]
// loads the project file and runs the whole-bid check over it (bill
// answers reported as unchecked); prints the findings, or only their count
// with --quiet.
#include "content/checks/BidCheck.h"
#include "model/BIDDATA.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: check-run <project.xml> [--work DIR] [--quiet]\n");
        return 2;
    }
    QString work;
    bool quiet = false;
    for (int i = 2; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--quiet"))
            quiet = true;
        else if (args.at(i) == QLatin1String("--work") && i + 1 < args.size())
            work = args.at(++i);
    }
    try {
        const model::BIDDATA::IXMLPROJECT project = model::BIDDATA::LoadPROJECT(args.at(1));
        content::checks::TUncheckedBills bills;
        content::checks::TJyMemTable table;
        content::checks::checkBidData(project, work, bills, table);
        if (!quiet)
            for (const content::checks::CheckRow& r : table.rows())
                std::printf("%s\t%s\t%s\t%s\n", qPrintable(r.dirname), qPrintable(r.pkgname), qPrintable(r.nr),
                            qPrintable(r.SM));
        std::printf("findings: %d\n", table.RecordCount());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
