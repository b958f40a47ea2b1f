// Synchronising a scope into the store, checked with sqlite3.

#include "CreditSupport.h"

#include <QEventLoop>
#include <QTimer>

using namespace credittest;

namespace {

// Builds one record as the platform would send it. Members are inserted after the id, so an "id"
// in more would replace the first argument.
QJsonObject record(const char* id, std::initializer_list<std::pair<const char*, QJsonValue>> more = {})
{
    QJsonObject o{{QStringLiteral("id"), QString::fromLatin1(id)}};
    for (const auto& [k, v] : more)
        o.insert(QString::fromLatin1(k), v);
    return o;
}

// Builds an attachment list: "p1" gets the file name p1.png and an address ending in p1. Repeated
// ids are kept, which lets a test send duplicates.
QJsonArray pictures(std::initializer_list<const char*> ids)
{
    QJsonArray list;
    for (const char* id : ids)
        list.append(QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)},
                                {QStringLiteral("fjmc"), QString::fromLatin1(id) + QStringLiteral(".png")},
                                {QStringLiteral("downloadUrl"), QStringLiteral("https://127.0.0.1/") + QString::fromLatin1(id)}});
    return list;
}

TEST_F(CreditTest, StoresRecordsAndAttachmentsOfOneScope)
{
    lib.FLB = QStringLiteral("1");
    // Record a has both fj and fjxx, with p1 listed twice; a second a repeats its id; b has fj
    // alone; c has the word null in both members.
    answer("/cxk", ok({record("a", {{"zzmc", QStringLiteral(" 一级资质 ")}, {"sxrq", QStringLiteral("20230115")},
                                    {"fj", QStringLiteral("FA")}, {"fjxx", pictures({"p1", "p2", "p1"})}}),
                       record("a", {{"zzmc", QStringLiteral("again")}}),
                       record("b", {{"zzmc", QStringLiteral("NULL")}, {"fj", QStringLiteral("FB")}}),
                       record("c", {{"fj", QStringLiteral("null")}, {"fjxx", QStringLiteral("NULL")}})}));
    answer("/fj", ok(pictures({"q1"})));
    lib.cxk_download();
    EXPECT_TRUE(prompter->messages().isEmpty()) << prompter->messages().join(QLatin1Char('\n')).toStdString();

    // SXH is the position in the answer, not a count of stored rows: the repeated a is dropped but
    // still uses up 2, so b gets 3 and c gets 4. Blanks around ZZMC are trimmed and "NULL" is
    // stored as empty.
    EXPECT_EQ(sql(QStringLiteral("select LB, BID, MLID, UGUID, SXH, JID, ZZMC, SXRQ, FJ, XZBZ from CXK_ZZXX order by ID")),
              (QStringList{QStringLiteral("1|pkg-1|dir-1|0cc175b9c0f1b6a831c399e269772661|1|a|一级资质|20230115|FA|0"),
                           QStringLiteral("1|pkg-1|dir-1|0cc175b9c0f1b6a831c399e269772661|3|b|||FB|0"),
                           QStringLiteral("1|pkg-1|dir-1|0cc175b9c0f1b6a831c399e269772661|4|c||||0")}));
    // fjxx wins over fj; an attachment id is stored once per record; "null"
    // asks nothing.
    EXPECT_EQ(sql(QStringLiteral("select LB, MLID, SXH, JID, FJID, FJMC, XZDZ, SFXZ, FJ from CXK_FJ order by ID")),
              (QStringList{QStringLiteral("1|dir-1|1|a|p1|p1.png|https://127.0.0.1/p1|0|FA"),
                           QStringLiteral("1|dir-1|2|a|p2|p2.png|https://127.0.0.1/p2|0|FA"),
                           QStringLiteral("1|dir-1|1|b|q1|q1.png|https://127.0.0.1/q1|0|FB")}));
    // Two requests in total: one for the records and one for b's attachments. Nothing is asked for
    // a, whose list came with the record.
    EXPECT_EQ(server.requestBodies.count(QByteArray(R"({"fj":"FB"})")), 1);
    EXPECT_EQ(server.requests.size(), 2);
    // The header row keeps the address as configured, without a token; the last column prints 1
    // because NR is NULL.
    EXPECT_EQ(sql(QStringLiteral("select LB, BID, MLID, GURL, UGUID, NR is null from CXK_JBXX")),
              QStringList{QStringLiteral("1|pkg-1|dir-1|%1|0cc175b9c0f1b6a831c399e269772661|1").arg(lib.FCXKURL)});

    // A filled scope is not asked for again ...
    lib.cxk_download();
    EXPECT_EQ(server.requests.size(), 2);
    // ... until it is emptied: then it is fetched whole, with a second header row.
    lib.cxk_cxtb_scsj();
    EXPECT_EQ(sql(QStringLiteral("select count(*) from CXK_ZZXX")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(sql(QStringLiteral("select count(*) from CXK_FJ")), QStringList{QStringLiteral("0")});
    lib.cxk_download();
    // Emptying removed records and attachments but left the first header row, so the second fetch
    // brings the count to two.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from CXK_JBXX")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(sql(QStringLiteral("select count(*) from CXK_ZZXX")), QStringList{QStringLiteral("3")});
}

TEST_F(CreditTest, FailedAttachmentRequestLeavesTheScopeEmpty)
{
    // Record a comes complete and b fails after it, so anything already stored for a would show up
    // in the counts below.
    answer("/cxk", ok({record("a", {{"fjxx", pictures({"p1"})}}), record("b", {{"fj", QStringLiteral("FB")}})}));
    answer("/fj", "gone", 404);
    lib.cxk_download();
    EXPECT_EQ(prompter->messages(), QStringList{QStringLiteral("请到Dunmere市公共资源交易平台维护主题库信息后再进行同步！")});
    // One failed attachment request must leave no header, record or attachment row behind for the
    // scope.
    for (const char* table : {"CXK_JBXX", "CXK_ZZXX", "CXK_FJ"})
        EXPECT_EQ(sql(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))), QStringList{QStringLiteral("0")})
            << table;
    // Without an attachment service configured the request cannot succeed.
    settings().writeString(QStringLiteral("Software/Orlinde/Platform"), QStringLiteral("CreditAttachmentUrl"), {});
    server.requests.clear();
    prompter->clear();
    lib.cxk_download();
    EXPECT_EQ(prompter->messages().size(), 1);
    // Just the record request went out; without a service address there is nowhere to send the
    // attachment request.
    EXPECT_EQ(server.requests.size(), 1);
}

