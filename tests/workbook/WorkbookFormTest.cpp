// The bill workbook form's logic driven as the host and the bidder drive
// it: opening a workbook with its map, the two check entry points, the
// import through the dialog's logic with the scripted prompter, the side
// grids' tags and sizes, and saving (checked with cmp-like byte compares,
// unzip and xmllint).

#include "tests/workbook/BillFixture.h"

#include "boq/workbook/SheetRecognition.h"
#include "boq/workbook/WorkbookCheck.h"
#include "boq/workbook/WorkbookForm.h"
#include "common/workbook/CellText.h"
#include "common/workbook/XlsxReader.h"
#include "model/XmlFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <functional>
#include <iterator>

using namespace workbook_test;
using namespace boq::workbook;

namespace {

// Stands in for the form's window. It counts the calls the form logic makes to its view, so a test
// can tell whether a step reached the page, and it hands the import dialog's logic to a script
// that plays the bidder.
class RecordingView : public TGCLQDFormView {
public:
    void pageActivated() override { ++pages; }
    void workbookReplaced() override { ++replaced; }
    void showResultList() override { ++resultLists; }
    bool runImportDialog(TqdImpSheetLogic& dialog) override
    {
        ++dialogs;
        // Without a script the dialog answers false, the same answer as the cancelled import
        // further down, so an import goes through only when a test has scripted one.
        return script ? script(dialog) : false;
    }
    int pages = 0;
    int replaced = 0;
    int resultLists = 0;
    int dialogs = 0;
    std::function<bool(TqdImpSheetLogic&)> script;
};

// Holds a form wired to the recording view and the scripted prompter, with a scratch folder for
// its files. Every step on the form goes through the same entry points the host and the toolbar
// use, and tests read the outcome from the form's public state, the prompter's record and the
// files on disk.
class FormTest : public ::testing::Test {
public:
    FormTest()
    {
        auto scripted = std::make_unique<platform::ScriptedPrompter>();
        // The raw pointer has to be taken before the move, because the prompter then belongs to
        // platform::Prompter. The fixture only borrows it to queue answers and read back what was
        // shown.
        prompts = scripted.get();
        platform::Prompter::setInstance(std::move(scripted));
        form.setView(&view);
        form.FormCreate();
        // Kind 1 is the ordinary caller: an import then records qdID in the new map's MLID. Kind 2
        // leaves that entry empty and kind 0 is refused, as the import tests below show.
        form.props.FqdJYBZ = 1;
        form.props.qdID = QStringLiteral("node-7");
    }
    // The body of the destructor runs before the members are destroyed, so the form goes away
    // after the scripted prompter has been uninstalled.
    ~FormTest() override { platform::Prompter::setInstance(nullptr); }

    // A workbook and its map on disk, opened as the host opens them.
    void openPair(const std::vector<BillSheet>& sheets, const std::vector<BillSheet>& mapSheets)
    {
        form.props.qdDownFileName = writeSheets(dir.file(QStringLiteral("down.xlsx")), sheets);
        form.props.qdSheetInfoFile = dir.file(QStringLiteral("down.xml"));
        ASSERT_TRUE(xmlbind::saveXmlText(sheetMap(mapSheets)->xml(), form.props.qdSheetInfoFile,
                                         xmlbind::FileForm::readable()));
        form.OpenLocalFile();
    }

    // The form's workbook and map saved as a pair, their bytes.
    std::pair<QByteArray, QByteArray> savedPair(const QString& stem)
    {
        const QString book = dir.file(stem + QStringLiteral(".xlsx"));
        const QString keep = form.props.qdSheetInfoFile;
        form.props.qdSheetInfoFile = dir.file(stem + QStringLiteral(".xml"));
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(form.qdSaveAsFile(book));
        form.props.qdSheetInfoFile = keep;
        return {suite::test::readFile(book), suite::test::readFile(dir.file(stem + QStringLiteral(".xml")))};
    }

    // Import of `file` with the dialog scripted.
    void importWith(const QString& file, std::function<bool(TqdImpSheetLogic&)> script)
    {
        prompts->queuePath(file);
        view.script = std::move(script);
        form.tbtnImportXLSClick();
    }

    // The message boxes shown (not the file dialogs).
    QStringList messages() const
    {
        QStringList out;
        for (const auto& shown : prompts->shown())
            if (shown.kind == QLatin1String("message"))
                out << shown.text;
        return out;
    }

    suite::test::ScratchDir dir;
    platform::ScriptedPrompter* prompts = nullptr;
    // Declared before the form, which keeps a pointer to it. Members are destroyed in reverse
    // order, so the view outlives the form.
    RecordingView view;
    TGCLQDForm form;
};

BillSheet otherSheet(const QString& name)
{
    return {name, QStringLiteral("3"), {}, {}, {{"说明"}, {"无"}}};
}

} // namespace

// --- opening ---------------------------------------------------------------

