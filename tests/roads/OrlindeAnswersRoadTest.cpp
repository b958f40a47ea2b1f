// Orlinde's road through the answers the sample tender asks for, as a user
// gives them: 检验数据 lists what is missing; each missing item is answered
// on its page (a product chosen in the row table, an agent for the supplier
// type, a Word file imported, a file uploaded to the attachment list); then
// 检验数据 finds nothing left, and after a save, close and reopen every
// answer is still there.
#include "OrlindeRoadSupport.h"
#include "docgen/forms/PDFiumMainFrame.h"

#include "bid/forms/frmJyjg.h"
#include "common/OfficeProbe.h"
#include "content/LazyProgramPage.h"
#include "model/NodeWalk.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <QDialog>
#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

#include <gtest/gtest.h>

using orlinderoad::OrlindeRun;
using orlinderoad::runCheck;
using orlinderoad::said;

namespace {

// The stored file of a directory's first answer ("" when it has none).
QString answerFile(const xmlbind::IXMLNode& project, const QString& directory)
{
    for (const xmlbind::IXMLNode& dir : xmlbind::items(project, "DIRECTORIES", "DIRECTORY"))
        if (xmlbind::childText(dir, "ID") == directory)
            for (const xmlbind::IXMLNode& c : xmlbind::items(dir, "CONTENTS", "CONTENT"))
                for (const xmlbind::IXMLNode& post : xmlbind::items(c, "POSTDATA", "POST"))
                    for (const xmlbind::IXMLNode& item : xmlbind::items(post, "XXNRS", "XXNR"))
                        return xmlbind::childText(item, "NRZ");
    return {};
}

class OrlindeAnswers : public orlinderoad::SampleTenderRoad {};

} // namespace

