// The zip interface file's export: the fixture file imported into the
// database fixture's project and written back out, read with unzip, xmllint
// and sqlite3; edits in the project reaching exactly their attributes; the
// writer's rules on single cases; and every refusal leaving an existing
// output as it was and no folder behind.
#include "YdbxTestSupport.h"

#include "common/sqlite/Connection.h"
#include "common/sqlite/InterfaceMerge.h"
#include "cost/interchange/InterfaceWriter.h"
#include "cost/interchange/YdbxExport.h"
#include "cost/interchange/YdbxImport.h"
#include "cost/model/InterfaceFile.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"
#include "tests/dbfixture/ProjectFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace ydbxtest;
using suite::test::runTool;
using suite::test::ScratchDir;

namespace {

// Exercises two layers: YdbxExport::runFile, which builds a new zip from the kept copy of an
// imported file and the project database, and TInterfaceWriter, which fills documents in a plain
// folder. ExportScene holds the shared state; its constructor runs the import that produces the
// kept copy, which each export then starts from. Documents are compared as flattened maps from
// path to value, with the keys that the writer recomputes filtered out by pattern. The fixed time
// and machine text given here make two exports of an unchanged project equal to the byte.
const QDateTime kWhen(QDate(2024, 3, 9), QTime(8, 7, 6));
const QString kMachine = QStringLiteral("TUFDSElORQ==\r\n");

// The fixture's tree cut to the project's: two single projects of two and
// one unit works. u4.xml and u5.xml stay in the file, named by no entry.
QList<Edit> projectTree()
{
    // An edit names a file, the text to find in it and the replacement. Here the replacement is
    // empty, so both entries vanish; the text has to match the fixture down to its line breaks and
    // indentation.
    return {{QStringLiteral("Projects.xml"),
             "\n      <UnitWorks RelFileName=\"u4.xml\" Number=\"\" Name=\"室外排水工程\"/>"
             "\n      <UnitWorks RelFileName=\"u5.xml\" Number=\"\" Name=\"园林绿化工程\"/>",
             ""}};
}

// The order counts, because entriesOf() returns the names as the archive lists them and the lists
// are compared whole. The project document comes first, so mid(1) gives just the unit works.
const QStringList kExported = {QStringLiteral("Projects.xml"), QStringLiteral("u1.xml"),
                               QStringLiteral("units/u2.xml"), QStringLiteral("u3.xml")};

QStringList entriesOf(const QString& zip)
{
    // With -Z1 unzip prints one bare name per line in archive order, so splitting at line breaks
    // is enough and the last empty part is dropped.
    const auto r = runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
}

// unzip -o -q into folder.
void unzipTo(const QString& zip, const QString& folder)
{
    QDir().mkpath(folder);
    const auto r = runTool(QStringLiteral("unzip"), {QStringLiteral("-o"), QStringLiteral("-q"), zip,
                                                      QStringLiteral("-d"), folder});
    // A fatal assertion leaves only this helper. The caller carries on, and its later comparisons
    // then fail on missing files as well.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
}

// The canonical form settles attribute order, quoting and the way empty elements are written, so
// two documents that differ only in those give the same bytes. xmllint must also accept the file,
// or the check here fails.
QByteArray c14n(const QString& file)
{
    const auto r = runTool(QStringLiteral("xmllint"), {QStringLiteral("--c14n"), file});
    EXPECT_EQ(r.exitCode, 0) << file.toStdString() << ": " << r.err.toStdString();
    return r.out;
}

// A document as "path@attribute" -> value, the path naming each element by
// its name and its position among its parent's children of that name, and
// "path" -> "" for each element.
QMap<QString, QString> flatten(const QByteArray& xml)
{
    // For <a><b x="1"/><b/></a> the map holds /a[0], /a[0]/b[0], /a[0]/b[0]@x with the value 1,
    // and /a[0]/b[1]. Text between tags is not recorded, so indentation never counts as a
    // difference.
    QMap<QString, QString> out;
    QXmlStreamReader r(xml);
    QStringList path;
    // A stack with one counter map for each open level, starting with the one that counts the
    // root. It is pushed and popped together with path, so an element's position is counted among
    // its own siblings and starts again at 0 under every parent.
    QList<QMap<QString, int>> seen{{}};
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QString name = r.name().toString();
            // A name not seen before is created with 0, and the increment comes after the read, so
            // the first child of a name gets index 0.
            const int n = seen.last()[name]++;
            path << QStringLiteral("%1[%2]").arg(name).arg(n);
            seen << QMap<QString, int>();
            const QString at = u'/' + path.join(u'/');
            // The entry for the element itself lets a test ask with contains() whether the element
            // is there, even when it has no attributes.
            out.insert(at, QString());
            for (const QXmlStreamAttribute& a : r.attributes())
                out.insert(at + u'@' + a.name().toString(), a.value().toString());
        } else if (r.isEndElement()) {
            path.removeLast();
            seen.removeLast();
        }
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return out;
}

// "key: old -> new" for every key that differs.
QStringList differences(const QMap<QString, QString>& a, const QMap<QString, QString>& b)
{
    // An attribute x that goes from 1 to missing is listed as "/a[0]@x: 1 -> (none)". The keys of
    // both maps are merged, freed of duplicates and sorted, so the result doesn't depend on which
    // side has more.
    QStringList out;
    QStringList keys = a.keys() + b.keys();
    keys.removeDuplicates();
    keys.sort();
    for (const QString& k : keys) {
        // Presence is tested apart from the value, because value() returns an empty string both
        // for a missing key and for an element entry. Without this, an added or lost element would
        // go unnoticed.
        const bool inA = a.contains(k), inB = b.contains(k);
        if (inA && inB && a.value(k) == b.value(k))
            continue;
        out << QStringLiteral("%1: %2 -> %3")
                   .arg(k, inA ? a.value(k) : QStringLiteral("(none)"), inB ? b.value(k) : QStringLiteral("(none)"));
    }
    return out;
}

// Works on its own copy, so the caller's map stays complete. A pattern may match anywhere in the
// key unless it is anchored: one that ends in $ hits just that attribute, while one that ends in a
// slash takes everything below the element.
QMap<QString, QString> without(QMap<QString, QString> m, const QList<QRegularExpression>& drop)
{
    for (auto it = m.begin(); it != m.end();) {
        bool gone = false;
        for (const QRegularExpression& re : drop)
            gone = gone || re.match(it.key()).hasMatch();
        // erase() returns the entry after the removed one, so the iterator moves on exactly once
        // in either case.
        it = gone ? m.erase(it) : std::next(it);
    }
    return m;
}

// Everything under the private temp folder.
QStringList leftIn(const QString& folder)
{
    // Looks through all levels and includes hidden entries, so a leftover temporary file can't
    // escape the check. The order is that of the file system, so callers compare with an empty
    // list only.
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

// The fixture file imported into the database fixture's project: the
// project database, the kept copy and the folders of the exports.
struct ExportScene {
    // Must stay the first member. Members are built in the order they are declared, scene and temp
    // are made from dir, and the scratch folder is then also the last to go.
    ScratchDir dir;
    ImportScene scene{dir};
    QString source;     // the fixture folder the file was zipped from
    // The path of the copy that the import put in the work folder. Each export reads it;
    // importAgain() moves it on to the newer copy, and replaceKept() swaps the file's content
    // under the same name.
    QString kept;
    QString temp = dir.file(QStringLiteral("tmp"));

    // prepare: on the project before the file is imported.
    explicit ExportScene(const QList<Edit>& edits = projectTree(), const QString& prepare = {})
    {
        if (!prepare.isEmpty())
            sql(prepare);
        const QString ydbx = makeYdbx(dir, QStringLiteral("fixture"), edits);
        // The unpacked fixture lies beside the zip under the same name with .src added. The tests
        // compare exports with it, and the writer cases copy it, so it has to stay unchanged.
        source = dir.file(QStringLiteral("fixture.src"));
        platform::ScriptedPrompter prompts;
        sqlite::merge::MergeProgress progress;
        sqlite::Connection db(scene.db);
        cost::interchange::YdbxImport run(db, prompts, progress);
        run.tempRoot = temp;
        const auto outcome = run.runFile(ydbx, scene.work, QLatin1String(ImportScene::kPrevious));
        // googletest's fatal assertions can't be used in a constructor, so a failed import is only
        // recorded here and the test carries on with a kept path that names no file.
        EXPECT_TRUE(outcome.imported) << prompts.messages().join(u'|').toStdString();
        kept = scene.work + u'/' + outcome.keptName;
    }

    // One export to the chosen name; the prompter's record in prompts.
    bool exportTo(const QString& chosen, platform::ScriptedPrompter& prompts,
                  const std::function<void(cost::interchange::YdbxExport&)>& set = {})
    {
        // The connection is opened for this one export and closed on return, so edits made through
        // sql() beforehand are seen and the database file can be read by sqlite3 afterwards.
        sqlite::Connection db(scene.db);
        cost::interchange::YdbxExport run(db, prompts);
        run.tempRoot = temp;
        run.programVersion = QStringLiteral("1.3.1.11");
        run.machineIdText = kMachine;
        run.now = [] { return kWhen; };
        // Runs after the defaults are in place, so a case can override any of them or add a fault
        // hook.
        if (set)
            set(run);
        return run.runFile(chosen, kept);
    }

    // The kept copy as the fixture with further edits, as a crafted file
    // would be.
    void replaceKept(const QList<Edit>& edits)
    {
        // The project's own tree edits come first, so the crafted file still pairs with the
        // database and differs only by the edits passed in.
        const QString crafted = makeYdbx(dir, QStringLiteral("crafted"), projectTree() + edits);
        // QFile::copy refuses to overwrite, so the kept copy has to go first.
        QFile::remove(kept);
        EXPECT_TRUE(QFile::copy(crafted, kept));
    }

    // The file through our own import; the new kept copy is the one exports
    // start from.
    bool importAgain(const QString& file)
    {
        platform::ScriptedPrompter p;
        sqlite::merge::MergeProgress progress;
        sqlite::Connection db(scene.db);
        cost::interchange::YdbxImport run(db, p, progress);
        run.tempRoot = temp;
        // The import is told the present kept file by its bare name, as the constructor does with
        // kPrevious, and takes the work folder separately.
        const auto outcome = run.runFile(file, scene.work, QFileInfo(kept).fileName());
        EXPECT_TRUE(outcome.imported) << p.messages().join(u'|').toStdString();
        // A failed import leaves kept at the older copy, so an export that follows still has a
        // file to start from.
        if (outcome.imported)
            kept = scene.work + u'/' + outcome.keptName;
        return outcome.imported;
    }

    // Runs a whole script on a connection of its own, which is closed before the next export opens
    // the database.
    void sql(const QString& statements)
    {
        sqlite::Connection db(scene.db);
        db.executeScript(statements);
    }
};

} // namespace

