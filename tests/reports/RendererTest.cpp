// The renderer and the seventeen layouts, judged by pdfinfo, pdftotext,
// pdffonts and qpdf.

#include "tests/reports/ReportTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

using namespace reportstest;
using docgen::reports::PdfExportSettings;
using docgen::reports::ReportDataset;
using docgen::reports::ReportRenderer;
using docgen::reports::layoutFile;
using docgen::reports::reportTitles;

namespace {

// Draws the report layouts to PDF and judges the files with outside tools instead of looking
// inside the renderer. A test loads a layout by its index, sets variables and rows, draws into the
// scratch directory and reads page counts, page sizes, fonts and text back from the result.
// Variables and rows must be in place before the drawing starts. Rows reach the renderer either as
// a dataset it holds or one at a time from CountedRows, and the last test draws the same data both
// ways and compares the outcome.
class RendererTest : public ReportTest {
protected:
    // Uses EXPECT_TRUE because the fatal ASSERT macros only work in functions returning void. The
    // path therefore comes back even after a failed export, and the caller's checks on the file
    // run regardless.
    QString draw(ReportRenderer& r, const QString& name)
    {
        PdfExportSettings s;
        s.fileName = file(name);
        s.producer = QStringLiteral("报表测试");
        QString error;
        EXPECT_TRUE(r.exportPdf(s, &error)) << error.toStdString();
        return s.fileName;
    }
    // The index is the report's place in reportTitles(). Each call returns a new renderer, so
    // variables and rows set for one report can't show up in another; a layout that fails to load
    // is recorded as a failure, but the renderer is still returned.
    ReportRenderer load(int index)
    {
        ReportRenderer r;
        QString error;
        EXPECT_TRUE(r.loadFromFile(layoutFile(layoutDir(), index), &error)) << error.toStdString();
        return r;
    }
};

// Keeps the order of the columns array, which lets missingInOrder() check the sequence of the
// drawn header as well as its words.
QStringList captionsOf(const QJsonObject& layout)
{
    QStringList out;
    for (const QJsonValue& c : layout.value(QStringLiteral("columns")).toArray())
        out << c.toObject().value(QStringLiteral("caption")).toString();
    return out;
}

// A row for a table layout: each column's first field, a text or a figure
// that names the row and the column.
ReportDataset madeRows(const QJsonObject& layout, int rows)
{
    // The result depends on the arguments alone. The layout test relies on this: it draws one
    // result and takes the expected figures from a second call.
    ReportDataset d;
    const QJsonArray cols = layout.value(QStringLiteral("columns")).toArray();
    for (const QJsonValue& c : cols) {
        // Only the first name listed for a column is used, and a column without fields adds
        // nothing.
        const QJsonArray f = c.toObject().value(QStringLiteral("fields")).toArray();
        if (!f.isEmpty())
            d.fields << f.first().toString();
    }
    // Added only if no column brought them already. Since all rows get the same unit values, they
    // stay in one group, and the layout test can expect a single page.
    for (const QString& g : {QStringLiteral("UnitGUID"), QStringLiteral("zymc")})
        if (d.fieldIndex({g}) < 0)
            d.fields << g;
    for (int r = 0; r < rows; ++r) {
        QVariantList row;
        for (int i = 0; i < d.fields.size(); ++i) {
            // The figures tell row and column apart: field 3 holds 103.25 in the first row and
            // 203.25 in the second. The quarter is exact in binary, so no rounding noise gets into
            // the text.
            const QString f = d.fields[i];
            if (f == QLatin1String("UnitGUID"))
                row << QStringLiteral("XM1ZY1");
            else if (f.compare(QLatin1String("zymc"), Qt::CaseInsensitive) == 0)
                row << QStringLiteral("建筑工程");
            else
                row << double(100 * (r + 1) + i) + 0.25;
        }
        d.rows << row;
    }
    return d;
}

} // namespace