TEST_F(FormTest, OpenWithItsMapAndTheChecksThatFollow)
{
    // Opening and checking report separately: openMessages is what OpenLocalFile shows,
    // checkMessage what the check button says afterwards about the same state.
    struct Case {
        const char* name;
        std::function<void(FormTest&)> open;
        QStringList openMessages;
        QString checkMessage;   // what tbtnCheckClick says first ("" when the check runs)
    };
    const std::vector<Case> cases = {
        {"missing map", [](FormTest& t) {
             // Opening with a map path that does not exist is silent and still shows the workbook;
             // the complaint comes only when the check is started. This case runs first, on a form
             // that has not loaded a map yet.
             t.form.props.qdDownFileName = writeSheets(t.dir.file(QStringLiteral("a.xlsx")), {worksSheet()});
             t.form.props.qdSheetInfoFile = t.dir.file(QStringLiteral("none.xml"));
             t.form.OpenLocalFile();
         }, {}, kCheckNoMap},
        {"three sheets, two records", [](FormTest& t) {
             // A differing count is only reported. The two records are loaded all the same, so the
             // check can run on them.
             t.openPair({worksSheet(), materialsSheet(), otherSheet(QStringLiteral("说明"))},
                        {worksSheet(), materialsSheet()});
         }, {kOpenCountsDiffer}, QString()},
        {"two File entries", [](FormTest& t) {
             // The pair is valid when first opened. The map is then rewritten with a second File
             // entry and opened again, and neither opening shows a message; the check is what
             // refuses a map with two entries.
             t.openPair({worksSheet()}, {worksSheet()});
             auto info = model::SheetInfo::LoadSheetInfo(t.form.props.qdSheetInfoFile);
             info->File()->Add();
             ASSERT_TRUE(xmlbind::saveXmlText(info->xml(), t.form.props.qdSheetInfoFile,
                                              xmlbind::FileForm::readable()));
             t.form.OpenLocalFile();
         }, {}, kCheckNoFile},
        {"no Sheet record", [](FormTest& t) { t.openPair({worksSheet(), materialsSheet()}, {}); },
         {kOpenCountsDiffer}, kCheckNoSheet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one form, each opening over the state the last one left, so their order
        // matters and the prompter is cleared at the end of every round.
        c.open(*this);
        EXPECT_EQ(messages(), c.openMessages);
        EXPECT_FALSE(form.shown.book.sheets.empty());
        prompts->clear();
        form.tbtnCheckClick();
        if (c.checkMessage.isEmpty()) {
            // The check ran on the loaded map (it finds the third sheet
            // without record): its own message, none of the refusals.
            EXPECT_TRUE(messages().contains(kCheckFailed) || messages().contains(kTemplateReadError))
                << messages().join(u'|').toStdString();
            for (const QString& refusal : {kCheckNoMap, kCheckNoFile, kCheckNoSheet})
                EXPECT_FALSE(messages().contains(refusal));
        } else {
            EXPECT_EQ(messages(), QStringList{c.checkMessage});
        }
        prompts->clear();
    }
}

TEST_F(FormTest, EmptyDownFileNameChangesNothingNotEvenThePage)
{
    openPair({worksSheet()}, {worksSheet()});
    // The values are taken after openPair, which may itself have activated the page, so only the
    // effect of the call with the empty name is measured.
    const int pages = view.pages;
    const QString package = form.shown.package;
    const auto info = form.checker.SheetInfo;
    form.props.qdDownFileName.clear();
    form.qdOpenFile();
    EXPECT_EQ(view.pages, pages);
    EXPECT_EQ(form.shown.package, package);
    EXPECT_EQ(form.checker.SheetInfo, info);
}

TEST_F(FormTest, ZavCheckRunsWithoutSheetRecordsAndAnswersMinusOne)
{
    // The map has a File entry but no Sheet record. The check button refuses that state with
    // kCheckNoSheet, whereas zavCheckData goes on and answers -1 without a message.
    openPair({worksSheet(), materialsSheet()}, {});
    form.setActiveSheet(1);
    // Preset to 0 so that the 1 read after the call can only have been written by the call.
    form.checker.CheckSheetIndex = 0;
    prompts->clear();
    EXPECT_EQ(form.zavCheckData(QStringLiteral("ignored.xls"), QStringLiteral("ignored.xml")), -1);
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'|').toStdString();
    EXPECT_EQ(form.checker.CheckSheetIndex, 1);   // it got as far as the check
    EXPECT_EQ(form.activeSheet(), 1);
    EXPECT_EQ(form.props.FIsZAV, 0);
    // With no map at all the answer is still -1, but now the refusal is shown. The return value
    // alone does not tell the two situations apart.
    form.checker.SheetInfo.reset();
    EXPECT_EQ(form.zavCheckData(QString(), QString()), -1);
    EXPECT_EQ(messages(), QStringList{kCheckNoMap});
}

TEST_F(FormTest, MapUnreadableKeepsThePreviousMap)
{
    openPair({worksSheet()}, {worksSheet()});
    const auto info = form.checker.SheetInfo;
    // The XML is cut off after two opening tags, so the file exists but cannot be parsed. That
    // differs from a missing map, which opens silently.
    suite::test::writeFile(form.props.qdSheetInfoFile, "<SheetInfo><File>");
    prompts->clear();
    form.OpenLocalFile();
    EXPECT_EQ(messages(), QStringList{kOpenMapUnreadable});
    // Compares pointers: the form must still hold the same map object, not an equal one loaded
    // again.
    EXPECT_EQ(form.checker.SheetInfo, info);
}

// --- the import dialog -------------------------------------------------------

