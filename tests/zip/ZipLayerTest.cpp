// The zip layer on its own: entry names, the package format as outside
// readers see it, bounds, damage and the all-or-nothing writer.

#include "common/zip/ZipArchive.h"
#include "tests/support/TestSupport.h"
#include "tests/zip/RawZip.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <algorithm>

#include <gtest/gtest.h>

using suite::test::RawEntry;
using suite::test::writeRawZip;
using suite::test::readFile;
using suite::test::runTool;
using suite::test::writeFile;

namespace {

TEST(ZipLayer, CleanEntryName)
{
    const std::pair<const char*, const char*> good[] = {
        {"a/b.txt", "a/b.txt"}, {"a\\b.txt", "a/b.txt"}, {"./a//b/./c", "a/b/c"}, {"资料/文件.pdf", "资料/文件.pdf"},
        {"a..b/c", "a..b/c"}};
    for (const auto& [in, out] : good) {
        QString cleaned;
        EXPECT_TRUE(ziplayer::cleanEntryName(QString::fromUtf8(in), &cleaned)) << in;
        EXPECT_EQ(cleaned, QString::fromUtf8(out));
    }
    for (const char* bad : {"../x", "a/../../x", "a\\..\\x", "/etc/passwd", "\\\\srv\\x", "C:x", "c:\\x", "", "./", ".."}) {
        QString cleaned;
        EXPECT_FALSE(ziplayer::cleanEntryName(QString::fromUtf8(bad), &cleaned)) << bad;
    }
}

TEST(ZipLayer, WrittenNamesAreGbkWithoutTheUtf8FlagAndDeflated)
{
    SUITE_REQUIRE_TOOL("python3");
    SUITE_REQUIRE_TOOL("unzip");
    suite::test::ScratchDir dir;
    QDir().mkpath(dir.file(QStringLiteral("src/资料")));
    writeFile(dir.file(QStringLiteral("src/资料/营业执照.pdf")), QByteArray(5000, 'x'));
    writeFile(dir.file(QStringLiteral("src/a.txt")), "a");
    // Two large files take the parallel road.
    writeFile(dir.file(QStringLiteral("src/big1.bin")), QByteArray(3 << 20, 'p'));
    writeFile(dir.file(QStringLiteral("src/资料/big2.bin")), QByteArray(2 << 20, 'q'));
    const QString egp = dir.file(QStringLiteral("t.egp"));
    std::vector<int> seen;
    const auto r = ziplayer::writeArchive(egp, dir.file(QStringLiteral("src")),
                                          {QStringLiteral("资料/营业执照.pdf"), QStringLiteral("a.txt"),
                                           QStringLiteral("big1.bin"), QStringLiteral("资料/big2.bin")},
                                          [&](double p) { seen.push_back(int(p)); return true; });
    ASSERT_TRUE(r.ok()) << qPrintable(r.message);
    EXPECT_EQ(r.fileCount, 4);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    const auto py = runTool(QStringLiteral("python3"),
                            {QStringLiteral("-c"),
                             QStringLiteral("import sys,zipfile\n"
                                            "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                            "  print(i.flag_bits & 0x800, i.compress_type, i.filename.encode('cp437').hex())"),
                             egp});
    ASSERT_EQ(py.exitCode, 0) << py.err.constData();
    const QStringList lines = QString::fromLatin1(py.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    const QByteArray gbkName = QStringEncoder("GBK").encode(QStringLiteral("资料/营业执照.pdf"));
    EXPECT_EQ(lines.at(0), QStringLiteral("0 8 ") + QString::fromLatin1(gbkName.toHex()));
    EXPECT_EQ(lines.at(1), QStringLiteral("0 8 ") + QString::fromLatin1(QByteArray("a.txt").toHex()));
    EXPECT_EQ(lines.at(3), QStringLiteral("0 8 ")
                               + QString::fromLatin1(QByteArray(QStringEncoder("GBK").encode(QStringLiteral("资料/big2.bin"))).toHex()));
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), egp}).exitCode, 0);

    // Our reader gives the names back.
    QStringList names;
    ASSERT_TRUE(ziplayer::listEntries(egp, &names).ok());
    EXPECT_EQ(names, (QStringList{QStringLiteral("资料/营业执照.pdf"), QStringLiteral("a.txt"), QStringLiteral("big1.bin"),
                                  QStringLiteral("资料/big2.bin")}));
    ASSERT_TRUE(ziplayer::extractAll(egp, dir.file(QStringLiteral("back"))).ok());
    EXPECT_EQ(readFile(dir.file(QStringLiteral("back/资料/big2.bin"))), QByteArray(2 << 20, 'q'));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"back", "src", "t.egp"}));   // no scratch archives left
}

