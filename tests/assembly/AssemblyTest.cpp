// The assembly engine with each member's policy, through the converter
// double and fake front-matter pages (the office road) or the kit: the
// files, the lists, the digests, RandomNum, NRYM and the saves of every
// member against a table written by hand; then the failures and the faults
// of ordering.

#include "tests/assembly/AssemblyTestSupport.h"

#include "common/ClientHelpers.h"
#include "docgen/pdf/DirEntry.h"
#include "model/XmlBinding.h"
#include "platform/Prompter.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace assemblytest;
using suite::test::runTool;

namespace {

// Two chosen lots and one with SFXY 0; five categories; depths 0 to 3 and
// one five levels down (W); SXH 1, 2, 10, 100 among siblings; an MBTG "0"
// chapter; a per-lot chapter taken only through its child (B); an MLLB "26"
// chapter; two directories whose FBHs point at each other (P, Q).
const QList<DirRow> kDirs = {
    {"A", "", "1", "0", "0", {}, "", true},
    {"A1", "A", "1", "", "1", {"L1", "L2"}, "", true},
    {"A2", "A", "2", "", "1", {"L1"}, "", true},
    {"A10", "A", "10", "", "0", {}, "", true},
    {"A100", "A", "100", "", "0", {}, "", true},
    {"X", "A100", "1", "", "0", {}, "", true},
    {"Y", "X", "1", "", "0", {}, "", true},
    {"Z", "Y", "1", "", "0", {}, "", true},
    {"W", "Z", "1", "", "0", {}, "", true},
    {"B", "", "2", "0", "1", {}, "", false},
    {"B1", "B", "1", "", "1", {"L2"}, "", true},
    {"M26", "", "3", "0", "0", {}, "26", true},
    {"P", "Q", "4", "0", "0", {}, "", true},
    {"Q", "P", "5", "0", "0", {}, "", true},
    {"T", "", "4", "1", "0", {}, "", true},
    {"T1", "T", "1", "", "1", {"L1"}, "", false},
    {"S", "", "5", "2", "1", {"L2"}, "", true},
    {"J", "", "6", "3", "1", {"L1", "L2"}, "", true},
    {"O", "", "7", "4", "0", {}, "", true},
    {"C", "", "8", "4", "1", {"L3"}, "", true},
};

// A row names a policy with its inputs (vba, lot) and what the run must leave behind. The member
// is held as a function, so the policy is fetched inside the test and not while this static table
// is being built.
struct Golden {
    const char* name;
    const MergeMember& (*member)();
    bool vba;
    const char* lot;
    // Picks the folder where the finished file is looked for: the work folder when true, the
    // output folder otherwise. The one-lot row is the one that sets it.
    bool inWorkDir;
    QList<QPair<QString, QStringList>> outputs;   // part text, page markers
    QStringList nrym;                             // "dir=page"
    int saves;
    bool randomNumIsFirstOutput;                  // RandomNum: the common part's name, else never an output's
    // Read when randomNumIsFirstOutput is false. The common-part row sets both, and there equality
    // with the first output's name already proves that RandomNum was written.
    bool randomNumWritten;
};

const QStringList kA_L1 = {"A", "A1.L1", "A2.L1", "A2.L1.2", "A10", "A100", "X", "Y", "Z", "W"};
const QStringList kA_L2 = {"A", "A1.L2", "A10", "A100", "X", "Y", "Z", "W"};

// Lot-and-category gives nine files, not ten: S is the one directory of category 2 and belongs to
// L2, so there is no L1&2 output. Category 4 still gets a file, with a title page alone, because
// O's converter returns no pieces. M26, the P/Q pair and C, whose lot L3 is not chosen, show up in
// no page list. The lot name 02/包 turns into 02_包 in the one-lot row and keeps its slash in the
// others.
const QList<Golden> kGolden = {
    {"lot-and-category (actMergeDoc4)", &docgen::assembly::lotCategoryMember, true, "", false,
     {{"L1&0|01包_商务", QStringList{"front", "title"} + kA_L1},
      {"L1&1|01包_技术", {"front", "title", "T"}},
      {"L1&3|01包_报价", {"front", "title", "J.L1", "J.L1.2"}},
      {"L1&4|01包_其它", {"front", "title"}},
      {"L2&0|02/包_商务", QStringList{"front", "title"} + kA_L2 + QStringList{"title", "B1.L2"}},
      {"L2&1|02/包_技术", {"front", "title", "T"}},
      {"L2&2|02/包_服务", {"front", "title", "S.L2"}},
      {"L2&3|02/包_报价", {"front", "title", "J.L2", "J.L2.2"}},
      {"L2&4|02/包_其它", {"front", "title"}}},
     {"A=2", "W=10", "B1=12", "M26=", "P="},
     9, false, false},
    {"per lot (actMergeDoc6)", &docgen::assembly::perLotMember, true, "", false,
     {{"L1|01包", QStringList{"front", "title"} + kA_L1
                      + QStringList{"title", "T", "title", "J.L1", "J.L1.2", "title"}},
      {"L2|02/包", QStringList{"front", "title"} + kA_L2
                       + QStringList{"title", "B1.L2", "title", "T", "title", "S.L2", "title", "J.L2", "J.L2.2",
                                     "title"}}},
     {"A=2", "W=10", "B1=12", "M26=", "P="},
     2, false, true},
    {"common part without VBA (actMergeDoc2)", &docgen::assembly::commonPartMember, false, "", false,
     {{"|公共部分", {"front", "front", "A", "A10", "A100", "X", "Y", "Z", "W"}},
      {"L1|01包", {"front", "front", "A1.L1", "A2.L1", "A2.L1.2", "J.L1", "J.L1.2"}},
      {"L2|02/包", {"front", "front", "A1.L2", "B1.L2", "S.L2", "J.L2", "J.L2.2"}}},
     {"A=3", "W=9", "B1=4", "M26=", "P="},
     3, true, true},
    {"one lot (MergePdf_absc)", &docgen::assembly::oneLotMember, true, "L2", true,
     {{"L2|02_包", QStringList{"front"} + kA_L2 + QStringList{"B1.L2", "T", "S.L2", "J.L2", "J.L2.2"}}},
     {"A=2", "W=9", "B1=10", "M26=", "P="},
     0, false, true},
};

// Empty fixture: it carries the table row as the test's parameter. Each row runs as a test of its
// own with a new Env, so nothing a member leaves behind reaches the next one.
class GoldenTest : public ::testing::TestWithParam<Golden> {};

// Runs one member over the full directory set, then checks the written PDFs with command-line
// tools rather than with the engine's own PDF code, so a mistake shared by writer and reader
// cannot hide.
TEST_P(GoldenTest, FilesListsDigestsPageNumbersAndSaves)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    SUITE_REQUIRE_TOOL("qpdf");
    SUITE_REQUIRE_TOOL("pdfinfo");
    SUITE_REQUIRE_TOOL("md5sum");
    const Golden& g = GetParam();
    Env env;
    auto project = loadProject(projectXml(kDirs));
    MarkerConversion conv;
    // A2 and J come back as two pieces, which forces a merge within the directory and gives the
    // marker pairs such as A2.L1 and A2.L1.2. O comes back with none, so its chapter has to
    // survive without pages of its own.
    conv.twoFiles = {"A2", "J"};
    conv.noFiles = {"O"};
    RecordingHost host;
    env.run(g.member(), env.inputs(project, g.vba, QString::fromLatin1(g.lot)), conv, host);