TEST_F(CreditTest, RefusesBadInputsBeforeAsking)
{
    lib.FLB = QStringLiteral("7");
    lib.cxk_download();
    // A valid category again, so the second message can come just from the supplier's name and
    // code, both now empty.
    lib.FLB = QStringLiteral("0");
    lib.FZTMC.clear();
    lib.FGYSBH.clear();
    lib.cxk_download();
    EXPECT_EQ(prompter->messages(), (QStringList{QStringLiteral("不支持的内容类别，不能进行诚信库内容同步！"),
                                                 QStringLiteral("供应商名称和组织机构代码为空，不能进行诚信库内容同步！")}));
    // Refused inputs are shown under the error caption, unlike the locked store's message in
    // CxkStoreTest.cpp.
    EXPECT_EQ(prompter->shown().front().caption, QStringLiteral("错误"));
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(CreditTest, LateAnswersNeverReachALaterSynchronisation)
{
    // The first answer comes after the wait ended; a second synchronisation
    // started meanwhile returns at once.
    lib.schedule.passes = 5;
    // Five passes of 100 ms end the wait after about 0.5 s, while the answer comes after 1 s. The
    // long response time-out keeps the request itself from being given up earlier.
    lib.timeouts.responseMs = 5000;
    answer("/cxk", ok({record("late")}), 200, 1000);
    bool nestedReturned = false;
    // Fires while the call below is still waiting, which works because that wait processes events.
    // The nested call has to return without a message or a request of its own.
    QTimer::singleShot(100, [&] {
        lib.cxk_download();
        nestedReturned = true;
    });
    lib.cxk_download();
    EXPECT_TRUE(nestedReturned);
    // One message and one request, both from the outer call.
    EXPECT_EQ(prompter->messages().size(), 1);
    EXPECT_EQ(server.requests.size(), 1);

    answer("/cxk", ok({record("fresh")}), 200, 0);
    // Sixteen passes of 100 ms give the next call its 1.6 s wait back.
    lib.schedule.passes = 16;
    QEventLoop pause;
    // The outer call ended after about 0.5 s, so this pause runs to about 1.7 s and the late
    // answer falls due within it, when no synchronisation is waiting.
    QTimer::singleShot(1200, &pause, &QEventLoop::quit);
    pause.exec();
    lib.cxk_download();
    // The late record must be missing from the store; the same scope then takes the new answer
    // alone.
    EXPECT_EQ(sql(QStringLiteral("select JID from CXK_ZZXX")), QStringList{QStringLiteral("fresh")});
}

} // namespace
