// The members over the workbench's content tree. The tree is the
// workbench's own tv1, built offscreen by the member's fill rule; the
// converters are the marker double and the front matter the fake pages (or
// the kit). Each member's files, part texts, page markers, bookmarks,
// RandomNum, NRYM and saves against a table written by hand, then the edge
// cases and failures of each member, and the members as the workbench runs
// them.

#include "tests/assembly/OfficeTestSupport.h"

#include "common/velCommon.h"
#include "content/ContentTreeSnapshot.h"
#include "content/formTbnr.h"
#include "docgen/pdf/SplitEncrypt.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"
#include "bid/OpenBidState.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace assemblytest;
using docgen::assembly::StagedPart;
using suite::test::runTool;

namespace {

// 150 CJK characters: 300 bytes in GBK.
const QString kLong = QString(150, QChar(0x6587));

// Per-lot chapters with two lots (S1, P1), a chapter of one lot (T1), a
// priced top chapter (P, MLLB "2"), anonymous directories without children
// (S2, P2), with an unmarked child (S3 over S31) and per lot (S5); a
// 300-byte name (F); the cover chapter (M26, MLLB "26") with an upload; a
// chapter of the unchosen lot only (C). S3 answers two files.
const QList<DirRow> kTree = {
    {"S", "", "1", "0", "0", {}, "", true},
    {"S1", "S", "1", "", "1", {"L1", "L2"}, "", true},
    {"S2", "S", "2", "", "0", {}, "", true, "1"},
    {"S3", "S", "3", "", "0", {}, "", true, "1"},
    {"S31", "S3", "1", "", "0", {}, "", true},
    {"S5", "S", "4", "", "1", {"L1"}, "", true, "1"},
    {"T", "", "2", "1", "0", {}, "", true},
    {"T1", "T", "1", "", "1", {"L1"}, "", true},
    {"F", "", "3", "2", "0", {}, "", true, "", kLong},
    {"P", "", "4", "3", "0", {}, "2", true},
    {"P1", "P", "1", "", "1", {"L1", "L2"}, "", true},
    {"P2", "P", "2", "", "0", {}, "", true, "1"},
    {"O", "", "5", "4", "0", {}, "", true},
    {"M26", "", "6", "4", "0", {}, "26", true, "", {}, "upload/cover.doc"},
    {"C", "", "7", "4", "1", {"L3"}, "", true},
};

// Three top chapters (names with "/" and ":" and the kind words) and the
// cover chapter.
const QList<DirRow> kChapters = {
    {"A", "", "1", "0", "0", {}, "", true, "", QStringLiteral("商务/部分:一")},
    {"A1", "A", "1", "", "1", {"L1", "L2"}, "", true},
    {"A2", "A", "2", "", "0", {}, "", true},
    {"B", "", "2", "3", "0", {}, "", true, "", QStringLiteral("报价与技术")},
    {"B1", "B", "1", "", "0", {}, "", true},
    {"C", "", "3", "4", "0", {}, "", true, "", QStringLiteral("其它")},
    {"M26", "", "4", "4", "0", {}, "26", true, "", {}, "upload/cover.doc"},
};

// Reads a PDF's bookmarks through qpdf's JSON dump, limited to the outlines key, and lets
// outlineTitles turn them into "title@page" entries that can be compared with a hand-written list.
// The exit code check does not stop the function, so after a qpdf error the list is built from
// whatever was printed and the caller's comparison fails as well.
QStringList outline(const QString& pdf)
{
    const auto json = runTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=outlines"),
                                                       pdf});
    EXPECT_EQ(json.exitCode, 0) << json.err.constData();
    return outlineTitles(json.out);
}

// The "-" makes pdftotext write to standard output, where it ends each page with a form feed.
// Callers split on that character, so entry 0 is the first page and entry n is page n + 1. The
// exit code is not looked at: an unreadable PDF gives an empty text, which a negative check such
// as EXPECT_FALSE(contains) would accept.
QString pdfText(const QString& pdf, bool layout = false)
{
    QStringList args{pdf, QStringLiteral("-")};
    // -layout keeps the columns of a printed line together, which the check of a contents line
    // with its dotted leader and page number needs. It goes in front because pdftotext expects its
    // options before the file name.
    if (layout)
        args.prepend(QStringLiteral("-layout"));
    return QString::fromUtf8(runTool(QStringLiteral("pdftotext"), args).out);
}

