// The sheet mapping document, the bill-sheet vocabulary and the checker's
// shared state.

#include "model/sheets/SheetCaptionLists.h"
#include "model/sheets/SheetMapping.h"

#include "model/XmlBinding.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace model::sheets;
using namespace model::SheetInfo;
using namespace suite::test;

namespace {

// Checks the sheet mapping document, the caption vocabularies per sheet kind, and the header
// search that joins the two by writing found positions into a sheet's layout. The document tests
// build or load a SheetInfo and read it back through its lists. The other tests share this
// fixture, whose checker has its caption lists filled before each test and emptied after it.
// Captions must be filled before a vocabulary is read, and checkerCreated must run before the
// checker's SheetInfo is used.
class Vocabulary : public ::testing::Test {
protected:
    void SetUp() override { checker.InitSheetCaptionLists(); }
    void TearDown() override { checker.DoneSheetCaptionLists(); }
    SheetChecker checker;
};

// Builds the shortest path from a new root to a sheet, one File entry holding one Sheet, and sets
// its QDType. The root handle goes out of scope on return, so callers rely on the sheet staying
// usable without it.
IXMLSheetInfo_File_Sheet newSheet(const QString& qdType)
{
    IXMLSheetInfo info = NewSheetInfo();
    IXMLSheetInfo_File_Sheet sheet = info->File()->Add()->Add();
    sheet->setQDType(qdType);
    return sheet;
}

} // namespace

TEST(SheetInfoDocument, NewAndLists)
{
    IXMLSheetInfo info = NewSheetInfo();
    EXPECT_EQ(info->xml(), "<SheetInfo/>");
    EXPECT_EQ(info->ownerDocument()->xml().left(21), "<?xml version=\"1.0\"?>");

    auto tags = info->File()->Add()->Add()->FirstRowInfo();
    tags->Add("first");
    tags->Add("second");
    // Inserting at 0 moves the two added entries up, so "first" is expected at 1 and "second" at
    // 2.
    tags->Insert(0, "inserted");
    ASSERT_EQ(tags->Count(), 3);
    EXPECT_EQ(tags->Item(0), "inserted");
    EXPECT_EQ(tags->Item(1), "first");
    EXPECT_EQ(tags->Item(2), "second");
    EXPECT_THROW(tags->Item(3), xmlbind::XmlError);
    // One File was added above, so index 1 is already past the end.
    EXPECT_THROW(info->File()->Item(1), xmlbind::XmlError);
}

TEST(SheetInfoDocument, InterleavedListsKeepDocumentOrder)
{
    IXMLSheetInfo info = LoadSheetInfo(fixturePath("sheets/interleaved-mapping.xml"));
    ASSERT_EQ(info->MLID()->Count(), 3);
    EXPECT_EQ(info->MLID()->Item(0), "m1");
    EXPECT_EQ(info->MLID()->Item(2), "m3");
    ASSERT_EQ(info->SFXG()->Count(), 2);
    EXPECT_EQ(info->SFXG()->Item(1), "1");
    ASSERT_EQ(info->File()->Count(), 2);
    EXPECT_EQ(info->File()->Item(0)->Count(), 2);
    EXPECT_EQ(info->File()->Item(1)->Count(), 0);
    EXPECT_FALSE(singleFile(info));   // two File entries: the checker works on none

    auto sheet = info->File()->Item(0)->Item(0);
    EXPECT_EQ(sheet->SheetName(), "分部分项");
    EXPECT_EQ(sheet->FBFXInfo()->ZHJZ(), "88.5");
    EXPECT_EQ(sheet->FBFXInfo()->XMMCSZL(), "");   // absent leaf reads empty
    EXPECT_EQ(sheet->FirstColumnInfo()->Item(2), "合计");

    EXPECT_THROW(LoadSheetInfo(fixturePath("sheets/no-such-mapping.xml")), xmlbind::XmlError);
    // This fixture exists, but its root is xmpfbzs; the load has to refuse a foreign root rather
    // than return an empty mapping.
    EXPECT_THROW(LoadSheetInfo(fixturePath("sheets/scoring-standard.xml")), xmlbind::XmlError);
}

