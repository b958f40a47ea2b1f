/*
 * Fills the word lists for the three bill kinds and resets the checker's state around them. A
 * kind's captions and prefixes are parallel lists, so a caption's position leads to the prefix
 * from which layout leaf names are built. InitSheetCaptionLists must run before lookups can find
 * anything; afterwards the row-tag indexes follow the active sheet's kind.
 */
#include "model/sheets/SheetCaptionLists.h"

namespace model::sheets {

// Looks up by position: for sub-item works "合价" is at index 8, which gives "HJ".
QString SheetVocabulary::prefixOf(const QString& caption) const
{
    const int i = columnCaptions.indexOf(caption);
    return i < 0 ? QString() : columnPrefixes.value(i);
}

// The pointer leads into the checker's own array, so it must not outlive the checker. Before
// initialisation it is not null but its lists are empty.
const SheetVocabulary* SheetChecker::sheetVocabulary(int kind) const
{
    if (kind < 0 || kind >= kSheetKindCount) return nullptr;
    return &SheetCaptions[size_t(kind)];
}

namespace {

// The widths decide how many fields are made. A width without a matching name gets an empty name.
std::vector<TableField> fields(const QStringList& names, std::initializer_list<int> widths)
{
    std::vector<TableField> out;
    int i = 0;
    for (int w : widths) out.push_back({names.value(i++), w});
    return out;
}

QStringList without(QStringList list, const QStringList& drop)
{
    for (const QString& d : drop) list.removeAll(d);
    return list;
}

} // namespace

void SheetChecker::InitSheetCaptionLists()
{
    const QStringList rowsWithTotal{kTagValidData, kTagInvalid, kTagTotal};

    SheetVocabulary& works = SheetCaptions[SubItemWorks];
    works.columnCaptions = {kTagInvalid, "序号", "项目名称", "项目编码", "项目特征",
                            "计量单位", "工程量", "综合单价", "合价", "暂估价"};
    // Must keep the order and length of columnCaptions, since prefixOf pairs the two by index.
    works.columnPrefixes = {"", "XH", "XMMC", "XMBM", "XMTZ", "JLDW", "GCSL", "ZHDJ", "HJ", "ZGJ"};
    works.headerCaptions = works.columnCaptions.mid(1);
    // The first nine captions only, so "暂估价" is recognised but not offered.
    works.offeredColumnTags = works.columnCaptions.mid(0, 9);
    works.rowTags = rowsWithTotal;
    works.tableFields = fields(works.columnCaptions.mid(1, 8), {32, 100, 32, 200, 32, 32, 100, 32});

    SheetVocabulary& materials = SheetCaptions[MainMaterials];
    materials.columnCaptions = {kTagInvalid, "序号", "材料名称", "编码", "规格、型号及特殊要求",
                                "单位", "数量", "单价", "合价"};
    materials.columnPrefixes = {"", "XH", "CLMC", "CLBM", "GG", "DW", "SL", "DJ", "HJ"};
    // The import does not search for these two, so it leaves their column leaves as they are.
    materials.headerCaptions =
        without(materials.columnCaptions.mid(1), {"规格、型号及特殊要求", "合价"});
    // The order differs from columnCaptions here, so an index into this list must not be used for
    // columnPrefixes.
    materials.offeredColumnTags = {kTagInvalid, "序号", "编码", "材料名称", "规格、型号及特殊要求",
                                   "单位", "数量", "单价", "合价"};
    materials.rowTags = {kTagValidData, kTagInvalid};
    materials.tableFields =
        fields({"序号", "材料名称", "编码", "单位", "数量", "单价"}, {32, 100, 32, 64, 32, 32});

    SheetVocabulary& measures = SheetCaptions[MeasureItems];
    measures.columnCaptions = {kTagInvalid, "序号", "项目名称", "计算基础", "费率（%）", "金额（元）"};
    measures.columnPrefixes = {"", "XH", "XMMC", "JSSM", "FL", "JE"};
    measures.headerCaptions = measures.columnCaptions.mid(1);
    measures.offeredColumnTags = measures.columnCaptions;
    measures.rowTags = rowsWithTotal;
    measures.tableFields = fields(measures.columnCaptions.mid(1), {32, 100, 100, 32, 32});

    NoColumn = 0;
}

// Tag indexes, NoColumn and the per-sheet tables are left as they are; clearSheetTables drops the
// tables.
void SheetChecker::DoneSheetCaptionLists()
{
    for (auto& v : SheetCaptions) v = SheetVocabulary();
    TotalRowAmount.clear();
    SheetInfo.reset();
    SheetFileEntry.reset();
    GCLQDS.reset();
}

void SheetChecker::checkerCreated()
{
    SheetInfo = model::SheetInfo::NewSheetInfo();
    SheetFileEntry.reset();
    ValidTagIndex = InvalidTagIndex = TotalTagIndex = -1;
}

void SheetChecker::activeSheetKindChanged(int kind)
{
    const SheetVocabulary* v = sheetVocabulary(kind);
    if (!v) {
        ValidTagIndex = InvalidTagIndex = TotalTagIndex = -1;
        return;
    }
    // indexOf gives -1 for a tag the kind lacks: works yield 0, 1, 2, materials 0, 1, -1.
    ValidTagIndex = int(v->rowTags.indexOf(kTagValidData));
    InvalidTagIndex = int(v->rowTags.indexOf(kTagInvalid));
    TotalTagIndex = int(v->rowTags.indexOf(kTagTotal));
}

void SheetChecker::refreshSheetFileEntry()
{
    // Reset first, so that no entry of an earlier mapping survives when the count is not one.
    SheetFileEntry.reset();
    if (SheetInfo && SheetInfo->File()->Count() == 1) SheetFileEntry = SheetInfo->File()->Item(0);
}

void SheetChecker::clearSheetTables()
{
    for (auto& t : SheetCellTables) t.reset();
    for (auto& t : SheetShowTables) t.reset();
}

} // namespace model::sheets
