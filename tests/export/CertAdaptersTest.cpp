// The two USB-key adapters over software tokens made with openssl: the
// general client's choice of certificates, signatures checked by openssl
// cms -verify, envelopes opened by openssl cms -decrypt, by the adapter and
// by the envelope tools' own road, the proved envelope, extensions against
// openssl x509 -text; the province adapter's key selection, its login
// dialog's choices, signatures and envelopes.

#include "export/ca/BJCAHTUnit.h"
#include "export/ca/CaDialogs.h"
#include "export/ca/CaProviders.h"
#include "export/ca/CertHolderNo.h"
#include "export/ca/SzcaUnit_TS.h"
#include "platform/Prompter.h"

#include "tests/export/CaFixtures.h"
#include "tests/export/EncFixtures.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace catest;
using exportca::TBJCAHTApp;
using exportca::TSZCATSApp;
using suite::test::readFile;
using suite::test::runTool;

namespace {

// Expected from either adapter as the single message once it has been built with no key
// registered; the text is compared whole.
const QString kNoDriver = QStringLiteral("调用CA出错，请确认是否安装了CA驱动");

// Records the chooser's calls and answers a fixed index.
struct ChooserScope {
    // The index handed back to the adapter; -1 takes no certificate, as a cancelled chooser does.
    int answer = -1;
    QList<int> offered;   // the number of certificates per call
    QStringList subjects;
    // The installed lambda holds `this`, so the scope must stay alive and in place while an
    // adapter may ask. `answer` is read when the call comes, not here, which lets a test set it
    // after construction.
    ChooserScope()
    {
        exportca::setCertChooser([this](const QList<exportca::ChoosableCert>& certs) {
            offered << int(certs.size());
            for (const auto& c : certs)
                subjects << c.view.subject;
            return answer;
        });
    }
    // An empty function takes the hook out again, so no later test calls into a destroyed scope.
    ~ChooserScope() { exportca::setCertChooser({}); }
};

// Keeps the given token folders registered for one block. Declare it before the adapter under
// test: the adapter is asked right after construction whether it found its client, and locals are
// destroyed in reverse order, so the keys also outlast it.
struct KeysScope {
    explicit KeysScope(const QStringList& folders) { registerKeys(folders); }
    ~KeysScope() { unregisterKeys(); }
};

// Void because ASSERT_TRUE leaves a function with a plain return. A failed open marks the test as
// failed, but the caller carries on. The bytes are on disk when this returns, since QFile closes
// as it goes out of scope, and openssl can read them at once.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// openssl cms -verify of a Base64 detached signature over content.
bool opensslVerifies(const QString& signatureBase64, const QByteArray& content, const QString& signerPem,
                     const QString& scratch)
{
    // The adapters return Base64 while openssl is told to expect DER, so the text is decoded
    // first.
    writeFile(scratch + "/sig.der", QByteArray::fromBase64(signatureBase64.toLatin1()));
    writeFile(scratch + "/content.bin", content);
    // The signature is detached, so the signed bytes come in through -content. -binary stops
    // openssl from translating line ends, which would break content such as "certificate
    // bytes\r\n". The signer's own certificate serves as the trust root and -purpose any drops the
    // check of what the certificate may be used for.
    const auto r = runTool("openssl", {"cms", "-verify", "-binary", "-inform", "DER", "-in", scratch + "/sig.der",
                                       "-content", scratch + "/content.bin", "-CAfile", signerPem, "-purpose", "any",
                                       "-out", scratch + "/verified.bin"});
    // Both conditions count: openssl has to accept the signature, and what it writes out has to be
    // the same bytes the test passed in.
    return r.exitCode == 0 && readFile(scratch + "/verified.bin") == content;
}

// Returns what the envelope holds, or a text starting with "openssl failed: " and the tool's error
// output. A failure thus never looks like an empty plaintext, and the failing comparison prints
// the reason.
QByteArray opensslDecrypt(const QString& envelopeBase64, const QString& key, const QString& cert,
                          const QString& scratch)
{
    writeFile(scratch + "/env.der", QByteArray::fromBase64(envelopeBase64.toLatin1()));
    // -recip names the certificate whose recipient entry is to be opened, and -inkey the private
    // key that belongs to it.
    const auto r = runTool("openssl", {"cms", "-decrypt", "-binary", "-inform", "DER", "-in", scratch + "/env.der",
                                       "-inkey", key, "-recip", cert});
    return r.exitCode == 0 ? r.out : QByteArray("openssl failed: " + r.err);
}

} // namespace

