// The row table's grid offscreen: editors by data type, preset cells locked
// and drawn in their style, the product column's button and the widths.
#include "boq/dm_Unit.h"
#include "content/EditorPage.h"
#include "content/rowtables/ChoiceDialogs.h"
#include "content/rowtables/RowTableDelegates.h"
#include "content/rowtables/RowTableEditor.h"
#include "content/rowtables/RowTablePage.h"
#include "content/rowtables/RowTableWidget.h"
#include "ContentFixtures.h"
#include "RowTableFixtures.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace content;
using rowtabletest::column;
using rowtabletest::presets;

namespace {

// Shows a real row table offscreen and works it as a user would, through cell editors, buttons,
// clicks and keys. A test calls build with its grid columns; this loads a project, builds the page
// over it and puts the widget with its view on top, so table, widget and view are usable only
// after that call. Edits go from an editor through the delegate and the model into the TRowTable,
// where the tests read them back. Dialogs the widget wants to show are passed to answer, warnings
// are collected and changes are counted.
struct RowTableGrid : ::testing::Test {
    // A lot B1 whose catalogue line P1 has sub-sections S1 and S2 (then the
    // lines of moreLines); withLot false builds the table as on a directory
    // not filled per lot.
    void build(const QString& grid, bool withLot = true, const QString& moreLines = {})
    {
        project = contenttest::loadProject(
            work, QStringLiteral("<PACKAGES><PACKAGE><ID>B1</ID><CATALOGS><CATALOG><PMBH>P1</PMBH><SUBSECTIONS>"
                                 "<SUBSECTION><ID>S1</ID><MC>一段</MC></SUBSECTION><SUBSECTION><ID>S2</ID><MC>二段</MC></SUBSECTION>"
                                 "</SUBSECTIONS></CATALOG>")
                           + moreLines
                           + QStringLiteral("</CATALOGS></PACKAGE></PACKAGES><DIRECTORIES><DIRECTORY><ID>D1</ID>"
                                            "<CONTENTS><CONTENT><ID>C</ID><SXH>3</SXH><GRID>")
                           + grid + QStringLiteral("</GRID></CONTENT></CONTENTS></DIRECTORY></DIRECTORIES>"));
        // The same number as the SXH of the content in the project above.
        group.sxh = 3;
        table = &BuildRowTable(editorPage, group, project->selectNode("//CONTENT"),
                               withLot ? project->selectNode("//PACKAGE") : xmlbind::IXMLNode(), withLot ? "B1" : "", &dm,
                               [this](const QString& w) { warnings << w; });
        table->workDir = work.path();
        // The dialog callback looks up answer when it is called, so a test can replace answer
        // after build and the widget uses the new one.
        widget.reset(RowTableWidget(*table, nullptr, [this] { ++changes; }, [this](QDialog& d) { return answer(d); }));
        widget->resize(600, 400);
        widget->show();
        view = widget->findChild<QTableView*>();
    }
    int viewColumnOf(const QString& field) const
    {
        // View columns and table fields are numbered separately, so the field name is looked up
        // through fieldOfColumn. An unknown name gives -1, which makes cell return an invalid
        // index.
        for (int c = 0; c < table->table().columnCount(); ++c)
            if (table->table().fields().at(table->table().fieldOfColumn(c)).name == field)
                return c;
        return -1;
    }
    QModelIndex cell(int row, const QString& field) const { return view->model()->index(row, viewColumnOf(field)); }
    QPushButton* button(const QString& caption) const
    {
        for (QPushButton* b : widget->findChildren<QPushButton*>())
            if (b->text() == caption)
                return b;
        return nullptr;
    }
    // Clicks the "选择商品" face drawn in the cell.
    void clickProduct(int row, const QString& field)
    {
        // The face is painted, not a child widget, so its place is computed with the delegate's
        // own buttonRect and the click is sent to the viewport.
        const QRect face = TRowTableDelegate::buttonRect(view->visualRect(cell(row, field)), view->fontMetrics());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, face.center());
    }
    QColor background(int row, const QString& field)
    {
        // Selection and current cell are cleared first, since a highlight would cover the colour
        // being measured.
        view->clearSelection();
        view->setCurrentIndex({});
        const QImage shot = view->viewport()->grab().toImage();
        const QRect r = view->visualRect(cell(row, field));
        // Two pixels inside the corner: past the grid line and clear of the text.
        return shot.pixelColor(r.left() + 2, r.top() + 2);
    }

