// Test-only: prints a cost document as the workbench reads it, for golden
// comparisons.
//   costdump <file>
// The extension picks the document family (see the *Dump.cpp files).

#include "CostDump.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <vector>

namespace costdump {

namespace {
std::vector<Family>& families()
{
    static std::vector<Family> all;
    return all;
}
} // namespace

bool registerFamily(const Family& family)
{
    families().push_back(family);
    return true;
}

QString quoted(const QString& value)
{
    QString out;
    out.reserve(value.size() + 2);
    out += u'"';
    for (QChar c : value) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default: out += c;
        }
    }
    out += u'"';
    return out;
}

} // namespace costdump

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        err << "usage: costdump <file>\n";
        return 2;
    }
    const QString suffix = QFileInfo(args[1]).suffix().toLower();
    for (const costdump::Family& f : costdump::families())
        if (f.extensions.contains(suffix)) return f.dump(args[1], out, err);
    err << "costdump: no document family for ." << suffix << "\n";
    return 2;
}