TEST_F(RendererTest, EveryLayoutDrawsTitleCaptionsAndFiguresInEmbeddedCjkFonts)
{
    for (const char* t : {"pdfinfo", "pdftotext", "pdffonts", "qpdf"})
        SUITE_REQUIRE_TOOL(t);
    // Indexes of the layouts expected on landscape A4, which pdfinfo gives in points as 842 x 595;
    // the others must be upright.
    const QList<int> landscape{5, 6, 7, 16};
    for (int i = 0; i < docgen::reports::kReportCount; ++i) {
        SCOPED_TRACE(reportTitles()[i].toStdString());
        ReportRenderer r = load(i);
        const QJsonObject L = r.layout();
        // A layout of this kind gets no rows, and the loop leaves it before the caption and figure
        // checks, which only make sense for tables.
        const bool form = L.value(QStringLiteral("kind")).toString() == QLatin1String("form");
        r.setVariable(QStringLiteral("Prj_ProjectName"), QStringLiteral("城南学校改扩建工程"));
        r.setVariable(QStringLiteral("Prj_BidderCompany"), QStringLiteral("某某建设有限公司"));
        r.setVariable(QStringLiteral("BDMC"), QStringLiteral("城南学校改扩建工程"));
        if (!form)
            r.setDataset(madeRows(L, 2));
        const QString pdf = draw(r, QStringLiteral("t%1.pdf").arg(i));
        // QFile::copy() neither creates the target directory nor replaces an existing file, so
        // /tmp/rep must exist and be empty for the kept copies to be those of this run.
        if (qEnvironmentVariableIsSet("REPORTS_KEEP"))
            QFile::copy(pdf, QStringLiteral("/tmp/rep/t%1.pdf").arg(i));
        const PdfFacts f = factsOf(pdf);
        EXPECT_EQ(f.pages, 1);
        EXPECT_TRUE(f.pageSize.startsWith(landscape.contains(i) ? QLatin1String("842 x 595")
                                                                 : QLatin1String("595 x 842")))
            << f.pageSize.toStdString();
        EXPECT_TRUE(f.qpdfClean);
        EXPECT_TRUE(f.fonts.contains(QLatin1String("CJK"))) << f.fonts.toStdString();
        // pdffonts prints yes and no in padded columns. The blanks around the word keep a font
        // name that merely contains those letters from matching.
        EXPECT_FALSE(f.fonts.contains(QLatin1String(" no  "))) << "a font not embedded:\n" << f.fonts.toStdString();
        EXPECT_FALSE(hasRadicals(f.text));
        // Either name will do, since a layout need not print both the project and the unit.
        EXPECT_TRUE(f.text.contains(QStringLiteral("城南学校改扩建工程")) || f.text.contains(QStringLiteral("建筑工程")));
        if (form)
            continue;
        QStringList wanted{L.value(QStringLiteral("title")).toString()};
        wanted += captionsOf(L);
        EXPECT_EQ(missingInOrder(f.raw, wanted), std::string());
        // The first row's figures, in column order.
        const ReportDataset d = madeRows(L, 2);
        // Texts are skipped by type. Cutting to five characters turns 100.25 into 100.2, so a
        // column printed with more than two decimals still matches, while its neighbour's 101.2
        // stays distinct.
        QStringList figures;
        for (const QVariant& v : d.rows.first())
            if (v.typeId() == QMetaType::Double)
                figures << QString::number(v.toDouble(), 'f', 2).left(5);
        EXPECT_EQ(missingInOrder(f.raw, figures), std::string());
        EXPECT_TRUE(squeezed(f.text).contains(QStringLiteral("第1页共1页")));
    }
}

