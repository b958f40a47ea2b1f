// The members over the workbench's content tree. The tree is the
// workbench's own tv1, built offscreen by the member's fill rule; the
// converters are the marker double and the front matter the fake pages (or
// the kit). Each member's files, part texts, page markers, bookmarks,
// RandomNum, NRYM and saves against a table written by hand, then the edge
// cases and failures each Part names, and the members as the workbench runs
// them.

#include "tests/assembly/AssemblyTestSupport.h"

#include "common/velCommon.h"
#include "content/ContentTreeSnapshot.h"
#include "content/formTbnr.h"
#include "docgen/pdf/SplitEncrypt.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"
#include "shell/OpenBidState.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace assemblytest;
using docgen::assembly::AssemblyInputs;
using docgen::assembly::BidAssembly;
using docgen::assembly::MergeMember;
using docgen::assembly::StagedPart;
using suite::test::runTool;

namespace {

struct Row {
    const char* id;
    const char* fbh;
    const char* sxh;
    const char* wjlb;
    const char* mbtg;
    QStringList bids;
    const char* mllb;
    const char* sfab;
    QString name = {};   // empty: "Name <id>"
    QString nrz = {};    // an uploaded file of the directory's post
};

// 150 CJK characters: 300 bytes in GBK.
const QString kLong = QString(150, QChar(0x6587));

// Per-lot chapters with two lots (S1, P1), a chapter of one lot (T1), a
// priced top chapter (P, MLLB "2"), anonymous directories without children
// (S2, P2), with an unmarked child (S3 over S31) and per lot (S5); a
// 300-byte name (F); the cover chapter (M26, MLLB "26") with an upload; a
// chapter of the unchosen lot only (C). S3 answers two files.
const QList<Row> kTree = {
    {"S", "", "1", "0", "0", {}, "", ""},
    {"S1", "S", "1", "", "1", {"L1", "L2"}, "", ""},
    {"S2", "S", "2", "", "0", {}, "", "1"},
    {"S3", "S", "3", "", "0", {}, "", "1"},
    {"S31", "S3", "1", "", "0", {}, "", ""},
    {"S5", "S", "4", "", "1", {"L1"}, "", "1"},
    {"T", "", "2", "1", "0", {}, "", ""},
    {"T1", "T", "1", "", "1", {"L1"}, "", ""},
    {"F", "", "3", "2", "0", {}, "", "", kLong},
    {"P", "", "4", "3", "0", {}, "2", ""},
    {"P1", "P", "1", "", "1", {"L1", "L2"}, "", ""},
    {"P2", "P", "2", "", "0", {}, "", "1"},
    {"O", "", "5", "4", "0", {}, "", ""},
    {"M26", "", "6", "4", "0", {}, "26", "", {}, "upload/cover.doc"},
    {"C", "", "7", "4", "1", {"L3"}, "", ""},
};

// Three top chapters (names with "/" and ":" and the kind words) and the
// cover chapter.
const QList<Row> kChapters = {
    {"A", "", "1", "0", "0", {}, "", "", QStringLiteral("商务/部分:一")},
    {"A1", "A", "1", "", "1", {"L1", "L2"}, "", ""},
    {"A2", "A", "2", "", "0", {}, "", ""},
    {"B", "", "2", "3", "0", {}, "", "", QStringLiteral("报价与技术")},
    {"B1", "B", "1", "", "0", {}, "", ""},
    {"C", "", "3", "4", "0", {}, "", "", QStringLiteral("其它")},
    {"M26", "", "4", "4", "0", {}, "26", "", {}, "upload/cover.doc"},
};

QString projectXml(const QList<Row>& rows, const QString& haskey = QStringLiteral("1"))
{
    QString x = QStringLiteral("<PROJECT><XMMC>Project X</XMMC><ZBBH>ZB-001</ZBBH><DLJGMC>Agency</DLJGMC>"
                               "<GYSMC>Supplier</GYSMC><UPLOADWJMC>Bid file</UPLOADWJMC><HASKEY>%1</HASKEY>"
                               "<RandomNum></RandomNum><DIRECTORIES>")
                    .arg(haskey);
    for (const Row& d : rows) {
        const QString name = d.name.isEmpty() ? QStringLiteral("Name ") + QString::fromLatin1(d.id) : d.name;
        x += QStringLiteral("<DIRECTORY><ID>%1</ID><FBH>%2</FBH><ZLMC>%3</ZLMC>").arg(d.id, d.fbh, name);
        if (*d.mllb)
            x += QStringLiteral("<MLLB>%1</MLLB>").arg(d.mllb);
        x += QStringLiteral("<MBTG>%1</MBTG><SXH>%2</SXH><SYBDS>").arg(d.mbtg, d.sxh);
        for (const QString& b : d.bids)
            x += QStringLiteral("<BID>%1</BID>").arg(b);
        x += QStringLiteral("</SYBDS>");
        if (*d.wjlb)
            x += QStringLiteral("<WJLB>%1</WJLB>").arg(d.wjlb);
        if (*d.sfab)
            x += QStringLiteral("<SFAB>%1</SFAB>").arg(d.sfab);
        x += QStringLiteral("<CONTENTS><CONTENT><POSTDATA><POST><ID>p%1</ID><BBH></BBH><NRYM></NRYM>").arg(d.id);
        if (!d.nrz.isEmpty())
            x += QStringLiteral("<XXNRS><XXNR><NRZ>%1</NRZ></XXNR></XXNRS>").arg(d.nrz);
        x += QStringLiteral("</POST></POSTDATA></CONTENT></CONTENTS></DIRECTORY>");
    }
    x += QStringLiteral("</DIRECTORIES><PACKAGES>"
                        "<PACKAGE><ID>L1</ID><BBH>b1</BBH><BMC>01包</BMC><BMS>一标段</BMS><SFXY>1</SFXY></PACKAGE>"
                        "<PACKAGE><ID>L2</ID><BBH>b2</BBH><BMC>02包</BMC><BMS>二标段</BMS><SFXY>1</SFXY></PACKAGE>"
                        "<PACKAGE><ID>L3</ID><BBH>b3</BBH><BMC>03包</BMC><BMS>三标段</BMS><SFXY>0</SFXY></PACKAGE>"
                        "</PACKAGES></PROJECT>");
    return x;
}

QStringList outline(const QString& pdf)
{
    const auto json = runTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=outlines"),
                                                       pdf});
    EXPECT_EQ(json.exitCode, 0) << json.err.constData();
    return outlineTitles(json.out);
}

