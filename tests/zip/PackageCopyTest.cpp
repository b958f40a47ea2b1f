// Entries read into memory within bounds, and packages copied with some
// entries replaced: the others keep their stored bytes (checked with
// `unzip -v`, which lists method, stored size and CRC of each entry).

#include "common/zip/ZipArchive.h"
#include "platform/FileReplace.h"
#include "tests/support/TestSupport.h"
#include "tests/zip/RawZip.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace ziplayer;
using suite::test::RawEntry;

namespace {

// "method stored-size crc name" of each entry, from unzip -v.
QStringList storedForms(const QString& archive)
{
    // Picks the entry rows out of the listing by their shape, since unzip -v also prints a
    // heading, rulers and a total. The CRC and stored size stand in for the bytes themselves: an
    // entry that was packed again with other content shows a different line.
    const auto r = suite::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-v"), archive});
    QStringList out;
    for (const QString& line : QString::fromUtf8(r.out).split(u'\n')) {
        // An entry row has eight fields once runs of blanks are folded: length, method, stored
        // size, ratio, date, time, CRC and name. A name with a blank in it makes more than eight
        // and is dropped, so the tests use names without blanks.
        const QStringList f = line.simplified().split(u' ');
        bool crc = false;
        // The heading fails on "CRC-32", which has six characters, and the ruler on its eight
        // dashes, which are no hex number. The comma runs toUInt for its success flag and discards
        // the value, so a CRC of 00000000 still counts as one.
        if (f.size() == 8 && f.at(6).size() == 8 && (f.at(6).toUInt(&crc, 16), crc))
            out << QStringList{f.at(1), f.at(2), f.at(6), f.at(7)}.join(u' ');
    }
    return out;
}

} // namespace

TEST(PackageCopy, EntriesAreReadWithinTheBounds)
{
    suite::test::ScratchDir dir;
    const QString file = dir.file(QStringLiteral("p.zip"));
    ASSERT_TRUE(suite::test::writeRawZip(file, {RawEntry{"a/Part.xml", "<a/>"}, RawEntry{"big.txt", QByteArray(4 << 20, ' ')},
                                                RawEntry{"folder/", ""}}));
    EntryReader reader;
    ASSERT_TRUE(reader.open(file).ok());
    // The folder entry is in the archive but not among the names.
    EXPECT_EQ(reader.names(), (QStringList{QStringLiteral("a/Part.xml"), QStringLiteral("big.txt")}));
    QByteArray bytes;
    ASSERT_TRUE(reader.read(QStringLiteral("A/part.XML"), &bytes).ok()) << "part names ignore case";
    EXPECT_EQ(bytes, "<a/>");
    EXPECT_EQ(reader.read(QStringLiteral("missing"), &bytes).status, ZipStatus::Missing);

    ExtractLimits ratio;
    // 4 MiB of blanks deflate to a few KiB, far beyond 100 to 1, so big.txt breaks this bound.
    ratio.maxInflateRatio = 100;
    const ZipResult refused = reader.open(file, ratio);
    EXPECT_EQ(refused.status, ZipStatus::TooLarge);
    EXPECT_EQ(refused.entry, QStringLiteral("big.txt"));
    // The reader still held this entry from the first open, so a refused open must also drop what
    // was there before.
    EXPECT_FALSE(reader.contains(QStringLiteral("a/Part.xml"))) << "nothing of a refused archive is readable";
    // The floor of 8 MiB lies above the 4 MiB entry, which is then exempt from the same ratio of
    // 100.
    ratio.ratioFloor = 8 << 20;
    EXPECT_TRUE(reader.open(file, ratio).ok()) << "small entries are not held to the ratio";
    ExtractLimits total;
    // 1 MiB in total, which the 4 MiB entry exceeds by itself.
    total.maxTotalSize = 1 << 20;
    EXPECT_EQ(reader.open(file, total).status, ZipStatus::TooLarge);

    const QString twice = dir.file(QStringLiteral("twice.zip"));
    // Both names come to "x.xml" once the "./" is dropped, so the clash shows only after the names
    // are cleaned.
    ASSERT_TRUE(suite::test::writeRawZip(twice, {RawEntry{"x.xml", "1"}, RawEntry{"./x.xml", "2"}}));
    EXPECT_EQ(reader.open(twice).status, ZipStatus::Damaged) << "one name stored twice";
    const QString unsafe = dir.file(QStringLiteral("unsafe.zip"));
    ASSERT_TRUE(suite::test::writeRawZip(unsafe, {RawEntry{"../x.xml", "1"}}));
    EXPECT_EQ(reader.open(unsafe).status, ZipStatus::Unsafe);
}

TEST(PackageCopy, OtherEntriesKeepTheirStoredBytes)
{
    SUITE_REQUIRE_TOOL("unzip");
    suite::test::ScratchDir dir;
    const QString source = dir.file(QStringLiteral("source.zip"));
    ASSERT_TRUE(suite::test::writeRawZip(source, {RawEntry{"[Content_Types].xml", "<Types/>"},
                                                  RawEntry{"xl/sheet1.xml", QByteArray(5000, 'a')},
                                                  RawEntry{"xl/calc.xml", "<c/>"},
                                                  RawEntry{"xl/media/pic.bin", QByteArray(3000, '\x07')}}));
    const QString target = dir.file(QStringLiteral("target.zip"));
    // The first list holds new contents by name, replacing an entry or adding one; the second
    // names the entries to leave out.
    const ZipResult r = copyPackage(source, target,
                                    {{QStringLiteral("xl/sheet1.xml"), QByteArray("<new/>")},
                                     {QStringLiteral("xl/added.xml"), QByteArray("<added/>")}},
                                    {QStringLiteral("xl/calc.xml")});
    ASSERT_TRUE(r.ok()) << qPrintable(r.message);
    // Four entries in the source, less calc.xml, plus added.xml.
    EXPECT_EQ(r.fileCount, 4);
    const QStringList before = storedForms(source), after = storedForms(target);
    ASSERT_EQ(after.size(), 4);
    // Kept and replaced entries hold the source's order and new ones follow at the end. Dropping
    // calc.xml moves the picture from index 3 to index 2.
    EXPECT_EQ(after[0], before[0]);
    EXPECT_TRUE(after[1].endsWith(QStringLiteral(" xl/sheet1.xml")));
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(after[2], before[3]) << "the picture, copied as stored";
    EXPECT_TRUE(after[3].endsWith(QStringLiteral(" xl/added.xml")));
    EXPECT_EQ(suite::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), target, QStringLiteral("xl/sheet1.xml")}).out,
              "<new/>");
    EXPECT_EQ(suite::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), target}).exitCode, 0);

    // A failing write leaves the earlier target.
    const QByteArray written = suite::test::readFile(target);
    platform::filefault::arm(1);
    EXPECT_FALSE(copyPackage(source, target, {}, {}).ok());
    // Switched off again before the next copy, so that its FileFailure comes from the missing
    // source and not from the armed fault.
    platform::filefault::arm(0);
    EXPECT_EQ(suite::test::readFile(target), written);
    EXPECT_EQ(copyPackage(dir.file(QStringLiteral("none.zip")), target, {}, {}).status, ZipStatus::FileFailure);
    EXPECT_EQ(suite::test::readFile(target), written);
}
