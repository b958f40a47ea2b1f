// The seal engine against outside tools: pdfsig checks each signature,
// qpdf the structure and the protection, pdfinfo the pages, cmp the
// unchanged prefix and pdftoppm the picture where it was placed.

#include "platform/Prompter.h"
#include "platform/seal/SealEngine.h"
#include "platform/seal/SoftwareToken.h"
#include "tests/pdf/PdfFixtures.h"
#include "tests/seal/SealFixtures.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <random>

#include <sys/stat.h>
#include <unistd.h>

using namespace suite::test;
using platform::SealEngine;
using platform::SoftwareToken;

namespace {

class SealEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"openssl", "qpdf", "pdfsig", "pdfinfo", "pdftoppm", "cmp"})
            if (!haveTool(QString::fromLatin1(tool)))
                SUITE_MISSING_PIECE(std::string("outside tool not installed: ") + tool);
        QString why;
        ASSERT_TRUE(makeToken(dir.file(QStringLiteral("token")), {}, &why)) << why.toStdString();
        ASSERT_EQ(token.openWithPin(dir.file(QStringLiteral("token")), true, "8642"), SoftwareToken::Status::Ok);
        makePlainPdf(dir.file(QStringLiteral("plain.pdf")), 3);
    }

    // The input in one of the forms bid PDFs come in.
    QString input(const QString& kind)
    {
        const QString plain = dir.file(QStringLiteral("plain.pdf"));
        const QString out = dir.file(kind + QStringLiteral(".pdf"));
        QStringList args;
        if (kind == QLatin1String("plain"))
            return plain;
        if (kind == QLatin1String("rc4"))
            args = {QStringLiteral("--allow-weak-crypto"), QStringLiteral("--encrypt"), QString(),
                    QStringLiteral("owner-secret"), QStringLiteral("40"), QStringLiteral("--")};
        else if (kind == QLatin1String("aes"))
            args = {QStringLiteral("--encrypt"), QString(), QStringLiteral("owner-secret"), QStringLiteral("128"),
                    QStringLiteral("--use-aes=y"), QStringLiteral("--")};
        else if (kind == QLatin1String("aes256"))
            args = {QStringLiteral("--encrypt"), QString(), QStringLiteral("owner-secret"), QStringLiteral("256"),
                    QStringLiteral("--")};
        else if (kind == QLatin1String("rotated"))
            args = {QStringLiteral("--rotate=+90")};
        else if (kind == QLatin1String("xrefstream"))
            args = {QStringLiteral("--object-streams=generate")};
        else if (kind == QLatin1String("large")) {
            // An attachment of noise makes the file several copy pieces long.
            const QString noise = dir.file(QStringLiteral("noise.bin"));
            QByteArray bytes(20 * 1024 * 1024 + 4321, Qt::Uninitialized);
            std::mt19937 random(11);
            for (char& c : bytes)
                c = static_cast<char>(random());
            writeFile(noise, bytes);
            args = {QStringLiteral("--add-attachment"), noise, QStringLiteral("--")};
        }
        else if (kind == QLatin1String("signed")) {
            SealEngine first;
            EXPECT_TRUE(first.open(plain));
            first.placeSeal(2, QRectF(300, 500, 80, 80));
            QString error;
            EXPECT_TRUE(first.save(out, token, &error)) << error.toStdString();
            return out;
        }
        args << plain << out;
        const ToolResult r = runTool(QStringLiteral("qpdf"), args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return out;
    }

    ScratchDir dir;
    SoftwareToken token;
};

QRgb pixelAt(const QString& pdf, int page, int x, int y, const QString& prefix)
{
    const ToolResult r = runTool(QStringLiteral("pdftoppm"),
                                 {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"),
                                  QString::number(page), QStringLiteral("-l"), QString::number(page),
                                  QStringLiteral("-singlefile"), pdf, prefix});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QImage image(prefix + QStringLiteral(".ppm"));
    EXPECT_FALSE(image.isNull());
    return image.isNull() ? 0 : image.pixel(x, y);
}

int validSignatures(const ToolResult& r)
{
    return static_cast<int>(r.out.count("Signature is Valid."));
}

} // namespace

