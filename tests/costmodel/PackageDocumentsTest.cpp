// The three package writers' documents from a small project database,
// checked against the database with the sqlite3 program and against the
// written bytes with XPath and xmllint.

#include "cost/model/Annex.h"
#include "cost/model/PackageDocuments.h"
#include "model/XmlXPath.h"

#include "common/sqlite/Connection.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace cost;
using suite::test::fixturePath;
using suite::test::readFile;
using suite::test::runTool;
using suite::test::ScratchDir;

namespace {

// Gives each writer kind its own scratch folder and a new database built from the same script. The
// expected values are queried through the sqlite3 program, so they do not depend on the connection
// class that the writers read with.
class CostPackageDocuments : public ::testing::TestWithParam<PackageWriterKind> {
protected:
    void SetUp() override
    {
        SUITE_REQUIRE_TOOL("sqlite3");
        m_db = m_dir.file("project.db");
        // The connection is local to SetUp and is gone before a test or the sqlite3 program opens
        // the file.
        sqlite::Connection db(m_db, sqlite::Connection::OpenMode::ReadWriteCreate);
        db.executeScript(QString::fromUtf8(readFile(fixturePath("costmodel/project.sql"))));
    }

    // A failed query is recorded without stopping the test. Trimming removes the final line break
    // but keeps those between rows, so a caller can split a result of several rows at '\n'.
    QString sql(const QString& query) const
    {
        const auto r = runTool("sqlite3", {m_db, query});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QString::fromUtf8(r.out).trimmed();
    }
    // Text that is no number turns into 0 here, so a query that fails also yields 0, next to the
    // failure recorded by sql().
    double sqlNumber(const QString& query) const { return sql(query).toDouble(); }