TEST_F(OrlindeAnswers, EveryMissingAnswerGivenTheCheckFindsNothingAndTheAnswersStay)
{
    OrlindeRun run(package, scope.prompter);
    ASSERT_TRUE(run.main->openBid().gTenderOpen) << run.messages().join(QLatin1Char('\n')).toStdString();
    // The office probe as the program's start runs it once the window shows.
    OfficeProbeRun probe;
    run.main->SetOfficeProbe(&probe);
    probe.startProbe(suite::test::stageDir() + QStringLiteral("/plugs/tempHestrin.doc"));
    const auto lots = xmlbind::items(run.main->openBid().gProject, "PACKAGES", "PACKAGE");
    ASSERT_TRUE(run.tickLot(xmlbind::childText(lots.front(), "ID")));
    run.main->actTbnr->trigger();
    ASSERT_NE(run.workbench, nullptr);
    const opensave::OpenBidState& bid = run.main->openBid();
    const QString entry = QDir(bid.gWorkDir).relativeFilePath(bid.gProjectXmlFile);

    // --- what the check finds missing at first ------------------------------
    const QStringList before = runCheck(run, scope.prompter);
    EXPECT_EQ(before, (QStringList{QStringLiteral("证明材料附件|第一标段 路灯|业绩证明|未录入"),
                                   QStringLiteral("投标函（表单）|第一标段 路灯|投标函|未录入")}));

    QWebEngineView* form = nullptr;
    const auto formShown = [&] { return (form = run.formView()) != nullptr; };

    // --- the HTML form reached from the overview's 编辑内容 -------------------
    // The link's handler loads the form's own page: it must not run inside the
    // list page's call, where the web engine cannot load another page.
    {
        const QString row = QStringLiteral(
            "Array.from(document.querySelectorAll('tr')).find(function (tr) {"
            " return tr.innerText.indexOf('投标函（表单）') >= 0 && tr.querySelector('a[name=abjnr]'); })");
        // A click before the page's link to the program is up reaches nothing.
        QWebEngineView* list = run.showTopList(row + QStringLiteral(" !== undefined"));
        ASSERT_NE(list, nullptr);
        suite::test::js(list, row + QStringLiteral(".querySelector('a[name=abjnr]').click(); true"));
        ASSERT_TRUE(orlinderoad::waitUntil([&] { return run.pageShown() == QLatin1String("tp_form") && formShown(); },
                                           suite::test::kPatienceMs));
        ASSERT_TRUE(suite::test::waitJs(form, QStringLiteral("document.getElementsByName('C07').length > 0"), suite::test::kPatienceMs));
        EXPECT_TRUE(said(scope.prompter).isEmpty()) << said(scope.prompter).join(QLatin1Char('|')).toStdString();

        // An answered attachment shows its converted PDF to be checked.
        const QString proof = QStringLiteral(
            "Array.from(document.querySelectorAll('tr')).find(function (tr) {"
            " return tr.innerText.indexOf('资格证明文件') >= 0 && tr.querySelector('a[name=abjnr]'); })");
        list = run.showTopList(proof + QStringLiteral(" !== undefined"));
        ASSERT_NE(list, nullptr);
        suite::test::js(list, proof + QStringLiteral(".querySelector('a[name=abjnr]').click(); true"));
        EXPECT_TRUE(orlinderoad::waitUntil([&] { return run.workbench->tpnrlb2_pdfviewer->pageCount() == 1; }, suite::test::kPatienceMs));
    }

    // --- the HTML form: every field filled, 确认修改 --------------------------
    ASSERT_NO_FATAL_FAILURE(orlinderoad::answerLetterForm(run, scope.prompter));
    QTreeWidgetItem* letter = run.leaf(QStringLiteral("投标函（表单）"));

    // --- the attachment list: a PDF uploaded with 上传本地文件 -----------------
    const QString proof = packages.file(QStringLiteral("业绩证明.pdf"));
    orlinderoad::writeProofPdf(proof, QStringLiteral("业绩证明"));
    ASSERT_NO_FATAL_FAILURE(orlinderoad::uploadProof(run, scope.prompter, proof));
    run.clickNode(letter);

    // --- a product chosen for the row table's 投标型号 with 选择商品 ----------
    {
        QTreeWidgetItem* rows = run.leaf(QStringLiteral("分项报价明细"));
        ASSERT_NE(rows, nullptr);
        run.clickNode(rows);
        auto* grid = run.workbench->tp_form->findChild<QTableView*>(QStringLiteral("rowTable1"));
        ASSERT_NE(grid, nullptr);
        const int column = orlinderoad::rowTableColumn(grid, QStringLiteral("投标型号"));
        ASSERT_GE(column, 0);
        const QString offered = orlinderoad::chooseProduct(grid, 0, column);
        ASSERT_FALSE(offered.isEmpty()) << "选择商品 offered no model";
        EXPECT_EQ(grid->model()->index(0, column).data().toString(), offered);
        EXPECT_TRUE(run.workbench->ContentChanged);
        run.clickNode(letter);
    }

    // --- a second agent for the supplier type, through 选择代理商 -------------
    {
        const QString lot = xmlbind::childText(lots.front(), "ID");
        const QString link = QStringLiteral("abjnr_D12_") + lot;
        QWebEngineView* list = run.showTopList(QStringLiteral("document.getElementById('%1') !== null").arg(link));
        ASSERT_NE(list, nullptr);
        suite::test::js(list, QStringLiteral("document.getElementById('%1').click(); true").arg(link));
        QTableView* agents = nullptr;
        ASSERT_TRUE(orlinderoad::waitUntil([&] {
            agents = run.workbench->tp_form->findChild<QTableView*>(QStringLiteral("gd_DLS"));
            return agents && agents->isVisible();
        }, suite::test::kPatienceMs));
        const auto pressIn = [&](QWidget* holder, const QString& caption) {
            for (QPushButton* b : holder->findChildren<QPushButton*>())
                if (b->text() == caption && b->isVisible()) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    return true;
                }
            return false;
        };
        ASSERT_TRUE(pressIn(agents->parentWidget(), QStringLiteral("添加行")));
        QStringList offered;
        const int last = agents->model()->rowCount() - 1;
        {
            const orlinderoad::ModalAnswer picker(QStringLiteral("frmChooseGHS"), [&](QDialog& dialog) {
                auto* list = dialog.findChild<QTableView*>(QStringLiteral("gd_DLS"));
                for (int r = 0; list && r < list->model()->rowCount(); ++r)
                    offered << list->model()->index(r, 1).data().toString();
                if (!offered.isEmpty()) {
                    list->setCurrentIndex(list->model()->index(0, 1));
                    dialog.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
                } else {
                    dialog.reject();
                }
            });
            QWidget* cell = agents->indexWidget(agents->model()->index(last, 0));
            ASSERT_NE(cell, nullptr);
            ASSERT_TRUE(pressIn(cell, QStringLiteral("选择代理商")));
            orlinderoad::waitUntil([&] { return picker.answered(); });
        }
        // The agent not chosen yet is the one offered.
        EXPECT_EQ(offered, QStringList{QStringLiteral("示例市城市照明设备代理销售有限责任公司")});
        EXPECT_EQ(agents->model()->index(last, 0).data().toString(), QStringLiteral("示例市城市照明设备代理销售有限责任公司"));
        ASSERT_TRUE(pressIn(agents->parentWidget(), QStringLiteral("保存")));
        scope.prompter->clear();
        QTest::mouseClick(run.workbench->tpForm_btn_ok, Qt::LeftButton);
        suite::test::deliverQueued();
        EXPECT_TRUE(said(scope.prompter).isEmpty()) << said(scope.prompter).join(QLatin1Char('|')).toStdString();
        // Back to the list the page was opened from.
        QTest::mouseClick(run.workbench->tpForm_btn_back, Qt::LeftButton);
        suite::test::deliverQueued();
    }

    // --- a Word file imported for 投标函 from the list's 导入文件 ---------------
    // (through LibreOffice: without it the step is left out)
    if (suite::test::haveChecker(QStringLiteral("soffice"))) {
        const QString word = packages.file(QStringLiteral("投标函.doc"));
        ASSERT_TRUE(QFile::copy(suite::test::stageDir() + QStringLiteral("/tool/Hestrin/temp.doc"), word));
        QWebEngineView* list = run.showTopList(QStringLiteral("document.getElementById('adrwj_D01_') !== null"));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(run.pageShown(), QStringLiteral("tp_ListHtml"));
        probe.waitForSettled();
        ASSERT_TRUE(run.main->vbaUsable()) << probe.reason().toStdString();
        const QString oldWord = answerFile(bid.gProject, QStringLiteral("D01"));
        scope.prompter->clear();
        scope.prompter->queuePath(word);
        suite::test::js(list, QStringLiteral("document.getElementById('adrwj_D01_').click(); true"));
        ASSERT_TRUE(orlinderoad::waitUntil([&] { return !scope.prompter->shown().empty(); }, suite::test::kPatienceMs));
        // The conversion runs in the office; the answer then names the new file.
        ASSERT_TRUE(orlinderoad::waitUntil([&] {
            return answerFile(bid.gProject, QStringLiteral("D01")) != oldWord || !said(scope.prompter).isEmpty();
        }, 120000));
        EXPECT_TRUE(said(scope.prompter).isEmpty()) << said(scope.prompter).join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(answerFile(bid.gProject, QStringLiteral("D01")).endsWith(QStringLiteral(".doc")));
        // Nothing of the conversion is left in the run's temp folder.
        QStringList left;
        for (const QFileInfo& f : QDir(platform::privateTempDir()).entryInfoList(QDir::Files))
            if (f.suffix().compare(QLatin1String("doc"), Qt::CaseInsensitive) == 0 || f.suffix() == QLatin1String("pdf"))
                left << f.fileName();
        EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(',')).toStdString();
    }

    // --- nothing left for the check ------------------------------------------
    const QStringList after = runCheck(run, scope.prompter);
    EXPECT_TRUE(after.isEmpty()) << after.join(QLatin1Char('\n')).toStdString();

    // --- saved, closed, opened again: the answers are there -----------------
    scope.prompter->clear();
    run.main->actSave->trigger();
    EXPECT_EQ(run.main->RzStatusPane4->text(), QStringLiteral("保存内容:成功"));
    run.end();
    // The program's run files went with it.
    {
        const QStringList left = orlinderoad::privateTempLeft();
        EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char('\n')).toStdString();
    }

    SUITE_REQUIRE_TOOL("unzip");
    const auto saved = suite::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), package, entry});
    ASSERT_EQ(saved.exitCode, 0);
    const QString project = QString::fromUtf8(saved.out);
    EXPECT_TRUE(project.contains(QRegularExpression(QStringLiteral("<ID>F7</ID>.*?<ZDZ>11010519491231002X</ZDZ>"),
                                                    QRegularExpression::DotMatchesEverythingOption)));
    EXPECT_TRUE(project.contains(QRegularExpression(QStringLiteral("<DLSXX>\\s*<ID>DL002</ID>")))) << "the second agent";
    OrlindeRun again(package, scope.prompter);
    ASSERT_TRUE(again.main->openBid().gTenderOpen);
    ASSERT_TRUE(again.main->isSelectedPackage());
    again.main->actTbnr->trigger();
    EXPECT_TRUE(runCheck(again, scope.prompter).isEmpty());
}