TEST(YdbxExport, OutputNameTakesTheExtension)
{
    using cost::interchange::ydbxOutputName;
    // What follows the last dot of the file name is replaced by YDBX: a.b.ydbx becomes a.b.YDBX. A
    // dot in a folder doesn't count, so /d.x/report gets the extension added instead of losing
    // part of its path. Backslashes and a drive letter follow the same rule on any platform.
    EXPECT_EQ(ydbxOutputName(QStringLiteral("/d/report.zip")), QStringLiteral("/d/report.YDBX"));
    EXPECT_EQ(ydbxOutputName(QStringLiteral("/d/report")), QStringLiteral("/d/report.YDBX"));
    EXPECT_EQ(ydbxOutputName(QStringLiteral("/d.x/report")), QStringLiteral("/d.x/report.YDBX"));
    EXPECT_EQ(ydbxOutputName(QStringLiteral("C:\\d.x\\a.b.ydbx")), QStringLiteral("C:\\d.x\\a.b.YDBX"));
    EXPECT_EQ(ydbxOutputName(QStringLiteral("c:x.y")), QStringLiteral("c:x.YDBX"));
}

TEST(YdbxExport, RoundTripWithoutEdits)
{
    SUITE_REQUIRE_TOOL("zip");
    SUITE_REQUIRE_TOOL("unzip");
    SUITE_REQUIRE_TOOL("xmllint");
    ExportScene s;
    platform::ScriptedPrompter prompts;
    // The chosen name ends in .zip, but the file read below is out.YDBX: the export changes the
    // extension by itself.
    ASSERT_TRUE(s.exportTo(s.dir.file(QStringLiteral("out.zip")), prompts))
        << prompts.messages().join(u'|').toStdString();
    EXPECT_EQ(prompts.messages(), QStringList{QStringLiteral("成功导出YDB接口文件！")});
    const QString out = s.dir.file(QStringLiteral("out.YDBX"));
    ASSERT_TRUE(QFileInfo(out).isFile());
    // The project document, then the unit works in document order; u4.xml
    // and u5.xml, which no entry names, stay out.
    EXPECT_EQ(entriesOf(out), kExported);
    // The private temp folder still exists here, but whatever the export unpacked or built in it
    // has to be gone on success too.
    EXPECT_EQ(leftIn(s.temp), QStringList{});
    const QString x = s.dir.file(QStringLiteral("x"));
    unzipTo(out, x);
    for (const QString& m : kExported) {
        const auto lint = runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), x + u'/' + m});
        EXPECT_EQ(lint.exitCode, 0) << m.toStdString() << ": " << lint.err.toStdString();
    }

    // What the writer always sets from the project's own tables (the import
    // reads none of these back into them), and the tables it rebuilds from
    // its fee rows; everything else must come back as it went in.
    const QList<QRegularExpression> projectRecomputed = {
        // the identity block: producer, machine and time of this export
        QRegularExpression(QStringLiteral("^/ConstructionProject\\[0\\]/SystemInfo\\[0\\]@(ID1|ID2|MakeDate)$")),
        // the section row: name, tenderee, agency, its certificate, total
        QRegularExpression(QStringLiteral("^/ConstructionProject\\[0\\]@Segment$")),
        QRegularExpression(QStringLiteral("/TendereeInfo\\[0\\]@Tenderee$")),
        QRegularExpression(QStringLiteral("/ProxyInfo\\[0\\]@(Proxy|CertNo)$")),
        QRegularExpression(QStringLiteral("/ProjectInfo\\[0\\]@Total$")),
        QRegularExpression(QStringLiteral("/Projectfee\\[0\\]@Total$")),
        // the cost breakdowns: sums of the unit rows (the element made
        // where a single project had none)
        QRegularExpression(QStringLiteral("/ProjectCosts\\[0\\](@|$)")),
        // single projects: name, section name, total
        QRegularExpression(QStringLiteral("/SectionalWorks\\[\\d+\\]@(Name|Segment|Total)$")),
        // unit works: number, name, total
        QRegularExpression(QStringLiteral("/UnitWorks\\[\\d+\\]@(Number|Name|Total)$")),
    };
    // The patterns are applied to both sides, so a recomputed key is ignored whether the fixture
    // had it, the output has it, or both do. Any other key that was added, lost or changed fails
    // the comparison.
    const auto projectOut = flatten(c14n(x + QStringLiteral("/Projects.xml")));
    EXPECT_EQ(differences(without(flatten(c14n(s.source + QStringLiteral("/Projects.xml"))), projectRecomputed),
                          without(projectOut, projectRecomputed)),
              QStringList{});
    // The values the writer took: the section's, the sums to 5 places,
    // the running unit number.
    EXPECT_EQ(projectOut.value(QStringLiteral("/ConstructionProject[0]/SystemInfo[0]@MakeDate")),
              QStringLiteral("2024-03-09 08:07:06"));
    EXPECT_EQ(projectOut.value(QStringLiteral("/ConstructionProject[0]/SystemInfo[0]@ID1")),
              cost::interfacefile::producerId(QStringLiteral("1.3.1.11")));
    // This total is the section's XMZJ. The writer cases below change that column in BDXX and
    // expect the new number here and at ProjectInfo.
    EXPECT_EQ(projectOut.value(QStringLiteral("/ConstructionProject[0]/Projectfee[0]@Total")), QStringLiteral("1234.5"));
    // Unit numbers run through the whole project. The first single project has two units, so the
    // first unit of the second one gets 3, not 1.
    EXPECT_EQ(projectOut.value(QStringLiteral("/ConstructionProject[0]/Projectfee[0]/SectionalWorks[1]/UnitWorks[0]@Number")),
              QStringLiteral("3"));
    EXPECT_EQ(projectOut.value(QStringLiteral("/ConstructionProject[0]/Projectfee[0]/ProjectCosts[0]@RiskRate")),
              QString());
    // The expected sum is computed by sqlite3 rather than written down. sqlite3 prints a whole
    // real number with a trailing .0 that the writer leaves out, so that ending is cut off before
    // comparing.
    EXPECT_EQ(projectOut.value(QStringLiteral("/ConstructionProject[0]/Projectfee[0]/ProjectCosts[0]@Bill")),
              sqliteValue(s.scene.db, QStringLiteral("select round(sum(FBFXQD),5) from ZT_ZYXX")).remove(
                  QRegularExpression(QStringLiteral("\\.0$"))));

    const QList<QRegularExpression> unitRecomputed = {
        // rebuilt from the unit's fee rows, detail rows and other items
        QRegularExpression(QStringLiteral(
            "^/UnitWorks\\[0\\]/(Summary|ExtraTable|ProvisionalSums|MaterialAppraisals|SpecialtyAppraisals|"
            "DayWorks|ServiceCosts|StatutoryFees|TaxTable)\\[0\\]/")),
        // written from the bill row found by its path code: the tender's
        // quantity and features, the price where the file had no number
        QRegularExpression(QStringLiteral("/ListProjects\\[\\d+\\]@(Attr|Quantity)$")),
        QRegularExpression(QStringLiteral("/ListProjects\\[\\d+\\]/Norm\\[\\d+\\]@(Quantity)$")),
        // the tables a unit lacked are there, empty, once rebuilt
        QRegularExpression(QStringLiteral(
            "^/UnitWorks\\[0\\]/(Summary|ExtraTable|ProvisionalSums|MaterialAppraisals|SpecialtyAppraisals|"
            "DayWorks|ServiceCosts|Resource|StatutoryFees|TaxTable)\\[0\\]$")),
        QRegularExpression(QStringLiteral("^/UnitWorks\\[0\\]/(StatutoryFees|TaxTable)\\[0\\]@SourceFromSummary$")),
    };
    // The price make-up of a found item or norm has all thirteen parts:
    // those the file lacked are added (the others must be as they were).
    const QRegularExpression makeUp(QStringLiteral(
        "/PriceCost\\[0\\]@(Labor|Material|Machine|Overhead|Profit|BaseLabor|BaseMaterial|BaseMachine|BaseOverhead|"
        "BaseProfit|LaborQuantity|Equipment|Appraisal)$"));
    // Leaves out the project document, which has patterns of its own and was compared above.
    for (const QString& m : kExported.mid(1)) {
        SCOPED_TRACE(m.toStdString());
        const auto in = without(flatten(c14n(s.source + u'/' + m)), unitRecomputed);
        auto written = without(flatten(c14n(x + u'/' + m)), unitRecomputed);
        for (auto it = written.begin(); it != written.end();)
            it = !in.contains(it.key()) && makeUp.match(it.key()).hasMatch() ? written.erase(it) : std::next(it);
        EXPECT_EQ(differences(in, written), QStringList{});
    }

    // The values the import kept go back out: the provisional sum's code,
    // the day works' codes. A material estimate goes out as its price, a
    // specialty estimate as its quantity and amount (the price the format's
    // 1).
    const auto u1 = flatten(c14n(x + QStringLiteral("/u1.xml")));
    EXPECT_EQ(u1.value(QStringLiteral("/UnitWorks[0]/ProvisionalSums[0]/ProvisionalItem[0]@Code")), QStringLiteral("Z1"));
    EXPECT_EQ(u1.value(QStringLiteral("/UnitWorks[0]/MaterialAppraisals[0]/MaterialAppraisalItem[0]@Quantity")),
              QStringLiteral("0"));
    EXPECT_EQ(u1.value(QStringLiteral("/UnitWorks[0]/MaterialAppraisals[0]/MaterialAppraisalItem[0]@Price")),
              QStringLiteral("4300"));
    EXPECT_EQ(u1.value(QStringLiteral("/UnitWorks[0]/MaterialAppraisals[0]/MaterialAppraisalItem[0]@Total")),
              QStringLiteral("0"));
    EXPECT_EQ(u1.value(QStringLiteral("/UnitWorks[0]/SpecialtyAppraisals[0]/SpecialtyAppraisalItem[0]@Quantity")),
              QStringLiteral("1"));
    EXPECT_EQ(u1.value(QStringLiteral("/UnitWorks[0]/SpecialtyAppraisals[0]/SpecialtyAppraisalItem[0]@Price")),
              QStringLiteral("1"));
    EXPECT_EQ(u1.value(QStringLiteral("/UnitWorks[0]/SpecialtyAppraisals[0]/SpecialtyAppraisalItem[0]@Total")),
              QStringLiteral("6000"));
    // Each entry joins a group's code with the code of its first item, so "332:m1" checks the
    // group and its content in one go. All three groups must be there, in this order.
    QStringList dayWorks;
    for (int g = 0; g < 3; ++g)
        dayWorks << u1.value(QStringLiteral("/UnitWorks[0]/DayWorks[0]/DayWorkGroup[%1]@Code").arg(g)) + u':'
                        + u1.value(QStringLiteral("/UnitWorks[0]/DayWorks[0]/DayWorkGroup[%1]/DayWorkItem[0]@Code").arg(g));
    EXPECT_EQ(dayWorks, (QStringList{QStringLiteral("331:331"), QStringLiteral("332:m1"), QStringLiteral("333:j1")}));

    // Once through our own import: the output reads back into the project
    // and out again to the same documents.
    const auto again = [&] { s.importAgain(out); };
    // The rows the export wrote from come back as they were.
    const QString rowsSql = QStringLiteral(
        "select 'B',ZYID,BZ4,GCSL,QDZHDJ,HJ,QDRGF,XMTZ from ZT_FBFXQD union all "
        "select 'D',ZYID,FYLB,FYBM,MC,SL,DJ,JE from ZT_ZYFYMXB union all "
        "select 'M',ZYID,BZ3,HL,YSJ,SCJ,ZYCL,CJMC from ZT_CJHZB union all "
        "select 'O',ZYID,XH,FYLB,XMMC,SL,ZHDJ,HJ from ZT_QTXMQD union all "
        "select 'C',ZMID,BZ3,HL,YSJ,CJBH,CJMC,XH from ZT_HLB order by 1,2,3,4,5,6");
    // Taken between the export and the import that follows, because that import writes these
    // tables again. The letter in the first column tells the five tables apart in the joined
    // result, and the sort makes the comparison independent of how the rows are stored.
    const QStringList rowsBefore = lines(sqliteRows(s.scene.db, rowsSql));
    const QString dumpBefore = importtest::projectTablesDump(s.scene.db);
    again();
    const QStringList rowsAfter = lines(sqliteRows(s.scene.db, rowsSql));
    // And every project table as it was.
    EXPECT_EQ(importtest::projectTablesDump(s.scene.db), dumpBefore);
    // All of them: the provisional sums without a code of their own went
    // out with their number as the code and come back without one, and a
    // specialty estimate keeps its quantity and price (their product its
    // amount).
    EXPECT_EQ(rowsAfter, rowsBefore);
    // By now kept is the copy made from the first output, so this export starts from a file the
    // program wrote itself.
    platform::ScriptedPrompter second;
    ASSERT_TRUE(s.exportTo(s.dir.file(QStringLiteral("out2")), second)) << second.messages().join(u'|').toStdString();
    const QString y = s.dir.file(QStringLiteral("y"));
    unzipTo(s.dir.file(QStringLiteral("out2.YDBX")), y);
    // Far less is filtered here than in the first comparison. Both sides now come from the writer,
    // with the same clock and machine text, so even the identity block, totals and rebuilt tables
    // have to agree; just what lies below Summary is left out.
    const QList<QRegularExpression> summary = {QRegularExpression(QStringLiteral("^/UnitWorks\\[0\\]/Summary\\[0\\]/"))};
    for (const QString& m : kExported) {
        SCOPED_TRACE(m.toStdString());
        const auto second = flatten(c14n(y + u'/' + m));
        EXPECT_EQ(differences(without(flatten(c14n(x + u'/' + m)), summary), without(second, summary)),
                  QStringList{});
    }
}