// The names in the system's temp folder, compared before and after a run to show that the run's
// own folder is gone. Take the first list after the TreeEnv is built, so that what the environment
// made is in both. The folder is shared, so another process that adds or removes an entry
// meanwhile changes the result too; hidden entries are not listed.
QStringList tempEntries()
{
    return QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

// The converter double of the tree members: lots marked by their chapter.
class TreeMarkers : public MarkerConversion {
public:
    // S3 answers two files, so its pages are marked S3 and S3.2 and the chapter after it starts
    // two pages later: in the default member's table S3 is on page 6 and S31 on page 8. Tests that
    // count merges, or want another chapter with two files, replace the set after construction.
    TreeMarkers()
    {
        lotByParent = true;
        twoFiles = {"S3"};
    }
};

// Env's folders, prompts and page log together with a real TfrmContent, whose tv1 the members
// read. The tree lives in the form and not in the inputs, so a second run in the same environment
// meets the tree that the first one left.
struct TreeEnv : Env {
    std::unique_ptr<TfrmContent> form;
    // Pages of each run: the fake ones unless a test gives its own.
    std::function<std::unique_ptr<docgen::assembly::WordPages>(IContentConversion&)> pages;

    TreeEnv()
    {
        // The factory runs during the assembly and not here, because FakePages needs the temp
        // scope of the converter in use at that time. It captures this, so the environment has to
        // stay where it is while a run uses the factory.
        form = std::make_unique<TfrmContent>();
        pages = [this](IContentConversion& c) -> std::unique_ptr<docgen::assembly::WordPages> {
            return std::make_unique<FakePages>(pagesLog, *c.runTemp());
        };
    }
    // The form goes first, while the prompts and folders of the Env base are still there.
    ~TreeEnv() { form.reset(); }

    // Counts the root as well. kTree fills tv1 with 21 nodes: the root, 14 of its 15 directories
    // (C has just the unchosen lot L3) and 6 lot nodes, two each under S1 and P1 and one each
    // under S5 and T1.
    int treeNodes() const { return int(content::treeNodes(form->tv1()).size()); }

    // The inputs with the workbench's tree, filled by the member's rule.
    AssemblyInputs inputs(const model::BIDDATA::IXMLPROJECT& project, bool vba, const QString& lot = {})
    {
        // Adds the tree to the plain inputs as a callback. The member calls it with its own
        // fillBelow, and that number decides whether a sparsely filled tv1 is filled again before
        // it is read, so a test that shares one form between members can see different trees. The
        // lambda points at this environment's form and must not outlive it.
        AssemblyInputs in = Env::inputs(project, vba, lot);
        in.contentTree = [this, project](int fillBelow) {
            return content::snapshotContentTree(form->tv1(), form->trees, project, fillBelow);
        };
        return in;
    }

    // Takes the inputs by value, so a test can change its copy first and keep it afterwards. The
    // pages factory has to be set before run(), since the assembly asks it for documents while it
    // works. Converter and host are borrowed; what they recorded is read after the assembly is
    // gone, and exceptions pass through to the test.
    bool run(const MergeMember& m, AssemblyInputs in, MarkerConversion& conv, RecordingHost& host)
    {
        BidAssembly a(m, std::move(in), conv, host);
        a.wordPages = pages;
        return a.run();
    }

    // The default path is the one the M26 rows of kTree and kChapters name, relative to the work
    // folder. The content is plain text and no office document, which is enough for the fake
    // pages; the test with a real office writes a cover of its own.
    void upload(const QString& relative = QStringLiteral("upload/cover.doc"))
    {
        QDir().mkpath(QFileInfo(workDir + QLatin1Char('/') + relative).absolutePath());
        suite::test::writeFile(workDir + QLatin1Char('/') + relative, "uploaded cover");
    }
};

// The snapshot of the fixture's tree: index order, levels, the rules' answers.
TEST(ContentTreeSnapshot, NodesInIndexOrderWithTheRulesAnswers)
{
    TreeEnv env;
    auto project = loadProject(projectXml(kTree));
    // tv1 is still empty here, and a fillBelow of 1 is enough to have it filled. That the second
    // call at the end of the test gives the same count shows that a filled tree is not filled
    // twice.
    const docgen::assembly::ContentTree tree =
        content::snapshotContentTree(env.form->tv1(), env.form->trees, project, 1);
    QStringList seen;
    for (const docgen::assembly::ContentTreeNode& n : tree) {
        // Each node becomes one line: its level, for a lot the lot ID and "@", the directory, the
        // top directory and then the flags. The first lot of S1 thus reads "3 L1@S1 S": level 3,
        // lot L1 under directory S1, top chapter S.
        QString row = QString::number(n.level) + QLatin1Char(' ');
        if (!n.hasData) {
            seen << row + QStringLiteral("root");
            continue;
        }
        row += n.package ? xmlbind::childText(n.package, "ID") + QLatin1Char('@') : QString();
        row += xmlbind::childText(n.directory, "ID") + QLatin1Char(' ') + xmlbind::childText(n.topDirectory, "ID");
        // The two flags differ on purpose. S2 is anonymous itself and gets both; S has anonymous
        // chapters below it and gets "has" alone; S3 is marked but has the unmarked child S31, so
        // it also gets just "has". The lot under S5 takes both flags from its chapter.
        if (n.anonymousOnly)
            row += QStringLiteral(" only");
        if (n.anonymousContent)
            row += QStringLiteral(" has");
        EXPECT_TRUE(n.resolves && n.topResolves) << row.toStdString();
        seen << row;
    }
    // The order is that of tv1 from top to bottom, parents before their children and lots below
    // their chapter. C does not appear because its single lot is not among the chosen ones, while
    // M26 is in the tree although the members do not convert it as a chapter.
    EXPECT_EQ(seen, (QStringList{"0 root", "1 S S has", "2 S1 S", "3 L1@S1 S", "3 L2@S1 S", "2 S2 S only has",
                                 "2 S3 S has", "3 S31 S", "2 S5 S only has", "3 L1@S5 S only has", "1 T T",
                                 "2 T1 T", "3 L1@T1 T", "1 F F", "1 P P has", "2 P1 P", "3 L1@P1 P", "3 L2@P1 P",
                                 "2 P2 P only has", "1 O O", "1 M26 M26"}));
    // Filled once: a second snapshot with the same rule reads the same tree.
    EXPECT_EQ(content::snapshotContentTree(env.form->tv1(), env.form->trees, project, 1).size(), tree.size());
}

// One member's expected run. files and outputs go by the same index, which is also the index into
// the host's list of output names, so they must have equal lengths: the loop runs over outputs and
// reads files[i] unchecked.
struct TreeGolden {
    const char* name;
    // A function pointer and not a reference, so the member is fetched when the test runs and not
    // while this table is built during static initialisation.
    const MergeMember& (*member)();
    const QList<DirRow>* rows;
    bool vba;
    const char* lot;
    QString folder;                               // "out", "work"
    QStringList files;                            // base names; "*": the output name
    QList<QPair<QString, QStringList>> outputs;   // part text, page markers
    // Nothing after the "=" expects an empty NRYM, as for an anonymous chapter that the member
    // leaves out. The number is the page in the chapter's own output, front pages included, so it
    // starts afresh with the next file.
    QStringList nrym;                             // "dir=page"
    int saves;
    QString randomNum;                            // "last": the last output's name; else the text
    // Titles with their 1-based page. The list is compared as a whole, so an extra bookmark or a
    // changed order fails as well as a wrong page.
    QStringList firstOutline;                     // of the first file; empty: not checked
    QStringList calls;                            // converter calls, in order
};

// These three give stagedPartMember the parameterless signature of the other members, so one table
// column can hold them all. Tests also compare the pointers to pick out a case, which needs a
// named function per part.
const MergeMember& pricedPart() { return docgen::assembly::stagedPartMember(StagedPart::Priced); }
const MergeMember& nonPricedPart() { return docgen::assembly::stagedPartMember(StagedPart::NonPriced); }
const MergeMember& anonymousPart() { return docgen::assembly::stagedPartMember(StagedPart::Anonymous); }

// What a member leaves of kLong: 100 characters at two GBK bytes each are 200 bytes, and the three
// dots come after that. It has to stand above kTreeGolden, which copies it, because objects in one
// source file are initialised in the order they are written.
const QString kCut = QString(100, QChar(0x6587)) + QStringLiteral("...");

// The page numbers follow from the marker lists. The default member has two front pages, so S is
// page 3, the two lots of S1 are 4 and 5, S3 takes 6 and 7, and S31 is 8. The staged opening
// starts again at 3 in its second file, the category files have one front page and start at 2, and
// the anonymous part has none and starts at 1. When a row of kTree changes, the markers, NRYM,
// outline and calls here all move with it.
const QList<TreeGolden> kTreeGolden = {
    {"default, kit road (actMergeDoc)", &docgen::assembly::defaultMember, &kTree, false, "", "out", {"*"},
     {{"|投标PDF文件", {"front", "front", "S", "S1.L1", "S1.L2", "S3", "S3.2", "S31", "T", "T1.L1", "F", "P",
                       "P1.L1", "P1.L2", "O"}}},
     {"S=3", "S1=4", "S2=", "S3=6", "S31=8", "S5=", "T=9", "T1=10", "F=11", "P=12", "P1=13", "P2=", "O=15",
      "M26="},
     0, "last",
     {"封面@1", "目录@2", "一、Name S@3", "（一）Name S1@4", "1.01包@4", "2.02/包@5", "（二）Name S3@6",
      "1.Name S31@8", "二、Name T@9", "（一）Name T1@10", "1.01包@10", "三、" + kCut + "@11", "四、Name P@12",
      "（一）Name P1@13", "1.01包@13", "2.02/包@14", "五、Name O@15"},
     {"ContentToPdf S ()", "ContentToPdfEx S1 L1 (（一）Name S1)", "ContentToPdfEx S1 L2 ()",
      "ContentToPdf S3 (（二）Name S3)", "ContentToPdf S31 (1.Name S31)", "ContentToPdf T ()",
      "ContentToPdfEx T1 L1 (（一）Name T1)", "ContentToPdf F ()", "ContentToPdf P ()",
      "ContentToPdfEx P1 L1 (（一）Name P1)", "ContentToPdfEx P1 L2 ()", "ContentToPdf O ()"}},
    {"staged opening, kit road (actMergeDoc3)", &docgen::assembly::stagedOpeningMember, &kTree, false, "", "out",
     {"*", "*"},
     {{"12|报价部分", {"front", "front", "P", "P1.L1", "P1.L2", "P2"}},
      {"4|非报价部分", {"front", "front", "S", "S1.L1", "S1.L2", "S2", "S3", "S3.2", "S31", "S5.L1", "T", "T1.L1",
                       "F", "O"}}},
     {"P=3", "P1=4", "P2=6", "S=3", "S1=4", "S2=6", "S3=7", "S31=9", "S5=10", "T=11", "T1=12", "F=13", "O=14",
      "M26="},
     2, "last",
     {"封面@1", "目录@2", "一、Name P@3", "（一）Name P1@4", "1.01包@4", "2.02/包@5", "（二）Name P2@6"},
     {"ContentToPdf P ()", "ContentToPdfEx P1 L1 (（一）Name P1)", "ContentToPdfEx P1 L2 ()",
      "ContentToPdf P2 (（二）Name P2)", "ContentToPdf S ()", "ContentToPdfEx S1 L1 (（一）Name S1)",
      "ContentToPdfEx S1 L2 ()", "ContentToPdf S2 (（二）Name S2)", "ContentToPdf S3 (（三）Name S3)",
      "ContentToPdf S31 (1.Name S31)", "ContentToPdfEx S5 L1 (（四）Name S5)", "ContentToPdf T ()",
      "ContentToPdfEx T1 L1 (（一）Name T1)", "ContentToPdf F ()", "ContentToPdf O ()"}},
    {"priced part (MergePdf_Fbkb_BJ)", &pricedPart, &kTree, false, "L1", "work", {"L1_FBKB_1"},
     {{"12|报价部分", {"front", "front", "P", "P1.L1", "P1.L2"}}},
     {"P=3", "P1=4", "P2=", "S="},
     0, "L1",
     {"封面@1", "目录@2", "一、Name P@3", "（一）Name P1@4", "1.01包@4", "2.02/包@5"},
     {"ContentToPdf P ()", "ContentToPdfEx P1 L1 (Name P1)", "ContentToPdfEx P1 L2 ()"}},
    {"non-priced part (MergePdf_Fbkb_FBJ)", &nonPricedPart, &kTree, false, "L1", "work", {"L1_FBKB_0"},
     {{"4|非报价部分", {"front", "front", "S", "S1.L1", "S1.L2", "S3", "S3.2", "S31", "T", "T1.L1", "F", "O"}}},
     {"S=3", "S1=4", "S2=", "S3=6", "S31=8", "S5=", "T=9", "T1=10", "F=11", "O=12", "P="},
     0, "L1", {},
     {"ContentToPdf S ()", "ContentToPdfEx S1 L1 (Name S1)", "ContentToPdfEx S1 L2 ()",
      "ContentToPdf S3 (Name S3)", "ContentToPdf S31 (1.Name S31)", "ContentToPdf T ()",
      "ContentToPdfEx T1 L1 (Name T1)", "ContentToPdf F ()", "ContentToPdf O ()"}},
    {"anonymous part (MergePdf_Fbkb_AB)", &anonymousPart, &kTree, false, "L1", "work", {"L1_FBKB_2"},
     {{"13|暗标部分", {"S", "S2", "S3", "S3.2", "S5.L1", "P", "P2"}}},
     {"S=1", "S2=2", "S3=3", "S5=5", "P=6", "P2=7", "S1=", "T="},
     0, "L1",
     // No front pages: no cover or contents bookmark.
     {"一、Name S@1", "（一）Name S2@2", "（二）Name S3@3", "（三）Name S5@5", "1.01包@5",
      "二、Name P@6", "（一）Name P2@7"},
     {"ContentToPdf S ()", "ContentToPdf S2 (Name S2)", "ContentToPdf S3 (Name S3)",
      "ContentToPdfEx S5 L1 (Name S5)", "ContentToPdf P ()", "ContentToPdf P2 (Name P2)"}},
    {"per category, office road (actMergeDoc5)", &docgen::assembly::categoryMember, &kTree, false, "", "out",
     {"*", "*", "*", "*", "*"},
     {{"0|商务", {"front", "S", "S1.L1", "S1.L2", "S2", "S3", "S3.2", "S31", "S5.L1"}},
      {"1|技术", {"front", "T", "T1.L1"}},
      {"2|服务", {"front", "F"}},
      {"3|报价", {"front", "P", "P1.L1", "P1.L2", "P2"}},
      {"4|其它", {"front", "O"}}},
     {"S=2", "S1=3", "S2=5", "S3=6", "S31=8", "S5=9", "T=2", "T1=3", "F=2", "P=2", "P1=3", "P2=5", "O=2", "M26="},
     5, "", {},
     {"ContentToPdf S ()", "ContentToPdfEx S1 L1 (（一）Name S1)", "ContentToPdfEx S1 L2 ()",
      "ContentToPdf S2 (（二）Name S2)", "ContentToPdf S3 (（三）Name S3)", "ContentToPdf S31 (1.Name S31)",
      "ContentToPdfEx S5 L1 (（四）Name S5)", "ContentToPdf T ()", "ContentToPdfEx T1 L1 (（一）Name T1)",
      "ContentToPdf F ()", "ContentToPdf P ()", "ContentToPdfEx P1 L1 (（一）Name P1)", "ContentToPdfEx P1 L2 ()",
      "ContentToPdf P2 (（二）Name P2)", "ContentToPdf O ()"}},
    {"per top chapter behind the uploaded cover (actMergeDoc7)", &docgen::assembly::topChapterMember, &kChapters,
     false, "", "out", {"*", "*", "*"},
     {{"A|商务/部分:一", {"front", "title", "A", "A1.L1", "A1.L2", "A2"}},
      {"B|报价与技术", {"front", "title", "B", "B1"}},
      {"C|其它", {"front", "title", "C"}}},
     {"A=", "A2=", "B=", "C="},
     0, "",
     {"封面@1", "目录@2", "一、商务/部分:一@2", "（一）Name A1@4", "1.01包@4", "2.02/包@5", "（二）Name A2@6"},
     {"ContentToPdf A ()", "ContentToPdfEx A1 L1 (（一）Name A1)", "ContentToPdfEx A1 L2 ()",
      "ContentToPdf A2 (（二）Name A2)", "ContentToPdf B ()", "ContentToPdf B1 (（一）Name B1)",
      "ContentToPdf C ()"}},
};

// Carries no state: each parameter builds its own environment in the test body, so the cases do
// not depend on their order.
class TreeGoldenTest : public ::testing::TestWithParam<TreeGolden> {};

TEST_P(TreeGoldenTest, FilesPartsMarkersOutlineRandomNumNrymAndSaves)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    SUITE_REQUIRE_TOOL("qpdf");
    SUITE_REQUIRE_TOOL("pdfinfo");
    SUITE_REQUIRE_TOOL("md5sum");
    const TreeGolden& g = GetParam();
    TreeEnv env;
    // Both trees name this file in their M26 row, so it is put in place for each case, also for
    // members whose tables show no use of it.
    env.upload();
    auto project = loadProject(projectXml(*g.rows));
    TreeMarkers conv;
    RecordingHost host;
    const QStringList tempBefore = tempEntries();
    EXPECT_TRUE(env.run(g.member(), env.inputs(project, g.vba, QString::fromLatin1(g.lot)), conv, host));

    // Has to stop the test on a mismatch, since the loop below indexes the name list by the
    // table's outputs.
    ASSERT_EQ(host.out.tbwjStrList.size(), g.outputs.size());
    // Parts, digests and the name list must hold the same names in the same order, because the
    // three are filled separately and are looked up by name later.
    EXPECT_EQ(host.out.gBidPdfParts.keys(), host.out.tbwjStrList);
    EXPECT_EQ(host.out.gBidPdfDigests.keys(), host.out.tbwjStrList);
    const QString folder = g.folder == QLatin1String("work") ? env.workDir : env.outDir;
    // Counts the files directly in the folder. The uploaded cover lies in the subfolder upload and
    // is therefore not counted when the output goes to the work folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), g.outputs.size()) << "nothing else written there";
    for (int i = 0; i < g.outputs.size(); ++i) {
        const QString name = host.out.tbwjStrList[i];
        SCOPED_TRACE(name.toStdString() + " " + g.outputs[i].first.toStdString());
        // The name an output is published under and the name of its file can differ. A part PDF
        // for lot L1 is published as L1 but lies in the work folder as, for example,
        // L1_FBKB_1.pdf; the other members use the generated name for both.
        const QString base = g.files[i] == QLatin1String("*") ? name : g.files[i];
        if (g.files[i] == QLatin1String("*")) {
            // A generated name is 32 upper-case hexadecimal digits.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(name).hasMatch());
        } else {
            EXPECT_EQ(name, QString::fromLatin1(g.lot)) << "the part PDFs are named after the lot";
        }
        EXPECT_EQ(host.out.gBidPdfParts.value(name), g.outputs[i].first);
        const QString file = folder + QLatin1Char('/') + base + QStringLiteral(".pdf");
        ASSERT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(pageMarkers(file), g.outputs[i].second);
        const auto md5 = runTool(QStringLiteral("md5sum"), {file});
        // md5sum prints the digest first, 32 lower-case digits, while the published one is in
        // upper case. As the finished file is measured here, a digest taken before the last change
        // to it, such as the encryption, would not match.
        EXPECT_EQ(host.out.gBidPdfDigests.value(name), QString::fromLatin1(md5.out.left(32)).toUpper());
        // The converted pages carry one marker each, so the page count must equal the number of
        // markers. It would show a blank page that the marker comparison might pass over.
        EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), file}).out.trimmed().toInt(),
                  g.outputs[i].second.size());
        EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file}).exitCode, 0);
        EXPECT_TRUE(runTool(QStringLiteral("pdfinfo"), {file}).out.contains("vel.MakePdf"));
        const auto enc = runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), file});
        // Revision 2 of the PDF standard security handler, as qpdf prints it. This project's
        // default HASKEY asks for protection; the value "2" used in other tests does not.
        EXPECT_TRUE(enc.out.contains("R = 2")) << enc.out.constData();
        if (i == 0 && !g.firstOutline.isEmpty()) {
            EXPECT_EQ(outline(file), g.firstOutline);
        }
        // With more than one output, gBidPdfFile names the last one written.
        if (i + 1 == g.outputs.size()) {
            EXPECT_EQ(host.out.gBidPdfFile, file);
        }
    }
    // Splits "S1=4" at the equals sign into the directory S1 and the page 4; "S2=" gives an empty
    // text, so a page number written to a chapter that was left out fails here.
    for (const QString& n : g.nrym) {
        const QString dir = n.section(QLatin1Char('='), 0, 0);
        EXPECT_EQ(postNrym(project, dir), n.section(QLatin1Char('='), 1)) << dir.toStdString();
    }
    EXPECT_EQ(host.saves, g.saves);
    const QString randomNum = xmlbind::childText(project, "RandomNum");
    // "last" is a word of this table and not a value: it stands for the last output's generated
    // name, which differs from run to run. Other entries are compared as they are, and an empty
    // one means that RandomNum was not set.
    EXPECT_EQ(randomNum, g.randomNum == QLatin1String("last") ? host.out.tbwjStrList.last() : g.randomNum);
    EXPECT_EQ(conv.calls, g.calls);
    // Lot conversions get the lot name, the lot ID twice and the chapter as parent.
    for (const QString& a : conv.exArguments) {
        // The recorded arguments are joined by spaces: lot name, lot ID, lot ID again, parent
        // chapter. The split works because the lot names and IDs in these projects have no spaces.
        const QStringList f = a.split(QLatin1Char(' '));
        EXPECT_EQ(f[1], f[2]) << a.toStdString();
        EXPECT_TRUE(f[0] == QStringLiteral("01包") || f[0] == QStringLiteral("02/包")) << a.toStdString();
        EXPECT_TRUE(f[3].startsWith(QLatin1Char('S')) || f[3].startsWith(QLatin1Char('T'))
                    || f[3].startsWith(QLatin1Char('P')) || f[3].startsWith(QLatin1Char('A')))
            << a.toStdString();
    }
    // Documents opened and not closed would leave the count above zero.
    EXPECT_EQ(env.pagesLog.open, 0);
    EXPECT_TRUE(env.prompts->shown().empty()) << env.prompts->messages().join(QLatin1Char('|')).toStdString();
    // Only the run's own folder is there, and it goes with the run.
    EXPECT_EQ(tempEntries(), tempBefore);
}

