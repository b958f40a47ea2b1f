// quarvel-run export-ydbx: the main window's zip interface-file export on a
// project database that took the fixture file in (quarvel-run import-ydbx),
// its kept copy given; the replace question answered both ways.
#include "tests/dbfixture/ProjectFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QString>

#include <gtest/gtest.h>

using suite::test::runTool;
using suite::test::ScratchDir;

// Each stage feeds the next: zip packs a cut-down tree, import-ydbx fills a new project database
// from it, and export-ydbx writes that database back twice. The setup steps use ASSERT, since a
// later stage says nothing once an earlier one has failed.
TEST(QuarvelRunExportYdbx, ImportedProjectWrittenBack)
{
    SUITE_REQUIRE_TOOL("zip");
    SUITE_REQUIRE_TOOL("unzip");
    ScratchDir dir;
    // The fixture's tree cut to the project's units (two and one).
    const QString src = dir.file(QStringLiteral("src"));
    // mkpath makes src on the way to units, so files of both levels find their folder.
    QDir().mkpath(src + QStringLiteral("/units"));
    for (const char* m : {"u1.xml", "units/u2.xml", "u3.xml"})
        ASSERT_TRUE(suite::test::writeFile(src + u'/' + QLatin1String(m),
                                           suite::test::readFile(suite::test::fixturePath(QStringLiteral("ydbx/") + QLatin1String(m)))));
    QByteArray projects = suite::test::readFile(suite::test::fixturePath(QStringLiteral("ydbx/Projects.xml")));
    // Both texts must match the fixture byte for byte, line break and indentation included.
    // QByteArray::replace changes nothing when it finds no match, so a reformatted Projects.xml
    // would go on listing u4.xml and u5.xml, which the archive lacks.
    projects.replace("\n      <UnitWorks RelFileName=\"u4.xml\" Number=\"\" Name=\"室外排水工程\"/>", "");
    projects.replace("\n      <UnitWorks RelFileName=\"u5.xml\" Number=\"\" Name=\"园林绿化工程\"/>", "");
    ASSERT_TRUE(suite::test::writeFile(src + QStringLiteral("/Projects.xml"), projects));
    const QString ydbx = dir.file(QStringLiteral("f.YDBX"));
    // Run inside src, so the entries get relative names such as units/u2.xml, the form in which
    // Projects.xml refers to them.
    ASSERT_EQ(runTool(QStringLiteral("zip"), {QStringLiteral("-q"), ydbx, QStringLiteral("Projects.xml"), QStringLiteral("u1.xml"),
                                              QStringLiteral("units/u2.xml"), QStringLiteral("u3.xml")},
                      {}, 60000, src)
                  .exitCode,
              0);
    const QString db = dir.file(QStringLiteral("p.sdb"));
    dbfixture::ProjectFixture::create(db);
    const auto imported = runTool(QStringLiteral(QUARVEL_RUN), {QStringLiteral("import-ydbx"), ydbx, QStringLiteral("--db"), db},
                                  {}, 300000);
    ASSERT_EQ(imported.exitCode, 0) << imported.out.toStdString() << imported.err.toStdString();

    // The export is asked for out.zip, yet the result is looked for under out.YDBX: the extension
    // given is replaced.
    const QString out = dir.file(QStringLiteral("out.YDBX"));
    const auto exportTo = [&](const QString& answer) {
        return runTool(QStringLiteral(QUARVEL_RUN),
                       {QStringLiteral("export-ydbx"), db, dir.file(QStringLiteral("out.zip")), QStringLiteral("--kept"), ydbx,
                        QStringLiteral("--replace"), answer},
                       {}, 300000);
    };
    const auto first = exportTo(QStringLiteral("yes"));
    EXPECT_EQ(first.exitCode, 0) << first.out.toStdString() << first.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(first.out).contains(QStringLiteral("message: 成功导出YDB接口文件！")))
        << first.out.toStdString();
    // One joined text checks the order and adjacency of the entries, not just their presence.
    EXPECT_TRUE(first.out.contains("entry Projects.xml\nentry u1.xml\nentry units/u2.xml\nentry u3.xml\n"))
        << first.out.toStdString();
    // With -Z1 unzip prints bare entry names, one a line, so the exact comparison also rules out
    // an extra entry.
    const auto list = runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), out});
    EXPECT_EQ(list.out, QByteArray("Projects.xml\nu1.xml\nunits/u2.xml\nu3.xml\n"));

    // Taken before the second run; equal bytes afterwards show that the answer "no" left the
    // existing file alone.
    const QByteArray written = suite::test::readFile(out);
    const auto refused = exportTo(QStringLiteral("no"));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(refused.out).contains(QStringLiteral("ask: 文件已经存在，是否替换？"))) << refused.out.toStdString();
    EXPECT_EQ(suite::test::readFile(out), written);
}