namespace {

// Every project table as sqlite3 -csv prints it (all but the staging, the
// zip file's extras and MLDY), by name. The contents without their key
// HLID, which each import gives anew; their details with the content they
// hang on instead of its key.
QMap<QString, QStringList> tablesByName(const QString& db)
{
    QMap<QString, QStringList> out;
    // In LIKE an underscore stands for any one character, so it is escaped: 'Y_%' would drop each
    // table whose name starts with Y and has at least two characters. The escaped pattern drops
    // only names that start with "Y_".
    const QStringList names = sqliteValue(db, QStringLiteral(
        "select group_concat(name, ' ') from (select name from sqlite_master where type='table' and name not like "
        "'Y\\_%' escape '\\' and name not like 'X\\_%' escape '\\' and name<>'MLDY' and name not like 'sqlite%' "
        "order by name)")).split(u' ', Qt::SkipEmptyParts);
    // Reads the column names from the table itself and puts the alias before each, so the lists
    // adapt to the schema and leave out just HLID. With the alias "M." a column XH becomes M.XH,
    // which avoids a clash with the joined table.
    const auto columns = [&](const QString& table, const QString& alias) {
        return sqliteValue(db, QStringLiteral("select group_concat('%2'||name) from pragma_table_info('%1') where "
                                              "name<>'HLID'").arg(table, alias));
    };
    for (const QString& t : names) {
        // By default rows are compared in rowid order, so a table that comes back with the same
        // rows in another order counts as changed. The two tables tied to HLID are sorted by other
        // columns, since their keys are new after each import. The left join keeps a detail whose
        // content is gone, so such a row shows as a difference.
        QString select = QStringLiteral("select * from \"%1\" order by rowid").arg(t);
        if (t == QLatin1String("ZT_HLB"))
            select = QStringLiteral("select %1 from ZT_HLB order by ZMID, XH, CJBH").arg(columns(t, QString()));
        else if (t == QLatin1String("ZT_MXB"))
            select = QStringLiteral("select H.ZMID, H.CJBH, %1 from ZT_MXB M left join ZT_HLB H on H.HLID=M.HLID "
                                    "order by M.ID").arg(columns(t, QStringLiteral("M.")));
        out.insert(t, lines(sqliteRows(db, select)));
    }
    return out;
}

} // namespace

