// The main window's generate action: the member the layout picks runs
// through the workbench, its PDFs are split and protected, listed and
// shown, and their digests and the counters recorded. Member doubles write
// marker PDFs and fill the outputs as the real members do.
#include "ShellTestSupport.h"

#include "tests/pdf/PdfFixtures.h"

#include "docgen/forms/PDFiumMainFrame.h"
#include "model/Annex.h"
#include "model/BIDDATA.h"
#include "shell/BidGeneration.h"
#include "shell/formMain.h"
#include "export/EncPackUnit.h"
#include "export/forms/frmXuanZeZhengShu.h"

#include <QApplication>
#include <QLabel>
#include <QResizeEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTimer>

#include <QRegularExpression>

#include <QFileInfo>

#include "docgen/pdf/RunTempScope.h"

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
        {{"1", "1", "", "", ""}, "actMergeDoc2Execute", "actMergeDoc2Execute"},
        {{"1", "", "", "", ""}, "actMergeDocExecute", "actMergeDocExecute"},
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

// Saves are counted, as the real save raises the counter.
class TCountingMain : public TfrmMain {
public:
    int saves = 0;
    void actSaveExecute(bool) override
    {
        ++saves;
        ++openBid().FSaveCount;
        SetContentChanged(false);
    }
};

class GenerateBidTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = scope.hand(new TCountingMain);
        bench = new TMemberWorkbench;
        main->forms().frmContent = bench;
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
    TCountingMain* main = nullptr;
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

// A bid with an anonymous directory: beside the default member's whole bid
// the anonymous part is made into the output folder (named as the step's
// outputs are) and listed as "暗标部分" with its digest; when it cannot be
// made the generation fails and lists nothing.
TEST_F(GenerateBidTest, DefaultMemberAndTheAnonymousPart)
{
    const QString file = dir.file(QStringLiteral("project.xml"));
    suite::test::writeFile(file, QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PROJECT><ID>ZB1</ID><DBDCLX>1</DBDCLX><HASKEY>2</HASKEY>"
        "<PACKAGES><PACKAGE><ID>L1</ID><BMC>一标段</BMC><SFXY>1</SFXY></PACKAGE></PACKAGES><DIRECTORIES>"
        "<DIRECTORY><ID>D1</ID><FBH></FBH><ZLMC>投标函</ZLMC><SXH>1</SXH><CONTENTS><CONTENT><ID>C1</ID><NRLB>0</NRLB>"
        "</CONTENT></CONTENTS></DIRECTORY>"
        "<DIRECTORY><ID>D2</ID><FBH></FBH><ZLMC>技术偏离</ZLMC><SXH>2</SXH><SFAB>1</SFAB><CONTENTS><CONTENT><ID>C2</ID>"
        "<NRLB>0</NRLB></CONTENT></CONTENTS></DIRECTORY></DIRECTORIES></PROJECT>").toUtf8());
    main->openBid().gProject = model::BIDDATA::LoadPROJECT(file);
    main->openBid().gProject->setRandomNum(QStringLiteral("WHOLE"));
    bool anonymousMade = true;
    bench->registerMergeMember(QStringLiteral("MergePdf_Fbkb_AB_Generated"), [&](const QString& lot) {
        bench->ran << QStringLiteral("anonymous:") + lot;
        main->openBid().gProject->setRandomNum(lot);   // as the part member does
        if (!anonymousMade)
            throw docgen::pdf::SilentAbort();
        const QString merged = work.file(QStringLiteral("blind.pdf"));
        suite::test::makeTextPdf(merged, 1, QStringLiteral("blind"));
        docgen::pdf::publishBidPdf(main->FBidPdfOutputs, merged, outDir + QLatin1Char('/') + lot + QStringLiteral("_FBKB_2.pdf"),
                                   QStringLiteral("13|暗标部分"), lot);
    });
    main->actPdf->trigger();
    EXPECT_EQ(bench->ran, (QStringList{QStringLiteral("actMergeDocExecute:") + outDir, QStringLiteral("anonymous:L1")}));
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("投标文件"), QStringLiteral("暗标部分")}));
    const docgen::pdf::BidPdfOutputs& out = main->FBidPdfOutputs;
    ASSERT_EQ(out.tbwjStrList.size(), 2);
    const QString blind = out.tbwjStrList.at(1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(blind).hasMatch()) << blind.toStdString();
    EXPECT_EQ(out.gBidPdfParts.value(blind), QStringLiteral("13|暗标部分"));
    EXPECT_EQ(out.gBidPdfDigests.value(blind), md5sum(outDir + QLatin1Char('/') + blind + QStringLiteral(".pdf")));
    EXPECT_FALSE(QFileInfo::exists(outDir + QStringLiteral("/L1_FBKB_2.pdf")));
    EXPECT_EQ(out.gBidPdfFile, outDir + QStringLiteral("/ZB1_投标文件.pdf")) << "the whole bid is shown first";
    EXPECT_EQ(main->openBid().FCreatePdfCount, main->openBid().FSaveCount);
    EXPECT_EQ(main->openBid().gProject->findRandomNum(), QStringLiteral("WHOLE")) << "the whole bid's run name stays";

    anonymousMade = false;
    main->openBid().FCreatePdfCount = -1;
    main->actPdf->trigger();
    EXPECT_TRUE(main->FBidPdfOutputs.tbwjStrList.isEmpty());
    EXPECT_EQ(main->RzStatusPane4->text(), QStringLiteral("生成投标文件失败！"));
    EXPECT_NE(main->openBid().FCreatePdfCount, main->openBid().FSaveCount);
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
// a member that writes nothing ends in the failure text; a click while
// locked does nothing.
TEST_F(GenerateBidTest, ListingMemberEmptyRunAndLocked)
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

    // The layout "3" member is not registered here: nothing is written.
    project(QStringLiteral("3"), QStringLiteral("2"));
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

