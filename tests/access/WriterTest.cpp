// AccessFileWriter filling copies of the interface-file template, checked
// with the Debian Access tools (mdb-export, mdb-count): every value written
// comes back, the transaction holds, and files it cannot understand are
// refused before anything is written.

#include "platform/access/AccessFileWriter.h"
#include "tests/access/AccessTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/jet4template/Jet4Template.h"

#include <QDateTime>

#include <map>

using namespace accesstest;
using platform::access::AccessFileWriter;
using platform::access::AccessValue;
using suite::test::ScratchDir;

namespace {

// Values of each kind that each column takes in turn (row + column picks
// one), so every table meets all of them.
std::vector<AccessValue> valuesOf(QChar kind)
{
    QString memo;
    for (int i = 0; memo.size() < 9005; ++i)
        memo += QStringLiteral("第%1条：钢筋φ12（含运输）Steel bar, grade HRB400.\r\n").arg(i);
    QByteArray bytes(10 * 1024, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 256);
    switch (kind.unicode()) {
    case 'I':
        return {1, -2147483647 - 1, 2147483647, AccessValue(), 0};
    case 'N':
        return {1.12345, -0.00001, 123456789.98765, AccessValue(), 0.0, 45351.99999};
    case 'D':
        return {QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)), QDateTime(QDate(1899, 12, 30), QTime(0, 0)),
                AccessValue(), QDateTime(QDate(2004, 6, 5), QTime(13, 7, 0))};
    case 'B':
        return {true, false, AccessValue()};
    case 'M':
        return {memo, QStringLiteral("一"), QString(), AccessValue(), QStringLiteral("项目特征：1.部位 2.做法"),
                QString(3000, QChar(u'钢'))};
    case 'Y':
        return {bytes, QByteArray("\x00\x01\xFF", 3), AccessValue(), QByteArray(65, 'x')};
    default:
        // Chinese, mixed, only 一, empty, NULL, longer than 255, and a cut
        // that would fall inside a surrogate pair.
        return {QStringLiteral("分部分项工程量清单"),
                QStringLiteral("C30 商品混凝土 φ12 (含运输)"),
                QStringLiteral("一"),
                QString(),
                AccessValue(),
                QString(300, QChar(u'长')),
                QString(254, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("b"),
                QStringLiteral("plain ASCII, with \"quotes\", commas\tand a back\\slash")};
    }
}

} // namespace

// Every table of the template, every kind of value: what mdb-export prints
// is what was written (a Text cut to 255 characters, never inside a
// surrogate pair), and mdb-count is the number of rows.
TEST(AccessFileWriter, EveryTableTakesEveryKindOfValueAndTheDebianToolsReadThemBack)
{
    SUITE_REQUIRE_TOOL("mdb-export");
    ScratchDir dir;
    const QString file = workingCopy(dir.path());
    const auto tables = jet4template::readTableList(tableList());
    AccessFileWriter w;
    ASSERT_TRUE(w.open(file)) << qPrintable(w.errorString());
    std::map<QString, std::vector<QList<AccessValue>>> written;
    for (const auto& t : tables) {
        QStringList columns;
        for (const auto& c : t.columns)
            columns << c.name;
        const int ins = w.prepareInsert(t.name, columns);
        ASSERT_GE(ins, 0) << qPrintable(w.errorString());
        for (int r = 0; r < 8; ++r) {
            QList<AccessValue> row;
            for (std::size_t c = 0; c < t.columns.size(); ++c) {
                const auto values = valuesOf(t.columns[c].kind);
                row << values[(std::size_t(r) + c) % values.size()];
            }
            ASSERT_TRUE(w.insertRow(ins, row)) << qPrintable(t.name) << ": " << qPrintable(w.errorString());
            written[t.name].push_back(row);
        }
    }
    ASSERT_TRUE(w.commit()) << qPrintable(w.errorString());

    for (const auto& t : tables) {
        EXPECT_EQ(compareTable(file, t.name, written[t.name]), QString()) << qPrintable(t.name);
        EXPECT_EQ(mdbCount(file, t.name), 8) << qPrintable(t.name);
    }

    // mdb-export prints NULL and the empty text alike; the rows keep them
    // apart. FBFXQD.XMBM is column 4: row 7 takes the empty text (text
    // value 3), row 0 NULL (text value 4).
    const std::vector<bool> notNull = storedNotNull(file, QStringLiteral("FBFXQD"), QStringLiteral("XMBM"));
    ASSERT_EQ(notNull.size(), 8u);
    EXPECT_TRUE(notNull[7]) << "the empty text is stored as a value";
    EXPECT_FALSE(notNull[0]) << "NULL is stored as NULL";
}