// The units directly under the section and what the file does not carry
// (the contents' details, other information, item features) through our
// own export and back, with the contents under keys other than the
// staging's (as a project from a package holds them): every project table
// as sqlite3 shows it before.
TEST(YdbxExport, RoundTripKeepsTheSectionUnitsAndWhatTheFileDoesNotCarry)
{
    SUITE_REQUIRE_TOOL("zip");
    SUITE_REQUIRE_TOOL("unzip");
    SUITE_REQUIRE_TOOL("xmllint");
    SUITE_REQUIRE_TOOL("sqlite3");
    // The third unit directly under the section, in the file and in the
    // project (the single project of key 0, no name of its own).
    const QByteArray u3 = "<UnitWorks RelFileName=\"u3.xml\" Number=\"\" Name=\"室外道路工程\" NormIdentity=\"RV2008SZ\"/>";
    // Together the last two edits move the unit: one removes its entry from the single project,
    // the other puts the same entry before the closing Projectfee tag, where it is a direct child
    // of the section.
    const QList<Edit> edits = projectTree() + QList<Edit>{
        {QStringLiteral("Projects.xml"), "\n      " + u3, ""},
        {QStringLiteral("Projects.xml"), "\n  </Projectfee>", "\n    " + u3 + "\n  </Projectfee>"}};
    ScratchDir fixture;
    // A project that has seen no import serves as the reference for what an import must leave
    // alone.
    const QString plain = fixture.file(QStringLiteral("plain.sdb"));
    dbfixture::ProjectFixture::create(plain);
    const QString informationSql = QStringLiteral("select ID,ZYID,LB,WJMC,TXT,hex(BIN) from ZT_QTXX order by ID; "
                                                  "select * from ZT_XMTZB order by ID");
    const QString information = sqliteValue(plain, informationSql);
    // An empty reference would make the comparison after the import pass without showing anything.
    ASSERT_FALSE(information.isEmpty());

    // The database has to match the moved entry before the import pairs the two trees. Project key
    // 0 is added to XMXX and unit 3 is hung on it, just as the file now has that unit directly
    // under the section.
    ExportScene s(edits, QStringLiteral("INSERT INTO XMXX (XH,XMID,XMMC,GUID) VALUES (0,0,NULL,'SECTIONUNITS'); "
                                        "UPDATE ZYXX SET XMID=0 WHERE ZYID=3;"));
    // The tender's import: the unit under the section paired and priced,
    // other information and item features as they were.
    EXPECT_EQ(sqliteValue(s.scene.db, QStringLiteral("select group_concat(ZYID||':'||XMID) from (select * from Y_ZYXX "
                                                     "order by ZYID)")),
              QStringLiteral("1:1,2:1,3:0"));
    // Both the staging table and the project's own table must show unit 3 under key 0, with units
    // 1 and 2 still in single project 1.
    EXPECT_EQ(sqliteValue(s.scene.db, QStringLiteral("select group_concat(ZYID||':'||XMID) from (select * from ZT_ZYXX "
                                                     "order by ZYID)")),
              QStringLiteral("1:1,2:1,3:0"));
    // The file's item of unit 3 came in at its price.
    EXPECT_EQ(sqliteValue(s.scene.db, QStringLiteral("select group_concat(F.HJ) from ZT_FBFXQD F join Y_FBFXQD Y on "
                                                     "Y.ZMID=F.ZMID where F.ZYID=3 and F.SJLB=2")),
              QStringLiteral("1650.0"));
    EXPECT_EQ(sqliteValue(s.scene.db, informationSql), information);
    // The bidder's details on every content, the contents' keys away from
    // the staging's.
    s.sql(QStringLiteral("UPDATE ZT_HLB SET HLID=HLID+1000; "
                         "INSERT INTO ZT_MXB (HLID,XH,CJBH,CJMC,DW,HL,SCJ,GUID) SELECT HLID, n, 'MX'||HLID||'-'||n, "
                         "'明细'||n, 't', 0.5*n, 10*n, 'G'||HLID||'-'||n FROM ZT_HLB, (SELECT 1 n UNION SELECT 2);"));
    // Without any details the later table comparison and the search for stray keys would pass on
    // empty results. The script shifts the keys first and then adds two details to each content,
    // so the details carry the shifted keys: content 1005 would get MX1005-1 and MX1005-2.
    ASSERT_GT(sqliteValue(s.scene.db, QStringLiteral("select count(*) from ZT_MXB")).toInt(), 0);
    // Copied before the export rather than after it, so a change that the export itself made to
    // the project would show up too.
    const QString before = s.dir.file(QStringLiteral("before.sdb"));
    ASSERT_TRUE(QFile::copy(s.scene.db, before));

    platform::ScriptedPrompter prompts;
    ASSERT_TRUE(s.exportTo(s.dir.file(QStringLiteral("out")), prompts)) << prompts.messages().join(u'|').toStdString();
    const QString out = s.dir.file(QStringLiteral("out.YDBX"));
    EXPECT_EQ(entriesOf(out), kExported);
    const QString x = s.dir.file(QStringLiteral("x"));
    unzipTo(out, x);
    // Reads three facts in one string. "1:3:0" means one unit directly under the section, numbered
    // 3, and none left in the second single project.
    const auto direct = runTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"),
        QStringLiteral("concat(count(/ConstructionProject/Projectfee/UnitWorks),':',"
                       "/ConstructionProject/Projectfee/UnitWorks/@Number,':',"
                       "count(/ConstructionProject/Projectfee/SectionalWorks[2]/UnitWorks))"),
        x + QStringLiteral("/Projects.xml")});
    EXPECT_EQ(QString::fromUtf8(direct.out).trimmed(), QStringLiteral("1:3:0")) << direct.err.toStdString();

    ASSERT_TRUE(s.importAgain(out));
    const QMap<QString, QStringList> was = tablesByName(before), is = tablesByName(s.scene.db);
    // The table names are compared first, because value() would give an empty list for a table
    // that is missing on one side.
    EXPECT_EQ(is.keys(), was.keys());
    for (const QString& t : was.keys()) {
        SCOPED_TRACE(t.toStdString());
        EXPECT_EQ(is.value(t), was.value(t));
    }
    // The details followed their contents to the staging's keys.
    EXPECT_EQ(sqliteValue(s.scene.db, QStringLiteral("select count(*) from ZT_MXB where HLID not in (select HLID from "
                                                     "ZT_HLB) or HLID>1000")),
              QStringLiteral("0"));
}

