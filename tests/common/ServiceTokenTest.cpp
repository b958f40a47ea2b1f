// Service tokens against an independent computation in Python's hashlib.

#include "common/ServiceToken.h"
#include "tests/support/TestSupport.h"

#include <QTimeZone>

#include <vector>

using namespace ServiceToken;
using namespace suite::test;

namespace {

// user field + ":" + expiry + ":" + md5, as the platform computes it.
const char* kPythonToken = R"(
import base64, hashlib, sys
user, key, expiry = sys.argv[1], sys.argv[2], sys.argv[3]
b = base64.b64encode(user.encode('utf-8')).decode('ascii')
field = '\r\n'.join(b[i:i+76] for i in range(0, len(b), 76)).rstrip('=')
sig = hashlib.md5((field + ':' + expiry + ':' + key).encode('utf-8')).hexdigest()
sys.stdout.write(field + ':' + expiry + ':' + sig)
)";

} // namespace

TEST(ServiceToken, EqualsIndependentComputation)
{
    SUITE_REQUIRE_TOOL("python3");
    const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString users[] = {
        QStringLiteral("3F2504E04F8911D39A0C0305E82C3301"),   // a GUID: 43-character field
        QStringLiteral("ab"),                                 // Base64 ends with "=="
        QStringLiteral("投标人甲_20240101120000"),
        QString(70, QLatin1Char('x')),                        // more than 57 bytes: a line break
    };
    for (const QString& user : users) {
        SCOPED_TRACE(user.toStdString());
        const qint64 expiry = 1718000000123LL;
        // The expiry is passed as decimal text because the signature covers its digits. The script
        // writes no newline after the token, so the output can be compared whole.
        const ToolResult py = runTool("python3", {"-c", kPythonToken, user, key, QString::number(expiry)});
        ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
        const QString token = MakeServiceToken(user, key, expiry);
        EXPECT_EQ(token, QString::fromUtf8(py.out));
        // The signature is what follows the last colon. This split works because Base64, decimal
        // digits and hex digits contain no colon themselves.
        EXPECT_EQ(ComputeTokenSignature(user, key, expiry), token.section(':', -1));
    }
    // The GUID's 32 bytes encode to 44 Base64 characters, the last being one "=". The user field
    // drops the padding, which leaves 43.
    EXPECT_EQ(tokenUserField(users[0]).size(), 43);
    EXPECT_FALSE(tokenUserField(users[1]).endsWith('='));
    // 70 bytes encode to 96 characters, so the field breaks after 76.
    EXPECT_TRUE(tokenUserField(users[3]).contains("\r\n"));
    // Without a user there is no token at all, not one signed over an empty field.
    EXPECT_TRUE(MakeServiceToken(QString(), key, 1).isEmpty());
}

TEST(ServiceToken, WeekTokenExpiresSevenDaysFromNow)
{
    // MakeWeekServiceToken takes no key and uses the one set here. The key outlasts the call, so
    // it is cleared at the end of the test.
    setServiceTokenKey(QStringLiteral("fedcba9876543210fedcba9876543210"));
    // The clock is read on both sides of the call, so the expiry must lie between the two readings
    // plus 7 * 24 * 3600 * 1000 = 604800000 ms.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString token = MakeWeekServiceToken(QStringLiteral("user"));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    const qint64 expiry = token.section(':', 1, 1).toLongLong();
    // Local time moved to UTC: the offset cancels out.
    EXPECT_GE(expiry, before + 604800000LL);
    EXPECT_LE(expiry, after + 604800000LL);
    EXPECT_EQ(token, MakeServiceToken("user", "fedcba9876543210fedcba9876543210", expiry));
    setServiceTokenKey(QString());
}

TEST(ServiceToken, DateTimeToUnixMs)
{
    const QDate epoch(1970, 1, 1);
    // With true, the date and time fields count as UTC whatever zone the machine is in. One
    // millisecond before 1970 gives -1, so earlier moments go negative without rounding to a
    // second.
    EXPECT_EQ(DateTimeToUnixMs(true, QDateTime(epoch, QTime(0, 0, 0, 1))), 1);
    EXPECT_EQ(DateTimeToUnixMs(true, QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999))), -1);
    EXPECT_EQ(DateTimeToUnixMs(true, QDateTime(QDate(2024, 6, 10), QTime(6, 13, 20))), 1718000000000LL);
    // Local time: the offset of that moment is taken off.
    const QDateTime local(QDate(2024, 1, 15), QTime(8, 0));
    // Qt works out the expected value with the machine's own zone, so the check holds in any zone.
    EXPECT_EQ(DateTimeToUnixMs(false, local), QDateTime(local.date(), local.time(), Qt::LocalTime).toMSecsSinceEpoch());
}

TEST(ServiceToken, Base64TextBreaksLines)
{
    EXPECT_EQ(EncodeBase64Text("abc"), QStringLiteral("YWJj"));
    // 57 bytes make exactly one line of 76 characters, which gets no break. 60 bytes make 80, so
    // the break stands at 76 and four characters follow.
    const QString long76 = EncodeBase64Text(QString(57, 'a'));
    EXPECT_FALSE(long76.contains("\r\n"));
    const QString long80 = EncodeBase64Text(QString(60, 'a'));
    ASSERT_TRUE(long80.contains("\r\n"));
    EXPECT_EQ(long80.indexOf("\r\n"), 76);
}

TEST(ServiceToken, RecordTextEndsEveryFullLine)
{
    // Lines of the record text by input length: a CR LF after every line of
    // complete groups, also at the end; none after a padded group. The
    // token's user field breaks only between lines.
    struct Row {
        // 56 and 57 bytes both give 76 characters, but only 57 ends on a complete group of three
        // bytes, so only its record text ends with a break.
        int bytes;
        std::vector<int> lines;
        bool recordEndsWithBreak;
    } rows[] = {
        {56, {76}, false},
        {57, {76}, true},
        {58, {76, 4}, false},
        {114, {76, 76}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.bytes);
        const QString text(r.bytes, QLatin1Char('a'));
        const QByteArray plain = text.toUtf8().toBase64();
        QByteArrayList lines;
        // Cuts the unbroken Base64 text at the row's line lengths; for 58 bytes that is 76
        // characters and then 4.
        for (qsizetype at = 0; const int length : r.lines) {
            lines.append(plain.mid(at, length));
            at += length;
        }
        const QByteArray between = lines.join("\r\n");
        EXPECT_EQ(EncodeBase64Text(text, Base64LineEnds::AfterFullLines).toLatin1(),
                  between + (r.recordEndsWithBreak ? "\r\n" : ""));
        EXPECT_EQ(EncodeBase64Text(text).toLatin1(), between);
    }
    // 57 bytes need no padding, so the field must equal the plain encoding exactly.
    EXPECT_EQ(tokenUserField(QString(57, QLatin1Char('a'))), EncodeBase64Text(QString(57, QLatin1Char('a'))));
    EXPECT_FALSE(tokenUserField(QString(57, QLatin1Char('a'))).contains(QLatin1Char('\r')));
}
