// Test-only stand-in for the cost workbench in bid mode: records its
// arguments, keeps the link record as the workbench does, writes the bid
// project and bill files a scenario asks for and sends their messages.
//
//   fake_quarvel " <source>"  " <output>" "<channel id>"
//   FAKE_QUARVEL_LOG       file the arguments and the record are appended to
//   FAKE_QUARVEL_SCENARIO  save | generate | twopdf | lparam3 | quit
#include "common/PackagePassword.h"
#include "common/QuarvelLink.h"
#include "common/zip/ZipArchive.h"
#include "cost/model/PackageManifest.h"
#include "cost/shell/HostLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

namespace {

// Plays the scenario named in the environment and leaves a trace of it in the log. main logs its
// arguments, opens the link, has pack build an archive and then calls notify, which logs the
// host's answer and the link record. An archive is finished before its message goes out, so the
// host can open it once told. The helpers share one log file, which main must open before any of
// them runs.
QFile logFile;

void log(const QString& line)
{
    // Flushed line by line, so a test can read the log while this process is still running.
    logFile.write(line.toUtf8() + '\n');
    logFile.flush();
}

void logRecord()
{
    const auto rec = QuarvelLink::readRecord();
    if (!rec) {
        log(QStringLiteral("record none"));
        return;
    }
    log(QStringLiteral("record %1 %2 %3 %4 %5")
            .arg(rec->Valid).arg(rec->MainWnd).arg(rec->State).arg(rec->Reserved).arg(rec->HostAck));
}

bool writePdf(const QString& file, const QString& text)
{
    QPdfWriter writer(file);
    QPainter painter(&writer);
    // The point is the left end of the text's baseline in the writer's device units, not in points
    // or millimetres.
    painter.drawText(QPointF(200, 400), text);
    return painter.end();
}

bool pack(const QString& target, const QString& folder)
{
    // Lists plain files only, in name order, so subfolders stay out and the entry order is fixed.
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    const ziplayer::ZipResult r = ziplayer::writeArchive(target, folder, names, {}, common::PackagePassword());
    if (!r.ok())
        log(QStringLiteral("pack failed: ") + r.message);
    return r.ok();
}

void notify(cost::THostLink& link, qint64 host, int event)
{
    const cost::THostLink::Outcome o = link.notify(host, event, {40, 50});
    log(QStringLiteral("notify %1 %2").arg(event).arg(o == cost::THostLink::Outcome::Acknowledged ? "ack" : "no-ack"));
    // Read after the message returns, so the line shows the record as it stands once the host had
    // its turn.
    logRecord();
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing text into a PDF needs the fonts of a QGuiApplication; a QCoreApplication would not
    // do.
    QGuiApplication app(argc, argv);
    logFile.setFileName(qEnvironmentVariable("FAKE_QUARVEL_LOG"));
    if (!logFile.open(QIODevice::Append))
        return 2;
    const QStringList args = app.arguments().mid(1);
    // Logged untrimmed and in brackets, so the spaces the caller put inside the quotes stay
    // visible.
    for (const QString& a : args)
        log(QStringLiteral("arg [%1]").arg(a));
    const QString scenario = qEnvironmentVariable("FAKE_QUARVEL_SCENARIO");
    if (args.size() < 3 || scenario == QLatin1String("quit"))
        return 0;
    const QString source = args[0].trimmed(), output = args[1].trimmed();
    const qint64 host = args[2].trimmed().toLongLong();

    cost::THostLink link(static_cast<qint32>(QCoreApplication::applicationPid()));
    link.create();
    link.writeState(1);
    QTemporaryDir work;

    if (scenario == QLatin1String("lparam3")) {
        notify(link, host, 3);
        link.close();
        return 0;
    }
    // The bid project: the source's bytes as its database.
    const QString projectDir = work.filePath(QStringLiteral("project"));
    // QFile::copy makes no folders, so this one must exist first.
    QDir().mkpath(projectDir);
    QFile::copy(source, projectDir + QStringLiteral("/project.db"));
    cost::PackageManifest project(cost::PackageWriterKind::WorkbenchSave);
    const auto entry = project.root()->Add();
    entry->setWJLB(204);
    entry->setWJM(QStringLiteral("project.db"));
    // Written before pack, which takes the files it finds in the folder at that moment.
    project.write(projectDir);
    if (!pack(output, projectDir))
        return 3;
    notify(link, host, QuarvelLink::kEventSaved);

    // Any other scenario name, save included, ends after the saved message; these two send a
    // second one.
    if (scenario == QLatin1String("generate") || scenario == QLatin1String("twopdf")) {
        const QString billDir = work.filePath(QStringLiteral("bill"));
        QDir().mkpath(billDir);
        cost::PackageManifest bill(cost::PackageWriterKind::BidList, QStringLiteral("1"));
        const int pdfs = scenario == QLatin1String("twopdf") ? 2 : 1;
        for (int i = 0; i < pdfs; ++i) {
            // Drawn outside billDir, because pack would put a file lying there into the archive.
            const QString pdf = work.filePath(QStringLiteral("bill%1.pdf").arg(i));
            writePdf(pdf, QStringLiteral("投标清单 %1").arg(i));
            QString error;
            if (!bill.addBidPdf(pdf, QStringLiteral("[]"), 100.0, billDir, &error))
                log(QStringLiteral("bill failed: ") + error);
        }
        bill.write(billDir);
        // Only the last suffix is replaced: "a.b.zip" gives "a.b.tbqdwj" beside it.
        const QFileInfo out(output);
        if (!pack(out.path() + QLatin1Char('/') + out.completeBaseName() + QStringLiteral(".tbqdwj"), billDir))
            return 3;
        notify(link, host, QuarvelLink::kEventGenerated);
    }
    link.close();
    return 0;
}
