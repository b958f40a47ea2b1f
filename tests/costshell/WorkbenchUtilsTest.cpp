// The workbench's small routines, checked against outside tools and the
// system's own records where there are some.

#include "WorkbenchTestSupport.h"

#include "common/MachineIdentity.h"
#include "cost/shell/WorkbenchUtils.h"

#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSet>
#include <QStandardItemModel>

#include <gtest/gtest.h>

using suite::test::readFile;
using suite::test::runTool;
using suite::test::ScratchDir;
using suite::test::writeFile;

namespace {

// Writes a file of A4 pages, each with one line of text. The writer already has its first page
// when painting starts, so newPage runs only from the second turn: pages = 3 makes two calls and
// gives three pages. The painter is declared after the writer and so ends first, which leaves the
// file finished when the function returns.
void makePdf(const QString& file, int pages)
{
    QPdfWriter writer(file);
    // The size has to be set before the painter begins, or the first page would keep the default
    // size.
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.drawText(100, 100, QStringLiteral("page %1").arg(i + 1));
    }
}

} // namespace

TEST(WorkbenchTexts, TruncateAndHalfWidth)
{
    // The limits count ANSI bytes, two for each Chinese character. A limit of 5 keeps two
    // characters (4 bytes), since a third would need 6, and 20 fits all ten exactly. Zero and
    // negative limits leave the text whole.
    const QString tenChinese = QStringLiteral("一二三四五六七八九十");
    struct Cut {
        QString text;
        int max;
        QString expected;
    };
    // In the last row "ab" takes 2 bytes and the Chinese character would make 4, over the limit of
    // 3. The cut ends there: the "c" behind it is not pulled forward to fill the free byte.
    for (const Cut& c : std::vector<Cut>{
             {tenChinese, 0, tenChinese},
             {tenChinese, -3, tenChinese},
             {tenChinese, 5, QStringLiteral("一二")},
             {tenChinese, 20, tenChinese},
             {QStringLiteral("ab一cd"), 3, QStringLiteral("ab")},
         }) {
        SCOPED_TRACE(c.text.toStdString() + " " + std::to_string(c.max));
        EXPECT_EQ(kzj::TruncateAnsiBytes(c.text, c.max), c.expected);
    }

    struct Half {
        QString in, out;
    };
    // Full-width forms U+FF01 to U+FF5E lie 0xFEE0 above their ASCII twins, so U+FF21 becomes
    // 0x41, "A". The ideographic space U+3000 has its own rule and becomes a plain space. U+FF00
    // and U+FF5F sit just outside the range and must come back unchanged.
    for (const Half& h : std::vector<Half>{
             {QStringLiteral("ＡＢＣ１２３"), QStringLiteral("ABC123")},
             {QStringLiteral("甲\u3000乙"), QStringLiteral("甲 乙")},
             {QStringLiteral("！～"), QStringLiteral("!~")},
             {QString(QChar(0xFF00)) + QChar(0xFF5F), QString(QChar(0xFF00)) + QChar(0xFF5F)},
             {QStringLiteral("（中）"), QStringLiteral("(中)")},
         }) {
        EXPECT_EQ(kzj::ToHalfWidth(h.in), h.out);
    }

    // The ending is compared without regard to case and kept as typed. A different ending is not
    // replaced: ".xls" goes behind it.
    for (const auto& [chosen, expected] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("/d/report.XLS"), QStringLiteral("/d/report.XLS")},
             {QStringLiteral("/d/report"), QStringLiteral("/d/report.xls")},
             {QStringLiteral("/d/report.txt"), QStringLiteral("/d/report.txt.xls")},
         }) {
        EXPECT_EQ(kzj::xlsExportName(chosen), expected);
    }
}