TEST(BjcaAdapter, ChoosesOneMatchWithoutTheChooserAndShowsItOtherwise)
{
    REQUIRE_CA_PKI();
    const CaPki& p = caPki();
    // `offered` holds one number per call of the chooser: {} means it was not called, {2} called
    // once with two certificates, {0} called once with an empty list. In the second row the
    // chooser gets two and answers 1, so Bob is taken. In the fourth the filter leaves only Bob,
    // and he is taken although the answer stands at -1.
    const struct {
        const char* name;
        QStringList folders;
        QString subject;
        int answer;
        QList<int> offered;
        QString taken;   // common name of the certificate taken, "" none
    } cases[] = {
        {"one key", {p.alice}, {}, -1, {}, "CN=Alice,O=Acme"},
        {"two keys: the chooser, first taken", {p.alice, p.bob}, {}, 1, {2}, "CN=Bob,O=Bolt"},
        {"two keys: cancelled", {p.alice, p.bob}, {}, -1, {2}, ""},
        {"a subject filter leaves one", {p.alice, p.bob}, "Bob", -1, {}, "CN=Bob,O=Bolt"},
        {"a subject filter leaves none", {p.alice, p.bob}, "Nobody", -1, {0}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeysScope keys(c.folders);
        ChooserScope chooser;
        chooser.answer = c.answer;
        platform::ScriptedPrompter prompter;
        TBJCAHTApp app(&prompter);
        ASSERT_TRUE(app.isOK());
        // The filter has to be set before the first question to the adapter, because that question
        // makes the choice.
        app.Subject = c.subject;
        EXPECT_EQ(app.GetSignSubject(), c.taken);
        // Compared before ExportSignCert is called, since that call can bring up the chooser too
        // and would then add to the list.
        EXPECT_EQ(chooser.offered, c.offered);
        // Subject and certificate go together: both are there or both are empty.
        EXPECT_EQ(app.ExportSignCert().isEmpty(), c.taken.isEmpty());
        // Taking nothing, whether cancelled or without a match, is no error to report, so the
        // prompter stays silent in each row.
        EXPECT_TRUE(prompter.messages().isEmpty()) << prompter.messages().join('|').toStdString();
    }
}

TEST(BjcaAdapter, WithoutTheClientEveryOperationFailsQuietly)
{
    // Starts from no keys whatever an earlier test left registered.
    unregisterKeys();
    platform::ScriptedPrompter prompter;
    TBJCAHTApp app(&prompter);
    EXPECT_FALSE(app.isOK());
    // Checked before the operations below, so the one message belongs to building the adapter and
    // asking isOK, not to a failed signature or export.
    EXPECT_EQ(prompter.messages(), QStringList{kNoDriver});
    // Callers recognise failure by the empty string; there is no exception or error code to catch
    // here.
    EXPECT_EQ(app.SignMessage("x"), "");
    EXPECT_EQ(app.GetSignKeyID(), "");
    EXPECT_EQ(app.ExportEncrCert(), "");
}

TEST(BjcaAdapter, SignaturesVerifyWithOpensslAndAWrongPinGivesNone)
{
    REQUIRE_CA_PKI();
    const CaPki& p = caPki();
    suite::test::ScratchDir scratch;
    KeysScope keys({p.alice});
    const QString text = QStringLiteral("投标文件 MD5 0123ABCD");
    {
        platform::ScriptedPrompter prompter;
        TBJCAHTApp app(&prompter);
        // With the password set beforehand the token has no need to ask; the second block leaves
        // it empty to take the other way.
        app.CertPassword = kPin;
        const QString signature = app.SignMessage(text);
        ASSERT_FALSE(signature.isEmpty());
        // FileSign writes a signature as one line, so the Base64 must come without line breaks.
        EXPECT_FALSE(signature.contains('\n'));
        // The signed content is the UTF-8 form of the text itself. The province adapter differs:
        // it signs the Base64 of those bytes.
        EXPECT_TRUE(opensslVerifies(signature, text.toUtf8(), p.aliceCert, scratch.path()));
    }
    {
        // No password set: the token asks through the prompter.
        platform::ScriptedPrompter prompter;
        // Queued before the signature is requested, because the scripted prompter needs its answer
        // ready when the token asks for the PIN.
        prompter.queueSecret(kPin);
        TBJCAHTApp app(&prompter);
        EXPECT_TRUE(opensslVerifies(app.SignMessage(text), text.toUtf8(), p.aliceCert, scratch.path()));
    }
    // Two different causes with the same outcome: the signature is empty and no message appears,
    // so telling the user is left to the caller.
    const struct {
        const char* name;
        QString folder;
        QString pin;
    } failing[] = {
        {"wrong PIN", p.alice, "9999"},
        {"SM2 key: the token refuses it", p.sm2, kPin},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.name);
        KeysScope k({c.folder});
        platform::ScriptedPrompter prompter;
        TBJCAHTApp app(&prompter);
        app.CertPassword = c.pin;
        EXPECT_EQ(app.SignMessage(text), "");
        EXPECT_TRUE(prompter.messages().isEmpty());
    }
}