    // This has to stop the test when it fails, because the loop below indexes tbwjStrList by the
    // table's row count. The two keyed lists must hold the same names in the same order.
    ASSERT_EQ(host.out.tbwjStrList.size(), g.outputs.size());
    EXPECT_EQ(host.out.gBidPdfParts.keys(), host.out.tbwjStrList);
    EXPECT_EQ(host.out.gBidPdfDigests.keys(), host.out.tbwjStrList);
    const QString folder = g.inWorkDir ? env.workDir : env.outDir;
    for (int i = 0; i < g.outputs.size(); ++i) {
        const QString name = host.out.tbwjStrList[i];
        SCOPED_TRACE(name.toStdString() + " " + g.outputs[i].first.toStdString());
        // File names cannot stand in the table, so they are taken from the list and checked by
        // their form: 32 upper-case hex digits. What ties a file to its table row is its position
        // and its part text.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(name).hasMatch());
        EXPECT_EQ(host.out.gBidPdfParts.value(name), g.outputs[i].first);
        const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".pdf");
        ASSERT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(pageMarkers(file), g.outputs[i].second);
        // md5sum prints 32 lower-case digits before the file name. Hashing the file as it finally
        // lies on disk means that a digest taken before a last change to the file, such as page
        // numbers or encryption, would not match.
        const auto md5 = runTool(QStringLiteral("md5sum"), {file});
        EXPECT_EQ(host.out.gBidPdfDigests.value(name), QString::fromLatin1(md5.out.left(32)).toUpper());
        const auto pages = runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), file});
        // One marker is expected for each page, so a page without a marker, blank or unexpected,
        // makes the two counts differ.
        EXPECT_EQ(pages.out.trimmed().toInt(), g.outputs[i].second.size());
        EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file}).exitCode, 0);
        const auto info = runTool(QStringLiteral("pdfinfo"), {file});
        EXPECT_TRUE(info.out.contains("vel.MakePdf")) << info.out.constData();
        // These projects are built with projectXml's default for its second argument and give
        // encrypted files. The outline test passes 2 there and expects a file without encryption.
        const auto enc = runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), file});
        EXPECT_TRUE(enc.out.contains("R = 2")) << enc.out.constData();
        EXPECT_FALSE(enc.out.contains("owner-secret"));
    }
    if (!g.outputs.isEmpty()) {
        // One path is kept for the whole run, that of the last file: with two lots it names L2's
        // file.
        EXPECT_EQ(host.out.gBidPdfFile,
                  folder + QLatin1Char('/') + host.out.tbwjStrList.last() + QStringLiteral(".pdf"));
    }
    // NRYM counts pages of the whole file, front matter included, and the last file holding the
    // directory wins. In the per-lot row W is page 12 of L1's file but page 10 of L2's (front,
    // title, A, A1, A10, A100, X, Y, Z, W), so 10 is expected. A is 2, the page of its chapter
    // title. An entry such as "M26=" expects an empty text, as that directory reaches no file.
    for (const QString& n : g.nrym) {
        const QString dir = n.section(QLatin1Char('='), 0, 0);
        EXPECT_EQ(postNrym(project, dir), n.section(QLatin1Char('='), 1)) << dir.toStdString();
    }
    // One save for each file written, except for the one-lot member, which saves nothing.
    EXPECT_EQ(host.saves, g.saves);
    const QString randomNum = xmlbind::childText(project, "RandomNum");
    if (g.randomNumIsFirstOutput) {
        EXPECT_EQ(randomNum, host.out.tbwjStrList.first());
    } else {
        // The lot-and-category row expects RandomNum to stay empty. The per-lot and one-lot rows
        // expect a value that must not be one of the file names.
        EXPECT_EQ(!randomNum.isEmpty(), g.randomNumWritten);
        EXPECT_FALSE(host.out.tbwjStrList.contains(randomNum));
    }
    // The clean-up ended the office and left no document open.
    EXPECT_EQ(env.pagesLog.open, 0);
    EXPECT_FALSE(host.loading);
    // The office is ended exactly once even in the row without VBA, where it must never have been
    // started.
    EXPECT_EQ(conv.officeCalls.count(QStringLiteral("end")), 1);
    EXPECT_EQ(conv.officeCalls.contains(QStringLiteral("start")), g.vba);
}

