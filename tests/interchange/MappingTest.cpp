// The catalogue mapping of the interface-file imports: the rows MLDY gets,
// the pairing by names, what the dialog's drop-down offers, 确定's two
// refusals, 取消, the checks after the dialog, and the dialog itself once
// under offscreen QTest.
#include "YdbxTestSupport.h"

#include "common/forms/UnitMLDY.h"
#include "common/sqlite/CatalogueMapping.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/ProjectDataModule.h"
#include "platform/Prompter.h"
#include "tests/dbfixture/ProjectFixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace ydbxtest;
using suite::test::ScratchDir;
namespace catalogue = sqlite::catalogue;

namespace {

class DataModule : public sqlite::ProjectDataModule {};

// The fixture project (section 1, single projects 1 教学楼 and 2 室外工程,
// units 1 建筑与装饰工程 and 2 安装工程 of 1, 3 室外道路工程 of 2) with a
// file staged beside it.
struct Project {
    explicit Project(const ScratchDir& dir, const QString& staged, bool priced = false)
    {
        path = dir.file(QStringLiteral("p.sdb"));
        if (priced)
            dbfixture::ProjectFixture::createPriced(path);
        else
            dbfixture::ProjectFixture::create(path);
        dm.conSDB.open(path);
        dm.conSDB.executeScript(staged);
        catalogue::fillMapping(dm.conSDB);
    }
    QString mldy(const QString& columns = QStringLiteral("NID,PID,NName,DYID,DYBZ"))
    {
        return lines(sqliteRows(path, QStringLiteral("select %1 from MLDY order by LB, ID").arg(columns)).mid(1)).join(u'\n');
    }
    QString path;
    DataModule dm;
};

const QString kStaged = QStringLiteral(
    "insert into Y_BDXX(ID,BDMC) values(7,'城南学校改扩建工程');"
    "insert into Y_XMXX(XH,XMID,XMMC) values(1,1,'室外工程'),(2,2,'教学楼');"
    "insert into Y_ZYXX(XH,XMID,ZYID,ZYMC) values(1,1,1,'室外道路工程'),(2,2,2,'建筑与装饰工程'),"
    "(3,2,3,'安装工程'),(4,1,4,'安装工程 ');");

QStringList codes(const QList<catalogue::PickEntry>& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out << (e.code.isEmpty() ? QStringLiteral("(empty)") : e.code);
    return out;
}

catalogue::MappingRow rowOf(sqlite::Connection& db, const QString& nid)
{
    for (const catalogue::MappingRow& r : catalogue::mappingRows(db))
        if (r.nid == nid)
            return r;
    return {};
}

} // namespace

TEST(CatalogueMapping, RowsAndPairsByStoredNames)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    struct Case {
        const char* label;
        QString staged;
        QString expected;   // NID,DYID,DYBZ per row after the pairing
    };
    const Case cases[] = {
        {"names once on each side pair; units across single projects; the section by its one pair", kStaged,
         QStringLiteral("BD1|7|BD7\nXM1|2|XM2\nXM2|1|XM1\nZY1|2|ZY2\nZY2|3|ZY3\nZY3|1|ZY1")},
        {"two single projects of one name in the file, and a section twice: none of them pairs",
         QStringLiteral("insert into Y_BDXX(ID,BDMC) values(7,'城南学校改扩建工程'),(8,'城南学校改扩建工程');"
                        "insert into Y_XMXX(XH,XMID,XMMC) values(1,1,'教学楼'),(2,2,'教学楼'),(3,3,'室外工程');"
                        "insert into Y_ZYXX(XH,XMID,ZYID,ZYMC) values(1,1,1,'安装工程'),(2,2,2,'安装工程');"),
         QStringLiteral("BD1||\nXM1||\nXM2|3|XM3\nZY1||\nZY2||\nZY3||")},
        {"names compared as stored: a blank more is another name",
         QStringLiteral("insert into Y_BDXX(ID,BDMC) values(7,' 城南学校改扩建工程');"
                        "insert into Y_XMXX(XH,XMID,XMMC) values(1,1,'教学楼 ');"
                        "insert into Y_ZYXX(XH,XMID,ZYID,ZYMC) values(1,1,1,'安装工程');"),
         QStringLiteral("BD1||\nXM1||\nXM2||\nZY1||\nZY2|1|ZY1\nZY3||")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        Project p(dir, c.staged);
        EXPECT_EQ(p.mldy(QStringLiteral("LB,ID,PID,NID,NName")),
                  QStringLiteral("1|1||BD1|城南学校改扩建工程\n2|1|BD1|XM1|教学楼\n2|2|BD1|XM2|室外工程\n"
                                 "3|1|XM1|ZY1|建筑与装饰工程\n3|2|XM1|ZY2|安装工程\n3|3|XM2|ZY3|室外道路工程"));
        catalogue::pairByStoredNames(p.dm.conSDB);
        EXPECT_EQ(p.mldy(QStringLiteral("NID,DYID,DYBZ")), c.expected);
    }
}