// The cases are named by their index because the names in the table hold spaces, commas and
// brackets, which googletest does not accept in a parameter name. The readable text is in the
// table row of that index.
INSTANTIATE_TEST_SUITE_P(Members, TreeGoldenTest, ::testing::ValuesIn(kTreeGolden),
                         [](const ::testing::TestParamInfo<TreeGolden>& info) {
                             return std::to_string(info.index);
                         });

// The default member: without VBA no office starts and the kit draws the
// front matter; its folder is the caller's: gPdfOutputDir, where the split
// finds the file, or the work folder, where the export page expects it.
TEST(TreeMembers, DefaultWithoutVbaStartsNoOfficeAndWritesIntoTheFolderGiven)
{
    SUITE_REQUIRE_TOOL("qpdf");
    for (const bool workFolder : {false, true}) {
        SCOPED_TRACE(workFolder ? "work folder" : "gPdfOutputDir");
        TreeEnv env;
        auto project = loadProject(projectXml(kTree));
        TreeMarkers conv;
        // Adds a counter for the progress page, which RecordingHost does not count, so that
        // showing it twice would be noticed.
        struct Host : RecordingHost {
            int progressPages = 0;
            void showProgressPage() override { ++progressPages; }
        } host;
        AssemblyInputs in = env.inputs(project, false);
        // The folder comes from the inputs alone. The same member is run once for each of the two
        // folders, and nothing else in the inputs differs.
        in.outputDir = workFolder ? env.workDir : env.outDir;
        ASSERT_TRUE(env.run(docgen::assembly::defaultMember(), in, conv, host));
        EXPECT_FALSE(conv.officeCalls.contains(QStringLiteral("start")));
        EXPECT_EQ(host.progressPages, 1);
        EXPECT_EQ(host.disp.first(), QStringLiteral("系统正在准备投标文件..."));
        EXPECT_TRUE(host.disp.contains(QStringLiteral("系统正在组织投标文件：Name S31")));
        EXPECT_EQ(host.disp.last(), QStringLiteral("投标文件生成完成!"));
        ASSERT_EQ(host.out.tbwjStrList.size(), 1);
        const QString name = host.out.tbwjStrList[0];
        const QString file = in.outputDir + QLatin1Char('/') + name + QStringLiteral(".pdf");
        EXPECT_EQ(host.out.gBidPdfFile, file);
        EXPECT_TRUE(QFileInfo::exists(file));
        // The split gets copies, so whatever it does to its arguments leaves the host's results as
        // the run published them.
        QStringList names = host.out.tbwjStrList;
        docgen::pdf::NamedTexts parts = host.out.gBidPdfParts;
        const int split = docgen::pdf::SplitEncryptPdfFiles(names, parts, 8000, QStringLiteral("owner-secret"), 1,
                                                            env.outDir);
        // The split answers 0 when it succeeds. It is pointed at outDir in both rounds, so it
        // finds the file in the first round and must fail in the second, where the file lies in
        // the work folder.
        EXPECT_EQ(split == 0, !workFolder) << "the split looks in gPdfOutputDir only";
    }
}

// A tree without entries still gives a file: the cover and the contents
// heading.
TEST(TreeMembers, DefaultWithoutEntriesGivesCoverAndContentsHeadingOnly)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    // X is marked anonymous and has no children, so the default member leaves it out, and M26 is
    // the cover chapter. The tree thus has nodes but nothing to convert, which is a different case
    // from an empty tree.
    const QList<DirRow> nothing = {{"X", "", "1", "0", "0", {}, "", true, "1"}, {"M26", "", "2", "0", "0", {}, "26", true}};
    TreeEnv env;
    auto project = loadProject(projectXml(nothing));
    TreeMarkers conv;
    RecordingHost host;
    ASSERT_TRUE(env.run(docgen::assembly::defaultMember(), env.inputs(project, false), conv, host));
    ASSERT_EQ(host.out.tbwjStrList.size(), 1);
    EXPECT_TRUE(conv.calls.isEmpty());
    EXPECT_EQ(pageMarkers(host.out.gBidPdfFile), (QStringList{"front", "front"}));
    // value(1) is the second page, or an empty text if there is none, so a file with one page
    // fails the check below instead of reading past the list.
    const QString contents = pdfText(host.out.gBidPdfFile).split(QLatin1Char('\f')).value(1);
    // The two characters of the heading are looked for one by one, since it may be set with a gap
    // between them and would then not be found as one word.
    EXPECT_TRUE(contents.contains(QStringLiteral("目")) && contents.contains(QStringLiteral("录"))) << contents.toStdString();
    EXPECT_FALSE(contents.contains(QStringLiteral("Name"))) << contents.toStdString();
}

