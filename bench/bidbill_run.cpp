// bidbill-run: the bid's bill database made as the bill page makes it on a
// first visit, as one whole process, for bench/bench_bidbill.
//   bidbill-run <tender.sdb> <template.sdb> <target.sdb> <temp folder>
//   bidbill-run --statements      prints the copy's statements, one a line
#include "boq/pricedbill/BidBillDatabase.h"
#include "common/sqlite/Connection.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2 && args[1] == QLatin1String("--statements")) {
        for (const QString& sql : boq::BidBillCopyStatements())
            std::printf("%s;\n", qPrintable(sql));
        return 0;
    }
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: bidbill-run <tender.sdb> <template.sdb> <target.sdb> <temp folder>\n");
        return 2;
    }
    sqlite::Connection connection;
    QString error;
    if (!boq::MakeBidBillDatabase(connection, args[1], args[2], args[3], args[4], &error)) {
        std::fprintf(stderr, "bidbill-run: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
