// The interface-file template db/mbydb.YDB: the generator gives the
// committed bytes on every run, the build stages them beside both programs,
// and the Debian Access tools read the file as the table list describes it.

#include "tests/access/AccessTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/jet4template/Jet4Template.h"

#include <QRegularExpression>

#include <map>

using namespace accesstest;
using suite::test::runTool;

TEST(YdbTemplate, TheGeneratorWritesTheCommittedTemplateOnEveryRun)
{
    SUITE_REQUIRE_TOOL("cmp");
    suite::test::ScratchDir dir;
    for (const QString& name : {QStringLiteral("first.YDB"), QStringLiteral("second.YDB")}) {
        const auto run = runTool(QStringLiteral(JET4TEMPLATE_EXE), {tableList(), dir.file(name)});
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        const auto same = runTool(QStringLiteral("cmp"), {committedTemplate(), dir.file(name)});
        EXPECT_EQ(same.exitCode, 0) << "regenerate resources/db/mbydb.YDB: " << same.out.constData();
    }
    // The run-time trees of Orlinde and of Quarvel/Zentrow carry it as committed.
    for (const QString& staged : {QStringLiteral("/db/mbydb.YDB"), QStringLiteral("/tool/qd/db/mbydb.YDB")})
        EXPECT_EQ(runTool(QStringLiteral("cmp"), {committedTemplate(), suite::test::stageDir() + staged}).exitCode, 0)
            << qPrintable(staged);
}

TEST(YdbTemplate, TheDebianToolsReadItAsTheTableListSays)
{
    SUITE_REQUIRE_TOOL("mdb-schema");
    EXPECT_EQ(runTool(QStringLiteral("mdb-ver"), {committedTemplate()}).out.trimmed(), QByteArray("JET4"));
    const auto tables = jet4template::readTableList(tableList());
    QStringList names;
    for (const auto& t : tables)
        names << t.name;
    const auto listed = runTool(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), committedTemplate()});
    EXPECT_EQ(QString::fromUtf8(listed.out).trimmed(), names.join(QLatin1Char('\n')));

    // As mdb-schema names the types (a Yes/No is never NULL).
    const std::map<QChar, QString> typeOf = {
        {u'I', QStringLiteral("Long Integer")},     {u'T', QStringLiteral("Text (255)")},
        {u'N', QStringLiteral("Double")},           {u'D', QStringLiteral("DateTime")},
        {u'B', QStringLiteral("Boolean NOT NULL")}, {u'M', QStringLiteral("Memo/Hyperlink (255)")},
        {u'Y', QStringLiteral("OLE (255)")}};
    static const QRegularExpression columnLine(QStringLiteral("^\\s*\\[(\\w+)\\]\\s+(.+?),?\\s*$"));
    for (const auto& t : tables) {
        const auto schema = runTool(QStringLiteral("mdb-schema"), {QStringLiteral("-T"), t.name, committedTemplate()});
        QStringList got, want;
        for (const QString& line : QString::fromUtf8(schema.out).split(QLatin1Char('\n'))) {
            const auto m = columnLine.match(line);
            if (m.hasMatch())
                got << m.captured(1) + QLatin1Char(' ') + m.captured(2);
        }
        for (const auto& c : t.columns)
            want << c.name + QLatin1Char(' ') + typeOf.at(c.kind);
        EXPECT_EQ(got.join(QLatin1Char('\n')), want.join(QLatin1Char('\n'))) << qPrintable(t.name);
        EXPECT_EQ(mdbCount(committedTemplate(), t.name), 0) << qPrintable(t.name);
    }
    // The database object's properties, as the engine reads them.
    const auto props = runTool(QStringLiteral("mdb-prop"), {committedTemplate(), QStringLiteral("MSysDb")});
    EXPECT_TRUE(props.out.contains("AccessVersion: 08.50")) << props.out.constData();
    EXPECT_TRUE(props.out.contains("Build: 6620")) << props.out.constData();
}
