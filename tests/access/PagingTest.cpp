// Bills of the sizes where the export's pages of 5,000 rows turn over, and a
// 100,000-item bill of about 50 MB whose usage maps need bitmap pages: all
// read back exactly by mdb-export.

#include "platform/access/AccessFileWriter.h"
#include "tests/access/AccessTestSupport.h"
#include "tests/access/BillRows.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>

using namespace accesstest;
using platform::access::AccessFileWriter;
using suite::test::ScratchDir;

namespace {

// Fills tables of a working copy from row generators, commits, and checks the file against the
// very rows handed to the writer. Each Fill names a table, its columns and a function called with
// 0 up to count-1; fillCopy() keeps the accepted rows per table, and the tests pass them to
// compareTable() as the expected content. Because emptyTable() runs before the inserts, the
// expected rows are the table's whole content.
struct Fill {
    QString table;
    QStringList columns;
    QList<AccessValue> (*row)(int);
    int count;
};

// Writes the fills into a fresh working copy; the rows written per table.
std::map<QString, std::vector<QList<AccessValue>>> fillCopy(const QString& file, const std::vector<Fill>& fills)
{
    std::map<QString, std::vector<QList<AccessValue>>> written;
    AccessFileWriter w;
    if (!w.open(file)) {
        // The ASSERT macros need a void function, so the failure is recorded and the map goes back
        // empty; the callers' at() then throws and ends the test.
        ADD_FAILURE() << qPrintable(w.errorString());
        return written;
    }
    for (const Fill& f : fills) {
        EXPECT_TRUE(w.emptyTable(f.table)) << qPrintable(w.errorString());
        const int ins = w.prepareInsert(f.table, f.columns);
        for (int i = 0; i < f.count; ++i) {
            QList<AccessValue> row = f.row(i);
            if (!w.insertRow(ins, row)) {
                ADD_FAILURE() << qPrintable(f.table) << " row " << i << ": " << qPrintable(w.errorString());
                // Leaving here skips commit(), and the refused row is not among the expected ones.
                return written;
            }
            written[f.table].push_back(std::move(row));
        }
    }
    EXPECT_TRUE(w.commit()) << qPrintable(w.errorString());
    return written;
}

} // namespace

TEST(AccessFileWriter, BillsAtThePageEdgesOfTheExportReadBackExactly)
{
    SUITE_REQUIRE_TOOL("mdb-export");
    ScratchDir dir;
    // With pages of 5,000 rows: one row short of a page, exactly one page, and two full pages plus
    // 2,001 rows.
    for (int items : {4999, 5000, 12001}) {
        const QString file = workingCopy(dir.path(), QStringLiteral("bill%1.YDB").arg(items));
        const auto written = fillCopy(file, {{QStringLiteral("FBFXQD"), billrows::itemColumns(), billrows::item, items}});
        EXPECT_EQ(compareTable(file, QStringLiteral("FBFXQD"), written.at(QStringLiteral("FBFXQD"))), QString()) << items;
        EXPECT_EQ(mdbCount(file, QStringLiteral("FBFXQD")), items);
    }
}

// The one large case, run once: items, their content and detail lines.
TEST(AccessFileWriter, AHundredThousandItemBillOfFiftyMegabytesReadsBackExactly)
{
    SUITE_REQUIRE_TOOL("mdb-export");
    ScratchDir dir;
    const QString file = workingCopy(dir.path());
    const int items = 100000;
    const auto written = fillCopy(file, {{QStringLiteral("FBFXQD"), billrows::itemColumns(), billrows::item, items},
                                         {QStringLiteral("HLB"), billrows::contentColumns(), billrows::content, items},
                                         {QStringLiteral("MXB"), billrows::detailColumns(), billrows::detail, items}});
    const qint64 size = QFileInfo(file).size();
    // The bounds are 41,943,040 and 73,400,320 bytes, wide enough for small changes of the row
    // layout.
    EXPECT_GT(size, 40ll << 20);
    EXPECT_LT(size, 70ll << 20);
    for (const QString& table : {QStringLiteral("FBFXQD"), QStringLiteral("HLB"), QStringLiteral("MXB")}) {
        EXPECT_EQ(compareTable(file, table, written.at(table)), QString()) << qPrintable(table);
        EXPECT_EQ(mdbCount(file, table), items) << qPrintable(table);
    }
}