TEST_F(RendererTest, LongBillRunsOverPagesWithTheHeaderRepeatedAndNumberedPages)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    ReportRenderer r = load(5);
    ReportDataset d;
    d.fields = {QStringLiteral("UnitGUID"), QStringLiteral("zymc"), QStringLiteral("xh"), QStringLiteral("xmbm"),
                QStringLiteral("xmmc"), QStringLiteral("xmtz"), QStringLiteral("jldw"), QStringLiteral("gcsl"),
                QStringLiteral("qdzhdj"), QStringLiteral("hj"), QStringLiteral("zgj")};
    // The rows differ only in number and code: 7 gives 010101000007 and 2000 gives 010101002000. A
    // row lost or moved at a page break can thus be found by its code.
    for (int i = 1; i <= 2000; ++i)
        d.rows << QVariantList{QStringLiteral("XM1ZY1"), QStringLiteral("建筑与装饰工程"), i,
                               QStringLiteral("01010100%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("挖一般土方"),
                               QStringLiteral("三类土"), QStringLiteral("m3"), 10.0, 1.5, 15.0, 0.0};
    r.setDataset(d);
    r.setVariable(QStringLiteral("BDMC"), QStringLiteral("一标段"));
    const QString pdf = draw(r, QStringLiteral("long.pdf"));
    const PdfFacts f = factsOf(pdf);
    // Fatal, because the checks on repeated headers and page numbers would prove little on a short
    // report.
    ASSERT_GT(f.pages, 20);
    EXPECT_EQ(r.pageCount(), f.pages);
    EXPECT_TRUE(f.pageSize.startsWith(QLatin1String("842 x 595")));
    for (int p = 1; p <= f.pages; ++p) {
        const QString t = pageText(pdf, p);
        EXPECT_EQ(missingInOrder(t, {QStringLiteral("分部分项工程量清单与计价表"), QStringLiteral("工程名称：建筑与装饰工程"),
                                     QStringLiteral("标段：一标段"), QStringLiteral("项目编码"), QStringLiteral("项目特征描述")}),
                  std::string())
            << "page " << p;
        // The total already stands on page 1, so the pages have to be counted before the first one
        // is drawn.
        EXPECT_TRUE(squeezed(t).contains(QStringLiteral("第%1页共%2页").arg(p).arg(f.pages))) << "page " << p;
    }
    QStringList codes;
    for (int i = 1; i <= 2000; ++i)
        codes << QStringLiteral("01010100%1").arg(i, 4, 10, QLatin1Char('0'));
    // Searches the text of the whole file in sequence, so rows swapped across a page break fail
    // just as missing ones do.
    EXPECT_EQ(missingInOrder(f.text, codes), std::string());
    // The total after the last row: 2,000 × 15.
    EXPECT_EQ(missingInOrder(pageText(pdf, f.pages), {QStringLiteral("010101002000"), QStringLiteral("合计"),
                                                      QStringLiteral("30000.00")}),
              std::string());
}

TEST_F(RendererTest, WrappedTextGrowsItsRowAndUnitsStartTheirOwnPages)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    // The unit comes from integer division, multiplying first: with n = 4 and units = 2, rows 0
    // and 1 go to unit 1, rows 2 and 3 to unit 2. Dividing i by n first would give 0 throughout
    // and put all rows in unit 1.
    auto rows = [](int n, const QString& feature, int units) {
        ReportDataset d;
        for (int i = 0; i < n; ++i)
            d.append({{QStringLiteral("UnitGUID"), QStringLiteral("XM1ZY%1").arg(1 + i * units / n)},
                      {QStringLiteral("zymc"), QStringLiteral("单位%1").arg(1 + i * units / n)},
                      {QStringLiteral("xh"), i + 1},
                      {QStringLiteral("xmtz"), feature},
                      {QStringLiteral("hj"), 2.0}});
        return d;
    };
    ReportRenderer shortRows = load(5);
    shortRows.setDataset(rows(40, QStringLiteral("三类土"), 1));
    draw(shortRows, QStringLiteral("short.pdf"));
    ReportRenderer longRows = load(5);
    // The same 40 rows in one unit as above, with only the feature text longer, so additional
    // pages can come only from taller rows.
    longRows.setDataset(rows(40, QString(QStringLiteral("土壤类别：三类土，挖土深度：两米以内，弃土运距：五公里。")).repeated(4), 1));
    draw(longRows, QStringLiteral("wrapped.pdf"));
    EXPECT_GT(longRows.pageCount(), shortRows.pageCount());

    ReportRenderer two = load(5);
    two.setDataset(rows(4, QStringLiteral("三类土"), 2));
    const QString pdf = draw(two, QStringLiteral("units.pdf"));
    // Fatal, since the loop below reads page 2.
    ASSERT_EQ(factsOf(pdf).pages, 2);
    // Each unit has two rows of 2.0, so each page must show 4.00. A total carried on from the
    // first unit would print 8.00 on page 2.
    for (int p = 1; p <= 2; ++p)
        EXPECT_EQ(missingInOrder(pageText(pdf, p), {QStringLiteral("工程名称：单位%1").arg(p), QStringLiteral("合计"),
                                                    QStringLiteral("4.00")}),
                  std::string());
}