TEST(WorkbenchFiles, SaveXmlTextAndCopyIntoNewFolders)
{
    ScratchDir dir;
    const QString file = dir.file(QStringLiteral("out.xml"));
    // Empty text gives 0 and creates no file; 1 means the file was written.
    EXPECT_EQ(kzj::SaveXmlTextToFile(QString(), file), 0);
    EXPECT_FALSE(QFile::exists(file));

    EXPECT_EQ(kzj::SaveXmlTextToFile(QStringLiteral("<a><b x=\"1\">文字</b><c/></a>"), file), 1);
    const QByteArray bytes = readFile(file);
    // The input had neither declaration nor line breaks, so both the XML header and the two-space
    // indent come from the save.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n  <b x=\"1\">"))
        << bytes.toStdString();
    if (suite::test::haveChecker(QStringLiteral("xmllint"))) {
        EXPECT_EQ(runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}).exitCode, 0);
    }

    // Not well-formed: raised, and the earlier file is kept.
    EXPECT_THROW(kzj::SaveXmlTextToFile(QStringLiteral("<a><b></a>"), file), std::runtime_error);
    EXPECT_EQ(readFile(file), bytes);

    // None of x, y and z exists yet, so the copy has to make the whole chain first.
    const QString target = dir.file(QStringLiteral("x/y/z/UPDATE.EXE"));
    writeFile(dir.file(QStringLiteral("src.bin")), "new updater");
    EXPECT_TRUE(kzj::CopyFileForceDir(dir.file(QStringLiteral("src.bin")), target));
    EXPECT_EQ(readFile(target), "new updater");
    writeFile(dir.file(QStringLiteral("src2.bin")), "newer");
    // The target exists by now. QFile::copy alone refuses an existing target, so the routine has
    // to replace it.
    EXPECT_TRUE(kzj::CopyFileForceDir(dir.file(QStringLiteral("src2.bin")), target));
    EXPECT_EQ(readFile(target), "newer");
    // A missing source is reported by false, not by an exception, and must be noticed before the
    // old target is given up.
    EXPECT_FALSE(kzj::CopyFileForceDir(dir.file(QStringLiteral("missing")), target));
    EXPECT_EQ(readFile(target), "newer");
    // A file where the folder should be: the folder cannot be made.
    EXPECT_THROW(kzj::CopyFileForceDir(dir.file(QStringLiteral("src.bin")),
                                       dir.file(QStringLiteral("src2.bin/inner/f"))),
                 std::runtime_error);
}

TEST(WorkbenchFiles, GridExportAsksAndKeepsTheNameRule)
{
    costtest::WorkbenchEnvironment env;
    ScratchDir dir;
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem(QStringLiteral("值")));
    writeFile(dir.file(QStringLiteral("grid.xls")), "old");

    // Path and answer are queued before the call because the export asks for them while it runs.
    // The path has no ending, so the existing file is met only if the check uses the completed
    // name grid.xls.
    env.prompts->queuePath(dir.file(QStringLiteral("grid")));
    env.prompts->queueAnswer(platform::Prompter::Answer::No);
    kzj::ExportGridToXls(&model, QStringLiteral("grid"));
    EXPECT_EQ(readFile(dir.file(QStringLiteral("grid.xls"))), "old");
    EXPECT_TRUE(env.prompts->messages().contains(QStringLiteral("文件已经存在，是否替换？")));
    EXPECT_FALSE(env.prompts->messages().contains(QStringLiteral("导出文件完成！")));

    // Drops the first round's messages, so the checks below see only the second round.
    env.prompts->clear();
    env.prompts->queuePath(dir.file(QStringLiteral("grid")));
    env.prompts->queueAnswer(platform::Prompter::Answer::Yes);
    kzj::ExportGridToXls(&model, QStringLiteral("grid"));
    EXPECT_TRUE(readFile(dir.file(QStringLiteral("grid.xls"))).contains("值"));
    EXPECT_EQ(env.prompts->messages().last(), QStringLiteral("导出文件完成！"));
}