// The PDF tab's road: a folder first; the export's PDF copies (kinds 4 and
// 12) leave the manifest before the save; findings refuse; HASKEY 0, 1, 2
// ask no certificate, the encryption one, both; the component is created,
// prepared with 7 (not for the scan-code kind 1), released and freed; the
// routine follows DBDCLX into the chosen folder.
TEST_F(GenerateBidTest, PdfTabRoad)
{
    main->tbwj_btnCreatePDF->click();
    EXPECT_EQ(scope.prompter->messages(), QStringList{QStringLiteral("请选择保存目录后才能导出！")});
    EXPECT_FALSE(main->isLocked());
    scope.prompter->clear();

    const QString target = dir.file(QStringLiteral("out"));
    QDir().mkpath(target);
    main->tbwj_edtSavePath1->setText(target);
    main->openBid().gFileList = model::Annex::NewANNEX();
    for (int kind : {1, 4, 12, 3})
        main->openBid().gFileList->Add()->setWJLB(kind);
    auto* exports = new bidgen::TRecordingLayoutExports;
    main->layoutExports.reset(exports);
    main->makeGenerationEncryption = [this] {
        return std::make_unique<bidgen::TRecordingEncryption>(&main->generationEncryptionCalls);
    };
    QList<QPair<bool, bool>> asked;
    main->chooseCertificates = [&](bool seal, bool enc) {
        asked.append({seal, enc});
        return true;
    };

    findings = true;
    project(QStringLiteral("2"), QStringLiteral("0"));
    main->tbwj_btnCreatePDF->click();
    EXPECT_EQ(main->saves, 1);
    ASSERT_EQ(main->openBid().gFileList->Count(), 2);
    EXPECT_EQ(main->openBid().gFileList->Item(0)->WJLB(), 1);
    EXPECT_EQ(main->openBid().gFileList->Item(1)->WJLB(), 3);
    EXPECT_EQ(scope.prompter->messages(), QStringList{QStringLiteral("录入的投标内容不完整，不能生成标书文件。")});
    EXPECT_EQ(checkResultsShown, 1);
    EXPECT_TRUE(bench->ran.isEmpty());
    findings = false;

    struct Case {
        const char* dbdclx;
        const char* haskey;
        int certKind;
        QList<QPair<bool, bool>> asked;
        QStringList enc;
        const char* routine;
    };
    const QStringList fields{QStringLiteral("fields:||||")};
    const Case cases[] = {
        {"2", "0", 2, {}, {}, "abdc_Export"},
        {"3", "1", 2, {{false, true}}, QStringList{"create"} + fields + QStringList{"Init:7", "UnInit:7", "free"}, "abfd_Export"},
        {"4", "2", 1, {{true, true}}, QStringList{"create"} + fields + QStringList{"free"}, "axmfd_Export"},
        {"0", "1", 0, {{false, true}}, QStringList{"create"} + fields + QStringList{"Init:7", "UnInit:7", "free"}, "axmdb_Export"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dbdclx) + "/" + c.haskey);
        project(QString::fromLatin1(c.dbdclx), QString::fromLatin1(c.haskey));
        main->exportState().EncCertKind = c.certKind;
        asked.clear();
        exports->calls.clear();
        main->generationEncryptionCalls.clear();
        // Every listing member writes its lots; the default one its file.
        for (const char* name : {"actMergeDoc4Execute", "actMergeDoc5Execute"})
            bench->registerMergeMember(QString::fromLatin1(name), [this](const QString&) {
                const QString merged = work.file(QStringLiteral("merged.pdf"));
                suite::test::makeTextPdf(merged, 1, QStringLiteral("x"));
                docgen::pdf::publishBidPdf(main->FBidPdfOutputs, merged, outDir + QStringLiteral("/P.pdf"),
                                           QStringLiteral("4|响应文件"));
            });
        bench->registerMergeMember(QStringLiteral("actMergeDocExecute"), [this](const QString&) {
            const QString merged = work.file(QStringLiteral("merged.pdf"));
            suite::test::makeTextPdf(merged, 1, QStringLiteral("x"));
            docgen::pdf::publishBidPdf(main->FBidPdfOutputs, merged, outDir + QStringLiteral("/D.pdf"),
                                       QStringLiteral("4|投标文件"));
        });
        main->tbwj_btnCreatePDF->click();
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(main->generationEncryptionCalls, c.enc);
        EXPECT_EQ(exports->calls, QStringList{QString::fromLatin1(c.routine) + QLatin1Char(':') + target});
        EXPECT_GT(main->FBidPdfOutputs.gBidPdfDigests.count(), 0);
        EXPECT_EQ(main->FBidPdfOutputs.gBidPdfDigests.count(), main->FBidPdfOutputs.tbwjStrList.size());
        EXPECT_EQ(main->tbwjFileListBox->count(), 0);
        EXPECT_NE(main->openBid().FCreatePdfCount, main->openBid().FSaveCount);
        EXPECT_FALSE(main->isLocked());
    }
}

