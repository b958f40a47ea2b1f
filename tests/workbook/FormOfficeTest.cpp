// The bill workbook form on a real office (skipped without one): an import
// whose workbook hides its last sheet, and a save as .xls read back
// through the office with the edited cells.

#include "tests/workbook/BillFixture.h"

#include "boq/workbook/WorkbookForm.h"

using namespace workbook_test;
using namespace boq::workbook;

namespace {

// Stands in for the user at the import dialog, so that the import runs through without a window.
class ScriptedView : public TGCLQDFormView {
public:
    // The order matters: the sheets must be in the chosen list before one can be selected there,
    // and actZdFbfx works on that selection. The answer of btnOKClick decides whether the import
    // goes on.
    bool runImportDialog(TqdImpSheetLogic& d) override
    {
        d.actMoveRightAll();
        d.selectChosen({QStringLiteral("分部分项")});
        d.actZdFbfx();
        return d.btnOKClick();
    }
};

class FormOfficeTest : public OfficeSuite {
protected:
    void SetUp() override
    {
        OfficeSuite::SetUp();
        // A skip in the base class ends only its own SetUp, so without this test the code below
        // would run on without an office.
        if (IsSkipped())
            return;
        auto scripted = std::make_unique<platform::ScriptedPrompter>();
        // The raw pointer is taken before the prompter is moved away; it may be used until
        // TearDown resets the instance.
        prompts = scripted.get();
        platform::Prompter::setInstance(std::move(scripted));
        form.setView(&view);
        form.FormCreate();
        form.props.FqdJYBZ = 1;
        form.office.setBridge(bridge.get());
    }
    void TearDown() override { platform::Prompter::setInstance(nullptr); }

    platform::ScriptedPrompter* prompts = nullptr;
    // The form keeps the address of the view, so the view is declared first: members are destroyed
    // in reverse order and the view outlives the form.
    ScriptedView view;
    TGCLQDForm form;
};

} // namespace

TEST_F(FormOfficeTest, HiddenLastSheetIsDroppedAndTheSavedWorkbookHasNone)
{
    WorkbookBuilder book;
    book.sheet(QStringLiteral("分部分项")).rows(worksSheet().rows);
    book.sheet(QStringLiteral("说明")).rows({{"无"}});
    book.sheet(QStringLiteral("隐藏")).rows({{"x"}}).state(WorkbookBuilder::State::Hidden);
    const QString file = scratch.file(QStringLiteral("hidden-last.xlsx"));
    ASSERT_TRUE(book.write(file));
    // The path is queued before the click, because the import asks for its file while the click is
    // being handled.
    prompts->queuePath(file);
    form.tbtnImportXLSClick();
    EXPECT_TRUE(prompts->messages().filter(QStringLiteral("失败")).isEmpty()) << prompts->messages().join(u'|').toStdString();
    ASSERT_TRUE(form.checker.SheetFileEntry);
    EXPECT_EQ(form.checker.SheetFileEntry->Count(), 2);
    ASSERT_EQ(form.shown.book.sheets.size(), 2u);

    // The map's file name is set before the save. The checks then look into the package itself:
    // neither the third sheet's name nor a hidden state may be left in xl/workbook.xml.
    const QString saved = scratch.file(QStringLiteral("saved.xlsx"));
    form.props.qdSheetInfoFile = scratch.file(QStringLiteral("saved.xml"));
    ASSERT_TRUE(form.qdSaveAsFile(saved));
    const QByteArray workbookXml = unzipEntry(saved, QStringLiteral("xl/workbook.xml"));
    EXPECT_TRUE(workbookXml.contains("分部分项"));
    EXPECT_FALSE(workbookXml.contains("隐藏"));
    EXPECT_FALSE(workbookXml.contains("hidden"));
}

TEST_F(FormOfficeTest, SavedXlsHoldsTheEditedCells)
{
    // OpenLocalFile takes the workbook and its map from these two properties, so both files must
    // exist before it is called.
    form.props.qdDownFileName = writeSheets(scratch.file(QStringLiteral("down.xlsx")), {worksSheet()});
    form.props.qdSheetInfoFile = scratch.file(QStringLiteral("down.xml"));
    ASSERT_TRUE(xmlbind::saveXmlText(sheetMap({worksSheet()})->xml(), form.props.qdSheetInfoFile,
                                     xmlbind::FileForm::readable()));
    form.OpenLocalFile();
    // The arguments are sheet, row and column, counted from 0. The bridge's sheetValues counts the
    // same way, so this edit comes back as "1,5=120".
    form.editCell(0, 1, 5, QStringLiteral("120"));
    form.editCell(0, 2, 2, QStringLiteral("挖基坑土方"));
    const QString xls = scratch.file(QStringLiteral("up.xls"));
    ASSERT_TRUE(form.qdSaveAsFile(xls));
    const QList<docgen::office::OfficeSheetValues> back = bridge->sheetValues(xls);
    ASSERT_FALSE(back.isEmpty());
    // The cells are flattened to "row,column=text", so a failed check can print whatever the
    // office did read.
    QStringList cells;
    for (const auto& c : back[0].cells)
        cells << QStringLiteral("%1,%2=%3").arg(c.row).arg(c.column).arg(c.text);
    EXPECT_TRUE(cells.contains(QStringLiteral("1,5=120"))) << cells.join(u' ').toStdString();
    EXPECT_TRUE(cells.contains(QStringLiteral("2,2=挖基坑土方")));
}