TEST(ZipLayer, WriterIsAllOrNothing)
{
    suite::test::ScratchDir dir;
    const QString egp = dir.file(QStringLiteral("t.egp"));
    writeFile(egp, "the last good package");
    writeFile(dir.file(QStringLiteral("a.txt")), "a");
    // A listed file missing.
    auto r = ziplayer::writeArchive(egp, dir.path(), {QStringLiteral("a.txt"), QStringLiteral("missing.txt")});
    EXPECT_EQ(r.status, ziplayer::ZipStatus::Missing);
    EXPECT_EQ(r.fileCount, 1);
    EXPECT_EQ(readFile(egp), QByteArray("the last good package"));
    // Cancelled while writing.
    QStringList parts;
    for (int i = 0; i < 4; ++i) {
        parts << QStringLiteral("part%1.bin").arg(i);
        writeFile(dir.file(parts.last()), QByteArray(1 << 20, char('a' + i)));
    }
    r = ziplayer::writeArchive(egp, dir.path(), parts, [](double p) { return p < 30; });
    EXPECT_EQ(r.status, ziplayer::ZipStatus::Cancelled);
    EXPECT_EQ(readFile(egp), QByteArray("the last good package"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 6);   // no temporary left
    // An empty list gives an empty archive.
    r = ziplayer::writeArchive(egp, dir.path(), {});
    ASSERT_TRUE(r.ok());
    QStringList names;
    EXPECT_TRUE(ziplayer::listEntries(egp, &names).ok());
    EXPECT_TRUE(names.isEmpty());
}

TEST(ZipLayer, ExtractionRefusesDamageAndOversizeBeforeWriting)
{
    suite::test::ScratchDir dir;
    const QString egp = dir.file(QStringLiteral("t.egp"));
    ASSERT_TRUE(writeRawZip(egp, {{"a.txt", QByteArray(1000, 'a')}, {"b/c.txt", "c"}}));
    ziplayer::ExtractLimits small;
    small.maxEntrySize = 999;
    auto r = ziplayer::extractAll(egp, dir.file(QStringLiteral("out1")), {}, small);
    EXPECT_EQ(r.status, ziplayer::ZipStatus::TooLarge);
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("out1"))));
    small = {};
    small.maxTotalSize = 1000;
    EXPECT_EQ(ziplayer::extractAll(egp, dir.file(QStringLiteral("out1")), {}, small).status, ziplayer::ZipStatus::TooLarge);
    small = {};
    small.maxEntries = 1;
    EXPECT_EQ(ziplayer::extractAll(egp, dir.file(QStringLiteral("out1")), {}, small).status, ziplayer::ZipStatus::TooLarge);

    r = ziplayer::extractAll(egp, dir.file(QStringLiteral("out2")));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(readFile(dir.file(QStringLiteral("out2/b/c.txt"))), QByteArray("c"));

    // A flipped byte in the compressed data: the CRC check fails.
    QByteArray bytes = readFile(egp);
    const qsizetype at = bytes.indexOf("a.txt") + 5 + 2;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    writeFile(egp, bytes);
    r = ziplayer::extractAll(egp, dir.file(QStringLiteral("out3")));
    EXPECT_EQ(r.status, ziplayer::ZipStatus::Damaged);

    writeFile(egp, "not a zip");
    EXPECT_EQ(ziplayer::extractAll(egp, dir.file(QStringLiteral("out4"))).status, ziplayer::ZipStatus::Damaged);
}

TEST(ZipLayer, UnsafeEntriesRefuseTheWholeArchive)
{
    suite::test::ScratchDir dir;
    const QString egp = dir.file(QStringLiteral("t.egp"));
    const RawEntry unsafe[] = {{"../evil", "x"}, {"a/../../evil", "x"}, {"/tmp/evil-abs", "x"},
                               {"link", "/etc/passwd", 0120777}, {"fifo", "", 0010644}};
    for (const RawEntry& e : unsafe) {
        SCOPED_TRACE(e.name.constData());
        ASSERT_TRUE(writeRawZip(egp, {{"good.txt", "g"}, e}));
        const QString out = dir.file(QStringLiteral("out"));
        const auto r = ziplayer::extractAll(egp, out);
        EXPECT_EQ(r.status, ziplayer::ZipStatus::Unsafe);
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/good.txt")));
        EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("evil"))));
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/evil-abs")));
}

} // namespace