TEST(SheetInfoDocument, SheetKinds)
{
    // Blanks around the digit are ignored, so " 2 " gives 2, but the rest must be exactly 0, 1 or
    // 2. Everything else in the table gives -1, including "1.0", which a numeric conversion would
    // accept as 1.
    const std::vector<std::pair<const char*, int>> cases = {
        {"0", 0}, {"1", 1}, {"2", 2}, {" 2 ", 2}, {"3", -1}, {"-1", -1}, {"", -1}, {"x", -1}, {"1.0", -1}};
    for (const auto& [text, kind] : cases) EXPECT_EQ(sheetKind(newSheet(text)), kind) << text;
}

TEST_F(Vocabulary, ListsHoldTheCaptions)
{
    const SheetVocabulary* works = checker.sheetVocabulary(SubItemWorks);
    ASSERT_TRUE(works);
    EXPECT_EQ(works->columnCaptions, QStringList({"无效", "序号", "项目名称", "项目编码", "项目特征",
                                                  "计量单位", "工程量", "综合单价", "合价", "暂估价"}));
    // The offered text leaves out the last of the ten captions, 暂估价, although the header search
    // still looks for it.
    EXPECT_EQ(works->offeredColumnTagText(), "无效,序号,项目名称,项目编码,项目特征,计量单位,工程量,综合单价,合价");
    // The prefix is the start of a layout leaf's name: ZHDJ with SZL appended is the ZHDJSZL read
    // in the header search test.
    EXPECT_EQ(works->prefixOf("综合单价"), "ZHDJ");
    EXPECT_EQ(works->rowTags, QStringList({"有效数据", "无效", "合计"}));
    ASSERT_EQ(works->tableFields.size(), 8u);
    EXPECT_EQ(works->tableFields[3].name, "项目特征");
    EXPECT_EQ(works->tableFields[3].width, 200);

    const SheetVocabulary* materials = checker.sheetVocabulary(MainMaterials);
    EXPECT_EQ(materials->offeredColumnTagText(), "无效,序号,编码,材料名称,规格、型号及特殊要求,单位,数量,单价,合价");
    // The header captions are fewer than the offered tags: size and total price are missing here,
    // which is why their leaves stay empty after a header search.
    EXPECT_EQ(materials->headerCaptions, QStringList({"序号", "材料名称", "编码", "单位", "数量", "单价"}));
    EXPECT_EQ(materials->rowTags, QStringList({"有效数据", "无效"}));

    const SheetVocabulary* measures = checker.sheetVocabulary(MeasureItems);
    EXPECT_EQ(measures->columnCaptions, QStringList({"无效", "序号", "项目名称", "计算基础", "费率（%）", "金额（元）"}));
    EXPECT_EQ(measures->prefixOf("费率（%）"), "FL");
    EXPECT_EQ(checker.sheetVocabulary(3), nullptr);
    EXPECT_EQ(checker.NoColumn, 0);
}

TEST_F(Vocabulary, RowTagIndexesFollowTheActiveSheet)
{
    checker.checkerCreated();
    ASSERT_TRUE(checker.SheetInfo);
    EXPECT_EQ(checker.SheetInfo->xml(), "<SheetInfo/>");
    EXPECT_EQ(checker.TotalTagIndex, -1);

    // Each tuple holds the kind, then the expected valid, invalid and total indexes, which are
    // positions in that kind's rowTags. Kind 1 has just two tags, so its total is -1. The unknown
    // kinds come after a known one, so stale indexes from the previous step would show.
    const std::vector<std::tuple<int, int, int, int>> cases = {
        {0, 0, 1, 2}, {1, 0, 1, -1}, {2, 0, 1, 2}, {-1, -1, -1, -1}, {7, -1, -1, -1}};
    for (const auto& [kind, valid, invalid, total] : cases) {
        checker.activeSheetKindChanged(kind);
        EXPECT_EQ(checker.ValidTagIndex, valid) << kind;
        EXPECT_EQ(checker.InvalidTagIndex, invalid) << kind;
        EXPECT_EQ(checker.TotalTagIndex, total) << kind;   // -1: the total-row action is disabled
    }
    EXPECT_FALSE(sheetCountAllowed(0));
    EXPECT_TRUE(sheetCountAllowed(100));
    EXPECT_FALSE(sheetCountAllowed(101));
}