// The two progress labels take style 1 only, by name without case.
TEST_F(GenerateBidTest, RtfLabelInfo)
{
    QLabel other;
    other.setObjectName(QStringLiteral("TBWJ_rtflb"));
    main->setRtfLabelInfo(&other, 1, QStringLiteral("a"));
    EXPECT_EQ(main->tbwj_RTFlb->text(), QStringLiteral("a"));
    main->setRtfLabelInfo(main->tbwj_InfoRtflb, 1, QStringLiteral("b"));
    EXPECT_EQ(main->tbwj_InfoRtflb->text(), QStringLiteral("b"));
    main->setRtfLabelInfo(main->tbwj_InfoRtflb, 2, QStringLiteral("c"));
    other.setObjectName(QStringLiteral("x"));
    main->setRtfLabelInfo(&other, 1, QStringLiteral("d"));
    EXPECT_EQ(main->tbwj_InfoRtflb->text(), QStringLiteral("b"));
    EXPECT_EQ(main->tbwj_RTFlb->text(), QStringLiteral("a"));
}

// Picking a listed PDF shows it in the viewer; the PDF tab opens on its
// blank page after saving a changed bid; the folder button fills the edit.
TEST_F(GenerateBidTest, ListPickTabAndFolder)
{
    project(QStringLiteral("2"), QStringLiteral("2"));
    main->actPdf->trigger();
    ASSERT_EQ(main->tbwjFileListBox->count(), 2);
    main->tbwjFileListBox->setCurrentRow(1);
    main->tbwjFileListBoxClick();
    EXPECT_EQ(main->FBidPdfOutputs.gBidPdfFile, outDir + QStringLiteral("/B2.pdf"));
    EXPECT_EQ(main->wo_tbwjTag, 1);
    EXPECT_EQ(main->wo_tbwj->pageCount(), 2);

    main->SetContentChanged(true);
    main->tbwj_pageCon->setCurrentWidget(main->tbwj_tsInfo);
    ASSERT_TRUE(main->asbtn_dctbwj->isEnabled());
    main->asbtn_dctbwj->click();
    EXPECT_EQ(main->saves, 1);
    EXPECT_EQ(main->pcMain->currentWidget(), main->tsTbPdf);
    EXPECT_EQ(main->tbwj_pageCon->currentWidget(), main->tbwj_tsBlank);

    // The success page keeps its panel in the middle.
    main->resize(1200, 800);
    main->show();
    main->tbwj_pageCon->setCurrentWidget(main->tbwj_tsComplete);
    QApplication::processEvents();
    const QRect page = main->tbwj_tsComplete->rect();
    const QRect panel = main->tbwj_panel2->geometry();
    EXPECT_LE(std::abs(panel.center().x() - page.center().x()), 1);
    EXPECT_LE(std::abs(panel.center().y() - page.center().y()), 1);
    main->hide();

    scope.prompter->queuePath(dir.path());
    main->tbwj_btnChoiceFolder->click();
    EXPECT_EQ(main->tbwj_edtSavePath1->text(), QDir::toNativeSeparators(dir.path()));
    ASSERT_FALSE(scope.prompter->shown().empty());
    EXPECT_EQ(scope.prompter->shown().back().caption, QStringLiteral("请选择生成的PDF文件保存路径："));
}

