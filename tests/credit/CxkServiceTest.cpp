// The platform's credit-library requests: bodies, headers and token as the
// local platform sees them, and which answers count as success.

#include "CreditSupport.h"

#include "common/log4me.h"

#include <QDir>
#include <QFileInfo>

#include <QDateTime>

#include <cstdlib>
#include <QRegularExpression>
#include <QUrlQuery>

using namespace credittest;
using credit::cxkAnswerData;

namespace {

// Lists the member names in the order they stand in the raw text. QJsonObject sorts its keys, so a
// comparison of parsed documents cannot see the order. A quoted word counts when a colon follows:
// {"a":"x","b":""} gives a, b, and the value x is passed over.
QStringList memberOrder(const QByteArray& json)
{
    static const QRegularExpression key(QStringLiteral("\"(\\w+)\"\\s*:"));
    QStringList keys;
    auto it = key.globalMatch(QString::fromUtf8(json));
    while (it.hasNext())
        keys << it.next().captured(1);
    return keys;
}

// The subject a week token was made for, after checking its expiry and
// signature. The query is read as a form-reading server does: "+" is a blank.
QString tokenSubject(const QString& path)
{
    // The fully encoded form keeps %2B apart from a bare "+", so the replacement below touches
    // just the bare ones. "dir>>>1" is ZGlyPj4+MQ in Base64; sent unescaped, its "+" would turn
    // into a blank and the subject would no longer match.
    QString query = QUrl(path).query(QUrl::FullyEncoded);
    query.replace(QLatin1Char('+'), QLatin1Char(' '));
    const QString token = QUrlQuery(query).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    // The token has three parts: the subject in Base64, the expiry in milliseconds and the
    // signature. Base64 has no colon, so the split is unambiguous.
    const QStringList parts = token.split(QLatin1Char(':'));
    EXPECT_EQ(parts.size(), 3) << token.toStdString();
    // The expectation above does not end the function, so this return keeps the indexing below in
    // range.
    if (parts.size() != 3)
        return {};
    QByteArray field = parts[0].toLatin1();
    // Restores Base64 padding up to a multiple of four: the ten characters ZGlyPj4+MQ get two "="
    // signs, a field of eight gets none.
    while (field.size() % 4)
        field += '=';
    const QString subject = QString::fromUtf8(QByteArray::fromBase64(field));
    const qint64 expiry = parts[1].toLongLong();
    // Taken after the token was made, so it lies slightly later than the token's expiry. The
    // comparison allows two minutes either way for a slow run.
    const qint64 week = QDateTime::currentMSecsSinceEpoch() + 7LL * 24 * 3600 * 1000;
    EXPECT_LT(std::llabs(expiry - week), 120000) << "expiry " << expiry;
    // Signs again with the expiry read from the token, not the one computed here, as a signature
    // over any other number would differ.
    EXPECT_EQ(parts[2], ServiceToken::ComputeTokenSignature(subject, kTokenKey, expiry));
    return subject;
}

// Success needs status 200, an object at the top, state 1 as text or number, and data that is an
// array. An empty array counts; a missing, null or object-valued data does not. The returned text
// is the array alone in compact form.
TEST(CxkAnswer, WhichAnswersSucceed)
{
    struct Case {
        int status;
        const char* body;
        const char* data;   // nullptr: no success
    };
    const Case cases[] = {
        {200, R"({"state":"1","data":[]})", "[]"},
        {200, R"({"state":1,"data":[{"id":"a"}]})", R"([{"id":"a"}])"},
        {200, R"({"state":"1"})", nullptr},
        {200, R"({"state":"1","data":null})", nullptr},
        {200, R"({"state":"1","data":{"id":"a"}})", nullptr},
        {200, R"({"state":"0","data":[]})", nullptr},
        {404, R"({"state":"1","data":[]})", nullptr},
        {200, "<html>busy</html>", nullptr},
        {200, R"([{"state":"1"}])", nullptr},
        // The platform's escaped form parses once decoded ...
        {200, "{&quot;state&quot;:&quot;1&quot;,&quot;data&quot;:[{&quot;id&quot;:&quot;a&quot;}]}", R"([{"id":"a"}])"},
        // ... and a value holding a reference in a plain body stays as sent.
        {200, R"({"state":"1","data":[{"mc":"a&quot;b"}]})", R"([{"mc":"a&quot;b"}])"},
    };
    for (const Case& c : cases) {
        const auto data = cxkAnswerData(c.status, QByteArray(c.body));
        // The substitute text turns a missing result into a readable mismatch instead of a read
        // from an empty optional.
        if (c.data)
            EXPECT_EQ(data.value_or(QStringLiteral("<none>")), QString::fromUtf8(c.data)) << c.body;
        else
            EXPECT_FALSE(data.has_value()) << c.body;
    }
}

TEST(CxkAnswer, MembersAndAttachmentLists)
{
    const QJsonObject item = QJsonDocument::fromJson(
        R"({"a":"NULL","b":" abc ","c":null,"d":12,"e":"Null ","fjxx":"null"})").object();
    // The text "NULL", a JSON null and a missing member all read as empty, a number becomes its
    // text, and blanks at the ends go. "Null " comes back as "Null": trimming does not turn it
    // into the empty value.
    const std::pair<const char*, const char*> members[] = {
        {"a", ""}, {"b", "abc"}, {"c", ""}, {"d", "12"}, {"e", "Null"}, {"missing", ""}};
    for (const auto& [name, text] : members)
        EXPECT_EQ(credit::cxkMember(item, QString::fromLatin1(name)), QString::fromUtf8(text)) << name;
    // The text "null" and a missing fjxx both mean no list, while an empty array is a list. An
    // object there is neither and throws.
    EXPECT_FALSE(credit::cxkHasAttachmentList(item));
    EXPECT_FALSE(credit::cxkHasAttachmentList(QJsonObject{}));
    EXPECT_TRUE(credit::cxkHasAttachmentList(QJsonObject{{QStringLiteral("fjxx"), QJsonArray{}}}));
    EXPECT_THROW(credit::cxkHasAttachmentList(QJsonObject{{QStringLiteral("fjxx"), QJsonObject{}}}),
                 std::runtime_error);
}

TEST_F(CreditTest, RecordRequestsCarryBodyHeadersAndToken)
{
    // Category and expected body. Categories 0 and 1 differ just in xxlb, 1 against 2; the others
    // bring their own members.
    const char* golden[][2] = {
        {"0", R"({"ztmc":"某某建设有限公司","ztdm":"","gysbh":"G001","xxlb":"1","zzmc":"","zsbh":""})"},
        {"1", R"({"ztmc":"某某建设有限公司","ztdm":"","gysbh":"G001","xxlb":"2","zzmc":"","zsbh":""})"},
        {"2", R"({"ztmc":"某某建设有限公司","ztdm":"","gysbh":"G001","yjmc":"","zbje":""})"},
        {"3", R"({"ztmc":"某某建设有限公司","ztdm":"","gysbh":"G001","xmmc":"","bjbm":""})"},
        {"9", R"({"ztmc":"某某建设有限公司","ztdm":"","gysbh":"G001","xmmc":""})"},
    };
    answer("/cxk", ok({}));
    lib.FDIRID = QStringLiteral("dir>>>1");   // its Base64 holds a "+"
    for (const auto& [lb, json] : golden) {
        lib.FLB = QString::fromLatin1(lb);
        // Remembering the count lets the assertion show that this category sent exactly one
        // request, and makes last() below refer to it.
        const qsizetype before = server.requestBodies.size();
        lib.cxk_download();
        ASSERT_EQ(server.requestBodies.size(), before + 1) << lb;
        const QByteArray body = server.requestBodies.last();
        // Two checks are needed: the parsed comparison ignores member order, the second compares
        // the order in the raw text.
        EXPECT_EQ(QJsonDocument::fromJson(body), QJsonDocument::fromJson(QByteArray(json))) << lb;
        EXPECT_EQ(memberOrder(body), memberOrder(QByteArray(json))) << lb;
        EXPECT_TRUE(server.requests.last().startsWith(QStringLiteral("POST /cxk?token=")));
        // mid(5) cuts off "POST " and leaves the path with its query. The subject must be FDIRID.
        EXPECT_EQ(tokenSubject(server.requests.last().mid(5)), QStringLiteral("dir>>>1"));
        const auto& headers = server.requestHeaders.last();
        // Header values are compared exactly, down to the closing semicolon; the recorded names
        // are looked up in lower case.
        EXPECT_EQ(headers.value("content-type"), QByteArray("application/json; charset=utf-8;"));
        EXPECT_EQ(headers.value("accept-charset"), QByteArray("utf-8"));
        EXPECT_EQ(headers.value("accept-encoding"), QByteArray("65001"));
        EXPECT_EQ(headers.value("accept-language"), QByteArray("zh-CN"));
    }
    // "[]" is a success: one header row per category, no message.
    EXPECT_EQ(sql(QStringLiteral("select LB from CXK_JBXX order by ID")).join(QLatin1Char(',')),
              QStringLiteral("0,1,2,3,9"));
    EXPECT_TRUE(prompter->messages().isEmpty()) << prompter->messages().join(QLatin1Char('\n')).toStdString();
}

TEST_F(CreditTest, AttachmentAddressRequestBodyAndToken)
{
    // The record has fj but no fjxx, which is what makes the library ask the attachment service.
    // "fj>>>?" encodes to Zmo+Pj4/, so this token carries both a "+" and a "/".
    answer("/cxk", ok({QJsonObject{{QStringLiteral("id"), QStringLiteral("r1")}, {QStringLiteral("fj"), QStringLiteral("fj>>>?")}}}));
    answer("/fj", ok({}));
    // The slash belongs to the path because the file names below are simply appended to it.
    const QString prog = dir.file(QStringLiteral("prog")) + QLatin1Char('/');
    QDir().mkpath(prog);
    ASSERT_TRUE(suite::test::writeFile(prog + QStringLiteral("log4me.ini"), "[log4me]\npath=logs\nlevel=info\n"));
    {
        // The session lives in its own block so that it has ended before the log files are read.
        log4me::Log4meSession log(prog);
        lib.cxk_download();
    }
    QByteArray logged;
    // Joins every file in the folder, so the checks do not depend on how the log file is named.
    for (const QFileInfo& f : QDir(prog + QStringLiteral("logs")).entryInfoList(QDir::Files))
        logged += suite::test::readFile(f.filePath());
    // The addresses are logged, the token never.
    EXPECT_TRUE(logged.contains("cxk_url:" + server.url(QStringLiteral("/cxk")).toUtf8() + "\r\n")) << logged.constData();
    EXPECT_TRUE(logged.contains("cxk_bz:"));
    EXPECT_TRUE(logged.contains("cxk_hqxzdz_url:" + server.url(QStringLiteral("/fj")).toUtf8()));
    // Looks for the parameter's name, so a logged query string from either request would be caught
    // whatever its value.
    EXPECT_FALSE(logged.contains("token"));
    // Has to be an assertion, since the lines below index the second request.
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_EQ(server.requestBodies[1], QByteArray(R"({"fj":"fj>>>?"})"));
    EXPECT_TRUE(server.requests[1].startsWith(QStringLiteral("POST /fj?token=")));
    // The attachment token is made for the fj value, whereas a record request's token is made for
    // FDIRID.
    EXPECT_EQ(tokenSubject(server.requests[1].mid(5)), QStringLiteral("fj>>>?"));
}

TEST_F(CreditTest, FailedRecordRequestsWriteNothing)
{
    struct Case {
        const char* name;
        QByteArray body;
        int status;
        int delayMs;
        bool trusted;
        QString address;       // empty: the server's /cxk
        bool reachesServer;
        // Rows that leave this out expect the general message; the refused addresses at the end
        // name their own cause.
        QString says = QStringLiteral("请到Dunmere市公共资源交易平台维护主题库信息后再进行同步！");
    };
    const int port = server.serverPort();
    const QString here;   // the server's /cxk
    const QString http = QStringLiteral("http://127.0.0.1:%1/cxk").arg(port);
    const QString stranger = QStringLiteral("https://localhost:%1/cxk").arg(port);
    // A valid answer, so in the rows using it the status, delay, trust or address is the one thing
    // wrong.
    const QByteArray records = R"({"state":"1","data":[{"id":"x"}]})";
    const Case cases[] = {
        {"no data", R"({"state":"1"})", 200, 0, true, here, true},
        {"data null", R"({"state":"1","data":null})", 200, 0, true, here, true},
        {"data an object", R"({"state":"1","data":{"id":"x"}})", 200, 0, true, here, true},
        {"state 0", R"({"state":"0","data":[{"id":"x"}]})", 200, 0, true, here, true},
        {"status 404", records, 404, 0, true, here, true},
        {"answer too late", records, 200, 1200, true, here, true},
        {"untrusted certificate", records, 200, 0, false, here, false},
        // An address that may not be asked is named as the cause.
        {"http address", records, 200, 0, true, http, false, QStringLiteral("诚信库地址不是https地址，不能进行诚信库内容同步！")},
        {"host not allowed", records, 200, 0, true, stranger, false,
         QStringLiteral("诚信库地址（localhost）不是交易平台的地址，不能进行诚信库内容同步！")},
        {"no address", records, 200, 0, true, QStringLiteral(" "), false,
         QStringLiteral("招标文件未给出诚信库地址，不能进行诚信库内容同步！")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer("/cxk", c.body, c.status, c.delayMs);
        trust(c.trusted);
        // Requests and messages are cleared for each row, so neither check can be met by leftovers
        // from the row before.
        server.requests.clear();
        prompter->clear();
        // A new directory id makes each row a scope of its own.
        lib.FDIRID = QStringLiteral("case-%1").arg(++n);
        // Empty stands for the server's own address here, which is why the "no address" row passes
        // a single blank instead.
        lib.FCXKURL = c.address.isEmpty() ? server.url(QStringLiteral("/cxk")) : c.address;
        lib.cxk_download();
        EXPECT_FALSE(lib.gCxkSynced);
        EXPECT_EQ(prompter->messages(), QStringList{c.says});
        EXPECT_EQ(lib.lastFailure(), c.says);
        // Asks just whether a request arrived, not how many, as the library may try more than
        // once. With the untrusted certificate the handshake fails, so no HTTP request reaches the
        // server.
        EXPECT_EQ(!server.requests.isEmpty(), c.reachesServer);
    }
    // With no platform address set, that is the cause the user reads.
    settings().writeString(QStringLiteral("Software/Orlinde/Platform"), QStringLiteral("PlatformUrl"), {});
    prompter->clear();
    // Runs after the table, since the rows above need the platform address that has just been
    // emptied.
    lib.FDIRID = QStringLiteral("no platform");
    lib.FCXKURL = server.url(QStringLiteral("/cxk"));
    lib.cxk_download();
    EXPECT_EQ(prompter->messages(), QStringList{QStringLiteral("未设置交易平台地址，不能进行诚信库内容同步！")});
    // Counted once after all the failures: neither a header row nor a record may be left by any of
    // them. The tables themselves must exist for a 0 to be printed.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from CXK_JBXX")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(sql(QStringLiteral("select count(*) from CXK_ZZXX")), QStringList{QStringLiteral("0")});
}

} // namespace
