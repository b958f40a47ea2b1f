// bidbill-run: the bid's bill database made as the bill page makes it on a
// first visit, the two rule runs, and the bid bill writer, each as one whole
// process, for bench/bench_bidbill.
//   bidbill-run <tender.sdb> <template.sdb> <target.sdb> <temp folder>
//   bidbill-run --statements      prints the copy's statements, one a line
//   bidbill-run check <bid.sdb>   both rule runs; prints the findings' count
//   bidbill-run --check-scripts   prints both runs as sqlite3 would run them
//   bidbill-run write <bid.sdb> <packing folder>
//                                 the bid bill writer; prints the unit files' count
//   bidbill-run pages <bid.sdb> <zyid>
//                                 page 2 of the unit read to its last row, then
//                                 delete-all; prints the rows before and after
//   bidbill-run --pages-statements <zyid>
//                                 the same statements as sqlite3 would run them
#include "boq/pricedbill/BidBillDatabase.h"
#include "boq/pricedbill/BidBillWriter.h"
#include "boq/pricedbill/BidDataChecks.h"
#include "boq/pricedbill/BidUnitPages.h"
#include "boq/pricedbill/TDM.h"
#include "common/ProgressState.h"
#include "common/sqlite/Connection.h"
#include "platform/Prompter.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2 && args[1] == QLatin1String("--statements")) {
        for (const QString& sql : boq::BidBillCopyStatements())
            std::printf("%s;\n", qPrintable(sql));
        return 0;
    }
    if (args.size() == 2 && args[1] == QLatin1String("--check-scripts")) {
        for (const QString& script : {boq::Tfrm_JCSQL::redt_GFXJC_GGZY(), boq::Tfrm_JCSQL::redt_SSXJC_GGZY()})
            std::printf("BEGIN;\ndelete from JYJG;\n%s\nCOMMIT;\n", qPrintable(script));
        return 0;
    }
    if (args.size() == 3 && args[1] == QLatin1String("--pages-statements")) {
        const QString zyid = QString::number(args[2].toInt());
        const QString unlocked = QStringLiteral("SELECT ZMID FROM FBFXQD WHERE ZYID=%1 AND SJLB in (1,2) AND "
                                                "ifnull(CAST(BJBZ AS INTEGER),0)<1").arg(zyid);
        std::printf("SELECT * FROM FBFXQD WHERE ZYID=%s AND SJLB in (1,2) ORDER BY CAST(XH AS INTEGER), XH;\n"
                    "BEGIN;\nDELETE FROM FBFXQD WHERE ZYID=%s AND BZ3 IN (SELECT CAST(ZMID AS TEXT) FROM (%s));\n"
                    "DELETE FROM HLB WHERE ZMID IN (%s);\n"
                    "DELETE FROM FBFXQD WHERE ZYID=%s AND SJLB in (1,2) AND ifnull(CAST(BJBZ AS INTEGER),0)<1;\nCOMMIT;\n"
                    "SELECT * FROM FBFXQD WHERE ZYID=%s AND SJLB in (1,2) ORDER BY CAST(XH AS INTEGER), XH;\n",
                    qPrintable(zyid), qPrintable(zyid), qPrintable(unlocked), qPrintable(unlocked), qPrintable(zyid),
                    qPrintable(zyid));
        return 0;
    }
    if (args.size() == 4 && args[1] == QLatin1String("pages")) {
        // Delete-all asks first: answered yes.
        platform::Prompter::setInstance(std::make_unique<platform::ConsolePrompter>(platform::Prompter::Answer::Yes));
        boq::TDM dm;
        dm.connectSDB(args[2]);
        boq::TBidZyxxPages pages([&dm] { return &dm; });
        if (!pages.SetZYXX(QStringLiteral("0"), args[3]))
            return 1;
        pages.cxPageZYXXChange(boq::TBidZyxxPages::pgFBFX);
        pages.grid_fbfx->fetchAll();
        const int before = pages.grid_fbfx->rowCount();
        pages.deleteAllRows(boq::TBidZyxxPages::pgFBFX);
        pages.grid_fbfx->fetchAll();
        std::printf("%d %d\n", before, pages.grid_fbfx->rowCount());
        return 0;
    }
    platform::ConsolePrompter prompter;
    if (args.size() == 3 && args[1] == QLatin1String("check")) {
        sqlite::Connection db(args[2]);
        if (boq::ZT_ZBWJ_GFXJY(db, prompter) != 0)
            return 1;
        const qint64 compliance = db.scalar(QStringLiteral("SELECT count(*) FROM JYJG")).toLongLong();
        if (boq::ZT_KZJ_SJXJY(db, prompter) != 0)
            return 1;
        std::printf("%lld %lld\n", compliance, db.scalar(QStringLiteral("SELECT count(*) FROM JYJG")).toLongLong());
        return 0;
    }
    if (args.size() == 4 && args[1] == QLatin1String("write")) {
        boq::BusyFlag busy;
        common::ProgressState progress;
        QString section, units;
        const int r = boq::tb_sctbwj({busy, prompter, progress, {}}, args[2], args[3], QStringLiteral("LOT"),
                                     QStringLiteral("BM"), section, units);
        std::printf("%d %lld\n", r, static_cast<long long>(units.count(QLatin1Char('|'))));
        return r == 0 ? 0 : 1;
    }
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: bidbill-run <tender.sdb> <template.sdb> <target.sdb> <temp folder>\n"
                             "       bidbill-run check <bid.sdb> | write <bid.sdb> <folder> | --check-scripts\n");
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