TEST(WorkbenchMachine, CpuIdAndMacAddressesAgreeWithTheSystem)
{
    const QString cpu = kzj::GetCpuIdStr();
#if defined(__x86_64__)
    // Asserted, not just expected, because the first eight characters are parsed as a hex number
    // below.
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{8}){3}$")).match(cpu).hasMatch())
        << cpu.toStdString();
    // Family, model and stepping of the first group as /proc/cpuinfo has them.
    const uint eax = cpu.left(8).toUInt(nullptr, 16);
    // The extended family is added only when the base family is 0xF, and the extended model counts
    // only for families 6 and 0xF. So 0x000906EA gives family 6, model 0x9E = 158 and stepping 10,
    // while 0x00800F11 gives family 15 + 8 = 23.
    const uint baseFamily = (eax >> 8) & 0xF;
    const uint family = baseFamily == 0xF ? baseFamily + ((eax >> 20) & 0xFF) : baseFamily;
    const uint model = (baseFamily == 0x6 || baseFamily == 0xF) ? (((eax >> 16) & 0xF) << 4) | ((eax >> 4) & 0xF)
                                                                 : (eax >> 4) & 0xF;
    const QString info = QString::fromLatin1(readFile(QStringLiteral("/proc/cpuinfo")));
    auto field = [&](const char* name) {
        // The multiline option lets ^ match at every line. Only blanks may stand between name and
        // colon, so "model" does not hit the "model name" line. With several processors the first
        // entry is taken.
        const QRegularExpression re(QStringLiteral("^%1\\s*:\\s*(\\d+)").arg(QLatin1String(name)),
                                    QRegularExpression::MultilineOption);
        return re.match(info).captured(1);
    };
    if (!field("cpu family").isEmpty()) {
        EXPECT_EQ(field("cpu family").toUInt(), family);
        EXPECT_EQ(field("model").toUInt(), model);
        EXPECT_EQ(field("stepping").toUInt(), eax & 0xF);
    }
#else
    EXPECT_TRUE(cpu.isEmpty());
#endif

    QSet<QString> known = {QStringLiteral("00:00:00:00:00:00")};
    for (const QString& iface : QDir(QStringLiteral("/sys/class/net")).entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot))
        known << QString::fromLatin1(readFile(QStringLiteral("/sys/class/net/%1/address").arg(iface)).trimmed());
    const QString macs = kzj::GetMacAddressList();
    // Splitting an empty string would give one empty entry, so no addresses must be turned into an
    // empty list by hand.
    const QStringList entries = macs.isEmpty() ? QStringList() : macs.split(QLatin1Char(';'));
    // The list has one entry per local IP address, not per interface, so the same MAC may appear
    // more than once.
    EXPECT_EQ(entries.size(), MachineIdentity::GetLocalIPList().size());
    for (const QString& mac : entries) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9a-f]{2}:){5}[0-9a-f]{2}$")).match(mac).hasMatch())
            << mac.toStdString();
        EXPECT_TRUE(known.contains(mac)) << mac.toStdString();
    }
}

TEST(WorkbenchPdf, MergeListCountsAndFailures)
{
    ScratchDir dir;
    const QString a = dir.file(QStringLiteral("a.pdf"));
    const QString b = dir.file(QStringLiteral("b.pdf"));
    const QString out = dir.file(QStringLiteral("out.pdf"));
    makePdf(a, 2);
    makePdf(b, 3);

    // 0 is success and 1 is failure; an empty list counts as failure and creates no output.
    EXPECT_EQ(kzj::MergePdfList({}, out), 1);
    EXPECT_FALSE(QFile::exists(out));

    ASSERT_EQ(kzj::MergePdfList({a, b}, out), 0);
    if (suite::test::haveChecker(QStringLiteral("qpdf"))) {
        EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out}).exitCode, 0);
    }
    if (suite::test::haveChecker(QStringLiteral("pdfinfo"))) {
        const QByteArray info = runTool(QStringLiteral("pdfinfo"), {out}).out;
        // 2 + 3 pages make 5; the word boundary keeps a count such as 50 from passing.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("Pages:\\s+5\\b")).match(QString::fromLatin1(info)).hasMatch())
            << info.toStdString();
    }

    // A damaged input: nothing merged, the earlier output untouched.
    costtest::WorkbenchEnvironment env;
    const QByteArray before = readFile(out);
    writeFile(dir.file(QStringLiteral("bad.pdf")), "not a pdf");
    // The good file comes first, so a merge that wrote as it went would already have changed the
    // output.
    EXPECT_EQ(kzj::MergePdfList({a, dir.file(QStringLiteral("bad.pdf"))}, out), 1);
    EXPECT_EQ(readFile(out), before);
}
