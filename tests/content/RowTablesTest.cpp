// The row table, the agent list with its data-module events, and the
// product, agent and brand choice dialogs (offscreen, answered in place).
#include "boq/dm_Unit.h"
#include "content/editor/FormPage.h"
#include "content/rowtables/AgentList.h"
#include "content/rowtables/ChoiceDialogs.h"
#include "content/rowtables/RowTable.h"
#include "content/rowtables/RowTableEditor.h"
#include "content/rowtables/RowTablePage.h"
#include "content/rowtables/RowTableWidget.h"
#include "content/rowtables/ShowProducts.h"
#include "ContentFixtures.h"
#include "RowTableFixtures.h"
#include "model/NodeWalk.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <QHeaderView>
#include <QApplication>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace content;
using rowtabletest::column;
using rowtabletest::presets;

namespace {

// Fixture table for the tests below. A may hold 8 bytes and B 2, and both are required, so they
// turn up in the empty-field warning. C has size 0, which leaves its text uncut whatever its
// length.
TRowTable twoFields()
{
    return TRowTable({{"A", 8, QStringLiteral("甲"), true}, {"B", 2, QStringLiteral("乙"), true}, {"C", 0, "丙"}});
}

// A size is a number of GBK bytes: two for a Chinese character, one for an ASCII letter. In A,
// abc一二三 has six characters but 3 + 6 = 9 bytes. Cutting at byte 8 would split 三, so abc一二 with 7
// bytes is kept.
TEST(RowTable, FieldSizesCountGbkBytesAndCutAtCharacters)
{
    struct Case {
        const char* field;
        QString text, kept;
    } cases[] = {
        {"A", QStringLiteral("一二三四五"), QStringLiteral("一二三四")},
        {"A", QStringLiteral("abcdefghij"), QStringLiteral("abcdefgh")},
        {"A", QStringLiteral("abcdefgh"), QStringLiteral("abcdefgh")},
        {"A", QStringLiteral("abc一二三"), QStringLiteral("abc一二")},   // fewer characters than bytes, still too long
        {"B", QStringLiteral("a一"), QStringLiteral("a")},   // never half a character
        {"B", QStringLiteral("一二"), QStringLiteral("一")},
        {"C", QString(300, QChar(0x4E00)), QString(300, QChar(0x4E00))},
    };
    for (const Case& c : cases) {
        // A fresh table for each case, so that SetFieldValue starts a new row and the posted
        // result is in row 0.
        TRowTable t = twoFields();
        t.SetFieldValue(QString::fromLatin1(c.field), c.text);
        t.Post();
        EXPECT_EQ(t.Value(0, QString::fromLatin1(c.field)), c.kept) << c.field;
    }
}

TEST(RowTable, EditInsertPostCancelDeleteWithEvents)
{
    TRowTable t = twoFields();
    QStringList events;
    t.AfterEdit = [&] { events << "edit"; };
    // The handlers read FieldValue, which shows that they run while the affected row is still
    // current: before a post it already gives the pending text, before a delete the text about to
    // go.
    t.BeforePost = [&] { events << "before-post:" + t.FieldValue("C"); };
    t.AfterPost = [&] { events << "post"; };
    t.BeforeDelete = [&] { events << "before-delete:" + t.FieldValue("C"); };
    t.AfterDelete = [&] { events << "delete"; };

    t.SetFieldValue("C", "x");   // an empty table starts a new row
    EXPECT_EQ(t.State(), TRowState::Insert);
    EXPECT_EQ(t.RecordCount(), 1);
    t.Post();
    t.Append();
    t.SetFieldValue("C", "y");
    t.Cancel();                  // an unposted new row goes
    EXPECT_EQ(t.RecordCount(), 1);
    t.SetFieldValue("C", "z");   // browsing: edits the current row
    // Value shows the pending text before any post. The cancel that follows must therefore bring
    // back the stored x, not merely drop a separate buffer.
    EXPECT_EQ(t.Value(0, "C"), "z");
    t.Cancel();
    EXPECT_EQ(t.Value(0, "C"), "x");
    t.Append();
    t.SetFieldValue("C", "w");
    t.SetRecNo(0);               // moving posts the pending row
    EXPECT_EQ(t.Value(1, "C"), "w");
    // SetRecNo(0) has left row 0 current, so this deletes x, and the posted w moves from row 1 to
    // row 0.
    t.Delete();
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.Value(0, "C"), "w");
    // Traced in order: x is posted; y is cancelled without an event; writing z starts an edit,
    // whose cancel is silent too; w is posted by the move to row 0; x is deleted. Starting a new
    // row does not count as an edit, so "edit" occurs once.
    EXPECT_EQ(events, QStringList({"before-post:x", "post", "edit", "before-post:w", "post", "before-delete:x", "delete"}));

    // The view edits through the model and shows labels as captions.
    QTableView view;
    // setModel does not take ownership. The view is declared after the table and so destroyed
    // before it.
    view.setModel(&t);
    // The lock applies to edits through the model: setData on B returns false while A, in the same
    // row, still takes its text.
    t.setReadOnlyField("B");
    EXPECT_TRUE(t.setData(t.index(0, 0), QStringLiteral("新")));
    EXPECT_FALSE(t.setData(t.index(0, 1), QStringLiteral("b")));
    t.Post();
    EXPECT_EQ(t.Value(0, "A"), QStringLiteral("新"));
    EXPECT_EQ(t.headerData(2, Qt::Horizontal).toString(), QStringLiteral("丙"));
}

TEST(RowTable, EmptyRequiredFieldsWarning)
{
    TRowTable t = twoFields();
    t.SetFieldValue("C", "x");
    // The warning takes the labels, not the field names, in field order with a tab between them.
    // The row is still pending here, so the check sees unposted values.
    EXPECT_EQ(emptyFieldsWarning(t.EmptyRequiredLabels()), QStringLiteral("存在为空的字段，请检查录入项:\n甲\t乙"));
    t.SetFieldValue("A", "a");
    EXPECT_EQ(emptyFieldsWarning(t.EmptyRequiredLabels()), QStringLiteral("存在为空的字段，请检查录入项:\n乙"));
    EXPECT_FALSE(t.RowBlank(0));
    t.Post();
    t.Append();
    // The appended row is not posted yet, but RowBlank can already be asked about it by its index.
    // Row 0 was not blank even with B empty, since one filled field is enough.
    EXPECT_TRUE(t.RowBlank(1));
}