// The default member's office road: the template's copy with six
// placeholders, the contents lines (lots by ordinal, the 300-byte name cut,
// a chapter five levels down keeping its index in tv1), WPS by its process
// name accepted; Word 11 refused before anything is converted.
TEST(TreeMembers, DefaultOfficeRoadAndItsVersionFloor)
{
    // The added chain puts D to D4 behind the 21 nodes of kTree, at indexes 21 to 25. C adds no
    // node, so it does not shift them; a new visible row in kTree would, and would change the
    // "25." expected below.
    QList<DirRow> deep = kTree;
    deep << DirRow{"D", "", "8", "0", "0", {}, "", true} << DirRow{"D1", "D", "1", "", "0", {}, "", true}
         << DirRow{"D2", "D1", "1", "", "0", {}, "", true} << DirRow{"D3", "D2", "1", "", "0", {}, "", true}
         << DirRow{"D4", "D3", "1", "", "0", {}, "", true};
    {
        TreeEnv env;
        suite::test::writeFile(env.programDir + QStringLiteral("/plugs/tmpl.doc"), "template");
        auto project = loadProject(projectXml(deep));
        TreeMarkers conv;
        // Version 11 is the one refused in the second half of this test. That it passes here must
        // therefore come from the process name.
        conv.processName = QStringLiteral("WPS.exe");
        conv.version = 11;
        RecordingHost host;
        ASSERT_TRUE(env.run(docgen::assembly::defaultMember(), env.inputs(project, true), conv, host));
        EXPECT_EQ(conv.officeCalls, (QStringList{"start", "processName", "markWps", "end"}));
        ASSERT_EQ(env.pagesLog.opened.size(), 1);
        EXPECT_FALSE(env.pagesLog.opened[0].startsWith(env.programDir)) << "a copy is opened";
        // The order counts: the placeholders are replaced one after the other, and the log keeps
        // that order. {ZBBH} and {XMBH} both take the same number.
        EXPECT_EQ(env.pagesLog.replaced,
                  (QStringList{"{XMMC}=Project X", "{WJMC}=Bid file", "{ZBBH}=ZB-001", "{XMBH}=ZB-001",
                               "{GYSMC}=Supplier", "{DLJGMC}=Agency"}));
        // The contents lines count the body from 1, without the front pages. S is 1, the lots of
        // S1 are 2 and 3, S3 takes 4 and 5, S31 is 6, T 7, T1 8 and so F is 9, where NRYM in the
        // kit run says 11.
        const QStringList& t = env.pagesLog.typed;
        EXPECT_TRUE(t.contains(QStringLiteral("       1.01包\t2"))) << t.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("       2.02/包\t3")));
        EXPECT_TRUE(t.contains(QStringLiteral("   （二）Name S3\t4")));
        EXPECT_TRUE(t.contains(QStringLiteral("三、") + kCut + QStringLiteral("\t9")));
        // Without the three dots the cut name is exactly 200 bytes in the ANSI code page: the
        // limit applies to the bytes and not to the characters, and the dots come on top.
        EXPECT_EQ(velCommon::ansiByteCount(kCut.chopped(3)), 200);
        // D4 is the 26th node of tv1 (index 25): four levels below its top chapter.
        EXPECT_TRUE(t.contains(QStringLiteral("               25.Name D4\t18")))
            << t.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("           1.Name D3\t17")));
        EXPECT_EQ(host.out.tbwjStrList.size(), 1);
    }
    {
        TreeEnv env;
        auto project = loadProject(projectXml(kTree));
        TreeMarkers conv;
        conv.version = 11;
        RecordingHost host;
        // The refusal comes after the office was started, since its version has to be asked, but
        // before the first conversion. Hence the empty call list and, still, the "end" of the
        // office.
        EXPECT_THROW(env.run(docgen::assembly::defaultMember(), env.inputs(project, true), conv, host),
                     docgen::pdf::SilentAbort);
        EXPECT_EQ(env.prompts->messages(), QStringList{QStringLiteral("请您安装Office2007或者以上版本！！！")});
        EXPECT_TRUE(conv.calls.isEmpty());
        EXPECT_TRUE(conv.officeCalls.contains(QStringLiteral("end"))) << "the office started goes";
        EXPECT_TRUE(host.out.tbwjStrList.isEmpty());
    }
}

// A merged piece that cannot be deleted: a lot entry's is named in a
// message and the run goes on; a chapter's ends the run after its clean-up.
TEST(TreeMembers, DefaultPieceThatCannotBeDeleted)
{
    {
        TreeEnv env;
        auto project = loadProject(projectXml(kTree));
        TreeMarkers conv;
        // T1 is a chapter with a lot, so the piece that stays belongs to the lot entry L1. S31 in
        // the second half has no lots, so there it is the chapter's own piece. This difference
        // alone decides between a message with a complete output and an exception with none.
        conv.sameFileTwice = {"T1"};
        RecordingHost host;
        ASSERT_TRUE(env.run(docgen::assembly::defaultMember(), env.inputs(project, false), conv, host));
        ASSERT_EQ(env.prompts->shown().size(), 1u);
        // The message starts with the run's temp path, so it names the piece itself and not the
        // output. The run's folder still has to be known after the run for this comparison.
        EXPECT_TRUE(env.prompts->shown()[0].text.startsWith(conv.runTemp()->path()))
            << env.prompts->shown()[0].text.toStdString();
        EXPECT_TRUE(env.prompts->shown()[0].text.endsWith(QStringLiteral(".pdf")));
        EXPECT_EQ(host.out.tbwjStrList.size(), 1);
        EXPECT_TRUE(pageMarkers(host.out.gBidPdfFile).contains(QStringLiteral("T1.L1")));
    }
    {
        TreeEnv env;
        auto project = loadProject(projectXml(kTree));
        TreeMarkers conv;
        conv.sameFileTwice = {"S31"};
        RecordingHost host;
        EXPECT_THROW(env.run(docgen::assembly::defaultMember(), env.inputs(project, false), conv, host),
                     std::runtime_error);
        // The exception leaves through the clean-up: the loading flag is taken back and nothing is
        // published, though chapters before S31 had already been converted.
        EXPECT_FALSE(host.loading);
        EXPECT_TRUE(host.out.tbwjStrList.isEmpty());
        EXPECT_TRUE(QDir(env.outDir).entryList(QDir::Files).isEmpty());
    }
}