    suite::test::ScratchDir work;
    model::BIDDATA::IXMLPROJECT project;
    TMainDM dm;
    EditorPage editorPage;
    PageGroup group;
    TRowTablePage* table = nullptr;
    // Declared after the project, dm and editorPage and so destroyed before them, while what it
    // displays still exists. The table and view pointers own nothing.
    std::unique_ptr<QWidget> widget;
    QTableView* view = nullptr;
    QStringList warnings;
    int changes = 0;
    // By default a dialog counts as cancelled.
    std::function<bool(QDialog&)> answer = [](QDialog&) { return false; };
};

TEST_F(RowTableGrid, EditorsByDataTypeRefusedValuesKeepTheOldText)
{
    // L2 and L1 have the same type and differ in the number of choices: two become radio buttons,
    // a single one becomes a free text editor.
    build(column("L2", "L", "<SJXX>是|否</SJXX><CD>4</CD>") + column("L1", "L", "<SJXX>唯一</SJXX><CD>20</CD>")
          + column("Q", "Q", "<CD>6</CD><XSW>2</XSW>") + column("Y", "Y", "<CD>6</CD><XSW>1</XSW>")
          + column("N", "N", "<CD>5</CD><XSW>2</XSW>") + column("E", "82", "<CD>3</CD>") + column("C", "C", "<CD>7</CD>") + column("C0", "C")
          + column("T", "T", "<CD>4</CD>") + column("R", "R", "<CD>6</CD>"));
    TRowTable& t = table->table();
    // No column has presets, so the table starts empty and needs a row to edit.
    button(QStringLiteral("添加行"))->click();

    enum Kind { Line, Memo, Radio };
    struct Case {
        const char* field;
        Kind kind;
        const char* input;
        const char* stored;   // the cell afterwards: the old text when refused
    };
    // The order matters: a refused input must leave what an earlier case for the same field
    // stored. Q keeps 1234.5 when 1.234 follows, and Y keeps 12.5 through 12.55 and 101 until the
    // empty text clears it. Text that is too long is cut instead of refused: abcdef becomes abcd
    // with a CD of 4. For type C the length counts two per character, so 7 leaves room for three.
    const Case cases[] = {
        {"L2", Radio, "否", "否"},
        {"L2", Radio, "", "否"},   // nothing chosen
        {"L1", Memo, "一行\n二行", "一行\n二行"},
        {"Q", Line, "1234.5", "1234.5"},
        {"Q", Line, "1.234", "1234.5"},   // three decimals
        {"Y", Line, "12.5", "12.5"},
        {"Y", Line, "12.55", "12.5"},
        {"Y", Line, "101", "12.5"},
        {"Y", Line, "", ""},   // a rate may be cleared
        {"N", Line, "12.45", "12.45"},
        {"N", Line, "12a", "12.45"},
        {"E", Line, "999", "999"},
        {"E", Line, "1.5", "999"},
        {"C", Memo, "一二三四", "一二三"},   // CD 7: three characters
        {"C0", Memo, "一二", "一"},         // no CD: one character
        {"T", Line, "abcdef", "abcd"},
        {"R|S1", Line, "99.99", "99.99"},
        {"R|S2", Line, "100.5", ""},
    };
    for (const Case& c : cases) {
        const QModelIndex index = cell(0, c.field);
        ASSERT_TRUE(index.isValid()) << c.field;
        QStyleOptionViewItem option;
        // The editor is made straight from the delegate, outside the view's own editing, so each
        // step can be driven by hand: create, fill, change, write back.
        std::unique_ptr<QWidget> editor(view->itemDelegate()->createEditor(view->viewport(), option, index));
        ASSERT_TRUE(editor) << c.field;
        view->itemDelegate()->setEditorData(editor.get(), index);
        const QString input = QString::fromUtf8(c.input);
        switch (c.kind) {
        case Line: {
            auto* line = qobject_cast<QLineEdit*>(editor.get());
            ASSERT_TRUE(line) << c.field;
            line->setText(input);
            break;
        }
        case Memo: {
            auto* memo = qobject_cast<QPlainTextEdit*>(editor.get());
            ASSERT_TRUE(memo) << c.field;
            ASSERT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
            memo->setPlainText(input);
            break;
        }
        case Radio: {
            auto* group = editor->findChild<QButtonGroup*>();
            ASSERT_TRUE(group) << c.field;
            ASSERT_EQ(group->buttons().size(), 2);
            if (input.isEmpty()) {
                // An exclusive group does not let its checked button be unchecked, so exclusivity
                // is lifted to reach the state with nothing chosen.
                group->setExclusive(false);
                for (QAbstractButton* b : group->buttons())
                    b->setChecked(false);
            }
            for (QAbstractButton* b : group->buttons())
                if (b->text() == input)
                    b->setChecked(true);
            break;
        }
        }
        // setText and setPlainText do not pass through the keyboard, so an unfit value can reach
        // this point, and it is refused or cut here.
        view->itemDelegate()->setModelData(editor.get(), view->model(), index);
        EXPECT_EQ(t.Value(0, c.field), QString::fromUtf8(c.stored)) << c.field << " " << c.input;
    }

    // Typing: a keystroke the mask refuses is taken back at once.
    const std::pair<const char*, const char*> typed[] = {{"Y", "12.55"}, {"Q", "1.234"}, {"N", "1x2"}};
    // Only the offending key is lost, not what follows it: in 1x2 the x is refused and the 2 is
    // still taken, giving 12.
    const char* shown[] = {"12.5", "1.23", "12"};
    for (int i = 0; i < 3; ++i) {
        QStyleOptionViewItem option;
        std::unique_ptr<QWidget> editor(view->itemDelegate()->createEditor(view->viewport(), option, cell(0, typed[i].first)));
        auto* line = qobject_cast<QLineEdit*>(editor.get());
        ASSERT_TRUE(line);
        line->clear();
        QTest::keyClicks(line, QString::fromUtf8(typed[i].second));
        EXPECT_EQ(line->text(), QString::fromUtf8(shown[i])) << typed[i].first;
    }
    // In the grid itself: the cell's editor opens, Return commits.
    const QModelIndex rate = cell(0, "Y");
    view->setCurrentIndex(rate);
    view->edit(rate);
    // While a cell is being edited, indexWidget returns its open editor, and null once that is
    // closed; the checks below rely on this.
    auto* open = qobject_cast<QLineEdit*>(view->indexWidget(rate));
    ASSERT_TRUE(open);
    open->clear();
    QTest::keyClicks(open, "7.25");
    QTest::keyClick(open, Qt::Key_Return);
    // Qt's item delegates queue the commit that follows Return, so the events must run before the
    // value and the closed editor can be checked.
    QCoreApplication::processEvents();
    // Y takes one decimal, so the 5 of 7.25 was refused while typing.
    EXPECT_EQ(t.Value(0, "Y"), "7.2");
    EXPECT_EQ(view->indexWidget(rate), nullptr);

    // A choice in the grid is taken when it is clicked, with the editor
    // still open (the save may come before the cell is left).
    const QModelIndex choice = cell(0, "L2");
    view->setCurrentIndex(choice);
    view->edit(choice);
    QWidget* radios = view->indexWidget(choice);
    ASSERT_TRUE(radios);
    QRadioButton* yes = nullptr;
    for (QRadioButton* b : radios->findChildren<QRadioButton*>())
        if (b->text() == QStringLiteral("是"))
            yes = b;
    ASSERT_TRUE(yes);
    // Aims at the left edge, where the round indicator is; the middle of a wide button could lie
    // beyond its text and miss.
    QTest::mouseClick(yes, Qt::LeftButton, {}, QPoint(4, yes->height() / 2));
    EXPECT_EQ(t.Value(0, "L2"), QStringLiteral("是"));
    EXPECT_TRUE(view->indexWidget(choice)) << "the editor stays open";
    // Return in a text cell ends the edit; Shift+Return starts a line.
    const QModelIndex text = cell(0, "L1");
    view->setCurrentIndex(text);
    view->edit(text);
    auto* memo = qobject_cast<QPlainTextEdit*>(view->indexWidget(text));
    ASSERT_TRUE(memo);
    memo->clear();
    QTest::keyClicks(memo, "ab");
    // Shift+Return adds a line break to the text, while the plain Return further down commits ab
    // and c as two lines.
    QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(memo, "c");
    QTest::keyClick(memo, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(t.Value(0, "L1"), QStringLiteral("ab\nc"));
    EXPECT_EQ(view->indexWidget(text), nullptr);

    // The currency column shows the amount with its format.
    EXPECT_EQ(amountText("1234.5", 2), QStringLiteral("￥1,234.50"));
    // No decimals means rounding, not cutting: 1234.56 becomes 1,235. The minus sign stands before
    // the currency sign, and an empty amount stays empty instead of showing zero.
    EXPECT_EQ(amountText("1234.56", 0), QStringLiteral("￥1,235"));
    EXPECT_EQ(amountText("-5", 2), QStringLiteral("-￥5.00"));
    EXPECT_EQ(amountText("", 2), QString());
    // The factor 3 equals the length of 是|否 with its bar, so the minimum is 60. The widths test
    // below counts on 60 and on 64 for a rate field.
    EXPECT_EQ(columnEditor(table->columns.at(viewColumnOf("L2"))).minimumWidth, 15 * 3 + 15);
    EXPECT_EQ(columnEditor(table->columns.at(viewColumnOf("R|S1"))).minimumWidth, 64);
}

TEST_F(RowTableGrid, PresetCellsLockedAndDrawnInTheirStyle)
{
    // Two preset values in A and in B make two rows in all: p1 goes with q1 and p2 with q2.
    build(column("A", "T", "<CD>20</CD>" + presets({"p1", "p2"})) + column("B", "T", "<CD>20</CD>" + presets({"q1", "q2"}))
          + column("Q", "Q", "<CD>8</CD><XSW>2</XSW>") + column("N", "T", "<CD>20</CD>"));
    TRowTable& t = table->table();
    ASSERT_EQ(t.RecordCount(), 2);
    // The new third row becomes the current record, so the SetFieldValue calls below write to it
    // and leave the preset rows alone.
    button(QStringLiteral("添加行"))->click();
    t.SetFieldValue("A", "own");
    t.SetFieldValue("Q", "3");
    t.Post();

    QStyleOptionViewItem option;
    // Preset is a matter of the cell, not of the column: A and B are locked in the first two rows
    // and ordinary text in the added one.
    for (const char* field : {"A", "B"}) {
        EXPECT_EQ(view->itemDelegate()->createEditor(view->viewport(), option, cell(0, field)), nullptr) << field;
        EXPECT_EQ(cellStyle(*table, 1, table->columns.at(viewColumnOf(field))), CellStyle::YTZ) << field;
        EXPECT_EQ(cellStyle(*table, 2, table->columns.at(viewColumnOf(field))), CellStyle::Text) << field;
    }
    // A locked cell keeps its value even when an editor's text is pushed at it.
    QLineEdit stray;
    stray.setText("x");
    // Writes past the missing editor, directly through the delegate, to show that the lock also
    // holds when data is stored.
    view->itemDelegate()->setModelData(&stray, view->model(), cell(0, "A"));
    EXPECT_EQ(t.Value(0, "A"), "p1");
    std::unique_ptr<QWidget> own(view->itemDelegate()->createEditor(view->viewport(), option, cell(2, "A")));
    EXPECT_TRUE(own);
    EXPECT_EQ(cellStyle(*table, 0, table->columns.at(viewColumnOf("Q"))), CellStyle::Q);
    EXPECT_EQ(cellStyle(*table, 0, table->columns.at(viewColumnOf("N"))), CellStyle::Text);

    // The style options a cell is drawn with.
    struct Probe : TRowTableDelegate {
        using TRowTableDelegate::TRowTableDelegate;
        using TRowTableDelegate::initStyleOption;
    } probe(*table, {}, nullptr);
    // Probe makes the protected initStyleOption callable, so text, font and colours can be
    // compared without painting.
    QStyleOptionViewItem amount, preset;
    probe.initStyleOption(&amount, cell(2, "Q"));
    // The cell holds 3; the format with two decimals exists only in the drawn text.
    EXPECT_EQ(amount.text, QStringLiteral("￥3.00"));
    EXPECT_EQ(amount.palette.color(QPalette::Text), QColor(Qt::red));
    EXPECT_TRUE(amount.font.bold());
    EXPECT_EQ(amount.font.pixelSize(), 12);
    probe.initStyleOption(&preset, cell(1, "B"));
    EXPECT_EQ(preset.palette.color(QPalette::Text), QColor(Qt::white));
    EXPECT_TRUE(preset.font.bold());
    // The same blue that is measured on the painted cell below, so the option and the drawing are
    // both checked.
    EXPECT_EQ(preset.backgroundBrush.color(), QColor(49, 106, 197));

    // Drawn: preset cells blue, the others the text style's background.
    EXPECT_EQ(background(0, "B"), QColor(49, 106, 197));
    // A in the added row is drawn as plain text although the two cells above it in that column are
    // blue.
    EXPECT_EQ(background(2, "A"), QColor(241, 239, 226));
    EXPECT_EQ(background(0, "N"), QColor(241, 239, 226));
    EXPECT_EQ(view->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("列A"));

    // The navigator moves the current record and shows where it stands.
    auto* number = widget->findChild<QLabel*>(QStringLiteral("recordNumber"));
    const auto press = [&](const char* name) { widget->findChild<QToolButton*>(QString::fromLatin1(name))->click(); };
    press("last");
    // RecNo counts from 0 and the label from 1, so the last of three records is 2 here and 3 / 3
    // on the label.
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_EQ(number->text(), "3 / 3");
    press("first");
    press("next");
    EXPECT_EQ(t.RecNo(), 1);
    EXPECT_EQ(number->text(), "2 / 3");
    press("nextPage");
    // Only one record is left below the current one, so a page forward ends on the last.
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_EQ(view->horizontalHeader()->defaultAlignment(), Qt::AlignCenter);
}

TEST_F(RowTableGrid, ProductButtonFillsTheRowAndTheChosenModelIsNoLongerOffered)
{
    // M1 and M2 belong to catalogue line P1, M3 to P'2 and M4 to P3, which the lot does not have.
    // XZBZ starts at 0 and turns 1 once a posted row uses the model.
    dm.Append("MODEL_MemTable", {{"ID", "M1"}, {"CPMC", "型一"}, {"PTIME_ID", "P1"}, {"TM_ID", "T1"}, {"XZBZ", 0}});
    dm.Append("MODEL_MemTable", {{"ID", "M2"}, {"CPMC", "型二"}, {"PTIME_ID", "P1"}, {"TM_ID", "T1"}, {"XZBZ", 0}});
    dm.Append("MODEL_MemTable", {{"ID", "M3"}, {"CPMC", "型三"}, {"PTIME_ID", "P'2"}, {"TM_ID", "T2"}, {"XZBZ", 0}});
    dm.Append("MODEL_MemTable", {{"ID", "M4"}, {"CPMC", "型四"}, {"PTIME_ID", "P3"}, {"TM_ID", "T2"}, {"XZBZ", 0}});
    // The lot's second catalogue line (a quote in its number) offers its models too.
    build(column("X", "P", "<CD>36</CD>") + column("A", "T", "<CD>20</CD>"), true,
          QStringLiteral("<CATALOG><PMBH>P'2</PMBH></CATALOG>"));
    TRowTable& t = table->table();
    EXPECT_TRUE(widget->findChild<QLabel*>(QStringLiteral("emptyText"))->isVisible());

    QList<QStringList> offered;
    answer = [&](QDialog& dialog) {
        // The cast is to a reference, so a dialog of another type throws instead of being answered
        // wrongly.
        auto& d = dynamic_cast<Tfrm_ChoosePPXH&>(dialog);
        QStringList names;
        for (int r = 0; r < d.grd_PPXH->model()->rowCount(); ++r)
            names << d.grd_PPXH->model()->index(r, 0).data().toString();
        offered << names;
        // The choice is confirmed without moving in the list, so each round takes the first name:
        // 型一, then 型二, then 型三.
        d.btnOkClick();   // the first one offered
        return true;
    };
    button(QStringLiteral("添加行"))->click();
    EXPECT_FALSE(widget->findChild<QLabel*>(QStringLiteral("emptyText"))->isVisible());
    // The product cell cannot be typed into; its value comes from the chooser alone.
    EXPECT_EQ(view->itemDelegate()->createEditor(view->viewport(), QStyleOptionViewItem(), cell(0, "M_X")), nullptr);
    clickProduct(0, "M_X");
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0], QStringList({QStringLiteral("型一"), QStringLiteral("型二"), QStringLiteral("型三")}));   // the lot's products only
    // The choice fills two fields: P_X holds the model's ID, and M_X displays its name.
    EXPECT_EQ(t.Value(0, "P_X"), "M1");
    EXPECT_EQ(view->model()->data(cell(0, "M_X")).toString(), QStringLiteral("型一"));
    button(QStringLiteral("保存"))->click();
    // The model is marked as used when the row is posted, which the save button does here.
    EXPECT_EQ(dm.RowsWhere("MODEL_MemTable", {{"ID", "M1"}}).value(0).value("XZBZ").toInt(), 1);
    EXPECT_TRUE(warnings.isEmpty());   // the product filled the required field

    button(QStringLiteral("添加行"))->click();
    clickProduct(1, "M_X");
    ASSERT_EQ(offered.size(), 2);
    // M1 has been posted with the first row and is no longer offered.
    EXPECT_EQ(offered[1], QStringList({QStringLiteral("型二"), QStringLiteral("型三")}));
    EXPECT_EQ(t.Value(1, "P_X"), "M2");
    button(QStringLiteral("添加行"))->click();
    clickProduct(2, "M_X");
    // No save was pressed for the second row; adding the third one posted it, so M2 is gone from
    // the list too.
    EXPECT_EQ(offered[2], QStringList({QStringLiteral("型三")}));
    EXPECT_EQ(t.Value(2, "P_X"), "M3");
    // Choosing again on the first row frees its model once posted.
    answer = [&](QDialog& dialog) {
        auto& d = dynamic_cast<Tfrm_ChoosePPXH&>(dialog);
        offered << QStringList{};
        for (int r = 0; r < d.grd_PPXH->model()->rowCount(); ++r)
            offered.last() << d.grd_PPXH->model()->index(r, 0).data().toString();
        return false;   // cancelled: nothing changes
    };
    clickProduct(0, "M_X");
    // Clicking in the first row leaves the third and posts it, which marks M3. The list is then
    // empty, as the row's own M1 is not offered either.
    EXPECT_EQ(offered.last(), QStringList());   // all in use once the third row posted
    EXPECT_EQ(t.Value(0, "P_X"), "M1");
    EXPECT_EQ(dm.RowsWhere("MODEL_MemTable", {{"ID", "M3"}}).value(0).value("XZBZ").toInt(), 1);
    // From the keyboard: space on the product cell.
    view->setFocus();
    view->setCurrentIndex(cell(1, "M_X"));
    QTest::keyClick(view, Qt::Key_Space);
    // Three choices and the cancelled one make four dialogs; the space key opened the fifth.
    EXPECT_EQ(offered.size(), 5);
    EXPECT_GT(changes, 0);
}