TEST_F(SealEngineTest, SealsEachFormOfInputAsAnIncrementalUpdate)
{
    struct Case { const char* kind; int signaturesBefore; };
    const Case cases[] = {{"plain", 0}, {"rc4", 0}, {"aes", 0}, {"aes256", 0}, {"rotated", 0}, {"xrefstream", 0}, {"signed", 1},
                          {"large", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString in = input(QString::fromLatin1(c.kind));
        const QString out = dir.file(QStringLiteral("%1-sealed.pdf").arg(QString::fromLatin1(c.kind)));
        const QByteArray before = readFile(in);

        SealEngine engine;
        QString error;
        ASSERT_TRUE(engine.open(in, &error)) << error.toStdString();
        EXPECT_EQ(engine.savedSealCount(), c.signaturesBefore);
        EXPECT_EQ(engine.pageCount(), 3);
        ASSERT_TRUE(engine.placeSeal(0, QRectF(100, 150, 90, 90)));
        EXPECT_EQ(engine.sealCount(), c.signaturesBefore + 1);
        ASSERT_TRUE(engine.save(out, token, &error)) << error.toStdString();
        EXPECT_EQ(readFile(in), before) << "the input was written";

        const ToolResult sig = runTool(QStringLiteral("pdfsig"), {out});
        EXPECT_EQ(validSignatures(sig), c.signaturesBefore + 1) << sig.out.toStdString();
        EXPECT_TRUE(QString::fromUtf8(sig.out).contains(QStringLiteral("测试投标单位"))) << sig.out.toStdString();
        const ToolResult check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out});
        EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
        const ToolResult info = runTool(QStringLiteral("pdfinfo"), {out});
        EXPECT_TRUE(info.out.contains("Pages:           3")) << info.out.toStdString();
        EXPECT_EQ(runTool(QStringLiteral("cmp"), {QStringLiteral("-n"), QString::number(before.size()), in, out}).exitCode, 0);
        EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), in}).out,
                  runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), out}).out);

        const QColor seen(pixelAt(out, 1, 145, 195, dir.file(QStringLiteral("page-%1").arg(QString::fromLatin1(c.kind)))));
        EXPECT_NEAR(seen.red(), sealColour().red(), 12);
        EXPECT_NEAR(seen.green(), sealColour().green(), 12);
        EXPECT_NEAR(seen.blue(), sealColour().blue(), 12);
        // The picture's clear bottom band stays at the bottom as the page shows.
        EXPECT_EQ(QColor(pixelAt(out, 1, 150, 222, dir.file(QStringLiteral("low-%1").arg(QString::fromLatin1(c.kind))))),
                  QColor(Qt::white));

        SealEngine reread;
        ASSERT_TRUE(reread.open(out, &error)) << error.toStdString();
        EXPECT_EQ(reread.savedSealCount(), c.signaturesBefore + 1);
    }
}

TEST_F(SealEngineTest, TwoSealsInOneSaveAreBothValid)
{
    const QString in = input(QStringLiteral("aes"));
    const QString out = dir.file(QStringLiteral("two.pdf"));
    SealEngine engine;
    ASSERT_TRUE(engine.open(in));
    engine.placeSeal(0, QRectF(50, 50, 60, 60));
    engine.placeSeal(2, QRectF(200, 400, 60, 60));
    EXPECT_EQ(engine.sealCount(), 2);
    QString error;
    ASSERT_TRUE(engine.save(out, token, &error)) << error.toStdString();
    EXPECT_EQ(validSignatures(runTool(QStringLiteral("pdfsig"), {out})), 2);
    EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out}).exitCode, 0);
    // The picture's transparent corner shows the page.
    EXPECT_EQ(QColor(pixelAt(out, 1, 52, 52, dir.file(QStringLiteral("corner")))), QColor(Qt::white));
}

