/*
 * Checks the ini reader and writer from raw bytes to lookups and back to bytes. The parsing cases
 * feed text through setBytes, so no disk is involved; the writing and refusal cases go through
 * load and save in a scratch folder. Lookups ignore case and return the caller's default when
 * nothing matches, while edits must leave unrelated lines and the encoding alone. The last test
 * covers what load turns down and how a refusal differs from a missing file.
 */
#include "common/IniFile.h"
#include "common/log4me.h"

#include "tests/support/TestSupport.h"

#include "tests/support/SpecialFiles.h"

#include <QStringEncoder>

namespace {
// GBK has no value in Qt's converter enum, so the encoder is looked up by name and depends on the
// Qt build offering that codec.
QByteArray gbk(const QString& text)
{
    QStringEncoder enc("GBK");
    // encode returns a lazy proxy; the QByteArray return type makes the conversion run here, while
    // enc is still alive.
    return enc.encode(text);
}
} // namespace

TEST(IniFile, ReadsAsTheProfileFunctionsDo)
{
    common::IniFile ini;
    ini.setBytes("; comment line\r\n"
                 "orphan=before any section\r\n"
                 "[AppSet]\r\n"
                 "  PDFMAXYM =  6000  \r\n"
                 "URL_AutoUpdate=http://h/a.svc?x=1,2;y=\"3\"\r\n"
                 "App_Caption=\"  quoted  \"\r\n"
                 "Single='one'\r\n"
                 "Half=\"open\r\n"
                 "Dup=first\r\n"
                 "Dup=second\r\n"
                 "novalue\r\n"
                 "[pz]\r\n"
                 "Empty=\r\n"
                 "Eq=a=b\r\n");
    // A want of "<default>" means the lookup must fail and hand back the caller's default.
    struct Case { const char* section; const char* key; const char* want; };
    // Key and value are split at the first '=', so Eq=a=b gives "a=b", and blanks around both are
    // trimmed before quotes are looked at: that is why "  quoted  " keeps its inner blanks. A
    // quote without its partner stays in the value. For a repeated key the first line wins. A line
    // before any section belongs to no named section, and a line without '=' is not a key.
    const Case cases[] = {
        {"AppSet", "PDFMAXYM", "6000"},
        {"appset", "pdfmaxym", "6000"},                      // names ignore case
        {"AppSet", "URL_AutoUpdate", "http://h/a.svc?x=1,2;y=\"3\""},
        {"AppSet", "App_Caption", "  quoted  "},             // one pair of quotes removed
        {"AppSet", "Single", "one"},
        {"AppSet", "Half", "\"open"},
        {"AppSet", "Dup", "first"},
        {"PZ", "Empty", ""},
        {"PZ", "Eq", "a=b"},
        {"AppSet", "orphan", "<default>"},
        {"AppSet", "novalue", "<default>"},
        {"Missing", "PDFMAXYM", "<default>"},
    };
    // The default is a text that no input line holds, so an empty value (Empty=) can be told from
    // a key that is absent.
    for (const Case& c : cases)
        EXPECT_EQ(ini.readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                 QStringLiteral("<default>")),
                  QString::fromUtf8(c.want)) << c.section << "/" << c.key;
    // A key with an empty value still counts as present.
    EXPECT_TRUE(ini.hasKey(QStringLiteral("pz"), QStringLiteral("EMPTY")));
    // The key exists, but under AppSet; a lookup must not cross sections.
    EXPECT_FALSE(ini.hasKey(QStringLiteral("PZ"), QStringLiteral("PDFMAXYM")));
    // Names keep the file's spelling and order, and the orphan line adds no unnamed section.
    EXPECT_EQ(ini.sectionNames(), (QStringList{QStringLiteral("AppSet"), QStringLiteral("pz")}));
}

