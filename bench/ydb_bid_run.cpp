// ydb-bid-run: the bid-data frame's interface-file buttons as whole
// processes, offscreen, for bench/bench_bid_ydb.
//   ydb-bid-run export <work folder> <bid database under it> <template.YDB> <target.YDB>
//         the frame's export button on the bid
//   ydb-bid-run import <work folder> <bid database under it> <file.YDB>
//         the frame's import button on the bid (the mapping dialog left as
//         the automatic pairing made it); prints the time from the click to
//         the dialog (copy, staging, reset, pairing) and from the dialog to
//         the end (merge, commit, tree and section page), in ms
//   ydb-bid-run stage <bid database> <file.YDB>
//         what the import does before the reset, alone: the copy of the file,
//         the twelve tables staged as the frame stages them, committed
#include "boq/forms/FrameTbwj.h"
#include "boq/pricedbill/TDM.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/InterfaceMerge.h"
#include "common/sqlite/Transaction.h"
#include "cost/interchange/YdbImport.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"
#include "platform/access/AccessFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <memory>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: ydb-bid-run export WORK BID TEMPLATE TARGET | import WORK BID FILE | stage BID FILE\n");
    return 2;
}

// The one message the button shows when it succeeds.
bool succeeded(const platform::ScriptedPrompter& prompter, const char* text)
{
    QStringList shown;
    for (const auto& s : prompter.shown())
        if (s.kind == QLatin1String("message"))
            shown << s.text;
    if (shown == QStringList{QString::fromUtf8(text)})
        return true;
    std::fprintf(stderr, "ydb-bid-run: %s\n", qPrintable(shown.join(QLatin1Char('\n'))));
    return false;
}

int stage(const QString& bid, const QString& file)
{
    const QString copy = bid + QStringLiteral(".copy.YDB");
    QString error;
    platform::access::AccessFile ydb;
    if (!platform::replaceFileWithCopy(file, copy, &error) || !ydb.openMapped(copy)) {
        std::fprintf(stderr, "ydb-bid-run: %s\n", qPrintable(error.isEmpty() ? ydb.errorString() : error));
        return 1;
    }
    sqlite::Connection db(bid);
    db.execute(QStringLiteral("PRAGMA cache_size=-16384"));   // as the import sets it
    common::ProgressState progress;
    sqlite::Transaction tx(db, sqlite::Transaction::Mode::Immediate);
    cost::interchange::YdbStaging stager(db, ydb, progress, 12);
    if (!stager.stageSection()) {
        std::fprintf(stderr, "ydb-bid-run: the file has not one section\n");
        return 1;
    }
    stager.stageTables();
    tx.commit();
    ydb.close();
    QFile::remove(copy);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("stage"))
        return stage(args[2], args[3]);
    const bool exporting = args.size() == 6 && args[1] == QLatin1String("export");
    const bool importing = args.size() == 5 && args[1] == QLatin1String("import");
    if (!exporting && !importing)
        return usage();

    auto owned = std::make_unique<platform::ScriptedPrompter>();
    platform::ScriptedPrompter& prompter = *owned;
    platform::Prompter::setInstance(std::move(owned));
    int rc = 1;
    {
        boq::TDM dm;
        TFrameTBWJ frame;
        QString bid = args[3];
        frame.dm = &dm;
        frame.bidBillDbFile = &bid;
        if (!frame.InitQDXX(args[2])) {
            std::fprintf(stderr, "ydb-bid-run: %s\n", qPrintable(prompter.messages().join(QLatin1Char('\n'))));
            return 1;
        }
        prompter.clear();
        if (exporting) {
            frame.gYdbTemplateFile = args[4];
            QFile::remove(args[5]);
            prompter.queuePath(args[5]);
            frame.act0_DCBZSJExecute();
            rc = succeeded(prompter, "成功导出YDB接口文件！") && !frame.FisError ? 0 : 1;
        } else {
            QElapsedTimer clock;
            qint64 toDialog = -1;
            frame.askMapping = [&] { toDialog = clock.elapsed(); };
            prompter.queuePath(args[4]);
            clock.start();
            frame.act0_DRBZSJExecute();
            const qint64 all = clock.elapsed();
            rc = succeeded(prompter, cost::interchange::kYdbImportedText) && !frame.FisError ? 0 : 1;
            if (rc == 0)
                std::printf("ydb-bid-run: to the dialog %lld ms, merged %lld ms\n", static_cast<long long>(toDialog),
                            static_cast<long long>(all - toDialog));
        }
        frame.ResetQDXX();
    }
    platform::Prompter::setInstance(nullptr);
    return rc;
}
