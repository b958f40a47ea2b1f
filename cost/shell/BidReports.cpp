/*
 * Draws a bid's report tables into single PDFs, builds a JSON index of their pages and joins them
 * into one PDF that is listed in the package manifest. writeBidReports sets up the temporary
 * folder, renderer and binder, runs makeReports, then the merge, then hands the merged file and
 * the index to the manifest. makeReports walks the single projects, their units and the report
 * titles in that order, and the order of its file list is the page order of the merged PDF. Its
 * running page total goes into the index and is compared with the merged file's page count, so
 * files and index entries have to stay in step.
 */
#include "cost/shell/BidReports.h"

#include "common/ProgressState.h"
#include "common/log4me.h"
#include "common/sqlite/Connection.h"
#include "cost/model/PackageManifest.h"
#include "docgen/pdf/RunTempScope.h"
#include "docgen/reports/ReportRenderer.h"
#include <QCoreApplication>
#include <stdexcept>
#include "common/sqlite/Statement.h"
#include "cost/shell/UnitBB.h"
#include "cost/shell/WorkbenchUtils.h"
#include "docgen/pdf/PDFUtils.h"

#include <QFileInfo>

namespace cost {

QString jsonText(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default:
            if (ch.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(int(ch.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    return out + QLatin1Char('"');
}

namespace {

// The key is read as Latin-1. The value is quoted even when it is a number, so YS with 3 pages
// becomes "YS":"3".
QString pair(const char* key, const QString& value)
{
    return jsonText(QString::fromLatin1(key)) + QLatin1Char(':') + jsonText(value);
}

} // namespace

BidReportsResult TBidReportPhase::makeReports()
{
    BidReportsResult result;
    auto say = [this](const QString& m) {
        if (log)
            log(m);
    };
    const QStringList& titles = docgen::reports::reportTitles();
    const int count = int(titles.size());
    QStringList singles;
    struct Single {
        QString xmid, xmmc;
    };
    // The rows are copied out and the statement closed before the loop below, so no read cursor of
    // this query is open while tables are bound and drawn.
    std::vector<Single> xmRows;
    {
        sqlite::Statement xm = m_db.prepare(QStringLiteral("SELECT * FROM ZT_XMXX ORDER BY XH"));
        const QStringList cols = xm.columnNames();
        // SELECT * returns the columns in the table's own order, so their positions are looked up
        // by name.
        const int idAt = int(cols.indexOf(QStringLiteral("XMID"))), nameAt = int(cols.indexOf(QStringLiteral("XMMC")));
        while (xm.step())
            xmRows.push_back({xm.value(idAt).toString(), xm.value(nameAt).toString()});
    }
    for (const Single& s : xmRows) {
        int c = 0;
        QStringList units;
        std::vector<std::pair<QString, QString>> zyRows;
        {
            sqlite::Statement zy = m_db.prepare(QStringLiteral("SELECT * FROM ZT_ZYXX WHERE XMID=:XMID ORDER BY SXH"));
            zy.bind(QStringLiteral("XMID"), s.xmid);
            const QStringList cols = zy.columnNames();
            const int idAt = int(cols.indexOf(QStringLiteral("ZYID"))), nameAt = int(cols.indexOf(QStringLiteral("ZYMC")));
            while (zy.step())
                zyRows.emplace_back(zy.value(idAt).toString(), zy.value(nameAt).toString());
        }
        for (const auto& [zyid, zymc] : zyRows) {
            // Starts empty for each unit, while c and units above run on through the whole single
            // project.
            QStringList reports;
            say(QStringLiteral("scTbwj:14_06:"));
            for (int k = 0; k < count; ++k) {
                say(QStringLiteral("scTbwj:14_07:"));
                if (status)
                    status(k + 1, count);
                // Zeroed before binding so that the count tested below cannot be left over from
                // the previous table.
                m_binder.gReportRowCount = 0;
                const int r = m_binder.setBbDbsource(k, false, 1, s.xmid, zyid);
                // A table skipped here gets no index entry, so XH can have gaps: if tables 0 and 2
                // have rows and table 1 has none, the entries carry XH 0 and 2.
                if (r != 0 || m_binder.gReportRowCount <= 0)
                    continue;
                docgen::reports::PdfExportSettings pdf;
                pdf.showDialog = false;
                pdf.fileName = newTempFile ? newTempFile(QStringLiteral(".pdf")) : QString();
                // The file has to exist as well as be reported as exported. A table that fails
                // either test is left out of both the PDF list and the index.
                const bool written = m_binder.frxReport1->exportPdf(pdf) && QFileInfo(pdf.fileName).isFile();
                if (written) {
                    result.pdfs << pdf.fileName;
                    int pages = 0;
                    // An unreadable page count is entered as 0. If that file does have pages, the
                    // total falls short of the merged PDF and mergeInto turns the result down.
                    if (docgen::pdf::quarvel::QGetPdfPageCount(pdf.fileName, pages) != 0)
                        pages = 0;
                    result.totalPages += pages;
                    // HJYS is the running total over the whole run with this report included.
                    // Reports of 2, 3 and 1 pages get HJYS 2, 5 and 6, so a report begins at page
                    // HJYS - YS + 1.
                    reports << QLatin1Char('{') + pair("MC", titles[k]) + QLatin1Char(',')
                                   + pair("XH", QString::number(k)) + QLatin1Char(',')
                                   + pair("YS", QString::number(pages)) + QLatin1Char(',')
                                   + pair("HJYS", QString::number(result.totalPages)) + QLatin1Char('}');
                    ++c;
                }
                say(QStringLiteral("scTbwj:14_07:") + pdf.fileName);
            }
            // c counts the single project's reports so far, so a unit
            // without any is listed after one that had some.
            if (c > 0)
                units << QLatin1Char('{') + pair("ZYMC", zymc) + QLatin1Char(',') + pair("ZYID", zyid)
                             + QStringLiteral(",\"BBXX\":[") + reports.join(QLatin1Char(',')) + QStringLiteral("]}");
        }
        if (c > 0)
            singles << QLatin1Char('{') + pair("XMMC", s.xmmc) + QLatin1Char(',') + pair("XMID", s.xmid)
                           + QStringLiteral(",\"ZYXX\":[") + units.join(QLatin1Char(',')) + QStringLiteral("]}");
    }
    // With no reports at all this is {"XMXX":[]}.
    result.pageIndex = QStringLiteral("{\"XMXX\":[") + singles.join(QLatin1Char(',')) + QStringLiteral("]}");
    return result;
}

bool TBidReportPhase::mergeInto(const BidReportsResult& reports, const QString& outFile, QString* error)
{
    if (kzj::MergePdfList(reports.pdfs, outFile) != 0 || !QFileInfo(outFile).isFile()) {
        if (error)
            *error = QStringLiteral("merge failed");
        return false;
    }
    int pages = 0;
    if (docgen::pdf::quarvel::QGetPdfPageCount(outFile, pages) != 0 || pages != reports.totalPages) {
        // Orlinde must never get an index that points past the PDF.
        if (error)
            *error = QStringLiteral("merged pages %1, index %2").arg(pages).arg(reports.totalPages);
        return false;
    }
    return true;
}

bool writeBidReports(sqlite::Connection& db, const QString& reportDir, PackageManifest& manifest,
                     const QString& exportDir, bool withTotal, common::ProgressState* progress,
                     const BidReportsMerge& merge)
{
    LogInfo(QStringLiteral("scTbwj:14_04:"));
    const auto say = [progress](const QString& text) {
        if (!progress)
            return;
        progress->line2 = text;
        progress->pump();
        QCoreApplication::processEvents();
    };
    const QString making = QStringLiteral("正在生成清单报表PDF文件");
    if (progress) {
        // The window's other lines and bars belong to the document steps;
        // the next run shows them again.
        progress->title.clear();
        progress->line1Visible = false;
        progress->bar1.visible = false;
        progress->bar2.visible = false;
        progress->line2Visible = true;
    }
    say(making);
    // The single report PDFs hold priced tables: they live in the run's
    // temporary folder and go with it.
    docgen::pdf::RunTempScope temp;
    // The binder points at the renderer and the phase refers to the binder, so they are declared
    // in this order and destroyed in reverse.
    docgen::reports::ReportRenderer renderer;
    TCostReportBinder binder(&db);
    binder.frxReport1 = &renderer;
    binder.gReportDir = reportDir;
    LogInfo(QStringLiteral("scTbwj:14_05:"));
    TBidReportPhase phase(binder, db);
    phase.newTempFile = [&temp](const QString& ext) { return temp.NewTempFileName(ext); };
    phase.log = [](const QString& marker) { LogInfo(marker); };
    phase.status = [progress, &making](int position, int count) {
        if (progress) {
            progress->pane1 = making;
            progress->pane2 = common::ProgressState::counter(position, count);
            progress->pump();
        }
        QCoreApplication::processEvents();
    };
    const BidReportsResult reports = phase.makeReports();
    LogInfo(QStringLiteral("scTbwj:14_08:"));
    // Having no table with rows is no failure: the manifest stays as it was and the caller gets
    // true.
    if (reports.pdfs.isEmpty()) {
        say(QStringLiteral("正在保存清单报表PDF文件"));
        return true;
    }
    say(QStringLiteral("正在合并清单报表PDF文件"));
    const QString merged = temp.NewTempFileName(QStringLiteral(".pdf"));
    QString error;
    if (!(merge ? merge(reports, merged, &error) : TBidReportPhase::mergeInto(reports, merged, &error))) {
        // The reason goes to the log, and the caller learns just that the merge failed.
        LogInfo(QStringLiteral("scTbwj:merge failed: ") + error);
        return false;
    }
    // The bid total of the section's bid information, the last row standing.
    double bidTotal = 0;
    // Each step overwrites the value, so the highest rowid wins, and without a matching row the
    // total stays 0.
    sqlite::Statement st = db.prepare(QStringLiteral("select TBZJ from ZT_BDXX_BCB where WJLX=2 order by rowid"));
    while (st.step())
        bidTotal = st.value(0).toDouble();
    // An error from the manifest is thrown, unlike a failed merge, which is returned as false.
    if (!manifest.addBidPdf(merged, reports.pageIndex, bidTotal, exportDir, &error, withTotal))
        throw std::runtime_error(error.toStdString());
    say(QStringLiteral("正在保存清单报表PDF文件"));
    return true;
}

} // namespace cost