// Staged opening and its part PDFs without a priced chapter: the message,
// no file, gBidPdfFile empty; with every chapter priced the rest is a file
// of front matter only; HASKEY "2" gives no password.
TEST(TreeMembers, StagedOpeningAndPartsPricedEdges)
{
    SUITE_REQUIRE_TOOL("qpdf");
    // The first tree has no row with MLLB "2" but one anonymous chapter, B. The second has a
    // single priced chapter and the cover chapter, so nothing is left for the non-priced file.
    // Together they give each part one run where it is empty and one where it is not, apart from
    // the anonymous and non-priced parts sharing the trees the other way round.
    const QList<DirRow> noPriced = {{"A", "", "1", "0", "0", {}, "", true}, {"B", "", "2", "0", "0", {}, "", true, "1"}};
    const QList<DirRow> allPriced = {{"A", "", "1", "0", "0", {}, "2", true}, {"A1", "A", "1", "", "1", {"L1"}, "", true},
                                  {"M26", "", "2", "0", "0", {}, "26", true}};
    const QString noPricedText = QStringLiteral("生成投标PDF文件出错，没有分步开标中的报价内容！");
    struct Case {
        const char* what;
        const MergeMember& (*member)();
        const QList<DirRow>* rows;
        QString message;                 // empty: none, files written
        QList<QPair<QString, QStringList>> outputs;
    };
    const QList<Case> cases = {
        {"staged opening, no priced chapter", &docgen::assembly::stagedOpeningMember, &noPriced, noPricedText, {}},
        {"priced part, no priced chapter", &pricedPart, &noPriced, noPricedText, {}},
        {"anonymous part, no anonymous chapter", &anonymousPart, &allPriced,
         QStringLiteral("生成投标PDF文件出错，没有暗标部分内容！"), {}},
        {"staged opening, all priced", &docgen::assembly::stagedOpeningMember, &allPriced, {},
         {{"12|报价部分", {"front", "front", "A", "A1.L1"}}, {"4|非报价部分", {"front", "front"}}}},
        {"non-priced part, all priced", &nonPricedPart, &allPriced, {}, {{"4|非报价部分", {"front", "front"}}}},
        {"anonymous part, one anonymous chapter", &anonymousPart, &noPriced, {}, {{"13|暗标部分", {"B"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TreeEnv env;
        auto project = loadProject(projectXml(*c.rows, QStringLiteral("2")));
        TreeMarkers conv;
        RecordingHost host;
        // An old path is put in first, so that finding the field empty after a refused run shows
        // that the member cleared it.
        host.out.gBidPdfFile = QStringLiteral("/x/earlier.pdf");
        const QStringList tempBefore = tempEntries();
        bool aborted = false;
        // The abort is caught and noted so that the host's flags, the folders and the published
        // values can be checked in the same way for refused and finished runs. Other exceptions
        // still fail the test.
        try {
            env.run(c.member(), env.inputs(project, false, QStringLiteral("L1")), conv, host);
        } catch (const docgen::pdf::SilentAbort&) {
            aborted = true;
        }
        // A case with a message must abort and one without must not, so one comparison covers both
        // directions.
        EXPECT_EQ(aborted, !c.message.isEmpty());
        EXPECT_FALSE(host.loading);
        EXPECT_FALSE(host.locked);
        if (!c.message.isEmpty()) {
            ASSERT_EQ(env.prompts->shown().size(), 1u);
            EXPECT_EQ(env.prompts->shown()[0].text, c.message);
            EXPECT_EQ(env.prompts->shown()[0].caption, QStringLiteral("错误"));
            EXPECT_TRUE(host.out.gBidPdfFile.isEmpty());
            EXPECT_TRUE(host.out.tbwjStrList.isEmpty());
            EXPECT_TRUE(QDir(env.outDir).entryList(QDir::Files).isEmpty());
            EXPECT_TRUE(QDir(env.workDir).entryList(QDir::Files).isEmpty());
            continue;
        }
        ASSERT_EQ(host.out.tbwjStrList.size(), c.outputs.size());
        for (int i = 0; i < c.outputs.size(); ++i) {
            const QString name = host.out.tbwjStrList[i];
            EXPECT_EQ(host.out.gBidPdfParts.value(name), c.outputs[i].first);
            // The staged opening's two files lie in outDir under their published names. A part PDF
            // is published as L1 but has a longer file name in the work folder, so the first
            // lookup fails and gBidPdfFile is taken; that is right because a part run has one
            // output.
            const QString file = QFileInfo::exists(env.outDir + QLatin1Char('/') + name + QStringLiteral(".pdf"))
                                     ? env.outDir + QLatin1Char('/') + name + QStringLiteral(".pdf")
                                     : host.out.gBidPdfFile;
            EXPECT_EQ(pageMarkers(file), c.outputs[i].second);
            const auto enc = runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), file});
            EXPECT_TRUE(enc.out.contains("File is not encrypted")) << "HASKEY 2";
        }
        EXPECT_EQ(tempEntries(), tempBefore);
    }
}

// A merge program that writes the first `works` outputs (a copy of the
// job's first file) and nothing after.
docgen::pdf::MergeRoad programRoad(int works)
{
    docgen::pdf::MergeRoad road;
    road.MergePdfExe = QStringLiteral("/bin/true");
    // The road is copied into the inputs and std::function copies its captures. With the counter
    // behind a shared pointer the copies count together; a plain integer would start again at 0 in
    // each copy.
    auto calls = std::make_shared<int>(0);
    road.run = [calls, works](const QString&, const QString& params) {
        // Past the limit the call returns without writing, which the caller can see just by the
        // output not being there. With works = 1 the first call makes a file and the second does
        // not.
        if ((*calls)++ >= works)
            return;
        // params is the path of the job file in quotes, which have to go before it can be opened.
        // The job is XML, from which the output name and the first input are taken by pattern.
        const QString job = QString::fromUtf8(suite::test::readFile(QString(params).remove(QLatin1Char('"'))));
        static const QRegularExpression out(QStringLiteral("outFile=\"([^\"]+)\""));
        static const QRegularExpression part(QStringLiteral("<filePath>([^<]+)</filePath>"));
        const QString output = out.match(job).captured(1);
        // QFile::copy refuses to overwrite, so an output that already exists would stay as it was
        // and the copy would fail unnoticed.
        QFile::remove(output);
        QFile::copy(part.match(job).captured(1), output);
    };
    return road;
}

// Failed final merges: the message, the silent abort, the reset each member
// makes, the clean-up; the staged opening's failed rest forgets the
// published priced part, whose file stays.
TEST(TreeMembers, FailedFinalMerges)
{
    struct Case {
        const char* what;
        const MergeMember& (*member)();
        int works;                 // outputs the merge program writes
        int partsAfter, digestsAfter, filesLeft;
        bool loadingCleared, lockedCleared;
    };
    // The counts include the EARLIER entries put in below. The staged opening keeps two digests,
    // EARLIER and its priced part, and leaves that part's file, though its name and part text are
    // forgotten. The default member clears the digests at its start and ends with 0; the others
    // keep the one from before.
    const QList<Case> cases = {
        {"default: digests were cleared at its start", &docgen::assembly::defaultMember, 0, 0, 0, 0, true, false},
        {"staged opening: the rest fails after the priced part", &docgen::assembly::stagedOpeningMember, 1, 0, 2, 1,
         true, true},
        {"priced part (its kit front matter merged): digests kept", &pricedPart, 1, 0, 1, 0, true, true},
        {"per category: digests kept", &docgen::assembly::categoryMember, 0, 0, 1, 0, true, false},
        {"per top chapter", &docgen::assembly::topChapterMember, 0, 0, 1, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TreeEnv env;
        env.upload();
        auto project = loadProject(projectXml(c.member == &docgen::assembly::topChapterMember ? kChapters : kTree));
        TreeMarkers conv;
        // With one file per chapter, no merge of a chapter's own two files can use up the calls
        // counted in works.
        conv.twoFiles.clear();
        RecordingHost host;
        // Results of an earlier run in all four fields. The parts, the names and gBidPdfFile must
        // be empty after the failure in each case, while the digests may stay.
        host.out.gBidPdfFile = QStringLiteral("/x/earlier.pdf");
        host.out.gBidPdfParts.add(QStringLiteral("EARLIER"), QStringLiteral("e|part"));
        host.out.gBidPdfDigests.add(QStringLiteral("EARLIER"), QStringLiteral("D"));
        host.out.tbwjStrList << QStringLiteral("EARLIER");
        AssemblyInputs in = env.inputs(project, true, QStringLiteral("L1"));
        in.road = programRoad(c.works);
        const QStringList tempBefore = tempEntries();
        EXPECT_THROW(env.run(c.member(), in, conv, host), docgen::pdf::SilentAbort);
        ASSERT_FALSE(env.prompts->shown().empty());
        // Looks at the last message, as the road may have reported a reason of its own before it.
        EXPECT_EQ(env.prompts->shown().back().text, QStringLiteral("合并PDF文件错误!！"));
        EXPECT_EQ(env.prompts->shown().back().caption, QStringLiteral("错误"));
        EXPECT_EQ(host.out.gBidPdfParts.count(), c.partsAfter);
        EXPECT_EQ(host.out.tbwjStrList.size(), c.partsAfter);
        EXPECT_EQ(host.out.gBidPdfDigests.count(), c.digestsAfter);
        EXPECT_TRUE(host.out.gBidPdfFile.isEmpty());
        // Adds both folders, so a file counts wherever the member writes. The uploaded cover is in
        // a subfolder of the work folder and does not count.
        EXPECT_EQ(QDir(env.outDir).entryList(QDir::Files).size() + QDir(env.workDir).entryList(QDir::Files).size(),
                  c.filesLeft);
        // Both flags are true when the host is made, so true afterwards means that the member did
        // not touch them. The top-chapter member leaves both, the default and category members
        // clear just the loading flag.
        EXPECT_EQ(!host.loading, c.loadingCleared);
        EXPECT_EQ(!host.locked, c.lockedCleared);
        EXPECT_EQ(env.pagesLog.open, 0);
        EXPECT_TRUE(conv.officeCalls.contains(QStringLiteral("end")));
        EXPECT_EQ(tempEntries(), tempBefore);
    }
}

// The part PDFs tell their progress in the status pane alone, each with its
// own texts.
TEST(TreeMembers, PartsProgressGoesToTheStatusPaneOnly)
{
    struct Case {
        const MergeMember& (*member)();
        QStringList first, last;   // the first texts, the last two
    };
    const QList<Case> cases = {
        {&pricedPart, {"系统正在准备生成报价部分文件...", "系统正在组织报价部分文件：Name P"},
         {"编排页码成功完成", "投标文件生成完成!"}},
        {&nonPricedPart, {"系统正在准备生成投标文件非报价部分...", "系统正在组织投标文件：Name S"},
         {"重新编排页码成功完成！", "投标文件生成完成！"}},
        {&anonymousPart, {"系统正在准备投标文件...", "系统正在组织投标文件：Name S"},
         {"编排页码成功完成", "投标文件生成完成!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first[0].toStdString());
        TreeEnv env;
        auto project = loadProject(projectXml(kTree));
        TreeMarkers conv;
        RecordingHost host;
        ASSERT_TRUE(env.run(c.member(), env.inputs(project, false, QStringLiteral("L1")), conv, host));
        // At least four texts, so that the first two and the last two compared below cannot be the
        // same entries.
        ASSERT_GE(host.status.size(), 4);
        EXPECT_EQ(host.status.mid(0, 2), c.first);
        EXPECT_EQ(host.status.mid(host.status.size() - 2), c.last);
        // The anonymous part has no front pages, so it must not announce a cover, while the other
        // two must.
        EXPECT_EQ(host.status.contains(QStringLiteral("系统正在生成封面...")), c.member != &anonymousPart);
        EXPECT_TRUE(host.lines.isEmpty());
        EXPECT_TRUE(host.disp.isEmpty());
        EXPECT_TRUE(host.bar.isEmpty() && host.progress.isEmpty());
    }
}

// A lot ID that is not a plain file name names no file: nothing is written
// anywhere, no office starts, RandomNum stays; the caller then reports the part.
TEST(TreeMembers, PartWithALotIdThatIsNoFileName)
{
    // A step up, a path with a folder, the parent folder itself and an empty text. As the lot ID
    // becomes the start of the file name, "../x" would otherwise put the file beside the work
    // folder.
    for (const QString& lot : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral(".."), QString()}) {
        SCOPED_TRACE(lot.toStdString());
        TreeEnv env;
        auto project = loadProject(projectXml(kTree));
        TreeMarkers conv;
        RecordingHost host;
        // Lists the folder around the work folder, which is where a name with ".." would lead. The
        // work folder is checked separately below.
        const QStringList around = QDir(env.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // The member answers false here and does not throw or show a message, unlike an empty
        // part. Callers have to look at the answer to notice it.
        EXPECT_FALSE(env.run(pricedPart(), env.inputs(project, true, lot), conv, host));
        EXPECT_TRUE(conv.officeCalls.isEmpty());
        EXPECT_TRUE(conv.calls.isEmpty());
        EXPECT_TRUE(host.out.gBidPdfFile.isEmpty());
        EXPECT_TRUE(xmlbind::childText(project, "RandomNum").isEmpty());
        EXPECT_TRUE(QDir(env.workDir).entryList(QDir::Files).isEmpty());
        EXPECT_EQ(QDir(env.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), around);
        EXPECT_TRUE(env.prompts->shown().empty());
        EXPECT_FALSE(host.locked);
    }
}

// The cut name of the category member on its contents page and in its
// bookmark (GBK bytes).
TEST(TreeMembers, CategoryCutsLongNamesInContentsAndBookmarks)
{
    SUITE_REQUIRE_TOOL("qpdf");
    TreeEnv env;
    auto project = loadProject(projectXml(kTree));
    TreeMarkers conv;
    RecordingHost host;
    ASSERT_TRUE(env.run(docgen::assembly::categoryMember(), env.inputs(project, false), conv, host));
    ASSERT_EQ(host.out.tbwjStrList.size(), 5);
    // In a category file the numbering starts again, so F is chapter one on body page 1, though it
    // is the third chapter in the default member's contents.
    EXPECT_TRUE(env.pagesLog.typed.contains(QStringLiteral("一、") + kCut + QStringLiteral("\t1")));
    // The outputs come in category order, so index 2 is the services file, which holds F alone.
    const QString services = env.outDir + QLatin1Char('/') + host.out.tbwjStrList[2] + QStringLiteral(".pdf");
    // The contents page and F share page 2 here: the fake front matter is a single page, so the
    // contents bookmark and the first body page meet.
    EXPECT_EQ(outline(services), (QStringList{"封面@1", "目录@2", "一、" + kCut + "@2"}));
    // The inputs were made without VBA, yet this member starts an office, as it makes its front
    // matter there and has no kit road.
    EXPECT_EQ(conv.officeCalls, (QStringList{"start", "end"}));
    EXPECT_TRUE(host.disp.contains(QStringLiteral("系统正在准备  服务  投标文件....")));
    // The progress text has the name in full; the cut applies to the contents page and the
    // bookmark.
    EXPECT_TRUE(host.disp.contains(QStringLiteral("系统正在组织 服务 响应文件：") + kLong));
    EXPECT_TRUE(env.pagesLog.typed.contains(QStringLiteral("招标编号：ZB-001")));
}

// The top-chapter member: every file opens with its own copy of the same
// uploaded cover and its own contents pages; an upload outside the work
// folder, or none, gives files that start with the chapter's title page.
TEST(TreeMembers, TopChapterUploadedCover)
{
    {
        TreeEnv env;
        env.upload();
        auto project = loadProject(projectXml(kChapters));
        TreeMarkers conv;
        RecordingHost host;
        ASSERT_TRUE(env.run(docgen::assembly::topChapterMember(), env.inputs(project, false), conv, host));
        ASSERT_EQ(env.pagesLog.opened.size(), 3);
        // The opened files are copies in the run's temp folder, one per output. The upload itself
        // is compared with its original bytes below, so a member that wrote into it would be
        // caught.
        for (const QString& f : env.pagesLog.opened)
            EXPECT_TRUE(f.startsWith(conv.runTemp()->path())) << f.toStdString();
        EXPECT_EQ(env.pagesLog.typed.count(QStringLiteral("目  录")), 3);
        // B is the second top chapter but the first in its own file, so it is numbered one. The
        // line with a tab and a page number is from the contents, the same text without them from
        // the title page.
        EXPECT_TRUE(env.pagesLog.typed.contains(QStringLiteral("一、报价与技术\t1")));
        EXPECT_TRUE(env.pagesLog.typed.contains(QStringLiteral("一、报价与技术"))) << "its title page: 一、";
        EXPECT_EQ(suite::test::readFile(env.workDir + QStringLiteral("/upload/cover.doc")), "uploaded cover");
        EXPECT_EQ(host.status.last(), QStringLiteral("投标文件生成完成!"));
        EXPECT_TRUE(host.loading) << "the loading flag is not this member's";
    }
    // Three ways to have no usable upload: a path that climbs out of the work folder, a link
    // inside it whose target is outside, and no path. Comparing the path text alone would let the
    // second one through.
    for (const QString& nrz : {QStringLiteral("../../etc/hostname"), QStringLiteral("upload/link.doc"), QString()}) {
        SCOPED_TRACE(nrz.toStdString());
        TreeEnv env;
        QList<DirRow> rows = kChapters;
        // Relies on the cover chapter being the last row of kChapters.
        rows.last().nrz = nrz;
        QDir().mkpath(env.workDir + QStringLiteral("/upload"));
        QFile::link(QStringLiteral("/etc/hostname"), env.workDir + QStringLiteral("/upload/link.doc"));
        auto project = loadProject(projectXml(rows));
        TreeMarkers conv;
        RecordingHost host;
        ASSERT_TRUE(env.run(docgen::assembly::topChapterMember(), env.inputs(project, false), conv, host));
        // Without the cover the contents pages go too: no document is opened, no contents heading
        // typed, and B's file begins with its title page.
        EXPECT_TRUE(env.pagesLog.opened.isEmpty());
        EXPECT_FALSE(env.pagesLog.typed.contains(QStringLiteral("目  录")));
        ASSERT_EQ(host.out.tbwjStrList.size(), 3);
        EXPECT_EQ(pageMarkers(env.outDir + QLatin1Char('/') + host.out.tbwjStrList[1] + QStringLiteral(".pdf")),
                  (QStringList{"title", "B", "B1"}));
    }
}

TEST(TreeMembers, DirectoryKindTexts)
{
    // The mixed names show the order in which the words count: a name with both a price word and a
    // technical or business word takes the latter, so 报价与技术 gives the technical text. The price
    // text needs the price word without those, and a name with none of the three gives XX.
    const QList<QPair<QString, QString>> table = {
        {QStringLiteral("报价文件部分"), QStringLiteral("报价文件")}, {QStringLiteral("商务部分"), QStringLiteral("商务文件")},
        {QStringLiteral("技术部分"), QStringLiteral("技术文件")},     {QStringLiteral("报价与技术"), QStringLiteral("技术文件")},
        {QStringLiteral("商务报价"), QStringLiteral("商务文件")},     {QStringLiteral("其它"), QStringLiteral("XX文件")},
    };
    for (const auto& [name, kind] : table)
        EXPECT_EQ(docgen::assembly::directoryKindText(name), kind) << name.toStdString();
}

// Pages whose contents document arms the file-replace fault when it closes
// (the next step of that unit is the output's write).
class ArmingDoc : public FakeDoc {
public:
    // The callback is what happens after the contents document has closed; what it does is up to
    // the pages object that makes the document.
    ArmingDoc(PagesLog& log, docgen::pdf::RunTempScope& temp, std::function<void()> onFrontClose)
        : FakeDoc(log, temp), m_onFrontClose(std::move(onFrontClose))
    {
    }
    void TypeText(const QString& text) override
    {
        // The contents document is recognised by its heading. Once typed, the mark stays, so later
        // lines do not clear it, while covers and title pages never set it.
        m_front = m_front || text == QStringLiteral("目  录");
        FakeDoc::TypeText(text);
    }
    void Close() override
    {
        // The base closes first, so that the fault armed by the callback hits the next file step
        // and not one belonging to this document.
        FakeDoc::Close();
        if (m_front && m_onFrontClose)
            std::exchange(m_onFrontClose, nullptr)();
    }

private:
    bool m_front = false;
    std::function<void()> m_onFrontClose;
};

class ArmingPages : public docgen::assembly::WordPages {
public:
    // The counter belongs to the test and is held by reference, so it can be read after the run
    // has destroyed the pages, and it goes on counting if pages are made more than once. Log, temp
    // scope and counter must outlive this object.
    ArmingPages(PagesLog& log, docgen::pdf::RunTempScope& temp, int& fronts, int armAt)
        : m_log(log), m_temp(temp), m_fronts(fronts), m_armAt(armAt)
    {
    }
    std::unique_ptr<docgen::assembly::WordDoc> open(const QString& fileName) override
    {
        m_log.opened << fileName;
        return make();
    }
    std::unique_ptr<docgen::assembly::WordDoc> add() override { return make(); }

private:
    std::unique_ptr<docgen::assembly::WordDoc> make()
    {
        // The callback holds this, so the pages object has to live longer than the documents it
        // gave out. With armAt = 1 the fault is armed when the first contents document closes; the
        // documents after it raise the counter without arming.
        return std::make_unique<ArmingDoc>(m_log, m_temp, [this] {
            if (++m_fronts == m_armAt)
                platform::filefault::arm(1);
        });
    }
    PagesLog& m_log;
    docgen::pdf::RunTempScope& m_temp;
    int& m_fronts;
    int m_armAt;
};

// The directory export: one protected file per top directory named after it
// (made safe), the kind text on its cover, the body numbered from 1 after
// the front matter, bookmarks at start + 1 + front pages, nothing published,
// no page numbers written back.
TEST(TreeMembers, DirectoryExport)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    SUITE_REQUIRE_TOOL("qpdf");
    TreeEnv env;
    suite::test::writeFile(env.programDir + QStringLiteral("/plugs/ZDYFM02.doc"), "cover template");
    const QString backup = env.dir.file(QStringLiteral("export/备份"));
    QDir().mkpath(backup);
    auto project = loadProject(projectXml(kChapters, QStringLiteral("2")));
    TreeMarkers conv;
    RecordingHost host;
    host.out.gBidPdfFile = QStringLiteral("/x/earlier.pdf");
    AssemblyInputs in = env.inputs(project, false);
    in.outputDir = backup;
    ASSERT_TRUE(env.run(docgen::assembly::directoryExportMember(), in, conv, host));
    // The file name is the directory's name with "/" and ":" turned into "_", then "_" and its ID:
    // 商务/部分:一 with ID A becomes 商务_部分_一_A.PDF. The ID keeps two directories of the same name
    // apart.
    EXPECT_EQ(QDir(backup).entryList(QDir::Files, QDir::Name),
              (QStringList{"其它_C.PDF", "商务_部分_一_A.PDF", "报价与技术_B.PDF"}));
    const QString a = backup + QStringLiteral("/商务_部分_一_A.PDF");
    EXPECT_EQ(pageMarkers(a), (QStringList{"front", "title", "A", "A1.L1", "A1.L2", "A2"}));
    const QStringList pages = pdfText(a).split(QLatin1Char('\f'));
    // The page number is printed between two hyphens, with or without blanks around it. The cover
    // must not have one; with one front page, PDF page 2 shows 1 and PDF page 6 shows 5.
    EXPECT_FALSE(QRegularExpression(QStringLiteral("-\\s*\\d+\\s*-")).match(pages[0]).hasMatch()) << "the cover";
    EXPECT_TRUE(QRegularExpression(QStringLiteral("-\\s*1\\s*-")).match(pages[1]).hasMatch()) << pages[1].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("-\\s*5\\s*-")).match(pages[5]).hasMatch()) << pages[5].toStdString();
    // A bookmark's page is the body page plus the front pages: A1 is body page 3 after the title
    // page and A, so it points to page 4. The chapter's own bookmark points to its title page.
    EXPECT_EQ(outline(a), (QStringList{"封面@1", "目录@2", "一、商务/部分:一@2", "（一）Name A1@4", "1.01包@4",
                                       "2.02/包@5", "（二）Name A2@6"}));
    // The project has HASKEY "2", which leaves the other members' outputs without a password, so
    // the encryption found here cannot come from that setting.
    for (const QString& f : QDir(backup).entryList(QDir::Files)) {
        const auto enc = runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), backup + '/' + f});
        EXPECT_TRUE(enc.out.contains("R = 2")) << "protected whatever HASKEY says: " << f.toStdString();
    }
    // The cover's placeholders, the kind text last, by the table.
    EXPECT_EQ(env.pagesLog.replaced.count(QStringLiteral("{WJLBNAME}=商务文件")), 1);
    EXPECT_EQ(env.pagesLog.replaced.count(QStringLiteral("{WJLBNAME}=技术文件")), 1);
    EXPECT_EQ(env.pagesLog.replaced.count(QStringLiteral("{WJLBNAME}=XX文件")), 1);
    // The first seven replacements belong to the first directory's cover: six values of the
    // project and then the kind text, which is the one that changes from file to file.
    EXPECT_EQ(env.pagesLog.replaced.mid(0, 7),
              (QStringList{"{XMMC}=Project X", "{WJMC}=Bid file", "{ZBBH}=ZB-001", "{XMBH}=ZB-001",
                           "{GYSMC}=Supplier", "{DLJGMC}=Agency", "{WJLBNAME}=商务文件"}));
    // The value put in before the run must still be there: the export leaves the results of an
    // earlier merge alone, so these can still be used after it.
    EXPECT_EQ(host.out.gBidPdfFile, QStringLiteral("/x/earlier.pdf"));
    EXPECT_TRUE(host.out.tbwjStrList.isEmpty());
    EXPECT_EQ(postNrym(project, QStringLiteral("A")), QString());
    EXPECT_EQ(host.saves, 0);
    EXPECT_TRUE(host.status.isEmpty() && host.disp.isEmpty()) << "no progress";
    EXPECT_TRUE(host.loading);
}

