// The binding both programs share, given tables of its own: a table
// without rows binds nothing or an empty report as its edition says, the
// blank row stands in for none, and a band whose parameter names no field
// of the item's row fails the binding with its message.

#include "docgen/reports/BillBinder.h"
#include "common/sqlite/Connection.h"
#include "tests/reports/ReportTestSupport.h"

using namespace reportstest;
using docgen::reports::BillTables;
using docgen::reports::ReportDataset;
using docgen::reports::ReportRenderer;

namespace {

// The rows held as a dataset, as the bid composer's binder holds them.
class HeldBinder : public docgen::reports::TBillBinder {
public:
    HeldBinder(const BillTables& tables, sqlite::Connection* db) : TBillBinder(tables, db) {}
    int bindRows(int AbbIndex, const QString& sql, docgen::reports::RowBands bands) override
    {
        // Each row gets one entry in details, an empty one when bands is null, so details[i]
        // always belongs to rows[i].
        ReportDataset data = query(sql);
        for (const QVariantList& row : data.rows) {
            QHash<QString, ReportDataset> band;
            if (bands)
                bands(data.fields, row, band);
            data.details << band;
        }
        // Moving data is left to the end because the loop above still reads its fields and rows.
        return bindDataset(AbbIndex, std::move(data));
    }
    int bindCover(const ReportDataset&) override { return 0; }
    int bindTitle() override { return 0; }
};

// A database of one section, project, unit and item, small enough that each expected row can be
// read off the inserts. The statements come from the test itself through BillTables.
class BillBinderTest : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        db.open(file(QStringLiteral("small.sdb")), sqlite::Connection::OpenMode::ReadWriteCreate);
        // ITEM's one row points at unit 1 with ZMID 7, so a join of ITEM and ZYXX on zyid gives
        // exactly one row for the bands to work on.
        db.executeScript(QStringLiteral(
            "CREATE TABLE BDXX (ID INTEGER, BDMC TEXT);"
            "CREATE TABLE XMXX (XH INTEGER, XMID INTEGER, XMMC TEXT);"
            "CREATE TABLE ZYXX (XH INTEGER, XMID INTEGER, ZYID INTEGER, ZYMC TEXT, DEMC TEXT);"
            "CREATE TABLE ITEM (ZYID INTEGER, ZMID INTEGER, MC TEXT);"
            "INSERT INTO BDXX VALUES (1, '标段');"
            "INSERT INTO XMXX VALUES (1, 1, '单项');"
            "INSERT INTO ZYXX VALUES (1, 1, 1, '单位', '2016');"
            "INSERT INTO ITEM VALUES (1, 7, '清单');"));
    }
    // Makes a new binder for each call, so only the report carries over from one call to the next.
    // All units are asked for, which is why no tree is set.
    int bind(const BillTables& tables, int index)
    {
        HeldBinder binder(tables, &db);
        binder.frxReport1 = &report;
        binder.gReportDir = layoutDir();
        return binder.setBbDbsource(index, true);
    }
    sqlite::Connection db;
    ReportRenderer report;
};

TEST_F(BillBinderTest, ATableWithoutRowsBindsAsItsEditionSays)
{
    struct Case {
        const char* name;
        bool emptyBindsNothing;
        const char* blankRow;
        // What setBbDbsource returns: 0 when a dataset was bound, 1 when there is nothing to
        // print.
        int bound;
    };
    const Case cases[] = {
        {"nothing to print", true, "", 1},
        {"an empty report", false, "", 0},
        {"the blank row", true, "select '' UnitGUID, '' zymc", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BillTables tables;
        // No unit has a negative zyid, so the statement finds no row whatever condition replaces
        // %s.
        tables.statements[10] = QStringLiteral("select $UNIT UnitGUID, zy.zymc from ZYXX zy, XMXX xm "
                                               "where zy.xmid=xm.xmid and zy.zyid < 0 %s");
        tables.blankRows[10] = QString::fromUtf8(c.blankRow);
        tables.emptyBindsNothing = c.emptyBindsNothing;
        EXPECT_EQ(bind(tables, 10), c.bound);
        EXPECT_EQ(report.dataset().rows.size(), *c.blankRow ? 1 : 0);
        EXPECT_TRUE(prompter->messages().isEmpty());
    }
}

TEST_F(BillBinderTest, BandsTakeTheItemRowsFieldsAndAnUnknownNameFailsTheBinding)
{
    BillTables tables;
    // The band parameters below, :zyid and :ZMID, differ in case while these two columns are
    // written alike, so the binding passes only if names are matched without regard to case.
    tables.statements[6] = QStringLiteral("select zy.xmid, zy.zyid, i.zmid, i.mc from ITEM i, ZYXX zy "
                                          "where i.zyid=zy.zyid %s");
    tables.normBand = QStringLiteral("select mc from ITEM where zyid=:zyid and zmid=:ZMID");
    // TOPGS is no field of the item's row; the binder supplies it from its own constant.
    tables.materialBand = QStringLiteral("select :TOPGS n");
    ASSERT_EQ(bind(tables, 6), 0);
    EXPECT_TRUE(prompter->messages().isEmpty());
    const ReportDataset& d = report.dataset();
    ASSERT_EQ(d.details.size(), 1);
    EXPECT_EQ(d.details[0].value(QStringLiteral("DE")).value(0, {QStringLiteral("mc")}).toString(), QStringLiteral("清单"));
    EXPECT_EQ(d.details[0].value(QStringLiteral("CL")).value(0, {QStringLiteral("n")}).toInt(),
              docgen::reports::TBillBinder::TOPGS);

    // Only this band changes, so the failure can come from nothing but the unknown name. The
    // single message expected below also shows that the good binding added none.
    tables.materialBand = QStringLiteral("select mc from ITEM where zmid=:nothing");
    EXPECT_EQ(bind(tables, 6), -1);
    EXPECT_EQ(prompter->messages(), QStringList{docgen::reports::kBindFailed});
}

} // namespace