    ScratchDir m_dir;
    QString m_db;
};

// Holds a document twice: parsed for XPath, and as raw bytes for what parsing hides, such as the
// byte order mark and the line ends. The node from root() points into doc, so a Written must
// outlive every node taken from it.
struct Written {
    xmlbind::DocumentPtr doc;
    QByteArray bytes;
    pugi::xml_node root() const { return doc->dom().document_element(); }
};

Written load(const QString& path)
{
    return {xmlbind::XmlDocument::loadFile(path), readFile(path)};
}

// The result is always text, even for count() and sum(), so callers compare with "0" or convert it
// first.
QString xp(const pugi::xml_node& n, const char* expr, const xmlbind::XPathVars& vars = {})
{
    return xmlbind::evaluateXPathString(n, expr, vars);
}

QStringList values(const pugi::xml_node& n, const char* expr)
{
    QStringList out;
    // An attribute hit gives its value, but an element hit gives only its name, so expressions
    // meant to read values must end in an attribute.
    for (const auto& hit : xmlbind::selectXPath(n, expr))
        out << QString::fromUtf8(hit.attribute() ? hit.attribute().value() : hit.node().name());
    return out;
}

// Folds runs of equal names into one: A A B gives A, B. A kind that comes back later is listed
// again, so A B A stays A, B, A and mixed-up groups become visible.
QStringList childNames(const pugi::xml_node& n)
{
    QStringList out;
    for (auto c : n.children()) {
        const QString name = QString::fromUtf8(c.name());
        if (out.isEmpty() || out.back() != name) out << name;
    }
    return out;
}

// Checks the raw bytes of one of two forms. Compact has a byte order mark, the root right after
// the declaration and no line feed at all. The other has no mark, CRLF line ends and an
// indentation of two spaces.
void expectBytesOfForm(const Written& w, PackageWriterKind kind, const char* root)
{
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    if (documentFormOf(kind) == CostFileForm::Compact) {
        EXPECT_TRUE(w.bytes.startsWith("\xEF\xBB\xBF" + decl + "<" + root)) << w.bytes.left(60).toStdString();
        EXPECT_FALSE(w.bytes.contains('\n'));
    } else {
        EXPECT_TRUE(w.bytes.startsWith(decl + "\r\n<" + root)) << w.bytes.left(60).toStdString();
        EXPECT_TRUE(w.bytes.contains("\r\n  <"));
    }
    // REAL columns never show as SQLite's own text.
    static const QRegularExpression realText(QStringLiteral("(?<!version)=\"-?\\d+\\.0\"|\\de[+-]\\d"));
    // The pattern finds a whole number with a needless decimal, such as ="100.0", and an exponent,
    // such as 1e-05. The look-behind spares version="1.0" in the declaration.
    EXPECT_FALSE(realText.match(QString::fromUtf8(w.bytes)).hasMatch())
        << realText.match(QString::fromUtf8(w.bytes)).captured().toStdString();
}

// Writes one package and follows it from the manifest to the section document and on to the unit
// documents, the way a reader would have to find them. Counts and sums are compared with the
// database, while order, rounding and per-kind differences are compared with fixed values for the
// fixture.
TEST_P(CostPackageDocuments, DocumentsMatchTheDatabase)
{
    const PackageWriterKind kind = GetParam();
    const QString pack = m_dir.file("pack");
    PackageManifest manifest(kind);
    PackageDocumentsResult result;
    {
        // The read-only mode makes any attempt to change the project fail. The inner block ends
        // the connection before the sqlite3 program reads the same file.
        sqlite::Connection db(m_db, sqlite::Connection::OpenMode::ReadOnly);
        result = writePackageDocuments(db, kind, pack, manifest);
    }
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // writePackageDocuments only adds its entries to the manifest, so the list has to be written
    // separately before it can be loaded.
    ASSERT_TRUE(manifest.write(pack));
    EXPECT_EQ(result.unitCount, sql("select count(*) from ZT_ZYXX").toInt());

    // Manifest: one 202 per unit project, then the one 201.
    Written list = load(pack + "/" + manifestFileName(kind));
    expectBytesOfForm(list, kind, "ANNEX");
    EXPECT_EQ(values(list.root(), "FILE/@WJLB"), QStringList({"202", "202", "201"}));
    const QString sectionFile = xp(list.root(), "string(FILE[@WJLB='201']/@WJM)");
    EXPECT_EQ(sectionFile, result.sectionFileName);

    Written section = load(pack + "/" + sectionFile);
    expectBytesOfForm(section, kind, "ZT_BDXX");
    const pugi::xml_node s = section.root();
    EXPECT_EQ(xp(s, "string(@BDMC)"), sql("select BDMC from ZT_BDXX"));
    EXPECT_EQ(xp(list.root(), "string(FILE[@WJLB='201']/@NRMC)"), sql("select BDMC from ZT_BDXX"));
    EXPECT_EQ(xp(s, "count(ZT_XMXX)").toInt(), sql("select count(*) from ZT_XMXX").toInt());
    EXPECT_EQ(xp(s, "count(ZT_XMXX/DWGCFILE)").toInt(), sql("select count(*) from ZT_ZYXX").toInt());
    // Rows with WJLX 4, SJLB 11 and BZ1 4 belong to the section document. The unit checks further
    // down use the opposite conditions, so each row is expected in one place only.
    EXPECT_EQ(xp(s, "count(ZT_BDFJXX/ZT_FJXX)").toInt(), sql("select count(*) from ZT_BDXX_BCB where WJLX = 4").toInt());
    EXPECT_EQ(xp(s, "count(ZT_PSQDCSB/ZT_PSQDCS)").toInt(), sql("select count(*) from ZT_FBFXQD where SJLB = 11").toInt());
    EXPECT_EQ(xp(s, "count(ZT_PSCLSBB/ZT_PSCLSB)").toInt(), sql("select count(*) from ZT_CJHZB where BZ1 = 4").toInt());
    // The attributes carry two decimals, so the query rounds each row before adding; rounding the
    // sum could differ by a cent. SQLite's total() gives 0.0 for no rows, where sum() would give
    // null.
    EXPECT_NEAR(xp(s, "sum(ZT_XMXX/@XMZJ)").toDouble(), sqlNumber("select total(round(XMZJ, 2)) from ZT_XMXX"), 1e-9);
    EXPECT_EQ(values(s, "ZT_BDFJXX/ZT_FJXX/@MC"), sql("select MC from ZT_BDXX_BCB where WJLX = 4 order by SXH").split('\n'));
    EXPECT_EQ(values(s, "ZT_PSCLSBB/ZT_PSCLSB/@HL"), QStringList({"50"}));
    EXPECT_EQ(values(s, "ZT_PSQDCSB/ZT_PSQDCS/@GCSL"), QStringList({"1000"}));

    // Root header and the information block of the package kind.
    EXPECT_EQ(xp(s, "string(@BBH)"), "2.2");
    EXPECT_EQ(xp(s, "string(@BJBZ)"), "1");
    // The condition asks for name and emptiness together: the attribute must be there and hold
    // nothing, since a missing one would count 0.
    for (const char* empty : {"BXH", "TBZLMLXH", "YSSJWJ", "XMLWJ"})
        EXPECT_EQ(xp(s, "count(@*[name() = $n and . = ''])", {{"n", empty}}), "1") << empty;
    const QStringList order = childNames(s);
    // The kinds differ in the first child element, which carries the information block; the four
    // groups after it keep the same order.
    switch (kind) {
    case PackageWriterKind::ControlPrice:
        EXPECT_EQ(xp(s, "count(@RJID)"), "0");
        EXPECT_EQ(order, QStringList({"ZT_KZJXX", "ZT_BDFJXX", "ZT_PSQDCSB", "ZT_PSCLSBB", "ZT_XMXX"}));
        EXPECT_EQ(xp(s, "string(ZT_KZJXX/@ZYGCZGJ)"), "100");
        EXPECT_EQ(xp(s, "string(ZT_KZJXX/@KZJZJ)"), "2468.14");
        EXPECT_EQ(xp(s, "string(ZT_KZJXX/@BZRQ)"), "2026-03-01");
        EXPECT_EQ(xp(s, "string(ZT_KZJXX/@FHRQ)"), "2026-03-02");
        break;
    case PackageWriterKind::BidList:
        EXPECT_EQ(xp(s, "string(@RJID)"), "VEL_TBWJ");
        EXPECT_EQ(order, QStringList({"ZT_TBXX", "ZT_BDFJXX", "ZT_PSQDCSB", "ZT_PSCLSBB", "ZT_XMXX"}));
        // Two bid rows: the second one's values remain.
        EXPECT_EQ(xp(s, "string(ZT_TBXX/@TBZJ)"), "1234567.89");
        EXPECT_EQ(xp(s, "string(ZT_TBXX/@ZBZXR)"), "招标代理乙");
        EXPECT_EQ(xp(s, "string(ZT_TBXX/@GQ)"), "365");
        EXPECT_EQ(xp(s, "string(ZT_TBXX/@TBBZJ)"), "80000.5");
        // The attribute TBZJ is rounded to 1234567.89, while the result hands the caller the total
        // with all its decimals.
        EXPECT_NEAR(result.bidTotal, 1234567.891234, 1e-9);
        break;
    // Stands for TenderList, the only other kind the suite is instantiated with.
    default:
        EXPECT_EQ(xp(s, "string(@RJID)"), "VEL_ZBWJ");
        EXPECT_EQ(order, QStringList({"ZT_ZBXX", "ZT_BDFJXX", "ZT_PSQDCSB", "ZT_PSCLSBB", "ZT_XMXX"}));
        EXPECT_EQ(xp(s, "string(ZT_ZBXX/@BZR)"), "李四");
        break;
    }
    // Single projects in XH order; the one without unit projects has no DWGCFILE.
    EXPECT_EQ(values(s, "ZT_XMXX/@XMMC"), QStringList({"教学楼", "室外工程"}));
    EXPECT_EQ(xp(s, "count(ZT_XMXX[@XMID='2']/DWGCFILE)"), "0");

    // Every DWGCFILE names exactly one 202 entry and a file in the package.
    std::map<QString, int> entries;
    // Counts how often each file name is listed, so that a name used twice is noticed in the loop
    // below.
    for (const QString& wjm : values(list.root(), "FILE[@WJLB='202']/@WJM")) ++entries[wjm];
    const QStringList files = values(s, "ZT_XMXX/DWGCFILE/@FILENAME");
    ASSERT_EQ(files.size(), 2);
    for (const QString& f : files) {
        EXPECT_EQ(entries[f], 1) << f.toStdString();
        EXPECT_TRUE(QFileInfo::exists(pack + "/" + f));
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}\\.xml$").match(f).hasMatch());
    }
    // Covers the other direction: a 202 entry that no DWGCFILE names would make the map larger
    // than the list of files.
    EXPECT_EQ(int(entries.size()), files.size());

