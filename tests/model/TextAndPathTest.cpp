// Helpers every document user leans on: stored paths, entity escaping and
// numbers written with "." whatever the locale.

#include "model/StoredPath.h"
#include "model/XmlText.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>

using namespace xmlbind;

TEST(StoredPath, Cases)
{
    suite::test::ScratchDir dir;
    const QString root = dir.path();
    QDir(root).mkpath("resources/tb");
    struct Row {
        const char* stored;
        const char* expected;   // relative to root; nullptr: refused
    } rows[] = {
        {"resources\\tb\\A.pdf", "resources/tb/A.pdf"},
        {"resources/tb/A.pdf", "resources/tb/A.pdf"},
        {"resources\\tb/./B.doc", "resources/tb/B.doc"},
        {"resources//tb\\\\C", "resources/tb/C"},
        {"文件\\投标.pdf", "文件/投标.pdf"},
        {"a..b/c", "a..b/c"},
        {"..\\evil.txt", nullptr},
        {"resources/../../evil", nullptr},
        {"resources/tb/..", nullptr},
        {"/etc/passwd", nullptr},
        {"\\\\server\\share\\x", nullptr},
        {"C:\\Windows\\x", nullptr},
        {"c:evil", nullptr},
        {"", nullptr},
        {".", nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.stored);
        const QString got = resolveStoredPath(root, QString::fromUtf8(r.stored));
        if (r.expected)
            EXPECT_EQ(got, QDir(root).absolutePath() + "/" + QString::fromUtf8(r.expected));
        else
            EXPECT_TRUE(got.isEmpty()) << got.toStdString();
    }
    // A link inside the root that points outside does not lead out.
    ASSERT_TRUE(QFile::link("/tmp", root + "/out"));
    EXPECT_TRUE(resolveStoredPath(root, "out/x").isEmpty());
    EXPECT_TRUE(resolveStoredPath(root, QString("a") + QChar(0) + "b").isEmpty());
}

// One resolver kept for a whole walk answers as a fresh resolution would,
// links anywhere on the path included, and says which results are files.
TEST(StoredPath, RootKeptForAWalk)
{
    suite::test::ScratchDir dir;
    suite::test::ScratchDir outside;
    const QString root = dir.path();
    QDir(root).mkpath("a/b");
    QDir(outside.path()).mkpath("d");
    auto touch = [](const QString& f) {
        QFile out(f);
        return out.open(QIODevice::WriteOnly) && out.write("x") == 1;
    };
    ASSERT_TRUE(touch(root + "/a/b/f.pdf"));
    ASSERT_TRUE(touch(root + "/a/plain"));
    ASSERT_TRUE(touch(outside.path() + "/d/secret"));
    ASSERT_TRUE(QFile::link(outside.path() + "/d", root + "/a/out"));           // folder link out
    ASSERT_TRUE(QFile::link(outside.path() + "/d/secret", root + "/a/s.pdf"));  // file link out
    ASSERT_TRUE(QFile::link(root + "/a/b", root + "/in"));                      // folder link in
    ASSERT_TRUE(QFile::link(root + "/a/b/f.pdf", root + "/a/g.pdf"));           // file link in
    ASSERT_TRUE(QFile::link(root + "/nowhere", root + "/a/dangling"));
    struct Row {
        const char* stored;
        bool inside;
        bool file;
    } rows[] = {
        {"a\\b\\f.pdf", true, true},   {"a/b/f.pdf", true, true},       {"a/b", true, false},
        {"a/b/none.pdf", true, false}, {"x/y/z.pdf", true, false},      {"a/plain/under", true, false},
        {"a/out/secret", false, false}, {"a/out", false, false},        {"a/s.pdf", false, false},
        {"in/f.pdf", true, true},      {"a/g.pdf", true, true},         {"a/dangling", true, false},
        {"a/dangling/x", true, false}, {"../a/b/f.pdf", false, false},  {"a/out/secret", false, false},
    };
    const StoredPathRoot walk(root);
    // Twice over: the second round answers from what the first learnt.
    for (int round = 0; round < 2; ++round) {
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(r.stored) + " round " + std::to_string(round));
            bool isFile = !r.file;
            const QString got = walk.resolve(QString::fromUtf8(r.stored), &isFile);
            EXPECT_EQ(got, resolveStoredPath(root, QString::fromUtf8(r.stored)));
            EXPECT_EQ(!got.isEmpty(), r.inside);
            EXPECT_EQ(isFile, r.file);
        }
    }
    // A folder swapped for a link out is caught by a fresh resolver.
    ASSERT_TRUE(QDir(root + "/x").removeRecursively() || !QFileInfo::exists(root + "/x"));
    ASSERT_TRUE(QFile::link(outside.path() + "/d", root + "/x"));
    EXPECT_TRUE(StoredPathRoot(root).resolve("x/secret").isEmpty());
    EXPECT_TRUE(StoredPathRoot(QString()).resolve("a/b/f.pdf").isEmpty());
}