TEST(ImpSheetLogic, DesignationsAndOrder)
{
    // This test does not use the fixture, so it installs its own prompter and removes it again in
    // its last line.
    auto scripted = std::make_unique<platform::ScriptedPrompter>();
    platform::ScriptedPrompter* prompts = scripted.get();
    platform::Prompter::setInstance(std::move(scripted));
    TqdImpSheetLogic d;
    const QStringList names = {"一", "二", "三"};
    // The answer is 0 when the list was taken and -1 for a null list, as the end of the test
    // shows.
    ASSERT_EQ(d.SetListBoxItem(&names), 0);
    // Nothing is selected yet, so the single move is off while the moves that need no selection
    // are on. Moving left has nothing to move, since the chosen list is empty.
    EXPECT_FALSE(d.actMoveRightEnabled());
    EXPECT_TRUE(d.actMoveRightAllEnabled());
    EXPECT_TRUE(d.actSelectAllEnabled());
    EXPECT_FALSE(d.actMoveLeftAllEnabled());
    d.actMoveRightAll();
    EXPECT_FALSE(d.actZdFbfxEnabled());

    // The materials sheet cannot become the works sheet: none is left.
    d.selectChosen({"一"});
    // A designation needs exactly one selected chosen sheet: it is off with none selected just
    // above and off again with two selected further down.
    EXPECT_TRUE(d.actZdFbfxEnabled());
    d.actZdZycl();
    EXPECT_EQ(d.edtZycl, QStringLiteral("一"));
    d.actZdFbfx();
    EXPECT_EQ(prompts->messages(), QStringList{kImpAlreadyMaterials});
    EXPECT_TRUE(d.FFbfxSheetXH.isEmpty());
    EXPECT_TRUE(d.edtFbfx.isEmpty());
    d.selectChosen({"二"});
    d.actZdFbfx();
    EXPECT_EQ(d.FFbfxSheetName, QStringLiteral("二"));
    // 一 has held the materials designation since the first step and 二 is now the works sheet.
    // Trying to make 二 the materials sheet is refused, yet 一 has lost its designation by then, so
    // no materials sheet is left.
    d.selectChosen({"二"});
    d.actZdZycl();   // clears the materials designation first, then refuses
    EXPECT_EQ(prompts->messages().last(), kImpAlreadyWorks);
    EXPECT_TRUE(d.FZyclSheetXH.isEmpty());

    // Moving 3 and 1 back beside 2 gives 1, 2, 3; 2 keeps its designation.
    d.selectChosen({"一", "三"});
    EXPECT_FALSE(d.actZdFbfxEnabled());
    d.actMoveLeft();
    d.selectChosen({});
    d.selectAvailable({});
    d.selectChosen({"二"});
    d.actMoveLeft();
    QStringList order;
    for (const auto& i : d.available())
        order << i.name;
    // The sheets went back as 一 and 三 first, then 二. Appending would give 一, 三, 二; the expected
    // order shows that a returning sheet goes back to its original position.
    EXPECT_EQ(order, (QStringList{"一", "二", "三"}));
    // A designated sheet moved back lost its designation and edit.
    EXPECT_TRUE(d.FFbfxSheetName.isEmpty());
    EXPECT_TRUE(d.edtFbfx.isEmpty());

    // Select-all, none, invert.
    d.actSelectAll();
    EXPECT_FALSE(d.actSelectAllEnabled());
    // Everything is selected at this point, so inverting leaves nothing selected and the unselect
    // action turns off. With only 二 selected, the next inversion selects 一 and 三.
    d.actFanXuan();
    EXPECT_FALSE(d.actUnSelectAllEnabled());
    d.selectAvailable({"二"});
    d.actFanXuan();
    EXPECT_TRUE(d.available()[0].selected && !d.available()[1].selected && d.available()[2].selected);

    // Confirm: nothing chosen, then nothing designated; the dialog stays.
    auto info = model::SheetInfo::NewSheetInfo();
    auto file = info->File()->Add();
    // btnOKClick writes its Sheet records into this File entry, so the entry has to be set before
    // the dialog is confirmed.
    d.setSheetFile(file);
    prompts->clear();
    d.actMoveLeftAll();
    EXPECT_FALSE(d.btnOKClick());
    d.actMoveRightAll();
    // All sheets are chosen now but none is designated, which is a refusal of its own. The count
    // of 0 below shows that neither refused attempt left a record behind.
    EXPECT_FALSE(d.btnOKClick());
    EXPECT_EQ(prompts->messages(), (QStringList{kImpNoSheetChosen, kImpNoKindSheet}));
    EXPECT_EQ(file->Count(), 0);
    // One designation is enough: a materials sheet alone satisfies the dialog, without a works
    // sheet.
    d.selectChosen({"三"});
    d.actZdZycl();
    EXPECT_TRUE(d.btnOKClick());
    ASSERT_EQ(file->Count(), 3);
    // Records follow the order of the chosen list, so index 2 is 三. The designated materials sheet
    // gets kind 1 and the undesignated ones kind 3; a works sheet gets 0, as the import test
    // shows.
    EXPECT_EQ(file->Item(2)->QDType(), QStringLiteral("1"));
    EXPECT_EQ(file->Item(2)->TempSheetName(), QStringLiteral("Sheet3"));
    EXPECT_EQ(file->Item(0)->QDType(), QStringLiteral("3"));
    EXPECT_TRUE(d.chosen().empty() && d.available().empty());

    prompts->clear();
    EXPECT_EQ(d.SetListBoxItem(nullptr), -1);
    EXPECT_EQ(prompts->messages(), QStringList{kImpListInitFailed});
    platform::Prompter::setInstance(nullptr);
}

// --- the import ----------------------------------------------------------------

class ImportTest : public FormTest {
protected:
    // Runs after the base constructor has set up the form, so every import starts from a form that
    // already holds a workbook, a map and an edited tag.
    void SetUp() override
    {
        // The bidder's earlier workbook and map, saved as a pair to compare with.
        openPair({worksSheet(), materialsSheet()}, {worksSheet(), materialsSheet()});
        // The tag is changed in the form only, not in the files that were opened. An import that
        // failed and then reloaded those files would lose it, and the comparison would notice.
        form.AdvStringGrid1ComboChange(3, QStringLiteral("无效"));
        earlier = savedPair(QStringLiteral("earlier"));
        prompts->clear();
    }
    // Saves the form's state again under another name and compares bytes, which relies on the same
    // state always saving to the same bytes. The grid is looked at separately because the saved
    // files do not show what is on screen.
    void expectUnchanged()
    {
        const auto now = savedPair(QStringLiteral("after"));
        EXPECT_TRUE(now.first == earlier.first) << "workbook changed";
        EXPECT_TRUE(now.second == earlier.second) << "map changed";
        EXPECT_EQ(form.rowGrid()[3], QStringLiteral("无效"));
    }
    std::pair<QByteArray, QByteArray> earlier;
};