// A module with two products, three brands (one whose ID differs from its
// number), models and three suppliers, one with quotes in its number.
struct Catalogue : ::testing::Test {
    // Runs before each test on a new fixture, so no test sees another's rows or marks. XZBZ is 1
    // on a row that is already in use: M2 starts that way and is therefore not offered, while M1,
    // M3 and the suppliers start free.
    void SetUp() override
    {
        // The first element fixes the type as a pair of const char pointers, which lets the
        // elements after it be plain braces.
        for (auto [id, name] : {std::pair{"P1", "品一"}, {"P2", "品二"}})
            dm.Append("PTIME_MemTable", {{"ID", id}, {"PMMC", name}});
        // ID T1 and number B1 differ on purpose. A lookup or a saved brand that mixed up the two
        // columns would pass unnoticed with B2 and B3, where they are equal.
        dm.Append("TRADEMARK_MemTable", {{"ID", "T1"}, {"PPBH", "B1"}, {"PPMC", "牌一"}, {"PTIME_ID", "P1"}});
        dm.Append("TRADEMARK_MemTable", {{"ID", "B2"}, {"PPBH", "B2"}, {"PPMC", "牌二"}, {"PTIME_ID", "P1"}});
        dm.Append("TRADEMARK_MemTable", {{"ID", "B3"}, {"PPBH", "B3"}, {"PPMC", "牌三"}, {"PTIME_ID", "P2"}});
        // The picture path has a backslash here and climbs out of its folder in M2. The product
        // choice test relies on both forms.
        dm.Append("MODEL_MemTable", {{"ID", "M1"}, {"CPMC", "型一"}, {"PTIME_ID", "P1"}, {"TM_ID", "T1"},
                                     {"CPTP", "pic\\m1.png"}, {"XZBZ", 0}});
        dm.Append("MODEL_MemTable", {{"ID", "M2"}, {"CPMC", "型二"}, {"PTIME_ID", "P1"}, {"TM_ID", "B2"},
                                     {"CPTP", "../out.png"}, {"XZBZ", 1}});
        dm.Append("MODEL_MemTable", {{"ID", "M3"}, {"CPMC", "型三"}, {"PTIME_ID", "P2"}, {"TM_ID", "B3"}, {"XZBZ", 0}});
        for (auto [id, name] : {std::pair{"S1", "甲公司"}, {"S'2\"", "乙公司"}, {"S3", "丙公司"}})
            dm.Append("ZBGHSTable", {{"GYSBH", id}, {"GYSMC", name}, {"LXR", "联系人"}, {"XZBZ", 0}});
    }
    // Reads the supplier numbers in the order the dialog offers them. Column 0 of its model holds
    // GYSBH, so a position in this list is also a grid row.
    QStringList listed(TfrmChooseGHS& d)
    {
        QStringList ids;
        for (int r = 0; r < d.gd_DLS->model()->rowCount(); ++r)
            ids << d.gd_DLS->model()->index(r, 0).data().toString();
        return ids;
    }
    // Chooses the supplier gysbh in the agent dialog (empty: OK on nothing).
    DialogExec pickAgent(const QString& gysbh, QStringList* offered = nullptr)
    {
        // The returned function runs later, when the list opens its dialog. It copies gysbh but
        // keeps the bare pointers this and offered, so the fixture and the caller's list must
        // still exist then.
        return [=, this](QDialog& dialog) {
            // Casting to a reference throws std::bad_cast if some other dialog was opened, so the
            // test fails instead of answering the wrong one.
            auto& d = dynamic_cast<TfrmChooseGHS&>(dialog);
            const QStringList ids = listed(d);
            if (offered)
                *offered = ids;
            // A number that is not offered clears the current index, which is how the tests press
            // OK with nothing chosen. The offered list is replaced on each run, so it never needs
            // clearing.
            if (ids.contains(gysbh))
                d.gd_DLS->setCurrentIndex(d.gd_DLS->model()->index(int(ids.indexOf(gysbh)), 1));
            else
                d.gd_DLS->setCurrentIndex({});
            d.btnOkClick();
            return true;
        };
    }
    // Checks exactly the brands named (by their text) and presses OK.
    static DialogExec pickBrands(const QStringList& names, QStringList* checked = nullptr)
    {
        // Needs nothing from the fixture and can be static. The names are copied, but checked is a
        // pointer that must stay valid until the dialog has run.
        return [=](QDialog& dialog) {
            auto& d = dynamic_cast<TfrmChoosePMXH&>(dialog);
            QTreeWidgetItemIterator it(d.productTreeView);
            for (; *it; ++it) {
                // Top-level items are products; the brands are their children. Only the children
                // are recorded and set.
                if (!(*it)->parent())
                    continue;
                // The state is recorded before the next statement overwrites it, so checked gets
                // what the dialog itself had ticked. Names are appended, so a list used for a
                // second dialog must be cleared first.
                if (checked && (*it)->checkState(0) == Qt::Checked)
                    *checked << (*it)->text(0);
                (*it)->setCheckState(0, names.contains((*it)->text(0)) ? Qt::Checked : Qt::Unchecked);
            }
            d.RzDialogButtons1ClickOk();
            return true;
        };
    }
    TMainDM dm;
    int changed = 0;
};

TEST_F(Catalogue, FiltersBindValuesAndBrandsAreFoundByNumberThenId)
{
    EXPECT_EQ(dm.RowsWhere("ZBGHSTable", {{"GYSBH", "S'2\""}}).value(0).value("GYSMC").toString(), QStringLiteral("乙公司"));
    // The whole text is compared as one value. No supplier has that number, so nothing is found,
    // whereas text pasted into a condition would match every supplier.
    EXPECT_TRUE(dm.RowsWhere("ZBGHSTable", {{"GYSBH", "S1' OR '1'='1"}}).isEmpty());
    EXPECT_EQ(dm.FreeModels({"P1'"}).size(), 0);
    EXPECT_EQ(dm.FreeModels({"P9", "P1' OR '1'='1"}).size(), 0);
    // A column name cannot be bound like a value, so one that is not a plain name is refused with
    // an exception.
    EXPECT_THROW(dm.RowsWhere("ZBGHSTable", {{"GYSBH = GYSBH OR 1", "x"}}), std::invalid_argument);
    // B1 is the brand's number and T1 its ID, and both lead to 牌一. T9 matches neither and gives no
    // value at all, not an empty name.
    EXPECT_EQ(dm.BrandName("B1").value_or(""), QStringLiteral("牌一"));
    EXPECT_EQ(dm.BrandName("T1").value_or(""), QStringLiteral("牌一"));
    EXPECT_FALSE(dm.BrandName("T9"));

    // A restored agent keeps the names of brands stored by their number.
    dm.RestoreAgents({{"S1", {{"P1", "B1"}, {"P1", "B9"}}}, {"gone", {{"P1", "B2"}}}});
    const QList<QVariantMap> agents = dm.Rows("DLSMemTable");
    // The agent "gone" has no row among the suppliers and is left out on restoring.
    ASSERT_EQ(agents.size(), 1);
    // PPXHS holds one line for each brand, product name and brand name joined by a colon. B9 is
    // unknown, so its line stays with nothing after the colon; the entry itself is not lost.
    EXPECT_EQ(agents[0].value("PPXHS").toString(), QStringLiteral("品一:牌一\n品一:\n"));
}