TEST_F(Vocabulary, ShutdownHoldsNoDocument)
{
    checker.checkerCreated();
    checker.SheetInfo->File()->Add();
    // The entry is refreshed after the File is added, since the checker works on a File only when
    // the mapping holds exactly one.
    checker.refreshSheetFileEntry();
    ASSERT_TRUE(checker.SheetFileEntry);
    checker.GCLQDS = model::gclqd411::NewGCLQDS();
    checker.TotalRowAmount = "12";
    // Weak pointers watch both documents without owning them, so they expire only if the shutdown
    // drops every remaining owner.
    std::weak_ptr<TXMLSheetInfo> info = checker.SheetInfo;
    std::weak_ptr<model::gclqd411::TXMLGCLQDS> bill = checker.GCLQDS;

    // TearDown calls this again after the test, so a second call on emptied lists must be
    // harmless.
    checker.DoneSheetCaptionLists();
    EXPECT_TRUE(info.expired());
    EXPECT_TRUE(bill.expired());
    EXPECT_TRUE(checker.TotalRowAmount.isEmpty());
    EXPECT_TRUE(checker.SheetCaptions[SubItemWorks].columnCaptions.isEmpty());
}

TEST_F(Vocabulary, HeaderSearchOfTheImport)
{
    struct Case {
        const char* what;
        QString qdType;
        SheetCells cells;
        std::vector<std::pair<const char*, const char*>> leaves;   // leaf, expected text
    };
    // Rows and columns count from 1. A leaf reading 0 means its caption was searched and not
    // found, while an empty text means the leaf was not written. In the second case 金额（元） is last
    // in the vocabulary and lies in row 2, so HH is 2, although 计算基础 and 费率（%） push SJKSH to 3.
    const std::vector<Case> cases = {
        {"captions with spaces inside and text around are found", "0",
         {{"工程名称：某工程"},
          {"序 号", "项目\n编码", "（项目名称）", "项目特征描述", "计量 单位", "工程量", "综合单价(元)", "合价(元)"}},
         {{"XHSZL", "1"}, {"XMBMSZL", "2"}, {"XMMCSZL", "3"}, {"XMTZSZL", "4"}, {"JLDWSZL", "5"},
          {"GCSLSZL", "6"}, {"ZHDJSZL", "7"}, {"HJSZL", "8"}, {"ZGJSZL", "0"}, {"HH", "2"}, {"SJKSH", "2"}}},
        {"HH is the row of the last caption found, SJKSH the largest", "2",
         {{"序号", "项目名称"}, {"", "", "", "", "金额（元）"}, {"", "", "计算基础", "费率（%）"}},
         {{"XHSZL", "1"}, {"XMMCSZL", "2"}, {"JSSMSZL", "3"}, {"FLSZL", "4"}, {"JESZL", "5"},
          {"HH", "2"}, {"SJKSH", "3"}}},
        {"materials skip the size column and total price", "1",
         {{"序号", "编码", "材料名称", "规格、型号及特殊要求", "单位", "数量", "单价", "合价"}},
         {{"XHSZL", "1"}, {"CLBMSZL", "2"}, {"CLMCSZL", "3"}, {"DWSZL", "5"}, {"SLSZL", "6"},
          {"DJSZL", "7"}, {"GGSZL", ""}, {"HJSZL", ""}, {"HH", "1"}, {"SJKSH", "1"}}},
        {"no caption anywhere", "2", {{"a", "b"}},
         {{"XHSZL", "0"}, {"JESZL", "0"}, {"HH", "0"}, {"SJKSH", "0"}}},
    };
    for (const Case& c : cases) {
        // A new sheet for each case keeps positions written by the previous one from passing as
        // results.
        auto sheet = newSheet(c.qdType);
        deriveHeaderLayout(checker, sheet, c.cells);
        auto layout = sheetLayout(sheet, sheetKind(sheet));
        for (const auto& [leaf, text] : c.leaves)
            EXPECT_EQ(layout->getString(xmlbind::ItemForm::TextChild, leaf), QString::fromUtf8(text))
                << c.what << ": " << leaf;
    }
}
