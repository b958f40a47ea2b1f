// The workbench's import action: its precondition per edition, the tree and
// section page after it, and a saved imported project that opens again with
// its kept source.
#include "WorkbenchTestSupport.h"
#include "common/PackagePassword.h"
#include "cost/model/SectionDocument.h"
#include "cost/model/StandardImport.h"
#include "cost/shell/TDM.h"
#include "cost/shell/Unit_Kzj.h"
#include "common/forms/frmShowMessage.h"
#include "tests/dbfixture/ProjectFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidget>

using namespace suite::test;

namespace {

// The sample exchange file as another kind (文件类型 and extension).
QString sampleAs(const ScratchDir& dir, const char* type, const QString& extension)
{
    QByteArray bytes = readFile(fixturePath(QStringLiteral("exchange/import-bid.tstb")));
    bytes.replace("文件类型=\"2\"", QByteArray("文件类型=\"") + type + "\"");
    const QString file = dir.file(QStringLiteral("sample.") + extension);
    writeFile(file, bytes);
    return file;
}

void useTemplate(cost::Tfrm_ztKzj& w)
{
    QFile::remove(w.G.gDbTemplateFile);
    dbfixture::ProjectFixture::createTemplate(w.G.gDbTemplateFile);
}

QStringList treeLines(QTreeWidget* tree)
{
    QStringList lines;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* n, int depth) {
        lines << QString(depth, QLatin1Char(' ')) + n->text(0) + QLatin1Char('#') + n->text(1);
        for (int i = 0; i < n->childCount(); ++i)
            walk(n->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return lines;
}

} // namespace

TEST(ImportWindow, QuarvelNeedsAProjectAndZentrowMakesOne)
{
    costtest::WorkbenchEnvironment env;
    ScratchDir dir;
    {
        cost::Tfrm_ztKzj w(cost::quarvelEdition());
        w.FormCreate({});
        w.act1_drbzsj_kvExecute();
        EXPECT_EQ(env.prompts->messages(), QStringList{QStringLiteral("请先打开清单招标文件后再导入数据。")});
        EXPECT_FALSE(w.G.gBusy);
    }
    env.prompts->clear();
    cost::Tfrm_ztKzj w(cost::zentrowEdition());
    w.FormCreate({});
    useTemplate(w);
    env.prompts->queuePath(sampleAs(dir, "1", QStringLiteral("tszb")));
    w.act1_drbzsj_kvExecute();
    // The file chooser, then the one message.
    EXPECT_EQ(env.prompts->messages(), (QStringList{QString(), QStringLiteral("导入成功！")}))
        << env.prompts->messages().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(w.G.gBusy);
    ASSERT_EQ(w.cxTreeList1->topLevelItemCount(), 1);
    EXPECT_EQ(w.cxTreeList1->topLevelItem(0)->text(0), QStringLiteral("导入样例"));
    EXPECT_TRUE(w.cxTreeList1->topLevelItem(0)->isExpanded());
    EXPECT_EQ(w.pc_Main->currentWidget(), w.ts_bdxx);
    EXPECT_TRUE(QFileInfo(w.G.gWorkDir + QLatin1Char('/') + w.G.gProjectDbName).isFile());
    EXPECT_TRUE(w.G.gSourceYdbName.endsWith(QStringLiteral(".tszb")));
    EXPECT_TRUE(QFileInfo(w.G.gWorkDir + QLatin1Char('/') + w.G.gSourceYdbName).isFile());
    EXPECT_TRUE(w.G.gBdDoc != nullptr);
    EXPECT_FALSE(w.frmShowMessage->isVisible());
}

TEST(ImportWindow, ImportedProjectSavesItsSourceAndOpensAgain)
{
    SUITE_REQUIRE_TOOL("unzip");
    costtest::WorkbenchEnvironment env;
    ScratchDir dir;
    cost::Tfrm_ztKzj w(cost::quarvelEdition());
    w.FormCreate({});
    useTemplate(w);
    w.askNewProject = [](QString* name, QString* builder) {
        *name = QStringLiteral("临时");
        *builder = QStringLiteral("某单位");
        return true;
    };
    w.act0_NewExecute();
    ASSERT_EQ(w.cxTreeList1->topLevelItemCount(), 1);
    env.prompts->queuePath(sampleAs(dir, "3", QStringLiteral("TSKZJ")));
    w.act1_drbzsj_kvExecute();
    ASSERT_EQ(env.prompts->messages().last(), QStringLiteral("导入成功！"));
    const QStringList tree = treeLines(w.cxTreeList1);
    EXPECT_EQ(tree.size(), 11) << tree.join(QLatin1Char('|')).toStdString();
    // The tree's section document follows the imported rows and a new single project.
    ASSERT_TRUE(w.G.gBdxxDoc != nullptr);
    EXPECT_EQ(w.G.gBdxxDoc->BDMC(), QStringLiteral("导入样例"));
    ASSERT_EQ(w.G.gBdxxDoc->ZT_XMXX()->Count(), 3);
    EXPECT_EQ(w.G.gBdxxDoc->ZT_XMXX()->Item(1)->XMMC(), QStringLiteral("一号楼"));
    w.cxTreeList1->setCurrentItem(w.cxTreeList1->topLevelItem(0));
    w.act1_XJDXGCExecute();
    ASSERT_EQ(w.G.gBdxxDoc->ZT_XMXX()->Count(), 4);
    EXPECT_EQ(w.G.gBdxxDoc->ZT_XMXX()->Item(3)->XMID(), QStringLiteral("3"));
    EXPECT_EQ(w.G.gBdxxDoc->ZT_XMXX()->Item(3)->XH(), QStringLiteral("4"));
    w.cxTreeList1->setCurrentItem(w.cxTreeList1->topLevelItem(0)->child(3));
    env.prompts->queueAnswer(platform::Prompter::Answer::Yes);
    w.act1_SCJJExecute();
    const QString kept = w.G.gSourceYdbName;
    EXPECT_TRUE(kept.endsWith(QStringLiteral(".tskzj")));

    env.prompts->queuePath(dir.file(QStringLiteral("n")));
    w.act0_SaveExecute(true);
    ASSERT_EQ(env.prompts->messages().last(), QStringLiteral("保存成功！"));
    const QString saved = dir.file(QStringLiteral("n.tkzj"));
    const QString pw = common::PackagePassword();
    EXPECT_TRUE(QString::fromUtf8(runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), saved}).out).split('\n').contains(kept));
    const QString manifest = QString::fromUtf8(
        runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), QStringLiteral("-P"), pw, saved, QStringLiteral("filelistkzj.xml")})
            .out);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("<FILE[^>]*WJLB=\"203\"[^>]*WJM=\"%1\"").arg(kept)).match(manifest).hasMatch())
        << manifest.toStdString();
    w.act0_closeExecute();
    EXPECT_TRUE(w.G.gBdxxDoc == nullptr);
    EXPECT_TRUE(w.G.gBdDoc == nullptr);

    w.G.gOpenFileName = saved;
    w.dlgOpen1Tag = -1;
    w.act0_OpenExecute();
    EXPECT_EQ(treeLines(w.cxTreeList1), tree);
    EXPECT_EQ(w.G.gSourceYdbName, kept);
    EXPECT_EQ(w.dataModule().conSDB.scalar(QStringLiteral("SELECT count(*) FROM ZT_FBFXQD")).toInt(), 21);
}

TEST(ImportWindow, ProgressWindowShowsTheRunsCounters)
{
    TfrmShowMessage form;
    cost::exchange::ImportProgress progress;
    form.follow(progress);
    progress.start();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.at2->text(), QStringLiteral("正在导入数据，请稍等..."));
    EXPECT_EQ(form.cxprgrsbr1->maximum(), 9);
    progress.setStage(3);
    EXPECT_EQ(form.cxprgrsbr1->value(), 3);
    EXPECT_EQ(form.cxprgrsbr1->text(), QStringLiteral("0/9"));
    progress.setUnits(2);
    progress.unitDone(1);
    EXPECT_EQ(form.cxprgrsbr2->value(), 1);
    EXPECT_EQ(form.cxprgrsbr2->text(), QStringLiteral("0/2"));
    progress.setStage(6, true);
    EXPECT_EQ(form.cxprgrsbr1->text(), QStringLiteral("6/9"));
    progress.hide();
    EXPECT_FALSE(form.isVisible());
}
