#pragma once
// Zip archives with chosen entries (names as given, link entries, bad
// paths), for the tests of the readers that must refuse them.

#include <QByteArray>
#include <QString>

#include <vector>

namespace suite::test {

struct RawEntry {
    QByteArray name;          // stored as given (no encoding applied)
    QByteArray content;
    unsigned unixMode = 0100644;   // S_IFLNK | 0777 makes a link entry
};
bool writeRawZip(const QString& file, const std::vector<RawEntry>& entries);

} // namespace suite::test