TEST(YdbxExport, EditsReachExactlyTheirAttributes)
{
    SUITE_REQUIRE_TOOL("zip");
    SUITE_REQUIRE_TOOL("unzip");
    SUITE_REQUIRE_TOOL("xmllint");
    SUITE_REQUIRE_TOOL("diff");
    ExportScene s;
    platform::ScriptedPrompter before;
    ASSERT_TRUE(s.exportTo(s.dir.file(QStringLiteral("before")), before));
    // The path code in BZ4 leads to the element: 1F0;F0;Q0; is the first item of the first heading
    // inside the first heading, and 1F0;F0;Q1;D0; is the first norm of the second item there.
    // Together the four updates aim at one price, two quantities and one summary total, all in
    // unit 1.
    s.sql(QStringLiteral(
        "update FBFXQD set QDZHDJ=7.25 where ZYID=1 and BZ4='1F0;F0;Q0;';"
        "update FBFXQD set GCSL=100 where ZYID=1 and BZ4='1F0;F0;Q1;D0;';"
        "update ZYFYB set JE=5555.5 where ZYID=1 and BZ='FBFX';"
        "update CJHZB set HL=0.1234567 where ZYID=1 and ZYCL=1;"));
    platform::ScriptedPrompter after;
    ASSERT_TRUE(s.exportTo(s.dir.file(QStringLiteral("after")), after));
    const QString a = s.dir.file(QStringLiteral("a")), b = s.dir.file(QStringLiteral("b"));
    unzipTo(s.dir.file(QStringLiteral("before.YDBX")), a);
    unzipTo(s.dir.file(QStringLiteral("after.YDBX")), b);
    for (const QString& m : {QStringLiteral("Projects.xml"), QStringLiteral("units/u2.xml"), QStringLiteral("u3.xml")})
        EXPECT_EQ(c14n(a + u'/' + m), c14n(b + u'/' + m)) << m.toStdString();
    // The other documents were just shown to be identical, so each difference has to lie in
    // u1.xml.
    const QByteArray ca = c14n(a + QStringLiteral("/u1.xml")), cb = c14n(b + QStringLiteral("/u1.xml"));
    // The list is exact, so an edit that spilled into a sum or a neighbouring element would fail
    // here. The quantity 0.1234567 arrives as 0.12346, because the writer rounds to five places.
    EXPECT_EQ(differences(flatten(ca), flatten(cb)),
              (QStringList{
                  QStringLiteral("/UnitWorks[0]/BillTable[0]/DivisionalWorks[0]/DivisionalWorks[0]/ListProjects[0]@Price: "
                                 "6.2 -> 7.25"),
                  QStringLiteral("/UnitWorks[0]/BillTable[0]/DivisionalWorks[0]/DivisionalWorks[0]/ListProjects[1]/"
                                 "Norm[0]@Quantity: 20 -> 100"),
                  QStringLiteral("/UnitWorks[0]/Resource[0]/ResourceItem[1]@Quantity: 6 -> 0.12346"),
                  QStringLiteral("/UnitWorks[0]/Summary[0]/SummaryItem[0]@Total: 5500 -> 5555.5"),
              }));
    // diff sees the same four lines and nothing else.
    suite::test::writeFile(s.dir.file(QStringLiteral("a.c14n")), ca);
    suite::test::writeFile(s.dir.file(QStringLiteral("b.c14n")), cb);
    const auto d = runTool(QStringLiteral("diff"), {s.dir.file(QStringLiteral("a.c14n")), s.dir.file(QStringLiteral("b.c14n"))});
    // diff returns 1 when the files differ, 0 when they are equal and 2 when it runs into trouble,
    // so this also shows that both files were read.
    EXPECT_EQ(d.exitCode, 1);
    // Lines that start with "> " come from the second file. Four of them mean four changed lines,
    // one for each edit.
    EXPECT_EQ(QString::fromUtf8(d.out).split(u'\n').filter(QRegularExpression(QStringLiteral("^> "))).size(), 4)
        << d.out.toStdString();
}

// Each case gets a fresh scene, spoils one thing, and exports onto a file that is already there.
// The export has to return false after asking and showing one message, keep the old file's bytes,
// and leave nothing beside it or in the temp folder.
TEST(YdbxExport, RefusalsLeaveTheOldFileAndNothingBehind)
{
    SUITE_REQUIRE_TOOL("zip");
    SUITE_REQUIRE_TOOL("sqlite3");
    // Only the fixed start of this message is compared; what comes after names the exception and
    // differs from cause to cause. The cases that use it set startsWith.
    const QString failed = QStringLiteral("导出YDB接口文件失败！\r\n异常类名称:");
    struct Case {
        const char* label;
        QList<Edit> edits;          // of the kept copy (on top of the project's tree)
        const char* sql;            // on the project after the import
        QString message;            // the only message after the question
        bool startsWith = false;
        std::function<void(ExportScene&)> prepare = {};
        std::function<void(cost::interchange::YdbxExport&)> set = {};
    };
    const QString sentinel = QStringLiteral("outside, untouched");
    const std::vector<Case> cases = {
        {"no kept copy", {}, "", QStringLiteral("源YDBX格式文件不存在！不能导出！"), false,
         [](ExportScene& s) { QFile::remove(s.kept); }},
        {"a damaged kept copy", {}, "", QStringLiteral("YDBX文件格式错误或已损坏,无法打开,请重新导入YDBX格式文件后，再导出。 "),
         false,
         [](ExportScene& s) {
             // A zip file keeps its directory of entries at the end, so cutting off the second
             // half makes the archive impossible to open.
             QByteArray bytes = suite::test::readFile(s.kept);
             bytes.truncate(bytes.size() / 2);
             suite::test::writeFile(s.kept, bytes);
         }},
        {"a kept copy without the project document", {}, "", QStringLiteral("缺少标段工程XML文件！"), false,
         [](ExportScene& s) {
             // Deleting the entry with zip leaves a sound archive, so this case gets past opening
             // and fails on the missing document itself.
             const auto r = runTool(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-d"), s.kept,
                                                            QStringLiteral("Projects.xml")});
             EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
         }},
        {"two single projects of one name", {}, "update XMXX set XMMC='同名';",
         QStringLiteral("单项工程名称不能重复，请修改后再重新导出接口数据！")},
        {"two unit projects of one name in one single project", {}, "update ZYXX set ZYMC='同名' where XMID=1;",
         QStringLiteral("单位工程名称不能重复，请修改后再重新导出接口数据！")},
        {"a section row too many", {}, "insert into BDXX(ID, BDMC) values(99, '另一标段');",
         QStringLiteral("导入出错，标段信息有误！")},
        {"a single project added", {}, "insert into XMXX(XMID, XMMC) values(3, '新单项');",
         QStringLiteral("导入出错，单项工程信息有误！")},
        {"a single project deleted", {}, "delete from ZYXX where XMID=2; delete from XMXX where XMID=2;",
         QStringLiteral("导入出错，单项工程信息有误！")},
        {"a unit moved to another single project", {}, "update ZYXX set XMID=2 where ZYID=2;",
         QStringLiteral("导入出错，单位工程信息有误！")},
        {"a unit numbered out of the tree's order", {}, "update ZYXX set ZYID=9 where ZYID=3;",
         QStringLiteral("导入出错，单位工程信息有误！")},
        {"a unit-work file above the folder", {}, "", failed, true,
         [&](ExportScene& s) {
             // The sentinel lies directly in the temp root, where a name that climbs one level out
             // of a folder made there would lead. Its text is checked after the export, so writing
             // to it would be noticed.
             s.replaceKept({{QStringLiteral("Projects.xml"), "RelFileName=\"u3.xml\"", "RelFileName=\"../outside.xml\""}});
             suite::test::writeFile(s.temp + QStringLiteral("/outside.xml"), sentinel.toUtf8());
         }},
        {"an absolute unit-work file", {}, "", failed, true,
         [](ExportScene& s) {
             s.replaceKept({{QStringLiteral("Projects.xml"), "RelFileName=\"u3.xml\"", "RelFileName=\"/etc/hostname\""}});
         }},
        {"a write failing while packing", {}, "", failed, true, {},
         [](cost::interchange::YdbxExport& run) {
             // The fault is armed only when the export reports the point "packing", so everything
             // written before that succeeds and the failure comes while the output is being put
             // together.
             run.fault = [](const char* point) {
                 if (qstrcmp(point, "packing") == 0)
                     platform::filefault::arm(1);
             };
         }},
    };
    // Read before the first case and compared after the last one, to show that the absolute name
    // in the file did not lead to a write there.
    const QByteArray hostname = suite::test::readFile(QStringLiteral("/etc/hostname"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new scene for each case, since a damaged kept copy or a changed project must not carry
        // over to the next one.
        ExportScene s(projectTree() + c.edits);
        if (c.prepare)
            c.prepare(s);
        // An empty string stands for no statements; the test looks at its first character.
        if (*c.sql)
            s.sql(QString::fromUtf8(c.sql));
        const QString outDir = s.dir.file(QStringLiteral("out"));
        QDir().mkpath(outDir);
        const QString old = outDir + QStringLiteral("/old.YDBX");
        suite::test::writeFile(old, "the file of an earlier export");
        platform::ScriptedPrompter prompts;
        // The chosen old.zip turns into old.YDBX, which exists, so the export asks first. Without
        // the queued Yes the case would end at that question and never reach its own refusal.
        prompts.queueAnswer(platform::Prompter::Answer::Yes);
        EXPECT_FALSE(s.exportTo(outDir + QStringLiteral("/old.zip"), prompts, c.set));
        // Resets the write fault straight after the run, so it can't hit the files written for the
        // next case.
        platform::filefault::arm(0);
        const QStringList shown = prompts.messages();
        // Two messages exactly: the question and one refusal. The assertion is fatal because the
        // lines below read both by index.
        ASSERT_EQ(shown.size(), 2) << shown.join(u'|').toStdString();
        EXPECT_EQ(shown.at(0), QStringLiteral("文件已经存在，是否替换？"));
        if (c.startsWith) {
            EXPECT_TRUE(shown.at(1).startsWith(c.message)) << shown.at(1).toStdString();
        } else {
            EXPECT_EQ(shown.at(1), c.message);
        }
        EXPECT_EQ(suite::test::readFile(old), QByteArray("the file of an earlier export"));
        // Hidden names are listed as well, so a half-written file left beside the old one would be
        // found under any name.
        EXPECT_EQ(QDir(outDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("old.YDBX")});
        // outside.xml was put there by the test itself, so it is taken off the list before the
        // rest is required to be empty.
        QStringList left = leftIn(s.temp);
        left.removeAll(s.temp + QStringLiteral("/outside.xml"));
        EXPECT_EQ(left, QStringList{});
        if (QFileInfo::exists(s.temp + QStringLiteral("/outside.xml"))) {
            EXPECT_EQ(suite::test::readFile(s.temp + QStringLiteral("/outside.xml")), sentinel.toUtf8());
        }
    }
    EXPECT_EQ(suite::test::readFile(QStringLiteral("/etc/hostname")), hostname);
}

