// Value forms of the package documents: masks, integers, flags, dates, and
// the fee-detail rules that decide order and presence, and the rows read in
// place writing what copied rows write.

#include "cost/model/CostValueForms.h"
#include "cost/model/UnitProjectDocument.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/Statement.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace cost;

namespace {

struct NumberCase {
    QVariant value;
    NumberMask mask;
    const char* expected;
};

TEST(CostValueForms, NumbersFollowTheMasksWithOneRoundingRule)
{
    const NumberCase cases[] = {
        {1234.567, NumberMask::D2, "1234.57"},
        {1234.5, NumberMask::D2, "1234.5"},
        {100.0, NumberMask::D2, "100"},
        {qint64(2), NumberMask::D6, "2"},
        {3.14159, NumberMask::D2, "3.14"},
        {1234.567891, NumberMask::D5, "1234.56789"},
        {1234.567891, NumberMask::D2, "1234.57"},
        {9.12345, NumberMask::D4, "9.1235"},   // half away from zero on the digits as written
        {1.0000049, NumberMask::D5, "1"},
        {0.125, NumberMask::D2, "0.13"},
        {-0.125, NumberMask::D2, "-0.13"},
        {-0.001, NumberMask::D2, "0"},         // never "-0"
        {99.995, NumberMask::D2, "100"},
        {1e15, NumberMask::D2, "1000000000000000"},
        {QVariant(), NumberMask::D2, "0"},     // NULL reads as 0
        {QString(" 12.50 "), NumberMask::D2, "12.5"},
        {QString(""), NumberMask::D5, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberForm(c.value, c.mask), QString::fromLatin1(c.expected))
            << c.value.toString().toStdString() << " mask " << int(c.mask);
    EXPECT_THROW(numberForm(QString("12,5"), NumberMask::D2), CostValueError);
}

TEST(CostValueForms, IntegersFlagsTextAndDates)
{
    EXPECT_EQ(integerForm(qint64(-5)), "-5");
    EXPECT_EQ(integerForm(QVariant()), "0");
    EXPECT_EQ(integerForm(2.5), "3");
    EXPECT_EQ(integerForm(QString(" 203 ")), "203");
    EXPECT_THROW(integerForm(qint64(3000000000LL)), CostValueError);
    EXPECT_THROW(integerForm(QString("abc")), CostValueError);

    EXPECT_EQ(flagForm(qint64(1)), "1");
    EXPECT_EQ(flagForm(qint64(0)), "0");
    EXPECT_EQ(flagForm(QString("True")), "1");
    EXPECT_EQ(flagForm(QVariant()), "0");

    // A REAL in a text column never shows as SQLite's own "100.0".
    EXPECT_EQ(textForm(100.0), "100");
    EXPECT_EQ(textForm(1000.1234567), "1000.123457");
    EXPECT_EQ(textForm(qint64(7)), "7");
    EXPECT_EQ(textForm(QString(" as stored ")), " as stored ");
    EXPECT_EQ(textForm(QVariant()), "");

    EXPECT_EQ(dateForm(QString("2026-03-01 00:00:00")), "2026-03-01");
    EXPECT_EQ(dateForm(QString("2026/3/2")), "2026-03-02");
    EXPECT_EQ(dateForm(QString("20260401")), "2026-04-01");
    EXPECT_EQ(dateForm(QString("2026-04-01T08:00:00")), "2026-04-01");
    EXPECT_EQ(dateForm(QString("unbekannt")), "unbekannt");
    // NULL reads as day zero of the peers' date scale; blank text stays blank.
    EXPECT_EQ(dateForm(QVariant()), "1899-12-30");
    EXPECT_EQ(dateForm(QString("  ")), "");

    const QString guid = newGuidHex();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(guid).hasMatch()) << guid.toStdString();
}

TEST(CostValueForms, FeeDetailOrderAndDayWorkPresence)
{
    EXPECT_EQ(feeDetailSortKind(25, 0), 21);
    EXPECT_EQ(feeDetailSortKind(336, 1), 331);
    EXPECT_EQ(feeDetailSortKind(336, 3), 333);
    EXPECT_EQ(feeDetailSortKind(336, 4), 336);
    EXPECT_EQ(feeDetailSortKind(34, 2), 34);

    struct Case { qint64 fylb; QVariant code; QVariant name; bool written; };
    const Case cases[] = {
        {331, QString("RG01"), QString("普工"), true},
        {331, QString("  "), QString("技工"), false},     // a blank code leaves the line out, named or not
        {332, QVariant(), QString(" "), false},           // the empty default line
        {333, QString(""), QVariant(), false},
        {332, QString(" "), QString("水泥"), false},
        {336, QString(""), QString(""), true},
        {21, QString(""), QString(""), true},
    };
    for (const auto& c : cases) {
        const CostRow row(QStringLiteral("ZT_ZYFYMXB"),
                          {{"FYLB", c.fylb}, {"FYBM", c.code}, {"MC", c.name}});
        EXPECT_EQ(feeDetailRowIsWritten(row), c.written) << c.fylb << " " << c.name.toString().toStdString();
    }
}

} // namespace