TEST_F(Catalogue, AgentChoiceMarksSuppliersAndDeletionWaitsForRebuild)
{
    // The callback counts the changes the list reports. The list works on the fixture's dm, so
    // what it saves can be read back from DLSMemTable.
    TAgentList list(dm, true, [this] { ++changed; });
    QStringList offered;
    // exec replaces the running of the dialog. The button handler still builds the real dialog and
    // uses its result, but no event loop waits for a user.
    list.exec = pickAgent("S'2\"", &offered);
    list.gd_DLSXXButtonClick();   // an empty list starts a row
    EXPECT_EQ(offered, QStringList({"S1", "S'2\"", "S3"}));
    // The choice copies the supplier's name and contact person into the row as well as its number.
    EXPECT_EQ(list.table().FieldValue("GYSMC"), QStringLiteral("乙公司"));
    EXPECT_EQ(list.table().FieldValue("LXR"), QStringLiteral("联系人"));
    list.BtnSaveDLSClick();
    EXPECT_GE(changed, 1);
    EXPECT_EQ(dm.Rows("DLSMemTable").value(0).value("GYSBH").toString(), "S'2\"");

    list.BtnAddDLSRowClick();
    list.exec = pickAgent("S1", &offered);
    list.gd_DLSXXButtonClick();
    EXPECT_EQ(offered, QStringList({"S1", "S3"}));   // a chosen supplier is not offered again
    list.BtnSaveDLSClick();
    ASSERT_EQ(list.table().RecordCount(), 2);
    EXPECT_EQ(list.table().Value(1, "GYSBH"), "S1");   // kept in number order ("'" before "1")
    EXPECT_EQ(list.table().RecNo(), 1);                // the posted row stays current

    // OK on an empty choice leaves the row as it was.
    list.exec = pickAgent("none");
    list.gd_DLSXXButtonClick();
    EXPECT_EQ(list.table().FieldValue("GYSBH"), "S1");
    // Drops whatever the button left pending, so that the delete below starts from the posted S1
    // row.
    list.table().Cancel();

    list.BtnDelDLSRowClick();
    EXPECT_EQ(dm.RecordCount("DLSMemTable"), 1);
    // No supplier has an empty number, so this presses OK on nothing and serves only to record
    // what is offered.
    list.exec = pickAgent("", &offered);
    list.gd_DLSXXButtonClick();
    list.table().Cancel();
    EXPECT_EQ(offered, QStringList({"S3"}));   // deleted, still not offered
    // Restoring no agents empties the agent table and frees the suppliers' marks. The list must
    // then be reloaded before it shows this; after that all three suppliers are offered again, in
    // the order they were added.
    dm.RestoreAgents({});
    list.Reload();
    list.gd_DLSXXButtonClick();
    EXPECT_EQ(offered, QStringList({"S1", "S'2\"", "S3"}));
}

TEST_F(Catalogue, BrandDialogChecksStoredBrandsAndWritesTextInTreeOrder)
{
    // The agent starts with 牌二 alone. The dialog must find it ticked, which shows that the stored
    // number B2 is matched to its tree item.
    dm.RestoreAgents({{"S1", {{"P1", "B2"}}}});
    TAgentList list(dm, true, [this] { ++changed; });
    QStringList checked;
    list.exec = pickBrands({QStringLiteral("牌三"), QStringLiteral("牌一")}, &checked);
    list.gd_GHSXXButtonClick();
    EXPECT_EQ(checked, QStringList({QStringLiteral("牌二")}));
    // The names were given with 牌三 first, yet the text follows the tree: product P1 before P2. 牌二
    // was unticked by the answer and is gone.
    EXPECT_EQ(list.table().FieldValue("PPXHS"), QStringLiteral("品一:牌一\n品二:牌三\n"));
    list.BtnSaveDLSClick();
    const QList<TAgent> posted = dm.AgentsToPost();
    ASSERT_EQ(posted.size(), 1);
    ASSERT_EQ(posted[0].brands.size(), 2);
    // 牌一 has ID T1 and number B1; the number is what is written. The second entry carries its own
    // product P2, so one agent can have brands of several products.
    EXPECT_EQ(posted[0].brands[0].PPXH, "B1");   // the brand's number
    EXPECT_EQ(posted[0].brands[1].PMXH, "P2");

    // pickBrands appends, so without this the first dialog's 牌二 would still be in the list.
    checked.clear();
    list.exec = pickBrands({}, &checked);
    list.gd_GHSXXButtonClick();
    EXPECT_EQ(checked, QStringList({QStringLiteral("牌一"), QStringLiteral("牌三")}));
    list.BtnSaveDLSClick();
    // Unticking everything gives an empty text, and the save also removes the agent's rows from
    // GHBXHSTable. The agent stays in the list but has nothing to post.
    EXPECT_EQ(list.table().FieldValue("PPXHS"), QString());
    EXPECT_EQ(dm.RecordCount("GHBXHSTable"), 0);
    EXPECT_TRUE(dm.AgentsToPost().isEmpty());   // an agent without brands is not written
}

TEST_F(Catalogue, FirstBrandChoiceOnAPostedAgentSurvivesItsPost)
{
    dm.RestoreAgents({{"S1", {}}});   // posted agent, no brand text yet
    // No change callback is given, so saving has to work without one.
    TAgentList list(dm, true, nullptr);
    list.exec = pickBrands({QStringLiteral("牌二")});
    list.gd_GHSXXButtonClick();
    list.BtnSaveDLSClick();
    const QList<TAgent> posted = dm.AgentsToPost();
    ASSERT_EQ(posted.size(), 1);
    ASSERT_EQ(posted[0].brands.size(), 1);
    EXPECT_EQ(posted[0].brands[0].PPXH, "B2");
    // Reloaded from what was written, it reads the same.
    dm.RestoreAgents(posted);
    // Feeding the posted agents back in checks that both directions agree on the number: B2 is
    // written, found again and shown as 牌二.
    EXPECT_EQ(dm.Rows("DLSMemTable").value(0).value("PPXHS").toString(), QStringLiteral("品一:牌二\n"));
}

// The agent chooser shows every caption and every name whole, a long
// company name and address among them, without scrolling.
TEST_F(Catalogue, AgentChooserShowsCaptionsAndNamesWhole)
{
    dm.Append("ZBGHSTable", {{"GYSBH", "S4"}, {"GYSMC", "示例市光明城市照明设备代理销售有限责任公司第一分公司"},
                             {"DWDZ", "示例省示例市高新技术产业开发区科学大道一百二十八号"},
                             {"LXR", "欧阳明"}, {"LXDH", "13800000000"}, {"XZBZ", 0}});
    TfrmChooseGHS d(dm);
    d.show();
    // Section sizes and positions are settled only once the dialog is shown and its pending layout
    // events have run, so nothing is measured before this.
    QApplication::processEvents();
    const QHeaderView* head = d.gd_DLS->horizontalHeader();
    const QFontMetrics cells = d.gd_DLS->fontMetrics();
    const QFontMetrics captions = head->fontMetrics();
    for (int c = 1; c < d.gd_DLS->model()->columnCount(); ++c) {
        const QString caption = d.gd_DLS->model()->headerData(c, Qt::Horizontal).toString();
        SCOPED_TRACE(caption.toStdString());
        // Header and cells may use different fonts. Each text is measured in the font it is drawn
        // with, and the widest of them sets the least width of the column.
        int widest = captions.horizontalAdvance(caption);
        for (int r = 0; r < d.gd_DLS->model()->rowCount(); ++r)
            widest = std::max(widest, cells.horizontalAdvance(d.gd_DLS->model()->index(r, c).data().toString()));
        EXPECT_GE(head->sectionSize(c), widest);
        EXPECT_GE(head->sectionViewportPosition(c), 0);
        // Together with the check above, this puts the whole section inside the viewport: a
        // negative start would mean it is scrolled off to the left, a larger end that it is cut on
        // the right.
        EXPECT_LE(head->sectionViewportPosition(c) + head->sectionSize(c), d.gd_DLS->viewport()->width());
    }
}