TEST(IniFile, EncodingIsFoundFromTheBytes)
{
    // ASCII text has the same bytes in GBK and UTF-8, so only a caption like this one lets the two
    // be told apart.
    const QString caption = QStringLiteral("投标文件制作系统（测试）");
    const QByteArray body = QByteArray("[AppSet]\r\nApp_Caption=");
    // Qt writes no byte order mark unless asked, and the encoder emits it only at the start of its
    // output, so the whole file must go through one encode call.
    QStringEncoder le(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    struct Case { const char* name; QByteArray bytes; common::IniFile::Encoding enc; };
    const Case cases[] = {
        {"GBK", body + gbk(caption) + "\r\n", common::IniFile::Encoding::Gbk},
        {"UTF-8 BOM", "\xEF\xBB\xBF" + body + caption.toUtf8() + "\r\n", common::IniFile::Encoding::Utf8Bom},
        {"UTF-8", body + caption.toUtf8() + "\r\n", common::IniFile::Encoding::Utf8},
        {"UTF-16LE BOM", le.encode(QString::fromLatin1(body) + caption + QStringLiteral("\r\n")),
         common::IniFile::Encoding::Utf16LE},
    };
    for (const Case& c : cases) {
        common::IniFile ini;
        ini.setBytes(c.bytes);
        // This also shows that the mark is dropped: left in the text, it would stand in front of
        // [AppSet] and spoil the section line.
        EXPECT_EQ(ini.readString(QStringLiteral("AppSet"), QStringLiteral("App_Caption")), caption) << c.name;
        EXPECT_EQ(ini.encoding(), c.enc) << c.name;
        // Saving keeps the encoding, byte for byte when nothing changed.
        EXPECT_EQ(ini.toBytes(), c.bytes) << c.name;
    }
}

TEST(IniFile, WritingKeepsOtherLinesAndReadsBack)
{
    suite::test::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("x.ini"));
    // The start file is pure ASCII, so it gives no hint of an encoding; the Chinese value added
    // below must then come out as GBK.
    ASSERT_TRUE(suite::test::writeFile(path, "; keep me\r\n[A]\r\nk=1\r\n\r\n[B]\r\nz=9\r\n"));
    common::IniFile ini;
    ASSERT_TRUE(ini.load(path));
    // The names differ in case from the file's, yet the existing line is changed and keeps its own
    // spelling: k=2, not K=2.
    ini.writeString(QStringLiteral("a"), QStringLiteral("K"), QStringLiteral("2"));          // in place
    // The new line goes after the last key of A and before the blank line that separates B.
    // Reading strips one pair of quotes, so a value that is itself quoted needs a second pair.
    ini.writeString(QStringLiteral("A"), QStringLiteral("new"), QStringLiteral("\"q\""));    // appended to A
    // Without added quotes the outer blanks would be trimmed on the next read.
    ini.writeString(QStringLiteral("C"), QStringLiteral("c"), QStringLiteral(" padded "));   // new section
    ini.writeString(QStringLiteral("C"), QStringLiteral("zh"), QStringLiteral("投标"));
    ASSERT_TRUE(ini.save(path));
    EXPECT_EQ(suite::test::readFile(path),
              QByteArray("; keep me\r\n[A]\r\nk=2\r\nnew=\"\"q\"\"\r\n\r\n[B]\r\nz=9\r\n[C]\r\nc=\" padded \"\r\nzh=")
                  + gbk(QStringLiteral("投标")) + "\r\n");
    // A fresh object reads the file, so the values come from disk and not from what ini still
    // holds in memory.
    common::IniFile back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.readString(QStringLiteral("A"), QStringLiteral("new")), QStringLiteral("\"q\""));
    EXPECT_EQ(back.readString(QStringLiteral("C"), QStringLiteral("c")), QStringLiteral(" padded "));
    EXPECT_EQ(back.readString(QStringLiteral("C"), QStringLiteral("zh")), QStringLiteral("投标"));

    // A value GBK cannot hold moves the file to UTF-8 rather than losing it.
    back.writeString(QStringLiteral("C"), QStringLiteral("emoji"), QStringLiteral("😀"));
    ASSERT_TRUE(back.save(path));
    common::IniFile again;
    ASSERT_TRUE(again.load(path));
    EXPECT_EQ(again.encoding(), common::IniFile::Encoding::Utf8Bom);
    EXPECT_EQ(again.readString(QStringLiteral("C"), QStringLiteral("emoji")), QStringLiteral("😀"));
    // The older Chinese value was stored as GBK and must be converted along with the rest of the
    // file.
    EXPECT_EQ(again.readString(QStringLiteral("C"), QStringLiteral("zh")), QStringLiteral("投标"));

    // A save that cannot happen reports it.
    EXPECT_FALSE(again.save(dir.file(QStringLiteral("no/such/folder/x.ini"))));
    EXPECT_FALSE(common::IniFile().load(dir.file(QStringLiteral("missing.ini"))));
}