namespace {

// A row read in place from the database writes the bytes the general road
// writes for the same value, whatever SQLite holds: text with characters XML
// refuses, bytes that are no UTF-8, numbers as text, REAL, large integers.
TEST(CostValueForms, LiveRowsWriteWhatCopiedRowsWrite)
{
    sqlite::Connection db(QStringLiteral(":memory:"), sqlite::Connection::OpenMode::ReadWriteCreate);
    db.execute(QStringLiteral("CREATE TABLE T (V)"));
    const QVariantList values = {
        QVariant(), QString(), QStringLiteral("城南 <&\"> \t\n\r"), QStringLiteral("bell\x07" "end"),
        QString(QChar(0xFFFE)) + QStringLiteral("x"), QStringLiteral(" 12.345 "), QStringLiteral("1e3"),
        QStringLiteral("2026-11-25 10:30:00"), qint64(0), qint64(-7), qint64(3000000000LL), 0.0, -0.004,
        1234.565, 1e-7, 100.0, QStringLiteral("true"),
    };
    for (const QVariant& v : values)
        db.execute(QStringLiteral("INSERT INTO T (V) VALUES (?)"), {v});
    db.execute(QStringLiteral("INSERT INTO T (V) VALUES (CAST(X'C3A9FF41' AS TEXT))"));   // not UTF-8
    db.execute(QStringLiteral("INSERT INTO T (V) VALUES (X'414243')"));                  // a blob

    const AttrRules rules = {
        {"T", Form::Text, "V"}, {"I", Form::Integer, "V"}, {"A", Form::N2, "V"}, {"B", Form::N4, "V"},
        {"C", Form::N5, "V"},   {"D", Form::N6, "V"},      {"F", Form::Flag, "V"}, {"E", Form::Date, "V"},
        {"Z", Form::Zero},      {"M", Form::Empty},
    };
    sqlite::Statement st = db.prepare(QStringLiteral("SELECT V FROM T ORDER BY rowid"));
    const CostRow::Columns columns = CostRow::columnsOf(st);
    int row = 0;
    while (st.step()) {
        ++row;
        for (const AttrRule& rule : rules) {
            SCOPED_TRACE(::testing::Message() << "row " << row << " form " << rule.attribute);
            const AttrRules one = {rule};
            auto general = ZT_GCLQD::NewZT_ZYXX();
            auto fast = ZT_GCLQD::NewZT_ZYXX();
            std::string generalError, fastError;
            try {
                applyRules(*general, CostRow::fromStatement(QStringLiteral("T"), st, columns), one);
            } catch (const CostValueError& e) {
                generalError = e.what();
            }
            try {
                appendRules(*fast, CostRow::live(QStringLiteral("T"), st, columns), one);
            } catch (const CostValueError& e) {
                fastError = e.what();
            }
            EXPECT_EQ(fastError, generalError);
            EXPECT_EQ(fast->xml(), general->xml());
        }
    }
    EXPECT_EQ(row, values.size() + 2);
}

} // namespace