TEST(YdbxExport, ReplacingAsksAndOnlyYesGoesOn)
{
    SUITE_REQUIRE_TOOL("zip");
    SUITE_REQUIRE_TOOL("unzip");
    ExportScene s;
    const QString out = s.dir.file(QStringLiteral("r.YDBX"));
    suite::test::writeFile(out, "earlier");
    platform::ScriptedPrompter no;
    no.queueAnswer(platform::Prompter::Answer::No);
    // The name has no extension, yet the question still comes: the check for an existing file uses
    // the final name r.YDBX, not the text the user chose.
    EXPECT_FALSE(s.exportTo(s.dir.file(QStringLiteral("r")), no));
    EXPECT_EQ(no.messages(), QStringList{QStringLiteral("文件已经存在，是否替换？")});
    EXPECT_EQ(suite::test::readFile(out), QByteArray("earlier"));
    // Equal unit names in different single projects pass; Yes replaces.
    s.sql(QStringLiteral("update ZYXX set ZYMC='同名' where ZYID in (1, 3);"));
    platform::ScriptedPrompter yes;
    yes.queueAnswer(platform::Prompter::Answer::Yes);
    EXPECT_TRUE(s.exportTo(s.dir.file(QStringLiteral("r.zip")), yes)) << yes.messages().join(u'|').toStdString();
    // The order matters as well: the question comes before any success message, and nothing else
    // is shown in between.
    EXPECT_EQ(yes.messages(), (QStringList{QStringLiteral("文件已经存在，是否替换？"), QStringLiteral("成功导出YDB接口文件！")}));
    EXPECT_EQ(entriesOf(out), kExported);
    // A second export extracts the kept copy afresh: the kept copy is as
    // imported and the output the same as the first.
    const QByteArray keptBytes = suite::test::readFile(s.kept);
    platform::ScriptedPrompter again;
    EXPECT_TRUE(s.exportTo(s.dir.file(QStringLiteral("r2")), again));
    EXPECT_EQ(suite::test::readFile(s.kept), keptBytes);
    const QString a = s.dir.file(QStringLiteral("ra")), b = s.dir.file(QStringLiteral("rb"));
    unzipTo(out, a);
    unzipTo(s.dir.file(QStringLiteral("r2.YDBX")), b);
    // The raw bytes are compared here, not the canonical form. That works because the scene fixes
    // the time, the program version and the machine text, which would otherwise differ between two
    // exports.
    for (const QString& m : kExported)
        EXPECT_EQ(suite::test::readFile(a + u'/' + m), suite::test::readFile(b + u'/' + m)) << m.toStdString();
    EXPECT_EQ(leftIn(s.temp), QStringList{});
}

namespace {

// A unit-work document of the cases: a heading with three bill items, the
// third with a norm holding a nested norm with a content; four resources.
const QByteArray kNestedUnit = R"(<?xml version="1.0" encoding="UTF-8"?>
<UnitWorks>
  <BillTable>
    <DivisionalWorks Code="H" Name="heading" Total="5">
      <ListProjects Code="I0" Quantity="1"/>
      <ListProjects Code="I1" Quantity="1"/>
      <ListProjects Code="I2" Quantity="1" Price="1">
        <PriceCost Labor="1"/>
        <Norm Code="N0" Quantity="1">
          <ResElements>
            <Norm Code="N00" Quantity="1">
              <ResElements>
                <ResElementItem ResID="C1" Quantity="1" QtType="0"/>
                <ResElementItem ResID="C2" Quantity="1" Quantitys="1"/>
              </ResElements>
            </Norm>
          </ResElements>
        </Norm>
      </ListProjects>
    </DivisionalWorks>
  </BillTable>
  <Resource>
    <ResourceItem ResID="R001" Quantity="1" OrgPrice="1" Price="1" MainMaterial="true"/>
    <ResourceItem ResID="R002" Quantity="1" OrgPrice="1" Price="1" MainMaterial="true"/>
    <ResourceItem ResID="R001" Quantity="1" OrgPrice="1" Price="1" MainMaterial="false"/>
  </Resource>
  <StatutoryFees SourceFromSummary="true"/>
</UnitWorks>
)";

} // namespace