std::function<bool(TqdImpSheetLogic&)> pick(const QStringList& names, const QString& works,
                                            const QString& materials = QString())
{
    // Captures by value, because the script is stored in the view and runs later, when the
    // arguments of pick are gone.
    return [=](TqdImpSheetLogic& d) {
        // An empty name list means that all offered sheets are moved. Otherwise only the named
        // ones are, which is how a test leaves a sheet behind.
        if (names.isEmpty()) {
            d.actMoveRightAll();
        } else {
            d.selectAvailable(names);
            d.actMoveRight();
        }
        if (!works.isEmpty()) {
            // Each role gets its own selection of a single sheet, since a designation is enabled
            // only with exactly one chosen sheet selected.
            d.selectChosen({works});
            d.actZdFbfx();
        }
        if (!materials.isEmpty()) {
            d.selectChosen({materials});
            d.actZdZycl();
        }
        return d.btnOKClick();
    };
}

TEST_F(ImportTest, FailuresAndCancelLeaveTheEarlierWorkbookMapAndTags)
{
    WorkbookBuilder three;
    three.sheet(QStringLiteral("分部分项")).rows(worksSheet().rows);
    three.sheet(QStringLiteral("主要材料")).rows(materialsSheet().rows);
    three.sheet(QStringLiteral("说明")).rows({{"无"}});
    const QString threeFile = dir.file(QStringLiteral("three.xlsx"));
    ASSERT_TRUE(three.write(threeFile));

    WorkbookBuilder hiddenFirst;
    // A hidden sheet stands in front of the works sheet. The script moves everything the dialog
    // offers, and the import still ends with the same message as when one of three sheets is left
    // behind.
    hiddenFirst.sheet(QStringLiteral("隐藏")).rows({{"x"}}).state(WorkbookBuilder::State::Hidden);
    hiddenFirst.sheet(QStringLiteral("分部分项")).rows(worksSheet().rows);
    const QString hiddenFirstFile = dir.file(QStringLiteral("hidden-first.xlsx"));
    ASSERT_TRUE(hiddenFirst.write(hiddenFirstFile));

    WorkbookBuilder many;
    many.sheet(QStringLiteral("分部分项")).rows(worksSheet().rows);
    // One named sheet plus S2 to S101 makes 101, one more than the 100 that the import accepts in
    // the test further down.
    for (int i = 2; i <= 101; ++i)
        many.sheet(QStringLiteral("S%1").arg(i)).rows({{"x"}});
    const QString manyFile = dir.file(QStringLiteral("many.xlsx"));
    ASSERT_TRUE(many.write(manyFile));

    struct Case {
        const char* name;
        QString file;
        std::function<bool(TqdImpSheetLogic&)> script;
        int jybz;
        QStringList messages;
    };
    const std::vector<Case> cases = {
        {"two of three chosen", threeFile, pick({"分部分项", "主要材料"}, "分部分项"), 1, {kImportSheetsDiffer}},
        {"first sheet hidden", hiddenFirstFile, pick({}, "分部分项"), 1, {kImportSheetsDiffer}},
        {"101 sheets", manyFile, pick({}, "分部分项"), 1, {model::sheets::kSheetCountMessage}},
        {"cancelled", threeFile, [](TqdImpSheetLogic&) { return false; }, 1, {}},
        {"caller kind 0", threeFile, pick({}, "分部分项"), 0, {kImportCallerKind + QStringLiteral("0")}},
        {"no file chosen", QString(), pick({}, "分部分项"), 1, {kImportNoFile}},
        {"file missing", dir.file(QStringLiteral("gone.xlsx")), pick({}, "分部分项"), 1, {kImportFileMissing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form.props.FqdJYBZ = c.jybz;
        // With no path queued the file dialog has no file to answer, which is the situation of the
        // case without a chosen file.
        if (!c.file.isEmpty())
            prompts->queuePath(c.file);
        view.script = c.script;
        form.tbtnImportXLSClick();
        EXPECT_EQ(messages(), c.messages);
        // Back to the ordinary kind before the state is saved and compared, so the case with kind
        // 0 affects only its own import.
        form.props.FqdJYBZ = 1;
        prompts->clear();
        expectUnchanged();
        // expectUnchanged saves through the form, and that may show messages too. This second
        // clear keeps them out of the next case's list.
        prompts->clear();
    }
}

TEST_F(ImportTest, ChosenSheetsBecomeTheFormsWorkbookAndMap)
{
    WorkbookBuilder book;
    book.sheet(QStringLiteral("分部分项")).rows(worksSheet().rows);
    book.sheet(QStringLiteral("主要材料")).rows(materialsSheet().rows);
    book.sheet(QStringLiteral("说明")).rows({{"无"}});
    // The upper-case extension is deliberate: it must be accepted like the lower-case one.
    const QString file = dir.file(QStringLiteral("Bill.XLSX"));
    ASSERT_TRUE(book.write(file));
    importWith(file, pick({}, "分部分项", "主要材料"));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'|').toStdString();
    ASSERT_TRUE(form.checker.SheetFileEntry);
    const auto entry = form.checker.SheetFileEntry;
    ASSERT_EQ(entry->Count(), 3);
    EXPECT_EQ(form.checker.SheetCount, 3);
    // With caller kind 1 the new map carries the qdID set in the fixture.
    EXPECT_EQ(form.checker.SheetInfo->MLID()->Item(0), QStringLiteral("node-7"));
    EXPECT_EQ(entry->Item(0)->QDType(), QStringLiteral("0"));
    EXPECT_EQ(entry->Item(1)->QDType(), QStringLiteral("1"));
    EXPECT_EQ(entry->Item(2)->QDType(), QStringLiteral("3"));
    // The record names the file the bidder picked, although the form works on a copy in its own
    // folder.
    EXPECT_EQ(entry->Item(0)->SourceFileName(), file);
    EXPECT_EQ(entry->Item(0)->ColumnsCount(), QStringLiteral("8"));
    EXPECT_EQ(entry->Item(0)->RowsCount(), QStringLiteral("4"));
    EXPECT_EQ(entry->Item(0)->ZHbz(), QStringLiteral("1"));
    // SheetXH counts from 1, so the record at index 2 says 3.
    EXPECT_EQ(entry->Item(2)->SheetXH(), QStringLiteral("3"));
    // The grids show the recognised tags at once.
    EXPECT_EQ(form.columnGrid()[1], QStringLiteral("项目编码"));
    // Row grid indexes are sheet rows counted from 1, one above the map's entries: row 2 shows
    // entry 1. Column grid indexes equal the entry indexes.
    EXPECT_EQ(form.rowGrid()[2], V);
    // The working copies are in the form's private folder, not the picked file.
    EXPECT_TRUE(form.shown.package.startsWith(form.office.tempFolder()));
    // Closing the form removes the working copy, so the path has to be gone from the disk
    // afterwards.
    form.FormClose();
    EXPECT_FALSE(QFileInfo::exists(form.shown.package));
}

TEST_F(ImportTest, HundredSheetsPassAndCallerKindTwoLeavesAnEmptyId)
{
    WorkbookBuilder many;
    many.sheet(QStringLiteral("分部分项")).rows(worksSheet().rows);
    // The named sheet plus S2 to S100 makes exactly 100, the largest count that still imports.
    for (int i = 2; i <= 100; ++i)
        many.sheet(QStringLiteral("S%1").arg(i)).rows({{"x"}});
    const QString file = dir.file(QStringLiteral("hundred.xlsx"));
    ASSERT_TRUE(many.write(file));
    form.props.FqdJYBZ = 2;
    importWith(file, pick({}, "分部分项"));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'|').toStdString();
    ASSERT_TRUE(form.checker.SheetFileEntry);
    EXPECT_EQ(form.checker.SheetFileEntry->Count(), 100);
    // The MLID entry exists but is empty for caller kind 2, even though the fixture has set qdID.
    EXPECT_EQ(form.checker.SheetInfo->MLID()->Item(0), QString());
    // Index 99 is the hundredth sheet, so the cell tables were filled right to the end.
    EXPECT_TRUE(form.checker.SheetCellTables[99]);
}

