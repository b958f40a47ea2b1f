// The template database as the build stages it: every family is there, the
// four families of each suffix have one layout, and the columns the program
// relies on stand where it expects them.

#include "common/sqlite/Connection.h"
#include "tests/dbfixture/ProjectFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

using namespace suite::test;

namespace {

// Compares the staged database with expectations in two ways: as text printed by the sqlite3
// program, and as column name lists read through a read-only Connection. The suffixes below drive
// the loops; with the prefixes ZT_, Y_, K_ and M_ they name 52 tables. BDXX_BCB is skipped where
// the unprefixed names are checked. The last test builds a second database from the template SQL
// and ties it to the staged one, so the layout checked here also holds for the databases
// ProjectFixture starts from.
const QStringList kSuffixes = {"BDXX", "BDXX_BCB", "XMXX", "ZYXX", "ZYFYB", "ZYFYMXB", "FBFXQD",
                               "HLB", "MXB", "CJHZB", "QTXMQD", "QTXX", "XMTZB"};

QString templatePath()
{
    return QDir(stageDir()).filePath(QStringLiteral("db/bid.sdb"));
}

// The names come in the table's column order, which the layout tests rely on. A table or view that
// does not exist gives an empty list and no error.
QStringList columnsOf(sqlite::Connection& db, const QString& table)
{
    QStringList names;
    auto st = db.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
    st.bind(1, table);
    while (st.step())
        names << st.text(0);
    return names;
}

// Returns the output untrimmed so that two outputs can be compared as they are; a comparison with
// a single word trims first. A non-zero exit is recorded as a failure, but the caller carries on
// with the output.
QString sqliteCli(const QStringList& args)
{
    const ToolResult r = runTool(QStringLiteral("sqlite3"), args);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return QString::fromUtf8(r.out);
}

} // namespace

// Searches the .schema text for the opening of each expected statement: 52 family tables, 12 views
// on ZT_ tables, 10 further tables and 2 summary views, 76 in all.
TEST(TemplateSchema, StagedTemplateListsEveryFamily)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    SUITE_REQUIRE_STAGED("db/bid.sdb");
    // Stops when the file is missing, because sqlite3 would open a new, empty database under that
    // path and the failures below would point at the schema instead.
    ASSERT_TRUE(QFileInfo::exists(templatePath())) << templatePath().toStdString();
    const QString schema = sqliteCli({templatePath(), QStringLiteral(".schema")});

    QStringList expected;
    // The " (" at the end matters: without it the statement for ZT_BDXX_BCB would also satisfy the
    // search for ZT_BDXX.
    for (const char* prefix : {"ZT_", "Y_", "K_", "M_"})
        for (const QString& s : kSuffixes)
            expected << QStringLiteral("CREATE TABLE %1%2 (").arg(prefix, s);
    for (const QString& s : kSuffixes)
        if (s != QLatin1String("BDXX_BCB"))
            expected << QStringLiteral("CREATE VIEW %1 AS SELECT * FROM ZT_%1").arg(s);
    for (const char* t : {"X_ChargeItem", "X_AttrInfoItem", "X_AddiInfoItem", "X_Costs", "X_PriceCost",
                          "TS_BIAODUAN", "TS_ZBXX", "JYJG", "MLDY", "DWGCXXHZ"})
        expected << QStringLiteral("CREATE TABLE %1 (").arg(QLatin1String(t));
    // For these two views the name is checked, not the query behind it.
    expected << QStringLiteral("CREATE VIEW DXGCBJHZB AS") << QStringLiteral("CREATE VIEW GCXMBJHZB AS");
    for (const QString& e : expected)
        EXPECT_TRUE(schema.contains(e)) << "missing: " << e.toStdString();

    EXPECT_EQ(sqliteCli({templatePath(), QStringLiteral("PRAGMA integrity_check")}).trimmed(), QStringLiteral("ok"));
}

