/*
 * Checks how ZAVSet.ini and the user's settings store together become the globals the program runs
 * with. Each test works in its own scratch folder: it writes the ini, fills the store where
 * needed, then calls LoadIniGlobals, which reads the file into a TvelIniOptions and derives the
 * globals from it. No file, an empty file and a bad value lead to different results, and the
 * tables pin those down. The last tests cover files that cannot be read and saving the options
 * back.
 */
#include "bid/velZAVAppSet.h"

#include "common/IniFile.h"
#include "common/log4me.h"
#include "platform/SettingsStore.h"

#include "tests/support/SpecialFiles.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>

namespace {
// Used to build an ini whose caption is in GBK; the encoder is found by name, as Qt's enum has no
// entry for it.
QByteArray gbk(const QString& text)
{
    QStringEncoder enc("GBK");
    return enc.encode(text);
}

const QString kCallback18999 = QStringLiteral("http://localhost:18999/CAShare/CallBackWCQZ");

// A program folder and a settings store of the test's own.
class ZAVSet : public ::testing::Test {
protected:
    suite::test::ScratchDir scratch;
    // Initialised from scratch, so it must stay declared after it. The trailing slash lets file
    // names be appended directly.
    QString dir = scratch.path() + QStringLiteral("/");

    // The override must be in place before anything asks for the current user's store; otherwise a
    // test would read and write the real settings of whoever runs it.
    void SetUp() override
    {
        platform::SettingsStore::overrideCurrentUserPath(dir + QStringLiteral("registry.ini"));
    }
    // The override outlives the fixture object, so it is cleared here to keep later tests off a
    // path in this scratch folder.
    void TearDown() override { platform::SettingsStore::overrideCurrentUserPath({}); }
    // Stores the two values from which mode 2 builds its update address. They live in the user's
    // store, not in ZAVSet.ini.
    void setDescriptor(const QString& base, const QString& id)
    {
        auto& s = platform::SettingsStore::currentUser();
        s.writeString(QStringLiteral("Software/Orlinde/Platform"), QStringLiteral("UpdateServiceUrl"), base);
        s.writeString(QStringLiteral("Software/Orlinde/Platform"), QStringLiteral("UpdateDescriptorId"), id);
    }
    // A null pointer means that no file is written; it does not remove one left by an earlier call
    // in the same test. The options object is local, so callers that need to look at it call
    // LoadIniGlobals themselves.
    TvelIniGlobals load(const QByteArray* ini)
    {
        if (ini) {
            // EXPECT rather than ASSERT, because ASSERT needs a function returning void.
            EXPECT_TRUE(suite::test::writeFile(dir + QStringLiteral("ZAVSet.ini"), *ini));
        }
        TvelIniOptions options;
        return LoadIniGlobals(dir, options);
    }
};
} // namespace

TEST_F(ZAVSet, NoFileLeavesTheGlobalsEmpty)
{
    const TvelIniGlobals g = load(nullptr);
    // With no file the page limit is 10000, not the 8000 that an empty file gives, and the port
    // stays empty instead of becoming 18999. The per-key defaults apply only once a file has been
    // read.
    EXPECT_EQ(g.gPdfMaxPages, 10000);
    EXPECT_EQ(g.gUpdateUrl, QString());
    EXPECT_EQ(g.gAppCaption, QString());
    EXPECT_EQ(g.gAppGovern, QString());
    EXPECT_EQ(g.gZzhlCallbackPort, QString());
    EXPECT_EQ(g.gZzhlCallbackUrl, QString());
}

