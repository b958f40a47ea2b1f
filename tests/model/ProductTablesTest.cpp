// The product tables filled from a project large enough to be walked in
// several runs and written in groups: the rows are those of the document in
// its order, and a value that does not convert keeps exactly the rows
// before it.

#include "model/ProductTables.h"

#include "model/XmlBinding.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

constexpr int kProducts = 300;

// Product i has three parameters and one brand with two models; the
// parameter `bad` (counted over the whole document, -1 for none) has a CD
// that is not a whole number.
QByteArray projectXml(int bad)
{
    QByteArray x = "<PROJECT><PACKAGES><PACKAGE><ID>L1</ID><CATALOGS><CATALOG><PMBH>P7</PMBH></CATALOG>"
                   "</CATALOGS></PACKAGE></PACKAGES><PRODUCTS>";
    int param = 0;
    for (int i = 0; i < kProducts; ++i) {
        const QByteArray p = "P" + QByteArray::number(i);
        x += "<PTIME><ID>" + p + "</ID><PMMC>品目" + p + "</PMMC><PM_PARAMETERS>";
        for (int k = 0; k < 3; ++k, ++param)
            x += "<PM_PARAMETER><ID>" + p + "-" + QByteArray::number(k) + "</ID><CSSM>说明</CSSM><SFBL>1</SFBL>"
                 "<CD>" + (param == bad ? QByteArray("二十") : QByteArray::number(k)) + "</CD><SXH>" + QByteArray::number(k)
                 + "</SXH></PM_PARAMETER>";
        x += "</PM_PARAMETERS><TRADEMARKS><TRADEMARK><ID>T" + p + "</ID><PPMC>牌</PPMC><MODELS>";
        for (int k = 0; k < 2; ++k)
            x += "<MODEL><ID>M" + p + "-" + QByteArray::number(k) + "</ID><BZ>" + QByteArray::number(k) + "</BZ></MODEL>";
        x += "</MODELS></TRADEMARK></TRADEMARKS></PTIME>";
    }
    return x + "</PRODUCTS></PROJECT>";
}

QStringList column(model::ProductTables& tables, const QString& sql)
{
    QStringList out;
    sqlite::Statement s = tables.db().prepare(sql);
    while (s.step())
        out << s.text(0);
    return out;
}

} // namespace

TEST(ProductTables, ALargeProjectsRowsAreTheDocumentsInOrderAndAFaultKeepsTheRowsBeforeIt)
{
    struct Case {
        int bad;          // parameter with a CD that does not convert, -1 none
        int products;     // PTIME rows kept
        int params;
    } cases[] = {
        {-1, kProducts, kProducts * 3},
        {0, 1, 0},
        {3 * 200 + 1, 201, 3 * 200 + 1},   // in a later run, after groups of every table
        {3 * kProducts - 1, kProducts, 3 * kProducts - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad);
        const xmlbind::DocumentPtr doc = xmlbind::XmlDocument::loadBytes(projectXml(c.bad));
        model::ProductTables tables;
        if (c.bad < 0)
            model::LoadProductTables(tables, doc->documentElement());
        else
            EXPECT_THROW(model::LoadProductTables(tables, doc->documentElement()), std::invalid_argument);

        QStringList ptimes, params, brands, models;
        for (int i = 0; i < c.products; ++i) {
            const QString p = QStringLiteral("P%1").arg(i);
            ptimes << p;
            for (int k = 0; k < 3 && params.size() < c.params; ++k)
                params << QStringLiteral("%1-%2").arg(p).arg(k);
            // A product's brands follow its parameters.
            if (params.size() == c.params && (i + 1) * 3 > c.params) continue;
            brands << QStringLiteral("T") + p;
            models << QStringLiteral("M%1-0").arg(p) << QStringLiteral("M%1-1").arg(p);
        }
        EXPECT_EQ(column(tables, QStringLiteral("SELECT ID FROM PTIME_MemTable ORDER BY rowid")), ptimes);
        EXPECT_EQ(column(tables, QStringLiteral("SELECT ID FROM PM_PARAMETER_MemTable ORDER BY rowid")), params);
        EXPECT_EQ(column(tables, QStringLiteral("SELECT ID FROM TRADEMARK_MemTable ORDER BY rowid")), brands);
        EXPECT_EQ(column(tables, QStringLiteral("SELECT ID FROM MODEL_MemTable ORDER BY rowid")), models);
        // The rowids count from 1 without gaps, and the lot of a catalogued product.
        EXPECT_EQ(column(tables, QStringLiteral("SELECT max(rowid) = count(*) FROM MODEL_MemTable")),
                  QStringList{models.isEmpty() ? QString() : QStringLiteral("1")});
        EXPECT_EQ(column(tables, QStringLiteral("SELECT ID FROM PTIME_MemTable WHERE PKGID = 'L1'")),
                  c.products > 7 ? QStringList{QStringLiteral("P7")} : QStringList{});
    }
}

// A parameter's numbers are read as QString::trimmed().toInt() reads them:
// SFBL and XSW as 0 where they do not convert, CD and SXH refused.
TEST(ProductTables, NumbersReadAsWholeNumbersAre)
{
    const char* const forms[] = {"7", "007", "123456789", "1234567890", "2147483647", "2147483648", " 12 ", "+5",
                                 "-3", "", "12a", "\xEF\xBC\x91", "0x10", "1.0", "\xE3\x80\x80" "8"};
    for (const char* form : forms) {
        SCOPED_TRACE(form);
        bool ok = false;
        const int want = QString::fromUtf8(form).trimmed().toInt(&ok);
        const QByteArray x = QByteArray("<PROJECT><PRODUCTS><PTIME><ID>P</ID><PM_PARAMETERS><PM_PARAMETER><ID>A</ID>"
                                        "<SFBL>") + form + "</SFBL><XSW>" + form + "</XSW><CD>1</CD><SXH>2</SXH>"
                             "</PM_PARAMETER><PM_PARAMETER><ID>B</ID><CD>" + form + "</CD><SXH>" + form + "</SXH>"
                             "</PM_PARAMETER></PM_PARAMETERS></PTIME></PRODUCTS></PROJECT>";
        const xmlbind::DocumentPtr doc = xmlbind::XmlDocument::loadBytes(x);
        model::ProductTables tables;
        if (ok) {
            model::LoadProductTables(tables, doc->documentElement());
        } else {
            EXPECT_THROW(model::LoadProductTables(tables, doc->documentElement()), std::invalid_argument);
        }
        const QString lenient = QString::number(ok ? want : 0);
        EXPECT_EQ(column(tables, QStringLiteral("SELECT SFBL || ' ' || XSW FROM PM_PARAMETER_MemTable WHERE ID = 'A'")),
                  QStringList{lenient + QLatin1Char(' ') + lenient});
        EXPECT_EQ(column(tables, QStringLiteral("SELECT CD || ' ' || SXH FROM PM_PARAMETER_MemTable WHERE ID = 'B'")),
                  ok ? QStringList{QStringLiteral("%1 %1").arg(want)} : QStringList{});
    }
}