// Without a cover (no template, no office to make a document): its
// message per output, no page numbers, no bookmarks of cover and contents.
// A write failed by the file-replace unit drops that output only.
TEST(TreeMembers, DirectoryExportWithoutCoverAndWithAFailedWrite)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    SUITE_REQUIRE_TOOL("qpdf");
    {
        TreeEnv env;
        const QString backup = env.dir.file(QStringLiteral("backup"));
        QDir().mkpath(backup);
        auto project = loadProject(projectXml(kChapters));
        TreeMarkers conv;
        RecordingHost host;
        AssemblyInputs in = env.inputs(project, false);
        in.outputDir = backup;
        ASSERT_TRUE(env.run(docgen::assembly::directoryExportMember(), in, conv, host));
        // One message for each of the three top directories: the run goes on to the next after
        // telling of a cover it could not make.
        EXPECT_EQ(env.prompts->messages(), QStringList(3, QStringLiteral("封面文件创建失败！")));
        const QString a = backup + QStringLiteral("/商务_部分_一_A.PDF");
        EXPECT_EQ(pageMarkers(a), (QStringList{"title", "A", "A1.L1", "A1.L2", "A2"}));
        // Searches the whole text and not one page, because without front pages no page of the
        // file may have a number.
        EXPECT_FALSE(QRegularExpression(QStringLiteral("-\\s*\\d+\\s*-")).match(pdfText(a)).hasMatch());
        // With no front pages the bookmarks equal the body pages: the title page is 1, A is 2, and
        // A1 is 3.
        EXPECT_EQ(outline(a), (QStringList{"一、商务/部分:一@1", "（一）Name A1@3", "1.01包@3", "2.02/包@4",
                                           "（二）Name A2@5"}));
        EXPECT_TRUE(QFileInfo::exists(backup + QStringLiteral("/其它_C.PDF"))) << "title page and C: two files";
    }
    // A top chapter without contents of its own (its child is the cover
    // chapter): its title page alone is one file, not written; with the
    // cover in front it is written.
    for (const bool cover : {false, true}) {
        SCOPED_TRACE(cover ? "cover" : "no cover");
        TreeEnv env;
        if (cover)
            suite::test::writeFile(env.programDir + QStringLiteral("/plugs/ZDYFM02.doc"), "cover template");
        const QString backup = env.dir.file(QStringLiteral("backup"));
        QDir().mkpath(backup);
        // E has no contents of its own and its child is the cover chapter, so the title page is
        // the one piece of the body. With a cover in front there are two pieces and the file is
        // written.
        auto project = loadProject(projectXml(
            {DirRow{"E", "", "1", "0", "0", {}, "", false}, DirRow{"E1", "E", "1", "", "0", {}, "26", true}}));
        TreeMarkers conv;
        RecordingHost host;
        AssemblyInputs in = env.inputs(project, false);
        in.outputDir = backup;
        // Leaving out such a directory is no failure: the answer is true in both rounds, and the
        // folder alone shows the difference.
        EXPECT_TRUE(env.run(docgen::assembly::directoryExportMember(), in, conv, host));
        EXPECT_EQ(QDir(backup).entryList(QDir::Files), cover ? QStringList{"Name E_E.PDF"} : QStringList());
    }
    {
        TreeEnv env;
        suite::test::writeFile(env.programDir + QStringLiteral("/plugs/ZDYFM02.doc"), "cover template");
        const QString backup = env.dir.file(QStringLiteral("backup"));
        QDir().mkpath(backup);
        auto project = loadProject(projectXml(kChapters));
        TreeMarkers conv;
        RecordingHost host;
        int fronts = 0;
        // Captures by reference, so env and fronts have to be there for the whole run. armAt is 1,
        // which aims the fault at the first directory, A.
        env.pages = [&](IContentConversion& c) -> std::unique_ptr<docgen::assembly::WordPages> {
            return std::make_unique<ArmingPages>(env.pagesLog, *c.runTemp(), fronts, 1);
        };
        AssemblyInputs in = env.inputs(project, false);
        in.outputDir = backup;
        const bool answer = env.run(docgen::assembly::directoryExportMember(), in, conv, host);
        // Disarms before the first check, so that a fault not used up cannot hit a file written
        // later, also when a check below fails.
        platform::filefault::arm(0);
        EXPECT_FALSE(answer) << "one output was not written";
        // Three contents documents were closed, so the directories after the failed one were
        // worked through; their two files are checked next.
        EXPECT_EQ(fronts, 3);
        EXPECT_EQ(QDir(backup).entryList(QDir::Files, QDir::Name), (QStringList{"其它_C.PDF", "报价与技术_B.PDF"}));
        EXPECT_TRUE(env.prompts->shown().empty());
    }
}