// Tests are named by row index because the rows' own names hold spaces and brackets, which
// GoogleTest does not accept in a parameter name. Reordering kGolden therefore renumbers the
// tests.
INSTANTIATE_TEST_SUITE_P(Members, GoldenTest, ::testing::ValuesIn(kGolden),
                         [](const ::testing::TestParamInfo<Golden>& info) {
                             return std::to_string(info.index);
                         });

// The outline titles (title@page) of the file the one-lot member writes for
// L1; file, when asked, names that file. Empty when none was written.
QStringList firstLotOutline(Env& env, const QString& xml, QString* file = nullptr)
{
    auto project = loadProject(xml);
    MarkerConversion conv;
    RecordingHost host;
    env.run(docgen::assembly::oneLotMember(), env.inputs(project, true, QStringLiteral("L1")), conv, host);
    // With no file or several, file stays untouched and the empty list makes the caller's
    // comparison fail.
    if (host.out.tbwjStrList.size() != 1)
        return {};
    const QString written = env.workDir + QLatin1Char('/') + host.out.tbwjStrList[0] + QStringLiteral(".pdf");
    if (file)
        *file = written;
    // qpdf answers 3 when it merely warns, so a file with warnings also gives an empty list here
    // and not a partly read outline.
    const auto json = runTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=outlines"), written});
    return json.exitCode == 0 ? outlineTitles(json.out) : QStringList{};
}

// The bookmarks of a lot's file: one per entry, the titles numbered as the
// contents pages and pointing at the entry's first page.
TEST(Assembly, OutlineTitlesAndTargets)
{
    SUITE_REQUIRE_TOOL("qpdf");
    Env env;
    QString file;
    // This converter splits nothing, so A2 takes one page and A10 starts on page 5. Y, Z and W
    // have no bookmark but still fill pages 8 to 10, which puts T on 11. T1 has no pages and
    // points at page 12, where J begins. B and S hold nothing for L1 and are left out, so T is
    // numbered 二 and J 三.
    const QStringList seen = firstLotOutline(env, projectXml(kDirs, QStringLiteral("2")), &file);
    const auto enc = runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), file});
    EXPECT_TRUE(enc.out.contains("File is not encrypted")) << "HASKEY 2: no password";
    // L1: A, A1, A2, A10, A100, X, (Y, Z, W: below the outline's three levels), T, T1 (no
    // contents), J, O; the front matter is page 1, the finishing marks cover and contents.
    EXPECT_EQ(seen, (QStringList{"封面@1", "目录@2", "一、Name A@2", "（一）Name A1@3", "（二）Name A2@4",
                                 "（三）Name A10@5", "（四）Name A100@6", "1.Name X@7", "二、Name T@11",
                                 "（一）Name T1@12", "三、Name J@12", "四、Name O@13"}));
}

// A top chapter with neither contents nor a chapter below it is left out,
// as the workbench's tree leaves it out; the chapters after it keep their
// numbers in one run; a chapter whose name carries its own number is not
// numbered again.
TEST(Assembly, EmptyTopChaptersAreLeftOutAndOwnNumbersKept)
{
    SUITE_REQUIRE_TOOL("qpdf");
    Env env;
    // E has neither contents nor a child and disappears. G has no contents but is kept for G1 and
    // points at G1's page, 4. A shows its own number yet still uses up the first place in the
    // count, so G becomes 二 and O, after the dropped E, becomes 三.
    const QList<DirRow> dirs = {
        {"A", "", "1", "0", "0", {}, "", true, "", QStringLiteral("第一章 投标函")},
        {"A1", "A", "1", "", "0", {}, "", true, "", QStringLiteral("一、法定代表人身份证明")},
        {"E", "", "2", "0", "0", {}, "", false},
        {"G", "", "3", "0", "0", {}, "", false},
        {"G1", "G", "1", "", "0", {}, "", true},
        {"O", "", "4", "0", "0", {}, "", true},
    };
    EXPECT_EQ(firstLotOutline(env, projectXml(dirs, QStringLiteral("2"))), (QStringList{"封面@1", "目录@2", "第一章 投标函@2", "一、法定代表人身份证明@3",
                                                    "二、Name G@4", "（一）Name G1@4", "三、Name O@5"}));
}