// The product chooser shows every caption, product name and brand whole, a
// long name and brand among them, and a long description wrapped whole in
// its cell, without scrolling.
TEST_F(Catalogue, ProductChooserShowsCaptionsAndNamesWhole)
{
    dm.Append("TRADEMARK_MemTable", {{"ID", "T4"}, {"PPBH", "B4"}, {"PPMC", "示例光明城市照明设备制造集团有限公司自有品牌"}, {"PTIME_ID", "P1"}});
    // As long as the catalogue keeps them (40 characters of name and description).
    const QString description = QStringLiteral("高光效LED模组，光效不低于150lm/W，色温3000K至5000K可选");
    dm.Append("MODEL_MemTable", {{"ID", "M4"}, {"CPMC", "MX-150-PRO-超高光效道路照明灯具-双模组型"}, {"CPMS", description},
                                 {"PTIME_ID", "P1"}, {"TM_ID", "T4"}, {"PPMC", "示例光明城市照明设备制造集团有限公司自有品牌"},
                                 {"XZBZ", 0}});
    Tfrm_ChoosePPXH d(dm, {"P1"}, QString());
    d.show();
    QApplication::processEvents();
    const QTableView* grid = d.grd_PPXH;
    // P1 has M1 and the long M4 free, while M2 is marked as in use. Fewer than two rows would mean
    // the long texts are not being measured.
    ASSERT_GE(grid->model()->rowCount(), 2);
    const QHeaderView* head = grid->horizontalHeader();
    const QFontMetrics cells = grid->fontMetrics();
    const QFontMetrics captions = head->fontMetrics();
    for (int c = 0; c < 3; ++c) {
        const QString caption = grid->model()->headerData(c, Qt::Horizontal).toString();
        SCOPED_TRACE(caption.toStdString());
        EXPECT_GE(head->sectionSize(c), captions.horizontalAdvance(caption));
        EXPECT_GE(head->sectionViewportPosition(c), 0);
        EXPECT_LE(head->sectionViewportPosition(c) + head->sectionSize(c), grid->viewport()->width());
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            const QString text = grid->model()->index(r, c).data().toString();
            if (c == 1) {
                // The description wraps: its lines fit the cell's width and height.
                const QRect needed = cells.boundingRect(QRect(0, 0, head->sectionSize(c) - 8, 10000),
                                                        Qt::TextWordWrap, text);
                // The text was measured 8 pixels narrower than its column, to allow for cell
                // margins, and in a rectangle 10000 high, so the height is that of all wrapped
                // lines and can be compared with the row.
                EXPECT_LE(needed.height(), grid->rowHeight(r)) << text.toStdString();
            } else {
                EXPECT_GE(head->sectionSize(c), cells.horizontalAdvance(text)) << text.toStdString();
            }
        }
    }
    EXPECT_EQ(d.grd_PPXH->horizontalScrollBar()->isVisible(), false);
}

TEST_F(Catalogue, ProductChoiceOffersUnusedModelsWithTheirPictures)
{
    QTemporaryDir work;
    ASSERT_TRUE(QDir(work.path()).mkpath("pic"));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(work.filePath("pic/m1.png")));
    ASSERT_TRUE(picture.save(work.filePath("../out.png")) || true);

    // The stored backslash is read as a folder separator. The expected path is canonical because
    // the temporary folder may itself be reached through a symbolic link.
    EXPECT_EQ(Tfrm_ChoosePPXH::pictureFile(work.path(), "pic\\m1.png"), QFileInfo(work.filePath("pic/m1.png")).canonicalFilePath());
    EXPECT_EQ(Tfrm_ChoosePPXH::pictureFile(work.path(), "../out.png"), QString());   // never outside the work folder
    EXPECT_EQ(Tfrm_ChoosePPXH::pictureFile(work.path(), "pic/none.png"), QString());

    // For column C1 the chosen model goes into two fields: P_C1 takes its ID and M_C1 the name
    // that is shown.
    TRowTable rows({{"M_YTZS", 0, "", false, false}, {"P_C1", 36, "", false, false}, {"M_C1", 40, "型号"}});
    QStringList offered;
    bool pictureShown = false;
    const DialogExec pickFirst = [&](QDialog& dialog) {
        auto& d = dynamic_cast<Tfrm_ChoosePPXH&>(dialog);
        offered.clear();
        for (int r = 0; r < d.grd_PPXH->model()->rowCount(); ++r)
            offered << d.grd_PPXH->model()->index(r, 0).data().toString();
        // Read before anything is selected, so the first model's picture must appear as soon as
        // the dialog is built.
        pictureShown = !d.img_CPTP->pixmap().isNull();
        // Every shown column, 品牌 among them, lies inside the grid.
        d.show();
        QApplication::processEvents();
        const QHeaderView* head = d.grd_PPXH->horizontalHeader();
        for (int c = 0; c < 3; ++c) {
            EXPECT_FALSE(d.grd_PPXH->isColumnHidden(c));
            EXPECT_GE(head->sectionViewportPosition(c), 0) << c;
            EXPECT_LE(head->sectionViewportPosition(c) + head->sectionSize(c), d.grd_PPXH->viewport()->width())
                << d.grd_PPXH->model()->headerData(c, Qt::Horizontal).toString().toStdString();
        }
        // Nothing was selected by hand: OK takes the row the dialog made current, which is the
        // only one offered.
        d.btnOkClick();
        return true;
    };
    ASSERT_TRUE(chooseProduct(dm, rows, "C1", {"P1"}, work.path(), pickFirst));
    EXPECT_EQ(offered, QStringList({QStringLiteral("型一")}));   // M2 is in use, M3 another product's
    EXPECT_TRUE(pictureShown);
    // The table was empty, so the choice itself had to start the row that receives the ID and the
    // name.
    EXPECT_EQ(rows.RecordCount(), 1);
    EXPECT_EQ(rows.FieldValue("P_C1"), "M1");
    EXPECT_EQ(rows.FieldValue("M_C1"), QStringLiteral("型一"));
    // An answer of false stands for a cancelled dialog, and chooseProduct passes that on to its
    // caller.
    EXPECT_FALSE(chooseProduct(dm, rows, "C1", {"P1"}, work.path(), [](QDialog&) { return false; }));
}

} // namespace

