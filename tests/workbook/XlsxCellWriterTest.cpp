// The cell writer: edited cells saved into a copy of the source package,
// checked with unzip and xmllint; failures leave the earlier file as it was.

#include "tests/workbook/WorkbookTestSupport.h"
#include "tests/support/OtherUser.h"

#include "common/workbook/CellText.h"
#include "common/workbook/XlsxCellWriter.h"
#include "common/workbook/XlsxReader.h"
#include "platform/FileReplace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using namespace workbook;
using namespace workbook_test;

namespace {

// The cell positions are relied on by the tests that use this book: E2 is the master of the
// formula shared over E2:E3 and caches 2*10 = 20, while E3 holds only the reference to index 0 and
// caches 3*10 = 30. A shifted row or column here breaks their references and expected values.
WorkbookBuilder priced()
{
    WorkbookBuilder book;
    book.sheet(QStringLiteral("分部分项"))
        .rows({{"序号", "项目编码", "工程量", "综合单价", "合价"},
               {1, "010101001001", 2, 10, Cv::sharedFormula(0, QStringLiteral("E2:E3"), QStringLiteral("C2*D2"), 20)},
               {2, "010101002001", 3, 10, Cv::sharedTakes(0, 30)}});
    book.sheet(QStringLiteral("说明")).rows({{"不动的工作表"}});
    // Gives the save a calculation chain to drop; without it the checks on its removal would have
    // nothing to find.
    book.calcChain();
    return book;
}

QString sha256(const QString& file)
{
    // sha256sum prints the 64 hex digits first and the file name after them. A failed run leaves a
    // shorter text, which is why the caller checks the size.
    return QString::fromLatin1(
        suite::test::runTool(QStringLiteral("sha256sum"), {file}).out.left(64));
}

// Matching by local-name() spares binding the spreadsheet namespace to a prefix, which xmllint's
// --xpath option has no means to do.
const char* const kCell = "//*[local-name()='c'][@r='%1']";

} // namespace