TEST_F(ImportTest, MissingKeyColumnDropsTheMapAndTheSaveAnswersFalse)
{
    WorkbookBuilder book;
    // The caption row has no 项目编码, the column whose absence stops the recognition.
    book.sheet(QStringLiteral("分部分项")).rows({{"序号", "项目名称"}, {1, "平整场地"}});
    const QString file = dir.file(QStringLiteral("nokey.xlsx"));
    ASSERT_TRUE(book.write(file));
    importWith(file, pick({}, "分部分项"));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0], keyColumnMessage(QStringLiteral("分部分项"), 0));
    // Unlike the failures in the earlier test, this one comes after the old state has been given
    // up: the form is left without a map.
    EXPECT_FALSE(form.checker.SheetInfo);
    const QString target = dir.file(QStringLiteral("after-nokey.xlsx"));
    // A fresh map name, so that the final existence check can only find a map written by this very
    // save.
    form.props.qdSheetInfoFile = dir.file(QStringLiteral("after-nokey.xml"));
    // The workbook is written although the answer is false. A false answer therefore does not mean
    // that nothing reached the disk, only that the pair is incomplete.
    EXPECT_FALSE(form.qdSaveAsFile(target));
    ASSERT_TRUE(QFileInfo(target).isFile());
    EXPECT_EQ(::workbook::XlsxReader::load(target).sheets.at(0).name, QStringLiteral("分部分项"));
    EXPECT_FALSE(QFileInfo::exists(form.props.qdSheetInfoFile));
}

// --- tags ------------------------------------------------------------------