namespace {

// This and the next four helpers build the catalogue XML from the inside out. Their arguments are
// inserted without escaping, which is what lets finished fragments be nested, so plain text passed
// in must already be valid XML. The arguments of one arg call are replaced in a single pass, so a
// %1 inside them is left alone.
QString parameter(const char* id, const char* caption)
{
    return QStringLiteral("<PM_PARAMETER><ID>%1</ID><CSSM>%2</CSSM></PM_PARAMETER>").arg(QString::fromUtf8(id), QString::fromUtf8(caption));
}

QString model(const char* id, const char* name, const QString& values = {})
{
    return QStringLiteral("<MODEL><ID>%1</ID><CPMC>%2</CPMC><CPMS>述</CPMS><PARAMETERS>%3</PARAMETERS></MODEL>")
        .arg(QString::fromUtf8(id), QString::fromUtf8(name), values);
}

QString value(const char* id, const char* text)
{
    return QStringLiteral("<PARAMETER><CSBH>%1</CSBH><CSZ>%2</CSZ></PARAMETER>").arg(QString::fromUtf8(id), QString::fromUtf8(text));
}

// The ID is used for PPBH too, so in this catalogue a brand's ID and number are the same.
QString brand(const char* id, const char* name, const QString& models)
{
    return QStringLiteral("<TRADEMARK><ID>%1</ID><PPBH>%1</PPBH><PPMC>%2</PPMC><MODELS>%3</MODELS></TRADEMARK>")
        .arg(QString::fromUtf8(id), QString::fromUtf8(name), models);
}

QString product(const char* id, const char* name, const QString& parameters, const QString& brands)
{
    return QStringLiteral("<PTIME><ID>%1</ID><PMMC>%2</PMMC><PM_PARAMETERS>%3</PM_PARAMETERS><TRADEMARKS>%4</TRADEMARKS></PTIME>")
        .arg(QString::fromUtf8(id), QString::fromUtf8(name), parameters, brands);
}

QStringList shownColumn(const QAbstractItemModel* m, int column)
{
    QStringList texts;
    for (int r = 0; r < m->rowCount(); ++r)
        texts << m->index(r, column).data().toString();
    return texts;
}

TEST(ShowProducts, TreeNodesFilterModelsAndTheExportHoldsTheGrid)
{
    suite::test::ScratchDir work;
    const QString products =
        product("P1", "品一", parameter("A", "长度") + parameter("B", "颜色"),
                brand("T1", "牌一", model("M1", "型一", value("B", "红") + value("A", "1")) + model("M2", "型二", value("A", "2")))
                    + brand("T2", "牌二", model("M3", "型三")))
        + product("P2", "品二", {}, brand("T3", "牌三", model("M4", "型四")))
        + product("P3", "品三", parameter("A", "长度"), brand("T4", "牌四", model("M5", "型五", value("Z", "?"))));
    const auto project = contenttest::loadProject(work, QStringLiteral("<PRODUCTS>") + products + QStringLiteral("</PRODUCTS>"));
    TfrmShowProducts form(project);
    EXPECT_EQ(form.dbCount, 3);
    // M5 of P3 has a value for Z, but P3 defines only A. The error is kept in buildError, while
    // the three products are still counted and shown in the tree.
    EXPECT_FALSE(form.buildError.isEmpty());   // a value naming no parameter stops the build
    QTreeWidget* tree = form.productTreeView;
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    const QAbstractItemModel* grid = form.gridModel();

    tree->setCurrentItem(tree->topLevelItem(0));
    // A product node shows the models of all its brands, in catalogue order; a brand node, tried
    // below, narrows the same grid to its own.
    EXPECT_EQ(shownColumn(grid, 0), QStringList({QStringLiteral("型一"), QStringLiteral("型二"), QStringLiteral("型三")}));
    // Two model columns and one for each of the product's two parameters. M1 lists its value for B
    // before the one for A, yet 红 stands under 颜色, the second parameter: values are placed by
    // parameter ID, not by position.
    EXPECT_EQ(grid->columnCount(), 4);
    EXPECT_EQ(grid->headerData(3, Qt::Horizontal).toString(), QStringLiteral("颜色"));
    EXPECT_EQ(shownColumn(grid, 3).value(0), QStringLiteral("红"));
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    EXPECT_EQ(shownColumn(grid, 0), QStringList({QStringLiteral("型三")}));
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    EXPECT_EQ(shownColumn(grid, 0), QStringList({QStringLiteral("型一"), QStringLiteral("型二")}));
    EXPECT_EQ(form.dbNo, 0);

    auto prompter = std::make_unique<platform::ScriptedPrompter>();
    // setInstance takes over the ownership, so the plain pointer is kept to queue the answer. It
    // is valid only until the instance is replaced.
    platform::ScriptedPrompter* p = prompter.get();
    platform::Prompter::setInstance(std::move(prompter));
    // The path is given without an extension; the export adds .xls by itself. The file holds XML,
    // which is why xmllint can check and read it.
    p->queuePath(work.file("models"));
    form.btnExportClick();
    platform::Prompter::setInstance(nullptr);
    const QString file = work.file("models.xls");
    ASSERT_TRUE(QFileInfo::exists(file));
    const auto checked = suite::test::runTool("xmllint", {"--noout", file});
    // An exit code of -1 stands for a tool that could not be run, which is reported as a missing
    // piece and not as a bad export.
    if (checked.exitCode == -1)
        SUITE_MISSING_PIECE("xmllint missing");
    EXPECT_EQ(checked.exitCode, 0) << checked.err.toStdString();
    const QString text = QString::fromUtf8(suite::test::runTool("xmllint", {"--xpath", "string(/)", file}).out);
    for (const char* shown : {"型一", "型二", "颜色", "红"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown;
    // 型三 belongs to the product's other brand. The tree stood on 牌一 when exporting, so the file
    // follows the filtered grid, not the whole product.
    EXPECT_FALSE(text.contains(QStringLiteral("型三")));

    tree->setCurrentItem(tree->topLevelItem(1));   // no parameters: the two model columns
    EXPECT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(form.dbNo, 1);
}

} // namespace

namespace {

// Each cell is given as ID=value and split at the first equals sign, so the value may contain more
// of them, and "R1=" gives an empty value. Nothing is escaped here; callers write entities
// themselves.
QString rowXml(const QStringList& cells)
{
    QString s = QStringLiteral("<ROW>");
    for (const QString& c : cells)
        s += QStringLiteral("<CELL><ID>%1</ID><ZDZ>%2</ZDZ></CELL>").arg(c.section('=', 0, 0), c.section('=', 1));
    return s + QStringLiteral("</ROW>");
}

// With these two, a rate column R1 becomes two fields, R1|S1 and R1|S2, one for each sub-section.
const QString kTwoSubsections = QStringLiteral(
    "<SUBSECTION><ID>S1</ID><MC>一段</MC></SUBSECTION><SUBSECTION><ID>S2</ID><MC>二段</MC></SUBSECTION>");

struct RowTablePages : ::testing::Test {
    // A lot B1 whose catalogue line P1 has the given sub-sections.
    void build(const QString& content, const QString& lotId = QStringLiteral("B1"), const QString& subsections = kTwoSubsections)
    {
        project = contenttest::loadProject(
            work, QStringLiteral("<PACKAGES><PACKAGE><ID>B1</ID><CATALOGS><CATALOG><PMBH>P1</PMBH><SUBSECTIONS>") + subsections
                      + QStringLiteral("</SUBSECTIONS></CATALOG></CATALOGS></PACKAGE></PACKAGES><DIRECTORIES><DIRECTORY><ID>D1</ID>"
                                       "<CONTENTS><CONTENT><ID>C</ID><SXH>3</SXH>")
                      + content + QStringLiteral("</CONTENT></CONTENTS></DIRECTORY></DIRECTORIES>"));
        // A second build in the same test destroys the old page, so a table reference taken from
        // it must not be used afterwards. The rows in dm stay as they are.
        page = std::make_unique<TRowTablePage>(project->selectNode("//CONTENT"), project->selectNode("//PACKAGE"), lotId, &dm);
    }
    // Members are destroyed in reverse order, so the page goes first, while the dm and the project
    // it was built on still exist.
    suite::test::ScratchDir work;
    model::BIDDATA::IXMLPROJECT project;
    TMainDM dm;
    std::unique_ptr<TRowTablePage> page;
};

TEST_F(RowTablePages, FieldsSizesAndRequiredTags)
{
    build(QStringLiteral("<SFYXZJH>1</SFYXZJH><GRID>") + column("A", "C", "<CD>7</CD><SFWK>false</SFWK>")
          + column("B", "C") + column("Q1", "Q") + column("R1", "R", "<CD>4</CD>") + column("X", "P", "<CD>36</CD>")
          + column("N1", "N", "<CD>5</CD><XSW>2</XSW>") + column("Y1", "Y", "<CD>2</CD><XSW>2</XSW>")
          + QStringLiteral("</GRID>"));
    EXPECT_FALSE(page->rowButtons);
    EXPECT_EQ(page->sxh, 3);
    // Each field is written as name:size:required. A asks for SFWK false and is required, while R1
    // and X are required without asking. M_YTZS in front and M_X behind the product field are
    // added by the page and are not columns of the grid definition.
    QStringList described;
    for (const TRowField& f : page->table().fields())
        described << QStringLiteral("%1:%2:%3").arg(f.name).arg(f.size).arg(f.required);
    // Typed fields hold what their editors give: sign, point and decimals.
    EXPECT_EQ(described, QStringList({"M_YTZS:320:0", "A:8:1", "B:2:0", "Q1:2:0", "R1|S1:6:1", "R1|S2:6:1", "P_X:36:1",
                                      "M_X:200:0", "N1:7:0", "Y1:6:0"}));
    page->table().Append();
    // The texts test the sizes at their limits: -123.45 has 7 characters and N1 holds 7, 100.00
    // has 6 and Y1 holds 6. One byte less would cut the last decimal.
    for (auto [field, value] : {std::pair{"N1", "-123.45"}, {"Y1", "100.00"}, {"R1|S1", "12.50"}}) {
        page->table().SetFieldValue(field, value);
        EXPECT_EQ(page->table().FieldValue(field), value);
    }
    // Eight columns against ten fields: M_YTZS and M_X have no entry here, so an index into
    // columns is not an index into the table's fields.
    ASSERT_EQ(page->columns.size(), 8u);
    EXPECT_EQ(page->columns[0].CD, 7);   // the memo takes CD / 2 characters
    EXPECT_EQ(page->columns[1].CD, 2);
    EXPECT_EQ(page->columns[2].tag, 1);
    EXPECT_EQ(page->columns[3].caption, QStringLiteral("列R1\n\r(一段)"));
    EXPECT_TRUE(page->columns[5].product);
    EXPECT_EQ(page->productItems, QStringList({"P1"}));

    // Without a lot a rate column is plain text.
    build(QStringLiteral("<GRID>") + column("R1", "R") + QStringLiteral("</GRID>"), QString());
    EXPECT_TRUE(page->rowButtons);
    // The column is not split by sub-section and keeps its plain name, directly after M_YTZS.
    EXPECT_EQ(page->table().FieldIndex("R1"), 1);

    // The height has a floor of 300 and a ceiling of 600: no rows and 14 rows both give 300, 20
    // rows lie between with 420, and 40 rows stop at 600.
    for (auto [rows, height] : {std::pair{0, 300}, {14, 300}, {20, 420}, {40, 600}})
        EXPECT_EQ(TRowTablePage::gridHeight(rows), height) << rows;
}

TEST_F(RowTablePages, PresetAndPostedRowsWithDiscounts)
{
    // The marks start the wrong way round, M1 free and M2 in use, so the check further down can
    // only pass if building the page sets them anew from its rows.
    dm.Append("MODEL_MemTable", {{"ID", "M1"}, {"CPMC", "型一"}, {"PTIME_ID", "P1"}, {"XZBZ", 0}});
    dm.Append("MODEL_MemTable", {{"ID", "M2"}, {"CPMC", "型二"}, {"PTIME_ID", "P1"}, {"XZBZ", 1}});
    build(QStringLiteral("<GRID>") + column("A", "T", "<CD>20</CD>" + presets({"a&amp;amp;b", "c"}))
          + column("B", "T", "<CD>20</CD>" + presets({"x&amp;amp;y", "z"})) + column("R1", "R", "<CD>6</CD>")
          + column("X", "P", "<CD>36</CD>") + QStringLiteral("</GRID><POSTDATA><POST><BBH>B2</BBH></POST><POST><BBH>B1</BBH>"
                                                             "<XXNRS><XXNR><NRLB>2</NRLB><ROWDATA>")
          + rowXml({"R1=", "X=M1"}) + rowXml({"R1=", "B=b2"}) + rowXml({"A=新&amp;amp;", "Q=无此列"})
          + QStringLiteral("</ROWDATA><DISCOUNTS>")
          + QStringLiteral("<DISCOUNT><ID>S1</ID><YHL>1</YHL></DISCOUNT><DISCOUNT><ID>S2</ID><YHL>2</YHL></DISCOUNT>"
                           "<DISCOUNT><ID>S1</ID><YHL>3</YHL></DISCOUNT><DISCOUNT><ID>S2</ID><YHL>4</YHL></DISCOUNT>")
          + QStringLiteral("</DISCOUNTS></XXNR></XXNRS></POST></POSTDATA>"));
    TRowTable& t = page->table();
    // Two preset rows and one that was posted beyond them. The post of lot B2 comes first but is
    // passed over, and the cell Q, which names no column, adds nothing.
    ASSERT_EQ(t.RecordCount(), 3);
    // M_YTZS names the preset columns of a row. It is what distinguishes the first two rows from
    // the third, where it is empty.
    EXPECT_EQ(t.Value(0, "M_YTZS"), "A,B");
    EXPECT_EQ(t.Value(1, "B"), "b2");                     // posted over the preset
    EXPECT_EQ(t.Value(1, "A"), "c");
    EXPECT_EQ(t.Value(0, "A"), QStringLiteral("a&amp;b"));   // the first preset column as it stands
    EXPECT_EQ(t.Value(2, "A"), QStringLiteral("新&"));       // posted cells unescaped
    EXPECT_EQ(t.Value(0, "B"), QStringLiteral("x&y"));       // later preset column unescaped
    // Discounts carry no row number: the first S1 and S2 belong to row 0, the second S1 and S2 to
    // row 1. Row 1 therefore gets 3 and 4, and their order in the file matters.
    EXPECT_EQ(t.Value(1, "R1|S1"), "3");
    EXPECT_EQ(t.Value(1, "R1|S2"), "4");
    EXPECT_EQ(t.Value(0, "M_X"), QStringLiteral("型一"));
    EXPECT_EQ(t.Value(2, "M_YTZS"), "");
    // The field name is matched without regard to case. The cell in row 1 below still counts as
    // preset although a posted value has replaced its text.
    EXPECT_FALSE(page->mayEdit(0, "a"));
    EXPECT_TRUE(page->presetCell(1, "B"));
    EXPECT_TRUE(page->mayEdit(2, "A"));
    // Models used by the rows are marked, the others freed.
    EXPECT_EQ(dm.RowsWhere("MODEL_MemTable", {{"XZBZ", 1}}).value(0).value("ID").toString(), "M1");
    EXPECT_EQ(dm.RowsWhere("MODEL_MemTable", {{"XZBZ", 1}}).size(), 1);

    QString refusal;
    t.SetRecNo(0);
    EXPECT_FALSE(page->deleteCurrent(&refusal));
    EXPECT_EQ(refusal, QStringLiteral("该行数据不允许删除！"));
    t.SetRecNo(2);
    // Row 2 has no preset cells, so it may be deleted, while row 0 was refused with a message for
    // the user.
    EXPECT_TRUE(page->deleteCurrent(&refusal));
    EXPECT_EQ(t.RecordCount(), 2);
}

TEST_F(RowTablePages, MeanRateOverEveryRateCell)
{
    build(QStringLiteral("<GRID>") + column("R1", "R", "<CD>6</CD>") + QStringLiteral("</GRID>"));
    // With no rows there is no mean, which is different from a mean of 0.
    EXPECT_FALSE(page->meanRate());
    struct Case {
        QList<QStringList> rows;
        double mean;
    } cases[] = {{{{"", "10", "20"}, {"", "", ""}}, 7.5}, {{{"", "10", "15"}}, 12.5}, {{{"", "10", "x"}}, 5}};
    // Empty and unreadable cells count as 0 and still count in the divisor. The first case gives
    // (10 + 20 + 0 + 0) / 4 = 7.5, the last one (10 + 0) / 2 = 5.
    for (const Case& c : cases) {
        page->table().Load(c.rows);
        EXPECT_DOUBLE_EQ(page->meanRate().value_or(-1), c.mean);
    }
}

} // namespace

namespace {

TEST_F(RowTablePages, BrandTotalsAndEventsAfterFilling)
{
    for (auto [id, brand] : {std::pair{"M1", "T1"}, {"M2", "T2"}, {"M3", "T1"}})
        dm.Append("MODEL_MemTable", {{"ID", id}, {"TM_ID", brand}, {"PPMC", brand}, {"PTIME_ID", "P1"}, {"XZBZ", 0}});
    build(QStringLiteral("<GRID>") + column("N", "T", "<SFWK>false</SFWK><CD>10</CD>") + column("R1", "R", "<CD>6</CD>")
          + column("X", "P", "<CD>36</CD>") + QStringLiteral("</GRID>"));
    TRowTable& t = page->table();
    // Fields: M_YTZS, N, R1|S1, R1|S2, P_X, M_X.
    t.Load({{"", "a", "10", "20", "M1", ""}, {"", "b", "30", "", "M2", ""}, {"", "c", "5", "5", "M3", ""},
            {"", "d", "90", "90", "gone", ""}});
    page->brandRates(dm);
    QStringList totals;
    for (const QVariantMap& r : dm.Rows("GPPYHL_MemTable"))
        totals << QStringLiteral("%1:%2/%3=%4").arg(r.value("PPXH").toString()).arg(r.value("YHLTOTAL").toDouble())
                      .arg(r.value("YHLCOUNT").toInt()).arg(r.value("YHL").toDouble());
    // T1 gathers M1 and M3: 10 + 20 + 5 + 5 = 40 over 4 cells. T2 has 30 and an empty cell, which
    // still counts, so 30 / 2 = 15. The row with "gone" matches no model and is left out, or its
    // 90s would show up here.
    EXPECT_EQ(totals, QStringList({"T1:40/4=10", "T2:30/2=15"}));

    QStringList warnings;
    int recalculated = 0;
    // Attached after Load, so the counts start with the posts made below.
    page->attachEvents([&](const QString& w) { warnings << w; }, [&] { ++recalculated; });
    t.SetRecNo(0);
    t.SetFieldValue("N", "");
    t.Post();
    EXPECT_EQ(warnings, QStringList({QStringLiteral("存在为空的字段，请检查录入项:\n列N")}));
    EXPECT_EQ(t.Value(0, "N"), "");   // posted anyway
    EXPECT_EQ(recalculated, 1);
    // The rate fields of two sub-sections are told apart.
    warnings.clear();
    t.SetRecNo(1);
    t.SetFieldValue("N", "b");
    t.SetFieldValue("R1|S1", "");
    t.Post();
    // N is filled again, so it is no longer named. R1|S2 of this row was empty from the start and
    // is reported along with the cleared R1|S1. The line break in the column caption is dropped in
    // the warning.
    EXPECT_EQ(warnings, QStringList({QStringLiteral("存在为空的字段，请检查录入项:\n列R1(一段)\t列R1(二段)")}));
}

// On the node editor's page: every post warns of its empty required fields
// and still posts; posts and deletes put the mean rate into the computed
// rate editor, or the per-brand table when the page has none.
TEST_F(RowTablePages, PostsWarnAndRecalculateThePageRates)
{
    for (auto [id, brand] : {std::pair{"M1", "T1"}, {"M2", "T2"}, {"M3", "T1"}})
        dm.Append("MODEL_MemTable", {{"ID", id}, {"TM_ID", brand}, {"PPMC", brand}, {"PTIME_ID", "P1"}, {"XZBZ", 0}});
    build(QStringLiteral("<GRID>") + column("N", "T", "<SFWK>false</SFWK><CD>10</CD>")
              + column("M", "T", "<SFWK>false</SFWK><CD>10</CD>") + column("R1", "R", "<CD>6</CD>")
              + column("X", "P", "<CD>36</CD>") + QStringLiteral("</GRID>"),
          QStringLiteral("B1"), QStringLiteral("<SUBSECTION><ID>S1</ID><MC>一段</MC></SUBSECTION>"));
    EditorPage editorPage;
    editorPage.autoCalcYHL = true;
    // The tag ties the parts together: yhlTextEdit names it as the computed rate editor, and
    // element() finds the editor by it. push_back stores copies, so results must be read through
    // editorPage and not from this local.
    editor::FormElement rate;
    rate.kind = editor::ElementKind::Rate;
    rate.tag = 10100;
    editor::FormRow row;
    row.elements.push_back(rate);
    editor::FormContent holder;
    holder.rows.push_back(row);
    editorPage.forms.contents.push_back(holder);
    editorPage.forms.yhlTextEdit = rate.tag;
    PageGroup group;
    group.sxh = 3;
    QStringList warnings;
    TRowTablePage& built = BuildRowTable(editorPage, group, project->selectNode("//CONTENT"), project->selectNode("//PACKAGE"),
                                         "B1", &dm, [&](const QString& w) { warnings << w; });
    TRowTable& t = built.table();
    const QString warning = QStringLiteral("存在为空的字段，请检查录入项:\n");

    struct Case {
        int row;   // past the end: appended
        const char *n, *m, *rate, *product;
        QString warned;   // empty: none
        const char* mean;
    } cases[] = {
        {0, "a", "b", "10", "M1", {}, "10"},
        {1, "", "", "20", "M2", warning + QStringLiteral("列N\t列M"), "15"},
        {2, "c", "d", "", "M3", warning + QStringLiteral("列R1(一段)"), "10"},   // 10, 20 and an empty cell
        {1, "", "", "15", "M2", warning + QStringLiteral("列N\t列M"), "8.33"},
    };
    // The cases build on each other, so their order matters. The means are 10 / 1, 30 / 2 = 15, 30
    // / 3 = 10 with the empty cell counted, and after row 1 drops to 15, 25 / 3 = 8.33, rounded to
    // two decimals.
    for (const Case& c : cases) {
        warnings.clear();
        if (c.row >= t.RecordCount())
            t.Append();
        else
            t.SetRecNo(c.row);
        t.SetFieldValue("N", c.n);
        t.SetFieldValue("M", c.m);
        t.SetFieldValue("R1|S1", c.rate);
        t.SetFieldValue("P_X", c.product);
        t.Post();
        EXPECT_EQ(warnings, c.warned.isEmpty() ? QStringList() : QStringList(c.warned)) << c.row;
        EXPECT_EQ(t.Value(c.row, "R1|S1"), c.rate) << c.row;   // posted in any case
        EXPECT_EQ(editorPage.forms.element(rate.tag)->text, c.mean) << c.row;
    }
    t.SetRecNo(2);
    ASSERT_TRUE(built.deleteCurrent(nullptr));
    EXPECT_EQ(editorPage.forms.element(rate.tag)->text, "12.5");   // 10 and 15
    // Deleting a row recomputes the marks too: M1 and M2 are still used by the remaining rows.
    EXPECT_EQ(dm.RowsWhere("MODEL_MemTable", {{"XZBZ", 1}}).size(), 2);   // M3 freed with its row

    // Without a computed rate editor the rates go to the per-brand table.
    editorPage.forms.yhlTextEdit = 0;
    t.Append();
    t.SetFieldValue("N", "e");
    t.SetFieldValue("M", "f");
    t.SetFieldValue("R1|S1", "30");
    t.SetFieldValue("P_X", "M3");
    t.Post();
    QStringList brands;
    for (const editor::BrandRate& b : editorPage.forms.brandRates)
        brands << b.PPXH + "=" + b.YHL;
    // T1 now has 10 from M1 and 30 from the new M3 row, so 40 / 2 = 20; T2 keeps its single 15.
    EXPECT_EQ(brands, QStringList({"T1=20", "T2=15"}));
}

} // namespace

namespace {

TEST_F(RowTablePages, GridLocksPresetCellsAndItsButtonsAddAndRefuse)
{
    auto owned = std::make_unique<platform::ScriptedPrompter>();
    platform::ScriptedPrompter* prompter = owned.get();
    platform::Prompter::setInstance(std::move(owned));
    build(QStringLiteral("<GRID>") + column("A", "T", "<CD>20</CD>" + presets({"p1", "p2"})) + column("N", "T", "<CD>20</CD>")
          + QStringLiteral("</GRID>"));
    int changes = 0;
    QWidget parent;
    QWidget* grid = RowTableWidget(*page, &parent, [&] { ++changes; });
    // The view is found by its object name, whose ending 3 equals the SXH that build gives the
    // content.
    auto* view = grid->findChild<QTableView*>(QStringLiteral("rowTable3"));
    ASSERT_TRUE(view);
    const auto buttonNamed = [&](const QString& text) -> QPushButton* {
        for (QPushButton* b : grid->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    };
    ASSERT_TRUE(buttonNamed(QStringLiteral("保存")) && buttonNamed(QStringLiteral("删除行")) && buttonNamed(QStringLiteral("添加行")));
    QStyleOptionViewItem option;
    TRowTable& t = page->table();
    // Model column 0 is A although M_YTZS is the table's first field: hidden fields get no column.
    // A null editor is how the delegate keeps a cell locked.
    EXPECT_EQ(view->itemDelegate()->createEditor(view, option, t.index(0, 0)), nullptr);   // preset "A"
    QWidget* editor = view->itemDelegate()->createEditor(view, option, t.index(0, 1));
    EXPECT_NE(editor, nullptr);
    // The editor was made by calling the delegate directly, so the view does not know to close it;
    // it is removed here.
    delete editor;

    buttonNamed(QStringLiteral("添加行"))->click();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(view->currentIndex().row(), 2);
    view->setCurrentIndex(t.index(0, 1));   // moving posts the new row and follows the view
    EXPECT_EQ(t.RecNo(), 0);
    // The view stands on preset row 0, so the button only reports the refusal through the prompter
    // and the three rows stay.
    buttonNamed(QStringLiteral("删除行"))->click();
    EXPECT_EQ(prompter->messages(), QStringList({QStringLiteral("该行数据不允许删除！")}));
    EXPECT_EQ(t.RecordCount(), 3);
    view->setCurrentIndex(t.index(2, 1));
    // The moves above may have reported changes of their own, so the delete is measured from here.
    const int before = changes;
    buttonNamed(QStringLiteral("删除行"))->click();
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(changes, before + 1);

    build(QStringLiteral("<SFYXZJH>1</SFYXZJH><GRID>") + column("N", "T") + QStringLiteral("</GRID>"));
    QWidget* locked = RowTableWidget(*page, &parent, [] {});
    // With SFYXZJH set to 1 the page has no row buttons, and one button is left of the three.
    EXPECT_EQ(locked->findChildren<QPushButton*>().size(), 1);
    // The instance is shared by the whole program. Resetting it destroys the scripted one, so its
    // messages are read before this.
    platform::Prompter::setInstance(nullptr);
}

} // namespace

namespace {

// The saved rows: values escaped once more, characters XML cannot hold
// dropped, a row without its product left out, one discount per rate field.
TEST_F(RowTablePages, SavedRowsAreEscapedAndStripped)
{
    dm.Append("MODEL_MemTable", {{"ID", "M1"}, {"CPMC", "型一"}, {"PTIME_ID", "P1"}, {"XZBZ", 0}});
    build(QStringLiteral("<GRID>") + column("N", "T", "<CD>20</CD>") + column("R1", "R", "<CD>6</CD>")
          + column("X", "P", "<CD>36</CD>") + QStringLiteral("</GRID>"));
    TRowTable& t = page->table();
    // Values are given in field order: M_YTZS, N, the two rates, P_X, M_X. The character 0x01 is
    // not allowed in XML 1.0, and the second row has text but no product.
    t.Load({{"", QStringLiteral("a&b") + QChar(0x01) + QStringLiteral("<c>"), "10", "2", "M1", ""},
            {"", "no product", "", "", "", ""}});
    const xmlbind::IXMLNode content = project->selectNode("//CONTENT");
    const xmlbind::IXMLNode xxnr = content->addChild(QStringLiteral("XXNR"));
    // ReadRowTable returns a function, and it is that function which fills the XXNR node it is
    // handed.
    ReadRowTable(*page, content)(xxnr);
    const std::vector<xmlbind::IXMLNode> rows = xmlbind::items(xxnr, "ROWDATA", "ROW");
    ASSERT_EQ(rows.size(), 1u);
    // The ampersand appears as &amp;amp; because the value is escaped once before it is stored and
    // again when the XML is written. The two rate fields share one cell, which holds the product
    // ID M1; the rates themselves are in the discounts checked below.
    EXPECT_EQ(rows.front()->xml(), QStringLiteral("<ROW><CELL><ID>N</ID><SJLX>T</SJLX><ZDZ>a&amp;amp;b&amp;lt;c&amp;gt;</ZDZ></CELL>"
                                                  "<CELL><ID>R1</ID><SJLX>R</SJLX><ZDZ>M1</ZDZ></CELL>"
                                                  "<CELL><ID>X</ID><SJLX>P</SJLX><ZDZ>M1</ZDZ></CELL></ROW>"));
    QStringList discounts;
    for (const xmlbind::IXMLNode& d : xmlbind::items(xxnr, "DISCOUNTS", "DISCOUNT"))
        discounts << xmlbind::childText(d, "ID") + "/" + xmlbind::childText(d, "YHL") + "/" + xmlbind::childText(d, "SPXH");
    // Each discount names its sub-section, the rate and the product of its row. The row without a
    // product yields none, just as it yields no ROW.
    EXPECT_EQ(discounts, QStringList({"S1/10/M1", "S2/2/M1"}));
}

} // namespace