TEST_F(SealEngineTest, RefusesInputsItCannotSealAndLeavesNoOutput)
{
    const QString plain = input(QStringLiteral("plain"));
    const QByteArray bytes = readFile(plain);
    writeFile(dir.file(QStringLiteral("text.pdf")), "hello, not a PDF\n");
    writeFile(dir.file(QStringLiteral("cut.pdf")), bytes.left(bytes.size() * 2 / 3));
    QByteArray broken = bytes;
    broken.replace(broken.lastIndexOf("startxref") + 10, 3, "999");
    writeFile(dir.file(QStringLiteral("badxref.pdf")), broken);
    runTool(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"),
                                     QStringLiteral("256"), QStringLiteral("--"), plain, dir.file(QStringLiteral("user.pdf"))});
    // Page trees that overflow the library's stack or loop, and a tree read
    // as no pages: damaged, like the others.
    makeDeepPageTreePdf(dir.file(QStringLiteral("deep.pdf")), 50000);
    makeDeepPageTreePdf(dir.file(QStringLiteral("shared.pdf")), 40, 2);
    makeOverflowingCountPdf(dir.file(QStringLiteral("count.pdf")));
    for (const char* name : {"text.pdf", "cut.pdf", "badxref.pdf", "user.pdf", "missing.pdf", "deep.pdf", "shared.pdf",
                             "count.pdf"}) {
        SCOPED_TRACE(name);
        SealEngine engine;
        QString error;
        EXPECT_FALSE(engine.open(dir.file(QString::fromLatin1(name)), &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(engine.isOpen());
    }

    // Unwritable output folder, the input as output, and no open token.
    SealEngine engine;
    ASSERT_TRUE(engine.open(plain));
    engine.placeSeal(0, QRectF(10, 10, 50, 50));
    const QString locked = dir.file(QStringLiteral("locked"));
    QDir().mkpath(locked);
    ::chmod(QFile::encodeName(locked).constData(), 0500);
    QString error;
    if (::geteuid() != 0) {
        EXPECT_FALSE(engine.save(locked + QStringLiteral("/out.pdf"), token, &error));
        EXPECT_FALSE(QFileInfo::exists(locked + QStringLiteral("/out.pdf")));
    }
    EXPECT_FALSE(engine.save(dir.file(QStringLiteral("none/out.pdf")), token, &error));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("none/out.pdf"))));
    EXPECT_FALSE(engine.save(plain, token, &error));
    EXPECT_EQ(readFile(plain), bytes);
    SoftwareToken closed;
    EXPECT_FALSE(engine.save(dir.file(QStringLiteral("unsigned.pdf")), closed, &error));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("unsigned.pdf"))));
    ::chmod(QFile::encodeName(locked).constData(), 0700);
}

// A save seals the file open read, or refuses: a file put in its place,
// even one of the same size, is not sealed with what open read of the other.
// A second save reads the file again.
TEST_F(SealEngineTest, ASaveRefusesAFileChangedSinceItsOpen)
{
    const QString in = dir.file(QStringLiteral("swapped.pdf"));
    const QByteArray first = readFile(input(QStringLiteral("plain")));
    writeFile(in, first);
    SealEngine engine;
    ASSERT_TRUE(engine.open(in));
    engine.placeSeal(1, QRectF(40, 40, 60, 60));
    QString error;
    for (const char* name : {"first.pdf", "again.pdf"}) {
        SCOPED_TRACE(name);
        const QString out = dir.file(QString::fromLatin1(name));
        ASSERT_TRUE(engine.save(out, token, &error)) << error.toStdString();
        EXPECT_EQ(readFile(out).left(first.size()), first);
        EXPECT_EQ(validSignatures(runTool(QStringLiteral("pdfsig"), {out})), 1);
    }

    // Same size, another file: one byte of the binary comment changed.
    QByteArray second = first;
    const qsizetype comment = second.indexOf('\n') + 2;
    second[comment] = static_cast<char>(second[comment] ^ 0x01);
    writeFile(dir.file(QStringLiteral("next.pdf")), second);
    ASSERT_TRUE(QFile::remove(in));
    ASSERT_TRUE(QFile::rename(dir.file(QStringLiteral("next.pdf")), in));
    const QString out = dir.file(QStringLiteral("after-swap.pdf"));
    EXPECT_FALSE(engine.save(out, token, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("PDF文件在打开后被改动"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
}