// A directory's pieces that cannot be merged end the export after its
// message, without the silent abort; nothing from there on is written.
TEST(TreeMembers, DirectoryExportEndsOnAFailedMerge)
{
    TreeEnv env;
    suite::test::writeFile(env.programDir + QStringLiteral("/plugs/ZDYFM02.doc"), "cover template");
    const QString backup = env.dir.file(QStringLiteral("backup"));
    QDir().mkpath(backup);
    auto project = loadProject(projectXml(kChapters));
    TreeMarkers conv;
    // Just B1 answers two files, so the merge that fails is in the second directory. A, before it,
    // is already written, and C, after it, must not appear.
    conv.twoFiles = {"B1"};
    RecordingHost host;
    AssemblyInputs in = env.inputs(project, false);
    in.outputDir = backup;
    in.road.MergePdfExe = QStringLiteral("/bin/true");
    in.road.run = [](const QString&, const QString&) {};   // a merge program that writes nothing
    const QStringList tempBefore = tempEntries();
    // The failure is an answer of false and not an exception, so the test goes straight on to the
    // messages and the clean-up.
    EXPECT_FALSE(env.run(docgen::assembly::directoryExportMember(), in, conv, host));
    // The merge program's road may tell its own reason first.
    ASSERT_FALSE(env.prompts->shown().empty());
    EXPECT_EQ(env.prompts->shown().back().text, QStringLiteral("合并PDF文件出错！"));
    EXPECT_EQ(env.prompts->shown().back().caption, QStringLiteral("错误"));
    EXPECT_EQ(QDir(backup).entryList(QDir::Files), QStringList{"商务_部分_一_A.PDF"}) << "the earlier output stays";
    EXPECT_TRUE(conv.officeCalls.contains(QStringLiteral("end")));
    EXPECT_EQ(env.pagesLog.open, 0);
    EXPECT_EQ(tempEntries(), tempBefore);
}

// The members as the workbench runs them: a run of its converters lent for
// the run's length, tv1 filled by the member's rule, the main window's
// outputs filled.
class PageRuns : public TreeMarkers {
public:
    // Counts the converters in existence, so a test can see that the workbench has destroyed the
    // one it borrowed, also after an exception. The counter must outlive the object, which lowers
    // it in its destructor.
    explicit PageRuns(int& alive) : m_alive(alive) { ++m_alive; }
    ~PageRuns() override { --m_alive; }

private:
    int& m_alive;
};

// The main window's side as the form sees it. locked starts as true so that a later false can only
// come from a call to setLocked, and saveBidUnlocked counts its calls and reports success.
class MainSide : public TContentWorkbenchHost {
public:
    docgen::pdf::BidPdfOutputs outputs;
    int saves = 0;
    bool locked = true;
    docgen::pdf::BidPdfOutputs* bidPdfOutputs() override { return &outputs; }
    bool saveBidUnlocked() override { return ++saves, true; }
    void setLocked(bool v) override { locked = v; }
};

struct Workbench {
    TreeEnv env;
    opensave::OpenBidState bid;
    MainSide host;
    int alive = 0;
    // The form is given pointers to bid and host, so a test reads the results of a run straight
    // from them. The folders are those of env, which lets the tests compare paths. Each run gets a
    // fresh PageRuns from startConversion.
    Workbench()
    {
        bid.gProject = loadProject(projectXml(kTree));
        bid.gWorkDir = env.workDir;
        bid.gPdfOutputDir = env.outDir;
        env.form->attach(&bid, QString(), nullptr, &host);
        env.form->startConversion = [this] { return std::unique_ptr<IContentConversion>(new PageRuns(alive)); };
    }
};

TEST(TreeMembersOnTheWorkbench, ByNumberAndByNameIntoTheirFolders)
{
    Workbench w;
    EXPECT_EQ(w.env.treeNodes(), 0);
    // The number picks the member: 1 the default, 3 the staged opening, 5 the per-category one. An
    // answer of 0 means success. tv1 was empty, so the 21 nodes found afterwards were filled
    // during this call.
    EXPECT_EQ(w.env.form->MergeDocEx(QString(), 1), 0);
    EXPECT_EQ(w.env.treeNodes(), 21) << "tv1 filled by the member";
    EXPECT_EQ(w.alive, 0);
    // The converter is lent for the run: afterwards the form holds none and the counter is back at
    // 0.
    EXPECT_EQ(w.env.form->conversion(), nullptr);
    ASSERT_EQ(w.host.outputs.tbwjStrList.size(), 1);
    EXPECT_EQ(w.host.outputs.gBidPdfFile,
              w.bid.gPdfOutputDir + QLatin1Char('/') + w.host.outputs.tbwjStrList[0] + QStringLiteral(".pdf"));
    EXPECT_TRUE(QFileInfo::exists(w.host.outputs.gBidPdfFile));

    // The outputs are cleared between the runs so that the list sizes below speak of one run;
    // saves is not cleared and adds up.
    w.host.outputs.reset();
    // The second argument depends on the member: here it is the output folder, for the
    // MergePdf_Fbkb_AB call at the end it is the lot ID.
    ASSERT_TRUE(w.env.form->runMergeMember(QStringLiteral("actMergeDocExecute"), w.bid.gWorkDir));
    ASSERT_EQ(w.host.outputs.tbwjStrList.size(), 1);
    EXPECT_EQ(QFileInfo(w.host.outputs.gBidPdfFile).absolutePath(), w.bid.gWorkDir);

    w.host.outputs.reset();
    EXPECT_EQ(w.env.form->MergeDocEx(QString(), 3), 0);
    EXPECT_EQ(w.host.outputs.tbwjStrList.size(), 2);
    // Both saves come from the staged opening, one per output, since the default member's runs
    // before it save nothing.
    EXPECT_EQ(w.host.saves, 2);
    EXPECT_FALSE(w.host.locked);

    // The category member needs an office, and this run has none.
    w.host.outputs.reset();
    EXPECT_THROW(w.env.form->MergeDocEx(QString(), 5), docgen::pdf::SilentAbort);
    EXPECT_EQ(w.env.prompts->messages().last(),
              QStringLiteral("您可能没有安装微软Office！建议您安装Office2007及以上版本！"));
    // The abort left MergeDocEx as an exception, and the converter has been destroyed all the
    // same.
    EXPECT_EQ(w.alive, 0);

    w.host.outputs.reset();
    ASSERT_TRUE(w.env.form->runMergeMember(QStringLiteral("MergePdf_Fbkb_AB"), QStringLiteral("L1")));
    EXPECT_TRUE(QFileInfo::exists(w.bid.gWorkDir + QStringLiteral("/L1_FBKB_2.pdf")));
    EXPECT_EQ(w.host.outputs.gBidPdfParts.value(QStringLiteral("L1")), QStringLiteral("13|暗标部分"));
}