TEST(BjcaAdapter, FileSignWritesOneLineOrNothing)
{
    REQUIRE_CA_PKI();
    const CaPki& p = caPki();
    suite::test::ScratchDir scratch;
    KeysScope keys({p.alice});
    platform::ScriptedPrompter prompter;
    TBJCAHTApp app(&prompter);
    app.CertPassword = kPin;
    const QString sign = scratch.file("gys.sign");
    // The source does not exist. The call must return false and must not leave an empty or partial
    // signature file, which the next line checks.
    EXPECT_FALSE(app.FileSign(scratch.file("missing.cer"), sign));
    EXPECT_FALSE(QFileInfo::exists(sign));

    // The line end is part of the content on purpose: the file has to be signed byte for byte, and
    // a signature over trimmed or translated text would not verify.
    const QByteArray content = "certificate bytes\r\n";
    writeFile(scratch.file("gys.cer"), content);
    ASSERT_TRUE(app.FileSign(scratch.file("gys.cer"), sign));
    const QByteArray written = readFile(sign);
    ASSERT_TRUE(written.endsWith("\r\n"));
    // The only line feed is the one in the closing CR LF, so the signature itself is unbroken.
    EXPECT_EQ(written.count('\n'), 1);
    // trimmed() takes off the closing CR LF and leaves the bare Base64 for the check.
    EXPECT_TRUE(opensslVerifies(QString::fromLatin1(written.trimmed()), content, p.aliceCert, scratch.path()));
}

