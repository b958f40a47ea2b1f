// The header detection of the Excel import: the anchor 序号 near the top
// left, the rows of its merged area as the header band, and per kind a list
// of rules that give a field record the column whose header names it.

#include "cost/frames/ExcelImport.h"

#include "common/workbook/XlsxReader.h"

#include <QHash>

#include <algorithm>
#include <functional>

namespace cost {

namespace {

// Compared texts lose their ordinary spaces only; other blanks stay.
QString normalised(QString text)
{
    // Field names and header cells both pass through here, so a header typed as "单 价" still meets
    // the keyword 单价.
    text.remove(QLatin1Char(' '));
    return text;
}

using Test = std::function<bool(const QString&)>;

// Builds a test that holds when the text contains the keyword anywhere. The lambda captures its
// own QString copy, so the test can outlive this call.
Test c(const char* keyword)
{
    const QString k = QString::fromUtf8(keyword);
    return [k](const QString& text) { return text.contains(k); };
}

// Like c, but the keyword must open the text: s("金额") takes "金额（元）" and refuses "调整后金额（元）" and
// "结算金额（元）".
Test s(const char* keyword)
{
    const QString k = QString::fromUtf8(keyword);
    return [k](const QString& text) { return text.startsWith(k); };
}

// Stands in as the header test of a rule whose field may exist but must not be given a column.
Test never()
{
    return [](const QString&) { return false; };
}

// One key tied to two tests: field finds the record by its name, header finds the column by the
// sheet's header text. The key itself only joins the two inside detect.
struct Rule {
    QString key;
    Test field;
    Test header;
};

Rule rule(const char* key, Test both)
{
    return {QString::fromLatin1(key), both, both};
}

// The keywords are matched as substrings, so a list whose headers contain one another needs the
// narrower tests (s, or a lambda with exclusions). Otherwise a longer header further right would
// take over the shorter one's field.
QVector<Rule> rulesOf(TDRType kind, const QVector<TFieldRecord>& fields)
{
    switch (kind) {
    case dr_FBFX:
    case dr_FBFX_TSDT: {
        // 备注 is looked for in the header only where the tenth field is it.
        Test remarkHeader = never();
        // The size test comes first because at(9) needs ten records. The field test stays c("备注")
        // either way; only the header side is switched off.
        if (fields.size() > 9 && fields.at(9).name.trimmed() == QStringLiteral("备注"))
            remarkHeader = c("备注");
        return {rule("XMBM", c("编码")), rule("XMMC", c("项目名称")), rule("XMTZ", c("项目特征")),
                rule("DW", c("单位")),   rule("GCL", c("工程量")),    rule("DJ", c("单价")),
                rule("HJ", c("合价")),   rule("ZGJ", c("暂估价")),    {QStringLiteral("BZ"), c("备注"), remarkHeader},
                rule("WJJC", c("未计价材"))};
    }
    case dr_DJCS:
        return {rule("XMBM", c("编码")), rule("XMMC", c("项目名称")), rule("XMTZ", c("项目特征")),
                rule("DW", c("单位")),   rule("GCL", c("工程量")),    rule("DJ", c("单价")),
                rule("ZGJ", c("暂估价")), rule("HJ", c("合价")),      rule("BZ", c("备注")),
                rule("WJJC", c("未计价材"))};
    case dr_ZLJE:
        return {rule("XMMC", c("项目名称")), rule("DW", c("单位")), rule("JE", c("金额")), rule("BZ", c("备注"))};
    case dr_CLZG:
        return {rule("XMBM", c("编码")), rule("XMMC", c("名称")), rule("DW", c("单位")), rule("DJ", c("单价")),
                rule("BZ", c("备注"))};
    case dr_ZYGCZG:
        return {rule("XMMC", c("名称")), rule("NR", c("内容")), rule("JE", c("金额"))};
    case dr_RCJHZ: {
        const Test spec = [](const QString& t) { return c("规格")(t) || c("型号")(t); };
        // "市场价合计" opens with 市场价 but is a total, so the exclusions keep it out of DJ and the total
        // test below takes it for HJ.
        const Test price = [](const QString& t) {
            return (s("单价")(t) || s("市场价")(t)) && !c("合价")(t) && !c("合计")(t);
        };
        const Test total = [](const QString& t) { return c("合价")(t) || c("市场价合计")(t); };
        // 合价 only where the grid holds more than seven fields.
        return {rule("XMBM", c("编码")), rule("XMMC", c("名称")), rule("GGXH", spec),
                rule("DW", c("单位")),   rule("SL", c("数量")),   rule("DJ", price),
                {QStringLiteral("HJ"), total, fields.size() > 7 ? total : never()}};
    }
    case dr_CS1: {
        // Both words are needed: "调整后金额（元）" has them, while "调整费率（%）" has only 调整 and goes to
        // TZFL.
        const Test adjusted = [](const QString& t) { return c("调整")(t) && c("金额")(t); };
        return {rule("XMBM", c("编码")), rule("XMMC", c("名称")),     rule("JSJC", c("计算基础")),
                rule("FL", s("费率")),   rule("JE", s("金额")),       rule("TZFL", c("调整费率")),
                rule("TZJE", adjusted),  rule("BZ", c("备注"))};
    }
    case dr_CS2:
    case dr_PHFW:
        return {rule("XMBM", c("编码")), rule("XMMC", c("项目名称")), rule("XMTZ", c("项目特征")),
                rule("DW", c("单位")),   rule("GCL", c("工程量")),    rule("DJ", c("单价")),
                rule("HJ", c("合价")),   rule("BZ", c("备注"))};
    case dr_QTXM:
        return {rule("XMBM", c("编码")), rule("XMMC", c("项目名称")), rule("DW", c("单位")),
                rule("JE", s("金额")),   rule("JSJE", c("结算金额")), rule("BZ", c("备注"))};
    case dr_FWF:
        return {rule("XMMC", c("项目名称")), rule("XMJZ", c("项目价值")), rule("FWNR", c("服务内容")),
                rule("FL", c("费率")),       rule("JE", c("金额")),       rule("BZ", c("备注"))};
    case dr_GF:
        return {rule("XMBM", c("编码")), rule("XMMC", c("项目名称")), rule("JSJC", c("计算基础")),
                rule("JSJS", c("计算基数")), rule("FL", c("费率")),   rule("JE", c("金额"))};
    case dr_JRG:
        return {rule("XMMC", c("项目名称")), rule("DW", c("单位")), rule("SL", c("数量")),
                rule("DJ", c("单价")),       rule("HJ", c("合价")), rule("BZ", c("备注"))};
    case dr_GCHZB:
        return {rule("HZNR", c("汇总内容")), rule("JE", c("金额")), rule("ZGJ", c("暂估价")), rule("BZ", c("备注"))};
    case dr_ZJCS:
        return {rule("XMBM", c("编码")), rule("XMMC", c("项目名称")), rule("JSJC", c("计算基础")),
                rule("DW", c("单位")),   rule("JSZ", c("基数值")),    rule("FL", c("费率")),
                rule("JE", c("金额"))};
    case dr_GCHZB02:
        return {rule("HZNR", c("汇总内容")), rule("JSJS", c("计算基数")), rule("FL", c("费率")),
                rule("JE", c("金额")),       rule("BZ", c("备注"))};
    case dr_QTXM02:
        return {rule("XMMC", c("项目名称")), rule("DW", c("单位")), rule("JE", c("金额")), rule("BZ", c("备注"))};
    }
    // Reached only by a value outside the enumerators; detect then places nothing but the anchor
    // column.
    return {};
}

// The search window of the anchor and the last header column (IQ).
constexpr int kAnchorRows = 21;
// Columns A to K.
constexpr int kAnchorColumns = 11;
constexpr int kLastHeaderColumn = 250;

} // namespace

// Works in three steps: map each rule key to a record, find the anchor cell, then read the header
// band to its right and hand columns to the records. Records that no header matches keep the
// position and column they already had.
void ExcelImport::detect(TDRType kind)
{
    const workbook::CompactSheet* sh = sheet();
    // Record 0 is written without a further check below, so an empty list has to stop here.
    if (!sh || fields.isEmpty())
        return;
    const QVector<Rule> rules = rulesOf(kind, fields);
    QHash<QString, int> keys;
    for (int i = 0; i < fields.size(); ++i) {
        const QString name = normalised(fields.at(i).name);
        // The first field that passes keeps the key, and one field may serve several keys. Keys
        // without a field are absent from the hash and skipped later.
        for (const Rule& r : rules)
            if (!keys.contains(r.key) && r.field(name))
                keys.insert(r.key, i);
    }

    const int rows = sh->rowCount();
    const int columns = sh->columnCount();
    int r0 = -1, c0 = -1;
    // Scans row by row, left to right. The inner break leaves only the column loop; the r0 < 0
    // condition ends the row loop.
    for (int r = 0; r < std::min(kAnchorRows, rows) && r0 < 0; ++r)
        for (int col = 0; col < std::min(kAnchorColumns, columns); ++col)
            if (normalised(ImportCellText(*sh, r, col)).contains(QStringLiteral("序号"))) {
                r0 = r;
                c0 = col;
                break;
            }
    if (r0 < 0)
        return;

    // The column comes in 0-based and is stored twice: column 2 becomes the letters "C" and the
    // number 3, since 0 means no column.
    auto give = [this](int record, int column) {
        fields[record].position = ColumnNameByIndex(column, false);
        fields[record].column = column + 1;
    };
    // The first record takes the anchor's column whatever its name, so the field list has to begin
    // with 序号.
    give(0, c0);
    const workbook::CellRange* area = sh->mergedAreaAt(r0, c0);
    const int top = area ? area->firstRow : r0;
    // An unmerged anchor gives a band of one row. A merged one covers two-level headers, where 单价
    // and 合价 stand below a shared caption; the end is held to the sheet's last row.
    const int bottom = std::min(area ? area->lastRow : r0, rows - 1);
    const int lastColumn = std::min(kLastHeaderColumn, columns - 1);
    for (int r = top; r <= bottom; ++r)
        for (int col = c0 + 1; col <= lastColumn; ++col) {
            const QString text = normalised(ImportCellText(*sh, r, col));
            if (text.isEmpty())
                continue;
            // No break here: one text may fill several records, and a later match replaces an
            // earlier one. With "综合单价" in column 5 and another 单价 header in column 8, DJ ends at
            // column 9 (1-based).
            for (const Rule& rl : rules) {
                const auto it = keys.constFind(rl.key);
                if (it != keys.constEnd() && rl.header(text))
                    give(*it, col);
            }
        }
}

} // namespace cost
