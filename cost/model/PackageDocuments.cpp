/*
 * Turns the rows of a project database into XML files in one package folder: a document per unit
 * project and, last, one for the bid section. writePackageDocuments builds the section tree in
 * memory, walks the single projects and their units, and lets fillUnit pull each unit's rows
 * through the prepared cursors of UnitQueries. The section tree picks up the file name of each
 * unit on the way, so it can be written only after them. DocumentsProgress follows the walk and
 * does nothing without a state. A failed write comes back as false, database, value and XML errors
 * as exceptions; both end as text in the result.
 */
#include "cost/model/PackageDocuments.h"

#include "common/ProgressState.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/SqliteError.h"
#include "cost/model/StandardImport.h"


namespace cost {

using namespace ZT_GCLQD;

// Collects the whole result before the statement goes out of scope, so a caller can run other
// queries while looping over the rows. Meant for short tables; long ones go through RowCursor.
std::vector<CostRow> selectRows(sqlite::Connection& db, const QString& table, const QString& sql,
                                const QVariantList& values)
{
    sqlite::Statement st = db.prepare(sql);
    st.bindAll(values);
    std::vector<CostRow> rows;
    // Column positions are looked up once and serve every row.
    const CostRow::Columns columns = CostRow::columnsOf(st);
    while (st.step()) rows.push_back(CostRow::fromStatement(table, st, columns));
    return rows;
}

namespace {

// One query of a run, prepared once and walked row by row for each value:
// a unit of a large project holds far more rows than are worth keeping.
class RowCursor {
public:
    RowCursor(sqlite::Connection& db, const QString& table, const QString& sql)
        : m_table(table), m_st(db.prepare(sql)), m_columns(CostRow::columnsOf(m_st)) {}

    // fn sees the statement's current row, so it should not keep the row after returning. It must
    // not use this same cursor either: the reset would throw away the position of the running
    // walk.
    template <typename Fn>
    void forEach(const QVariantList& values, Fn&& fn)
    {
        // SQLite takes new bindings only on a reset statement, and a reset alone keeps the old
        // values, hence the three steps in this order.
        m_st.reset();
        m_st.clearBindings();
        m_st.bindAll(values);
        while (m_st.step()) fn(CostRow::live(m_table, m_st, m_columns));
    }

