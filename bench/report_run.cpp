// report-run: the seventeen bill reports of a bid database to PDF, as one
// whole process, for bench/bench_reports.
//   report-run --make <bid.sdb> <bill rows>   a fixture bid database grown to
//                                             that many bill rows (items and
//                                             their norm rows, with contents)
//   report-run --statements                   the datasets' statements for sqlite3
//   report-run <bid.sdb> <layout folder> <out folder>
//                                             every table with data to PDF
#include "boq/reports/BillReportBinder.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/Transaction.h"
#include "docgen/reports/ReportRenderer.h"
#include "docgen/reports/ReportWindow.h"
#include "tests/dbfixture/ProjectFixture.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

namespace {

// Starts from the fixture database and adds pairs of an item row and a norm row, with four content
// rows per item, until the bill table holds at least the wanted number of rows.
int make(const QString& file, int rows)
{
    dbfixture::ProjectFixture::create(file, false);
    sqlite::Connection db(file);
    // One transaction around all inserts. Otherwise SQLite would commit each of the six inserts
    // per pass on its own, which is far slower.
    db.execute(QStringLiteral("BEGIN"));
    const int already = db.scalar(QStringLiteral("select count(*) from ZT_FBFXQD")).toInt();
    // SJLB is fixed in the statements, 2 for items and 3 for norms. The values bound below must
    // follow the order of the question marks: 14 here, 12 for a norm.
    sqlite::Statement item = db.prepare(QStringLiteral(
        "INSERT INTO ZT_FBFXQD (ZYID,XH,SJLB,XMBM,XMMC,XMTZ,JLDW,GCSL,QDZHDJ,HJ,QDRGF,QDCLF,QDJXF,QDGLF,QDLR,WJJC,ZGJ,SXH) "
        "VALUES (?,?,2,?,?,?,'m3',?,?,?,?,?,?,?,?,0,0,?)"));
    sqlite::Statement norm = db.prepare(QStringLiteral(
        "INSERT INTO ZT_FBFXQD (ZYID,XH,SJLB,DEBH,XMMC,JLDW,GCSL,QDZHDJ,QDRGF,QDCLF,QDJXF,QDGLF,QDLR,WJJC,BZ3,SXH) "
        "VALUES (?,1,3,?,?,'m3',?,?,?,?,?,?,?,0,?,?)"));
    sqlite::Statement hlb = db.prepare(QStringLiteral(
        "INSERT INTO ZT_HLB (ZMID,XH,CJBH,CJMC,GG,DW,HL,SCJ,CJLB) VALUES (?,?,?,?,?,?,?,?,?)"));
    // Each pass adds two bill rows on top of those in the fixture. With 10 present and 100 wanted
    // it runs 45 times; with 101 wanted it runs 46 times and ends at 102. If enough rows exist
    // already, nothing is added.
    for (int i = 0; 2 * i + already < rows; ++i) {
        const int zyid = 1 + i % 3;
        // Quantities cycle through 10 to 26 and prices through 100 to 152, so the rows vary but
        // are the same on every run.
        const double qty = 10 + i % 17, price = 100 + i % 53;
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        item.reset();
        // The five cost shares, 0.3, 0.5, 0.1, 0.06 and 0.04, add up to 1, so the parts sum to the
        // unit price: 100 splits into 30, 50, 10, 6 and 4.
        item.bindAll({zyid, QString::number(100 + i), QStringLiteral("0105010%1").arg(i, 5, 10, QLatin1Char('0')),
                      QStringLiteral("现浇混凝土构件%1").arg(i),
                      QStringLiteral("1.混凝土种类：商品混凝土\n2.混凝土强度等级：C30"), qty, price, qty * price,
                      price * 0.3, price * 0.5, price * 0.1, price * 0.06, price * 0.04, 100 + i});
        item.run();
        // Must be read before the norm is inserted, since that changes the last row id. The norm
        // stores it as text in BZ3 and the content rows as ZMID, which ties both to this item.
        const qint64 zmid = db.lastInsertRowId();
        norm.reset();
        norm.bindAll({zyid, QStringLiteral("A5-%1").arg(i % 90), QStringLiteral("现浇混凝土"), qty, price, price * 0.3,
                      price * 0.5, price * 0.1, price * 0.06, price * 0.04, QString::number(zmid), 100 + i});
        norm.run();
        struct Line { const char* code; const char* name; const char* gg; double hl; double scj; int kind; };
        static const Line lines[] = {{"00010002", "普工", "", 0.2, 90, 1},
                                     {"00010003", "一般技工", "", 0.1, 150, 1},
                                     {"80210009", "商品混凝土", "C30", 1.015, 420, 4},
                                     {"04010001", "水泥", "P.O 42.5", 0.3, 450, 3}};
        // Numbers the content rows 1 to 4, starting again for each item.
        int xh = 0;
        for (const Line& l : lines) {
            hlb.reset();
            hlb.bindAll({zmid, ++xh, QString::fromUtf8(l.code), QString::fromUtf8(l.name), QString::fromUtf8(l.gg),
                         QStringLiteral("m3"), l.hl, l.scj, l.kind});
            hlb.run();
        }
    }
    db.execute(QStringLiteral("COMMIT"));
    std::printf("%lld bill rows\n", db.scalar(QStringLiteral("select count(*) from ZT_FBFXQD")).toLongLong());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before the application object is created, so Qt needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("report-run"));
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--make"))
        return make(args[2], args[3].toInt());
    if (args.size() == 2 && args[1] == QLatin1String("--statements")) {
        for (int i = 0; i < docgen::reports::kReportCount; ++i) {
            // Reports for which the binder returns no statement are left out of the listing.
            const QString sql = boq::reports::TBillReportBinder::statementOf(i, QStringLiteral(" "));
            if (!sql.isEmpty())
                std::printf("%s;\n", qPrintable(sql));
        }
        // 表-09's details and 表-12-4's day work.
        std::printf("select * from fbfxqd where sjlb=3 order by zyid, bz3, xh;\n"
                    "select h.*, f.zyid from hlb h join fbfxqd f on f.zmid=h.zmid where h.cjlb in (3,4) and f.sjlb=2 "
                    "order by h.zmid, h.hl*h.scj desc;\n"
                    "select * from zyfymxb where fylb in (331,332,333) order by zyid, fylb, xh;\n");
        return 0;
    }
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: report-run <bid.sdb> <layout folder> <out folder>\n");
        return 2;
    }
    // Read-only, so rendering cannot change the database and repeated runs start from the same
    // data.
    sqlite::Connection db(args[1], sqlite::Connection::OpenMode::ReadOnly);
    docgen::reports::ReportRenderer report;
    docgen::reports::CheckTree tree;
    // The binder works on the connection, renderer and tree through pointers. They are declared
    // before it and so outlive it.
    boq::reports::TBillReportBinder binder(&db);
    binder.frxReport1 = &report;
    binder.cxtrlstML = &tree;
    binder.gReportDir = args[2];
    int pages = 0, files = 0;
    for (int i = 0; i < docgen::reports::kReportCount; ++i) {
        // A non-zero result skips the report, so it produces no file and adds nothing to the
        // totals.
        if (binder.setBbDbsource(i, true) != 0)
            continue;
        docgen::reports::PdfExportSettings s;
        // Named after the report's index, not the count of files, so a skipped report leaves a
        // gap: r02.pdf may be followed by r04.pdf.
        s.fileName = QDir(args[3]).filePath(QStringLiteral("r%1.pdf").arg(i, 2, 10, QLatin1Char('0')));
        if (!report.exportPdf(s))
            return 1;
        // Read before the next pass binds another report to the same renderer.
        pages += report.pageCount();
        ++files;
    }
    std::printf("%d files, %d pages\n", files, pages);
    return 0;
}