TEST(CatalogueMapping, PickListPerLevel)
{
    ScratchDir dir;
    Project p(dir, kStaged);
    sqlite::Connection& db = p.dm.conSDB;
    const QList<catalogue::PickEntry> all = catalogue::pickList(db);
    ASSERT_EQ(codes(all), (QStringList{QStringLiteral("(empty)"), QStringLiteral("BD7"), QStringLiteral("XM1"),
                                       QStringLiteral("XM2"), QStringLiteral("ZY1"), QStringLiteral("ZY2"),
                                       QStringLiteral("ZY3"), QStringLiteral("ZY4")}));
    catalogue::choose(db, QStringLiteral("XM1"), QStringLiteral("XM2"));
    catalogue::choose(db, QStringLiteral("ZY1"), QStringLiteral("ZY2"));
    struct Case {
        const char* label;
        const char* nid;
        QStringList offered;
    };
    const Case cases[] = {
        {"the section: the file's sections only", "BD1", {QStringLiteral("BD7")}},
        {"a single project: what no other single project chose, its own choice, the empty entry", "XM1",
         {QStringLiteral("(empty)"), QStringLiteral("XM1"), QStringLiteral("XM2")}},
        {"another single project: not what XM1 chose", "XM2", {QStringLiteral("(empty)"), QStringLiteral("XM1")}},
        {"a unit of a single project with a choice: that single project's units, not chosen elsewhere", "ZY2",
         {QStringLiteral("(empty)"), QStringLiteral("ZY3")}},
        {"a unit of a single project without a choice: every unit not chosen elsewhere", "ZY3",
         {QStringLiteral("(empty)"), QStringLiteral("ZY1"), QStringLiteral("ZY3"), QStringLiteral("ZY4")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(codes(catalogue::offeredFor(db, all, rowOf(db, QString::fromLatin1(c.nid)))), c.offered);
    }
}

TEST(CatalogueMapping, ConfirmCancelAndTheChecks)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    Project p(dir, kStaged);
    sqlite::Connection& db = p.dm.conSDB;
    using C = catalogue::Confirmation;
    using M = catalogue::MappingCheck;
    catalogue::pairByStoredNames(db);
    EXPECT_EQ(catalogue::checkMapping(db), M::Complete);

    // A single project without a choice (the section may have none).
    catalogue::choose(db, QStringLiteral("BD1"), QString());
    catalogue::choose(db, QStringLiteral("XM2"), QString());
    EXPECT_EQ(catalogue::confirm(db), C::Incomplete);
    EXPECT_EQ(catalogue::confirmationText(C::Incomplete), QStringLiteral("必须选择对应所有目录"));
    // A choice of another name; one that differs by outer blanks only is the same name.
    catalogue::choose(db, QStringLiteral("XM2"), QStringLiteral("XM2"));
    EXPECT_EQ(catalogue::confirm(db), C::NameMismatch);
    EXPECT_EQ(catalogue::confirmationText(C::NameMismatch),
              QStringLiteral("所选择目录名称与招标文件目录不一致，不能导入！"));
    catalogue::choose(db, QStringLiteral("XM2"), QStringLiteral("XM1"));
    catalogue::choose(db, QStringLiteral("ZY2"), QStringLiteral("ZY4"));
    EXPECT_EQ(catalogue::confirm(db), C::Accepted);
    EXPECT_EQ(p.mldy(QStringLiteral("NID,DYID,DYBZ")),
              QStringLiteral("BD1||\nXM1|2|XM2\nXM2|1|XM1\nZY1|2|ZY2\nZY2|4|ZY4\nZY3|1|ZY1"));
    EXPECT_EQ(catalogue::checkMapping(db), M::Complete);

    // The close box keeps what was edited: a choice without DYID is unmapped.
    catalogue::choose(db, QStringLiteral("ZY3"), QString());
    db.execute(QStringLiteral("update MLDY set DYID=null where NID='ZY3'"));
    EXPECT_EQ(catalogue::checkMapping(db), M::Unmapped);
    EXPECT_EQ(catalogue::checkText(M::Unmapped), QStringLiteral("必须选择对应所有目录！"));

    catalogue::cancelMapping(db);
    EXPECT_EQ(sqliteValue(p.path, QStringLiteral("select count(*) from MLDY")), QStringLiteral("0"));
    EXPECT_EQ(catalogue::checkMapping(db), M::Empty);
    EXPECT_EQ(catalogue::checkText(M::Empty), QStringLiteral("没有对应目录，不能导入！"));
}

// A unit directly under the section (the single project of key 0, without
// a name, on both sides) named like a unit of a single project, with the
// project's own tree staged: the pairing by names and the bid composer's
// trimmed names pair every node, the direct single by its key, each unit in
// its own single project; 确定 after a choice of every node by hand is
// accepted; either way the check after the dialog finds nothing unmapped.
TEST(CatalogueMapping, UnitsDirectlyUnderTheSectionPairAndPass)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    using M = catalogue::MappingCheck;
    const auto project = [](const ScratchDir& dir) {
        return std::make_unique<Project>(
            dir,
            QStringLiteral("insert into Y_BDXX(ID,BDMC) select ID,BDMC from ZT_BDXX;"
                           "insert into Y_XMXX(XH,XMID,XMMC) select XH,XMID,XMMC from ZT_XMXX;"
                           "insert into Y_ZYXX(XH,XMID,ZYID,ZYMC) select XH,XMID,ZYID,ZYMC from ZT_ZYXX;"),
            true);
    };
    const QString paired = QStringLiteral("BD1|1|BD1\nXM0|0|XM0\nXM1|1|XM1\nXM2|2|XM2\nZY1|1|ZY1\nZY2|2|ZY2\n"
                                          "ZY3|3|ZY3");
    for (const bool trimmed : {false, true}) {
        SCOPED_TRACE(trimmed ? "trimmed names" : "stored names");
        ScratchDir dir;
        const auto p = project(dir);
        EXPECT_EQ(p->mldy(QStringLiteral("LB,PID,NID,NName")),
                  QStringLiteral("1||BD1|城南学校改扩建工程\n2|BD1|XM0|\n2|BD1|XM1|教学楼\n2|BD1|XM2|室外工程\n"
                                 "3|XM1|ZY1|建筑与装饰工程\n3|XM1|ZY2|安装工程\n3|XM0|ZY3|建筑与装饰工程"));
        if (trimmed)
            catalogue::pairByTrimmedNames(p->dm.conSDB);
        else
            catalogue::pairByStoredNames(p->dm.conSDB);
        EXPECT_EQ(p->mldy(QStringLiteral("NID,DYID,DYBZ")), paired);
        EXPECT_EQ(catalogue::checkMapping(p->dm.conSDB), M::Complete);
    }
    // By hand: every node chosen in the dialog.
    ScratchDir dir;
    const auto p = project(dir);
    sqlite::Connection& db = p->dm.conSDB;
    for (const char* node : {"BD1", "XM0", "XM1", "XM2", "ZY1", "ZY2", "ZY3"})
        catalogue::choose(db, QString::fromLatin1(node), QString::fromLatin1(node));
    EXPECT_EQ(catalogue::confirm(db), catalogue::Confirmation::Accepted);
    EXPECT_EQ(p->mldy(QStringLiteral("NID,DYID,DYBZ")), paired);
    EXPECT_EQ(catalogue::checkMapping(db), M::Complete);
    // Another single project's key 0 is still no pair.
    db.execute(QStringLiteral("update MLDY set DYID=0 where NID='XM2'"));
    EXPECT_EQ(catalogue::checkMapping(db), M::Unmapped);

    // The zip file names its direct units' single by the section's label,
    // the project keeps it nameless: 确定 takes the pair of key 0 all the
    // same; another single project of another name is still refused.
    ScratchDir labelled;
    const auto q = project(labelled);
    sqlite::Connection& ldb = q->dm.conSDB;
    ldb.execute(QStringLiteral("update Y_XMXX set XMMC='标段直属单位工程' where XMID=0"));
    for (const char* node : {"BD1", "XM0", "XM1", "XM2", "ZY1", "ZY2", "ZY3"})
        catalogue::choose(ldb, QString::fromLatin1(node), QString::fromLatin1(node));
    EXPECT_EQ(catalogue::confirm(ldb), catalogue::Confirmation::Accepted);
    EXPECT_EQ(q->mldy(QStringLiteral("NID,DYID,DYBZ")), paired);
    ldb.execute(QStringLiteral("update Y_XMXX set XMMC='室外工程二' where XMID=2"));
    EXPECT_EQ(catalogue::confirm(ldb), catalogue::Confirmation::NameMismatch);
}