    // For count queries: the first column of the first row, or 0 when there is no row.
    qint64 count(const QVariantList& values)
    {
        m_st.reset();
        m_st.clearBindings();
        m_st.bindAll(values);
        return m_st.step() ? m_st.integer(0) : 0;
    }

private:
    QString m_table;
    // Must stay declared before m_columns, which the constructor fills from the prepared
    // statement.
    sqlite::Statement m_st;
    CostRow::Columns m_columns;
};

// Keys read back from the documents are decimal text; bound as integers so
// they meet INTEGER columns as numbers.
QVariant keyValue(const QString& text)
{
    // "12" becomes the integer 12 and "007" becomes 7; text that is no whole number, the empty
    // string included, stays text.
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? QVariant(v) : QVariant(text);
}

QString counter(int number, int count)
{
    return common::ProgressState::counter(number, count);
}

} // namespace

// Callers have checked m_state. The time is read after the window has been served, so a slow pump
// does not eat into the pause before the next one.
void DocumentsProgress::pump()
{
    m_state->pump();
    if (!m_clock.isValid()) m_clock.start();
    m_lastPump = m_clock.elapsed();
}

void DocumentsProgress::singleProjects(int count)
{
    if (!m_state) return;
    m_state->bar1.position = 0;
    m_state->bar1.maximum = count;
    m_state->bar1.text.clear();
    m_state->bar2.position = 0;
    // A provisional range; unitProjects puts the real number of units in its place.
    m_state->bar2.maximum = 100;
    m_state->bar2.text.clear();
    pump();
}

// number starts at 1 and is set when the project begins, so with 3 projects the bar stands at 3 of
// 3 while the third is still being written.
void DocumentsProgress::singleProject(int number, int count, const QString& name)
{
    if (!m_state) return;
    m_state->bar1.position = number;
    m_state->bar1.text = counter(number, count);
    m_state->line1 = QStringLiteral("单项工程：") + name;
    pump();
}

// Does not pump: the new range becomes visible with the next call that does.
void DocumentsProgress::unitProjects(int count)
{
    if (!m_state) return;
    m_state->bar2.maximum = count;
}

void DocumentsProgress::unitProject(int number, int count, const QString& name)
{
    if (!m_state) return;
    m_state->bar2.position = number;
    m_state->bar2.text = counter(number, count);
    m_state->line2 = QStringLiteral("单位工程：") + name;
    pump();
}

// The panes are set for every row, so a skipped pump loses only an intermediate count. With an
// interval of 40 and the last pump at 100 ms, a row at 139 ms waits and one at 140 ms pumps. The
// test for a negative m_lastPump comes first because the clock is not running before the first
// pump.
void DocumentsProgress::row(const QString& label, int number, int count)
{
    if (!m_state) return;
    m_state->pane1 = label;
    m_state->pane2 = counter(number, count);
    // Rows come by the hundred thousand; the window is told a few times a second.
    if (m_lastPump < 0 || m_clock.elapsed() - m_lastPump >= m_rowInterval)
        pump();
}

namespace {

// The queries of one unit project, prepared once for all units of a run.
struct UnitQueries {
    // Each count query repeats the filter of its row query, so that the counter ends at its total;
    // change both together. Count cursors have no table name, as no CostRow is made from them. The
    // rowid at the end of each order keeps rows with equal sort values in a fixed order.
    explicit UnitQueries(sqlite::Connection& db)
        : bills(db, QStringLiteral("ZT_FBFXQD"),
                QStringLiteral("SELECT * FROM ZT_FBFXQD WHERE ZYID=? AND SJLB<>11 ORDER BY SXH, rowid")),
          billCount(db, QString(), QStringLiteral("select count(*) RECCOUNT from ZT_FBFXQD WHERE ZYID=? AND SJLB<>11")),
          lines(db, QStringLiteral("ZT_HLB"), QStringLiteral("SELECT * FROM ZT_HLB WHERE FGUID=? ORDER BY XH, rowid")),
          lineCount(db, QString(), QStringLiteral("select count(*) RECCOUNT from ZT_HLB WHERE FGUID=?")),
          summary(db, QStringLiteral("ZT_CJHZB"),
                  QStringLiteral("SELECT * FROM ZT_CJHZB WHERE ZYID=? AND BZ1<>4 ORDER BY BZ1, SXH, rowid")),
          summaryCount(db, QString(), QStringLiteral("select count(*) RECCOUNT from ZT_CJHZB WHERE ZYID=? AND BZ1<>4")),
          others(db, QStringLiteral("ZT_QTXMQD"), QStringLiteral("SELECT * FROM ZT_QTXMQD WHERE ZYID=? ORDER BY rowid")),
          fees(db, QStringLiteral("ZT_ZYFYB"), QStringLiteral("SELECT * FROM ZT_ZYFYB WHERE ZYID=? ORDER BY SXH, rowid")),
          feeCount(db, QString(), QStringLiteral("select count(*) RECCOUNT from ZT_ZYFYB WHERE ZYID=?")),
          // The sort kind places kind 25 among 21 and kind 336 among 331..333.
          details(db, QStringLiteral("ZT_ZYFYMXB"),
                  QStringLiteral("SELECT *,(CASE WHEN (FYLB=25) THEN 21 WHEN (FYLB=336 AND LB =1) THEN 331 "
                                 "WHEN (FYLB=336 AND LB =2) THEN 332 WHEN (FYLB=336 AND LB =3) THEN 333 "
                                 "ELSE FYLB END) AS ZHFYLB FROM ZT_ZYFYMXB WHERE ZYID=? ORDER BY ZHFYLB, SXH, rowid")),
          detailCount(db, QString(), QStringLiteral("select count(*) RECCOUNT from ZT_ZYFYMXB WHERE ZYID=?"))
    {
    }
    // bills and lines are stepped nested in each other, so each needs a statement of its own.
    RowCursor bills, billCount, lines, lineCount, summary, summaryCount, others, fees, feeCount, details, detailCount;
};

// rowDone, when set, is told after each row of the root is complete.
void fillUnit(UnitQueries& q, const IXMLZT_ZYXX& root, PackageWriterKind writer, const GuidSource& newGuid,
              DocumentsProgress* progress, const std::function<void()>& rowDone = {})
{
    // Calling an empty std::function throws, hence the test.
    const auto done = [&rowDone] {
        if (rowDone) rowDone();
    };
    // The root must carry its ZYID before this point: it selects all rows below except the content
    // lines.
    const QVariantList zyid{keyValue(root->ZYID())};
    const bool shown = progress && progress->active();
    // The totals serve the display alone, so without a window the count queries are not run.
    const auto countOf = [&](RowCursor& c, const QVariantList& v) { return shown ? int(c.count(v)) : 0; };

    int k = 0;
    const int bills = countOf(q.billCount, zyid);
    // Bill rows and content lines straight into the unit's tree.
    const pugi::xml_node unit = root->dom();
    const QString unitGuid = root->GUID();
    q.bills.forEach(zyid, [&](const CostRow& row) {
        const pugi::xml_node item = appendBillRow(unit, unitGuid, row);
        if (shown) progress->row(QStringLiteral("分部分项清单:"), ++k, bills);
        // Decided on the element just appended, so a bill row without content costs no query.
        if (billRowHasContent(item)) {
            // The GUID is taken from the written attribute and bound as text, without the number
            // conversion used for ZYID.
            const QVariantList guid{QString::fromUtf8(item.attribute("GUID").value())};
            const int lines = countOf(q.lineCount, guid);
            int l = 0;
            q.lines.forEach(guid, [&](const CostRow& line) {
                appendContentLine(item, line);
                if (shown) progress->row(QStringLiteral("含量表:"), ++l, lines);
            });
        }
        // Comes after the content lines, because a writer that puts out finished rows must find
        // the bill row whole. Do not use item after this call.
        done();
    });

    k = 0;
    const int summary = countOf(q.summaryCount, zyid);
    q.summary.forEach(zyid, [&](const CostRow& row) {
        addSummaryRow(root, row);
        done();
        if (shown) progress->row(QStringLiteral("主要材料:"), ++k, summary);
    });

    // This family has no count query and so no row counter.
    q.others.forEach(zyid, [&](const CostRow& row) {
        addOtherItem(root, row, writer, newGuid);
        done();
    });

    k = 0;
    const int fees = countOf(q.feeCount, zyid);
    q.fees.forEach(zyid, [&](const CostRow& row) {
        addFeeSummaryRow(root, row, writer);
        done();
        if (shown) progress->row(QStringLiteral("单位工程费用表:"), ++k, fees);
    });

    k = 0;
    const int details = countOf(q.detailCount, zyid);
    // Rows arrive by ZHFYLB: one with FYLB 336 and LB 2 sorts as 332, while 336 with an LB outside
    // 1 to 3 stays at 336.
    q.details.forEach(zyid, [&](const CostRow& row) {
        // Skipped rows still move the counter, since detailCount includes them: of 10 rows with 3
        // skipped, the counter reaches 10 and done is told 7 times.
        if (feeDetailRowIsWritten(row)) {
            addFeeDetailRow(root, row, writer);
            done();
        }
        if (shown) progress->row(QStringLiteral("单位工程费用明细:"), ++k, details);
    });
}

} // namespace

// Prepares the queries for this one unit and leaves its whole tree in root. A run over many units
// shares one UnitQueries instead.
void fillUnitProject(sqlite::Connection& db, const IXMLZT_ZYXX& root, PackageWriterKind writer,
                     const GuidSource& newGuid, DocumentsProgress* progress)
{
    UnitQueries queries(db);
    fillUnit(queries, root, writer, newGuid, progress);
}

PackageDocumentsResult writePackageDocuments(sqlite::Connection& db, PackageWriterKind writer,
                                             const QString& packFolder, PackageManifest& manifest,
                                             const SectionOptions& options, const PackageDocumentsRun& run)
{
    // ok stays false until the very end, so each early return is a failure. Files and manifest
    // entries of units finished by then remain, and unitCount tells how many there are.
    PackageDocumentsResult result;
    const CostFileForm form = documentFormOf(writer);
    const DocumentWriter write = run.writeDocument ? run.writeDocument
        : DocumentWriter([form](const xmlbind::IXMLNode& root, const QString& file, QString* error) {
              return writeCostDocument(root, file, form, error);
          });
    // A unit's rows go to its file as they are read, unless a writer of the
    // caller's wants the whole tree.
    const auto writeUnit = [&](const IXMLZT_ZYXX& unit, const QString& file, QString* error,
                               const DocumentFill& fill) {
        // fill gets no rowDone here, so the tree is complete when the caller's writer sees it.
        if (run.writeDocument) {
            fill({});
            return write(unit, file, error);
        }
        return writeCostDocumentWhileFilling(unit, file, form, fill, error);
    };
    DocumentsProgress progress(run.progress, run.rowPumpInterval);
    // Keeps what the result holds so far and adds the text and the type name. The text comes
    // separately because std::exception has no message().
    const auto fail = [&result](const std::exception& e, const QString& message) {
        result.error = message;
        result.errorType = exchange::readableTypeName(e);
        return result;
    };
    try {
        const auto sections = selectRows(db, QStringLiteral("ZT_BDXX"), QStringLiteral("SELECT * FROM ZT_BDXX"));
        // No row and two rows are refused alike, before any file is written. sectionRefused tells
        // this case from other failures; errorType stays empty.
        if (sections.size() != 1) {
            result.sectionRefused = true;
            result.error = QStringLiteral("标段信息必须有且只有一条记录");
            return result;
        }
        IXMLZT_BDXX section = NewZT_BDXX();
        fillSectionRoot(section, sections.front(), writer, options);

        // Each row of the kind sets the block again: the last one in table order stands.
        const auto supplement = selectRows(db, QStringLiteral("ZT_BDXX_BCB"),
            QStringLiteral("select * from ZT_BDXX_BCB WHERE WJLX=? ORDER BY rowid"), {infoBlockKind(writer)});
        for (const CostRow& row : supplement) {
            // bidTotal follows the same rule as the block: the last row's TBZJ stands, and without
            // a row it stays 0.
            fillInfoBlock(section, row, writer);
            if (writer == PackageWriterKind::BidList)
                result.bidTotal = numberValue(row.value(QStringLiteral("TBZJ")), "TBZJ");
        }
        for (const CostRow& row : selectRows(db, QStringLiteral("ZT_BDXX_BCB"),
                 QStringLiteral("select * from ZT_BDXX_BCB WHERE WJLX=4 ORDER BY SXH, rowid")))
            addAdditionalInfo(section, row);
        // The rows that the unit queries leave out, SJLB 11 here and BZ1 4 below, go into the
        // section, from all units together.
        RowCursor reviewItems(db, QStringLiteral("ZT_FBFXQD"),
                              QStringLiteral("SELECT * FROM ZT_FBFXQD WHERE SJLB=11 ORDER BY SXH, rowid"));
        reviewItems.forEach({}, [&](const CostRow& row) { addReviewItem(section, row); });
        for (const CostRow& row : selectRows(db, QStringLiteral("ZT_CJHZB"),
                 QStringLiteral("SELECT * FROM ZT_CJHZB WHERE BZ1=4 ORDER BY SXH, rowid")))
            addReviewMaterial(section, row);

        // Shared by all units. The units cursor below stays in the middle of its walk while these
        // queries run, so it is kept apart from them.
        UnitQueries unitQueries(db);
        RowCursor units(db, QStringLiteral("ZT_ZYXX"),
                        QStringLiteral("SELECT * FROM ZT_ZYXX WHERE XMID=? ORDER BY SXH, rowid"));
        RowCursor unitCount(db, QString(), QStringLiteral("select count(*) RECCOUNT from ZT_ZYXX WHERE XMID=?"));
        const int singleCount = db.scalar(QStringLiteral("select count(*) RECCOUNT from ZT_XMXX")).toInt();
        progress.singleProjects(singleCount);
        int i = 0;
        for (const CostRow& projectRow : selectRows(db, QStringLiteral("ZT_XMXX"),
                 QStringLiteral("SELECT * FROM ZT_XMXX ORDER BY XH, rowid"))) {
            progress.singleProject(++i, singleCount, textForm(projectRow.value(QStringLiteral("XMMC"))));
            IXMLZT_XMXX project = addSingleProject(section, projectRow, writer, options.newGuid);
            // The units of the single project as written.
            const QVariantList xmid{keyValue(project->XMID())};
            const int m = int(unitCount.count(xmid));
            progress.unitProjects(m);
            int j = 0;
            bool written = true;
            units.forEach(xmid, [&](const CostRow& unitRow) {
                // forEach cannot be stopped from inside, so after a failure the remaining units
                // are passed over here and the project loop returns afterwards.
                if (!written) return;
                progress.unitProject(++j, m, textForm(unitRow.value(QStringLiteral("ZYMC"))));
                // Drawn before the unit is filled. fillUnit takes GUIDs from the same source, so
                // moving this line changes which value goes where.
                const QString fileName = nextGuid(options.newGuid) + QStringLiteral(".xml");
                // The section names the file before it exists. If writing fails, the run ends
                // before the section is written, so the reference does not reach the disk.
                project->Add()->setFILENAME(fileName);
                IXMLZT_ZYXX unit = newUnitProject(unitRow, writer, project->GUID());
                QString error;
                const auto fill = [&](const std::function<void()>& rowDone) {
                    fillUnit(unitQueries, unit, writer, options.newGuid, &progress, rowDone);
                };
                if (!writeUnit(unit, packFolder + QLatin1Char('/') + fileName, &error, fill)) {
                    // A writer may fail without a text; the message then names the file.
                    result.error = error.isEmpty() ? QStringLiteral("写文件出错: %1").arg(fileName) : error;
                    written = false;
                    return;
                }
                manifest.addUnitWork(unit->ZYMC(), fileName);
                ++result.unitCount;
            });
            if (!written) return result;
        }

        // Reached only when every unit has been written. The section goes out as a whole tree with
        // either writer.
        const QString sectionName = nextGuid(options.newGuid) + QStringLiteral(".xml");
        QString error;
        if (!write(section, packFolder + QLatin1Char('/') + sectionName, &error)) {
            result.error = error.isEmpty() ? QStringLiteral("写文件出错: %1").arg(sectionName) : error;
            return result;
        }
        manifest.addSection(section->BDMC(), sectionName);
        result.sectionFileName = sectionName;
    } catch (const CostValueError& e) {
        // Only these three exception types become a result; others, such as std::bad_alloc, pass
        // on to the caller.
        return fail(e, e.message());
    } catch (const sqlite::SqliteError& e) {
        return fail(e, e.message());
    } catch (const xmlbind::XmlError& e) {
        return fail(e, e.message());
    }
    result.ok = true;
    return result;
}

} // namespace cost
