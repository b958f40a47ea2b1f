// The software token (PIN through the prompter, CMS checked by openssl) and
// the component registry that creates controls and components by class id.

#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "platform/seal/ComponentRegistry.h"
#include "platform/seal/SoftwareToken.h"
#include "tests/seal/SealFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

using namespace suite::test;
using platform::ComponentKind;
using platform::ComponentRegistry;
using platform::SoftwareToken;
using Status = platform::SoftwareToken::Status;

namespace {

class TokenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveTool(QStringLiteral("openssl")))
            SUITE_MISSING_PIECE("outside tool not installed: openssl");
    }
    QString token(const QString& name, const TokenRecipe& recipe = {})
    {
        const QString folder = dir.file(name + QStringLiteral("/token"));
        QString why;
        EXPECT_TRUE(makeToken(folder, recipe, &why)) << why.toStdString();
        return folder;
    }
    ScratchDir dir;
};

} // namespace

TEST_F(TokenTest, SignsDetachedCmsThatOpensslVerifies)
{
    for (const char* keyType : {"rsa", "ec"}) {
        SCOPED_TRACE(keyType);
        TokenRecipe recipe;
        recipe.keyType = QString::fromLatin1(keyType);
        const QString folder = token(recipe.keyType, recipe);
        platform::ScriptedPrompter prompter;
        prompter.queueSecret(recipe.pin);
        SoftwareToken t;
        QString error;
        ASSERT_EQ(t.open(folder, true, prompter, &error), Status::Ok) << error.toStdString();
        ASSERT_EQ(prompter.shown().size(), 1u);
        EXPECT_EQ(prompter.shown()[0].kind, QStringLiteral("secret"));
        EXPECT_EQ(t.commonName(), recipe.commonName);
        EXPECT_TRUE(t.subject().contains(QStringLiteral("CN=") + recipe.commonName)) << t.subject().toStdString();
        EXPECT_FALSE(t.sealPicture().isNull());

        const QByteArray data = "bytes of a bid PDF\n";
        const QByteArray cms = t.signData(data, &error);
        ASSERT_FALSE(cms.isEmpty()) << error.toStdString();
        writeFile(dir.file(QStringLiteral("data")), data);
        writeFile(dir.file(QStringLiteral("other")), data + "!");
        writeFile(dir.file(QStringLiteral("sig.der")), cms);
        const QString cert = dir.file(recipe.keyType + QStringLiteral("/cert.pem"));
        auto verify = [&](const QString& content) {
            return runTool(QStringLiteral("openssl"),
                           {QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"),
                            QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"),
                            dir.file(QStringLiteral("sig.der")), QStringLiteral("-content"), content,
                            QStringLiteral("-CAfile"), cert, QStringLiteral("-purpose"), QStringLiteral("any"),
                            QStringLiteral("-out"), QStringLiteral("/dev/null")});
        };
        const ToolResult good = verify(dir.file(QStringLiteral("data")));
        EXPECT_EQ(good.exitCode, 0) << good.err.toStdString();
        EXPECT_NE(verify(dir.file(QStringLiteral("other"))).exitCode, 0);
        const ToolResult printed = runTool(QStringLiteral("openssl"),
                                           {QStringLiteral("cms"), QStringLiteral("-cmsout"), QStringLiteral("-print"),
                                            QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"),
                                            dir.file(QStringLiteral("sig.der"))});
        for (const char* part : {"sha256", "messageDigest", "signingTime", "contentType", "eContent: <ABSENT>"})
            EXPECT_TRUE(printed.out.contains(part)) << part;
        t.close();
        EXPECT_FALSE(t.isOpen());
        EXPECT_TRUE(t.signData(data).isEmpty());
    }
}