// Runs the writer alone on a copied fixture folder, without a kept copy or a zip, so each rule is
// seen on a few rows set up by SQL. All cases share one scene and start from the same saved
// database.
TEST(YdbxWriter, RulesOnSingleCases)
{
    SUITE_REQUIRE_TOOL("zip");
    SUITE_REQUIRE_TOOL("xmllint");
    ExportScene s;
    using Doc = QMap<QString, QString>;
    struct Case {
        const char* label;
        const char* sql;
        // The flag picks both the input and the document handed to check: u3.xml replaced by the
        // nested text, or u1.xml as the fixture has it. The SQL of a case therefore has to address
        // unit 3 or unit 1 to match.
        bool nested;                                // unit 3 rewritten from kNestedUnit, else unit 1 from u1.xml
        std::function<void(const Doc& unit, const Doc& project)> check;
    };
    const QString sum = QStringLiteral("/UnitWorks[0]/Summary[0]/SummaryItem[%1]");
    // Collects the KindCode of each child in order and stops at the first index that isn't there.
    // The prefix needs one open %1 for the index; for a deeper level the caller fills the outer
    // index first and then adds a new "/SummaryItem[%1]".
    const auto kinds = [](const Doc& d, const QString& prefix) {
        QStringList out;
        for (int i = 0; d.contains(prefix.arg(i)); ++i)
            out << d.value(prefix.arg(i) + QStringLiteral("@KindCode"));
        return out;
    };
    // Item index 2 is the third ListProjects of the nested text, the one that the path code
    // 1F0;Q2; leads to.
    const QString nestedItem = QStringLiteral("/UnitWorks[0]/BillTable[0]/DivisionalWorks[0]/ListProjects[2]");
    const QString u1Item = QStringLiteral("/UnitWorks[0]/BillTable[0]/DivisionalWorks[0]/DivisionalWorks[0]/ListProjects[0]");
    const QString projectTotal = QStringLiteral("/ConstructionProject[0]/ProjectInfo[0]@Total");
    const std::vector<Case> cases = {
        {"two FBFX rows: no FBFX element and none of its children",
         "insert into ZYFYB(ZYID, BZ, FYBM, FYMC, JE) values(1, 'FBFX', '1', '又一行', 1);"
         "insert into ZYFYB(ZYID, BZ, FYBM, FYMC, JE) values(1, 'RGF_10', '1.2', '人工费', 2);",
         false,
         [&](const Doc& u, const Doc&) {
             const QStringList top = kinds(u, sum);
             EXPECT_FALSE(top.contains(QStringLiteral("100201"))) << top.join(u',').toStdString();
             // The child could only turn up under one of the top items, so each of them is
             // searched, whatever its own code is.
             for (int i = 0; i < top.size(); ++i)
                 EXPECT_FALSE(kinds(u, sum.arg(i) + QStringLiteral("/SummaryItem[%1]")).contains(QStringLiteral("10020101")));
         }},
        {"CSXM with QDAWF and no JSCS: CSXM with the single child QDAWF",
         "delete from ZYFYB where ZYID=1 and BZ in ('JSCS','ECBY','YJSGF','DYSGF','QT_21');"
         "delete from ZYFYB where ZYID=1 and BZ in ('CSXM','QDAWF');"
         "insert into ZYFYB(ZYID, BZ, FYBM, FYMC, JE) values(1, 'CSXM', '2', '措施项目费', 3);"
         "insert into ZYFYB(ZYID, BZ, FYBM, FYMC, JE) values(1, 'QDAWF', '2.2', '安全文明施工费', 4);",
         false,
         [&](const Doc& u, const Doc&) {
             // Code 100204 is what a CSXM row is written as. The position is looked up instead of
             // assumed, since other rows of the unit may come before it.
             const int at = kinds(u, sum).indexOf(QStringLiteral("100204"));
             ASSERT_GE(at, 0);
             // The exact list shows that QDAWF is the only child. The script deletes the old CSXM
             // and QDAWF rows before adding its own, because a code that occurs twice would be
             // left out, as the FBFX case shows.
             EXPECT_EQ(kinds(u, sum.arg(at) + QStringLiteral("/SummaryItem[%1]")), QStringList{QStringLiteral("10020201")});
             EXPECT_EQ(u.value(sum.arg(at) + QStringLiteral("/SummaryItem[0]@Total")), QStringLiteral("4"));
         }},
        {"a BZ outside the 33 codes is not written",
         "delete from ZYFYB where ZYID=1; insert into ZYFYB(ZYID, BZ, FYBM, FYMC, JE) values(1, 'XYZ', '9', '不认识', 1);"
         "insert into ZYFYB(ZYID, BZ, FYBM, FYMC, JE) values(1, 'GCZJ', '7', '工程造价', 8);",
         false,
         [&](const Doc& u, const Doc&) {
             // Two rows go in and one item comes out: XYZ is dropped without an error, and GCZJ
             // becomes 1001. Its number 7 goes to OrdCode unchanged.
             EXPECT_EQ(kinds(u, sum), QStringList{QStringLiteral("1001")});
             EXPECT_EQ(u.value(sum.arg(0) + QStringLiteral("@CalcVariable")), QStringLiteral("A"));
             EXPECT_EQ(u.value(sum.arg(0) + QStringLiteral("@OrdCode")), QStringLiteral("7"));
         }},
        {"no 332 rows: groups 331 and 333 only", "delete from ZYFYMXB where ZYID=1 and FYLB=332;", false,
         [](const Doc& u, const Doc&) {
             // Groups are numbered by what is written, so without 332 the group 333 moves up to
             // index 1. No empty group marks the gap.
             EXPECT_EQ(u.value(QStringLiteral("/UnitWorks[0]/DayWorks[0]/DayWorkGroup[0]@Code")), QStringLiteral("331"));
             EXPECT_EQ(u.value(QStringLiteral("/UnitWorks[0]/DayWorks[0]/DayWorkGroup[1]@Code")), QStringLiteral("333"));
             EXPECT_FALSE(u.contains(QStringLiteral("/UnitWorks[0]/DayWorks[0]/DayWorkGroup[2]")));
             EXPECT_EQ(u.value(QStringLiteral("/UnitWorks[0]/DayWorks[0]/DayWorkGroup[1]@Name")), QStringLiteral("机械"));
         }},
        {"ExtraItem kinds from FYLB 322 and 31",
         "delete from QTXMQD where ZYID=1;"
         "insert into QTXMQD(ZYID, XH, XMMC, FYLB, HJ) values(1, '1', '专业工程暂估价', 322, 6000);"
         "insert into QTXMQD(ZYID, XH, XMMC, FYLB, HJ) values(1, '2', '暂列金额', 31, 8000.5);",
         false,
         [](const Doc& u, const Doc&) {
             // arg() fills the lowest open number first, so the first call sets the item's index
             // and the second the attribute name. FYLB 322 gives Kind 1 and 31 gives Kind 0, while
             // CalcVariable carries the FYLB number itself.
             const QString e = QStringLiteral("/UnitWorks[0]/ExtraTable[0]/ExtraItem[%1]@%2");
             EXPECT_EQ(u.value(e.arg(0).arg(QStringLiteral("Kind"))), QStringLiteral("1"));
             EXPECT_EQ(u.value(e.arg(0).arg(QStringLiteral("CalcVariable"))), QStringLiteral("322"));
             EXPECT_EQ(u.value(e.arg(1).arg(QStringLiteral("Kind"))), QStringLiteral("0"));
             EXPECT_EQ(u.value(e.arg(1).arg(QStringLiteral("Total"))), QStringLiteral("8000.5"));
             EXPECT_EQ(u.value(e.arg(1).arg(QStringLiteral("Rate"))), QStringLiteral("100"));
             EXPECT_FALSE(u.contains(QStringLiteral("/UnitWorks[0]/ExtraTable[0]/ExtraItem[2]")));
         }},
        {"no GF row: SourceFromSummary as imported and no item", "delete from ZYFYB where ZYID=1 and BZ='GF';", false,
         [](const Doc& u, const Doc&) {
             // The attribute is part of the imported document, and the writer leaves it alone when
             // there is no GF row, although it removes or omits the items.
             EXPECT_EQ(u.value(QStringLiteral("/UnitWorks[0]/StatutoryFees[0]@SourceFromSummary")), QStringLiteral("true"));
             EXPECT_FALSE(u.contains(QStringLiteral("/UnitWorks[0]/StatutoryFees[0]/StatutoryFeesItem[0]")));
             // the SJ row still gives its tax item
             EXPECT_EQ(u.value(QStringLiteral("/UnitWorks[0]/TaxTable[0]/TaxItem[0]@KindCode")), QStringLiteral("1009"));
             EXPECT_EQ(u.value(QStringLiteral("/UnitWorks[0]/TaxTable[0]@SourceFromSummary")), QStringLiteral("false"));
         }},
        {"two rows with one path code: the element as imported",
         "update FBFXQD set QDZHDJ=99, QDRGF=98 where ZYID=1 and BZ4='1F0;F0;Q0;';"
         "insert into FBFXQD(ZYID, SJLB, XMBM, QDZHDJ, BZ4) values(1, 2, 'X', 97, '1F0;F0;Q0;');",
         false,
         [&](const Doc& u, const Doc&) {
             // Neither 99 nor 97 may appear. With two rows for one path code the writer can't tell
             // which is meant, so the item keeps the file's 6.2.
             EXPECT_EQ(u.value(u1Item + QStringLiteral("@Price")), QStringLiteral("6.2"));
             EXPECT_EQ(u.value(u1Item + QStringLiteral("/PriceCost[0]@Labor")), QStringLiteral("1.8"));
             // its norm has a code of its own and is written
             EXPECT_EQ(u.value(u1Item + QStringLiteral("/Norm[0]@Total")), QStringLiteral("620"));
         }},
        {"one row: the item, its make-up, a section heading never",
         "update FBFXQD set QDZHDJ=99, QDRGF=98, ZGJ=NULL, HJ=1234.5 where ZYID=1 and BZ4='1F0;F0;Q0;';"
         "update FBFXQD set HJ=1 where ZYID=1 and BZ4='1F0;';",
         false,
         [&](const Doc& u, const Doc&) {
             // With a single row for the path code the columns go to their attributes: QDZHDJ to
             // Price, HJ to Total and QDRGF to Labor in the price make-up. ZGJ is NULL and leaves
             // Appraisal empty.
             EXPECT_EQ(u.value(u1Item + QStringLiteral("@Price")), QStringLiteral("99"));
             EXPECT_EQ(u.value(u1Item + QStringLiteral("@Total")), QStringLiteral("1234.5"));
             EXPECT_EQ(u.value(u1Item + QStringLiteral("/PriceCost[0]@Labor")), QStringLiteral("98"));
             EXPECT_EQ(u.value(u1Item + QStringLiteral("/PriceCost[0]@Appraisal")), QString());
             // The script also sets HJ to 1 on the heading's row, but the heading keeps the file's
             // 999: rows found by path code are written to items and norms, not to headings.
             EXPECT_EQ(u.value(QStringLiteral("/UnitWorks[0]/BillTable[0]/DivisionalWorks[0]@Total")), QStringLiteral("999"));
         }},
        {"a nested norm found as 1F0;Q2;D0;D0; with its content",
         "insert into FBFXQD(ZMID, ZYID, SJLB, GCSL, BZ4) values(900, 3, 2, 7, '1F0;Q2;');"
         "insert into FBFXQD(ZMID, ZYID, SJLB, GCSL, BZ4) values(901, 3, 3, 8, '1F0;Q2;D0;');"
         "insert into FBFXQD(ZMID, ZYID, SJLB, GCSL, QDZHDJ, BZ4) values(902, 3, 3, 9, 0.5, '1F0;Q2;D0;D0;');"
         "insert into HLB(ZMID, HL, BZ3) values(902, 0.25, 'C1');"
         "insert into HLB(ZMID, HL, BZ3) values(902, 0.5, 'C2');"
         "insert into HLB(ZMID, HL, BZ3) values(901, 0.75, 'C1');",
         true,
         [&](const Doc& u, const Doc&) {
             // Three rows, three levels: 1F0;Q2; is the item, D0; after it the norm, and a second
             // D0; the norm inside that norm. The quantities 7, 8 and 9 differ, so a mix-up of
             // levels would show.
             EXPECT_EQ(u.value(nestedItem + QStringLiteral("@Quantity")), QStringLiteral("7"));
             EXPECT_EQ(u.value(nestedItem + QStringLiteral("/Norm[0]@Quantity")), QStringLiteral("8"));
             const QString inner = nestedItem + QStringLiteral("/Norm[0]/ResElements[0]/Norm[0]");
             EXPECT_EQ(u.value(inner + QStringLiteral("@Quantity")), QStringLiteral("9"));
             EXPECT_EQ(u.value(inner + QStringLiteral("@Price")), QStringLiteral("0.5"));
             // Contents are looked up by the norm's ZMID and then by ResID in BZ3. C1 also has a
             // row with 0.75 under ZMID 901, the outer norm, and that value must not land here.
             EXPECT_EQ(u.value(inner + QStringLiteral("/ResElements[0]/ResElementItem[0]@Quantity")), QStringLiteral("0.25"));
             // a content on Quantitys (no QtType) gets it there
             EXPECT_EQ(u.value(inner + QStringLiteral("/ResElements[0]/ResElementItem[1]@Quantity")), QStringLiteral("1"));
             EXPECT_EQ(u.value(inner + QStringLiteral("/ResElements[0]/ResElementItem[1]@Quantitys")), QStringLiteral("0.5"));
             EXPECT_FALSE(u.contains(inner + QStringLiteral("/ResElements[0]/ResElementItem[1]@QtType")));
             // a PriceCost the norm lacks is not added; nothing for the others
             EXPECT_FALSE(u.contains(inner + QStringLiteral("/PriceCost[0]")));
             EXPECT_EQ(u.value(QStringLiteral("/UnitWorks[0]/BillTable[0]/DivisionalWorks[0]/ListProjects[0]@Quantity")),
                       QStringLiteral("1"));
         }},
        {"ResID ' R001 ' matched, zycl 0 never, MainMaterial false not looked up",
         "delete from CJHZB where ZYID=3;"
         "insert into CJHZB(ZYID, ZYCL, BZ3, HL, YSJ, SCJ) values(3, 1, ' R001 ', 0.1234567, 100, 12.5);"
         "insert into CJHZB(ZYID, ZYCL, BZ3, HL, YSJ, SCJ) values(3, 0, 'R002', 5, 5, 5);",
         true,
         [](const Doc& u, const Doc&) {
             const QString r = QStringLiteral("/UnitWorks[0]/Resource[0]/ResourceItem[%1]@%2");
             // The spaces around R001 in the table are ignored when it is compared with ResID, and
             // 0.1234567 is rounded to five places.
             EXPECT_EQ(u.value(r.arg(0).arg(QStringLiteral("Quantity"))), QStringLiteral("0.12346"));
             EXPECT_EQ(u.value(r.arg(0).arg(QStringLiteral("OrgPrice"))), QStringLiteral("100"));
             EXPECT_EQ(u.value(r.arg(0).arg(QStringLiteral("Price"))), QStringLiteral("12.5"));
             // The row for R002 would give 5, but its ZYCL is 0, so the quantity stays at the
             // document's 1.
             EXPECT_EQ(u.value(r.arg(1).arg(QStringLiteral("Quantity"))), QStringLiteral("1"));
             // This resource is also called R001 and would match the row by name. It stays at 1
             // because its MainMaterial is false.
             EXPECT_EQ(u.value(r.arg(2).arg(QStringLiteral("Quantity"))), QStringLiteral("1"));
         }},
        {"XMZJ 1234.5", "update BDXX set XMZJ=1234.5;", false,
         [&](const Doc&, const Doc& p) { EXPECT_EQ(p.value(projectTotal), QStringLiteral("1234.5")); }},
        {"XMZJ 100", "update BDXX set XMZJ=100;", false,
         [&](const Doc&, const Doc& p) { EXPECT_EQ(p.value(projectTotal), QStringLiteral("100")); }},
        {"XMZJ 0.123456", "update BDXX set XMZJ=0.123456;", false,
         [&](const Doc&, const Doc& p) {
             // Totals are rounded to five places, so 0.123456 becomes 0.12346. The cases with
             // 1234.5 and 100 show that no zeros are added to fill the places.
             EXPECT_EQ(p.value(projectTotal), QStringLiteral("0.12346"));
             EXPECT_EQ(p.value(QStringLiteral("/ConstructionProject[0]/Projectfee[0]@Total")), QStringLiteral("0.12346"));
         }},
        {"a unit-cost column NULL in every row gives an empty attribute", "update ZYXX set WJJC=NULL, SBF=0.1234567;",
         false,
         [](const Doc&, const Doc& p) {
             const QString c = QStringLiteral("/ConstructionProject[0]/Projectfee[0]/ProjectCosts[0]@");
             // contains() is needed beside the comparison below, because value() returns an empty
             // string for a missing attribute too and could not tell the two apart.
             EXPECT_TRUE(p.contains(c + QStringLiteral("MainMaterial")));
             EXPECT_EQ(p.value(c + QStringLiteral("MainMaterial")), QString());
             EXPECT_EQ(p.value(c + QStringLiteral("OtherPreliminaries")), QString());
             // The sum is taken before rounding: three units of 0.1234567 make 0.3703701, written
             // as 0.37037. Adding values already rounded to 0.12346 would give 0.37038. The second
             // single project has one unit and so shows 0.12346.
             EXPECT_EQ(p.value(c + QStringLiteral("Equipment")), QStringLiteral("0.37037"));
             const QString single = QStringLiteral("/ConstructionProject[0]/Projectfee[0]/SectionalWorks[1]/ProjectCosts[0]@");
             EXPECT_EQ(p.value(single + QStringLiteral("Equipment")), QStringLiteral("0.12346"));
             EXPECT_EQ(p.value(single + QStringLiteral("RiskRate")), QString());
         }},
    };
    // The database file is saved once as bytes, after the import, as the common starting point of
    // the cases.
    const QByteArray baseDb = suite::test::readFile(s.scene.db);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Writing the bytes back undoes the previous case's SQL. This relies on no connection
        // being open at that moment: the one used for the writer belongs to the loop body and is
        // closed when each round ends.
        suite::test::writeFile(s.scene.db, baseDb);
        s.sql(QString::fromUtf8(c.sql));
        const QString folder = s.dir.file(QStringLiteral("case%1").arg(++n));
        // The writer changes the unit documents in the folder it is given, so each case gets its
        // own numbered copy and the fixture stays as it was.
        const auto cp = runTool(QStringLiteral("cp"), {QStringLiteral("-r"), s.source, folder});
        ASSERT_EQ(cp.exitCode, 0);
        // Has to happen before the writer runs, since it works on the unit files it finds in the
        // folder.
        if (c.nested)
            suite::test::writeFile(folder + QStringLiteral("/u3.xml"), kNestedUnit);
        platform::ScriptedPrompter prompts;
        sqlite::Connection db(s.scene.db);
        cost::interchange::TInterfaceWriter writer(db, prompts);
        writer.programVersion = QStringLiteral("1");
        writer.machineIdText = kMachine;
        const auto project = cost::ConstructionProject::LoadConstructionProject(folder + QStringLiteral("/Projects.xml"));
        ASSERT_NO_THROW(writer.dc_SaveConsProg(project, folder)) << prompts.messages().join(u'|').toStdString();
        // The writer stores the unit documents but changes the project document only in memory.
        // Without this save the project checks would read the copied fixture instead of the
        // result.
        ASSERT_TRUE(cost::interfacefile::saveInterfaceDocument(project, folder + QStringLiteral("/Projects.xml")));
        c.check(flatten(c14n(folder + (c.nested ? QStringLiteral("/u3.xml") : QStringLiteral("/u1.xml")))),
                flatten(c14n(folder + QStringLiteral("/Projects.xml"))));
    }
}