    const QString projectGuid = xp(s, "string(ZT_XMXX[@XMID='1']/@GUID)");
    // A bid list gives the single project a new GUID, while the other two kinds keep the stored
    // one. The units must refer to whichever was written, which is why projectGuid is compared
    // with DXGCID below.
    if (kind == PackageWriterKind::BidList) {
        EXPECT_NE(projectGuid, sql("select GUID from ZT_XMXX where XMID = 1"));
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(projectGuid).hasMatch());
    } else {
        EXPECT_EQ(projectGuid, sql("select GUID from ZT_XMXX where XMID = 1"));
    }

    // Unit documents, in SXH order: ZYID 12 first, then 11.
    const QString unitKind = fileKindCode(kind);
    // Collected in the order of the DWGCFILE elements and compared after the loop, which proves
    // the order of the units and that both were visited.
    QStringList zyids;
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        Written unit = load(pack + "/" + f);
        expectBytesOfForm(unit, kind, "ZT_ZYXX");
        const pugi::xml_node u = unit.root();
        const QString zyid = xp(u, "string(@ZYID)");
        zyids << zyid;
        EXPECT_EQ(xp(u, "string(@WJLX)"), unitKind);
        EXPECT_EQ(xp(u, "string(@DXGCID)"), projectGuid);
        EXPECT_EQ(xp(list.root(), "string(FILE[@WJM = $f]/@NRMC)", {{"f", f}}),
                  sql("select ZYMC from ZT_ZYXX where ZYID = " + zyid));
        const QString where = " where ZYID = " + zyid;
        EXPECT_EQ(xp(u, "count(ZT_FBFXQD)").toInt(),
                  sql("select count(*) from ZT_FBFXQD" + where + " and SJLB <> 11").toInt());
        // ZT_HLB rows are expected only below bill rows of SJLB 2 or 4. The join drops rows that
        // hang on another kind, matching the check below that no other bill row has such a child.
        EXPECT_EQ(xp(u, "count(ZT_FBFXQD/ZT_HLB)").toInt(),
                  sql("select count(*) from ZT_HLB h join ZT_FBFXQD f on h.FGUID = f.GUID"
                      " where f.ZYID = " + zyid + " and f.SJLB in (2, 4)").toInt());
        const QString w = " where ZYID = " + zyid;
        EXPECT_NEAR(xp(u, "sum(ZT_FBFXQD[@SJLB='2']/@HJ)").toDouble(),
                    sqlNumber("select total(round(HJ, 2)) from ZT_FBFXQD" + w + " and SJLB = 2"), 1e-9);
        EXPECT_EQ(xp(u, "count(ZT_CJHZB)").toInt(),
                  sql("select count(*) from ZT_CJHZB" + w + " and BZ1 <> 4").toInt());
        EXPECT_EQ(xp(u, "count(ZT_QTXMQD)").toInt(), sql("select count(*) from ZT_QTXMQD" + w).toInt());
        EXPECT_EQ(xp(u, "count(ZT_ZYFYB)").toInt(), sql("select count(*) from ZT_ZYFYB" + w).toInt());
        EXPECT_NEAR(xp(u, "sum(ZT_ZYFYB/@JE)").toDouble(),
                    sqlNumber("select total(round(JE, 2)) from ZT_ZYFYB" + w), 1e-9);
        // A row of FYLB 331, 332 or 333 is left out when its FYBM is null, empty or blank. With
        // FYBM null, ifnull gives '' and the row drops out; a row of FYLB 336 without a code still
        // counts.
        EXPECT_EQ(xp(u, "count(ZT_ZYFYMXB)").toInt(),
                  sql("select count(*) from ZT_ZYFYMXB" + w + " and not (FYLB in (331, 332, 333)"
                      " and trim(ifnull(FYBM, '')) = '')").toInt());
        // Links to the enclosing elements.
        EXPECT_EQ(xp(u, "count(//*[@DWGCID and @DWGCID != /ZT_ZYXX/@GUID])"), "0");
        EXPECT_EQ(xp(u, "count(//ZT_HLB[@FBFXQDID != ../@GUID or @ZMID != ../@ZMID])"), "0");
        EXPECT_EQ(xp(u, "count(//ZT_FBFXQD[@SJLB != '2' and @SJLB != '4'][ZT_HLB])"), "0");
        EXPECT_EQ(xp(u, "count(//@QDQTF | //@SCJHJ | //@XMLWJ | //ZT_QTXX | //ZT_MXB)"), "0");
        EXPECT_EQ(xp(u, "count(//@SFCZ[. != '0'])"), "0");
        // Children by kind, in the written order.
        const QStringList kinds = childNames(u);
        // Unit 12 has nothing but bill rows. The remaining checks name rows of unit 11, so they
        // are skipped for it.
        if (zyid == "12") {
            EXPECT_EQ(kinds, QStringList({"ZT_FBFXQD"}));
            continue;
        }
        EXPECT_EQ(kinds, QStringList({"ZT_FBFXQD", "ZT_CJHZB", "ZT_QTXMQD", "ZT_ZYFYB", "ZT_ZYFYMXB"}));
        // The expected GUIDs are not in alphabetical order, so a writer that sorted by GUID would
        // fail these three checks.
        EXPECT_EQ(values(u, "ZT_CJHZB/@GUID"), QStringList({"C4", "C2", "C1"}));
        EXPECT_EQ(values(u, "ZT_ZYFYB/@GUID"), QStringList({"Y3", "Y1", "Y2"}));
        EXPECT_EQ(values(u, "ZT_ZYFYMXB/@GUID"), QStringList({"M2", "M1", "M7", "M8", "M3", "M6"}));
        EXPECT_EQ(values(u, "ZT_FBFXQD[@GUID='F102']/ZT_HLB/@HL"), QStringList({"1", "0.0125"}));
        // The number of decimals depends on the attribute: GCSL shows six here, DEZHDJ two and
        // JFXS four. A whole number is written without a decimal point, as the HL of 1 above.
        EXPECT_EQ(xp(u, "string(ZT_FBFXQD[@GUID='F102']/@GCSL)"), "1000.123457");
        EXPECT_EQ(xp(u, "string(ZT_FBFXQD[@GUID='F103']/@DEZHDJ)"), "250.03");
        EXPECT_EQ(xp(u, "string(ZT_CJHZB[@GUID='C1']/@SCJ)"), "4100.56");
        EXPECT_EQ(xp(u, "string(ZT_CJHZB[@GUID='C1']/@ZYCL)"), "1");
        EXPECT_EQ(xp(u, "string(ZT_CJHZB[@GUID='C2']/@ZGBJ)"), "1");
        EXPECT_EQ(xp(u, "string(ZT_ZYFYMXB[@GUID='M7']/@BJRHJBZ)"), "1");
        EXPECT_EQ(xp(u, "string(ZT_ZYFYB[@GUID='Y2']/@JFXS)"), "9.1235");
        EXPECT_EQ(values(u, "ZT_QTXMQD/@XMMC"), QStringList({"暂列金额", "计日工"}));   // stored order
        EXPECT_EQ(xp(u, "count(ZT_QTXMQD[@GUID='OWN-Q1' or @GUID='OWN-Q2'])"), "0");

        // The same stored rows come out differently for each kind. The root's BZ2 is 1234.56789,
        // 1234.567891 or 0, and BZ2 of row Y1 is 1.234568 for a control price but 1.23457 for a
        // bid list. A shared rounding rule for BZ2 would break one of them.
        switch (kind) {
        case PackageWriterKind::ControlPrice:
            EXPECT_EQ(xp(u, "string(@ZYZJ)"), "1234.56789");
            EXPECT_EQ(xp(u, "string(@BZ2)"), "1234.56789");
            EXPECT_EQ(xp(u, "string(@AQWMFHJ)"), "12.345");
            // The union counts eight distinct attributes, so 8 means that all are present. The
            // other two kinds must have none of them.
            EXPECT_EQ(xp(u, "count(@BZSM | @ZYZJ | @ZBDW | @ZBSL | @JJZB | @DEMC | @QFLB | @QDJSGZ)"), "8");
            EXPECT_EQ(xp(u, "string(ZT_ZYFYB[@GUID='Y1']/@BZ2)"), "1.234568");
            EXPECT_EQ(xp(u, "string(ZT_QTXMQD[2]/@BZ2)"), "0.12346");
            EXPECT_EQ(xp(u, "count(ZT_ZYFYMXB/@TZFL)"), "0");
            break;
        case PackageWriterKind::BidList:
            EXPECT_EQ(xp(u, "string(@BZ2)"), "1234.567891");
            EXPECT_EQ(xp(u, "string(@AQWMFHJ)"), "12.35");
            EXPECT_EQ(xp(u, "string(@QDRGF)"), "100");
            EXPECT_EQ(xp(u, "count(@BZSM | @ZYZJ | @ZBDW | @ZBSL | @JJZB | @DEMC | @QFLB | @QDJSGZ)"), "0");
            EXPECT_EQ(xp(u, "string(ZT_ZYFYB[@GUID='Y1']/@BZ2)"), "1.23457");
            EXPECT_EQ(xp(u, "string(ZT_ZYFYMXB[@GUID='M8']/@BZ2)"), "0.12346");
            EXPECT_EQ(xp(u, "count(ZT_ZYFYMXB/@TZFL)"), "0");
            break;
        default:
            EXPECT_EQ(xp(u, "string(@BZ2)"), "0");
            EXPECT_EQ(xp(u, "string(@FBFXQD)"), "0");
            EXPECT_EQ(xp(u, "count(@BZSM | @ZYZJ | @ZBDW | @ZBSL | @JJZB | @DEMC | @QFLB | @QDJSGZ)"), "0");
            EXPECT_EQ(xp(u, "string(ZT_FBFXQD[@GUID='F102']/@HJ)"), "2500.31");   // bill rows keep prices
            EXPECT_EQ(values(u, "ZT_QTXMQD/@HJ"), QStringList({"0", "0"}));
            // Six is the number of fee-detail rows listed above, so each of them must carry all
            // four attributes with the value 0. The other kinds may not write TZFL at all.
            EXPECT_EQ(xp(u, "count(ZT_ZYFYMXB[@TZFL='0' and @TZJE='0' and @TZFL2='0' and @FL2='0'])"), "6");
            break;
        }
    }
    EXPECT_EQ(zyids, QStringList({"12", "11"}));

    // Both forms are well-formed for an outside reader.
    if (suite::test::haveChecker("xmllint")) {
        // entryList returns bare names, so the folder is put in front before they are passed to
        // xmllint. The manifest is among them.
        QStringList all = QDir(pack).entryList({"*.xml"}, QDir::Files);
        for (QString& f : all) f = pack + "/" + f;
        const auto lint = runTool("xmllint", QStringList{"--noout"} + all);
        EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
    }
}

} // namespace

