/*
 * Follows a temporary PDF through a run: RunTempScope makes a private folder and reserves names in
 * it, publishBidPdf takes the finished file out, and BidPdfOutputs records it under the output's
 * base name. Publishing must happen while the scope lives, since its end removes the folder with
 * whatever is left inside. The last test reads the password and watermark settings, first by
 * default and then as stored.
 */
#include "tests/pdf/PdfTestSupport.h"

#include "docgen/pdf/BidPdfOutputs.h"
#include "docgen/pdf/BidPdfSettings.h"
#include "docgen/pdf/PDFUtils.h"
#include "docgen/pdf/RunTempScope.h"

#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace docgen::pdf;
using namespace suite::test;

namespace {

class RunScope : public PdfTest {};

// stat prints the mode in octal without a leading zero, hence "700" and "600" as the expected
// texts.
QString statMode(const QString& path)
{
    return QString::fromUtf8(runTool("stat", {"-c", "%a", path}).out).trimmed();
}

} // namespace

TEST_F(RunScope, PrivateWhileTheRunLivesAndGoneAfterIt)
{
    SUITE_REQUIRE_TOOL("stat");
    const QString output = file("out.pdf");
    // Declared outside the block so that the paths can still be checked once the scope is gone.
    QString folder, tempPdf;
    BidPdfOutputs outputs;
    {
        RunTempScope run(scratch.path());
        folder = run.path();
        EXPECT_EQ(statMode(folder), "700");
        tempPdf = run.NewTempFileName(".pdf");
        EXPECT_TRUE(tempPdf.startsWith(folder));
        EXPECT_TRUE(tempPdf.endsWith(".pdf"));
        EXPECT_EQ(statMode(tempPdf), "600");
        // What the kit writes into a reserved name keeps the mode.
        makeTextPdf(file("src.pdf"), 2, "s");
        ASSERT_EQ(encryptPDFFile(file("src.pdf"), tempPdf, "pw"), 0);
        EXPECT_EQ(statMode(tempPdf), "600");
        publishBidPdf(outputs, tempPdf, output, "12|报价部分");
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo(output).isFile());   // copied out: stays

    // Leaves the scope by an exception with a reserved file still in the folder: clean-up rests on
    // the destructor, which runs during unwinding too.
    try {
        RunTempScope run(scratch.path());
        folder = run.path();
        run.NewTempFileName(".pdf");
        throw SilentAbort();
    } catch (const SilentAbort&) {
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// The output's name without ".pdf" is the key in all three records: the name list, the part texts
// and the digests.
TEST_F(RunScope, PublishRecordsEachOutputOnce)
{
    SUITE_REQUIRE_TOOL("md5sum");
    RunTempScope run(scratch.path());
    const QString merged = run.NewTempFileName(".pdf");
    makeTextPdf(merged, 1, "m");
    const QString name = "0123456789ABCDEF0123456789ABCDEF";
    const QString output = file(name + ".pdf");
    BidPdfOutputs outputs;
    publishBidPdf(outputs, merged, output, "12|报价部分");
    EXPECT_FALSE(QFile::exists(merged));
    EXPECT_EQ(outputs.gBidPdfFile, output);
    EXPECT_EQ(outputs.tbwjStrList, QStringList{name});
    EXPECT_EQ(outputs.gBidPdfParts.value(name), "12|报价部分");
    // md5sum prints the digest in lower case, then the file name. The first field is taken and
    // raised, as the record holds upper case.
    const QString md5 = QString::fromUtf8(runTool("md5sum", {output}).out).section(' ', 0, 0).toUpper();
    EXPECT_EQ(outputs.gBidPdfDigests.value(name), md5);

    // A second output of the same name is refused and changes nothing.
    const QString again = run.NewTempFileName(".pdf");
    makeTextPdf(again, 2, "a");
    // The refusal comes before anything is taken: the first record stands and, unlike after a
    // successful publish, the source file is still there.
    EXPECT_THROW(publishBidPdf(outputs, again, output, "4|非报价部分"), std::runtime_error);
    EXPECT_EQ(outputs.tbwjStrList.size(), 1);
    EXPECT_EQ(outputs.gBidPdfParts.value(name), "12|报价部分");
    EXPECT_TRUE(QFile::exists(again));

    // Reset forgets the records only; the published file stays on disk.
    outputs.reset();
    EXPECT_TRUE(outputs.tbwjStrList.isEmpty());
    EXPECT_EQ(outputs.gBidPdfParts.count(), 0);
    EXPECT_EQ(outputs.gBidPdfDigests.count(), 0);
    EXPECT_TRUE(outputs.gBidPdfFile.isEmpty());
    EXPECT_TRUE(QFile::exists(output));
}

// The settings are a snapshot: values written to the store show up only after a second read. With
// nothing stored, the password has a built-in default and the watermark is empty.
TEST_F(RunScope, BidPdfSettingsDefaultAndOverride)
{
    platform::SettingsStore store(file("registry.ini"));
    BidPdfSettings s = readBidPdfSettings(store);
    EXPECT_EQ(s.Password, "pqvh7358@kmrt");
    EXPECT_EQ(s.Watermark, "");
    store.writeString("Software/Orlinde/BidPdf", "Password", "other");
    store.writeString("Software/Orlinde/BidPdf", "Watermark", "仅供投标使用");
    s = readBidPdfSettings(store);
    EXPECT_EQ(s.Password, "other");
    EXPECT_EQ(s.Watermark, "仅供投标使用");
}
