/*
 * Packs a fixed list of fixture files into one archive, so that a test gets a package whose entry
 * order is known.
 */
#include "InterfaceSample.h"

#include "common/zip/ZipArchive.h"
#include "tests/support/TestSupport.h"

#include <QDir>

namespace suite::test {

QStringList interfaceSampleEntries()
{
    // Two units lie under units/ and three at the top level, so both path shapes occur.
    return {QStringLiteral("Projects.xml"), QStringLiteral("units/u1.xml"), QStringLiteral("units/u2.xml"),
            QStringLiteral("stray.txt"),    QStringLiteral("u3.xml"),       QStringLiteral("u4.xml"),
            QStringLiteral("u5.xml")};
}

QString makeInterfaceSample(const QString& dir, const QString& name)
{
    const QString target = QDir(dir).filePath(name);
    const auto r = ziplayer::writeArchive(target, fixturePath(QStringLiteral("cost/interface")),
                                          interfaceSampleEntries());
    return r.ok() ? target : QString();
}

} // namespace suite::test