TEST_F(RowTableGrid, ProductColumnWithoutLotPackageOffersNoModel)
{
    dm.Append("MODEL_MemTable", {{"ID", "M1"}, {"CPMC", "型一"}, {"PTIME_ID", "P1"}, {"XZBZ", 0}});
    // Without a lot the table gets an empty package node, so there is no catalogue to take
    // products or sub-sections from.
    build(column("X", "P", "<CD>36</CD>") + column("R", "R", "<CD>6</CD>"), false);
    int asked = 0;
    // Would accept any dialog and counts it; asked staying at 0 shows that the chooser was not
    // opened at all, rather than opened and empty.
    answer = [&](QDialog&) { return ++asked, true; };
    button(QStringLiteral("添加行"))->click();
    clickProduct(0, "M_X");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(table->table().Value(0, "P_X"), "");
    // Without the lot's catalogue a rate column is plain text.
    EXPECT_EQ(columnEditor(table->columns.at(viewColumnOf("R"))).kind, CellEditor::Text);
}

TEST_F(RowTableGrid, ColumnsShareTheWidthAboveTheirMinimums)
{
    build(column("R", "R", "<CD>6</CD>") + column("L", "L", "<SJXX>是|否</SJXX>") + column("T", "T"));
    // Rate fields R|S1, R|S2 (at least 64), the radio column (at least 60), the text.
    struct Case {
        int width;
        std::vector<int> widths;
    };
    // Each column gets a quarter of the width, rounded down, but not less than its minimum, and
    // the last one takes the remainder: 402 gives 100 three times and 102. At 120 the quarter is
    // 30, so the first three stay at 64, 64 and 60 and only the text column shrinks. The sum may
    // thus exceed the width, and at 0 the text column has no width left.
    const Case cases[] = {{400, {100, 100, 100, 100}}, {402, {100, 100, 100, 102}}, {120, {64, 64, 60, 30}}, {0, {64, 64, 60, 0}}};
    for (const Case& c : cases)
        EXPECT_EQ(columnWidths(*table, c.width), c.widths) << c.width;
    EXPECT_EQ(view->height(), 300);
    // The height stays at 300, so only the width changes.
    view->resize(500, 300);
    // Measured on the viewport, because the view's frame and any header or scroll bar beside it
    // take part of the 500.
    const std::vector<int> fitted = columnWidths(*table, view->viewport()->width());
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(view->columnWidth(c), fitted[c]);
    // A field split by sub-section carries the column's label with the sub-section's name on a
    // second line.
    EXPECT_EQ(view->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("列R\n(一段)"));
}

} // namespace