TEST(BjcaAdapter, EnvelopesOpenWithOpensslTheAdapterAndTheToolsRoad)
{
    REQUIRE_CA_PKI();
    const CaPki& p = caPki();
    suite::test::ScratchDir scratch;
    KeysScope keys({p.alice});
    platform::ScriptedPrompter prompter;
    TBJCAHTApp app(&prompter);
    app.CertPassword = kPin;
    const QString text = QStringLiteral("3F2A-密钥分量");
    // The adapter does not encrypt the text but the Base64 of its UTF-8 bytes. Anyone opening the
    // envelope from outside therefore gets this string and has to decode it once more.
    const QString base64 = QString::fromLatin1(text.toUtf8().toBase64());

    // An empty text, a missing certificate and a recipient with an unsuited key each give an empty
    // result, and the check at the end of the test shows that none of them raises a message.
    EXPECT_EQ(app.EncryptMessage("", certBase64(p.aliceCert)), "");
    EXPECT_EQ(app.EncryptMessage(text, ""), "");
    EXPECT_EQ(app.EncryptMessage(text, certBase64(p.ecCert)), "") << "an EC recipient has no suite";

    const QString rsa = app.EncryptMessage(text, certBase64(p.aliceCert));
    ASSERT_FALSE(rsa.isEmpty());
    EXPECT_EQ(opensslDecrypt(rsa, p.aliceKey, p.aliceCert, scratch.path()), base64.toLatin1());
    const exportca::X509ReaderView alice = exportca::readCertificateText(certBase64(p.aliceCert));
    // The adapter's own way back undoes the Base64 as well, so it returns the original text,
    // Chinese characters included, where openssl stops one step earlier.
    EXPECT_EQ(app.DecryptMessage(rsa, alice.subjectItem255, QString()), text);

    // The same call serves an SM2 recipient; the kind of envelope follows from the certificate
    // passed in. The payload is again the Base64 form.
    const QString sm2 = app.EncryptMessage(text, certBase64(p.sm2Cert));
    ASSERT_FALSE(sm2.isEmpty());
    EXPECT_EQ(enctest::openSm2Envelope(sm2, p.sm2Key, scratch.path()), base64.toLatin1());
    EXPECT_TRUE(prompter.messages().isEmpty()) << prompter.messages().join('|').toStdString();
}

TEST(BjcaAdapter, ProvedEnvelope)
{
    REQUIRE_CA_PKI();
    const CaPki& p = caPki();
    KeysScope keys({p.alice});
    platform::ScriptedPrompter prompter;
    TBJCAHTApp app(&prompter);
    app.CertPassword = kPin;
    // This call encrypts and then opens the result with the key that is present. Alice's key is
    // registered and the envelope is for her, so the proof succeeds without a message.
    EXPECT_FALSE(app.EncryptMessageAndDecrypt("share", certBase64(p.aliceCert)).isEmpty());
    EXPECT_TRUE(prompter.messages().isEmpty());

    // No registered key belongs to this certificate, so the envelope cannot be opened again. It is
    // withheld and an empty string returned. Two messages appear in this order: first that no
    // certificate was found, then that the check by decryption failed.
    EXPECT_EQ(app.EncryptMessageAndDecrypt("share", certBase64(p.foreignCert)), "");
    EXPECT_EQ(prompter.messages(),
              (QStringList{QStringLiteral("没有发现数字证书！！！！"), QStringLiteral("解密校验出错！请重新导出投标文件！")}));
}

TEST(BjcaAdapter, EncryptionPairOfTheEncFolder)
{
    REQUIRE_CA_PKI();
    const CaPki& p = caPki();
    suite::test::ScratchDir scratch;
    KeysScope keys({p.split});
    platform::ScriptedPrompter prompter;
    TBJCAHTApp app(&prompter);
    app.CertPassword = kPin;
    // This token carries a separate certificate for encryption. The export must return that one,
    // and the next line makes sure the signing certificate is another.
    EXPECT_EQ(app.ExportEncrCert(), certBase64(p.splitEncCert));
    EXPECT_NE(app.ExportSignCert(), certBase64(p.splitEncCert));
    const QString envelope = app.EncryptMessageAndDecrypt("share", app.ExportEncrCert());
    ASSERT_FALSE(envelope.isEmpty());
    // Opened with the private key of the encryption pair, which shows that the envelope was made
    // for that pair and not for the signing key.
    EXPECT_EQ(opensslDecrypt(envelope, p.splitEncKey, p.splitEncCert, scratch.path()), QByteArray("share").toBase64());
}