TEST_F(ZAVSet, ValuesBecomeGlobals)
{
    // Set for all rows, so that where no update address comes out, the mode is the reason and not
    // a missing descriptor. The base ends in a slash and the id holds a blank to test how they are
    // joined.
    setDescriptor(QStringLiteral("https://platform.example/"), QStringLiteral("desc 7"));
    // The callback URL has no column because it is derived from the port and checked against it in
    // the loop.
    struct Case {
        const char* name;
        QByteArray ini;
        int pages;
        const char* updateUrl;
        const char* govern;
        const char* port;
    };
    // Mode 1 takes URL_AutoUpdate as it stands. Mode 2 ignores it and joins base, path and escaped
    // id: "desc 7" becomes desc%207, with no doubled slash. Mode -1 or no mode gives no address. A
    // port is parsed and written back as a number, so 019001 becomes 19001; text, zero, negatives
    // and anything above 65535 fall back to 18999. An absent App_Govern gives GongYong, but one
    // present and empty stays empty.
    const Case cases[] = {
        {"empty file", "", 8000, "", "GongYong", "18999"},
        {"page limit", "[AppSet]\nPDFMAXYM=6000\n", 6000, "", "GongYong", "18999"},
        // A bad page limit costs only the page limit.
        {"page limit abc", "[AppSet]\nPDFMAXYM=abc\nApp_Govern=ZhuJian\n", 10000, "", "ZhuJian", "18999"},
        {"mode 1", "[AppSet]\nAutoUpdate_Mode=1\nURL_AutoUpdate=http://own/up.xml?a=1,2\n", 8000,
         "http://own/up.xml?a=1,2", "GongYong", "18999"},
        {"mode 2", "[AppSet]\nAutoUpdate_Mode=2\nURL_AutoUpdate=http://own/up.xml\n", 8000,
         "https://platform.example/ywpt/download.svc?id=desc%207", "GongYong", "18999"},
        {"mode -1", "[AppSet]\nAutoUpdate_Mode=-1\nURL_AutoUpdate=http://own/up.xml\n", 8000, "",
         "GongYong", "18999"},
        {"govern trimmed", "[AppSet]\nApp_Govern=\"  JiaoTong  \"\n", 8000, "", "JiaoTong", "18999"},
        {"govern empty", "[AppSet]\nApp_Govern=\n", 8000, "", "", "18999"},
        {"port", "[PZ]\nca_zzhl_callbackRequestPort=019001\n", 8000, "", "GongYong", "19001"},
        {"port abc", "[PZ]\nca_zzhl_callbackRequestPort=abc\n", 8000, "", "GongYong", "18999"},
        {"port empty", "[PZ]\nca_zzhl_callbackRequestPort=\n", 8000, "", "GongYong", "18999"},
        {"port 0", "[PZ]\nca_zzhl_callbackRequestPort=0\n", 8000, "", "GongYong", "18999"},
        {"port negative", "[PZ]\nca_zzhl_callbackRequestPort=-80\n", 8000, "", "GongYong", "18999"},
        {"port 65535", "[PZ]\nca_zzhl_callbackRequestPort=65535\n", 8000, "", "GongYong", "65535"},
        {"port 65536", "[PZ]\nca_zzhl_callbackRequestPort=65536\n", 8000, "", "GongYong", "18999"},
    };
    // Each pass overwrites ZAVSet.ini in full, so no key carries over from the row before.
    for (const Case& c : cases) {
        const TvelIniGlobals g = load(&c.ini);
        EXPECT_EQ(g.gPdfMaxPages, c.pages) << c.name;
        EXPECT_EQ(g.gUpdateUrl, QString::fromUtf8(c.updateUrl)) << c.name;
        EXPECT_EQ(g.gAppGovern, QString::fromUtf8(c.govern)) << c.name;
        EXPECT_EQ(g.gZzhlCallbackPort, QString::fromUtf8(c.port)) << c.name;
        EXPECT_EQ(g.gZzhlCallbackUrl, QStringLiteral("http://localhost:%1/CAShare/CallBackWCQZ")
                                          .arg(QString::fromUtf8(c.port))) << c.name;
    }
}