// What the converters and the contents pages were given: the headings by
// member, the contents-page lines, the cover placeholders in order.
TEST(Assembly, HeadingsContentsLinesAndPlaceholders)
{
    Env env;
    // The file's presence alone selects the template road; the fake pages log what they are asked
    // to do, so it need not be a real document. Its exact bytes are compared again after the run.
    suite::test::writeFile(env.programDir + QStringLiteral("/plugs/tmpl2.doc"), "template");
    {
        auto project = loadProject(projectXml(kDirs));
        MarkerConversion conv;
        RecordingHost host;
        env.run(docgen::assembly::perLotMember(), env.inputs(project, true), conv, host);
        // The per-lot member passes a numbered heading for second-level entries and an empty one
        // for the top chapter and for the third level. The one-lot member, further down, passes
        // the second level's bare name without a number.
        EXPECT_TRUE(conv.calls.contains(QStringLiteral("ContentToPdfEx A1 L1 (（一）Name A1)")));
        EXPECT_TRUE(conv.calls.contains(QStringLiteral("ContentToPdf A10 (（三）Name A10)")));
        EXPECT_TRUE(conv.calls.contains(QStringLiteral("ContentToPdf A ()")));
        EXPECT_TRUE(conv.calls.contains(QStringLiteral("ContentToPdf X ()")));
        // Depth 3 from the third level down, "1." numbering; the five-level W is the third there.
        EXPECT_TRUE(env.pagesLog.typed.contains(QStringLiteral("       1.Name X\t7")));
        EXPECT_TRUE(env.pagesLog.typed.contains(QStringLiteral("           3.Name W\t10")));
        // The pages in contents lines count from the first page after the front matter, unlike
        // NRYM. In L1's file A's title page is 1, A itself 2, A1 3, A2 4, A10 5, A100 6 and X 7.
        EXPECT_TRUE(env.pagesLog.typed.contains(QStringLiteral("一、Name A\t1")));
        EXPECT_TRUE(env.pagesLog.typed.contains(QStringLiteral("   （四）Name A100\t6")));
        // The template's copy, never the template itself, and the eight placeholders in order.
        ASSERT_EQ(env.pagesLog.opened.size(), 2);
        for (const QString& f : env.pagesLog.opened)
            EXPECT_FALSE(f.startsWith(env.programDir));
        // The log runs on through both lots, so the first eight entries are those of 01包. {ZBBH}
        // and {XMBH} are separate placeholders that receive the same number.
        EXPECT_EQ(env.pagesLog.replaced.mid(0, 8),
                  (QStringList{"{XMMC}=Project X", "{WJMC}=Bid file", "{ZBBH}=ZB-001", "{XMBH}=ZB-001",
                               "{BMC}=01包", "{BMS}=一标段", "{GYSMC}=Supplier", "{DLJGMC}=Agency"}));
        EXPECT_EQ(suite::test::readFile(env.programDir + QStringLiteral("/plugs/tmpl2.doc")), "template");
        EXPECT_EQ(host.disp.first(), QStringLiteral("系统正在组织投标文件(01包):Name A"));
        EXPECT_TRUE(host.disp.contains(QStringLiteral("投标文件生成完成！")));
    }
    {
        auto project = loadProject(projectXml(kDirs));
        MarkerConversion conv;
        RecordingHost host;
        // The log gathers everything done through this Env, so it is emptied before the next
        // member runs. The project is loaded anew as well, because a run writes page numbers and
        // RandomNum into it.
        env.pagesLog = PagesLog();
        env.run(docgen::assembly::oneLotMember(), env.inputs(project, true, QStringLiteral("L2")), conv, host);
        EXPECT_TRUE(conv.calls.contains(QStringLiteral("ContentToPdfEx A1 L2 (Name A1)")));
        EXPECT_TRUE(conv.calls.contains(QStringLiteral("ContentToPdf X ()")));
        // Members report through different channels of the host: the per-lot one through disp, the
        // one-lot one through status, and lot-and-category through lines, status and the bar. The
        // expected text here names the lot with its slash, 02/包, although the part text of the
        // same member does not.
        EXPECT_EQ(host.status.last(), QStringLiteral("投标文件生成完成！"));
        EXPECT_TRUE(host.status.contains(QStringLiteral("系统正在合并文件...(02/包)")));
        EXPECT_TRUE(host.lines.isEmpty());
    }
    {
        auto project = loadProject(projectXml(kDirs));
        MarkerConversion conv;
        RecordingHost host;
        env.run(docgen::assembly::lotCategoryMember(), env.inputs(project, true), conv, host);
        // Title pages: "一、" and the chapter; progress on the main window.
        EXPECT_TRUE(env.pagesLog.typed.contains(QStringLiteral("一、Name A")));
        EXPECT_EQ(host.lines.first(), QStringLiteral("系统正在组织投标文件(01包_商务):Name A"));
        EXPECT_TRUE(host.lines.contains(QStringLiteral("编排页码成功完成！")));
        EXPECT_TRUE(host.status.contains(QStringLiteral("重新编排页码成功完成！")));
        // This message ends in an ASCII exclamation mark, while the other members' closing message
        // has the full-width one. The texts are compared exactly, so the two must not be made
        // alike here.
        EXPECT_EQ(host.lines.last(), QStringLiteral("投标文件生成完成!"));
        // The bar's first report is a pair of 9 and 1; nine is also the number of files this
        // member writes for these directories in the golden table.
        EXPECT_EQ(host.bar.first(), qMakePair(9, 1));
    }
}

