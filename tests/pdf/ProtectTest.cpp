/*
 * Protects PDFs with encryptPDFFile and tests files with PDFChecked and CheckSealedPdf, reading
 * most results back through qpdf, pdftotext and cmp so that the code under test does not judge
 * itself. Protection sets an owner password but no user password, so a protected file still opens
 * for reading, and the two checks differ on exactly that. Write failures are forced with
 * filefault, which must be disarmed before a call that has to succeed. The last test reads the log
 * that a failed check leaves behind.
 */
#include "tests/pdf/PdfTestSupport.h"

#include "docgen/pdf/PDFUtils.h"

#include "common/log4me.h"
#include "platform/FileReplace.h"

#include <QDate>
#include <QStringDecoder>

using namespace docgen::pdf;
using namespace suite::test;

namespace {
const QString kPassword = QStringLiteral("pqvh7358@kmrt");
class Protect : public PdfTest {};
} // namespace

// Goes there and back: the protected copy is inspected, then decrypted with the owner password,
// and the plain result must have both pages and pass PDFChecked again.
TEST_F(Protect, EncryptsRevisionTwoWithTheBidPermissions)
{
    SUITE_REQUIRE_TOOL("qpdf");
    SUITE_REQUIRE_TOOL("pdftotext");
    const QString in = make("in.pdf", 2, "bid");
    const QString out = file("out.pdf");
    ASSERT_EQ(encryptPDFFile(in, out, kPassword), 0);

    const QString enc = encryptionOf(out);
    EXPECT_TRUE(enc.contains("R = 2")) << enc.toStdString();
    // The line break right after the equals sign is the real check: a user password, if set, would
    // stand between them.
    EXPECT_TRUE(enc.contains("User password = \n")) << enc.toStdString();
    EXPECT_TRUE(enc.contains("print low resolution: allowed"));
    EXPECT_TRUE(enc.contains("modify other: not allowed"));
    EXPECT_TRUE(enc.contains("extract for any purpose: not allowed"));
    EXPECT_TRUE(enc.contains("modify annotations: not allowed"));
    EXPECT_EQ(pageText(out, 2), "bid-p2");   // no password needed to read

    const QString plain = file("plain.pdf");
    ASSERT_EQ(runTool("qpdf", {"--password=" + kPassword, "--decrypt", out, plain}).exitCode, 0);
    EXPECT_TRUE(encryptionOf(plain).contains("File is not encrypted"));
    EXPECT_EQ(qpdfPages(plain), 2);
    EXPECT_EQ(PDFChecked(plain), 1);
}

// An answer of 1 means failure and must leave no trace: the source keeps its bytes even when it is
// also the target, and a missing source creates no target.
TEST_F(Protect, InPlaceOrFailedProtectionNeverLosesTheFile)
{
    SUITE_REQUIRE_TOOL("qpdf");
    SUITE_REQUIRE_TOOL("cmp");
    const QString f = make("f.pdf", 3);
    const QString copy = file("copy.pdf");
    // The copy is taken beforehand because source and target are the same file, which leaves
    // nothing else to compare with.
    ASSERT_TRUE(QFile::copy(f, copy));
    platform::filefault::arm(1);
    EXPECT_EQ(encryptPDFFile(f, f, kPassword), 1);
    platform::filefault::arm(0);
    EXPECT_EQ(runTool("cmp", {copy, f}).exitCode, 0);
    EXPECT_EQ(encryptPDFFile(file("missing.pdf"), file("x.pdf"), kPassword), 1);
    EXPECT_FALSE(QFile::exists(file("x.pdf")));

    // The same call as the failed one, now without the fault, shows that writing over the source
    // does work.
    ASSERT_EQ(encryptPDFFile(f, f, kPassword), 0);
    EXPECT_TRUE(encryptionOf(f).contains("R = 2"));
    EXPECT_EQ(qpdfPages(f), 3);
}

TEST_F(Protect, UploadAndSealChecks)
{
    SUITE_REQUIRE_TOOL("qpdf");
    const QString plain = make("plain.pdf", 2);
    const QString ownerOnly = file("owner.pdf");
    ASSERT_EQ(encryptPDFFile(plain, ownerOnly, kPassword), 0);
    const QString user = file("user.pdf");
    // qpdf takes the user password, the owner password and the key length in this order. With a
    // user password set, the file cannot be opened without one.
    ASSERT_EQ(runTool("qpdf", {"--encrypt", "usr", "own", "256", "--", plain, user}).exitCode, 0);
    const QString noPages = make("empty.pdf", 0);
    const QString notPdf = file("not.pdf");
    ASSERT_TRUE(writeFile(notPdf, "hello"));

    // PDFChecked: only an unprotected, readable file passes.
    // CheckSealedPdf: any readable file with a page.
    struct Case {
        QString path;
        int checked;
        int sealed;
    };
    // Two rows tell the checks apart: the owner-protected file fails the first and passes the
    // second, while the file without pages does the reverse.
    const std::vector<Case> cases = {
        {plain, 1, 1},   {ownerOnly, 0, 1}, {user, 0, 0},
        {noPages, 1, 0}, {notPdf, 0, 0},    {file("missing.pdf"), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PDFChecked(c.path), c.checked) << c.path.toStdString();
        EXPECT_EQ(CheckSealedPdf(c.path), c.sealed) << c.path.toStdString();
    }
}

TEST_F(Protect, UnreadableUploadIsLoggedTwice)
{
    // The settings have to be in the folder before the log starts there.
    writeFile(file("log4me.ini"), "[log4me]\r\npath=logs\r\nlevel=info\r\n");
    log4me::log4meStart(scratch.path());
    const QString notPdf = file("not.pdf");
    ASSERT_TRUE(writeFile(notPdf, "hello"));
    EXPECT_EQ(PDFChecked(notPdf), 0);
    // Logging is stopped before the file is read, so the test does not read a log still in use.
    log4me::log4meStop();
    // The log is written in GBK; read as UTF-8, the full-width exclamation marks in the expected
    // line would not match.
    QStringDecoder gbk("GBK");
    const QString log = gbk.decode(readFile(file("logs/" + QDate::currentDate().toString("yyyy-MM-dd") + ".log")));
    EXPECT_TRUE(log.contains("[info ]PDFChecked OpenFile Error！！" + notPdf)) << log.toStdString();
    EXPECT_TRUE(log.contains(QRegularExpression("\\[info \\]PDFChecked LastErrorCode:\\d+")));
    EXPECT_FALSE(log.contains(kPassword));
}
