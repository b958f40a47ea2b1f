// Orlinde's road with the sample tender, as a user walks it: open the
// package, tick the first lot, open the workbench, click through every
// directory of the tree, edit the row table and leave it for another
// directory by a tree click, save, close and open again.
#include "OrlindeRoadSupport.h"

#include "boq/forms/FormGCLQD.h"
#include "boq/forms/FrameTbwj.h"
#include "boq/pricedbill/TDM.h"
#include "common/forms/UnitMLDY.h"
#include "boq/forms/SheetView.h"
#include "content/LazyProgramPage.h"
#include "content/WorkbookPage.h"
#include "model/NodeWalk.h"
#include "shell/StatusPane.h"

#include <QAbstractItemModel>
#include <QAbstractProxyModel>
#include <QDirIterator>
#include <QPointer>
#include <QHeaderView>
#include <QDialog>
#include <QImage>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

using orlinderoad::OrlindeRun;
using orlinderoad::typeIntoCell;
using orlinderoad::waitUntil;

namespace {

QString projectEntry(const opensave::OpenBidState& bid)
{
    return QDir(bid.gWorkDir).relativeFilePath(bid.gProjectXmlFile);
}

// The project as saved in the package.
QString savedProject(const QString& package, const QString& entry)
{
    const auto r = suite::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), package, entry});
    return r.exitCode == 0 ? QString::fromUtf8(r.out) : QString();
}

int columnNamed(QTableView* view, const QString& caption)
{
    QAbstractItemModel* m = view->model();
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == caption)
            return c;
    return -1;
}

QTableView* rowTable(TfrmContent* workbench)
{
    return workbench->tp_form->findChild<QTableView*>(QStringLiteral("rowTable1"));
}

class OrlindeRoad : public orlinderoad::SampleTenderRoad {
protected:
    // A private copy of the staged sample with the bill directories.
    QString billSample()
    {
        const QString bill = packages.file(QStringLiteral("sample-bill.egp"));
        EXPECT_TRUE(QFile::copy(suite::test::stageDir() + QStringLiteral("/samples/sample-bill.egp"), bill));
        QFile::setPermissions(bill, QFile::ReadOwner | QFile::WriteOwner);
        return bill;
    }
    // The opened bid's first lot ticked and the workbench shown: the lot's
    // id, empty when the road did not get there.
    static QString toWorkbench(OrlindeRun& run)
    {
        if (!run.main->openBid().gTenderOpen) {
            ADD_FAILURE() << run.messages().join(QLatin1Char('\n')).toStdString();
            return {};
        }
        const auto lots = xmlbind::items(run.main->openBid().gProject, "PACKAGES", "PACKAGE");
        const QString lot = xmlbind::childText(lots.front(), "ID");
        if (!run.tickLot(lot))
            return {};
        run.main->actTbnr->trigger();
        return run.workbench ? lot : QString();
    }
};

} // namespace

