// The main window's generate action: the member the layout picks runs
// through the workbench, its PDFs are split and protected, listed and
// shown, and their digests and the counters recorded. Member doubles write
// marker PDFs and fill the outputs as the real members do.
#include "ShellTestSupport.h"

#include "tests/pdf/PdfFixtures.h"

#include "docgen/forms/PDFiumMainFrame.h"
#include "model/BIDDATA.h"
#include "shell/BidGeneration.h"
#include "shell/formMain.h"

#include <QLabel>
#include <QListWidget>
#include <QSplitter>

#include <gtest/gtest.h>

using bidgen::GenerateRoad;
using bidgen::LayoutFields;

TEST(BidGenerationChoice, MemberByLayoutForBothRoads)
{
    struct Row {
        LayoutFields f;
        const char* action;
        const char* button;
    };
    const Row rows[] = {
        {{"2", "1", "1", "1", ""}, "actMergeDoc6Execute", "actMergeDoc6Execute"},
        {{"3", "", "", "", ""}, "actMergeDoc4Execute", "actMergeDoc4Execute"},
        {{"4", "", "", "", ""}, "actMergeDoc5Execute", "actMergeDoc5Execute"},
        {{"1", "1", "", "", ""}, "", "actMergeDoc2Execute"},
        {{"", "1", "1", "", ""}, "actMergeDoc2Execute", "actMergeDoc2Execute"},
        {{"", "2", "", "", ""}, "actMergeDocExecute", "actMergeDoc5Execute"},
        {{"", "2", "", "0", ""}, "actMergeDocExecute", "actMergeDocExecute"},
        {{"", "2", "1", "", ""}, "actMergeDoc3Execute", "actMergeDoc3Execute"},
        {{"", "", "1", "", ""}, "actMergeDoc3Execute", "actMergeDoc3Execute"},
        {{"0", "", "", "", ""}, "actMergeDocExecute", "actMergeDocExecute"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE((r.f.DBDCLX + '/' + r.f.TbwjPdfScfs + '/' + r.f.FBKB + '/' + r.f.PSLB).toStdString());
        EXPECT_EQ(bidgen::chooseMergeMember(r.f, GenerateRoad::Action), QString::fromLatin1(r.action));
        EXPECT_EQ(bidgen::chooseMergeMember(r.f, GenerateRoad::Button), QString::fromLatin1(r.button));
    }
}

namespace {

// A workbench whose members are the test's doubles.
class TMemberWorkbench : public TTreeOnlyWorkbench {
public:
    QStringList ran;
};

QString md5sum(const QString& file)
{
    const auto r = suite::test::runTool(QStringLiteral("md5sum"), {file});
    return QString::fromLatin1(r.out.left(32)).toUpper();
}

class GenerateBidTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = new TfrmMain;
        bench = new TMemberWorkbench;
        frmContent = bench;
        outDir = work.file(QStringLiteral("pdfoutput"));
        QDir().mkpath(outDir);
        auto& bid = main->openBid();
        bid.gTenderOpen = true;
        bid.gWorkDir = work.path();
        bid.gPdfOutputDir = outDir;
        bid.gTenderFile = work.file(QStringLiteral("ZB1.tender"));
        main->tbwjPanel->resize(1000, 600);
        // The default member: one bid PDF, nothing listed.
        bench->registerMergeMember(QStringLiteral("actMergeDocExecute"), [this](const QString& folder) {
            bench->ran << QStringLiteral("actMergeDocExecute:") + folder;
            const QString file = folder + QStringLiteral("/ZB1_投标文件.pdf");
            suite::test::makeTextPdf(file, pages, QStringLiteral("default"));
            main->FBidPdfOutputs.gBidPdfFile = file;
        });
        // A listing member: two lots, each published with its part text.
        bench->registerMergeMember(QStringLiteral("actMergeDoc6Execute"), [this](const QString&) {
            bench->ran << QStringLiteral("actMergeDoc6Execute");
            for (const char* lot : {"B1", "B2"}) {
                const QString merged = work.file(QStringLiteral("merged.pdf"));
                suite::test::makeTextPdf(merged, 2, QString::fromLatin1(lot));
                docgen::pdf::publishBidPdf(main->FBidPdfOutputs, merged,
                                           outDir + QLatin1Char('/') + QLatin1String(lot) + QStringLiteral(".pdf"),
                                           QStringLiteral("12|第") + QLatin1String(lot) + QStringLiteral("包"));
            }
        });
        bench->checkBidData = [this] { return findings; };
        main->showCheckResults = [this](QWidget*) { ++checkResultsShown; };
    }
    void TearDown() override
    {
        frmContent = nullptr;
        delete bench;
        delete main;
    }
    void project(const QString& dbdclx, const QString& haskey)
    {
        const QString file = dir.file(QStringLiteral("project.xml"));
        suite::test::writeFile(file, ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><PROJECT><ID>ZB1</ID><DBDCLX>" + dbdclx
                                      + "</DBDCLX><HASKEY>" + haskey + "</HASKEY></PROJECT>")
                                         .toUtf8());
        main->openBid().gProject = model::BIDDATA::LoadPROJECT(file);
    }
    QStringList listed() const
    {
        QStringList texts;
        for (int i = 0; i < main->tbwjFileListBox->count(); ++i)
            texts << main->tbwjFileListBox->item(i)->text();
        return texts;
    }
    // The list's share, as kept for the shown splitter.
    int leftPercent() const { return main->tbwjSplitPercent(); }

    shelltest::ProgramFolder folder;
    shelltest::WindowScope scope;
    suite::test::ScratchDir dir;
    suite::test::ScratchDir work;
    QString outDir;
    TfrmMain* main = nullptr;
    TMemberWorkbench* bench = nullptr;
    bool findings = false;
    int checkResultsShown = 0;
    int pages = 3;
};

} // namespace

