/*
 * Makes sample tender packages and drives the opening of them without windows. A test gets a
 * package and its source folder from the external generator, may change the folder and zip it
 * again, and passes the package to an OpenRun, whose scripted prompter, hooks and options take the
 * place of the user and the machine.
 */
#include "OpenSaveSupport.h"

#include "bid/BidSave.h"

#include "common/velCommon.h"
#include "common/zip/ZipArchive.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <zip.h>

namespace opensave::test {

bool makeSample(const QString& egp, const QString& folder, int resourcesMb)
{
    QStringList args{egp, QStringLiteral("--keep-folder"), folder};
    if (resourcesMb > 0)
        args << QStringLiteral("--resources-mb") << QString::number(resourcesMb);
    const auto r = suite::test::runTool(QStringLiteral(MAKE_SAMPLE_EXE), args);
    return r.exitCode == 0 && QFileInfo(egp).isFile();
}

QStringList listTree(const QString& dir)
{
    QStringList out;
    // System brings in links whose target is missing, and Hidden the dot files. Folders are not
    // listed, so an empty one goes unseen.
    QDirIterator it(dir, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(dir);
    while (it.hasNext())
        out << base.relativeFilePath(it.next());
    out.sort();
    return out;
}

bool zipFolder(const QString& folder, const QString& egp)
{
    QFile::remove(egp);
    // Listed before the archive is written, so an egp inside the folder is not packed into itself.
    const QStringList names = listTree(folder);
    const auto r = ziplayer::writeArchive(egp, folder, names);
    return r.ok() && r.fileCount == names.size();
}

OpenRun::OpenRun(const QString& workRoot)
{
    options.workRoot = workRoot;
    // The options point at this object's own tables and the save callback captures this, so an
    // OpenRun must not be copied or moved.
    options.productTables = &tables;
    options.saveBid = [this](OpenBidState& bid) { actSaveExecute(bid, prompter, hooks, true); };
    options.programVersion = QStringLiteral("4.15.9.99");
    options.machineRecord = [] {
        model::TBWorkList::MachineFingerprint m;
        m.cpuId = QStringLiteral("1|cpu|BFEBFBFF000306C3|GenuineIntel");
        m.diskSerial = QStringLiteral("1|WD-123##");
        m.mac = QStringLiteral("AA-BB-CC-DD-EE-FF");
        m.ip = QStringLiteral("192.0.2.10;203.0.113.5");
        m.fileVersion = QStringLiteral("4.15.9.99");
        m.osName = QStringLiteral("Linux");
        m.machineGuid = QStringLiteral("3d1219c7-c4c5-404a-aa1f-6d2a48adfda4");
        m.boardUuid = QStringLiteral("00000000-0000-0000-0000-000000000000");
        m.clientCode = QStringLiteral("客户端识别码");
        return m;
    };
}

OpenOutcome OpenRun::open(const QString& package)
{
    // The state is kept between calls, so a second open starts from what the first left behind.
    prompter.queuePath(package);
    outcome = actOpenExecute(state, prompter, hooks, options);
    return outcome;
}

void SamplePackageTest::SetUp()
{
    pkg = scratch.file(QStringLiteral("tender.egp"));
    folder = scratch.file(QStringLiteral("src"));
    workRoot = scratch.file(QStringLiteral("work"));
    bak = scratch.file(QStringLiteral("tender.bak"));
    ASSERT_TRUE(makeSample(pkg, folder));
}

void SamplePackageTest::TearDown()
{
    // The lock is held outside the fixture, so it is released here even when a test stops early.
    velCommon::UnlockProjectFile();
}

} // namespace opensave::test
