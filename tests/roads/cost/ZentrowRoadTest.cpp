// Zentrow as a user meets it: import a tender exchange file from the
// toolbar, click every node of the tree and see its frame, add a single and
// a unit project from the tree's menu, edit a cell, save, and open the saved
// file again in a new run.
#include "CostRoadSupport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace costroad;
using suite::test::ScratchDir;

TEST(ZentrowRoad, ImportWalkAddEditSaveReopen)
{
    SUITE_REQUIRE_TOOL("unzip");
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    ScriptedPrompts prompts;
    // A name as long as real ones are: wider than its box on the section page.
    const QString projectName = QStringLiteral("城南新区第一实验学校教学楼及室外配套工程施工总承包");
    const QString tszb = exchangeSampleAs(dir, "1", QStringLiteral("招标样例.TSZB"), projectName);
    const QString saved = dir.file(QStringLiteral("招标样例.vel"));
    QStringList treeAfterSave;
    QString editedRow;
    QString newUnitId;
    {
        WorkbenchRun run(cost::zentrowEdition(), {}, prompts.prompts);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(run.main, suite::test::kPatienceMs));
        EXPECT_EQ(run.main->windowTitle(), QStringLiteral("招标清单制作系统"));

        // 导入标准数据 on the toolbar, the file chosen in its dialog.
        prompts.prompts->queuePath(tszb);
        run.clickButton(QStringLiteral("tbtn_new"));
        ASSERT_TRUE(waitUntil([&] { return prompts.last() == QStringLiteral("导入成功！"); }))
            << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(run.tree()->topLevelItemCount(), 1);
        EXPECT_EQ(run.tree()->topLevelItem(0)->text(0), projectName);
        EXPECT_EQ(run.pageShown(), QStringLiteral("ts_bdxx"));
        // 项目名称 shows whole, from its start, in a face that has its
        // glyphs (so the line is measured for them).
        QLineEdit* nameBox = nullptr;
        for (QLineEdit* e : run.main->FrameBdxx->gcxx_lc_bdxx->findChildren<QLineEdit*>())
            if (e->text() == projectName)
                nameBox = e;
        ASSERT_NE(nameBox, nullptr);
        EXPECT_EQ(nameBox->cursorPosition(), 0);
        EXPECT_LE(QFontMetrics(nameBox->font()).horizontalAdvance(projectName), nameBox->width());
        EXPECT_TRUE(QFontDatabase::writingSystems(QFontInfo(nameBox->font()).family())
                        .contains(QFontDatabase::SimplifiedChinese))
            << QFontInfo(nameBox->font()).family().toStdString();
        // The tender information has no dates: its date boxes show none.
        const QList<QDateEdit*> dates = run.main->FrameBdxx->gcxx_lc_bdxx->findChildren<QDateEdit*>();
        EXPECT_EQ(dates.size(), 2);
        for (QDateEdit* d : dates)
            EXPECT_TRUE(d->text().trimmed().isEmpty()) << d->text().toStdString();
        run.main->grab().save(QStringLiteral(ROADS_SHOT_DIR "/zentrow-road.png"));

        walkTree(run);

        // A single project under the section, from the tree's menu.
        QTreeWidgetItem* root = run.tree()->topLevelItem(0);
        const int singles = root->childCount();
        ASSERT_TRUE(run.chooseFromNodeMenu(root, QStringLiteral("新建单项工程")));
        ASSERT_TRUE(waitUntil([&] { return root->childCount() == singles + 1; }));
        QTreeWidgetItem* single = root->child(singles);
        EXPECT_EQ(single->text(0), QStringLiteral("单项工程"));
        EXPECT_EQ(run.tree()->currentItem(), single);
        expectFrameOf(run, single);

        // A unit project under it: the kind dialog answered as a user does,
        // with its editions in sight.
        ModalAnswerer answerer;
        bool editionsShown = false;
        answerer.queue([&](QDialog* d) {
            auto* kinds = d->findChild<QComboBox*>(QStringLiteral("ComboBox_dwgc"));
            ASSERT_NE(kinds, nullptr);
            kinds->setCurrentIndex(kinds->findText(QStringLiteral("安装工程")));
            QRadioButton* edition2016 = nullptr;
            for (QRadioButton* r : d->findChildren<QRadioButton*>())
                if (r->text() == QStringLiteral("16定额"))
                    edition2016 = r;
            ASSERT_NE(edition2016, nullptr);
            editionsShown = edition2016->isVisible();
            QTest::mouseClick(edition2016, Qt::LeftButton);
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
        });
        ASSERT_TRUE(run.chooseFromNodeMenu(single, QStringLiteral("新建单位工程")));
        ASSERT_TRUE(waitUntil([&] { return single->childCount() == 1; }))
            << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(answerer.seen, QStringList{QStringLiteral("请选择单位工程")});
        EXPECT_TRUE(editionsShown);
        QTreeWidgetItem* unit = single->child(0);
        EXPECT_EQ(unit->text(0), QStringLiteral("安装"));
        newUnitId = unit->text(1);
        expectFrameOf(run, unit);

        // Edit a fee rate of the new unit's summary, as typed into the grid.
        auto* grid = run.main->FrameZyxx->findChild<QTableView*>(QStringLiteral("grid_xxDBTableView1"));
        ASSERT_NE(grid, nullptr);
        cost::TPageModel* model = run.main->FrameZyxx->pages.grid_xx;
        ASSERT_GT(model->rowCount(), 0);
        const int rate = model->columnOf(QStringLiteral("JFXS"));
        const QModelIndex cell = model->index(0, rate);
        ASSERT_TRUE(model->flags(cell) & Qt::ItemIsEditable);
        run.main->activateWindow();
        grid->scrollTo(cell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && grid->isAncestorOf(QApplication::focusWidget()); }));
        QWidget* editor = QApplication::focusWidget();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("3.25"));
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return model->data(cell, Qt::EditRole).toDouble() == 3.25; }))
            << model->data(cell, Qt::EditRole).toString().toStdString();
        editedRow = model->value(0, QStringLiteral("ID")).toString();
        ASSERT_FALSE(editedRow.isEmpty());

        // 保存: the save dialog's choice, then the message.
        prompts.prompts->queuePath(saved);
        run.clickButton(QStringLiteral("tbtn_save"));
        ASSERT_TRUE(waitUntil([&] { return prompts.last() == QStringLiteral("保存成功！"); }))
            << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
        treeAfterSave = treeLines(run.tree());

        // 退出: the question answered yes, the window goes and takes its
        // work folder with it.
        prompts.prompts->queueAnswer(platform::Prompter::Answer::Yes);
        run.clickButton(QStringLiteral("tbtn_quit"));
        ASSERT_TRUE(waitUntil([&] { return !run.main->isVisible(); }));
        const QString workDir = run.workDir;
        run.end();
        EXPECT_FALSE(QDir(workDir).exists());
        EXPECT_EQ(leftIn(QFileInfo(workDir).path()), QStringList{});
    }

    // On disk: the new nodes and the typed rate in the saved database.
    ASSERT_TRUE(QFileInfo(saved).isFile());
    const QString db = extractDatabase(saved, dir);
    ASSERT_FALSE(db.isEmpty());
    EXPECT_EQ(onDisk(db, QStringLiteral("SELECT XMMC FROM ZT_XMXX ORDER BY XH DESC LIMIT 1")), QStringLiteral("单项工程"));
    EXPECT_EQ(onDisk(db, QStringLiteral("SELECT ZYMC || '|' || DEMC FROM ZT_ZYXX WHERE ZYID=%1").arg(newUnitId)),
              QStringLiteral("安装|RV2016AZ"));
    EXPECT_EQ(onDisk(db, QStringLiteral("SELECT JFXS FROM ZT_ZYFYB WHERE ZYID=%1 AND ID=%2").arg(newUnitId, editedRow)),
              QStringLiteral("3.25"));

    // A new run opens the saved file from its command line: the same tree,
    // and the typed rate in the grid.
    {
        WorkbenchRun run(cost::zentrowEdition(), {saved}, prompts.prompts);
        ASSERT_TRUE(waitUntil([&] { return run.tree()->topLevelItemCount() == 1; }))
            << prompts.prompts->messages().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(treeLines(run.tree()), treeAfterSave);
        QTreeWidgetItem* unit = nullptr;
        for (QTreeWidgetItem* n : allNodes(run.tree()))
            if (levelOf(n) == 2 && n->text(1) == newUnitId)
                unit = n;
        ASSERT_NE(unit, nullptr);
        run.clickNode(unit);
        expectFrameOf(run, unit);
        cost::TPageModel* model = run.main->FrameZyxx->pages.grid_xx;
        QString shown;
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->value(r, QStringLiteral("ID")).toString() == editedRow)
                shown = model->value(r, QStringLiteral("JFXS")).toString();
        EXPECT_EQ(shown.toDouble(), 3.25);
        prompts.prompts->queueAnswer(platform::Prompter::Answer::Yes);
        run.clickButton(QStringLiteral("tbtn_quit"));
        ASSERT_TRUE(waitUntil([&] { return !run.main->isVisible(); }));
    }
}