namespace cost {
// GoogleTest finds this through argument-dependent lookup, so it has to stand in the namespace of
// the enum. Failure output then shows the manifest's file name instead of a raw value.
void PrintTo(PackageWriterKind kind, std::ostream* os) { *os << manifestFileName(kind).toStdString(); }
} // namespace cost

namespace {

INSTANTIATE_TEST_SUITE_P(Writers, CostPackageDocuments,
                         ::testing::Values(PackageWriterKind::ControlPrice, PackageWriterKind::BidList,
                                           PackageWriterKind::TenderList),
                         [](const auto& info) {
                             // Test names may hold only letters and digits here and must differ
                             // from each other. A further kind needs its own case, or it would
                             // share the name TenderList with the existing one.
                             switch (info.param) {
                             case PackageWriterKind::ControlPrice: return std::string("ControlPrice");
                             case PackageWriterKind::BidList: return std::string("BidList");
                             default: return std::string("TenderList");
                             }
                         });

TEST(CostPackageDocumentsFailures, NoSectionRowNoPackageAndBadValuesStop)
{
    ScratchDir dir;
    sqlite::Connection db(dir.file("p.db"), sqlite::Connection::OpenMode::ReadWriteCreate);
    db.executeScript(QString::fromUtf8(readFile(fixturePath("costmodel/project.sql"))));
    // The script brings one section row, so this makes two, and the writer must refuse to choose
    // between them.
    db.execute("INSERT INTO ZT_BDXX (ID, GUID, BDMC) VALUES (2, 'X', 'second')");
    PackageManifest manifest(PackageWriterKind::ControlPrice);
    PackageDocumentsResult r = writePackageDocuments(db, PackageWriterKind::ControlPrice, dir.file("pack"), manifest);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    // The refusal comes before the first entry is added, so the same manifest can be used again
    // below.
    EXPECT_EQ(manifest.root()->Count(), 0);

    // Back to one section row, so that the next refusal can only come from the bad amount.
    db.execute("DELETE FROM ZT_BDXX WHERE ID = 2");
    // SQLite keeps text that is no number as text even in a numeric column, so the statement
    // succeeds and the writer is the one to meet the value.
    db.execute("UPDATE ZT_ZYFYB SET JE = 'viel' WHERE ID = 1");
    r = writePackageDocuments(db, PackageWriterKind::ControlPrice, dir.file("pack"), manifest);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("JE")) << r.error.toStdString();
    // After a failure the result names no section file, so a caller cannot go on with a
    // half-written package.
    EXPECT_TRUE(r.sectionFileName.isEmpty());
}

} // namespace
