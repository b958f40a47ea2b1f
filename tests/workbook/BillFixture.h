#pragma once
// A bill workbook form's state for the check, export and data view tests:
// the workbook written from a readable table and read back, its sheet map
// made from the same table (each sheet's kind, column tags and row tags
// stand beside its rows), and a template written the same way.

#include "tests/workbook/WorkbookTestSupport.h"

#include "boq/workbook/FormState.h"
#include "common/workbook/XlsxReader.h"
#include "model/XmlFile.h"
#include "model/sheets/SheetInfo.h"
#include "platform/Prompter.h"

#include <memory>
#include <vector>

namespace workbook_test {

// One worksheet with its Sheet record.
struct BillSheet {
    QString name;
    QString kind;              // QDType
    QStringList columnTags;    // FirstRowInfo
    QStringList rowTags;       // FirstColumnInfo
    std::vector<std::vector<Cv>> rows;   // from A1
};

inline const QString V = QStringLiteral("有效数据");
inline const QString X = QStringLiteral("无效");
inline const QString T = QStringLiteral("合计");

inline const QStringList kWorksTags = {"序号", "项目编码", "项目名称", "项目特征", "计量单位", "工程量", "综合单价", "合价"};
inline const QStringList kMaterialTags = {"序号", "材料名称", "编码", "规格、型号及特殊要求", "单位", "数量", "单价"};
inline const QStringList kMeasureTags = {"序号", "项目名称", "计算基础", "费率（%）", "金额（元）"};

// Bill items: a header, two items and their total row (rows 1 to 4).
inline BillSheet worksSheet()
{
    return {QStringLiteral("分部分项"), QStringLiteral("0"), kWorksTags, {X, V, V, T},
            {{"序号", "项目编码", "项目名称", "项目特征", "计量单位", "工程量", "综合单价", "合价"},
             {1, "010101001001", "平整场地", "1.土壤类别：三类\n2.弃土运距：5km", "m2", 100, 12.5, 1250},
             {2, "010101002001", "挖一般土方", "深2m", "m3", 50, 30, 1500},
             {Cv(), Cv(), "合计", Cv(), Cv(), Cv(), Cv(), 2750}}};
}

inline BillSheet materialsSheet()
{
    return {QStringLiteral("主要材料"), QStringLiteral("1"), kMaterialTags, {X, V},
            {{"序号", "材料名称", "编码", "规格、型号及特殊要求", "单位", "数量", "单价"},
             {1, "钢筋", "C01", "HRB400", "t", 12.5, 4200}}};
}

inline BillSheet measuresSheet()
{
    return {QStringLiteral("措施项目"), QStringLiteral("2"), kMeasureTags, {X, V, T},
            {{"序号", "项目名称", "计算基础", "费率（%）", "金额（元）"},
             {1, "安全文明施工费", "人工费", 3.5, 700},
             {Cv(), "合计", Cv(), Cv(), 700}}};
}

inline QString writeSheets(const QString& file, const std::vector<BillSheet>& sheets)
{
    WorkbookBuilder book;
    for (const BillSheet& s : sheets)
        book.sheet(s.name).rows(s.rows);
    EXPECT_TRUE(book.write(file));
    return file;
}

inline model::SheetInfo::IXMLSheetInfo sheetMap(const std::vector<BillSheet>& sheets)
{
    auto info = model::SheetInfo::NewSheetInfo();
    auto file = info->File()->Add();
    int n = 0;
    for (const BillSheet& s : sheets) {
        auto record = file->Add();
        record->setSheetXH(QString::number(++n));
        record->setSheetName(s.name);
        record->setQDType(s.kind);
        record->setRowsCount(QString::number(s.rowTags.size()));
        for (const QString& c : s.columnTags)
            record->FirstRowInfo()->Add(c);
        for (const QString& r : s.rowTags)
            record->FirstColumnInfo()->Add(r);
    }
    return info;
}

// Findings as "TSLX|SheetNa|NR|SM", in list order.
inline QStringList findingLines(const boq::workbook::TGCLQDJYJGTables& results)
{
    QStringList out;
    for (const auto& f : results.sjjyMemTable)
        out << f.TSLX + u'|' + f.SheetNa + u'|' + f.NR + u'|' + f.SM;
    return out;
}

class BillForm {
public:
    BillForm()
    {
        checker.InitSheetCaptionLists();
        checker.checkerCreated();
        auto scripted = std::make_unique<platform::ScriptedPrompter>();
        prompts = scripted.get();
        platform::Prompter::setInstance(std::move(scripted));
    }
    ~BillForm() { platform::Prompter::setInstance(nullptr); }

    // The bidder's workbook and its map; SheetCount is the worksheets'.
    void load(const std::vector<BillSheet>& sheets, const QString& name = QStringLiteral("bill.xlsx"))
    {
        shown.package = writeSheets(dir.file(name), sheets);
        shown.book = ::workbook::XlsxReader::load(shown.package);
        checker.SheetInfo = sheetMap(sheets);
        checker.refreshSheetFileEntry();
        checker.SheetCount = shown.book.worksheetCount();
    }
    // The tender's template workbook and map.
    void setTemplate(const std::vector<BillSheet>& sheets)
    {
        props.FmbXlsFile = writeSheets(dir.file(QStringLiteral("template.xlsx")), sheets);
        props.FmbXmlFile = dir.file(QStringLiteral("template.xml"));
        EXPECT_TRUE(xmlbind::saveXmlText(sheetMap(sheets)->xml(), props.FmbXmlFile, xmlbind::FileForm::readable()));
    }
    model::SheetInfo::IXMLSheetInfo_File_Sheet record(int i) const { return checker.SheetFileEntry->Item(i); }

    boq::workbook::TGCLQDContext context() { return {checker, shown, props, templates, results, office}; }

    suite::test::ScratchDir dir;
    model::sheets::SheetChecker checker;
    boq::workbook::TShownWorkbook shown;
    boq::workbook::TGCLQDProperties props;
    boq::workbook::TTemplateTables templates;
    boq::workbook::TGCLQDJYJGTables results;
    boq::workbook::TWorkbookOffice office;
    platform::ScriptedPrompter* prompts = nullptr;
};

} // namespace workbook_test
