#pragma once
// An office program stand-in for the tests of the Office probe.

#include "tests/support/TestSupport.h"

#include <QFile>

namespace suite::test {

// An office stand-in at `path`: answers --version, and otherwise runs
// `body` with $out set to the --outdir argument, $last to the document and
// $prof to the profile folder.
inline QString writeFakeOffice(const QString& path, const QByteArray& body)
{
    suite::test::writeFile(path, "#!/bin/sh\n"
                                 "out=\n"
                                 "for a in \"$@\"; do\n"
                                 "  if [ \"$a\" = --version ]; then echo 'FakeOffice 7.4.0.1'; exit 0; fi\n"
                                 "  case $a in -env:UserInstallation=file://*) prof=${a#*file://};; esac\n"
                                 "  if [ \"$prev\" = --outdir ]; then out=$a; fi\n"
                                 "  prev=$a; last=$a\n"
                                 "done\n" + body + "\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace suite::test