[[maybe_unused]] QString pdfText(const QString& pdf, bool layout = false)
{
    QStringList args{pdf, QStringLiteral("-")};
    if (layout)
        args.prepend(QStringLiteral("-layout"));
    return QString::fromUtf8(runTool(QStringLiteral("pdftotext"), args).out);
}

QStringList tempEntries()
{
    return QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

// The converter double of the tree members: lots marked by their chapter.
class TreeMarkers : public MarkerConversion {
public:
    TreeMarkers()
    {
        lotByParent = true;
        twoFiles = {"S3"};
    }
};

struct TreeEnv {
    suite::test::ScratchDir dir;
    QString workDir, outDir, programDir;
    platform::ScriptedPrompter* prompts = nullptr;
    PagesLog pagesLog;
    std::unique_ptr<TfrmContent> form;
    // Pages of each run: the fake ones unless a test gives its own.
    std::function<std::unique_ptr<docgen::assembly::WordPages>(IContentConversion&)> pages;

    TreeEnv()
    {
        workDir = dir.file(QStringLiteral("work"));
        outDir = workDir + QStringLiteral("/pdfoutput");
        programDir = dir.file(QStringLiteral("program"));
        QDir().mkpath(outDir);
        QDir().mkpath(programDir + QStringLiteral("/plugs"));
        auto p = std::make_unique<platform::ScriptedPrompter>();
        prompts = p.get();
        platform::Prompter::setInstance(std::move(p));
        form = std::make_unique<TfrmContent>();
        pages = [this](IContentConversion& c) -> std::unique_ptr<docgen::assembly::WordPages> {
            return std::make_unique<FakePages>(pagesLog, *c.runTemp());
        };
    }
    ~TreeEnv()
    {
        form.reset();
        platform::Prompter::setInstance(nullptr);
    }

    int treeNodes() const { return int(content::treeNodes(form->tv1()).size()); }

    AssemblyInputs inputs(const model::BIDDATA::IXMLPROJECT& project, bool vba, const QString& lot = {})
    {
        AssemblyInputs in;
        in.project = project;
        in.workDir = workDir;
        in.pdfOutputDir = outDir;
        in.programDir = programDir;
        in.vbaUsable = vba;
        in.fileCategories = {QStringLiteral("商务"), QStringLiteral("技术"), QStringLiteral("服务"),
                             QStringLiteral("报价"), QStringLiteral("其它")};
        in.lotId = lot;
        in.bidPdf.Password = QStringLiteral("owner-secret");
        in.bidPdf.Watermark = QStringLiteral("WM");
        // The workbench's tree, filled by the member's rule.
        in.contentTree = [this, project](int fillBelow) {
            return content::snapshotContentTree(form->tv1(), form->trees, project, fillBelow);
        };
        return in;
    }

    bool run(const MergeMember& m, AssemblyInputs in, MarkerConversion& conv, RecordingHost& host)
    {
        BidAssembly a(m, std::move(in), conv, host);
        a.wordPages = pages;
        return a.run();
    }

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
    const docgen::assembly::ContentTree tree =
        content::snapshotContentTree(env.form->tv1(), env.form->trees, project, 1);
    QStringList seen;
    for (const docgen::assembly::ContentTreeNode& n : tree) {
        QString row = QString::number(n.level) + QLatin1Char(' ');
        if (!n.hasData) {
            seen << row + QStringLiteral("root");
            continue;
        }
        row += n.package ? xmlbind::childText(n.package, "ID") + QLatin1Char('@') : QString();
        row += xmlbind::childText(n.directory, "ID") + QLatin1Char(' ') + xmlbind::childText(n.topDirectory, "ID");
        if (n.anonymousOnly)
            row += QStringLiteral(" only");
        if (n.anonymousContent)
            row += QStringLiteral(" has");
        EXPECT_TRUE(n.resolves && n.topResolves) << row.toStdString();
        seen << row;
    }
    EXPECT_EQ(seen, (QStringList{"0 root", "1 S S has", "2 S1 S", "3 L1@S1 S", "3 L2@S1 S", "2 S2 S only has",
                                 "2 S3 S has", "3 S31 S", "2 S5 S only has", "3 L1@S5 S only has", "1 T T",
                                 "2 T1 T", "3 L1@T1 T", "1 F F", "1 P P has", "2 P1 P", "3 L1@P1 P", "3 L2@P1 P",
                                 "2 P2 P only has", "1 O O", "1 M26 M26"}));
    // Filled once: a second snapshot with the same rule reads the same tree.
    EXPECT_EQ(content::snapshotContentTree(env.form->tv1(), env.form->trees, project, 1).size(), tree.size());
}

struct TreeGolden {
    const char* name;
    const MergeMember& (*member)();
    const QList<Row>* rows;
    bool vba;
    const char* lot;
    QString folder;                               // "out", "work"
    QStringList files;                            // base names; "*": the output name
    QList<QPair<QString, QStringList>> outputs;   // part text, page markers
    QStringList nrym;                             // "dir=page"
    int saves;
    QString randomNum;                            // "last": the last output's name; else the text
    QStringList firstOutline;                     // of the first file; empty: not checked
    QStringList calls;                            // converter calls, in order
};

const MergeMember& pricedPart() { return docgen::assembly::stagedPartMember(StagedPart::Priced); }
const MergeMember& nonPricedPart() { return docgen::assembly::stagedPartMember(StagedPart::NonPriced); }
const MergeMember& anonymousPart() { return docgen::assembly::stagedPartMember(StagedPart::Anonymous); }

const QString kCut = QString(100, QChar(0x6587)) + QStringLiteral("...");

const QList<TreeGolden> kTreeGolden = {
    {"default, kit road (actMergeDoc)", &docgen::assembly::defaultMember, &kTree, false, "", "out", {"*"},
     {{"|投标PDF文件", {"front", "front", "S", "S1.L1", "S1.L2", "S3", "S3.2", "S31", "T", "T1.L1", "F", "P",
                       "P1.L1", "P1.L2", "O"}}},
     {"S=3", "S1=4", "S2=", "S3=6", "S31=8", "S5=", "T=9", "T1=10", "F=11", "P=12", "P1=13", "P2=", "O=15",
      "M26="},
     0, "last",
     {"封面@1", "目录@2", "一、Name S@3", "（一）Name S1@4", "1.01包@4", "2.02包@5", "（二）Name S3@6",
      "1.Name S31@8", "二、Name T@9", "（一）Name T1@10", "1.01包@10", "三、" + kCut + "@11", "四、Name P@12",
      "（一）Name P1@13", "1.01包@13", "2.02包@14", "五、Name O@15"},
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
     {"封面@1", "目录@2", "一、Name P@3", "（一）Name P1@4", "1.01包@4", "2.02包@5", "（二）Name P2@6"},
     {"ContentToPdf P ()", "ContentToPdfEx P1 L1 (（一）Name P1)", "ContentToPdfEx P1 L2 ()",
      "ContentToPdf P2 (（二）Name P2)", "ContentToPdf S ()", "ContentToPdfEx S1 L1 (（一）Name S1)",
      "ContentToPdfEx S1 L2 ()", "ContentToPdf S2 (（二）Name S2)", "ContentToPdf S3 (（三）Name S3)",
      "ContentToPdf S31 (1.Name S31)", "ContentToPdfEx S5 L1 (（四）Name S5)", "ContentToPdf T ()",
      "ContentToPdfEx T1 L1 (（一）Name T1)", "ContentToPdf F ()", "ContentToPdf O ()"}},
    {"priced part (MergePdf_Fbkb_BJ)", &pricedPart, &kTree, false, "L1", "work", {"L1_FBKB_1"},
     {{"12|报价部分", {"front", "front", "P", "P1.L1", "P1.L2"}}},
     {"P=3", "P1=4", "P2=", "S="},
     0, "L1",
     {"封面@1", "目录@2", "一、Name P@3", "（一）Name P1@4", "1.01包@4", "2.02包@5"},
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
     {"封面@1", "目录@2", "一、Name S@1", "（一）Name S2@2", "（二）Name S3@3", "（三）Name S5@5", "1.01包@5",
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
     {"封面@1", "目录@2", "一、商务/部分:一@2", "（一）Name A1@4", "1.01包@4", "2.02包@5", "（二）Name A2@6"},
     {"ContentToPdf A ()", "ContentToPdfEx A1 L1 (（一）Name A1)", "ContentToPdfEx A1 L2 ()",
      "ContentToPdf A2 (（二）Name A2)", "ContentToPdf B ()", "ContentToPdf B1 (（一）Name B1)",
      "ContentToPdf C ()"}},
};

class TreeGoldenTest : public ::testing::TestWithParam<TreeGolden> {};

TEST_P(TreeGoldenTest, FilesPartsMarkersOutlineRandomNumNrymAndSaves)
{
    SUITE_REQUIRE_TOOL("pdftotext");
    SUITE_REQUIRE_TOOL("qpdf");
    SUITE_REQUIRE_TOOL("pdfinfo");
    SUITE_REQUIRE_TOOL("md5sum");
    const TreeGolden& g = GetParam();
    TreeEnv env;
    env.upload();
    auto project = loadProject(projectXml(*g.rows));
    TreeMarkers conv;
    RecordingHost host;
    const QStringList tempBefore = tempEntries();
    EXPECT_TRUE(env.run(g.member(), env.inputs(project, g.vba, QString::fromLatin1(g.lot)), conv, host));

    ASSERT_EQ(host.out.tbwjStrList.size(), g.outputs.size());
    EXPECT_EQ(host.out.gBidPdfParts.keys(), host.out.tbwjStrList);
    EXPECT_EQ(host.out.gBidPdfDigests.keys(), host.out.tbwjStrList);
    const QString folder = g.folder == QLatin1String("work") ? env.workDir : env.outDir;
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), g.outputs.size()) << "nothing else written there";
    for (int i = 0; i < g.outputs.size(); ++i) {
        const QString name = host.out.tbwjStrList[i];
        SCOPED_TRACE(name.toStdString() + " " + g.outputs[i].first.toStdString());
        const QString base = g.files[i] == QLatin1String("*") ? name : g.files[i];
        if (g.files[i] == QLatin1String("*")) {
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(name).hasMatch());
        } else {
            EXPECT_EQ(name, QString::fromLatin1(g.lot)) << "the part PDFs are named after the lot";
        }
        EXPECT_EQ(host.out.gBidPdfParts.value(name), g.outputs[i].first);
        const QString file = folder + QLatin1Char('/') + base + QStringLiteral(".pdf");
        ASSERT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(pageMarkers(file), g.outputs[i].second);
        const auto md5 = runTool(QStringLiteral("md5sum"), {file});
        EXPECT_EQ(host.out.gBidPdfDigests.value(name), QString::fromLatin1(md5.out.left(32)).toUpper());
        EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), file}).out.trimmed().toInt(),
                  g.outputs[i].second.size());
        EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file}).exitCode, 0);
        EXPECT_TRUE(runTool(QStringLiteral("pdfinfo"), {file}).out.contains("vel.MakePdf"));
        const auto enc = runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), file});
        EXPECT_TRUE(enc.out.contains("R = 2")) << enc.out.constData();
        if (i == 0 && !g.firstOutline.isEmpty()) {
            EXPECT_EQ(outline(file), g.firstOutline);
        }
        if (i + 1 == g.outputs.size()) {
            EXPECT_EQ(host.out.gBidPdfFile, file);
        }
    }
    for (const QString& n : g.nrym) {
        const QString dir = n.section(QLatin1Char('='), 0, 0);
        EXPECT_EQ(postNrym(project, dir), n.section(QLatin1Char('='), 1)) << dir.toStdString();
    }
    EXPECT_EQ(host.saves, g.saves);
    const QString randomNum = xmlbind::childText(project, "RandomNum");
    EXPECT_EQ(randomNum, g.randomNum == QLatin1String("last") ? host.out.tbwjStrList.last() : g.randomNum);
    EXPECT_EQ(conv.calls, g.calls);
    // Lot conversions get the lot name, the lot ID twice and the chapter as parent.
    for (const QString& a : conv.exArguments) {
        const QStringList f = a.split(QLatin1Char(' '));
        EXPECT_EQ(f[1], f[2]) << a.toStdString();
        EXPECT_TRUE(f[0] == QStringLiteral("01包") || f[0] == QStringLiteral("02包")) << a.toStdString();
        EXPECT_TRUE(f[3].startsWith(QLatin1Char('S')) || f[3].startsWith(QLatin1Char('T'))
                    || f[3].startsWith(QLatin1Char('P')) || f[3].startsWith(QLatin1Char('A')))
            << a.toStdString();
    }
    EXPECT_EQ(env.pagesLog.open, 0);
    EXPECT_TRUE(env.prompts->shown().empty()) << env.prompts->messages().join(QLatin1Char('|')).toStdString();
    // Only the run's own folder is there, and it goes with the run.
    EXPECT_EQ(tempEntries(), tempBefore);
}

INSTANTIATE_TEST_SUITE_P(Members, TreeGoldenTest, ::testing::ValuesIn(kTreeGolden),
                         [](const ::testing::TestParamInfo<TreeGolden>& info) {
                             return std::to_string(info.index);
                         });

} // namespace