TEST(IniFile, OnlySmallRegularFilesAreRead)
{
    // Declared before the logger, so the folder outlives the log session that writes into it.
    suite::test::ScratchDir dir;
    // Refusals are logged to the program folder's error log: the test's own.
    log4me::Log4meSession logger(dir.path());
    const QString errLog = dir.file(QStringLiteral("log4me_err.log"));
    using namespace suite::test;
    for (const Special s : kSpecials) {
        SCOPED_TRACE(specialName(s));
        // Each kind gets its own file name; the error log grows over the loop, and the path is
        // what ties a log line to this pass.
        const QString path = dir.file(QStringLiteral("special-%1.ini").arg(int(s)));
        ASSERT_TRUE(makeSpecial(s, path, "[AppSet]\r\nPDFMAXYM=5000\r\n"));
        common::IniFile ini;
        {
            // The inner block limits the watchdog to the load, the one call that could block or
            // read without end.
            HangWatchdog watchdog;
            EXPECT_FALSE(ini.load(path));
        }
        // A refused load leaves an empty object plus a reason, so lookups give the caller's 8000
        // and not the 5000 in the prepared bytes.
        EXPECT_FALSE(ini.errorString().isEmpty());
        EXPECT_TRUE(ini.sectionNames().isEmpty());
        EXPECT_EQ(ini.readString(QStringLiteral("AppSet"), QStringLiteral("PDFMAXYM"),
                                 QStringLiteral("8000")),
                  QStringLiteral("8000"));
        // The reason is in the error log, with the file's name.
        const QString logged = QString::fromLocal8Bit(suite::test::readFile(errLog));
        EXPECT_TRUE(logged.contains(path + QStringLiteral("\" not read")))
            << logged.toStdString();
        EXPECT_TRUE(logged.contains(ini.errorString())) << logged.toStdString();
    }

    // Exactly the limit is still a settings file; a missing one is no error.
    const QString atLimit = dir.file(QStringLiteral("limit.ini"));
    // The final semicolon opens a comment line, so the padding that follows cannot disturb the one
    // key.
    QByteArray bytes = "[AppSet]\r\nPDFMAXYM=5000\r\n;";
    // The header is 26 bytes, so kMaxFileSize - 26 filler bytes bring the file to the limit
    // exactly.
    bytes.append(common::IniFile::kMaxFileSize - bytes.size(), 'x');
    ASSERT_TRUE(suite::test::writeFile(atLimit, bytes));
    common::IniFile ini;
    EXPECT_TRUE(ini.load(atLimit));
    EXPECT_EQ(ini.readString(QStringLiteral("AppSet"), QStringLiteral("PDFMAXYM")), QStringLiteral("5000"));
    // Load returns false for a missing file as well, so errorString and the log are what separate
    // it from a refusal: both must stay untouched. The same object is reused, so an old error text
    // would show here.
    const QByteArray before = suite::test::readFile(errLog);
    EXPECT_FALSE(ini.load(dir.file(QStringLiteral("missing.ini"))));
    EXPECT_TRUE(ini.errorString().isEmpty());
    EXPECT_EQ(suite::test::readFile(errLog), before);
}