TEST(BjcaAdapter, EncryptedCertificateBagsNeedThePassword)
{
    REQUIRE_CA_PKI();
    REQUIRE_ENC_PKI();
    // A PKCS#12 made with openssl's defaults keeps its certificates under the PIN too.
    KeysScope keys({enctest::pki()->tokenFolder});
    ChooserScope chooser;
    platform::ScriptedPrompter prompter;
    TBJCAHTApp without(&prompter);
    EXPECT_EQ(without.ExportSignCert(), "");
    // Without the PIN no certificate can be read, so the chooser is called with an empty list
    // rather than skipped.
    EXPECT_EQ(chooser.offered, QList<int>{0});
    // A fresh adapter with its password set before the first operation; the keys registered are
    // the same, so the password alone makes the difference.
    TBJCAHTApp with(&prompter);
    with.CertPassword = kPin;
    EXPECT_EQ(with.ExportSignCert(), enctest::certBody(enctest::pki()->supplierCert));
    // The province adapter has its own password field and must be able to read such a token too.
    TSZCATSApp province(&prompter);
    province.CaPassword = kPin;
    EXPECT_EQ(province.sz_CaInit(), 1);
    EXPECT_EQ(province.Cert_qm, enctest::certBody(enctest::pki()->supplierCert));
    EXPECT_TRUE(prompter.messages().isEmpty()) << prompter.messages().join('|').toStdString();
}

