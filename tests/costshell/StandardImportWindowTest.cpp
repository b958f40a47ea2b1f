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
#include "tests/support/ReadOnlyFolder.h"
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

#include <optional>

using namespace suite::test;

namespace {

// The sample exchange file as another kind (文件类型 and extension).
QString sampleAs(const ScratchDir& dir, const char* type, const QString& extension)
{
    QByteArray bytes = readFile(fixturePath(QStringLiteral("exchange/import-bid.tstb")));
    // The type is changed in the raw bytes, so the search text must match the fixture's attribute
    // exactly, in UTF-8 and with its quotes; without a match nothing is replaced and the copy
    // keeps its old type.
    bytes.replace("文件类型=\"2\"", QByteArray("文件类型=\"") + type + "\"");
    // The base name is fixed, so a second call with the same folder and extension names the same
    // file again. The extension's case is kept: "TSKZJ" gives sample.TSKZJ.
    const QString file = dir.file(QStringLiteral("sample.") + extension);
    writeFile(file, bytes);
    return file;
}

// Needed wherever the import must find a real template, since WorkbenchEnvironment writes only the
// word "template" into db/bid.sdb. The path is read from the window, so call this after
// FormCreate; the old file is removed first to leave the path free.
void useTemplate(cost::Tfrm_ztKzj& w)
{
    QFile::remove(w.G.gDbTemplateFile);
    dbfixture::ProjectFixture::createTemplate(w.G.gDbTemplateFile);
}

// Flattens the tree depth first, one line per node: a space for each level, the first column, '#',
// the second column. A root's child with the columns A and 7 gives " A#7", so comparing two lists
// checks texts, nesting and order at once.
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
        // A visit to the file chooser would add an empty string to this list, as it does further
        // down, so the single entry also shows that no file was asked for.
        EXPECT_EQ(env.prompts->messages(), QStringList{QStringLiteral("请先打开清单招标文件后再导入数据。")});
        EXPECT_FALSE(w.G.gBusy);
    }
    // The prompter outlives the first window and keeps its messages, which would otherwise head
    // the exact list compared below.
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