// The common part with VBA: the office starts; WPS (by its process name)
// never takes the templates; a tender without common directories still
// gives its common part.
TEST(Assembly, CommonPartOfficeRoadAndNoCommonDirectory)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    Env env;
    suite::test::writeFile(env.programDir + QStringLiteral("/plugs/tmpl.doc"), "t");
    suite::test::writeFile(env.programDir + QStringLiteral("/plugs/tmpl2.doc"), "t");
    {
        auto project = loadProject(projectXml(kDirs));
        MarkerConversion conv;
        RecordingHost host;
        env.run(docgen::assembly::commonPartMember(), env.inputs(project, true), conv, host);
        EXPECT_EQ(conv.officeCalls, (QStringList{"start", "processName", "end"}));
        // Three copies are opened: one for the common part and one for each of the two chosen
        // lots.
        ASSERT_EQ(env.pagesLog.opened.size(), 3);
        // The common part comes first and has six placeholders: {BMC} and {BMS} are missing
        // because no lot belongs to it.
        EXPECT_EQ(env.pagesLog.replaced.mid(0, 6),
                  (QStringList{"{XMMC}=Project X", "{WJMC}=Bid file", "{ZBBH}=ZB-001", "{XMBH}=ZB-001",
                               "{GYSMC}=Supplier", "{DLJGMC}=Agency"}));
        EXPECT_FALSE(host.locked);
        EXPECT_FALSE(host.loading);
    }
    {
        env.pagesLog = PagesLog();
        auto project = loadProject(projectXml(kDirs));
        MarkerConversion conv;
        // Version 11 from Word ends this member's run, as the failure table shows. Under the WPS
        // process name the same version must not stop it, and all three files are still written.
        conv.processName = QStringLiteral("WPS.exe");
        conv.version = 11;
        RecordingHost host;
        env.run(docgen::assembly::commonPartMember(), env.inputs(project, true), conv, host);
        EXPECT_TRUE(conv.officeCalls.contains(QStringLiteral("markWps")));
        EXPECT_TRUE(env.pagesLog.opened.isEmpty()) << "WPS: the generated covers";
        EXPECT_TRUE(env.pagesLog.typed.contains(QStringLiteral("招标项目：Project X")));
        EXPECT_TRUE(env.pagesLog.typed.contains(QStringLiteral("包 编 号：01包")));
        EXPECT_EQ(host.out.tbwjStrList.size(), 3);
    }
    {
        // The single directory belongs to L1, so both the common part and L2 have nothing to hold,
        // and each must still come out as a file with its two front pages.
        const QList<DirRow> perLotOnly = {{"S", "", "1", "0", "1", {"L1"}, "", true}};
        auto project = loadProject(projectXml(perLotOnly));
        MarkerConversion conv;
        RecordingHost host;
        env.run(docgen::assembly::commonPartMember(), env.inputs(project, false), conv, host);
        // Without VBA the clean-up may or may not ask for the office to be ended, and both are
        // accepted; starting it is not.
        EXPECT_TRUE(conv.officeCalls.isEmpty() || conv.officeCalls == QStringList{"end"});
        EXPECT_FALSE(conv.officeCalls.contains(QStringLiteral("start")));
        ASSERT_EQ(host.out.tbwjStrList.size(), 3);
        EXPECT_EQ(host.out.gBidPdfParts.value(host.out.tbwjStrList[0]), QStringLiteral("|公共部分"));
        const QString common = env.outDir + QLatin1Char('/') + host.out.tbwjStrList[0] + QStringLiteral(".pdf");
        // The list order is the common part, then L1, then L2, so index 0 is the common file and
        // index 2 the lot without directories.
        EXPECT_EQ(pageMarkers(common), (QStringList{"front", "front"}));
        // The lot cover page carries the lot's rows, the common one not.
        const auto text = runTool(QStringLiteral("pdftotext"), {common, QStringLiteral("-")});
        EXPECT_TRUE(text.out.contains("Project X"));
        EXPECT_FALSE(text.out.contains("b1")) << "no lot rows on the common cover";
        const QString lot2 = env.outDir + QLatin1Char('/') + host.out.tbwjStrList[2] + QStringLiteral(".pdf");
        EXPECT_EQ(pageMarkers(lot2), (QStringList{"front", "front"})) << "a lot without directories";
        const auto lotText = runTool(QStringLiteral("pdftotext"), {lot2, QStringLiteral("-")});
        EXPECT_TRUE(lotText.out.contains("b2")) << lotText.out.constData();
    }
}