TEST_F(ZAVSet, PlatformDescriptorNeedsItsSetting)
{
    // Without the platform's address there is nothing to check against.
    const QByteArray ini = "[AppSet]\nAutoUpdate_Mode=2\nURL_AutoUpdate=http://own/up.xml\n";
    // With the descriptor unset, mode 2 yields an empty address; it does not fall back to
    // URL_AutoUpdate.
    EXPECT_EQ(load(&ini).gUpdateUrl, QString());
    // This base has no closing slash, so one must be added before ywpt. The '&' in the id must
    // become %26, or it would start a second query parameter.
    setDescriptor(QStringLiteral("https://p.example/base"), QStringLiteral("A&B"));
    EXPECT_EQ(load(&ini).gUpdateUrl, QStringLiteral("https://p.example/base/ywpt/download.svc?id=A%26B"));
}

TEST_F(ZAVSet, GbkFileWithEveryKey)
{
    // The caption is GBK and the lines end in CRLF, so this run also covers decoding on the way
    // into the globals.
    const QByteArray ini = "[AppSet]\r\n"
                           "PDFMAXYM=9000\r\n"
                           "AutoUpdate_Mode=1\r\n"
                           "URL_AutoUpdate=http://up.example/list.xml\r\n"
                           "App_Caption=" + gbk(QStringLiteral("某市投标文件制作系统")) + "\r\n"
                           "QZ_XA_QYMSZ= 1 \r\n"
                           "App_Govern=ShuiLi\r\n"
                           "[PZ]\r\n"
                           "ca_zzhl_callbackRequestPort=18888\r\n"
                           "ca_zzhl_tradingSystemCode=TS01\r\n"
                           "ca_zzhl_serviceUrl=https://ca.example/svc\r\n"
                           "ca_zzhl_clientId=client-1\r\n"
                           "ca_zzhl_clientSecret=s3cr3t-client\r\n"
                           "ca_zzhl_signatureSecret=s3cr3t-sign\r\n"
                           "ca_zzhl_getJmQrcode=https://ca.example/qr\r\n"
                           "ca_zzhl_getJmQrzt=https://ca.example/qrzt\r\n";
    // The logger's own settings must exist before log4meStart; path=logs puts its output in the
    // folder searched below.
    ASSERT_TRUE(suite::test::writeFile(dir + QStringLiteral("log4me.ini"), "[log4me]\npath=logs\n"));
    // Start and stop enclose the load, so the log files hold what was written while the settings
    // were read.
    log4me::log4meStart(dir);
    TvelIniOptions options;
    ASSERT_TRUE(suite::test::writeFile(dir + QStringLiteral("ZAVSet.ini"), ini));
    const TvelIniGlobals g = LoadIniGlobals(dir, options);
    log4me::log4meStop();

    // The decoded caption must be found in the options object as well as in the globals derived
    // from it.
    EXPECT_EQ(options.AppSetApp_Caption(), QStringLiteral("某市投标文件制作系统"));
    EXPECT_EQ(g.gAppCaption, QStringLiteral("某市投标文件制作系统"));
    EXPECT_EQ(g.gPdfMaxPages, 9000);
    EXPECT_EQ(g.gAutoUpdateMode, QStringLiteral("1"));
    EXPECT_EQ(g.gUpdateUrl, QStringLiteral("http://up.example/list.xml"));
    // The file has blanks around the 1, and the global must hold the bare digit.
    EXPECT_EQ(g.gQzXaQymsz, QStringLiteral("1"));
    EXPECT_EQ(g.gAppGovern, QStringLiteral("ShuiLi"));
    EXPECT_EQ(g.gZzhlCallbackUrl, QStringLiteral("http://localhost:18888/CAShare/CallBackWCQZ"));
    EXPECT_EQ(g.gZzhlConfig.tradingSystemCode, QStringLiteral("TS01"));
    EXPECT_EQ(g.gZzhlConfig.serviceUrl, QStringLiteral("https://ca.example/svc"));
    EXPECT_EQ(g.gZzhlConfig.clientId, QStringLiteral("client-1"));
    EXPECT_EQ(g.gZzhlConfig.clientSecret, QStringLiteral("s3cr3t-client"));
    EXPECT_EQ(g.gZzhlConfig.signatureSecret, QStringLiteral("s3cr3t-sign"));
    EXPECT_EQ(g.gZzhlConfig.getJmQrcode, QStringLiteral("https://ca.example/qr"));
    EXPECT_EQ(g.gZzhlConfig.getJmQrzt, QStringLiteral("https://ca.example/qrzt"));

    // The governing word is logged; the secrets never are.
    QByteArray logs;
    // Every file in the folder is joined into one text, so a secret would be found whichever log
    // it went to.
    for (const QString& f : QDir(dir + QStringLiteral("logs")).entryList(QDir::Files))
        logs += suite::test::readFile(dir + QStringLiteral("logs/") + f);
    EXPECT_TRUE(logs.contains("[info ]App_Govern:ShuiLi\r\n")) << logs.toStdString();
    // Both secret values in the ini share this beginning, so one search covers them.
    EXPECT_FALSE(logs.contains("s3cr3t"));
}