// The dialog as the user meets it: the tree fully expanded, a choice made
// in the drop-down posted at once, 确定 closing it.
TEST(CatalogueMappingDialog, ChooseAndConfirm)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    Project p(dir, kStaged);
    auto owned = std::make_unique<platform::ScriptedPrompter>();
    platform::ScriptedPrompter& prompts = *owned;
    platform::Prompter::setInstance(std::move(owned));
    catalogue::pairByStoredNames(p.dm.conSDB);
    catalogue::choose(p.dm.conSDB, QStringLiteral("ZY2"), QString());

    Tfrm_MLDY dialog([&p]() -> sqlite::ProjectDataModule& { return p.dm; }, TMldyEdition::workbench());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("单项工程和单位工程对应表"));
    EXPECT_EQ(dialog.width(), 675);
    QTreeWidget* tree = dialog.treeMLDY;
    EXPECT_EQ(tree->headerItem()->text(0), QStringLiteral("招标清单文件目录"));
    EXPECT_EQ(tree->headerItem()->text(1), QStringLiteral("招标清单文件目录"));
    EXPECT_TRUE(tree->isColumnHidden(2));
    EXPECT_FALSE(tree->header()->sectionsMovable());
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* section = tree->topLevelItem(0);
    ASSERT_EQ(section->childCount(), 2);
    EXPECT_TRUE(section->isExpanded() && section->child(0)->isExpanded() && section->child(1)->isExpanded());
    QTreeWidgetItem* unit = section->child(0)->child(1);
    EXPECT_EQ(unit->text(0), QStringLiteral("安装工程"));
    EXPECT_EQ(unit->text(1), QString());
    EXPECT_EQ(section->child(1)->text(1), QStringLiteral("室外工程"));

    // The name column is read-only; the choice column opens the drop-down.
    tree->setCurrentItem(unit, 0);
    tree->editItem(unit, 0);
    EXPECT_EQ(tree->findChild<QComboBox*>(QStringLiteral("cbxDYBZ")), nullptr);
    tree->editItem(unit, 1);
    auto* combo = tree->findChild<QComboBox*>(QStringLiteral("cbxDYBZ"));
    ASSERT_NE(combo, nullptr);
    // 教学楼 is the file's single project 2: its units 2 and 3, the empty entry.
    QStringList offered;
    for (int i = 0; i < combo->count(); ++i)
        offered << combo->itemText(i);
    EXPECT_EQ(offered, (QStringList{QString(), QStringLiteral("安装工程")}));
    auto* header = qobject_cast<QTreeView*>(combo->view());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(combo->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("名称"));
    EXPECT_EQ(combo->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("专业ID"));
    EXPECT_EQ(combo->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("类别"));
    combo->setCurrentIndex(1);
    Q_EMIT combo->activated(1);
    suite::test::deliverQueued();
    EXPECT_EQ(sqliteValue(p.path, QStringLiteral("select DYBZ from MLDY where NID='ZY2'")), QStringLiteral("ZY3"));
    EXPECT_EQ(unit->text(1), QStringLiteral("安装工程"));

    QTest::mouseClick(dialog.btn_ok, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(prompts.messages().isEmpty()) << prompts.messages().join(u'|').toStdString();
    EXPECT_EQ(sqliteValue(p.path, QStringLiteral("select DYID from MLDY where NID='ZY2'")), QStringLiteral("3"));

    // 取消 empties MLDY; the close box (reject) leaves it.
    Tfrm_MLDY again([&p]() -> sqlite::ProjectDataModule& { return p.dm; }, TMldyEdition::workbench());
    again.show();
    again.close();
    EXPECT_EQ(sqliteValue(p.path, QStringLiteral("select count(*) from MLDY")), QStringLiteral("6"));
    again.show();
    QTest::mouseClick(again.btn_cancel, Qt::LeftButton);
    EXPECT_EQ(sqliteValue(p.path, QStringLiteral("select count(*) from MLDY")), QStringLiteral("0"));
    platform::Prompter::setInstance(nullptr);
}