// Whole rows move between the families with "SELECT *": names, types, keys
// and order must agree, and the unprefixed view must show the same columns.
TEST(TemplateSchema, FamiliesShareOneLayoutPerSuffix)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    SUITE_REQUIRE_STAGED("db/bid.sdb");
    for (const QString& s : kSuffixes) {
        // table_info prints position, name, type, NOT NULL, default and key of each column, so
        // equal text means equal layout.
        const QString working = sqliteCli({templatePath(), QStringLiteral("PRAGMA table_info(ZT_%1)").arg(s)});
        ASSERT_FALSE(working.trimmed().isEmpty()) << s.toStdString();
        for (const char* prefix : {"Y_", "K_", "M_"})
            EXPECT_EQ(sqliteCli({templatePath(), QStringLiteral("PRAGMA table_info(%1%2)").arg(prefix, s)}), working)
                << prefix << s.toStdString();
    }

    sqlite::Connection db(templatePath(), sqlite::Connection::OpenMode::ReadOnly);
    for (const QString& s : kSuffixes) {
        if (s == QLatin1String("BDXX_BCB"))
            continue;
        // Names and order only: a view's columns do not carry the table's key and NOT NULL flags,
        // so the full table_info text would differ.
        EXPECT_EQ(columnsOf(db, s), columnsOf(db, QStringLiteral("ZT_") + s)) << s.toStdString();
    }
}