// The default member's single PDF lies in the output folder, is listed as
// "投标文件" with the splitter at 1 %, shown in the viewer, and its digest
// and the counters are recorded; HASKEY "2" leaves it unprotected.
TEST_F(GenerateBidTest, DefaultMemberSingleFile)
{
    project(QStringLiteral("0"), QStringLiteral("2"));
    main->openBid().FSaveCount = 4;
    main->actPdf->trigger();
    EXPECT_EQ(bench->ran, QStringList{QStringLiteral("actMergeDocExecute:") + outDir});
    EXPECT_EQ(listed(), QStringList{QStringLiteral("投标文件")});
    const QString file = outDir + QStringLiteral("/ZB1_投标文件.pdf");
    EXPECT_EQ(main->FBidPdfOutputs.gBidPdfFile, file);
    EXPECT_EQ(main->FBidPdfOutputs.gBidPdfDigests.value(QStringLiteral("ZB1_投标文件")), md5sum(file));
    EXPECT_EQ(main->openBid().FCreatePdfCount, 4);
    EXPECT_EQ(main->wo_tbwj->pageCount(), 3);
    EXPECT_EQ(leftPercent(), 1);
    EXPECT_FALSE(main->WaitGridPanel->isVisibleTo(main->tsTbwj));
    EXPECT_TRUE(main->tbwjPanel->isVisibleTo(main->tsTbwj));
    EXPECT_EQ(main->RzStatusPane4->text(), QStringLiteral("投标文件已经生成，请您校对后执行导出文件！"));
    EXPECT_FALSE(main->isLocked());
    const auto enc = suite::test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), file});
    EXPECT_TRUE(enc.out.contains("File is not encrypted")) << enc.out.toStdString();
}

// A 25-page PDF over a limit of 10 is listed as its three pieces, each with
// its own digest, all protected with the bid-PDF password (revision 2).
TEST_F(GenerateBidTest, LongPdfIsSplitAndProtected)
{
    project(QStringLiteral("0"), QStringLiteral("1"));
    main->state().ini.gPdfMaxPages = 10;
    pages = 25;
    main->actPdf->trigger();
    ASSERT_EQ(main->FBidPdfOutputs.tbwjStrList.size(), 3) << main->FBidPdfOutputs.tbwjStrList.join(',').toStdString();
    EXPECT_EQ(main->tbwjFileListBox->count(), 3);
    const QString password = main->bidPdfSettings().Password;
    QStringList digests;
    for (const QString& name : main->FBidPdfOutputs.tbwjStrList) {
        SCOPED_TRACE(name.toStdString());
        const QString file = outDir + QLatin1Char('/') + name + QStringLiteral(".pdf");
        EXPECT_EQ(main->FBidPdfOutputs.gBidPdfDigests.value(name), md5sum(file));
        digests << md5sum(file);
        const auto enc = suite::test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), file});
        EXPECT_TRUE(enc.out.contains("R = 2")) << enc.out.toStdString();
        const auto check = suite::test::runTool(
            QStringLiteral("qpdf"), {QStringLiteral("--password=") + password, QStringLiteral("--check"), file});
        EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
    }
    EXPECT_EQ(digests.removeDuplicates(), 0);
    EXPECT_EQ(leftPercent(), 15);
}