TEST(YdbxWriter, FieldTextIsTheGeneralFormOf15Digits)
{
    using cost::interchange::fieldText;
    // The doubles show the rounding to 15 significant digits: 0.1 + 0.2 comes out as 0.3, although
    // the stored number is slightly larger. Very small and very large values switch to exponent
    // form, a null gives empty text, and a string passes unchanged, so "1.50" keeps its zero.
    const struct {
        QVariant value;
        const char* text;
    } cases[] = {
        {QVariant(), ""},
        {QVariant(0.0), "0"},
        {QVariant(100.0), "100"},
        {QVariant(-3.25), "-3.25"},
        {QVariant(0.1 + 0.2), "0.3"},
        {QVariant(1234.5678901234567), "1234.56789012346"},
        {QVariant(1e-7), "1e-07"},
        {QVariant(0.0001234), "0.0001234"},
        {QVariant(123456789012345678.0), "1.23456789012346e+17"},
        {QVariant(qint64(42)), "42"},
        {QVariant(QStringLiteral("1.50")), "1.50"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fieldText(c.value), QString::fromLatin1(c.text)) << c.value.toString().toStdString();
        // For doubles the expected texts are also held against Qt's own 'g' format with 15 digits.
        // Strings, integers and null are left out, because that conversion would not give back a
        // text such as "1.50".
        if (c.value.typeId() == QMetaType::Double) {
            EXPECT_EQ(fieldText(c.value), QString::number(c.value.toDouble(), 'g', 15));
        }
    }
}