TEST_F(RendererTest, OneLayoutReadsBothProgramsFieldNames)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    // The values are fixed and only the field names vary, so any difference between the two
    // reports must come from how the names are looked up.
    auto summary = [](const QStringList& names) {
        ReportDataset d;
        d.fields = names;
        d.rows << QVariantList{1, QStringLiteral("教学楼"), 1000.5, 20.0, 30.25, 40.0, 50.0};
        d.rows << QVariantList{2, QStringLiteral("室外工程"), 500.0, 0.0, 3.0, 4.0, 5.0};
        return d;
    };
    ReportRenderer ours = load(2);
    ours.setVariable(QStringLiteral("Prj_ProjectName"), QStringLiteral("一标段"));
    ours.setDataset(summary({QStringLiteral("xmid"), QStringLiteral("xmmc"), QStringLiteral("xmzj"), QStringLiteral("zgj"),
                             QStringLiteral("aqwmf"), QStringLiteral("qdgf"), QStringLiteral("qdsj")}));
    ReportRenderer theirs = load(2);
    theirs.setVariable(QStringLiteral("Prj_ProjectName"), QStringLiteral("一标段"));
    // Some names differ from the first set only in case, as xmid and XMID do; others are different
    // words, as with qdgf and GF. Both kinds have to reach the same column.
    theirs.setDataset(summary({QStringLiteral("XMID"), QStringLiteral("XMMC"), QStringLiteral("XMZJ"), QStringLiteral("ZGJ"),
                               QStringLiteral("AQWMSGF"), QStringLiteral("GF"), QStringLiteral("SJ")}));
    const PdfFacts a = factsOf(draw(ours, QStringLiteral("ours.pdf")));
    const PdfFacts b = factsOf(draw(theirs, QStringLiteral("theirs.pdf")));
    EXPECT_EQ(a.text, b.text);
    // Equal texts alone would also result if both reports left the columns blank, so the figures
    // are checked too. The totals are 1000.5 + 500 = 1500.50 and 30.25 + 3 = 33.25.
    EXPECT_EQ(missingInOrder(b.text, {QStringLiteral("教学楼"), QStringLiteral("1000.50"), QStringLiteral("20.00"),
                                      QStringLiteral("30.25"), QStringLiteral("40.00"), QStringLiteral("50.00"),
                                      QStringLiteral("合计"), QStringLiteral("1500.50"), QStringLiteral("33.25")}),
              std::string());
}

TEST_F(RendererTest, VariablesAreValuesAndTheFileCarriesOurNameAndNoProtection)
{
    for (const char* t : {"pdfinfo", "pdftotext"})
        SUITE_REQUIRE_TOOL(t);
    ReportRenderer r = load(1);
    // Quotes, a placeholder in braces and pieces of an expression: a renderer that evaluated the
    // value, or expanded it a second time, would print something else.
    const QString name = QStringLiteral("O'Brien 的\"工程\" {DWGCMC} ' + 1 + '");
    r.setVariable(QStringLiteral("Prj_ProjectName"), name);
    // Gives the placeholder inside the name a real value. Were it expanded, this text would
    // replace {DWGCMC} and the comparison with the name below would fail.
    r.setVariable(QStringLiteral("DWGCMC"), QStringLiteral("不该出现"));
    r.setVariable(QStringLiteral("Prj_BidderPrice"), QStringLiteral("1234.5"));
    const QString pdf = draw(r, QStringLiteral("cover.pdf"));
    const PdfFacts f = factsOf(pdf);
    // Both sides go through squeezed(), so spacing that the layout or the text extraction puts
    // into the long name doesn't decide the result.
    EXPECT_TRUE(squeezed(f.text).contains(squeezed(name))) << f.text.toStdString();
    EXPECT_EQ(missingInOrder(f.text, {QStringLiteral("投标总价"), QStringLiteral("工程名称"), QStringLiteral("1234.5")}), std::string());
    const QString info = QString::fromUtf8(suite::test::runTool(QStringLiteral("pdfinfo"), {pdf}).out);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Producer:\\s+报表测试")))) << info.toStdString();
    // draw() sets only the producer, yet the same name is expected as author.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Author:\\s+报表测试"))));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Encrypted:\\s+no"))));

    // A failed write leaves the earlier file as it was and no stray file.
    const QByteArray before = suite::test::readFile(pdf);
    PdfExportSettings bad;
    // The parent directories don't exist, so the file can't be created there.
    bad.fileName = file(QStringLiteral("missing/dir/x.pdf"));
    EXPECT_FALSE(r.exportPdf(bad));
    EXPECT_FALSE(QFile::exists(bad.fileName));
    EXPECT_EQ(suite::test::readFile(pdf), before);
    // cover.pdf is the one file allowed; a temporary file left by the failed export would raise
    // the count.
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::Files).size(), 1);
}