// The PDF tab's sizes: 38 % of the height above, 78 % of the width for the
// progress panel and the error text but never below 200 pixels.
TEST_F(GenerateBidTest, PdfTabSizes)
{
    struct Case {
        int width, expected;
    };
    for (const Case& c : {Case{1000, 780}, Case{200, 200}}) {
        SCOPED_TRACE(c.width);
        QResizeEvent progress(QSize(c.width, 300), QSize());
        QApplication::sendEvent(main->tbwj_tsProgress, &progress);
        EXPECT_EQ(main->tbwj_ProgressBar->maximumWidth(), c.expected);
        EXPECT_EQ(main->tbwj_RTFlb->maximumWidth(), c.expected);
        QResizeEvent info(QSize(c.width, 300), QSize());
        QApplication::sendEvent(main->tbwj_tsInfo, &info);
        EXPECT_EQ(main->tbwj_InfoRtflb->maximumWidth(), c.expected);
    }
    QResizeEvent tab(QSize(800, 500), QSize());
    QApplication::sendEvent(main->tsTbPdf, &tab);
    EXPECT_EQ(main->tbwj_panel1->maximumHeight(), 190);
}

// A listed file the split cannot read: "分割文件出错！", the counters stay
// apart and the lists keep nothing of the run.
TEST_F(GenerateBidTest, FailedSplitMarksNothingDone)
{
    project(QStringLiteral("2"), QStringLiteral("1"));
    bench->registerMergeMember(QStringLiteral("actMergeDoc6Execute"), [this](const QString&) {
        const QString merged = work.file(QStringLiteral("merged.pdf"));
        suite::test::writeFile(merged, "%PDF-1.4 not really");
        docgen::pdf::publishBidPdf(main->FBidPdfOutputs, merged, outDir + QStringLiteral("/B1.pdf"),
                                   QStringLiteral("12|第B1包"));
    });
    main->actPdf->trigger();
    // The kit names the file it could not open first.
    ASSERT_FALSE(scope.prompter->messages().isEmpty());
    EXPECT_EQ(scope.prompter->messages().last(), QStringLiteral("分割文件出错！"));
    EXPECT_NE(main->openBid().FCreatePdfCount, main->openBid().FSaveCount);
    EXPECT_TRUE(main->FBidPdfOutputs.tbwjStrList.isEmpty());
    EXPECT_EQ(main->FBidPdfOutputs.gBidPdfDigests.count(), 0);
    EXPECT_EQ(main->tbwjFileListBox->count(), 0);
    EXPECT_FALSE(main->isLocked());
}

