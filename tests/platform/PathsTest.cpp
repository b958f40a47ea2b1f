#include "platform/Paths.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

TEST(Paths, JoinPathPutsOneSlash)
{
    struct Case { const char* dir; const char* rel; const char* want; };
    const Case cases[] = {
        {"/a", "b", "/a/b"},
        {"/a/", "b", "/a/b"},
        {"/a/", "/b/c", "/a/b/c"},
        {"", "b", "b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::joinPath(QString::fromUtf8(c.dir), QString::fromUtf8(c.rel)),
                  QString::fromUtf8(c.want)) << c.dir << " + " << c.rel;
}

TEST(Paths, FoldersEndWithSlash)
{
    EXPECT_TRUE(platform::tempDir().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(platform::runtimeDir().endsWith(QLatin1Char('/')));
    platform::setProgramDir(QStringLiteral("/opt/x"));
    EXPECT_EQ(platform::programDir(), QStringLiteral("/opt/x/"));
    platform::setProgramDir({});
}

// The legacy code page of the peers must be available to every module.
TEST(Paths, GbkCodecIsAvailable)
{
    QStringDecoder dec("GBK");
    ASSERT_TRUE(dec.isValid());
    const QString s = dec.decode(QByteArray("\xC4\xE3\xBA\xC3", 4));
    EXPECT_EQ(s, QString::fromUtf8("你好"));
}