TEST_F(TokenTest, PinQuestionAndKeysItRefuses)
{
    const QString folder = token(QStringLiteral("rsa"));
    SoftwareToken t;
    platform::ScriptedPrompter prompter;
    QString error;
    prompter.queueSecret(QStringLiteral("0000"));
    EXPECT_EQ(t.open(folder, true, prompter, &error), Status::WrongPin);
    EXPECT_FALSE(t.isOpen());
    EXPECT_EQ(error, QStringLiteral("证书口令错误，签章未完成。"));
    EXPECT_EQ(t.open(folder, true, prompter, &error), Status::Cancelled);   // nothing queued
    EXPECT_FALSE(t.isOpen());

    TokenRecipe sm2;
    sm2.keyType = QStringLiteral("sm2");
    const QString sm2Folder = dir.file(QStringLiteral("sm2/token"));
    if (!makeToken(sm2Folder, sm2))
        SUITE_MISSING_PIECE("openssl here makes no SM2 certificate");
    EXPECT_EQ(t.openWithPin(sm2Folder, true, sm2.pin.toUtf8(), &error), Status::UnsupportedKey);
    EXPECT_TRUE(error.contains(QStringLiteral("SM2")));
    EXPECT_FALSE(t.isOpen());
}

TEST_F(TokenTest, InspectsFoldersWithoutThePin)
{
    const QString good = token(QStringLiteral("good"));
    const QString twoFiles = token(QStringLiteral("two"));
    QFile::copy(twoFiles + QStringLiteral("/token.p12"), twoFiles + QStringLiteral("/second.pfx"));
    const QString damaged = token(QStringLiteral("damaged"));
    writeFile(damaged + QStringLiteral("/token.p12"), readFile(damaged + QStringLiteral("/token.p12")).left(200));
    TokenRecipe noPicture;
    noPicture.picture = false;
    const QString bare = token(QStringLiteral("bare"), noPicture);
    const QString badPicture = token(QStringLiteral("badpicture"));
    writeFile(badPicture + QStringLiteral("/seal.png"), "not a picture");
    QDir().mkpath(dir.file(QStringLiteral("empty")));

    struct Case { QString folder; bool needPicture; Status expected; };
    const Case cases[] = {
        {good, true, Status::Ok},
        {bare, false, Status::Ok},
        {bare, true, Status::NoPicture},
        {badPicture, true, Status::DamagedPicture},
        {damaged, false, Status::DamagedPkcs12},
        {twoFiles, false, Status::SeveralPkcs12},
        {dir.file(QStringLiteral("empty")), false, Status::NoPkcs12},
        {dir.file(QStringLiteral("missing")), false, Status::NoFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        QString error;
        EXPECT_EQ(SoftwareToken::inspect(c.folder, c.needPicture, &error), c.expected);
        EXPECT_EQ(error.isEmpty(), c.expected == Status::Ok);
    }
}

TEST_F(TokenTest, RegistryCreatesWhatIsRegisteredWithAUsableToken)
{
    TokenRecipe noPicture;
    noPicture.picture = false;
    const QString seal = token(QStringLiteral("seal"));
    const QString signOnly = token(QStringLiteral("sign"), noPicture);
    const QString damaged = token(QStringLiteral("damaged"));
    writeFile(damaged + QStringLiteral("/token.p12"), "garbage");

    platform::SettingsStore store(dir.file(QStringLiteral("registry.ini")));
    ComponentRegistry registry(store);
    namespace id = platform::classid;
    registry.registerComponent(QString::fromLatin1(id::HWThrPostil), ComponentKind::SealControl, seal);
    registry.registerComponent(QString::fromLatin1(id::SZPdfReader).toLower(), ComponentKind::SealControl, signOnly);
    registry.registerComponent(QString::fromLatin1(id::TZPDFViewer), ComponentKind::SealControl, damaged);
    registry.registerComponent(QString::fromLatin1(id::HncaCtrl), ComponentKind::SignComponent, signOnly);
    registry.registerComponent(QString::fromLatin1(id::XdPdfSigner), ComponentKind::SealControl, seal);
    registry.registerComponent(QString::fromLatin1(id::SZCAPdfSignCtrl), ComponentKind::SealControl, seal);
    registry.registerComponent(QString::fromLatin1(id::XTXApp), ComponentKind::SignComponent,
                               dir.file(QStringLiteral("nowhere")));
    // Installed keys: several folders; those that hold a usable token serve.
    registry.registerComponent(QString::fromLatin1(id::NetONEXMainX), ComponentKind::SignComponent,
                               QStringList{seal, signOnly});
    registry.registerComponent(QString::fromLatin1(id::SzcaUKeyEngines), ComponentKind::SignComponent,
                               QStringList{signOnly, damaged});
    registry.registerComponent(QString::fromLatin1(id::SzcaX509Reader), ComponentKind::HelperObject, QString());
    store.writeString(ComponentRegistry::keyPath(QString::fromLatin1(id::BJCADovIvod)), QStringLiteral("Kind"),
                      QStringLiteral("widget"));
    store.writeString(ComponentRegistry::keyPath(QString::fromLatin1(id::BJCADovIvod)), QStringLiteral("TokenFolder"),
                      seal);

    struct Case { const char* classId; bool created; };
    const Case cases[] = {
        {id::HWThrPostil, true},
        {id::SZPdfReader, false},            // a seal control needs the picture
        {id::TZPDFViewer, false},            // damaged PKCS#12
        {id::HncaCtrl, true},                // a component needs no picture
        {id::XdPdfSigner, true},
        {id::CACtrlCom, false},              // not registered
        {id::PDFReader, false},
        {id::SZCAPKIA, false},
        {id::SZCAPdfSignCtrl, true},         // one class id for two authorities
        {id::XTXApp, false},                 // folder missing
        {id::BJCADovIvod, false},            // unknown kind
        {id::CertificateCollectionX, false},
        {id::NetONEXMainX, true},
        {id::SzcaUKeyEngines, true},         // one of its two folders is damaged
        {id::SzcaX509Reader, true},          // a helper object needs no folder
        {id::SzcaPKCrypto, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classId);
        QString error;
        std::unique_ptr<platform::Component> component = registry.create(QString::fromLatin1(c.classId), &error);
        EXPECT_EQ(component != nullptr, c.created) << error.toStdString();
        EXPECT_EQ(error.isEmpty(), c.created);
        EXPECT_EQ(registry.canCreate(QString::fromLatin1(c.classId).toLower()), c.created);
    }
    EXPECT_EQ(registry.create(QString::fromLatin1(id::HWThrPostil))->tokenFolder(), seal);
    EXPECT_EQ(registry.create(QString::fromLatin1(id::NetONEXMainX))->tokenFolders(), (QStringList{seal, signOnly}));
    EXPECT_EQ(registry.create(QString::fromLatin1(id::SzcaUKeyEngines))->tokenFolders(), QStringList{signOnly});
    EXPECT_EQ(registry.lookup(QString::fromLatin1(id::SzcaUKeyEngines))->tokenFolders, (QStringList{signOnly, damaged}));
    // Registered again with one folder, the second is gone.
    registry.registerComponent(QString::fromLatin1(id::NetONEXMainX), ComponentKind::SignComponent, signOnly);
    EXPECT_EQ(registry.lookup(QString::fromLatin1(id::NetONEXMainX))->tokenFolders, QStringList{signOnly});
    EXPECT_TRUE(store.valueExists(QStringLiteral("Software\\Classes\\CLSID\\{3169242F-6D36-417A-9C26-39213B4E3F60}"),
                                  QStringLiteral("TokenFolder")));
}

// Keys registered by hand in the file, one line a key: every folder is read,
// in the order of its number. ";" starts a comment in the file, so an
// unquoted list keeps only its first folder; a quoted one keeps them all.
TEST_F(TokenTest, KeysWrittenByHandOneALine)
{
    const QString a = token(QStringLiteral("a"));
    const QString b = token(QStringLiteral("b"));
    const QString c = token(QStringLiteral("c"));
    const QString file = dir.file(QStringLiteral("registry.ini"));
    const QString general = QStringLiteral("Classes\\CLSID\\%7BEC336339-69E2-411A-8DE3-7FF7798F8307%7D\\");
    const QString province = QStringLiteral("Classes\\CLSID\\%7BSZCA_CRYPTO.UKEYENGINES.1%7D\\");
    const QString seal = QStringLiteral("Classes\\CLSID\\%7B8537D1E8-73B4-4060-8AC5-8817E3344C8E%7D\\");
    writeFile(file, (QStringLiteral("[Software]\n") + general + QStringLiteral("Kind=sign\n") + general
                     + QStringLiteral("TokenFolder3=") + c + QLatin1Char('\n') + general + QStringLiteral("TokenFolder=") + a
                     + QLatin1Char('\n') + general + QStringLiteral("TokenFolder2=") + b + QLatin1Char('\n') + province
                     + QStringLiteral("Kind=sign\n") + province + QStringLiteral("TokenFolder=") + a + QLatin1Char(';') + b
                     + QLatin1Char('\n') + seal + QStringLiteral("Kind=seal\n") + seal + QStringLiteral("TokenFolder=\"") + a
                     + QLatin1Char(';') + b + QStringLiteral("\"\n"))
                        .toUtf8());
    platform::SettingsStore store(file);
    ComponentRegistry registry(store);
    namespace id = platform::classid;
    EXPECT_EQ(registry.create(QString::fromLatin1(id::NetONEXMainX))->tokenFolders(), (QStringList{a, b, c}));
    EXPECT_EQ(registry.create(QString::fromLatin1(id::SzcaUKeyEngines))->tokenFolders(), QStringList{a});
    EXPECT_EQ(registry.create(QString::fromLatin1(id::TZPDFViewer))->tokenFolders(), (QStringList{a, b}));
}

// An enveloped-data message that openssl made for the token's certificate
// opens to its content; one for another certificate, or no envelope at all,
// opens to nothing.
TEST_F(TokenTest, OpensEnvelopesForItsOwnCertificate)
{
    const QString mine = token(QStringLiteral("mine"));
    const QString other = token(QStringLiteral("other"));
    const QByteArray content = "MEIxQUIzQzRENUU2RjcwODE5MkEzQjRDNUQ2RTdGOTA=";
    writeFile(dir.file(QStringLiteral("content")), content);
    auto envelopeFor = [&](const QString& cert, const QString& out) {
        const ToolResult r = runTool(QStringLiteral("openssl"),
                                     {QStringLiteral("cms"), QStringLiteral("-encrypt"), QStringLiteral("-binary"),
                                      QStringLiteral("-des3"), QStringLiteral("-outform"), QStringLiteral("DER"),
                                      QStringLiteral("-in"), dir.file(QStringLiteral("content")),
                                      QStringLiteral("-out"), out, cert});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return readFile(out);
    };
    const QByteArray forMine = envelopeFor(dir.file(QStringLiteral("mine/cert.pem")), dir.file(QStringLiteral("m.der")));
    const QByteArray forOther = envelopeFor(dir.file(QStringLiteral("other/cert.pem")), dir.file(QStringLiteral("o.der")));
    SoftwareToken t;
    QString error;
    EXPECT_TRUE(t.decryptEnvelope(forMine, &error).isEmpty());   // not open yet
    ASSERT_EQ(t.openWithPin(mine, false, TokenRecipe().pin.toUtf8(), &error), Status::Ok) << error.toStdString();
    EXPECT_EQ(t.decryptEnvelope(forMine, &error), content) << error.toStdString();
    error.clear();
    EXPECT_TRUE(t.decryptEnvelope(forOther, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(t.decryptEnvelope(QByteArray("not an envelope"), &error).isEmpty());
    Q_UNUSED(other);
}