TEST_F(OrlindeRoad, SampleTenderEveryDirectoryTheRowTableKeptSavedAndReopened)
{
    SUITE_REQUIRE_TOOL("unzip");
    QString workDir, entry, lotId;
    {
        OrlindeRun run(package, scope.prompter);
        const opensave::OpenBidState& bid = run.main->openBid();
        ASSERT_TRUE(bid.gTenderOpen) << run.messages().join(QLatin1Char('\n')).toStdString();
        workDir = bid.gWorkDir;
        entry = projectEntry(bid);
        const auto lots = xmlbind::items(bid.gProject, "PACKAGES", "PACKAGE");
        ASSERT_EQ(lots.size(), 2u);
        lotId = xmlbind::childText(lots.front(), "ID");
        ASSERT_TRUE(run.tickLot(lotId));

        // --- the workbench, every directory by a click in the tree ---------
        run.main->actTbnr->trigger();
        ASSERT_EQ(run.main->pcMain->currentWidget(), run.main->tsTbnr);
        ASSERT_NE(run.workbench, nullptr);
        // A step button can be clicked only when its step can run (the
        // export waits for every required item).
        run.main->UpdateActions();
        for (const auto& [button, action] : {std::pair{run.main->dh_btn_xzfb, run.main->actXmfb},
                                             std::pair{run.main->dh_btn_wjbz, run.main->actTbnr},
                                             std::pair{run.main->dh_btn_wjdc, run.main->act_wjdc}})
            EXPECT_EQ(button->isEnabled(), action->isEnabled()) << action->text().toStdString();
        EXPECT_FALSE(run.main->dh_btn_wjdc->isEnabled());
        // The content list: each head cell sits over its column.
        ASSERT_NE(run.showTopList(QStringLiteral("document.querySelectorAll('#tbnr_tbody tr').length > 0")), nullptr);
        ASSERT_EQ(run.pageShown(), QStringLiteral("tp_ListHtml"));
        const QString offsets = suite::test::js(programPage(run.workbench->tpLiHt_thpnl->view()), QStringLiteral(
            "(function(){var h=document.querySelectorAll('thead th'),c=document.querySelector('#tbnr_tbody tr').children;"
            "if(h.length!==c.length)return 'head '+h.length+' cells '+c.length;"
            "for(var i=0;i<h.length;++i){var a=h[i].getBoundingClientRect(),b=c[i].getBoundingClientRect();"
            "if(Math.abs(a.left-b.left)>1||Math.abs(a.right-b.right)>1)return 'column '+i;}return 'ok';})()")).toString();
        EXPECT_EQ(offsets.toStdString(), "ok");
        // Two frames drawn with the rows in place, so the picture shows them.
        suite::test::js(programPage(run.workbench->tpLiHt_thpnl->view()), QStringLiteral(
            "window.roadPainted=false;requestAnimationFrame(function(){requestAnimationFrame(function(){"
            "window.roadPainted=true;});});true"));
        EXPECT_TRUE(suite::test::waitJs(programPage(run.workbench->tpLiHt_thpnl->view()),
                                        QStringLiteral("window.roadPainted===true")));
        // A picture for a person to look at, named by the screen scale the
        // run was given (the suite runs this road at 100 % and 150 %).
        const QString scale = qEnvironmentVariable("ROADS_SCALE", QStringLiteral("100"));
        run.main->grab().save(QStringLiteral(ROADS_SHOT_DIR "/orlinde-workbench-%1.png").arg(scale));
        // The status panes sit side by side, each text inside its own pane
        // (cut short with "…" where the bar is too narrow for it).
        {
            const QList<QLabel*> panes = {run.main->RzStatusPane1, run.main->RzStatusPane2, run.main->RzStatusPane3,
                                          run.main->RzStatusPane4};
            for (int i = 0; i < panes.size(); ++i) {
                SCOPED_TRACE(panes[i]->objectName().toStdString());
                auto* pane = qobject_cast<TStatusPane*>(panes[i]);
                ASSERT_NE(pane, nullptr);
                EXPECT_LE(pane->fontMetrics().horizontalAdvance(pane->shownText()), pane->contentsRect().width());
                const QString shown = pane->shownText();
                EXPECT_TRUE(shown.isEmpty() || pane->text().startsWith(shown.chopped(shown.endsWith(QChar(0x2026)) ? 1 : 0)))
                    << shown.toStdString();
                if (i > 0) {
                    EXPECT_LE(panes[i - 1]->geometry().right(), pane->geometry().left());
                }
            }
            EXPECT_TRUE(run.main->RzStatusPane1->text().startsWith(QStringLiteral("招标项目编号:")));
        }
        QList<QTreeWidgetItem*> leaves;
        for (QTreeWidgetItemIterator it(run.tree()); *it; ++it)
            if ((*it)->childCount() == 0)
                leaves << *it;
        ASSERT_GT(leaves.size(), 5);
        for (QTreeWidgetItem* leaf : leaves) {
            SCOPED_TRACE(leaf->text(0).toStdString());
            scope.prompter->clear();
            run.clickNode(leaf);
            EXPECT_EQ(run.tree()->currentItem(), leaf)
                << (run.tree()->currentItem() ? run.tree()->currentItem()->text(0).toStdString() : "none") << " | "
                << run.pageShown().toStdString() << " | " << run.messages().join(QLatin1Char('|')).toStdString();
            EXPECT_NE(run.pageShown(), QStringLiteral("tsWaiting"));
        }

        // --- the row table: an edit, then another directory ---------------
        QTreeWidgetItem* rows = run.leaf(QStringLiteral("分项报价明细"));
        QTreeWidgetItem* letter = run.leaf(QStringLiteral("投标函（表单）"));
        ASSERT_TRUE(rows && letter);
        run.clickNode(rows);
        ASSERT_EQ(run.pageShown(), QStringLiteral("tp_form"));
        QTableView* grid = rowTable(run.workbench);
        ASSERT_NE(grid, nullptr);
        const int quantity = columnNamed(grid, QStringLiteral("数量"));
        ASSERT_GE(quantity, 0);
        typeIntoCell(grid, 0, quantity, QStringLiteral("150"));
        EXPECT_EQ(grid->model()->index(0, quantity).data().toString(), QStringLiteral("150"));
        // Leaving the edited page for another directory whose page is not a
        // form (the old grid stays on the hidden form page and must not
        // outlive its table), then for another form.
        scope.prompter->clear();
        const QPointer<QTableView> oldGrid = grid;
        const QPointer<QAbstractItemModel> oldTable = qobject_cast<QAbstractProxyModel*>(grid->model())->sourceModel();
        QTreeWidgetItem* attachments = run.leaf(QStringLiteral("证明材料附件"));
        ASSERT_NE(attachments, nullptr);
        // A form page whose build waits for its web page while the old grid
        // is still on screen.
        run.clickNode(letter);
        suite::test::deliverQueued();
        EXPECT_EQ(run.tree()->currentItem(), letter) << run.messages().join(QLatin1Char('|')).toStdString();
        run.clickNode(rows);
        grid = rowTable(run.workbench);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->model()->index(0, quantity).data().toString(), QStringLiteral("150"));
        run.clickNode(attachments);
        suite::test::deliverQueued();
        EXPECT_EQ(run.tree()->currentItem(), attachments) << run.messages().join(QLatin1Char('|')).toStdString();
        EXPECT_NE(run.pageShown(), QStringLiteral("tp_form"));
        run.main->grab();   // every widget of the window painted once
        // While the old grid lives, so does the table it shows and asks.
        if (oldGrid) {
            EXPECT_FALSE(oldTable.isNull()) << "the old grid outlived its table";
            if (!oldTable.isNull()) {
                EXPECT_EQ(oldGrid->model()->headerData(quantity, Qt::Horizontal).toString(), QStringLiteral("数量"));
            }
        }
        run.clickNode(letter);
        suite::test::deliverQueued();
        EXPECT_EQ(run.tree()->currentItem(), letter) << run.messages().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(run.pageShown(), QStringLiteral("tp_form"));
        EXPECT_EQ(run.workbench->tpForm_Panel1->title()->text(), QStringLiteral("投标函（表单）"));
        run.clickNode(rows);
        grid = rowTable(run.workbench);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->model()->index(0, quantity).data().toString(), QStringLiteral("150"));
        run.clickNode(letter);

        // --- a picture item: 载入图片 asks for the picture and shows it -----
        const QString photo = packages.file(QStringLiteral("服务网点.jpg"));
        {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(Qt::darkGreen);
            ASSERT_TRUE(image.save(photo, "JPG"));
        }
        QTreeWidgetItem* service = run.leaf(QStringLiteral("售后服务"));
        ASSERT_NE(service, nullptr);
        run.clickNode(service);
        ASSERT_EQ(run.pageShown(), QStringLiteral("tp_form"));
        QPushButton* load = nullptr;
        for (QPushButton* b : run.workbench->tp_form->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("载入图片") && b->isVisible())
                load = b;
        ASSERT_NE(load, nullptr);
        ASSERT_TRUE(load->isEnabled());
        scope.prompter->clear();
        scope.prompter->queuePath(photo);
        int clicks = 0;
        QObject::connect(load, &QPushButton::clicked, [&clicks] { ++clicks; });
        QTest::mouseClick(load, Qt::LeftButton);
        waitUntil([&] { return !scope.prompter->shown().empty(); });
        EXPECT_EQ(clicks, 1);
        ASSERT_FALSE(scope.prompter->shown().empty()) << "载入图片 did nothing and said nothing";
        EXPECT_EQ(scope.prompter->shown().front().kind, QStringLiteral("open"));
        EXPECT_TRUE(run.workbench->ContentChanged);
        run.clickNode(letter);
        // The picture went into the work folder's resources.
        EXPECT_FALSE(QDir(workDir + QStringLiteral("/resources/tb")).entryList({QStringLiteral("*.jpg")}).isEmpty());

        // --- save ----------------------------------------------------------
        scope.prompter->clear();
        run.main->actSave->trigger();
        EXPECT_EQ(run.main->RzStatusPane4->text(), QStringLiteral("保存内容:成功"));
        const QString saved = savedProject(package, entry);
        ASSERT_FALSE(saved.isEmpty());
        EXPECT_TRUE(saved.contains(QRegularExpression(QStringLiteral("<ID>C_SL</ID>\\s*(<SJLX>N</SJLX>\\s*)?<ZDZ>150</ZDZ>"))))
            << saved.mid(saved.indexOf(QStringLiteral("<ID>C_SL</ID>"), saved.indexOf(QStringLiteral("<POST>"), saved.indexOf(QStringLiteral("分项报价明细")))) - 40, 200).toStdString();
        run.end();
    }
    // The work folder went with the program, and so did its run files; no
    // child is left unreaped.
    EXPECT_FALSE(QFileInfo::exists(workDir)) << workDir.toStdString();
    {
        QStringList left;
        QDirIterator it(platform::privateTempDir(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            left << it.next();
        EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char('\n')).toStdString();
        const auto ps = suite::test::runTool(QStringLiteral("ps"), {QStringLiteral("--ppid"),
                                             QString::number(QCoreApplication::applicationPid()),
                                             QStringLiteral("-o"), QStringLiteral("stat=,comm=")});
        EXPECT_FALSE(QString::fromUtf8(ps.out).contains(QRegularExpression(QStringLiteral("^Z"), QRegularExpression::MultilineOption)))
            << ps.out.toStdString();
    }

    // --- open again: the answer is there ----------------------------------
    OrlindeRun again(package, scope.prompter);
    ASSERT_TRUE(again.main->openBid().gTenderOpen) << again.messages().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(again.main->isSelectedPackage());
    again.main->actTbnr->trigger();
    QTreeWidgetItem* rows = again.leaf(QStringLiteral("分项报价明细"));
    ASSERT_NE(rows, nullptr);
    again.clickNode(rows);
    QTableView* grid = rowTable(again.workbench);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->index(0, columnNamed(grid, QStringLiteral("数量"))).data().toString(), QStringLiteral("150"));
}

