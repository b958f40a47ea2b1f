/*
 * Builds a set of keys, self-signed certificates and PKCS#12 token folders by running openssl, and
 * registers such folders as signing components. Each step returns an empty string or an error
 * text, and make() keeps the first error in the set. caPki() builds the set on first use and
 * shares it for the rest of the program, so a caller has to look at error before using the paths.
 * registerKeys and unregisterKeys work on settings that outlast a single test and belong together
 * as a pair.
 */
#include "tests/export/CaFixtures.h"

#include "platform/SettingsStore.h"
#include "platform/seal/ComponentRegistry.h"
#include "tests/support/CertificateBody.h"

#include <QDir>

using namespace suite::test;

namespace catest {

namespace {

ToolResult openssl(const QStringList& args)
{
    return runTool(QStringLiteral("openssl"), args);
}

// An empty string means success, which lets make() collect results in lists. Otherwise the text
// names the step and adds what openssl wrote to its error stream.
QString check(const ToolResult& r, const QString& what)
{
    return r.exitCode == 0 ? QString() : what + QStringLiteral(": ") + QString::fromLocal8Bit(r.err);
}

// Any kind other than "rsa" or "sm2" falls through to an EC key on prime256v1, so a mistyped kind
// gives no error.
QString makeKey(const QString& path, const QString& kind)
{
    QStringList args{"genpkey", "-out", path};
    if (kind == "rsa")
        args << "-algorithm" << "RSA" << "-pkeyopt" << "rsa_keygen_bits:2048";
    else if (kind == "sm2")
        args << "-algorithm" << "EC" << "-pkeyopt" << "ec_paramgen_curve:SM2";
    else
        args << "-algorithm" << "EC" << "-pkeyopt" << "ec_paramgen_curve:prime256v1";
    return check(openssl(args), "key " + path);
}

// The certificate is self-signed and valid for 30 days. With /dev/null as configuration, the
// machine's own openssl settings add no extensions, so the certificate has the ones listed here
// plus openssl's own defaults. An SM2 key is paired with the SM3 digest.
QString makeCert(const QString& key, const QString& cert, const QString& subject, const QStringList& exts,
                 bool sm2 = false)
{
    QStringList args{"req", "-x509", "-new", "-key", key, "-subj", subject, "-days", "30", "-config", "/dev/null",
                     "-addext", "subjectKeyIdentifier=hash", "-out", cert};
    for (const QString& e : exts)
        args << "-addext" << e;
    if (sm2)
        args << "-sm3";
    return check(openssl(args), "certificate " + cert);
}

// Certificates kept readable without the PIN, as a key shows them.
QString makeToken(const QString& folder, const QString& key, const QString& cert)
{
    QDir().mkpath(folder);
    // With -certpbe NONE the certificate is stored unencrypted, while the private key stays
    // protected by kPin.
    return check(openssl({"pkcs12", "-export", "-inkey", key, "-in", cert, "-out", folder + "/token.p12",
                          "-certpbe", "NONE", "-passout", "pass:" + kPin}),
                 "token " + folder);
}

std::unique_ptr<CaPki> make()
{
    auto p = std::make_unique<CaPki>();
    const auto f = [&](const char* name) { return p->dir.file(QString::fromLatin1(name)); };
    p->alice = f("alice");
    p->bob = f("bob");
    p->split = f("split");
    p->sm2 = f("sm2");
    p->encOnly = f("enconly");
    p->aliceKey = f("alice.key");
    p->aliceCert = f("alice.pem");
    p->splitEncKey = f("split-enc.key");
    p->splitEncCert = f("split-enc.pem");
    p->sm2Key = f("sm2.key");
    p->sm2Cert = f("sm2.pem");
    p->ecCert = f("ec.pem");
    p->foreignKey = f("foreign.key");
    p->foreignCert = f("foreign.pem");
    const QString both = "keyUsage=digitalSignature,keyEncipherment";
    // Elements of a braced list are evaluated from left to right, so a key exists before its
    // certificate is made, and both before the token. All steps run even after a failure.
    const QStringList steps[] = {
        {makeKey(p->aliceKey, "rsa"),
         makeCert(p->aliceKey, p->aliceCert, "/O=Acme/CN=Alice",
                  {both, "1.2.86.11.7.14=ASN1:UTF8String:" + kHolderNo}),
         makeToken(p->alice, p->aliceKey, p->aliceCert)},
        {makeKey(f("bob.key"), "rsa"), makeCert(f("bob.key"), f("bob.pem"), "/O=Bolt/CN=Bob", {both}),
         makeToken(p->bob, f("bob.key"), f("bob.pem"))},
        {makeKey(f("split.key"), "rsa"),
         makeCert(f("split.key"), f("split.pem"), "/O=Split/CN=Carol", {"keyUsage=digitalSignature"}),
         makeToken(p->split, f("split.key"), f("split.pem")), makeKey(p->splitEncKey, "rsa"),
         makeCert(p->splitEncKey, p->splitEncCert, "/O=Split/CN=Carol Enc", {"keyUsage=keyEncipherment"}),
         makeToken(p->split + "/enc", p->splitEncKey, p->splitEncCert)},
        {makeKey(p->sm2Key, "sm2"), makeCert(p->sm2Key, p->sm2Cert, "/O=Gm/CN=Dora", {both}, true),
         makeToken(p->sm2, p->sm2Key, p->sm2Cert)},
        {makeKey(f("enconly.key"), "rsa"),
         makeCert(f("enconly.key"), f("enconly.pem"), "/CN=Eve", {"keyUsage=keyEncipherment"}),
         makeToken(p->encOnly, f("enconly.key"), f("enconly.pem"))},
        {makeKey(f("ec.key"), "ec"), makeCert(f("ec.key"), p->ecCert, "/CN=Ec", {})},
        {makeKey(p->foreignKey, "rsa"), makeCert(p->foreignKey, p->foreignCert, "/O=Else/CN=Foreign", {both})},
    };
    // Only the first error is kept, because later ones often just follow from it: without a key
    // file, its certificate and token fail as well.
    for (const QStringList& group : steps)
        for (const QString& e : group)
            if (!e.isEmpty() && p->error.isEmpty())
                p->error = e;
    return p;
}

} // namespace

const CaPki& caPki()
{
    // A local static is built once, even with several threads, and lives until the program ends,
    // which keeps the scratch folder in place for the tests.
    static const std::unique_ptr<CaPki> p = make();
    return *p;
}

QString certBase64(const QString& pemPath)
{
    return suite::test::certificateBody(pemPath);
}

// The two signing components get the same folders, while the two helper objects get an empty
// string because they hold no keys.
void registerKeys(const QStringList& folders)
{
    platform::ComponentRegistry registry;
    registry.registerComponent(QString::fromLatin1(platform::classid::NetONEXMainX),
                               platform::ComponentKind::SignComponent, folders);
    registry.registerComponent(QString::fromLatin1(platform::classid::SzcaUKeyEngines),
                               platform::ComponentKind::SignComponent, folders);
    registry.registerComponent(QString::fromLatin1(platform::classid::SzcaX509Reader),
                               platform::ComponentKind::HelperObject, QString());
    registry.registerComponent(QString::fromLatin1(platform::classid::SzcaPKCrypto),
                               platform::ComponentKind::HelperObject, QString());
}

void unregisterKeys()
{
    platform::SettingsStore& store = platform::SettingsStore::currentUser();
    // This list has to name the same four ids as registerKeys. Only the value "Kind" is deleted
    // under each key path; other values there are not touched.
    for (const char* id : {platform::classid::NetONEXMainX, platform::classid::SzcaUKeyEngines,
                           platform::classid::SzcaX509Reader, platform::classid::SzcaPKCrypto})
        store.deleteValue(platform::ComponentRegistry::keyPath(QString::fromLatin1(id)), QStringLiteral("Kind"));
}

} // namespace catest