// Column orders that whole-row copies and the interchange rely on, and the
// columns every reader and writer names.
TEST(TemplateSchema, ColumnsWhereTheProgramExpectsThem)
{
    SUITE_REQUIRE_STAGED("db/bid.sdb");
    sqlite::Connection db(templatePath(), sqlite::Connection::OpenMode::ReadOnly);

    // The listed columns must be the table's first ones, in this order; further columns may follow
    // them.
    struct Leading {
        const char* table;
        const char* columns;
    };
    const Leading leading[] = {
        {"FBFXQD", "ZMID ZYID XH SJLB XMBM DEBH XMMC JLDW GCSL JSGZ QDZHDJ DEZHDJ HJ QDRGF QDCLF QDJXF QDGLF QDLR "
                   "DERGF DECLF DEJXF DEGLF DELR RGC CLC JXC ZHGR WJJC SBF HSS BZ GUID XMTZ ZGJ BJBZ BZ1 BZ2 BZ3 BZ4 BZ5 BZ6 BZ7"},
        {"CJHZB", "ID ZYID XH CJBH CJMC GG HL DW YSJ SCJ CJLB PBLB SPLB JGBJ BZ ZGBJ GUID ZYCL BJBZ BZ1 BZ2 BZ3 BZ4 BZ5 BZ6 BZ7"},
        {"QTXX", "ID ZYID LB WJMC TXT BIN GUID BZ1 BZ2 BZ3 BZ4 BZ5 BZ6 BZ7"},
        {"HLB", "HLID ZMID XH CJBH CJMC GG DW HL YSJ SCJ CJLB PBLB SPLB BZ ZGBJ"},
        {"MXB", "ID HLID XH CJBH CJMC GG DW HL YSJ SCJ CJLB"},
        {"XMTZB", "ID TZJB TZID TZMC TZ"},
    };
    for (const Leading& l : leading) {
        const QStringList want = QString::fromLatin1(l.columns).split(QLatin1Char(' '));
        // mid() yields fewer names when the table is shorter, so a missing column fails too. For
        // XMTZB the first five names must be ID, TZJB, TZID, TZMC and TZ.
        EXPECT_EQ(columnsOf(db, QString::fromLatin1(l.table)).mid(0, want.size()), want) << l.table;
    }

    // Columns named by the interface files, the staging inserts, the package
    // documents and the editing frames.
    struct Used {
        const char* table;
        const char* columns;
    };
    // Here a column only has to exist; its position is free.
    const Used used[] = {
        {"ZT_BDXX", "ID BDMC ZBR ZBDL ZBDLID TBR TBFR TBRID BZRQ XMZJ ZBDW ZBSL BBH RJID RJBB BZ GUID WJLX JSMS XMBH "
                    "BXH BMGYSXH TBZLMLXH YSSJWJ XMLWJ BJBZ KHDBBH YSKHDZIP AQWMSGF AQWMSGFXX"},
        {"ZT_BDXX_BCB", "GUID WJLX SXH MC NR ZBR ZJZXR ZBFDDB ZJZXFDDB BZR BZRQ FHR FHRQ KZJZJ FBFXHJ CSXMHJ QTXMHJ GF SJ "
                        "AQWMSGF ZLJE ZGJ ZYGCZG ZCXTZHJ JMSH YPXLH CPU MAC RJTGS RJMC RJBB TBR TBZJ XMJL GQ TBBZJ ZLCN DBLX"},
        {"ZT_XMXX", "XH XMID XMMC XMZJ ZBDW ZBSL BZ GUID FBFXHJ QTXMCSHJ QTXMHJ GF SJ AQWMSGF ZGJ"},
        {"ZT_ZYXX", "XH XMID ZYID ZYMC ZYDM BZSM ZYZJ ZBDW ZBSL JJZB DEMC QFLB QDJSGZ QDRGF QDCLF QDJXF QDGLF QDLR QDGF "
                    "QDSJ FBFXQD CSXMQD JSCSHJ ZZCSHJ QTXMQD JGCLF ZHGR DEGR FXGR RGCJ CLCJ JXCJ DEZJF DERGF DECLF DEJXF "
                    "DEGLF DELR CSRGF CSCLF CSJXF CSGLF CSLR CSZHGR CSDEGR CSFXGR SPHNTL BSHNTL WJJC SBF ZLJEHJ CLZGJHJ "
                    "ZYZGJHJ JRGHJ ZCBFWFHJ AQWMFHJ GUID SXH JMSH YPXLH CPU MAC BZ1 BZ2"},
        {"ZT_ZYFYB", "ID XH ZYID FYLB FYBM FYMC JFJS JFXS JE ZMID BZ GUID BJBZ SXH JSJSJE CLZGJ FLTBBZ BZ1 BZ2 BZ7"},
        {"ZT_ZYFYMXB", "ID XH ZYID FYLB FYBM MC DW SL DJ JE BZ GUID BJBZ SXH FGUID FJD LB NR JS Z_SJLB TZFL TZJE TZFL2 "
                       "FL2 BJRHJBZ"},
        {"ZT_FBFXQD", "SXH FGUID FJD ZCFDJ HL RGFHJ CLFHJ JXFHJ GLFHJ LRHJ FXFDJ FXFHJ CBJ SSDWGC LY ZGXJ"},
        {"ZT_HLB", "GUID FGUID"},
        {"ZT_CJHZB", "SXH SCJHJ HJ CD CJ JHFS SDDD GLRCJBH PP ZLDJ PSCL"},
        {"ZT_QTXMQD", "ID ZYID XH XMMC JLDW JSS SL ZHDJ HJ FYLB BJ GUID BJBZ BZ3"},
        {"TS_BIAODUAN", "BZBBH BZMC XMBH XMMC JSDW WJLX JSMS"},
        {"TS_ZBXX", "ZBR ZJZXR ZBFDDB ZJZXFDDB BZR BZRQ FHR FHRQ RJTGS RJMC RJBB"},
        {"MLDY", "LB ID PID NID NName DYID DYBZ"},
        {"DWGCXXHZ", "LX ZYID JLXH LB XH FYLB FYBM FYMC JFJS JFXS BZ FLTBBZ BJBZ BZ1 BZ2 BZ3 BZ4 BZ5 BZ6 BZ7"},
        {"DXGCBJHZB", "LB XMID XH MC ZJ ZGJ AQWMF QDGF"},
        {"GCXMBJHZB", "XH XMMC XMZJ zgj aqwmf qdgf"},
    };
    for (const Used& u : used) {
        // contains() is case-sensitive although SQLite's own name lookup is not, so zgj, aqwmf and
        // qdgf of GCXMBJHZB must stand in lower case. A missing table gives an empty list and so
        // reports each of its columns.
        const QStringList have = columnsOf(db, QString::fromLatin1(u.table));
        for (const QString& c : QString::fromLatin1(u.columns).split(QLatin1Char(' ')))
            EXPECT_TRUE(have.contains(c)) << u.table << "." << c.toStdString();
    }

    // The check results, in the order the check scripts insert them.
    EXPECT_EQ(columnsOf(db, QStringLiteral("JYJG")),
              QString::fromLatin1("BDID XMID XMMC ZYID ZYMC JYLB BQXH JLROWID BQMC LX HH BM MC TBZ JSZ CWLB")
                  .split(QLatin1Char(' ')));
}

// Equal .schema text means the same tables, views, indexes and triggers in the same wording, so
// tests on a made database see the staged layout. The rows of the tables are not compared.
TEST(TemplateSchema, TemplateFromSqlMatchesStagedTemplate)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    SUITE_REQUIRE_STAGED("db/bid.sdb");
    ScratchDir dir;
    const QString made = dir.file(QStringLiteral("made.sdb"));
    dbfixture::ProjectFixture::createTemplate(made);
    EXPECT_EQ(sqliteCli({made, QStringLiteral(".schema")}), sqliteCli({templatePath(), QStringLiteral(".schema")}));
}
