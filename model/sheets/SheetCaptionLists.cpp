#include "model/sheets/SheetCaptionLists.h"

namespace model::sheets {

std::array<SheetVocabulary, kSheetKindCount> gSheetCaptions;
int gNoColumn = 0;

model::SheetInfo::IXMLSheetInfo gSheetInfo;
model::SheetInfo::IXMLSheetInfo_File gSheetFileEntry;
model::gclqd411::IXMLGCLQDS gGCLQDS;
int gSheetCount = 0;
int gActiveSheetBeforeCheck = 0;
int gCheckError = 0;
QString gTotalRowAmount;
std::array<std::shared_ptr<SheetCellTable>, kMaxSheets + 1> gSheetCellTables;
std::array<std::shared_ptr<SheetShowTable>, kMaxSheets + 1> gSheetShowTables;
int gValidTagIndex = -1;
int gInvalidTagIndex = -1;
int gTotalTagIndex = -1;

QString SheetVocabulary::prefixOf(const QString& caption) const
{
    const int i = columnCaptions.indexOf(caption);
    return i < 0 ? QString() : columnPrefixes.value(i);
}

const SheetVocabulary* sheetVocabulary(int kind)
{
    if (kind < 0 || kind >= kSheetKindCount) return nullptr;
    return &gSheetCaptions[size_t(kind)];
}

namespace {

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

void InitSheetCaptionLists()
{
    const QStringList rowsWithTotal{kTagValidData, kTagInvalid, kTagTotal};

    SheetVocabulary& works = gSheetCaptions[SubItemWorks];
    works.columnCaptions = {kTagInvalid, "序号", "项目名称", "项目编码", "项目特征",
                            "计量单位", "工程量", "综合单价", "合价", "暂估价"};
    works.columnPrefixes = {"", "XH", "XMMC", "XMBM", "XMTZ", "JLDW", "GCSL", "ZHDJ", "HJ", "ZGJ"};
    works.headerCaptions = works.columnCaptions.mid(1);
    works.offeredColumnTags = works.columnCaptions.mid(0, 9);
    works.rowTags = rowsWithTotal;
    works.tableFields = fields(works.columnCaptions.mid(1, 8), {32, 100, 32, 200, 32, 32, 100, 32});

    SheetVocabulary& materials = gSheetCaptions[MainMaterials];
    materials.columnCaptions = {kTagInvalid, "序号", "材料名称", "编码", "规格、型号及特殊要求",
                                "单位", "数量", "单价", "合价"};
    materials.columnPrefixes = {"", "XH", "CLMC", "CLBM", "GG", "DW", "SL", "DJ", "HJ"};
    materials.headerCaptions =
        without(materials.columnCaptions.mid(1), {"规格、型号及特殊要求", "合价"});
    materials.offeredColumnTags = {kTagInvalid, "序号", "编码", "材料名称", "规格、型号及特殊要求",
                                   "单位", "数量", "单价", "合价"};
    materials.rowTags = {kTagValidData, kTagInvalid};
    materials.tableFields =
        fields({"序号", "材料名称", "编码", "单位", "数量", "单价"}, {32, 100, 32, 64, 32, 32});

    SheetVocabulary& measures = gSheetCaptions[MeasureItems];
    measures.columnCaptions = {kTagInvalid, "序号", "项目名称", "计算基础", "费率（%）", "金额（元）"};
    measures.columnPrefixes = {"", "XH", "XMMC", "JSSM", "FL", "JE"};
    measures.headerCaptions = measures.columnCaptions.mid(1);
    measures.offeredColumnTags = measures.columnCaptions;
    measures.rowTags = rowsWithTotal;
    measures.tableFields = fields(measures.columnCaptions.mid(1), {32, 100, 100, 32, 32});

    gNoColumn = 0;
}

void DoneSheetCaptionLists()
{
    for (auto& v : gSheetCaptions) v = SheetVocabulary();
    gTotalRowAmount.clear();
    gSheetInfo.reset();
    gSheetFileEntry.reset();
    gGCLQDS.reset();
}

void checkerCreated()
{
    gSheetInfo = model::SheetInfo::NewSheetInfo();
    gSheetFileEntry.reset();
    gValidTagIndex = gInvalidTagIndex = gTotalTagIndex = -1;
}

void activeSheetKindChanged(int kind)
{
    const SheetVocabulary* v = sheetVocabulary(kind);
    if (!v) {
        gValidTagIndex = gInvalidTagIndex = gTotalTagIndex = -1;
        return;
    }
    gValidTagIndex = int(v->rowTags.indexOf(kTagValidData));
    gInvalidTagIndex = int(v->rowTags.indexOf(kTagInvalid));
    gTotalTagIndex = int(v->rowTags.indexOf(kTagTotal));
}

void refreshSheetFileEntry()
{
    gSheetFileEntry.reset();
    if (gSheetInfo && gSheetInfo->File()->Count() == 1) gSheetFileEntry = gSheetInfo->File()->Item(0);
}

void clearSheetTables()
{
    for (auto& t : gSheetCellTables) t.reset();
    for (auto& t : gSheetShowTables) t.reset();
}

} // namespace model::sheets