TEST_F(FormTest, MarkingRowsAndChoosingCaptionsEditTheMap)
{
    BillSheet works = worksSheet();
    // Ten entries, all X, so every entry the following actions change stands out.
    works.rowTags = QStringList(10, X);
    openPair({works, materialsSheet()}, {works, materialsSheet()});
    ASSERT_TRUE(form.act_HJEnabled());
    EXPECT_EQ(form.ColumnCaptionList, (QStringList{"无效", "序号", "项目名称", "项目编码", "项目特征", "计量单位",
                                                   "工程量", "综合单价", "合价"}));
    EXPECT_EQ(form.RowKindList, (QStringList{V, X, T}));
    // Fetches the active record anew on each call, so it shows the map as it is after the latest
    // action.
    auto rows = [&] {
        QStringList out;
        const auto list = form.activeRecord()->FirstColumnInfo();
        for (int i = 0; i < list->Count(); ++i)
            out << list->Item(i);
        return out;
    };
    // Grid rows 5 to 8 are entries 4 to 7, since rows count from 1 and entries from 0. Entry 3 is
    // checked as well, to show that the range does not spill over its start.
    form.act_YXSJ(5, 8);
    EXPECT_EQ(rows().mid(4, 4), QStringList(4, V));
    EXPECT_EQ(form.rowGrid()[5], V);
    EXPECT_EQ(rows()[3], X);

    // 10 entries, grid row 12: entry 10 empty, entry 11 set.
    form.act_HJ(12, 12);
    EXPECT_EQ(rows().size(), 12);
    EXPECT_EQ(rows()[10], QString());
    EXPECT_EQ(rows()[11], T);
    // Back to 11 entries: grid row 11 replaces entry 10.
    form.activeRecord()->FirstColumnInfo()->Delete(11);
    form.act_WXSJ(11, 11);
    EXPECT_EQ(rows().size(), 11);
    EXPECT_EQ(rows()[10], X);   // "无效数据" writes "无效"

    // Column 3 with 2 entries: one empty entry, then the caption.
    form.activeRecord()->FirstRowInfo()->Clear();
    form.activeRecord()->FirstRowInfo()->Add(QStringLiteral("序号"));
    form.activeRecord()->FirstRowInfo()->Add(QStringLiteral("项目编码"));
    // Columns are not shifted as rows are: column 3 is entry 3. With two entries present, one
    // empty entry is added at index 2 to keep the caption in its place.
    form.AdvStringGrid2ComboChange(3, QStringLiteral("合价"));
    const auto cols = form.activeRecord()->FirstRowInfo();
    ASSERT_EQ(cols->Count(), 4);
    EXPECT_EQ(cols->Item(2), QString());
    EXPECT_EQ(cols->Item(3), QStringLiteral("合价"));
    EXPECT_EQ(form.columnGrid()[3], QStringLiteral("合价"));

    // A main-materials sheet: no "合计".
    form.setActiveSheet(1);
    EXPECT_FALSE(form.act_HJEnabled());
    EXPECT_TRUE(form.act_YXSJEnabled());
    EXPECT_EQ(form.RowKindList, (QStringList{V, X}));
    EXPECT_EQ(form.ColumnCaptionList, (QStringList{"无效", "序号", "编码", "材料名称", "规格、型号及特殊要求", "单位",
                                                   "数量", "单价", "合价"}));
    EXPECT_EQ(form.rowGrid()[2], V);
    // Row 5 showed V on the works sheet, so the empty text here proves that the grid was refilled
    // for the new sheet and not merely overwritten where it has tags.
    EXPECT_EQ(form.rowGrid()[5], QString());

    // A sheet without record: nothing offered, only the grid cell changes.
    form.checker.SheetFileEntry->Delete(1);
    form.setActiveSheet(1);
    EXPECT_FALSE(form.act_YXSJEnabled() || form.act_WXSJEnabled() || form.act_HJEnabled());
    EXPECT_TRUE(form.ColumnCaptionList.isEmpty());
    form.AdvStringGrid1ComboChange(2, V);
    EXPECT_EQ(form.rowGrid()[2], V);
}

TEST_F(FormTest, RecognisedEstimateCaptionShownThoughNotOffered)
{
    BillSheet works = worksSheet();
    // The works sheet has eight tagged columns, so the appended caption becomes entry 8. The grid
    // must show it even though the bidder cannot pick it from the list.
    works.columnTags.append(QStringLiteral("暂估价"));
    openPair({works}, {works});
    EXPECT_EQ(form.columnGrid()[8], QStringLiteral("暂估价"));
    EXPECT_FALSE(form.ColumnCaptionList.contains(QStringLiteral("暂估价")));
    EXPECT_TRUE(form.ColumnCaptionList.contains(QStringLiteral("合价")));
}

TEST(GridFollow, SizesAtZoom)
{
    struct Case {
        const char* name;
        int zoom;
        int header;
        std::function<int(int)> size;
        int limit;
        int available;
        int wantHeader;
        std::vector<int> want;
    };
    const std::vector<Case> cases = {
        {"zoom 100", 100, 20, [](int r) { return r % 2 ? 18 : 25; }, 100, 80, 20, {25, 18, 25, 18}},
        {"zoom 75, rows of 18", 75, 20, [](int) { return 18; }, 100, 60, 15, {13, 14, 13, 14, 13}},
        {"limit", 100, 20, [](int) { return 10; }, 2, 1000, 20, {10, 10}},
        {"zoom 50 header carry", 50, 21, [](int) { return 3; }, 4, 1000, 10, {2, 1, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GridFollowSizes got = followSheetSizes(c.zoom, c.header, c.size, 0, c.limit, c.available);
        EXPECT_EQ(got.header, c.wantHeader);
        EXPECT_EQ(got.sizes, c.want);
    }
    // A click inside a selection of several rows keeps it. A true first argument, a row outside
    // the range, or a selection of one single row does not.
    EXPECT_TRUE(rightClickKeepsSelection(false, 6, 5, 8));
    EXPECT_FALSE(rightClickKeepsSelection(true, 6, 5, 8));
    EXPECT_FALSE(rightClickKeepsSelection(false, 9, 5, 8));
    EXPECT_FALSE(rightClickKeepsSelection(false, 5, 5, 5));
}

// --- saving ------------------------------------------------------------------

TEST_F(FormTest, SaveWritesTheEditedWorkbookAndTheMapWithBom)
{
    openPair({worksSheet(), materialsSheet()}, {worksSheet(), materialsSheet()});
    // editCell takes the sheet, the row and then the column, all from 0. GetCellData below takes
    // the column first, so 1 and 5 come back as 5 and 1.
    form.editCell(0, 1, 5, QStringLiteral("120"));
    form.editCell(0, 2, 2, QStringLiteral("挖基坑土方"));
    const QString book = dir.file(QStringLiteral("up.xlsx"));
    // The map is saved to this property's path, so it is pointed away from the map that was
    // opened.
    form.props.qdSheetInfoFile = dir.file(QStringLiteral("up.xml"));
    ASSERT_TRUE(form.qdSaveAsFile(book));
    const ::workbook::Workbook back = ::workbook::XlsxReader::load(book);
    EXPECT_EQ(::workbook::GetCellData(back.sheets[0], 5, 1), QStringLiteral("120"));
    EXPECT_EQ(::workbook::GetCellData(back.sheets[0], 2, 2), QStringLiteral("挖基坑土方"));
    const QByteArray map = suite::test::readFile(form.props.qdSheetInfoFile);
    EXPECT_TRUE(map.startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    const auto lint = suite::test::runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), form.props.qdSheetInfoFile});
    EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
    // The first three bytes are the byte order mark, which is cut off before the XML goes to the
    // XPath helper.
    EXPECT_EQ(xpathString(map.mid(3), QStringLiteral("count(/SheetInfo/File/Sheet)")), QStringLiteral("2"));

    // A target that cannot take the map: both earlier files stay as they were.
    auto sha = [](const QString& f) { return QCryptographicHash::hash(suite::test::readFile(f), QCryptographicHash::Sha256); };
    const QByteArray bookSum = sha(book), mapSum = sha(form.props.qdSheetInfoFile);
    // Without this edit a rewritten workbook could have the same bytes as before, and the
    // comparison of hashes would prove nothing.
    form.editCell(0, 1, 5, QStringLiteral("999"));
    const QString mapFile = form.props.qdSheetInfoFile;
    QFile::remove(mapFile);
    // A folder under the map's name makes the write fail whatever rights the user running the test
    // has, which a read-only file would not guarantee.
    ASSERT_TRUE(QDir().mkdir(mapFile));   // the map's name taken by a folder
    EXPECT_FALSE(form.qdSaveAsFile(book));
    // The workbook on disk must keep its earlier bytes when the map cannot be written, so the two
    // never come from different saves.
    EXPECT_EQ(sha(book), bookSum);
    QDir().rmdir(mapFile);
    Q_UNUSED(mapSum);
}

