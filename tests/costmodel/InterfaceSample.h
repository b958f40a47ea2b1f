#pragma once
// The sample interface file of the tests: the fixture folder
// tests/fixtures/cost/interface packed through the zip layer, with one entry
// (stray.txt) that no reference names.

#include <QString>
#include <QStringList>

namespace suite::test {

// The entries of the sample in archive order.
QStringList interfaceSampleEntries();
// Packs the sample into dir + "/" + name and returns its path (empty on failure).
QString makeInterfaceSample(const QString& dir, const QString& name = QStringLiteral("sample.YDBX"));

} // namespace suite::test