// 生成招标文件 refused by the tender check: the view opens with the check's
// caption and every group open, so the findings show at once; two single
// projects of one name are among them, under their name.
TEST(ZentrowRoad, RefusedTenderFileOpensTheFindingsExpanded)
{
    ScratchDir dir;
    ScriptedPrompts prompts;
    const QString tszb = exchangeSampleAs(dir, "1", QStringLiteral("招标样例.TSZB"));
    WorkbenchRun run(cost::zentrowEdition(), {}, prompts.prompts);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(run.main, suite::test::kPatienceMs));
    prompts.prompts->queuePath(tszb);
    run.clickButton(QStringLiteral("tbtn_new"));
    ASSERT_TRUE(waitUntil([&] { return run.tree()->topLevelItemCount() == 1; })) << prompts.last().toStdString();
    QTreeWidgetItem* section = run.tree()->topLevelItem(0);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(run.chooseFromNodeMenu(section, QStringLiteral("新建单项工程")));

    QString title;
    int groups = 0, collapsed = 0;
    QStringList findings;
    ModalAnswerer views;
    views.queue([&](QDialog* dialog) {
        title = dialog->windowTitle();
        auto* grid = dialog->findChild<QTreeView*>(QStringLiteral("grd_jy"));
        ASSERT_NE(grid, nullptr);
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int r = 0; r < grid->model()->rowCount(parent); ++r) {
                const QModelIndex row = grid->model()->index(r, 0, parent);
                if (grid->model()->hasChildren(row)) {
                    ++groups;
                    collapsed += grid->isExpanded(row) ? 0 : 1;
                    walk(row);
                } else {
                    findings << grid->model()->index(r, 1, parent).data().toString();
                }
            }
        };
        walk({});
        dialog->reject();
    });
    run.clickButton(QStringLiteral("tbtn_sczbwj"));
    ASSERT_TRUE(waitUntil([&] { return !views.seen.isEmpty(); }));
    EXPECT_EQ(title, QStringLiteral("规范性检查"));
    EXPECT_GT(groups, 3);
    EXPECT_EQ(collapsed, 0);
    EXPECT_TRUE(findings.contains(QStringLiteral("项目编码不能重复"))) << findings.join(u'|').toStdString();
    prompts.prompts->queueAnswer(platform::Prompter::Answer::Yes);
    run.clickButton(QStringLiteral("tbtn_quit"));
}