// Every enabled action of the main window's menus, triggered once with a
// tender open and a lot chosen, changes what the user sees or says
// something. Left out: 退出 (ends the run), 计算器 and 环境检测 (start
// programs of the desktop), 检查更新 (asks the platform), and 帮助 and
// 工具栏, whose handlers do nothing by design.
TEST_F(OrlindeRoad, NoEnabledMenuActionIsSilent)
{
    OrlindeRun run(package, scope.prompter);
    ASSERT_TRUE(run.main->openBid().gTenderOpen);
    const auto lots = xmlbind::items(run.main->openBid().gProject, "PACKAGES", "PACKAGE");
    ASSERT_FALSE(lots.empty());
    ASSERT_TRUE(run.tickLot(xmlbind::childText(lots.front(), "ID")));
    run.main->UpdateActions();
    const QStringList leftOut = {QStringLiteral("actExit"), QStringLiteral("actCalc"), QStringLiteral("act_Hestrin"),
                                 QStringLiteral("actUpdate"), QStringLiteral("actHelp"), QStringLiteral("actToolbar")};
    QList<QAction*> actions;
    for (QAction* top : run.main->menuBar()->actions())
        if (QMenu* menu = top->menu())
            for (QAction* a : menu->actions())
                if (!a->isSeparator() && !a->menu() && !leftOut.contains(a->objectName()))
                    actions << a;
    ASSERT_GT(actions.size(), 8);
    QStringList silent;
    for (QAction* a : actions) {
        run.main->UpdateActions();
        if (!a->isEnabled())
            continue;
        QSet<QWidget*> shownBefore;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                shownBefore << w;
        const QWidget* page = run.main->pcMain->currentWidget();
        const bool checked = a->isChecked();
        const QString status = run.main->RzStatusPane4->text();
        const bool changed = run.main->ContentChanged();
        scope.prompter->clear();
        // A window the action opens modally is seen, then closed.
        bool modal = false;
        QTimer closer;
        closer.setInterval(50);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && !shownBefore.contains(d)) {
                    modal = true;
                    d->reject();
                }
        });
        closer.start();
        a->trigger();
        // What the action does may come through a queued call or a timer.
        const auto seenNow = [&] {
            if (modal || run.main->pcMain->currentWidget() != page || a->isChecked() != checked
                || run.main->RzStatusPane4->text() != status || run.main->ContentChanged() != changed
                || !scope.prompter->shown().empty())
                return true;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && !shownBefore.contains(w))
                    return true;
            return false;
        };
        const bool seen = waitUntil(seenNow);
        closer.stop();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !shownBefore.contains(w))
                w->hide();
        if (!seen)
            silent << a->text();
    }
    EXPECT_TRUE(silent.isEmpty()) << silent.join(QStringLiteral(", ")).toStdString();
    run.main->SetisLocked(false);
}