// Zentrow imports without an open project into a database it prepares;
// when that cannot be had it says why before the file is chosen, and the
// work folder, the names and the connection stay as they were.
TEST(ImportWindow, ZentrowSaysWhyItsProjectDatabaseCannotBePrepared)
{
    // arrange runs after FormCreate and before the state is recorded, so what it changes counts as
    // the starting state. A message ending in 工作文件夹： gets the folder's path added at run time.
    struct Case {
        const char* name;
        std::function<void(cost::Tfrm_ztKzj&, const ScratchDir&)> arrange;
        const char* message;
    };
    const Case cases[] = {
        {"template missing", [](cost::Tfrm_ztKzj& w, const ScratchDir&) { QFile::remove(w.G.gDbTemplateFile); },
         "数据库模板文件丢失，不能导入数据！"},
        {"template is no database",
         [](cost::Tfrm_ztKzj& w, const ScratchDir&) { writeFile(w.G.gDbTemplateFile, "not a database"); },
         "工程数据库不能打开，不能导入数据！"},
        {"work folder takes no file", [](cost::Tfrm_ztKzj& w, const ScratchDir&) { useTemplate(w); },
         "不能在工作文件夹中建立工程数据库，不能导入数据！\n工作文件夹："},
        {"named database damaged",
         [](cost::Tfrm_ztKzj& w, const ScratchDir&) {
             // A good template is put in place so that the damaged old.sdb is the only thing left
             // to fail.
             useTemplate(w);
             w.G.gProjectDbName = QStringLiteral("old.sdb");
             // An SQLite header has a zero byte after "format 3"; here a space follows, so the
             // file isn't accepted as a database.
             writeFile(w.G.gWorkDir + QStringLiteral("/old.sdb"), "SQLite format 3 and then nothing");
         },
         "工程数据库不能打开，不能导入数据！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        costtest::WorkbenchEnvironment env;
        ScratchDir dir;
        cost::Tfrm_ztKzj w(cost::zentrowEdition());
        w.FormCreate({});
        c.arrange(w, dir);
        const QString nameBefore = w.G.gProjectDbName;
        // Hidden entries are listed too, so a half-made database or a temporary file left behind
        // would show in the comparison after the import.
        QStringList before = QDir(w.G.gWorkDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const QByteArray namedBytes = nameBefore.isEmpty() ? QByteArray() : readFile(w.G.gWorkDir + "/" + nameBefore);
        env.prompts->queuePath(sampleAs(dir, "1", QStringLiteral("tszb")));
        std::optional<ReadOnlyFolder> locked;
        // The label in the table picks this case, so a change there must be made here too, or the
        // folder stays writable and the import has nothing to fail on.
        if (QString(c.name) == "work folder takes no file") {
            locked.emplace(w.G.gWorkDir);
            ASSERT_TRUE(locked->made());
        }
        w.act1_drbzsj_kvExecute();
        locked.reset();
        QString expected = QString::fromUtf8(c.message);
        if (expected.endsWith(QStringLiteral("工作文件夹：")))
            expected += w.G.gWorkDir;
        EXPECT_EQ(env.prompts->messages(), QStringList{expected});
        EXPECT_FALSE(w.G.gBusy);
        EXPECT_FALSE(w.dataModule().conSDB.isOpen());
        EXPECT_EQ(w.G.gProjectDbName, nameBefore);
        EXPECT_EQ(QDir(w.G.gWorkDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        // The damaged file must come out byte for byte as it went in, neither mended nor replaced
        // by the template.
        if (!nameBefore.isEmpty()) {
            EXPECT_EQ(readFile(w.G.gWorkDir + "/" + nameBefore), namedBytes);
        }
        EXPECT_EQ(w.cxTreeList1->topLevelItemCount(), 0);
        // With the template back, the same import goes through.
        if (QString(c.name) == "template missing") {
            // The same window is used again, which shows that the refusal left nothing behind to
            // block a later import. Only the last message is compared, as the chooser adds its own
            // entry first.
            useTemplate(w);
            env.prompts->clear();
            env.prompts->queuePath(sampleAs(dir, "1", QStringLiteral("tszb")));
            w.act1_drbzsj_kvExecute();
            EXPECT_EQ(env.prompts->messages().last(), QStringLiteral("导入成功！"));
        }
    }
}

TEST(ImportWindow, ImportedProjectSavesItsSourceAndOpensAgain)
{
    SUITE_REQUIRE_TOOL("unzip");
    costtest::WorkbenchEnvironment env;
    ScratchDir dir;
    cost::Tfrm_ztKzj w(cost::quarvelEdition());
    w.FormCreate({});
    useTemplate(w);
    // Takes the place of asking the user; true accepts the names. The name 临时 does not outlast the
    // import, after which the section is called 导入样例.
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
    // Recorded before a single project is added and deleted below. The reopened tree must equal
    // this list, so the deletion has to reach the saved file as well. The size counts nodes at
    // every level.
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
    // The new entry is the fourth, at index 3: its XMID is "3" and its XH is "4", one more than
    // the index.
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
    // [^>]* can't cross the end of a tag, so both attributes must belong to the same FILE element,
    // with WJLB before WJM.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("<FILE[^>]*WJLB=\"203\"[^>]*WJM=\"%1\"").arg(kept)).match(manifest).hasMatch())
        << manifest.toStdString();
    w.act0_closeExecute();
    EXPECT_TRUE(w.G.gBdxxDoc == nullptr);
    EXPECT_TRUE(w.G.gBdDoc == nullptr);

    // The close has dropped both documents, so the open starts from the saved package, named in
    // gOpenFileName rather than queued for the chooser.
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
    // The bar and its text move separately: setStage(3) sets the value to 3 but leaves "0/9",
    // while setStage(6, true) below brings the text to "6/9". unitDone(1) likewise moves the
    // second bar to 1 and leaves "0/2".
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