namespace {

// Rows handed over one by one, as a query hands them; counts the reads.
class CountedRows : public docgen::reports::ReportRows {
public:
    // The renderer takes ownership of this object, so the count lives in an int belonging to the
    // test, which can read it after the drawing. That int must stay valid for as long as start()
    // may be called.
    explicit CountedRows(ReportDataset d, int* starts) : m_data(std::move(d)), m_starts(starts) {}
    // Goes back to the first row, so each pass delivers the same rows again. The returned names
    // are in the order of the values next() hands out.
    QStringList start() override
    {
        ++*m_starts;
        m_next = 0;
        return m_data.fields;
    }
    bool next(QVariantList& values, QHash<QString, ReportDataset>& bands) override
    {
        // At the end the output arguments are left untouched; the caller has to go by the return
        // value.
        if (m_next >= m_data.rows.size())
            return false;
        values = m_data.rows[m_next];
        // Datasets without bands have fewer details than rows, often none. Assigning an empty hash
        // then keeps the bands of the previous row from sticking to this one.
        bands = m_next < m_data.details.size() ? m_data.details[m_next] : QHash<QString, ReportDataset>();
        ++m_next;
        return true;
    }

private:
    ReportDataset m_data;
    int* m_starts;
    qsizetype m_next = 0;
};

} // namespace