TEST(BjcaAdapter, SubjectItems)
{
    // An item runs from the end of its key to the next comma, or to the end of the subject: in
    // "CN=A,O=B" the key "O=" gives "B" and "CN=" gives "A". A key that does not occur and a key
    // with nothing after it both give an empty string, so callers cannot tell the two apart.
    const struct {
        const char* subject;
        const char* key;
        const char* value;
    } cases[] = {
        {"CN=A,O=B", "O=", "B"},
        {"CN=A,O=B", "CN=", "A"},
        {"CN=A,O=B", "OU=", ""},
        {"CN=A,O=", "O=", ""},
        {"CN=,O=B", "CN=", ",O=B"},   // a comma right after the key is kept
        {"", "CN=", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exportca::GetSubjectItemValue(c.subject, c.key), c.value) << c.subject << " " << c.key;
}

TEST(BjcaAdapter, ExtensionInBothFormsAndTheHolderNumber)
{
    REQUIRE_CA_PKI();
    const CaPki& p = caPki();
    KeysScope keys({p.alice});
    platform::ScriptedPrompter prompter;
    TBJCAHTApp app(&prompter);
    const QString oid = QString::fromLatin1(exportca::kCertHolderNoOid);
    // openssl x509 -text shows an unknown extension's value octets as hex pairs
    // after its OID line.
    const auto text = runTool("openssl", {"x509", "-in", p.aliceCert, "-noout", "-text"});
    ASSERT_EQ(text.exitCode, 0);
    // The OID is escaped because its dots would otherwise match any character. The group captures
    // the whole line that follows the OID line.
    const QRegularExpression shown(QRegularExpression::escape(oid) + R"(:\s*\n\s*(\S.*)\n)");
    const auto m = shown.match(QString::fromLatin1(text.out));
    ASSERT_TRUE(m.hasMatch()) << text.out.toStdString();
    // The value as text: openssl prints the string's characters after the tag and length.
    EXPECT_TRUE(m.captured(1).endsWith(kHolderNo)) << m.captured(1).toStdString();

    const QString raw = app.GetSignExtensionString(oid, 1);
    // Form 1 is the DER encoding in upper-case hex: tag 0C for a UTF8String, the length as two hex
    // digits, then the characters. A value "AB123" would give 0C, 05 and 4142313233. The expected
    // string is built with a one-byte length, which holds for values shorter than 128 bytes, and
    // counts one byte per character.
    EXPECT_EQ(raw, "0C" + QString("%1").arg(kHolderNo.size(), 2, 16, QChar('0')).toUpper()
                       + QString::fromLatin1(kHolderNo.toLatin1().toHex()).toUpper());
    // Form 0 strips tag and length and returns the plain text.
    EXPECT_EQ(app.GetSignExtensionString(oid, 0), kHolderNo);
    // An extension the certificate does not have reads as an empty string.
    EXPECT_EQ(app.GetSignExtensionString("1.2.3.4", 1), "");
    // The reader takes a function instead of an adapter, so the same code can be used with either
    // of them; here the lambda passes the question on to this one.
    EXPECT_EQ(exportca::ReadCertHolderNo(
                  [&](const QString& o, int rawHex) { return app.GetSignExtensionString(o, rawHex); }),
              kHolderNo);
    // The key id is the subject key identifier openssl shows.
    EXPECT_TRUE(QString::fromLatin1(text.out).remove(':').contains(app.GetSignKeyID())) << app.GetSignKeyID().toStdString();
}

namespace {

// Stands in for the login dialog: it notes the list text it is given and returns the prepared
// answer. As with the chooser, the lambda holds `this`, and the destructor removes it before the
// scope is gone.
struct LoginScope {
    exportca::KeyLoginResult answer;
    QStringList shown;
    LoginScope()
    {
        exportca::setKeyLoginDialog([this](const QString& text) {
            shown << text;
            return answer;
        });
    }
    ~LoginScope() { exportca::setKeyLoginDialog({}); }
};

// The key id as openssl sees it, independent of the adapters. The first line of the output is the
// heading and the second the value, so "AB:CD" there becomes "ABCD". If the tool fails there is no
// second line, value(1) gives an empty string and the caller has to check for that.
QString keyIdOf(const QString& pem)
{
    const auto r = runTool("openssl", {"x509", "-in", pem, "-noout", "-ext", "subjectKeyIdentifier"});
    const QStringList lines = QString::fromLatin1(r.out).split('\n', Qt::SkipEmptyParts);
    return lines.value(1).trimmed().remove(':').toUpper();
}

} // namespace

TEST(SzcaAdapter, KeySelection)
{
    REQUIRE_CA_PKI();
    const CaPki& p = caPki();
    const QString aliceId = keyIdOf(p.aliceCert);
    const QString bobId = keyIdOf(p.dir.file("bob.pem"));
    ASSERT_FALSE(aliceId.isEmpty());
    const QString blanksAndCase = "  " + aliceId.toLower() + " ";
    // `caId` is what CaID holds afterwards. Left empty, it is filled with the id of the one key
    // present, even when that key has no signing certificate and the call fails. A demanded id is
    // compared without regard to case and outer blanks but stays as it was written, so the second
    // row keeps its blanks.
    const struct {
        const char* name;
        QStringList folders;
        QString demanded;
        int result;
        QStringList messages;
        QString caId;
    } cases[] = {
        {"one key, no id", {p.alice}, {}, 1, {}, aliceId},
        {"one key, the id in other case and blanks", {p.alice}, blanksAndCase, 1, {}, blanksAndCase},
        {"one key, another id", {p.alice}, bobId, 0, {"请插入UKEY ID为：" + bobId + "的电子钥匙后重新生成文件！"}, bobId},
        {"two keys, the second demanded", {p.alice, p.bob}, bobId.toLower(), 1, {}, bobId.toLower()},
        {"two keys, neither demanded", {p.alice, p.bob}, "ABCD", 0, {"请插入UKEY ID为：ABCD的电子钥匙！"}, "ABCD"},
        {"no signing certificate", {p.encOnly}, {}, 0, {}, keyIdOf(p.dir.file("enconly.pem"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeysScope keys(c.folders);
        platform::ScriptedPrompter prompter;
        TSZCATSApp app(&prompter);
        ASSERT_TRUE(app.IsOk);
        // Set before sz_CaInit, which reads the demand. With two keys inserted an id settles the
        // choice by itself, so this test installs no login dialog.
        app.CaID = c.demanded;
        EXPECT_EQ(app.sz_CaInit(), c.result);
        EXPECT_EQ(prompter.messages(), c.messages);
        EXPECT_EQ(app.CaID, c.caId);
        // On success all the certificate fields are expected to be filled together; after a
        // failure this test says nothing about them.
        if (c.result == 1) {
            EXPECT_FALSE(app.Cert_qm.isEmpty());
            EXPECT_FALSE(app.Cert_jm.isEmpty());
            EXPECT_FALSE(app.Cert_Subject_CN.isEmpty());
            EXPECT_TRUE(app.Cert_Subject.contains("CN=" + app.Cert_Subject_CN));
            EXPECT_TRUE(app.Cert_end.isValid());
        }
    }
}

TEST(SzcaAdapter, SeveralKeysAskTheLoginDialog)
{
    REQUIRE_CA_PKI();
    const CaPki& p = caPki();
    const QString aliceId = keyIdOf(p.aliceCert);
    const QString bobId = keyIdOf(p.dir.file("bob.pem"));
    KeysScope keys({p.alice, p.bob});
    // The list format the adapter hands to the dialog: for each key the caption, "||", the id and
    // a closing "&&&", so the last entry is closed as well.
    const QString listed = "Alice(" + aliceId + ")||" + aliceId + "&&&Bob(" + bobId + ")||" + bobId + "&&&";
    // The answer's fields are the button, the chosen entry and the password. Button 1 with a
    // password is what succeeds; button 2, button 0 and button 1 with an empty password all give 0
    // without a message.
    const struct {
        const char* name;
        exportca::KeyLoginResult answer;
        int result;
        QString subjectCn;
    } cases[] = {
        {"cancelled", {2, {}, {}}, 0, ""},
        {"confirmed without a password", {1, "Bob(" + bobId + ")||" + bobId, ""}, 0, ""},
        {"closed", {0, {}, {}}, 0, ""},
        {"Bob with his password", {1, "Bob(" + bobId + ")||" + bobId, kPin}, 1, "Bob"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoginScope login;
        login.answer = c.answer;
        platform::ScriptedPrompter prompter;
        TSZCATSApp app(&prompter);
        EXPECT_EQ(app.sz_CaInit(), c.result);
        // The dialog is asked exactly once per call, whatever it answers.
        EXPECT_EQ(login.shown, QStringList{listed});
        EXPECT_TRUE(prompter.messages().isEmpty());
        EXPECT_EQ(app.Cert_Subject_CN, c.subjectCn);
        if (c.result == 1) {
            // The id is the part of the chosen entry after "||", not the caption, and the password
            // typed in the dialog becomes the adapter's own.
            EXPECT_EQ(app.CaID, bobId);
            EXPECT_EQ(app.CaPassword, kPin);
        }
    }
    // Splitting must not turn the closing "&&&" into a third, empty choice; for the same reason a
    // text of just "&&&" gives none.
    EXPECT_EQ(exportca::splitCertChoices(listed).size(), 2);
    EXPECT_EQ(exportca::choiceCaption(exportca::splitCertChoices(listed).value(1)), "Bob(" + bobId + ")");
    EXPECT_TRUE(exportca::splitCertChoices("&&&").isEmpty());
}

TEST(SzcaAdapter, SignaturesAndEnvelopes)
{
    REQUIRE_CA_PKI();
    const CaPki& p = caPki();
    suite::test::ScratchDir scratch;
    KeysScope keys({p.split});
    platform::ScriptedPrompter prompter;
    TSZCATSApp app(&prompter);
    // Opening an envelope needs the key that sz_CaInit selects, so before that call the result is
    // empty.
    EXPECT_EQ(app.sz_AxSM2DecEnvelop("MIIB"), "") << "no key selected yet";
    app.CaPassword = kPin;
    ASSERT_EQ(app.sz_CaInit(), 1);
    EXPECT_EQ(app.Cert_jm, certBase64(p.splitEncCert));

    // Each of the 3000 characters takes three bytes in UTF-8: 9000 bytes, or 12000 as Base64. That
    // is long enough to show that neither the text nor the signature gets cut or wrapped.
    const QString longText = QString(3000, QChar(u'标'));
    const QString signature = app.sz_AxSign(longText);
    ASSERT_FALSE(signature.isEmpty());
    EXPECT_FALSE(signature.contains('\n') || signature.contains('\r'));
    // The content to verify is the Base64 of the UTF-8 bytes. Passing the bytes themselves, as for
    // the general adapter, would fail.
    EXPECT_TRUE(opensslVerifies(signature, longText.toUtf8().toBase64(), p.dir.file("split.pem"), scratch.path()));

    EXPECT_EQ(app.sz_AxSM2Envelop("", app.Cert_jm), "");
    EXPECT_EQ(app.sz_AxSM2Envelop("x", ""), "");
    const QString envelope = app.sz_AxSM2Envelop(QStringLiteral("分量"), app.Cert_jm);
    ASSERT_FALSE(envelope.isEmpty());
    // The adapter returns the text, while openssl on the next line sees the Base64 that was really
    // encrypted.
    EXPECT_EQ(app.sz_AxSM2DecEnvelop(envelope), QStringLiteral("分量"));
    EXPECT_EQ(opensslDecrypt(envelope, p.splitEncKey, p.splitEncCert, scratch.path()),
              QStringLiteral("分量").toUtf8().toBase64());
    const QString sm2 = app.sz_AxSM2Envelop(QStringLiteral("分量"), certBase64(p.sm2Cert));
    EXPECT_EQ(enctest::openSm2Envelope(sm2, p.sm2Key, scratch.path()), QStringLiteral("分量").toUtf8().toBase64());

    // A wrong password shows up as an empty signature.
    TSZCATSApp wrong(&prompter);
    wrong.CaPassword = "0000";
    // Selection succeeds even so, because this token's certificates can be read without the PIN.
    // The password is first put to the test when the private key is needed, and a return of 1 here
    // is no proof that it is right.
    ASSERT_EQ(wrong.sz_CaInit(), 1);
    EXPECT_EQ(wrong.sz_AxSign("x"), "");
    EXPECT_TRUE(prompter.messages().isEmpty());
}

TEST(SzcaAdapter, NoEngine)
{
    unregisterKeys();
    platform::ScriptedPrompter prompter;
    TSZCATSApp app(&prompter);
    EXPECT_FALSE(app.IsOk);
    EXPECT_EQ(prompter.messages(), QStringList{kNoDriver});
    // Without an engine the call returns 0 and the adapter stays usable, giving empty results
    // instead of crashing.
    EXPECT_EQ(app.sz_CaInit(), 0);
    EXPECT_EQ(app.sz_AxSign("x"), "");
}

TEST(CaProviders, TheSeamServesBothAdapters)
{
    REQUIRE_CA_PKI();
    const CaPki& p = caPki();
    KeysScope keys({p.alice});
    // The same expectations run against both kinds, so a caller of the common interface need not
    // know which adapter is behind it.
    for (const auto kind : {encpack::ProviderKind::General, encpack::ProviderKind::Province}) {
        SCOPED_TRACE(kind == encpack::ProviderKind::General ? "general" : "province");
        platform::ScriptedPrompter prompter;
        const auto provider = exportca::makeCaProvider(kind, prompter);
        ASSERT_TRUE(provider->isOk());
        provider->setInfo({}, {}, kPin);
        // Comes after setInfo, which supplies the PIN, and before the questions below, which rely
        // on a selected key.
        ASSERT_TRUE(provider->prepareKey());
        EXPECT_EQ(provider->signingCertificate(), certBase64(p.aliceCert));
        EXPECT_EQ(provider->keyId(), keyIdOf(p.aliceCert));
        // Alice's token has a single pair, so the same certificate serves for signing and
        // encryption.
        EXPECT_EQ(provider->encryptionCertificate(), certBase64(p.aliceCert));
        EXPECT_FALSE(provider->signText("ABC").isEmpty());
        const auto own = provider->envelopeForOwn("share", provider->encryptionCertificate());
        EXPECT_FALSE(own.envelope.isEmpty());
        // Reported apart from the envelope, so a caller can tell that the envelope was opened
        // again with the own key.
        EXPECT_TRUE(own.openedBack);
        EXPECT_EQ(provider->signExtensionString(QString::fromLatin1(exportca::kCertHolderNoOid), 0), kHolderNo);
        EXPECT_TRUE(provider->signSubject().contains("CN=Alice"));
        EXPECT_TRUE(prompter.messages().isEmpty()) << prompter.messages().join('|').toStdString();
    }
}