// The kit road's cover keys: the common part has no lot rows.
TEST(Assembly, CommonPartCoverKeys)
{
    const MergeMember& m = docgen::assembly::commonPartMember();
    docgen::assembly::ProjectFields f{"Project X", "Bid file", "ZB-001", "Supplier", "Agency"};
    docgen::assembly::OutputCtx common;
    common.common = true;
    const docgen::pdf::CoverValues c = m.coverKeys(common, f);
    EXPECT_EQ(c, (docgen::pdf::CoverValues{{"XMMC", "Project X"},
                                           {"WJMC", "Bid file"},
                                           {"XMBH", "ZB-001"},
                                           {"GYSMC", "Supplier"},
                                           {"DLJGMC", "Agency"}}));
    EXPECT_FALSE(m.coverPage2(common));
    // The fields are set by position: not common, then the lot's ID, name, description and the
    // number that appears as BBH. A change in the order of OutputCtx's members would shift these
    // values.
    docgen::assembly::OutputCtx lot{false, "L1", "01包", "一标段", "b1", -1, {}};
    const docgen::pdf::CoverValues l = m.coverKeys(lot, f);
    EXPECT_EQ(l.value(QStringLiteral("BBH")), QStringLiteral("b1"));
    EXPECT_EQ(l.value(QStringLiteral("BMC")), QStringLiteral("01包"));
    // Seven is the five project values plus BBH and BMC; the lot's description 一标段 gets no key of
    // its own.
    EXPECT_EQ(l.size(), 7);
    EXPECT_TRUE(m.coverPage2(lot));
}

