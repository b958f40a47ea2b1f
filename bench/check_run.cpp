// Driver of bench/bench_checks.
//   check-run <project.xml> [--work DIR] [--quiet]
// loads the project file and runs the whole-bid check over it with the
// real bill rules (each priced bill's two rule runs on its database, each
// spreadsheet answer's rows in its workbook); prints the findings, or only
// their count with --quiet.
//   check-run --workbook <out.xlsx> <rows>
// writes the spreadsheet answer of the bench: a header row (名称, 报价,
// 数量) and rows of filled items.
#include "content/PricedBillChecks.h"
#include "content/checks/BidCheck.h"
#include "model/BIDDATA.h"
#include "tests/support/WorkbookBuilder.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

int writeWorkbook(const QString& out, int rows)
{
    using suite::test::Cv;
    std::vector<std::vector<Cv>> table{{"名称", "报价", "数量"}};
    table.reserve(size_t(rows) + 1);
    for (int r = 1; r <= rows; ++r)
        table.push_back({QStringLiteral("第%1项 混凝土").arg(r), r + 0.5, r % 100});
    suite::test::WorkbookBuilder book;
    book.sheet(QStringLiteral("报价表")).rows(table);
    if (!book.write(out)) {
        std::fprintf(stderr, "check-run: %s not written\n", qPrintable(out));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--workbook"))
        return writeWorkbook(args.at(2), args.at(3).toInt());
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: check-run <project.xml> [--work DIR] [--quiet] | --workbook <out.xlsx> <rows>\n");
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
        content::TPricedBillChecks bills;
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