// tv1 holding its root alone: the non-priced part (and the default member)
// fill it again; the priced and anonymous parts leave it, find nothing and
// report their empty part.
TEST(TreeMembersOnTheWorkbench, FillRulesOfTheParts)
{
    // Gives tv1 the root item and nothing below it, the state that separates the fill rules. The
    // tree widget takes ownership of the item, so it is not deleted here.
    auto rootOnly = [](TfrmContent& form) {
        form.tv1()->clear();
        form.tv1()->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("所有内容")}));
    };
    Workbench w;
    rootOnly(*w.env.form);
    EXPECT_THROW(w.env.form->MergePdf_Fbkb_BJ(QStringLiteral("L1")), docgen::pdf::SilentAbort);
    EXPECT_THROW(w.env.form->MergePdf_Fbkb_AB(QStringLiteral("L1")), docgen::pdf::SilentAbort);
    EXPECT_EQ(w.env.prompts->messages(),
              (QStringList{"生成投标PDF文件出错，没有分步开标中的报价内容！", "生成投标PDF文件出错，没有暗标部分内容！"}));
    // Still one node: the two parts read the tree as it was. Their messages therefore speak of the
    // tree in the workbench, though the project does have priced and anonymous chapters.
    EXPECT_EQ(w.env.treeNodes(), 1);
    w.host.outputs.reset();
    w.env.form->MergePdf_Fbkb_FBJ(QStringLiteral("L1"));
    // The same tree, which the two parts before left with its root, is now filled completely, so
    // the non-priced part finds its chapters.
    EXPECT_EQ(w.env.treeNodes(), 21);
    EXPECT_TRUE(QFileInfo::exists(w.bid.gWorkDir + QStringLiteral("/L1_FBKB_0.pdf")));
    rootOnly(*w.env.form);
    w.host.outputs.reset();
    w.env.form->actMergeDocExecute(w.bid.gPdfOutputDir);
    EXPECT_EQ(w.env.treeNodes(), 21);
    // The lot ID names the file only when it is a plain name.
    w.host.outputs.reset();
    w.env.form->MergePdf_Fbkb_FBJ(QStringLiteral("../x"));
    EXPECT_TRUE(w.host.outputs.tbwjStrList.isEmpty());
    // With the work folder directly below the environment's folder, "../x" would lead to this
    // path.
    EXPECT_FALSE(QFileInfo::exists(w.env.dir.path() + QStringLiteral("/x_FBKB_0.pdf")));
}

// With a real headless office: the directory export's cover from the staged
// plugs/ZDYFM02.doc (a copy, the template unchanged) with the kind text and
// the project's values, contents pages with dotted leaders, the body
// numbered from 1 after them, bookmarks there; no office left.
TEST(TreeMembersOffice, DirectoryExportWithTheStagedCover)
{
    QString why;
    if (!officeAvailable(&why))
        SUITE_MISSING_PIECE(why.toStdString());
    const QString staged = suite::test::stageDir() + QStringLiteral("/plugs/ZDYFM02.doc");
    if (!QFileInfo::exists(staged))
        SUITE_MISSING_PIECE("plugs/ZDYFM02.doc is not staged (the build made no office documents)");
    TreeEnv env;
    env.pages = nullptr;   // the run's office
    // The staged template is copied into this test's own program folder, so the run works on a
    // copy and the staged one is not at risk. The bytes kept in before are compared at the end.
    const QString tmpl = env.programDir + QStringLiteral("/plugs/ZDYFM02.doc");
    ASSERT_TRUE(QFile::copy(staged, tmpl));
    const QByteArray before = suite::test::readFile(tmpl);
    const QString backup = env.dir.file(QStringLiteral("backup"));
    QDir().mkpath(backup);
    auto project = loadProject(projectXml(kChapters, QStringLiteral("2")));
    OfficeConversion conv;
    // OfficeConversion comes from the plain marker converters and not from TreeMarkers, so lots
    // are set to be marked by their chapter here. No chapter is made to answer two files.
    conv.lotByParent = true;
    RecordingHost host;
    AssemblyInputs in = env.inputs(project, false);
    in.outputDir = backup;
    in.blankDocFile = suite::test::stageDir() + QStringLiteral("/plugs/kwd.doc");
    EXPECT_TRUE(env.run(docgen::assembly::directoryExportMember(), in, conv, host));
    EXPECT_EQ(QDir(backup).entryList(QDir::Files).size(), 3);
    const QString a = backup + QStringLiteral("/商务_部分_一_A.PDF");
    const QStringList pages = pdfText(a).split(QLatin1Char('\f'));
    // A real office decides for itself how many pages the contents take, so the body is found by
    // the marker of A's first page and not by a fixed number.
    const auto body = std::find_if(pages.begin(), pages.end(), [](const QString& p) { return p.contains("A-p1"); });
    ASSERT_NE(body, pages.end());
    // The title page is directly before A. An index of 2 or more leaves room for the cover at 0
    // and at least one contents page.
    const int titlePage = int(body - pages.begin()) - 1;   // 0-based: the page before A's
    ASSERT_GE(titlePage, 2) << "cover and contents come first";
    EXPECT_TRUE(pages[titlePage].contains(QStringLiteral("一、商务/部分:一"))) << pages[titlePage].toStdString();
    // The body starts with the title page as 1, so A is 2 and A1, in the contents line below, is
    // 3.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("-\\s*2\\s*-")).match(*body).hasMatch()) << body->toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("商务文件"))) << pages[0].toStdString();
    for (const char* value : {"Project X", "Bid file", "ZB-001", "Supplier", "Agency"})
        EXPECT_TRUE(pages[0].contains(QString::fromLatin1(value))) << value;
    // An opening brace left on the cover would be a placeholder that was not replaced.
    EXPECT_FALSE(pages[0].contains(QLatin1Char('{'))) << pages[0].toStdString();
    const QString layout = pdfText(a, true);
    // At least five dots between the title and its page. The word boundary after the 3 keeps a
    // number such as 30 from matching.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("（一）Name A1\\s*\\.{5,}\\s*3\\b")).match(layout).hasMatch())
        << layout.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("-\\s*1\\s*-")).match(pages[titlePage]).hasMatch())
        << pages[titlePage].toStdString();
    EXPECT_FALSE(QRegularExpression(QStringLiteral("-\\s*\\d+\\s*-")).match(pages[0]).hasMatch());
    const QStringList marks = outline(a);
    ASSERT_GE(marks.size(), 3);
    // The first two bookmarks are the cover and the contents. Bookmark pages count from 1 and
    // titlePage from 0, hence the plus one.
    EXPECT_EQ(marks[2], QStringLiteral("一、商务/部分:一@") + QString::number(titlePage + 1));
    EXPECT_EQ(suite::test::readFile(tmpl), before) << "the installed template never changes";
    expectNoOfficeLeft(conv);
}

// With a real office: every top chapter's file opens with the bidder's
// uploaded cover, then that chapter's own contents pages and title page.
TEST(TreeMembersOffice, TopChapterFilesOpenWithTheUploadedCover)
{
    QString why;
    if (!officeAvailable(&why))
        SUITE_MISSING_PIECE(why.toStdString());
    TreeEnv env;
    env.pages = nullptr;
    // The office's own format under the upload's name (the office reads it by content).
    const QByteArray cover = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text"><office:body><office:text>
<text:p>Uploaded cover page</text:p></office:text></office:body></office:document>
)";
    QDir().mkpath(env.workDir + QStringLiteral("/upload"));
    suite::test::writeFile(env.workDir + QStringLiteral("/upload/cover.doc"), cover);
    auto project = loadProject(projectXml(kChapters, QStringLiteral("2")));
    OfficeConversion conv;
    conv.lotByParent = true;
    RecordingHost host;
    AssemblyInputs in = env.inputs(project, false);
    // The blank document comes from the staged program folder, as the environment's own program
    // folder does not get one in this test.
    in.blankDocFile = suite::test::stageDir() + QStringLiteral("/plugs/kwd.doc");
    EXPECT_TRUE(env.run(docgen::assembly::topChapterMember(), in, conv, host));
    ASSERT_EQ(host.out.tbwjStrList.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QString file = env.outDir + QLatin1Char('/') + host.out.tbwjStrList[i] + QStringLiteral(".pdf");
        const QStringList pages = pdfText(file).split(QLatin1Char('\f'));
        EXPECT_TRUE(pages[0].contains(QStringLiteral("Uploaded cover page"))) << pages[0].toStdString();
        // The text before the first "-p1" marker is everything in front of the first converted
        // page: cover, contents and title page, however many pages the office made of them.
        const QString front = pdfText(file).section(QStringLiteral("-p1"), 0, 0);
        // Blanks are taken out first because the heading is typed with two of them between its
        // characters.
        EXPECT_TRUE(QString(front).remove(QLatin1Char(' ')).contains(QStringLiteral("目录")));
        // The second file belongs to B. The word 商务 occurs in A's name and not in B's, so finding
        // it would mean that the contents of another chapter had got in.
        if (i == 1) {
            EXPECT_TRUE(front.contains(QStringLiteral("一、报价与技术"))) << front.toStdString();
            EXPECT_FALSE(front.contains(QStringLiteral("商务"))) << "only its own chapter";
        }
    }
    // The bidder's upload must be the same bytes after three outputs were made from it.
    EXPECT_EQ(suite::test::readFile(env.workDir + QStringLiteral("/upload/cover.doc")), cover);
    expectNoOfficeLeft(conv);
}

} // namespace
