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
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>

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

} // namespace

TEST_F(GenerateRoad, DefaultMemberOnTheSampleThenThePdfTabLeavesNoOffice)
{
    SUITE_REQUIRE_TOOL("md5sum");
    SUITE_REQUIRE_TOOL("soffice");
    if (suite::test::runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import uno")})
            .exitCode != 0)
        GTEST_SKIP() << "python3-uno is not installed";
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
    run.main->actPdf->trigger();
    watch.stop();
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
    run.main->tbwj_btnCreatePDF->click();
    answer.stop();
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