// The sample with the bill contents, through its directories as far as the
// bill pages are built: every leaf clicked shows a page (the bill items open
// their pages or say what they lack), the list marks the bill items, and the
// package saves and opens again.
TEST_F(OrlindeRoad, BillSampleEveryDirectorySavedAndReopened)
{
    SUITE_REQUIRE_TOOL("unzip");
    const QString bill = billSample();
    {
        // The priced bill's leaf starts the cost workbench: here one that
        // opens the bill and is closed again by its user.
        qunsetenv("QUARVEL_USER_STEPS");
        OrlindeRun run(bill, scope.prompter, [](OrlindeRun& r) {
            ASSERT_TRUE(r.linkTool(QStringLiteral("tool/qd/quarvel"), QStringLiteral(QUARVEL_USER_EXE)));
        });
        ASSERT_FALSE(toWorkbench(run).isEmpty());
        for (const char* directory : {"投标报价清单", "工程量清单数据"})
            EXPECT_NE(run.node(QString::fromUtf8(directory)), nullptr) << directory;
        QList<QTreeWidgetItem*> leaves;
        for (QTreeWidgetItemIterator it(run.tree()); *it; ++it)
            if ((*it)->childCount() == 0)
                leaves << *it;
        for (QTreeWidgetItem* leaf : leaves) {
            SCOPED_TRACE(leaf->text(0).toStdString() + " of "
                         + (leaf->parent() ? leaf->parent()->text(0).toStdString() : std::string()));
            scope.prompter->clear();
            run.clickNode(leaf);
            suite::test::deliverQueued();
            EXPECT_EQ(run.tree()->currentItem(), leaf) << run.messages().join(QLatin1Char('|')).toStdString();
            EXPECT_NE(run.pageShown(), QStringLiteral("tsWaiting"));
            // The bid-data frame is made when its page first shows.
            if (leaf->parent() && leaf->parent()->text(0) == QStringLiteral("工程量清单数据")) {
                EXPECT_EQ(run.pageShown(), QStringLiteral("tp_sdb"));
                ASSERT_TRUE(run.workbench->hasFrameTBWJXX());
                EXPECT_TRUE(run.workbench->FrameTBWJXX()->isVisible());
            }
        }
        scope.prompter->clear();
        run.main->actSave->trigger();
        EXPECT_EQ(run.main->RzStatusPane4->text(), QStringLiteral("保存内容:成功"));
        run.end();
    }
    OrlindeRun again(bill, scope.prompter);
    ASSERT_TRUE(again.main->openBid().gTenderOpen) << again.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(again.main->isSelectedPackage());
}