namespace {

// What a layout routine sees of the run's component when it is called.
class TComponentSeen : public bidgen::ILayoutExports {
public:
    explicit TComponentSeen(TfrmMain* main) : m_main(main) {}
    QStringList seen;
    bool abdc_Export(const QString& f) override { return look(f); }
    bool abfd_Export(const QString& f) override { return look(f); }
    bool axmfd_Export(const QString& f) override { return look(f); }
    bool axmdb_Export(const QString& f) override { return look(f); }

private:
    bool look(const QString&)
    {
        encpack::TEncPack* p = m_main->EncPackx;
        seen << (p ? QStringList{p->JMLX, p->SERVER_CERT, p->SFQM, p->GysKeyID, p->MACHINE_CODE}.join('|')
                   : QStringLiteral("none"));
        return true;
    }
    TfrmMain* m_main;
};

// Answers the next modal certificate-source dialog once it is up.
void answerSourceDialog(std::function<void(TfrmXuanZeZhengShu*)> act)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, poll] {
        if (auto* d = qobject_cast<TfrmXuanZeZhengShu*>(QApplication::activeModalWidget()))
            act(d);
        else
            QTimer::singleShot(5, *poll);
    };
    QTimer::singleShot(5, *poll);
}

} // namespace

// Without seams set, the road asks through the certificate-source dialog
// (the encryption choice alone for HASKEY "1", both for "2"; its kinds are
// stored whichever button ends it, but only OK goes on to the layout
// routine: 取消 seals and exports nothing and says so) and makes the
// encryption component in EncPackx from the project's fields for the run,
// freed at its end.
TEST_F(GenerateBidTest, PdfTabRoadDefaults)
{
    const QString target = dir.file(QStringLiteral("out"));
    QDir().mkpath(target);
    main->tbwj_edtSavePath1->setText(target);
    auto* exports = new TComponentSeen(main);
    main->layoutExports.reset(exports);
    const QString file = dir.file(QStringLiteral("project.xml"));
    suite::test::writeFile(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PROJECT><ID>ZB1</ID><DBDCLX>0</DBDCLX>"
                                 "<HASKEY>1</HASKEY><JMLX>3</JMLX><SERVER_CERT>SC</SERVER_CERT><SFQM>1</SFQM>"
                                 "<GysKeyid>K9</GysKeyid><machine_code>M1</machine_code></PROJECT>");
    main->openBid().gProject = model::BIDDATA::LoadPROJECT(file);
    bench->registerMergeMember(QStringLiteral("actMergeDocExecute"), [this](const QString&) {
        const QString merged = work.file(QStringLiteral("merged.pdf"));
        suite::test::makeTextPdf(merged, 1, QStringLiteral("x"));
        docgen::pdf::publishBidPdf(main->FBidPdfOutputs, merged, outDir + QStringLiteral("/D.pdf"),
                                   QStringLiteral("4|投标文件"));
    });

    struct Case {
        bool cancel;
        bool mobile;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.cancel);
        main->exportState().EncCertKind = -1;
        main->openBid().FCreatePdfCount = -1;
        QStringList shown;
        answerSourceDialog([&](TfrmXuanZeZhengShu* d) {
            shown << d->pnl_title->text() << (d->RadioBtn_ukey->isVisibleTo(d) ? "seal" : "no seal");
            (c.mobile ? d->RadioBtn2_ydzs : d->RadioBtn2_ukey)->setChecked(true);
            (c.cancel ? d->btn_quxiao : d->btn_queding)->click();
        });
        main->tbwj_btnCreatePDF->click();
        EXPECT_EQ(shown, (QStringList{QStringLiteral("加密证书选择"), "no seal"}));
        EXPECT_EQ(main->exportState().EncCertKind, c.mobile ? 1 : 0);
        EXPECT_EQ(exports->seen, c.cancel ? QStringList{} : QStringList{QStringLiteral("3|SC|1|K9|M1")});
        if (c.cancel) {
            EXPECT_EQ(main->RzStatusPane4->text(), QStringLiteral("没有选择证书， 不能导出投标文件！"));
            EXPECT_EQ(main->tbwj_pageCon->currentWidget(), main->tbwj_tsInfo);
            EXPECT_EQ(main->tbwj_InfoRtflb->text(), QStringLiteral("没有选择证书， 不能导出投标文件！"));
        }
        EXPECT_EQ(main->EncPackx, nullptr) << "freed when the run ends";
        EXPECT_FALSE(main->isLocked());
        exports->seen.clear();
    }
}