// Rows read one at a time as the pages are laid out and drawn make the
// report the same rows held as a dataset make: groups, bands, totals, an
// order the layout sets, and no rows at all.
TEST_F(RendererTest, RowsReadAsTheyAreDrawnMakeTheSameReport)
{
    for (const char* t : {"pdfinfo", "pdftotext"})
        SUITE_REQUIRE_TOOL(t);
    // The first field is a text and the others are figures made from seed, row and column: seed 4,
    // row 1, field 2 gives 6 + 1 + 2 = 9. As the seed is the item's number, a band drawn under the
    // wrong item changes the text.
    const auto band = [](const QStringList& fields, int rows, int seed) {
        ReportDataset d;
        d.fields = fields;
        for (int r = 0; r < rows; ++r) {
            QVariantList row;
            for (int i = 0; i < fields.size(); ++i)
                row << (i == 0 ? QVariant(QStringLiteral("编号%1-%2").arg(seed).arg(r)) : QVariant(seed * 1.5 + r + i));
            d.rows << row;
        }
        return d;
    };
    struct Case {
        const char* what;
        int report;
        int pages;   // at least
        // A function rather than a dataset: the held report and the read one each build their own
        // copy, and nothing done to the first can affect the second.
        std::function<ReportDataset()> rows;
    };
    const Case cases[] = {
        {"bill rows of two units over many pages, each with its total", 5, 10,
         [] {
             ReportDataset d;
             // i / 500 puts 500 rows in unit 1 and 400 in unit 2. Every thirteenth row has a long
             // text, so row heights vary and the page breaks don't fall at a regular distance.
             for (int i = 0; i < 900; ++i)
                 d.append({{QStringLiteral("UnitGUID"), QStringLiteral("XM1ZY%1").arg(1 + i / 500)},
                           {QStringLiteral("zymc"), QStringLiteral("单位%1").arg(1 + i / 500)},
                           {QStringLiteral("xh"), i + 1},
                           {QStringLiteral("xmbm"), QStringLiteral("0101%1").arg(i, 8, 10, QLatin1Char('0'))},
                           {QStringLiteral("xmtz"), i % 13 == 0 ? QStringLiteral("很长的特征描述").repeated(9) : QString()},
                           {QStringLiteral("hj"), i * 1.25},
                           {QStringLiteral("zgj"), 0.5}});
             return d;
         }},
        {"analysed items with their norm and content bands", 6, 20,
         [&band] {
             ReportDataset d;
             d.fields = {QStringLiteral("zyid"), QStringLiteral("zymc"), QStringLiteral("xmbm"), QStringLiteral("xmmc"),
                         QStringLiteral("qdzhdj")};
             // The first 200 items belong to unit 1 and the last 100 to unit 2, so a change of
             // unit also happens among rows that carry bands.
             for (int i = 0; i < 300; ++i) {
                 d.rows << QVariantList{1 + i / 200, QStringLiteral("单位%1").arg(1 + i / 200),
                                        QStringLiteral("0101%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("清单"),
                                        i * 2.5};
                 QHash<QString, ReportDataset> bands;
                 // Items 3, 7, 11 and so on have no DE band at all; the others get one row or two.
                 if (i % 4 != 3)
                     bands.insert(QStringLiteral("DE"),
                                  band({QStringLiteral("debh"), QStringLiteral("qdrgf"), QStringLiteral("qdclf")}, 1 + i % 2, i));
                 // Present for each item, but without rows when i is a multiple of 4. An absent
                 // band and an empty one are thus both covered.
                 bands.insert(QStringLiteral("CL"),
                              band({QStringLiteral("cjmc"), QStringLiteral("hl"), QStringLiteral("scj")}, i % 4, i));
                 // One entry for each row, added in step with it, because CountedRows pairs rows
                 // and details by index.
                 d.details << bands;
             }
             return d;
         }},
        {"day work in the order the layout sets", 13, 2,
         [] {
             ReportDataset d;
             // 37 and 60 share no factor, so PX takes each value from 0 to 59 once, in mixed
             // order: 0, 37, 14, 51. Without ties there is just one sorted order for both reports
             // to agree on.
             for (int i = 0; i < 60; ++i)
                 d.append({{QStringLiteral("PX"), (i * 37) % 60},
                           {QStringLiteral("MC"), QStringLiteral("人工%1").arg(i)},
                           {QStringLiteral("SJLX"), i % 3},
                           {QStringLiteral("SJHJ"), i * 10.0}});
             return d;
         }},
        {"no rows", 8, 1, [] { return ReportDataset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportRenderer held = load(c.report);
        held.setVariable(QStringLiteral("Prj_ProjectName"), QStringLiteral("一标段"));
        held.setDataset(c.rows());
        const PdfFacts a = factsOf(draw(held, QStringLiteral("held.pdf")));

        ReportRenderer read = load(c.report);
        read.setVariable(QStringLiteral("Prj_ProjectName"), QStringLiteral("一标段"));
        int starts = 0;
        read.setRows(std::make_unique<CountedRows>(c.rows(), &starts));
        // Checked before drawing: handing over the source must not copy its rows into the dataset.
        EXPECT_TRUE(read.dataset().isEmpty());
        const PdfFacts b = factsOf(draw(read, QStringLiteral("read.pdf")));
        EXPECT_EQ(b.pages, a.pages);
        EXPECT_EQ(read.pageCount(), held.pageCount());
        EXPECT_EQ(b.text, a.text);
        // The lower bound makes sure the case really spans the pages it is meant to; two short
        // reports could agree without testing a page break.
        EXPECT_GE(a.pages, c.pages);
        // Laid out, then drawn: twice through the rows; a layout that sorts
        // them reads them once and keeps them.
        const bool sorts = read.layout().contains(QStringLiteral("orderBy"));
        // An exact count, so one more pass over the rows, which a query would have to run again,
        // fails the test even if the pages come out the same.
        EXPECT_EQ(starts, sorts ? 1 : 2);
    }
}