// The content list and its marks follow the lots the bidder chooses: with
// the second lot ticked its rows come in, its unanswered 资格证明文件 without
// the mark the first lot's answered one has; with it given up they go again.
TEST_F(OrlindeRoad, TheContentListFollowsTheLotsChosen)
{
    const QString bill = billSample();
    OrlindeRun run(bill, scope.prompter);
    ASSERT_FALSE(toWorkbench(run).isEmpty());
    const xmlbind::IXMLNode project = run.main->openBid().gProject;
    const auto lots = xmlbind::items(project, "PACKAGES", "PACKAGE");
    ASSERT_EQ(lots.size(), 2u);
    const QString first = xmlbind::childText(lots[0], "ID"), second = xmlbind::childText(lots[1], "ID");
    QString qualification;
    for (const xmlbind::IXMLNode& d : xmlbind::items(project, "DIRECTORIES", "DIRECTORY"))
        if (xmlbind::childText(d, "ZLMC") == QStringLiteral("资格证明文件"))
            qualification = xmlbind::childText(d, "ID");
    ASSERT_FALSE(qualification.isEmpty());
    // The list's rows of a lot, and whether a directory's 编辑内容 carries the mark.
    const auto list = [&] { return run.showTopList(QStringLiteral("document.querySelectorAll('#tbnr_tbody tr').length > 0")); };
    const auto rowsOf = [&](QWebEngineView* page, const QString& lot) {
        return suite::test::js(page, QStringLiteral("document.querySelectorAll('#tbnr_tbody a[bid=\"%1\"][name=apdfyl]').length")
                                         .arg(lot)).toInt();
    };
    const auto marked = [&](QWebEngineView* page, const QString& lot) {
        return suite::test::js(page, QStringLiteral("(function(){var e=document.getElementById('sbjnr_%1_%2');"
                                                    "return e?e.className:'none';})()").arg(qualification, lot)).toString();
    };
    const QString mark = QStringLiteral("fa fa-check-circle green");

    QWebEngineView* page = list();
    ASSERT_NE(page, nullptr);
    const int firstRows = rowsOf(page, first);
    EXPECT_GT(firstRows, 0);
    EXPECT_EQ(rowsOf(page, second), 0);
    EXPECT_EQ(marked(page, first), mark);

    for (bool chosen : {true, false}) {
        SCOPED_TRACE(chosen ? "second lot ticked" : "second lot given up");
        ASSERT_TRUE(run.clickLot(second));
        ASSERT_EQ(xmlbind::childText(lots[1], "SFXY").trimmed(), chosen ? QStringLiteral("1") : QStringLiteral("0"));
        run.main->actTbnr->trigger();
        page = list();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(rowsOf(page, first), firstRows);
        EXPECT_EQ(rowsOf(page, second) > 0, chosen);
        EXPECT_EQ(marked(page, first), mark);
        EXPECT_EQ(marked(page, second), chosen ? QString() : QStringLiteral("none"));
    }
    run.end();
}