// A listing member's outputs are listed by display name, 15 % splitter;
// the layout "1" runs no member and ends in the failure text; a click while
// locked does nothing.
TEST_F(GenerateBidTest, ListingMemberNoMemberAndLocked)
{
    project(QStringLiteral("2"), QStringLiteral("2"));
    main->actPdf->trigger();
    EXPECT_EQ(bench->ran, QStringList{QStringLiteral("actMergeDoc6Execute")});
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("第B1包"), QStringLiteral("第B2包")}));
    EXPECT_EQ(main->FBidPdfOutputs.gBidPdfFile, outDir + QStringLiteral("/B1.pdf"));
    EXPECT_EQ(leftPercent(), 15);

    bench->ran.clear();
    main->SetisLocked(true);
    main->openBid().FCreatePdfCount = -1;
    main->actPdf->trigger();
    EXPECT_TRUE(bench->ran.isEmpty());
    EXPECT_TRUE(scope.prompter->messages().isEmpty());
    main->SetisLocked(false);

    project(QStringLiteral("1"), QStringLiteral("2"));
    main->actPdf->trigger();
    EXPECT_TRUE(bench->ran.isEmpty());
    EXPECT_EQ(main->RzStatusPane4->text(), QStringLiteral("生成投标文件失败！"));
    EXPECT_EQ(main->cntxtMessage->text(), QStringLiteral("生成投标文件失败，请检查系统环境！"));
    EXPECT_TRUE(main->WaitGridPanel->isVisibleTo(main->tsTbwj));
    EXPECT_NE(main->openBid().FCreatePdfCount, main->openBid().FSaveCount);
    EXPECT_FALSE(main->isLocked());
}

// "Generated already" answered No keeps lists, digests and counters;
// findings answered No show the check results and run nothing.
TEST_F(GenerateBidTest, QuestionsAnsweredNo)
{
    project(QStringLiteral("2"), QStringLiteral("2"));
    main->actPdf->trigger();
    const auto digests = main->FBidPdfOutputs.gBidPdfDigests;
    const QStringList names = main->FBidPdfOutputs.tbwjStrList;
    ASSERT_EQ(names.size(), 2);
    bench->ran.clear();

    scope.prompter->queueAnswer(platform::Prompter::Answer::No);
    main->actPdf->trigger();
    EXPECT_EQ(scope.prompter->messages(), QStringList{QStringLiteral("您已经生成投标文件，是否重新生成？")});
    EXPECT_TRUE(bench->ran.isEmpty());
    EXPECT_EQ(main->FBidPdfOutputs.gBidPdfDigests, digests);
    EXPECT_EQ(main->FBidPdfOutputs.tbwjStrList, names);
    EXPECT_EQ(main->openBid().FCreatePdfCount, main->openBid().FSaveCount);

    findings = true;
    scope.prompter->queueAnswer(platform::Prompter::Answer::Yes);
    scope.prompter->queueAnswer(platform::Prompter::Answer::No);
    main->actPdf->trigger();
    EXPECT_EQ(scope.prompter->messages().mid(1),
              (QStringList{QStringLiteral("您已经生成投标文件，是否重新生成？"),
                           QStringLiteral("录入的投标内容不完整，您确定要生成标书文件吗？")}));
    EXPECT_EQ(checkResultsShown, 1);
    EXPECT_TRUE(bench->ran.isEmpty());
    EXPECT_EQ(main->openBid().FCreatePdfCount, -1);
    EXPECT_FALSE(main->isLocked());
}