// Failures: each message with its caption, the silent abort, the clean-up,
// the lists and gBidPdfFile after each reset.
TEST(Assembly, Failures)
{
    const QString earlier = QStringLiteral("EARLIER");
    // Puts the results of an earlier run into the host, so that a list the failing run left alone
    // (count 1) can be told from one it cleared (count 0), and a kept gBidPdfFile from an emptied
    // one.
    auto seed = [&](RecordingHost& h) {
        h.out.gBidPdfFile = QStringLiteral("/x/earlier.pdf");
        h.out.gBidPdfParts.add(earlier, QStringLiteral("e|part"));
        h.out.gBidPdfDigests.add(earlier, QStringLiteral("D"));
        h.out.tbwjStrList << earlier;
    };
    // A row changes the converter, the host or the inputs through setup, then states the last
    // message, whether the run aborts, and how much of the seeded earlier results is left.
    struct Case {
        const char* what;
        const MergeMember& (*member)();
        std::function<void(MarkerConversion&, RecordingHost&, AssemblyInputs&)> setup;
        QString message;          // empty: none shown
        bool abortSilently;
        // False for the runs that stop at the office start or version check: they end before the
        // clean-up applies, and the loading flag stays set.
        bool cleanupRan;          // the loading flag cleared
        int partsAfter, digestsAfter;
        bool fileEmptied;
    };
    const QString noExe = QStringLiteral("/bin/true");
    auto failingRoad = [noExe](MarkerConversion&, RecordingHost&, AssemblyInputs& in) {
        // A merge program that writes nothing.
        in.road.MergePdfExe = noExe;
        // The run step is replaced as well, so no process is started; the missing output is what
        // the engine has to notice.
        in.road.run = [](const QString&, const QString&) {};
    };
    // A merge program whose output only points at its first input: once the
    // parts are deleted the merged file is gone.
    auto vanishingRoad = [noExe](MarkerConversion&, RecordingHost&, AssemblyInputs& in) {
        in.road.MergePdfExe = noExe;
        in.road.run = [](const QString&, const QString& params) {
            // The merge program's parameter is the path of a job file in quotes. The quotes are
            // stripped, and the output path and the first input are read from the job's XML.
            const QString job = QString::fromUtf8(suite::test::readFile(QString(params).remove(QLatin1Char('"'))));
            static const QRegularExpression out(QStringLiteral("outFile=\"([^\"]+)\""));
            static const QRegularExpression part(QStringLiteral("<filePath>([^<]+)</filePath>"));
            const QString output = out.match(job).captured(1), first = part.match(job).captured(1);
            // QFile::link does not replace an existing file, so the output is removed first. The
            // link looks like a good merge result until its target is deleted with the parts;
            // after that it points at nothing and the page numbering step fails.
            QFile::remove(output);
            QFile::link(first, output);
        };
    };
    // The last three values show how far each member resets. "0, 1, true" for the per-lot merge
    // means the part list is cleared, the earlier digest kept and gBidPdfFile emptied. "1, 0,
    // false" for the common part means its digests were already cleared when the run failed, while
    // the part list and the path were not touched.
    const QList<Case> cases = {
        {"no office (lot and category)", &docgen::assembly::lotCategoryMember,
         [](MarkerConversion& c, RecordingHost&, AssemblyInputs&) { c.startWorks = false; },
         QStringLiteral("您可能没有安装微软Office！建议您安装Office2007及以上版本！"), true, false, 1, 1, false},
        {"no office (per lot)", &docgen::assembly::perLotMember,
         [](MarkerConversion& c, RecordingHost&, AssemblyInputs&) { c.startWorks = false; },
         QStringLiteral("您可能没有安装Office！建议您安装Office2007及以上版本！"), true, false, 1, 1, false},
        {"old Word (common part)", &docgen::assembly::commonPartMember,
         [](MarkerConversion& c, RecordingHost&, AssemblyInputs& in) {
             c.version = 11;
             // The loop below passes vbaUsable as false. The common part needs it set to reach the
             // version check at all; the other members start the office without it.
             in.vbaUsable = true;
         },
         QStringLiteral("请安装Office2007及以上版本！"), true, false, 1, 0, false},
        {"old Word (one lot)", &docgen::assembly::oneLotMember,
         [](MarkerConversion& c, RecordingHost&, AssemblyInputs&) { c.version = 11; },
         QStringLiteral("无法正常启动PDF虚拟打印，请重新启动机器在试，如果还存在问题请重新安装PDFCreator打印驱动"), true,
         false, 1, 1, false},
        {"pieces of a directory (lot and category)", &docgen::assembly::lotCategoryMember,
         [failingRoad](MarkerConversion& c, RecordingHost& h, AssemblyInputs& in) {
             failingRoad(c, h, in);
             // Two pieces for A force a merge inside the directory, so the failure comes there,
             // with its own message, and before the final merge is reached.
             c.twoFiles = {"A"};
         },
         QStringLiteral("合并PDF文件出错！"), true, true, 1, 1, true},
        {"final merge (lot and category): digests cleared", &docgen::assembly::lotCategoryMember, failingRoad,
         QStringLiteral("合并PDF文件错误!！"), true, true, 0, 0, true},
        {"final merge (per lot): digests kept", &docgen::assembly::perLotMember, failingRoad,
         QStringLiteral("合并PDF文件错误!！"), true, true, 0, 1, true},
        {"final merge (common part)", &docgen::assembly::commonPartMember, failingRoad,
         QStringLiteral("合并目录出错，不能生成投标文件！"), true, true, 1, 0, false},
        {"final merge (common part with VBA)", &docgen::assembly::commonPartMember,
         [failingRoad](MarkerConversion& c, RecordingHost& h, AssemblyInputs& in) {
             failingRoad(c, h, in);
             // The same merge failure gives another message with VBA and clears both lists and the
             // path, where the row without VBA keeps the part list and the path.
             in.vbaUsable = true;
         },
         QStringLiteral("合并PDF文件错误!！"), true, true, 0, 0, true},
        {"merged file gone with the parts (common part with VBA)", &docgen::assembly::commonPartMember,
         [vanishingRoad](MarkerConversion& c, RecordingHost& h, AssemblyInputs& in) {
             vanishingRoad(c, h, in);
             in.vbaUsable = true;
         },
         QStringLiteral("编排页码失败!！"), true, true, 0, 0, true},
        {"final merge (one lot)", &docgen::assembly::oneLotMember, failingRoad,
         QStringLiteral("合并PDF文件错误!！"), true, true, 0, 1, true},
        {"failed save", &docgen::assembly::perLotMember,
         [](MarkerConversion&, RecordingHost& h, AssemblyInputs&) { h.saveWorks = false; }, QString(), true, true,
         1, 1, false},
        {"no chosen lot of that ID (one lot)", &docgen::assembly::oneLotMember,
         [](MarkerConversion&, RecordingHost&, AssemblyInputs& in) { in.lotId = QStringLiteral("L3"); }, QString(),
         false, true, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Env env;
        auto project = loadProject(projectXml(kDirs));
        // Taken after Env has made its folders but before the converter makes its run folder, so
        // the comparison at the end shows whether exactly that folder has gone again.
        const QStringList tempBefore = QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // Held by pointer so that the converter, and the run folder it owns, can be destroyed
        // before the temp folder is listed again, while env and host are still needed.
        auto owned = std::make_unique<MarkerConversion>();
        MarkerConversion& conv = *owned;
        RecordingHost host;
        seed(host);
        AssemblyInputs in = env.inputs(project, false, QStringLiteral("L1"));
        // Setup comes last, so that a row can override the seeded host and the prepared inputs.
        c.setup(conv, host, in);
        const QString runDir = conv.runTemp()->path();
        bool aborted = false;
        // Any other exception is not caught and fails the test. The abort itself carries no text
        // to the user: a failed save aborts with no message at all, and an unknown lot ends the
        // run with neither message nor abort.
        try {
            env.run(c.member(), in, conv, host);
        } catch (const docgen::pdf::SilentAbort&) {
            aborted = true;
        }
        EXPECT_EQ(aborted, c.abortSilently);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(env.prompts->shown().empty()) << env.prompts->messages().join(QLatin1Char(' ')).toStdString();
        } else {
            // The merge program's road may tell its own reason first.
            ASSERT_FALSE(env.prompts->shown().empty());
            EXPECT_EQ(env.prompts->shown().back().text, c.message)
                << env.prompts->messages().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(env.prompts->shown().back().caption, QStringLiteral("错误"));
        }
        EXPECT_EQ(!host.loading, c.cleanupRan);
        EXPECT_EQ(env.pagesLog.open, 0) << "no document left open";
        // An office that never started needs no end, so the row must have both asked for the start
        // and been allowed it.
        if (conv.startWorks && conv.officeCalls.contains(QStringLiteral("start"))) {
            EXPECT_TRUE(conv.officeCalls.contains(QStringLiteral("end"))) << "no office left";
        }
        EXPECT_EQ(host.out.gBidPdfParts.count(), c.partsAfter);
        EXPECT_EQ(host.out.tbwjStrList.size(), c.partsAfter);
        EXPECT_EQ(host.out.gBidPdfDigests.count(), c.digestsAfter);
        EXPECT_EQ(host.out.gBidPdfFile.isEmpty(), c.fileEmptied);
        EXPECT_TRUE(QDir(env.outDir).entryList(QDir::Files).isEmpty()) << "nothing published";
        EXPECT_TRUE(QDir(env.workDir).entryList(QDir::Files).isEmpty());
        // Whatever the run made lay in its own folder, which goes with it.
        owned.reset();
        EXPECT_FALSE(QFileInfo::exists(runDir));
        EXPECT_EQ(QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), tempBefore);
    }
}