// Rows put together by an encoder, with the fixed-size values set in place
// and ASCII texts taken from their bytes, are the rows insertRow writes from
// the same values: the same file, byte for byte, and the same refusals.
TEST(AccessFileWriter, EncodedRowsAreTheRowsInsertRowWrites)
{
    SUITE_REQUIRE_TOOL("mdb-export");
    ScratchDir dir;
    const QStringList columns{QStringLiteral("ZMID"), QStringLiteral("XH"), QStringLiteral("GCSL"),
                              QStringLiteral("XMTZ"), QStringLiteral("SJLB")};
    // ASCII texts at the lengths where the compressed form starts to pay,
    // where a Text column cuts and where a memo stops being compressed, and
    // one holding a zero byte.
    const std::vector<QByteArray> texts{"",
                                        "a",
                                        "ab",
                                        "abc",
                                        QByteArray("a\0bc", 4),
                                        QByteArray(255, 'x'),
                                        QByteArray(300, 'y'),
                                        QByteArray(1024, 'm'),
                                        QByteArray(1025, 'n'),
                                        QByteArray(5000, 'z')};
    struct Case {
        qint64 key;
        bool integerNumber;   // GCSL given as an integer
        qint64 kind;          // SJLB
    };
    const std::vector<Case> cases{{1, false, 0},
                                  {-2147483647 - 1, true, 2147483647},
                                  {2147483647, false, -5},
                                  {qint64(1) << 40, false, 0},   // refused: beyond a Long Integer
                                  {7, true, -(qint64(1) << 33)}};
    const auto fill = [&](const QString& file, bool encoded, QStringList& errors) {
        AccessFileWriter w;
        ASSERT_TRUE(w.open(workingCopy(dir.path(), QStringLiteral("t.YDB")))) << qPrintable(w.errorString());
        const int ins = w.prepareInsert(QStringLiteral("FBFXQD"), columns);
        ASSERT_GE(ins, 0) << qPrintable(w.errorString());
        std::optional<platform::access::AccessRowEncoder> e = w.encoder(ins);
        ASSERT_TRUE(e);
        platform::access::AccessRowBatch batch;
        for (std::size_t r = 0; r < cases.size() * texts.size(); ++r) {
            const Case& c = cases[r % cases.size()];
            const QByteArray& text = texts[r % texts.size()];
            const QByteArray& memo = texts[(r + 3) % texts.size()];
            const double number = double(r) / 7.0;
            if (!encoded) {
                const QList<AccessValue> row{c.key, QString::fromLatin1(text),
                                             c.integerNumber ? AccessValue(qint64(r)) : AccessValue(number),
                                             QString::fromLatin1(memo), c.kind};
                if (!w.insertRow(ins, row))
                    errors << w.errorString();
                continue;
            }
            e->setInteger(0, c.key);
            EXPECT_TRUE(e->setAsciiText(1, text.constData(), text.size()));
            if (c.integerNumber)
                e->setInteger(2, qint64(r));
            else
                e->setDouble(2, number);
            EXPECT_TRUE(e->setAsciiText(3, memo.constData(), memo.size()));
            e->setInteger(4, c.kind);
            if (!e->endRow(batch))
                errors << e->errorString();
            if (batch.rowCount() >= 7 || r + 1 == cases.size() * texts.size()) {
                ASSERT_TRUE(w.insertRows(ins, batch)) << qPrintable(w.errorString());
                batch.clear();
            }
        }
        // Not ASCII: nothing set, the caller takes the general way.
        EXPECT_FALSE(e->setAsciiText(1, "\xE4\xB8\x80", 3));
        ASSERT_TRUE(w.saveAs(file)) << qPrintable(w.errorString());
    };
    QStringList byList, byEncoder;
    const QString listed = dir.file(QStringLiteral("listed.YDB")), encoded = dir.file(QStringLiteral("encoded.YDB"));
    fill(listed, false, byList);
    fill(encoded, true, byEncoder);
    EXPECT_EQ(byEncoder, byList);
    // Two of the five cases hold a key or a kind beyond a Long Integer.
    EXPECT_EQ(byList.size(), 2 * qsizetype(texts.size()) * qsizetype(cases.size()) / 5) << qPrintable(byList.join(QLatin1Char('\n')));
    EXPECT_TRUE(suite::test::readFile(listed) == suite::test::readFile(encoded)) << "the two files differ";
    EXPECT_EQ(mdbCount(encoded, QStringLiteral("FBFXQD")), qint64(cases.size() * texts.size()) - byList.size());
}