TEST(XlsxCellWriter, OnlyTheEditedCellsChange)
{
    // Some checks below expect an empty text, which a tool that printed nothing would give as
    // well, so both tools are settled first.
    SUITE_REQUIRE_TOOL("unzip");
    SUITE_REQUIRE_TOOL("xmllint");
    suite::test::ScratchDir dir;
    const QString source = dir.file(QStringLiteral("source.xlsx"));
    ASSERT_TRUE(priced().write(source));
    Workbook book = XlsxReader::load(source);
    Sheet& sheet = *book.worksheet(0);
    // The setters count from 0 and take the row first, so (1, 2) is C2.
    sheet.setNumber(1, 2, 5);                              // C2: a number
    sheet.setText(2, 1, QStringLiteral(" 新编码 & <码>")); // B3: a text
    sheet.setText(5, 4, QStringLiteral("=SUM(E2:E3)"));     // E6: a formula in a new row
    // E3 has no formula text of its own, only the tie to this master, so overwriting E2 forces the
    // writer to give E3 a formula.
    sheet.setText(1, 4, QStringLiteral("=C2*D2+1"));        // E2: the shared formula's master
    const QString target = dir.file(QStringLiteral("saved.xlsx"));
    QString error;
    ASSERT_TRUE(XlsxCellWriter::save(book, source, target, &error)) << qPrintable(error);

    const QString sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
    // The order matters: changed[1] and changed[2] are used further down as the relationships and
    // the content types.
    const QStringList changed = {sheetPart, QStringLiteral("xl/_rels/workbook.xml.rels"), QStringLiteral("[Content_Types].xml")};
    QStringList expected = unzipNames(source);
    expected.removeAll(QStringLiteral("xl/calcChain.xml"));
    // The lists are compared in order, so the target must keep the source's sequence of entries,
    // less the calculation chain.
    EXPECT_EQ(unzipNames(target), expected);
    for (const QString& entry : expected) {
        if (!changed.contains(entry)) {
            // Contents are compared after unzipping, so an entry may be compressed differently but
            // must hold the same bytes.
            EXPECT_EQ(unzipEntry(target, entry), unzipEntry(source, entry)) << qPrintable(entry);
        }
    }

    const QByteArray xml = unzipEntry(target, sheetPart);
    // Every lookup runs on the one copy of the sheet part taken above; rest is an XPath step below
    // the cell, or an attribute of it.
    auto at = [&](const char* ref, const char* rest) {
        return xpathString(xml, QString::fromLatin1(kCell).arg(QLatin1String(ref)) + QString::fromLatin1(rest));
    };
    EXPECT_EQ(at("C2", "/*[local-name()='v']"), QStringLiteral("5"));
    // An inline string keeps the new text inside the sheet part. A shared one would alter the
    // shared strings, which are not among the changed entries.
    EXPECT_EQ(at("B3", "/@t"), QStringLiteral("inlineStr"));
    // The leading blank and the escaped & and < must both survive; xpathString drops only the line
    // break that xmllint adds.
    EXPECT_EQ(at("B3", "/*[local-name()='is']/*[local-name()='t']"), QStringLiteral(" 新编码 & <码>"));
    EXPECT_EQ(at("E6", "/*[local-name()='f']"), QStringLiteral("SUM(E2:E3)"));
    // XPath's string() of a missing node is empty, so this holds when the cell has no v element.
    EXPECT_EQ(at("E6", "/*[local-name()='v']"), QString()) << "no cached value";
    // The master changed: the cell that took its formula keeps its own.
    EXPECT_EQ(at("E3", "/*[local-name()='f']"), QStringLiteral("C3*D3"));
    // Without a t attribute the formula is an ordinary one, no longer tied to a shared index.
    EXPECT_EQ(at("E3", "/*[local-name()='f']/@t"), QString());
    EXPECT_EQ(at("E3", "/*[local-name()='v']"), QStringLiteral("30"));
    EXPECT_EQ(at("D2", "/*[local-name()='v']"), QStringLiteral("10")) << "an unedited cell";
    // The calculation chain is gone with its relationship and content type.
    EXPECT_EQ(xpathString(unzipEntry(target, changed[1]), QStringLiteral("count(//*[contains(@Type,'calcChain')])")),
              QStringLiteral("0"));
    // Counting what remains catches a removal that takes another relationship along with the
    // chain's.
    EXPECT_EQ(xpathString(unzipEntry(target, changed[1]), QStringLiteral("count(//*[local-name()='Relationship'])")),
              QStringLiteral("4"));
    EXPECT_EQ(xpathString(unzipEntry(target, changed[2]), QStringLiteral("count(//*[@PartName='/xl/calcChain.xml'])")),
              QStringLiteral("0"));

    // Read back: the edits and the untouched cells.
    const Workbook back = XlsxReader::load(target);
    const Sheet& s = *back.worksheet(0);
    // GetCellData takes the column first, the reverse of setNumber and cell: (2, 1) is C2 again.
    EXPECT_EQ(GetCellData(s, 2, 1), QStringLiteral("5"));
    EXPECT_EQ(GetCellData(s, 1, 2), QStringLiteral(" 新编码 & <码>"));
    EXPECT_EQ(s.cell(5, 4)->formula, QStringLiteral("SUM(E2:E3)"));
    // The code has to stay a text; read as a number it would lose its leading zero.
    EXPECT_EQ(GetCellData(s, 1, 1), QStringLiteral("010101001001"));

    // Saving over the source itself.
    Workbook again = XlsxReader::load(target);
    // B1 of the second sheet, one column past its only cell. Source and target are one path here,
    // so the parts that stay as they were come from the very file being replaced.
    again.worksheet(1)->setNumber(0, 1, 7);
    ASSERT_TRUE(XlsxCellWriter::save(again, target, target, &error)) << qPrintable(error);
    EXPECT_EQ(GetCellData(*XlsxReader::load(target).worksheet(1), 1, 0), QStringLiteral("7"));
}

