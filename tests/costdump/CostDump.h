#pragma once
// One dump function per document family, chosen by the file's extension.
// Each family registers itself from its own source file.

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace costdump {

// Prints the document; returns the exit code (messages go to err).
using DumpFunction = int (*)(const QString& file, QTextStream& out, QTextStream& err);

struct Family {
    const char* name;
    QStringList extensions;   // lower case, without the dot
    DumpFunction dump;
};

// Called from a static initialiser in the family's source file.
bool registerFamily(const Family& family);

// "\" , quotes and control characters escaped, so each value stays on its line.
QString quoted(const QString& value);

} // namespace costdump