// For each of the two secrets the user's store is asked first and the file second, independently
// of each other.
TEST_F(ZAVSet, CloudSecretsComeFromTheUsersOwnSettingsFirst)
{
    const QByteArray ini = "[PZ]\nca_zzhl_clientId=client-1\nca_zzhl_clientSecret=file-client\n"
                           "ca_zzhl_signatureSecret=file-sign\n";
    auto& store = platform::SettingsStore::currentUser();
    const QString key = QString::fromLatin1(kZzhlSecretsKey);
    // An empty userClient or userSign stands for a value the user has not set; client and sign are
    // what must come out.
    struct Row {
        const char* name;
        const QByteArray* file;          // ZAVSet.ini, or none
        const char* userClient;          // the user's values ("" = none)
        const char* userSign;
        const char* client;
        const char* sign;
    } rows[] = {
        {"file only", &ini, "", "", "file-client", "file-sign"},
        {"user overrides", &ini, "own-client", "own-sign", "own-client", "own-sign"},
        {"user for one", &ini, "", "own-sign", "file-client", "own-sign"},
        {"no file", nullptr, "own-client", "own-sign", "own-client", "own-sign"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The store lasts across rows, so both values are written every time, empty ones included,
        // to wipe out the previous row's.
        store.writeString(key, QStringLiteral("ca_zzhl_clientSecret"), QString::fromUtf8(r.userClient));
        store.writeString(key, QStringLiteral("ca_zzhl_signatureSecret"), QString::fromUtf8(r.userSign));
        // Load writes a file only when given one, so the "no file" row would otherwise find the
        // ini of the row before it.
        QFile::remove(dir + QStringLiteral("ZAVSet.ini"));
        const TvelIniGlobals g = load(r.file);
        EXPECT_EQ(g.gZzhlConfig.clientSecret, QString::fromUtf8(r.client));
        EXPECT_EQ(g.gZzhlConfig.signatureSecret, QString::fromUtf8(r.sign));
        // Without a file there is no client id to compare, though the secrets still arrive from
        // the store.
        if (r.file) {
            EXPECT_EQ(g.gZzhlConfig.clientId, QStringLiteral("client-1"));   // not a secret: the file's
        }
    }
    // The store that holds them is the user's alone.
    EXPECT_EQ(QFileInfo(store.filePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST_F(ZAVSet, UnreadableFileFallsBackToTheDefaults)
{
    using namespace suite::test;
    const QString path = dir + QStringLiteral("ZAVSet.ini");
    // Both values differ from every default, so a load that did read these bytes would show in the
    // checks below.
    const QByteArray ini = "[AppSet]\r\nPDFMAXYM=5000\r\n[PZ]\r\nca_zzhl_callbackRequestPort=18001\r\n";
    log4me::Log4meSession logger(dir);
    for (const Special s : kSpecials) {
        SCOPED_TRACE(specialName(s));
        ASSERT_TRUE(makeSpecial(s, path, ini));
        // Declared outside the inner block so that the results can be checked after the watchdog
        // has ended.
        TvelIniGlobals g;
        {
            HangWatchdog watchdog;
            TvelIniOptions options;
            g = LoadIniGlobals(dir, options);
            // Saving over it is refused too: the thing stays as it was.
            options.setAppSetPDFMAXYM(QStringLiteral("1"));
            // The option was changed first, so there is something to save, and the refusal must
            // come from what sits at the path.
            EXPECT_FALSE(options.SaveToFile(path));
        }
        // The outcome matches having no file at all: 10000 pages and no callback URL, not the 8000
        // and port 18999 of an empty file.
        EXPECT_EQ(g.gPdfMaxPages, 10000);
        EXPECT_EQ(g.gZzhlCallbackUrl, QString());
        const QFileInfo after(path);
        // The path must still hold the same kind of thing, which shows that the refused save did
        // not replace it with a regular file.
        EXPECT_EQ(after.isDir(), s == Special::Folder);
        EXPECT_EQ(after.isSymLink(), s == Special::DevZeroLink);
        EXPECT_TRUE(QString::fromLocal8Bit(readFile(dir + QStringLiteral("log4me_err.log")))
                        .contains(path + QStringLiteral("\" not read")));
        // Every kind uses the same path, so it has to be free before the next pass. unlink removes
        // a link itself and not its target, but it fails on a folder, and then removeRecursively
        // takes over.
        ASSERT_TRUE(::unlink(QFile::encodeName(path).constData()) == 0
                    || QDir(path).removeRecursively());
    }
}

TEST_F(ZAVSet, OptionsSaveAndLoadBack)
{
    const QString path = dir + QStringLiteral("ZAVSet.ini");
    // The comment line and the key Other are unknown to the options class and must survive its
    // save.
    ASSERT_TRUE(suite::test::writeFile(path, "; installer notes\r\n[AppSet]\r\nPDFMAXYM=5000\r\nOther=kept\r\n"));
    TvelIniOptions out;
    ASSERT_TRUE(out.LoadFromFile(path));
    EXPECT_EQ(out.AppSetPDFMAXYM(), QStringLiteral("5000"));
    // The key is not in the file, so the getter gives its default.
    EXPECT_EQ(out.AppSetApp_Govern(), QStringLiteral("GongYong"));
    // The text ends with a quote but does not begin with one, so a reader that strips only
    // matching pairs must keep it whole.
    out.setAppSetApp_Caption(QStringLiteral("标题, with \"quotes\""));
    out.setPZca_zzhl_callbackRequestPort(QStringLiteral("18001"));
    ASSERT_TRUE(out.SaveToFile(path));

    TvelIniOptions in;
    ASSERT_TRUE(in.LoadFromFile(path));
    EXPECT_EQ(in.AppSetApp_Caption(), QStringLiteral("标题, with \"quotes\""));
    EXPECT_EQ(in.PZca_zzhl_callbackRequestPort(), QStringLiteral("18001"));
    EXPECT_EQ(in.AppSetPDFMAXYM(), QStringLiteral("5000"));
    // Other has to be read through IniFile because it is not one of the options.
    common::IniFile raw;
    ASSERT_TRUE(raw.load(path));
    EXPECT_EQ(raw.readString(QStringLiteral("AppSet"), QStringLiteral("Other")), QStringLiteral("kept"));
    EXPECT_TRUE(suite::test::readFile(path).startsWith("; installer notes\r\n"));

    // No ini object: nothing happens.
    in.LoadSettings(nullptr);
    // The values of the last load stay; they are not reset to defaults.
    EXPECT_EQ(in.AppSetPDFMAXYM(), QStringLiteral("5000"));
}