TEST(XlsxCellWriter, AFailedSaveLeavesTheEarlierFile)
{
    suite::test::ScratchDir dir;
    const QString source = dir.file(QStringLiteral("source.xlsx"));
    ASSERT_TRUE(priced().write(source));
    const QString target = dir.file(QStringLiteral("saved.xlsx"));
    ASSERT_TRUE(QFile::copy(source, target));
    // A plain copy of the source, where C2 is still 2, so a save that got through would show in
    // the bytes.
    const QByteArray before = suite::test::readFile(target);
    Workbook book = XlsxReader::load(source);
    book.worksheet(0)->setNumber(1, 2, 9);

    // Every write, flush and rename step failing in turn.
    int failures = 0;
    // Each pass arms the fault one step later, and the first save that ends without meeting it
    // closes the loop. Should 99 passes not be enough, C2 is still 2 and the check for 9 below
    // fails.
    for (long n = 1; n < 100; ++n) {
        platform::filefault::arm(n);
        QString error;
        const bool saved = XlsxCellWriter::save(book, source, target, &error);
        const bool fired = platform::filefault::fired();
        // Disarmed before the checks so that no later file operation meets the fault, and after
        // the flag was read, so the answer does not depend on what disarming does to it.
        platform::filefault::arm(0);
        if (!fired) {
            EXPECT_TRUE(saved) << qPrintable(error);
            break;
        }
        ++failures;
        EXPECT_FALSE(saved) << "step " << n;
        EXPECT_EQ(suite::test::readFile(target), before) << "step " << n;
        // The two are source.xlsx and saved.xlsx. Hidden files are counted too, since a temporary
        // file may have a dot name.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";
    }
    // Had the fault never fired, the loop would have ended on its first pass without testing a
    // failure.
    EXPECT_GE(failures, 2);
    EXPECT_EQ(GetCellData(*XlsxReader::load(target).worksheet(0), 2, 1), QStringLiteral("9"));

    // A source that is no workbook: nothing written.
    const QString junk = dir.file(QStringLiteral("junk.xlsx"));
    // Starts with the letters of a zip signature but holds no archive. The error has to name this
    // source, not the target.
    suite::test::writeFile(junk, "PK not a zip");
    QString error;
    EXPECT_FALSE(XlsxCellWriter::save(book, junk, target, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("junk.xlsx"))) << qPrintable(error);
}

TEST(XlsxCellWriter, ASaveIntoAReadOnlyFolderFails)
{
    SUITE_REQUIRE_TOOL("sha256sum");
    suite::test::ScratchDir dir;
    const QString folder = dir.file(QStringLiteral("locked"));
    QDir().mkpath(folder);
    const QString source = dir.file(QStringLiteral("source.xlsx"));
    ASSERT_TRUE(priced().write(source));
    const QString target = folder + QStringLiteral("/saved.xlsx");
    ASSERT_TRUE(QFile::copy(source, target));
    const QString digest = sha256(target);
    // Two empty digests would compare equal at the end, so the first one must be a real one.
    ASSERT_EQ(digest.size(), 64);
    // Takes the write permission from everybody but lets others list and enter the folder, so the
    // save can reach the target and fails only on writing.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
                                      | QFile::ReadGroup | QFile::ExeGroup);
    if (::geteuid() == 0) {
        // Root writes anywhere: the save runs as another user, in a process of its own.
        if (!suite::test::haveTool(QStringLiteral("setpriv")))
            GTEST_SKIP() << "root without setpriv cannot meet a read-only folder";
        // An empty result means the other user can get there; otherwise the text says what is in
        // the way.
        const QString unreachable = suite::test::letOtherUserReach(folder);
        if (!unreachable.isEmpty())
            GTEST_SKIP() << "the test's folder cannot be reached by another user: " << unreachable.toStdString();
        QFile::setPermissions(dir.path(), QFileInfo(dir.path()).permissions() | QFile::ReadOther);
        // The other user has to read the source, or the save would fail for a reason this test is
        // not about.
        QFile::setPermissions(source, QFile::ReadOwner | QFile::ReadOther);
        // The driver staged where the other user reaches it: the build may
        // sit in a folder only its owner enters.
        const QString program = suite::test::stageForOtherUser(QStringLiteral(WORKBOOK_RUN), dir.path());
        ASSERT_FALSE(program.isEmpty());
        QStringList command = suite::test::asOtherUser();
        // The same edit as in the branch below, C2 set to 9, given to the driver as text.
        command << program << QStringLiteral("edit") << source << target << QStringLiteral("分部分项!C2=9");
        const auto r = suite::test::runTool(command.takeFirst(), command, {}, suite::test::kPatienceMs, dir.path());
        EXPECT_EQ(r.exitCode, 1) << r.out.constData() << r.err.constData();
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("不能保存"))) << r.err.constData();
    } else {
        Workbook book = XlsxReader::load(source);
        book.worksheet(0)->setNumber(1, 2, 9);
        QString error;
        EXPECT_FALSE(XlsxCellWriter::save(book, source, target, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // Holds for both branches: the refused save left the target's bytes as they were.
    EXPECT_EQ(sha256(target), digest);
    // Entries can be removed from a folder only while it is writable, so the owner gets that back
    // for the clean-up.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