// Typed cells are stored as a spreadsheet stores them: a text cell ("@",
// the cell's own format or its column's) keeps the text; elsewhere only a
// finite number becomes a number. Read back from the saved sheet part with
// unzip and xmllint, and by LibreOffice's own reading (a CSV export).
TEST_F(FormTest, TypedCellsKeepWhatWasTypedInTheSavedWorkbook)
{
    SUITE_REQUIRE_TOOL("unzip");
    SUITE_REQUIRE_TOOL("xmllint");
    struct Case {
        const char* typed;
        const char* asText;    // what a text cell and a text column keep
        const char* general;   // the general cell: "n:" a number, "t:" a text, "f:" a formula
        const char* shown;     // the general cell in LibreOffice's CSV
    };
    // 1e400 is beyond the range of a double and so counts as text, like inf and nan. A number
    // loses its leading zero in the general cell. The apostrophe is dropped there as a mark for
    // text, while a text cell keeps it as typed.
    const Case cases[] = {
        {"inf", "inf", "t:inf", "inf"},
        {"nan", "nan", "t:nan", "nan"},
        {"1e400", "1e400", "t:1e400", "1e400"},
        {"-inf", "-inf", "t:-inf", "-inf"},
        {"010101001001", "010101001001", "n:10101001001", "10101001001"},
        {"12.50", "12.50", "n:12.5", "12.5"},
        {"=1+2", "=1+2", "f:1+2", "3"},
        {"'0123", "'0123", "t:0123", "0123"},
    };
    WorkbookBuilder builder;
    auto& sheet = builder.sheet(QStringLiteral("清单"));
    sheet.rows({{"文本格式", "常规", "文本列"}});
    // columnFormat counts columns from 1, so 3 is C. With no cells in that column, the edits below
    // have to create them and take the format from the column.
    sheet.columnFormat(3, QStringLiteral("@"));   // column C: no cells of its own
    int row = 2;
    for (const Case& c : cases) {
        Q_UNUSED(c);
        sheet.cell(QStringLiteral("A%1").arg(row), Cv("旧").withFormat(QStringLiteral("@")));
        sheet.cell(QStringLiteral("B%1").arg(row), Cv("旧"));
        ++row;
    }
    form.props.qdDownFileName = dir.file(QStringLiteral("typed.xlsx"));
    ASSERT_TRUE(builder.write(form.props.qdDownFileName));
    form.props.qdSheetInfoFile = dir.file(QStringLiteral("typed.xml"));
    ASSERT_TRUE(xmlbind::saveXmlText(sheetMap({{QStringLiteral("清单"), QStringLiteral("3"), {}, {}, {}}})->xml(),
                                     form.props.qdSheetInfoFile, xmlbind::FileForm::readable()));
    form.OpenLocalFile();
    ASSERT_EQ(form.sheetCount(), 1);
    // editCell counts from 0 where cell references count from 1, so the typed rows start at 1 here
    // and at 2 in the references. Row 0 is the caption row.
    row = 1;
    for (const Case& c : cases) {
        for (int column = 0; column < 3; ++column)
            form.editCell(0, row, column, QString::fromUtf8(c.typed));
        ++row;
    }
    const QString saved = dir.file(QStringLiteral("saved.xlsx"));
    form.props.qdSheetInfoFile = dir.file(QStringLiteral("saved.xml"));
    ASSERT_TRUE(form.qdSaveAsFile(saved));

    const QByteArray xml = unzipEntry(saved, QStringLiteral("xl/worksheets/sheet1.xml"));
    ASSERT_FALSE(xml.isEmpty());
    auto at = [&](const QString& ref, const char* rest) {
        // Sheet parts use a default namespace, which a plain element name in XPath does not match,
        // hence local-name(). A node that does not exist gives an empty string, and the checks
        // below use that to prove absence.
        return xpathString(xml, QStringLiteral("//*[local-name()='c'][@r='%1']").arg(ref) + QLatin1String(rest));
    };
    const char* const kText = "/*[local-name()='is']/*[local-name()='t']";
    row = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        for (const char* column : {"A", "C"}) {
            const QString ref = QLatin1String(column) + QString::number(row);
            EXPECT_EQ(at(ref, "/@t"), QStringLiteral("inlineStr")) << qPrintable(ref);
            EXPECT_EQ(at(ref, kText), QString::fromUtf8(c.asText)) << qPrintable(ref);
            // A text cell must not carry a value element besides its inline text.
            EXPECT_EQ(at(ref, "/*[local-name()='v']"), QString()) << qPrintable(ref);
        }
        // The new cell in the text column carries the column's format.
        EXPECT_EQ(at(QStringLiteral("C%1").arg(row), "/@s"), at(QStringLiteral("A%1").arg(row), "/@s"));
        const QString general = QStringLiteral("B%1").arg(row);
        // Skips the two-character prefix that tells number, text and formula apart.
        const QString value = QString::fromUtf8(c.general + 2);
        switch (c.general[0]) {
        case 'n':
            // A cell without a type attribute is a number by default, so its absence is what marks
            // the value as numeric.
            EXPECT_EQ(at(general, "/@t"), QString());
            EXPECT_EQ(at(general, "/*[local-name()='v']"), value);
            break;
        case 't':
            EXPECT_EQ(at(general, "/@t"), QStringLiteral("inlineStr"));
            EXPECT_EQ(at(general, kText), value);
            break;
        default:
            EXPECT_EQ(at(general, "/*[local-name()='f']"), value);
            break;
        }
        ++row;
    }
    // Looks through the whole sheet part, not just the cells tested above, for a non-finite value
    // written as a number.
    for (const char* never : {">inf<", ">nan<", ">-inf<"})
        EXPECT_FALSE(xml.contains(QByteArray("<v") + never)) << never;

    // LibreOffice reads every cell as stored, with no repair.
    SUITE_REQUIRE_TOOL("soffice");
    // A profile of its own keeps the conversion apart from a LibreOffice that may already be
    // running for the same user. The option expects a URL, not a path.
    const QString profile = QUrl::fromLocalFile(dir.file(QStringLiteral("office-profile"))).toString();
    const auto r = suite::test::runTool(QStringLiteral("soffice"),
                                        {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                                         QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                                         QStringLiteral("--outdir"), dir.path(), saved},
                                        {}, 180000);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // LibreOffice names the CSV after the workbook's base name and puts it into the output folder.
    const QStringList lines = QString::fromUtf8(suite::test::readFile(dir.file(QStringLiteral("saved.csv"))))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), int(std::size(cases)) + 1) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines.at(0).trimmed(), QStringLiteral("文本格式,常规,文本列"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const QString asText = QString::fromUtf8(c.asText);
        // Columns A and C must read alike and B as the general cell shows it. The fifth case, for
        // example, gives 010101001001,10101001001,010101001001.
        EXPECT_EQ(lines.at(qsizetype(i) + 1).trimmed(),
                  QStringList({asText, QString::fromUtf8(c.shown), asText}).join(u','))
            << c.typed;
    }
}