// The bid-data page's interface file, as a bidder reaches it from the lot's
// 工程量清单数据: 导出标准数据 writes the bid's bill as a .YDB (read back
// with mdb-export); 导入标准数据 refuses the empty template, and the exported
// file when the mapping is cancelled, each leaving the bid database as it
// was (sqlite3's dump); with the mapping confirmed the file comes in. No
// working copy of the file outlasts an import.
TEST_F(OrlindeRoad, BidDataInterfaceFileGoesOutAndComesBackIn)
{
    SUITE_REQUIRE_TOOL("mdb-export");
    SUITE_REQUIRE_TOOL("sqlite3");
    OrlindeRun run(billSample(), scope.prompter);
    ASSERT_FALSE(toWorkbench(run).isEmpty());
    QTreeWidgetItem* leaf = run.leaf(QStringLiteral("工程量清单数据"));
    ASSERT_NE(leaf, nullptr);
    run.clickNode(leaf);
    ASSERT_TRUE(waitUntil([&] { return run.pageShown() == QLatin1String("tp_sdb") && run.workbench->hasFrameTBWJXX(); }))
        << run.pageShown().toStdString();
    TFrameTBWJ* frame = run.workbench->FrameTBWJXX();
    ASSERT_TRUE(frame->btn_dcsj->isVisible() && frame->btn_drsj->isVisible());
    const QString db = frame->dm->conSDB.path();
    const QString workDir = run.main->openBid().gWorkDir;
    const auto sql = [&](const QString& statement) {
        const auto r = suite::test::runTool(QStringLiteral("sqlite3"), {db, statement});
        EXPECT_EQ(r.exitCode, 0) << statement.toStdString();
        return QString::fromUtf8(r.out).trimmed();
    };
    const auto workCopies = [&] { return QDir(workDir).entryList({QStringLiteral("*.YDB")}, QDir::Files); };

    suite::test::ScratchDir out;
    const QString ydb = out.file(QStringLiteral("报价.YDB"));
    scope.prompter->clear();
    scope.prompter->queuePath(ydb);
    QTest::mouseClick(frame->btn_dcsj, Qt::LeftButton);
    ASSERT_EQ(orlinderoad::said(scope.prompter), QStringList{QStringLiteral("成功导出YDB接口文件！")});
    const auto section = suite::test::runTool(QStringLiteral("mdb-export"), {ydb, QStringLiteral("BDXX")});
    ASSERT_EQ(section.exitCode, 0);
    EXPECT_TRUE(QString::fromUtf8(section.out).contains(QStringLiteral("\"第一标段 路灯\""))) << section.out.toStdString();
    const auto bill = suite::test::runTool(QStringLiteral("mdb-export"), {ydb, QStringLiteral("FBFXQD")});
    ASSERT_EQ(bill.exitCode, 0);
    const int billRows = int(QString::fromUtf8(bill.out).count(QLatin1Char('\n'))) - 1;   // less the heading
    EXPECT_GT(billRows, 0);
    EXPECT_EQ(billRows, sql(QStringLiteral("select count(*) from FBFXQD")).toInt());

    // Refused: the bid database exactly as before, no working copy left.
    const QString before = sql(QStringLiteral(".dump"));
    struct Refusal {
        const char* why;
        QString file;
        QString said;
    };
    const Refusal refusals[] = {
        {"the empty template", suite::test::stageDir() + QStringLiteral("/db/mbydb.YDB"),
         QStringLiteral("导入的接口文件中的标段信息有误，不能导入！")},
        {"the mapping cancelled", ydb, QStringLiteral("没有对应目录，不能导入！")},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.why);
        scope.prompter->clear();
        scope.prompter->queuePath(r.file);
        const orlinderoad::ModalAnswer mapping(QStringLiteral("frm_MLDY"), [](QDialog& dialog) {
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btn_cancel")), Qt::LeftButton);
        });
        QTest::mouseClick(frame->btn_drsj, Qt::LeftButton);
        EXPECT_EQ(orlinderoad::said(scope.prompter), QStringList{r.said});
        EXPECT_EQ(sql(QStringLiteral(".dump")), before);
        EXPECT_EQ(workCopies(), QStringList());
    }

    // Every table of the bid but the import's own (staging, the zip file's
    // extras, the mapping), one after another.
    const auto tables = [&] {
        QString dump;
        for (const QString& t : sql(QStringLiteral("select name from sqlite_master where type='table' and name not like "
                                                   "'Y\\_%' escape '\\' and name not like 'X\\_%' escape '\\' and "
                                                   "name<>'MLDY' order by name"))
                                    .split(u'\n', Qt::SkipEmptyParts))
            dump += sql(QStringLiteral(".dump '%1'").arg(t));
        return dump;
    };
    const QString tablesBefore = tables();
    scope.prompter->clear();
    scope.prompter->queuePath(ydb);
    // The sample's unit project has no name, so nothing pairs it by name:
    // the bidder picks the file's unit for it in the dialog, then 确定.
    const orlinderoad::ModalAnswer mapping(QStringLiteral("frm_MLDY"), [](QDialog& dialog) {
        auto& pairs = static_cast<Tfrm_MLDY&>(dialog);
        pairs.treeMLDYEdited(QStringLiteral("ZY1"), QStringLiteral("ZY1"));
        QTest::mouseClick(pairs.btn_ok, Qt::LeftButton);
    });
    QTest::mouseClick(frame->btn_drsj, Qt::LeftButton);
    EXPECT_TRUE(mapping.answered());
    EXPECT_EQ(orlinderoad::said(scope.prompter), QStringList{QStringLiteral("成功导入YDB接口文件！")});
    // The pairs it merged by are the bid's now.
    EXPECT_EQ(sql(QStringLiteral("select group_concat(NID || '=' || DYBZ, ' ') from (select * from MLDY order by LB)")),
              QStringLiteral("BD1=BD1 XM1=XM1 ZY1=ZY1"));
    EXPECT_EQ(sql(QStringLiteral("select count(*) from FBFXQD")).toInt(), billRows);
    // The bid's own file came back: every table as it was, but the mark of
    // the import the section row keeps.
    const QString mark = sql(QStringLiteral("select BZ6 from ZT_BDXX"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^1\\|\\d{14}$")).match(mark).hasMatch()) << mark.toStdString();
    EXPECT_EQ(tables().replace(QStringLiteral("'%1','%1'").arg(mark), QStringLiteral("NULL,NULL")), tablesBefore);
    EXPECT_EQ(workCopies(), QStringList());
    run.end();
}

// The bill workbook page with the real windows: cells typed into the sheet
// view are saved as typed, a number only when it is a finite one, and
// 保存数据 gives one answer about the file (the check fails on "inf").
TEST_F(OrlindeRoad, BillWorkbookCellsAreSavedAsTypedAndTheSaveAnswersOnce)
{
    SUITE_REQUIRE_TOOL("unzip");
    SUITE_REQUIRE_TOOL("xmllint");
    OrlindeRun run(billSample(), scope.prompter);
    const QString lot = toWorkbench(run);
    ASSERT_FALSE(lot.isEmpty());
    // The bill's 编辑内容 in the content list.
    const QString link = QStringLiteral("abjnr_D11_") + lot;
    QWebEngineView* list = run.showTopList(QStringLiteral("document.getElementById('%1') !== null").arg(link));
    ASSERT_NE(list, nullptr);
    suite::test::js(list, QStringLiteral("document.getElementById('%1').click(); true").arg(link));
    ASSERT_TRUE(waitUntil([&] { return run.pageShown() == QStringLiteral("tp_xls_qd"); }, suite::test::kPatienceMs))
        << run.pageShown().toStdString() << " " << run.messages().join(QLatin1Char('|')).toStdString();
    auto* qd = run.workbench->tp_xls_qd()->findChild<boq::forms::TFormGCLQD*>();
    ASSERT_NE(qd, nullptr);
    QTableView* sheet = qd->dxsprdsht1->table();
    ASSERT_TRUE(waitUntil([&] { return sheet->isVisible() && sheet->model()->rowCount() > 3; }));

    typeIntoCell(sheet, 1, 6, QStringLiteral("inf"));     // G2, 综合单价
    typeIntoCell(sheet, 2, 6, QStringLiteral("12.50"));   // G3
    EXPECT_EQ(sheet->model()->index(1, 6).data().toString(), QStringLiteral("inf"));

    scope.prompter->clear();
    auto* save = run.workbench->findChild<QPushButton*>(QStringLiteral("tbn_qd_bcsj"));
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    QStringList ofTheSave = scope.prompter->messages();
    ofTheSave.removeIf([](const QString& m) {
        return m != content::kWorkbookSavedWithErrors && m != content::kWorkbookSaveFailed;
    });
    EXPECT_EQ(ofTheSave, QStringList{content::kWorkbookSavedWithErrors})
        << scope.prompter->messages().join(QLatin1Char('|')).toStdString();

    const QString saved = qd->props().qdUpFileName;
    const auto part = suite::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), saved,
                                                                     QStringLiteral("xl/worksheets/sheet1.xml")});
    ASSERT_EQ(part.exitCode, 0) << qPrintable(saved);
    suite::test::ScratchDir dir;
    const QString xml = dir.file(QStringLiteral("sheet1.xml"));
    ASSERT_TRUE(suite::test::writeFile(xml, part.out));
    auto at = [&](const char* path) {
        return QString::fromUtf8(suite::test::runTool(QStringLiteral("xmllint"),
                                                      {QStringLiteral("--xpath"), QString::fromLatin1(path), xml})
                                     .out)
            .trimmed();
    };
    EXPECT_EQ(at("string(//*[local-name()='c'][@r='G2']/@t)"), QStringLiteral("inlineStr"));
    EXPECT_EQ(at("string(//*[local-name()='c'][@r='G2']//*[local-name()='t'])"), QStringLiteral("inf"));
    EXPECT_EQ(at("string(//*[local-name()='c'][@r='G3']/*[local-name()='v'])"), QStringLiteral("12.5"));
    run.end();
}