// A run whose converters bring no private folder makes its own and leaves
// nothing behind, also after an abort.
TEST(Assembly, OwnRunFolderGoesAfterAnAbort)
{
    // files is created before the listing, so its own folder counts on both sides. The converter
    // under test passes its conversions on to it and offers no run folder, which leaves the
    // assembly to make one.
    Env env;
    auto project = loadProject(projectXml(kDirs));
    MarkerConversion files;   // makes the marker files
    const QStringList before = QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    class NoFolder : public MarkerConversion {
    public:
        explicit NoFolder(MarkerConversion& f) : MarkerConversion(false), m_f(f) {}
        int ContentToPdf(const IXMLNode& C, const QString& H, QString& P, int K, const QString& D) override
        {
            return m_f.ContentToPdf(C, H, P, K, D);
        }
        int ContentToPdfEx(const IXMLNode& C, const IXMLNode& N, const QString& H, const QString& LN,
                           const QString& LI, QString& P, int K, const QString& D, const QString& F) override
        {
            return m_f.ContentToPdfEx(C, N, H, LN, LI, P, K, D, F);
        }
        docgen::pdf::RunTempScope* runTemp() override { return nullptr; }

    private:
        MarkerConversion& m_f;
    } conv(files);
    RecordingHost host;
    // The failing save makes the run abort after it has already produced work in its folder.
    host.saveWorks = false;
    AssemblyInputs in = env.inputs(project, false);
    // The assembly is built here directly and is still alive when the folder is listed again. The
    // run folder must therefore be gone once run() has thrown, not merely after the destructor.
    BidAssembly a(docgen::assembly::commonPartMember(), in, conv, host);
    EXPECT_THROW(a.run(), docgen::pdf::SilentAbort);
    const QStringList after = QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_EQ(after, before);
}

// Faults of the ordering: equal siblings still end the run (after the
// clean-up); SXH 100 and the five-level directory keep their places (the
// golden table shows them); the looping pair is left out.
TEST(Assembly, DuplicateSiblingsEndTheRun)
{
    Env env;
    // Both entries are top-level with SXH 1, so nothing decides which comes first.
    const QList<DirRow> dup = {{"A", "", "1", "0", "0", {}, "", true}, {"B", "", "1", "0", "0", {}, "", true}};
    auto project = loadProject(projectXml(dup));
    MarkerConversion conv;
    RecordingHost host;
    // The exception has to leave run() as it is, but not before the loading flag is cleared and
    // the office ended.
    EXPECT_THROW(env.run(docgen::assembly::perLotMember(), env.inputs(project, true), conv, host),
                 docgen::pdf::DuplicateDirEntry);
    EXPECT_FALSE(host.loading);
    EXPECT_TRUE(conv.officeCalls.contains(QStringLiteral("end")));
    EXPECT_TRUE(host.out.tbwjStrList.isEmpty());
}

TEST(Assembly, SxhNotANumberEndsTheRun)
{
    Env env;
    // An SXH of "x" cannot be ordered as a number. The run ends with an exception rather than
    // placing the entry somewhere, and the loading flag is still cleared.
    const QList<DirRow> bad = {{"A", "", "x", "0", "0", {}, "", true}};
    auto project = loadProject(projectXml(bad));
    MarkerConversion conv;
    RecordingHost host;
    EXPECT_THROW(env.run(docgen::assembly::perLotMember(), env.inputs(project, true), conv, host),
                 std::runtime_error);
    EXPECT_FALSE(host.loading);
}

} // namespace