// A workbook whose used area reaches the format's last cell imports with
// one cell record per cell that holds a text (the dense table of its area
// would be 17 billion records) and one row kind per sheet row.
TEST_F(ImportTest, AWorkbookReachingTheLastCellImportsSparsely)
{
    WorkbookBuilder book;
    // One cell in the very last row and column stretches the used area to its maximum while the
    // sheet itself holds only a handful of cells.
    book.sheet(QStringLiteral("分部分项")).rows(worksSheet().rows).cell(QStringLiteral("XFD1048576"), Cv("末格"));
    const QString file = dir.file(QStringLiteral("corner.xlsx"));
    ASSERT_TRUE(book.write(file));
    importWith(file, pick({}, "分部分项"));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'|').toStdString();
    ASSERT_TRUE(form.checker.SheetFileEntry);
    const auto record = form.checker.SheetFileEntry->Item(0);
    EXPECT_EQ(record->RowsCount(), QStringLiteral("1048576"));
    EXPECT_EQ(record->ColumnsCount(), QStringLiteral("16384"));
    ASSERT_TRUE(form.checker.SheetCellTables[0]);
    const auto& table = *form.checker.SheetCellTables[0];
    size_t texts = 0;
    form.shown.book.worksheet(0)->forEachCell([&](int r, int c, const ::workbook::Cell&) {
        // Counts only stored cells that hold a text, because a stored cell may also be empty.
        // Walking the stored cells also keeps the test from visiting the whole area.
        texts += !::workbook::GetCellData(*form.shown.book.worksheet(0), c, r).isEmpty();
    });
    EXPECT_EQ(table.size(), texts);
    EXPECT_EQ(table.back().NR, QStringLiteral("末格"));
    // The product is 17179869184, which does not fit into 32 bits, so one factor is widened before
    // the multiplication.
    EXPECT_EQ(table.back().ID, qint64(1048576) * 16384);
    EXPECT_EQ(record->FirstColumnInfo()->Count(), 1048576);
    EXPECT_EQ(record->FirstColumnInfo()->Item(1), V);
    // Entry 1048575 is the last sheet row. It holds a text but is no bill row, so it is tagged as
    // invalid.
    EXPECT_EQ(record->FirstColumnInfo()->Item(1048575), QStringLiteral("无效"));
    EXPECT_EQ(record->FirstRowInfo()->Count(), 16384);
}