TEST(XmlText, EscapeAndUnescapeAreExactInverses)
{
    const QString samples[] = {"", "plain", "&lt;", "&amp;lt;", "<>&'\"", "&AMP;", "&#60;", "&", "&am", "a&b;c",
                               "价格 &gt; 100"};
    for (const QString& s : samples) {
        SCOPED_TRACE(s.toStdString());
        EXPECT_EQ(unescapeEntities(escapeEntities(s)), s);
    }
    EXPECT_EQ(escapeEntities("a<b&'\">"), "a&lt;b&amp;&apos;&quot;&gt;");
    EXPECT_EQ(unescapeEntities("&amp;lt;"), "&lt;");           // one pass only
    EXPECT_EQ(unescapeEntities("&LT;&lt;"), "&LT;<");          // case-sensitive
}

// Bytes that may go into a document as they are: the same answer as
// checking the decoded text, and no for anything that is not UTF-8.
TEST(XmlText, CleanUtf8IsWhatTheCheckOfTheTextAccepts)
{
    struct Case {
        QByteArray bytes;
        bool clean;
    };
    const Case cases[] = {
        {"", true},
        {"plain\t\n\r text", true},
        {"平整场地 m\xC2\xB2", true},
        {"\xF0\x9F\x98\x80", true},                 // outside the BMP
        {"a\x01b", false},                           // a control
        {"\x7F", true},                              // DEL may stand in XML 1.0
        {"\xEF\xBF\xBE", false},                   // U+FFFE
        {"\xEF\xBF\xBD", true},                    // U+FFFD
        {"\xED\xA0\x80", false},                   // an encoded surrogate
        {"\xC0\xAF", false},                        // overlong
        {"\xE5\xB9", false},                        // cut short
        {"\xB9", false},                             // a lone continuation byte
        {"\xF8\x88\x80\x80\x80", false},         // five bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EXPECT_EQ(isCleanXmlUtf8(c.bytes), c.clean);
        if (c.bytes.isValidUtf8()) {
            EXPECT_EQ(isValidXmlText(QString::fromUtf8(c.bytes)), c.clean);
        }
    }
}

TEST(XmlText, NumbersUseAPointInAnyLocale)
{
    QLocale::setDefault(QLocale(QLocale::German));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    struct Row {
        double value;
        const char* general;
        const char* mask;
    } rows[] = {
        {1200, "1200", "1200"},
        {0.123456, "0.123456", "0.12346"},
        {-1, "-1", "-1"},
        {1234.5, "1234.5", "1234.5"},
        {0.125, "0.125", "0.125"},
        {2.000004, "2.000004", "2"},
        {0.000005, "0.000005", "0.00001"},
        {-0.000001, "-0.000001", "0"},
        {9.999996, "9.999996", "10"},
        {0, "0", "0"},
        {100000, "100000", "100000"},
        {20000000, "20000000", "20000000"},
        {999999999999999, "999999999999999", "999999999999999"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.general);
        EXPECT_EQ(formatNumber(r.value), r.general);
        EXPECT_EQ(formatDecimals(r.value), r.mask);
        double back = 0;
        ASSERT_TRUE(parseNumber(formatNumber(r.value), &back));
        EXPECT_EQ(back, r.value);
    }
    EXPECT_EQ(formatDecimals(0.1235, 3), "0.124");
    double v = 0;
    EXPECT_FALSE(parseNumber("1,5", &v));
    EXPECT_FALSE(parseNumber("", &v));
    EXPECT_FALSE(parseNumber("nan", &v));
    EXPECT_TRUE(parseNumber(" 2.5 ", &v));
    EXPECT_EQ(v, 2.5);
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}

// Plain digits whatever the size: whole numbers in full, the rest rounded
// to the 15 significant digits a double carries.
TEST(XmlText, NumbersNeverTakeAnExponent)
{
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const struct {
        double value;
        const char* text;
    } rows[] = {
        {0, "0"},
        {-0.0, "0"},
        {1e-7, "0.0000001"},
        {-1e-7, "-0.0000001"},
        {0.1 + 0.2, "0.3"},
        {100000, "100000"},
        {-100000, "-100000"},
        {20000000, "20000000"},
        {123456789012.35, "123456789012.35"},
        {-123456789012.35, "-123456789012.35"},
        {1e20, "100000000000000000000"},
        {12345678901234568.0, "12345678901234568"},
        {1.5e-20, "0.000000000000000000015"},
        {2.0000000000000004, "2"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        const QString text = formatNumber(r.value);
        EXPECT_EQ(text, QString::fromLatin1(r.text));
        double back = 0;
        ASSERT_TRUE(parseNumber(text, &back));
        EXPECT_EQ(formatNumber(back), text);
    }
    std::setlocale(LC_NUMERIC, "C");
}
