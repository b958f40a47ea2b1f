// jet4template <table list> <output.YDB>: writes the interface-file
// template from the table list (resources/db/mbydb-tables.txt), the same
// bytes on every run. A developer tool: the result is committed as
// resources/db/mbydb.YDB, and the tests compare a fresh run with it.

#include "platform/FileReplace.h"
#include "platform/access/Jet4Pages.h"
#include "tools/jet4template/Jet4Template.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: jet4template <table list> <output.YDB>\n");
        return 2;
    }
    try {
        const QByteArray file = jet4template::buildTemplate(jet4template::readTableList(args[1]));
        QString error;
        if (!platform::replaceFileContents(args[2], file, &error)) {
            std::fprintf(stderr, "jet4template: %s: %s\n", qPrintable(args[2]), qPrintable(error));
            return 1;
        }
    } catch (const platform::access::Jet4Error& e) {
        std::fprintf(stderr, "jet4template: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
