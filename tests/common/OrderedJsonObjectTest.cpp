// The order-keeping JSON object of the scoring-link files.
#include "common/OrderedJsonObject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

TEST(OrderedJsonObject, KeepsFileOrderAndMovesAChangedMemberLast)
{
    const auto o = OrderedJsonObject::parse(R"( {"z":"1", "a":"2" ,"m":{"y":1,"b":[1,"x"]},"n":null,"t":true,"d":-1.5e2} )");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->keys(), (QStringList{"z", "a", "m", "n", "t", "d"}));
    EXPECT_EQ(o->value("d").toDouble(), -150.0);
    EXPECT_TRUE(o->value("n").isNull());
    EXPECT_TRUE(o->value("gone").isUndefined());
    // The edits go to a copy. Giving "z" a new value takes it from first place to last and
    // removing "t" closes the gap, so z,a,m,n,t,d becomes a,m,n,d,z.
    OrderedJsonObject c = *o;
    c.insert("z", QJsonValue(QStringLiteral("3")));
    c.remove("t");
    EXPECT_EQ(c.keys(), (QStringList{"a", "m", "n", "d", "z"}));
    // Only the top level keeps its order. The inner object comes out sorted by name, as
    // QJsonObject does it, so "y","b" in the input is written as "b","y". The number -1.5e2 is
    // written as -150.
    EXPECT_EQ(c.toJson(), QByteArray(R"({"a":"2","m":{"b":[1,"x"],"y":1},"n":null,"d":-150,"z":"3"})"));
}

TEST(OrderedJsonObject, TextsRoundTrip)
{
    // Escapes, quotes, braces inside strings, non-ASCII and the surrogate pair.
    const QByteArray text = R"({"k\"1":"a}b{\"c\\","中文":"投标文件5;暗标“2”","e":"\u0001\t\ud83d\ude00"})";
    const auto o = OrderedJsonObject::parse(text);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->keys(), (QStringList{QStringLiteral("k\"1"), QStringLiteral("中文"), QStringLiteral("e")}));
    EXPECT_EQ(o->value(QStringLiteral("k\"1")).toString(), QStringLiteral("a}b{\"c\\"));
    const auto again = OrderedJsonObject::parse(o->toJson());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->members(), o->members());
    // Qt's own parser reads the output too, so a mistake shared by parse and toJson would still
    // show.
    EXPECT_EQ(QJsonDocument::fromJson(o->toJson()).object().value(QStringLiteral("中文")).toString(),
              QStringLiteral("投标文件5;暗标“2”"));
    EXPECT_FALSE(o->toJson().startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(o->toJson().contains("投标文件5"));   // UTF-8, not escaped
}

TEST(OrderedJsonObject, DuplicateNameKeepsFirstPlaceLastValue)
{
    // Unlike insert, which moves a changed member last, a name repeated in the parsed text stays
    // where it first stood and takes the later value.
    const auto o = OrderedJsonObject::parse(R"({"a":"1","b":"2","a":"3"})");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->keys(), (QStringList{"a", "b"}));
    EXPECT_EQ(o->value("a").toString(), QStringLiteral("3"));
}

TEST(OrderedJsonObject, RefusesWhatIsNotOneObject)
{
    // Text after the closing brace, a trailing comma, an unquoted name or a leading byte order
    // mark makes parse return no value, not a partial object.
    for (const char* bad : {"", "[]", "[1,2]", "\"x\"", "{", "{\"a\"}", "{\"a\":}", "{\"a\":1,}", "{a:1}",
                            "{\"a\":1}x", "{\"a\":1 2}", "{\"a\":[1,}", "{\"a\":\"x}", "{\"a\":tru}",
                            "{\"a\":1}{}", "\xEF\xBB\xBF{}"})
        EXPECT_FALSE(OrderedJsonObject::parse(bad).has_value()) << bad;
    const auto empty = OrderedJsonObject::parse(" {\r\n} ");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(empty->toJson(), QByteArray("{}"));
}
