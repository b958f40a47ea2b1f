// The bid generation on the real program: the sample tender opened by the
// form table's main window, its workbench and the default merge member
// with the program's own conversion. The generate action lists the PDF
// the member wrote into the PDF output folder (the split found it there);
// the PDF tab's button runs the whole road to the layout routine, and
// once it ended no office process of the run is left.
#include "OrlindeRoadSupport.h"

#include "content/BidCheckActions.h"
#include "model/NodeWalk.h"
#include "shell/BidGeneration.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>

using orlinderoad::OrlindeRun;

namespace {

// Until the bill pages check their own files, their rules pass here.
class TPassingBills : public content::checks::IBillChecks {
public:
    bool checkPricedBill(const QString&, std::vector<Finding>&, std::optional<content::checks::BillFeeTotals>&) override
    {
        return true;
    }
    bool checkWorkbook(const QString&, const content::checks::SheetRules&, bool, std::vector<Finding>&) override
    {
        return true;
    }
};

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
    const auto lots = xmlbind::items(bid.gProject, "PACKAGES", "PACKAGE");
    ASSERT_FALSE(lots.empty());
    ASSERT_TRUE(run.tickLot(xmlbind::childText(lots.front(), "ID")));
    run.main->actTbnr->trigger();
    ASSERT_NE(run.workbench, nullptr);
    content::TBidCheckActions* checks = nullptr;
    for (QObject* child : run.workbench->children())
        if (auto* c = dynamic_cast<content::TBidCheckActions*>(child))
            checks = c;
    ASSERT_NE(checks, nullptr);
    checks->bills = std::make_unique<TPassingBills>();
    // The default layout: the default member on both roads, no encryption.
    for (const char* field : {"DBDCLX", "TbwjPdfScfs", "FBKB", "PSLB", "HASKEY"})
        if (auto node = xmlbind::child(bid.gProject, field))
            node->setText(QString());
    const bidgen::LayoutFields none;
    ASSERT_EQ(bidgen::chooseMergeMember(none, bidgen::GenerateRoad::Action), QStringLiteral("actMergeDocExecute"));

    // The sample's Word documents go through the office, as after a
    // passed Office test; its answer documents are short stand-ins, so a
    // real document of the package (its letter template) takes their place.
    run.main->SetVbaUsable(true);
    const QDir templates(bid.gWorkDir + QStringLiteral("/resources/mb"));
    const QStringList docs = templates.entryList({QStringLiteral("*.docx")}, QDir::Files);
    ASSERT_FALSE(docs.isEmpty());
    const QDir answers(bid.gWorkDir + QStringLiteral("/resources/tb"));
    for (const QString& name : answers.entryList({QStringLiteral("*.docx")}, QDir::Files)) {
        ASSERT_TRUE(QFile::remove(answers.filePath(name)));
        ASSERT_TRUE(QFile::copy(templates.filePath(docs.front()), answers.filePath(name)));
    }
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
    EXPECT_EQ(bid.FCreatePdfCount, bid.FSaveCount);
    EXPECT_FALSE(run.main->isLocked());

    // The PDF tab: into a folder, regenerated, the routine of the layout.
    // This road refuses the findings of the sample's empty items (shown
    // above): here the whole-bid check passes.
    run.workbench->checkBidData = [] { return false; };
    int resultsShown = 0;
    run.main->showCheckResults = [&](QWidget*) { ++resultsShown; };
    suite::test::ScratchDir target;
    auto* exports = new bidgen::TRecordingLayoutExports;
    run.main->layoutExports.reset(exports);
    run.main->asbtn_dctbwj->click();
    ASSERT_EQ(run.main->pcMain->currentWidget(), run.main->tsTbPdf);
    run.main->tbwj_edtSavePath1->setText(target.path());
    scope.prompter->clear();
    run.main->tbwj_btnCreatePDF->click();
    const QStringList said = run.messages();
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
