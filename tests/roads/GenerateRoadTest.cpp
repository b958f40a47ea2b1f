// The bid generation on the real program, as a user runs it: the sample
// tender as it ships (its layout "1", encryption "1") opened by the form
// table's main window, the office probe started as the program starts it,
// the lot ticked, 投标内容 shown, then 生成标书 from the menu. The default
// member converts with the office; the result tab lists the PDF it wrote
// into the PDF output folder (the split found it there) and shows it in
// the viewer. The PDF tab's button then runs the whole road: the
// encryption-certificate dialog, the encryption component prepared and
// freed, the layout routine; once it ended no office process of the run
// is left.
#include "OrlindeRoadSupport.h"

#include "common/OfficeProbe.h"
#include "docgen/forms/PDFiumMainFrame.h"
#include "export/forms/frmXuanZeZhengShu.h"
#include "model/NodeWalk.h"
#include "shell/BidGeneration.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

using orlinderoad::OrlindeRun;

namespace {

// The processes below this one whose program name holds "office".
QStringList officeDescendants()
{
    const auto ps = suite::test::runTool(QStringLiteral("ps"), {QStringLiteral("-eo"), QStringLiteral("pid=,ppid=,comm=")});
    std::multimap<qint64, std::pair<qint64, QString>> byParent;
    for (const QString& line : QString::fromUtf8(ps.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        if (f.size() >= 3)
            byParent.insert({f[1].toLongLong(), {f[0].toLongLong(), f.mid(2).join(QLatin1Char(' '))}});
    }
    QStringList found;
    std::vector<qint64> todo{QCoreApplication::applicationPid()};
    while (!todo.empty()) {
        const qint64 parent = todo.back();
        todo.pop_back();
        auto [from, to] = byParent.equal_range(parent);
        for (auto it = from; it != to; ++it) {
            todo.push_back(it->second.first);
            if (it->second.second.contains(QStringLiteral("office"), Qt::CaseInsensitive))
                found << QString::number(it->second.first) + QLatin1Char(' ') + it->second.second;
        }
    }
    return found;
}

QString md5sum(const QString& file)
{
    const auto r = suite::test::runTool(QStringLiteral("md5sum"), {file});
    return QString::fromLatin1(r.out.left(32)).toUpper();
}

class GenerateRoad : public orlinderoad::SampleTenderRoad {};

// What the main window shows while a generation runs, found by object name
// and sampled whenever the generation lets the event loop turn and each
// time the progress bar moves: the status pane's and the progress label's
// texts in their order, the bar's (value, maximum) steps, and whether the
// progress page with its bar was in front.
struct ProgressWatch {
    explicit ProgressWatch(TfrmMain* main)
        : status(main->findChild<QLabel*>(QStringLiteral("RzStatusPane4"))),
          label(main->findChild<QLabel*>(QStringLiteral("tbwj_RTFlb"))),
          bar(main->findChild<QProgressBar*>(QStringLiteral("tbwj_ProgressBar"))),
          pages(main->findChild<QStackedWidget*>(QStringLiteral("tbwj_pageCon"))),
          progressPage(main->findChild<QWidget*>(QStringLiteral("tbwj_tsProgress")))
    {
        if (!status || !label || !bar || !pages || !progressPage)
            return;
        QObject::connect(&tick, &QTimer::timeout, [this] { sample(); });
        tick.start(5);
        moved = QObject::connect(bar, &QProgressBar::valueChanged, [this] { sample(); });
    }
    ~ProgressWatch() { stop(); }
    bool found() const { return status && label && bar && pages && progressPage; }
    void stop()
    {
        tick.stop();
        QObject::disconnect(moved);
    }
    void sample()
    {
        const auto add = [](QStringList& list, const QString& text) {
            if (!text.isEmpty() && (list.isEmpty() || list.last() != text))
                list << text;
        };
        add(statusTexts, status->text());
        add(labelTexts, label->text());
        const std::pair<int, int> step{bar->value(), bar->maximum()};
        if (steps.empty() || steps.back() != step)
            steps.push_back(step);
        if (pages->currentWidget() == progressPage && progressPage->isVisible() && bar->isVisible())
            progressShown = true;
    }
    // The steps of the default member in their order in `texts`: it
    // prepares, names each item it puts together, then says it is done.
    static void expectMemberSteps(const QStringList& texts)
    {
        const qsizetype prepared = texts.indexOf(QStringLiteral("系统正在准备投标文件..."));
        const qsizetype letter = texts.indexOf(QStringLiteral("系统正在组织投标文件：投标函"));
        const qsizetype numbered = texts.indexOf(QStringLiteral("编排页码成功完成！"));
        const qsizetype done = texts.lastIndexOf(QStringLiteral("投标文件生成完成!"));
        EXPECT_GE(prepared, 0);
        EXPECT_GT(letter, prepared);
        EXPECT_GT(numbered, letter);
        EXPECT_GT(done, numbered);
        qsizetype items = 0;
        for (const QString& t : texts)
            items += t.startsWith(QStringLiteral("系统正在组织投标文件：")) ? 1 : 0;
        EXPECT_GE(items, 3) << texts.join(QLatin1Char('|')).toStdString();
    }
    // The bar counts the parts up to its total, never back within a total
    // but to its start (a new run or output resets it).
    void expectBarCountedUp() const
    {
        ASSERT_FALSE(steps.empty());
        int top = 0;
        for (size_t i = 1; i < steps.size(); ++i) {
            if (steps[i].second == steps[i - 1].second && steps[i].first > 0) {
                EXPECT_GE(steps[i].first, steps[i - 1].first) << "step " << i;
            }
            top = std::max(top, steps[i].second);
        }
        EXPECT_GT(top, 1);
        EXPECT_EQ(steps.back().first, steps.back().second) << "the bar ended short of its total";
    }

    QLabel* status;
    QLabel* label;
    QProgressBar* bar;
    QStackedWidget* pages;
    QWidget* progressPage;
    QTimer tick;
    QMetaObject::Connection moved;
    QStringList statusTexts, labelTexts;
    std::vector<std::pair<int, int>> steps;
    bool progressShown = false;
};

} // namespace

TEST_F(GenerateRoad, DefaultMemberOnTheSampleThenThePdfTabLeavesNoOffice)
{
    SUITE_REQUIRE_TOOL("md5sum");
    SUITE_REQUIRE_TOOL("soffice");
    if (suite::test::runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import uno")})
            .exitCode != 0)
        SUITE_MISSING_PIECE("python3-uno is not installed");
    OrlindeRun run(package, scope.prompter);
    opensave::OpenBidState& bid = run.main->openBid();
    ASSERT_TRUE(bid.gTenderOpen) << run.messages().join(QLatin1Char('\n')).toStdString();
    OfficeProbeRun probe;
    run.main->SetOfficeProbe(&probe);
    probe.startProbe(suite::test::stageDir() + QStringLiteral("/plugs/tempHestrin.doc"));
    const auto lots = xmlbind::items(bid.gProject, "PACKAGES", "PACKAGE");
    ASSERT_FALSE(lots.empty());
    ASSERT_TRUE(run.tickLot(xmlbind::childText(lots.front(), "ID")));
    run.main->actTbnr->trigger();
    ASSERT_NE(run.workbench, nullptr);
    // The layout the sample ships: the default layout "1", the generate
    // action's member is the default one.
    const bidgen::LayoutFields shipped{xmlbind::childText(bid.gProject, "DBDCLX"),
                                       xmlbind::childText(bid.gProject, "TbwjPdfScfs"),
                                       xmlbind::childText(bid.gProject, "FBKB"), xmlbind::childText(bid.gProject, "PSLB"),
                                       xmlbind::childText(bid.gProject, "HASKEY")};
    ASSERT_EQ(shipped.DBDCLX, QStringLiteral("1"));
    ASSERT_EQ(shipped.HASKEY, QStringLiteral("1"));

    // The generate action; findings of the sample's empty items answered Yes.
    scope.prompter->defaultAnswer = platform::Prompter::Answer::Yes;
    scope.prompter->clear();
    // An office of the run is seen while the member converts.
    QStringList officeSeen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (officeSeen.isEmpty())
            officeSeen = officeDescendants();
    });
    watch.start(150);
    ProgressWatch menuProgress(run.main);
    ASSERT_TRUE(menuProgress.found());
    run.main->actPdf->trigger();
    menuProgress.stop();
    watch.stop();
    // The member's steps reached the status pane, the progress label and
    // the bar of the generation page while it ran.
    {
        SCOPED_TRACE("menu generation");
        ProgressWatch::expectMemberSteps(menuProgress.statusTexts);
        ProgressWatch::expectMemberSteps(menuProgress.labelTexts);
        menuProgress.expectBarCountedUp();
    }
    EXPECT_TRUE(probe.isSettled());
    EXPECT_TRUE(run.main->state().VbaUsable) << "the probe found no usable office";
    EXPECT_TRUE(run.messages().contains(QStringLiteral("录入的投标内容不完整，您确定要生成标书文件吗？")));
    EXPECT_FALSE(run.messages().contains(QStringLiteral("此功能尚未提供。")));
    EXPECT_FALSE(officeSeen.isEmpty()) << "the member ran without an office";
    const docgen::pdf::BidPdfOutputs& out = run.main->FBidPdfOutputs;
    ASSERT_FALSE(out.tbwjStrList.isEmpty())
        << run.messages().join(QLatin1Char('|')).toStdString() << " | " << run.main->RzStatusPane4->text().toStdString()
        << " | " << run.main->cntxtMessage->text().toStdString() << " | " << out.gBidPdfFile.toStdString() << " | "
        << QDir(bid.gPdfOutputDir).entryList(QDir::Files).join(',').toStdString();
    EXPECT_FALSE(run.messages().contains(QStringLiteral("分割文件出错！")));
    EXPECT_EQ(QFileInfo(out.gBidPdfFile).absolutePath(), QFileInfo(bid.gPdfOutputDir).absoluteFilePath());
    for (const QString& name : out.tbwjStrList) {
        const QString file = bid.gPdfOutputDir + QLatin1Char('/') + name + QStringLiteral(".pdf");
        ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        EXPECT_EQ(out.gBidPdfDigests.value(name), md5sum(file));
    }
    EXPECT_EQ(run.main->tbwjFileListBox->count(), out.tbwjStrList.size());
    EXPECT_EQ(run.main->pcMain->currentWidget(), run.main->tsTbwj);
    EXPECT_TRUE(run.main->tbwjPanel->isVisibleTo(run.main->tsTbwj));
    EXPECT_EQ(run.main->RzStatusPane4->text(), QStringLiteral("投标文件已经生成，请您校对后执行导出文件！"));
    // The listed PDF chosen: the viewer shows its pages.
    ASSERT_GT(run.main->tbwjFileListBox->count(), 0);
    EXPECT_EQ(run.main->tbwjFileListBox->currentRow(), 0) << "the list marks the PDF shown";
    EXPECT_GT(run.main->wo_tbwj->pageCount(), 0);
    run.main->tbwjFileListBoxClick();
    EXPECT_EQ(out.gBidPdfFile, bid.gPdfOutputDir + QLatin1Char('/') + out.tbwjStrList.front() + QStringLiteral(".pdf"));
    EXPECT_GT(run.main->wo_tbwj->pageCount(), 0);
    EXPECT_EQ(bid.FCreatePdfCount, bid.FSaveCount);
    EXPECT_FALSE(run.main->isLocked());

    // The export roads refuse the findings of the sample's empty items
    // (shown above; the answers road gives them): here the whole-bid check
    // passes.
    run.workbench->checkBidData = [] { return false; };
    int resultsShown = 0;
    run.main->showCheckResults = [&](QWidget*) { ++resultsShown; };

    // The menu export, open now the PDFs belong to the saved bid: the key
    // test says why it cannot run here (no CA driver on this machine), the
    // folder choice cancelled ends the road unlocked.
    ASSERT_TRUE(orlinderoad::waitUntil([&] { return run.main->actExport->isEnabled(); }))
        << "the menu's 导出文件 stays closed after the generation";
    scope.prompter->defaultAnswer = platform::Prompter::Answer::No;
    scope.prompter->clear();
    run.main->actExport->trigger();
    EXPECT_TRUE(run.messages().contains(QStringLiteral("调用CA出错，请确认是否安装了CA驱动")))
        << run.messages().join(QLatin1Char('|')).toStdString();
    bool folderAsked = false;
    for (const auto& shown : scope.prompter->shown())
        folderAsked = folderAsked || (shown.kind == QLatin1String("folder") && shown.caption == QStringLiteral("选择保存的文件夹"));
    EXPECT_TRUE(folderAsked);
    EXPECT_FALSE(run.main->isLocked());
    EXPECT_EQ(bid.FCreatePdfCount, bid.FSaveCount);
    scope.prompter->defaultAnswer = platform::Prompter::Answer::Yes;

    // The PDF tab: into a folder, regenerated, the routine of the layout.
    // The encryption certificate asked for ("1"): the key chosen, OK.
    QStringList dialogs;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<TfrmXuanZeZhengShu*>(QApplication::activeModalWidget())) {
            dialogs << d->pnl_title->text();
            d->RadioBtn2_ukey->setChecked(true);
            d->btn_queding->click();
        }
    });
    answer.start(50);
    suite::test::ScratchDir target;
    auto* exports = new bidgen::TRecordingLayoutExports;
    run.main->layoutExports.reset(exports);
    run.main->asbtn_dctbwj->click();
    ASSERT_EQ(run.main->pcMain->currentWidget(), run.main->tsTbPdf);
    run.main->tbwj_edtSavePath1->setText(target.path());
    scope.prompter->clear();
    ProgressWatch tabProgress(run.main);
    ASSERT_TRUE(tabProgress.found());
    QTest::mouseClick(run.main->findChild<QPushButton*>(QStringLiteral("tbwj_btnCreatePDF")), Qt::LeftButton);
    tabProgress.stop();
    answer.stop();
    // The PDF tab shows its progress page in front while it generates: the
    // label and the bar with the member's steps, the status pane too; the
    // bar goes once the generation is over.
    {
        SCOPED_TRACE("PDF tab generation");
        EXPECT_TRUE(tabProgress.progressShown) << "the progress page was not in front during the generation";
        ProgressWatch::expectMemberSteps(tabProgress.statusTexts);
        ProgressWatch::expectMemberSteps(tabProgress.labelTexts);
        tabProgress.expectBarCountedUp();
        EXPECT_FALSE(tabProgress.bar->isVisible());
    }
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("加密证书选择")});
    EXPECT_EQ(run.main->exportState().EncCertKind, 0);
    const QStringList said = run.messages();
    // The answer to 您已经生成投标文件 was Yes: generated again.
    EXPECT_TRUE(said.contains(QStringLiteral("您已经生成投标文件，是否重新生成？")));
    EXPECT_FALSE(said.contains(QStringLiteral("录入的投标内容不完整，不能生成标书文件。")))
        << said.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(exports->calls, QStringList{QStringLiteral("axmdb_Export:") + target.path()})
        << said.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(out.tbwjStrList.isEmpty());
    EXPECT_FALSE(run.main->isLocked());
    EXPECT_EQ(run.main->EncPackx, nullptr);
    EXPECT_EQ(resultsShown, 0);
    EXPECT_TRUE(officeDescendants().isEmpty()) << officeDescendants().join(QLatin1Char(',')).toStdString();
    run.end();
}
