/*
 * Builds the twelve grid models of a unit project and moves their rows between SQLite, the screen
 * and Excel. SetZYXX has to bind the unit first, because most loaders, the imports and the row
 * commands key on the stored FZYID. cxPageZYXXChange then picks the page's loader, which goes
 * through reload to fill the model, hand the statement to the data module's query of the same name
 * and signal the page. Focus changes in the bill and measure grids refill their two detail grids.
 * An import, and the callback handed to the row commands, reopen a page from the tables without
 * the ZT_ prefix; the next page change reads the prefixed ones again.
 */
#include "cost/shell/frames/UnitZYXXPages.h"

#include "common/sqlite/ProjectSchema.h"
#include "common/sqlite/Transaction.h"
#include "common/velCommon.h"
#include "cost/shell/TDM.h"
#include "cost/shell/UnitDefaults.h"
#include "cost/shell/WorkbenchUtils.h"
#include "platform/Prompter.h"

#include <QFileInfo>
#include <QSortFilterProxyModel>

namespace cost {

namespace {

const QString kHint = QStringLiteral("提示");

void say(const QString& text)
{
    platform::Prompter::instance().message(text, kHint);
}

// A column: flags "h" hidden, "r" read-only, "c" check box, "n" a number
// shown as stored; mask 0 none, else the number of decimals ("0.##" is 2).
// A masked column is a number too: typed text is refused, never stored.
TGridColumn col(const char* field, const char* caption, const char* flags = "", int mask = 0)
{
    TGridColumn c;
    c.field = QString::fromLatin1(field);
    c.caption = QString::fromUtf8(caption);
    // The band defaults to the caption, so only grids whose band text differs need banded().
    c.band = c.caption;
    const QByteArray f(flags);
    c.hidden = f.contains('h');
    c.readOnly = f.contains('r');
    c.check = f.contains('c');
    c.number = mask || f.contains('n');
    // With mask 0 the column keeps TGridColumn's own default mask. Otherwise the number of
    // decimals is used directly as the enum value, so 6 becomes NumberMask(6).
    if (mask)
        c.mask = static_cast<NumberMask>(mask);
    return c;
}

// Shared by the norm grids of the bill and the measure page. Several captions occur twice, such as
// 人工费 for both DERGF and RGFHJ, so a column has to be found by its field name and not by its
// caption.
QVector<TGridColumn> normColumns()
{
    return {col("XH", "序号", "h"), col("DEBH", "定额编码"), col("XMMC", "名称"), col("JLDW", "单位"),
            col("GCSL", "数量", "", 6), col("HL", "含量", "", 6), col("DEZHDJ", "单价", "", 2),
            col("HJ", "合价", "", 2), col("DERGF", "人工费", "", 2), col("RGFHJ", "人工费", "", 2),
            col("DECLF", "材料费", "", 2), col("CLFHJ", "材料费", "", 2), col("DEJXF", "机械费", "", 2),
            col("JXFHJ", "机械费", "", 2), col("DEGLF", "管理费", "", 2), col("GLFHJ", "管理费", "", 2),
            col("DELR", "利润", "", 2), col("LRHJ", "利润", "", 2), col("FXFDJ", "风险费", "", 2),
            col("FXFHJ", "风险费", "", 2), col("ZCFDJ", "主材费单价", "", 2), col("SBF", "设备费单价", "", 2),
            col("ZGJ", "材料暂估价", "", 2)};
}

// Shared by both content grids. HL has neither a mask nor the "n" flag here, so it is not treated
// as a number, while the norm grids show the same field with six decimals.
QVector<TGridColumn> contentColumns()
{
    return {col("CJBH", "编号"), col("HL", "含量")};
}

// A banded grid's column: its band caption is what the page shows, its own
// caption what the Excel import lists as the field.
TGridColumn banded(const char* field, const char* caption, const char* band, const char* flags = "", int mask = 0)
{
    // col() has already copied the caption into the band, so the band is overwritten afterwards
    // and the caption stays as the import needs it.
    TGridColumn c = col(field, caption, flags, mask);
    c.band = QString::fromUtf8(band);
    return c;
}

QVector<TGridColumn> billColumns()
{
    return {col("SXH", "序号", "h"), col("SJLB", "类型"), banded("XMBM", "项目编码", "清单编码"),
            banded("XMMC", "项目名称", "名称"),
            col("XMTZ", "项目特征描述"), col("JLDW", "计量单位"), col("GCSL", "工程量", "", 6),
            col("QDZHDJ", "综合单价", "", 6), col("ZGJ", "暂估价", "", 6), col("HJ", "合价", "", 6),
            col("WJJC", "未计价材料费", "h", 6), col("QDRGF", "单价人工费", "", 6), col("QDCLF", "单价材料费", "", 6),
            col("QDJXF", "单价机械费", "", 6), col("QDGLF", "单价管理费", "", 6), col("QDLR", "单价利润", "", 6),
            col("FXFDJ", "单价风险费", "", 6), col("ZCFDJ", "主材费单价", "", 6), col("SBF", "设备单价", "", 6),
            col("BJBZ", "锁定标记", "h")};
}

// Declared in the order the Excel import reads the measure fields; the page
// shows the estimate's band last (the frame moves it there).
QVector<TGridColumn> measureColumns()
{
    // The positions matter as well: djcsEditingRefused names columns 0, 1, 4 and 5 by index, which
    // are XH, XMBM, JLDW and GCSL here. Moving an entry means changing that method too.
    return {banded("XH", "序号", "序号", "h"),
            banded("XMBM", "项目编码", "清单编码"),
            banded("XMMC", "项目名称", "名称"),
            banded("XMTZ", "项目特征描述", "项目特征"),
            banded("JLDW", "计量单位", "单位"),
            banded("GCSL", "数量", "数量"),
            banded("QDZHDJ", "综合单价", "单价"),
            banded("ZGJ", "暂估价", "材料暂估价"),
            banded("HJ", "合价（元）", "合价"),
            banded("QDRGF", "单价人工费", "人工费单价"),
            banded("QDCLF", "单价材料费", "材料费单价"),
            banded("QDJXF", "单价机械费", "机械费单价"),
            banded("QDGLF", "单价管理费", "管理费单价"),
            banded("QDLR", "单价利润", "利润单价"),
            banded("ZHGR", "综合工日", "", "h"),
            banded("FXFDJ", "", "风险费单价"),
            banded("ZCFDJ", "", "主材费单价"),
            banded("SBF", "", "设备单价")};
}

// The page statements as the loaders set them. XH of the fee summary is a
// number text ("1", "2.1", "10"): %1 orders it by its number first.
const char* const kPageSql[] = {
    "SELECT * FROM ZT_ZYFYB WHERE ZYID=:ZYID ORDER BY %1",
    "SELECT * FROM ZT_FBFXQD WHERE ZYID=:ZYID AND SJLB in (1,2) ORDER BY SXH",
    "SELECT * FROM ZT_FBFXQD WHERE ZYID=:ZYID AND SJLB in (4) ORDER BY SXH",
    "SELECT * FROM ZT_ZYFYMXB WHERE ZYID=:ZYID AND FYLB=21 ORDER BY  SXH",
    "SELECT * FROM ZT_ZYFYMXB WHERE ZYID=:ZYID AND FYLB=37 ORDER BY  SXH",
    "SELECT * FROM ZT_ZYFYMXB WHERE ZYID=:ZYID AND FYLB=31 ORDER BY  SXH",
    // The text "1" of the page's filter is a string literal here: in SQLite
    // double quotes name a column first.
    "SELECT * FROM ZT_CJHZB WHERE ZYID=:ZYID AND BZ1='1' ORDER BY  SXH",
    "SELECT * FROM ZT_ZYFYMXB WHERE ZYID=:ZYID AND FYLB=322 ORDER BY  SXH",
    "SELECT * FROM ZT_ZYFYMXB WHERE ZYID=:ZYID AND FYLB in (331,332,333) ORDER BY  SXH",
    "SELECT * FROM ZT_ZYFYMXB WHERE ZYID=:ZYID AND FYLB=34 ORDER BY  SXH",
    "SELECT * FROM ZT_CJHZB WHERE ZYID=:ZYID AND BZ1=3 ORDER BY  SXH",
    "SELECT * FROM ZT_CJHZB WHERE ZYID=:ZYID AND BZ1=2 ORDER BY  SXH",
};

// Index 0 holds the norms below a bill item (SJLB=3), index 1 those below a measure item (SJLB=5);
// loadDetails picks between them. Both find their parent through FGUID.
const QString kNormSql[] = {QStringLiteral("SELECT * FROM ZT_FBFXQD WHERE FGUID=:GUID AND SJLB=3 ORDER BY SXH"),
                            QStringLiteral("SELECT * FROM ZT_FBFXQD WHERE FGUID=:GUID AND SJLB=5 ORDER BY SXH")};
// HLID is not among the selected fields, so deleteContentRow has to name a row by its GUID after a
// plain page load. XH and GUID have no column in the grid but are read from the row by field name.
const QString kContentSql =
    QStringLiteral("SELECT GUID, FGUID, XH, CJBH, HL FROM ZT_HLB WHERE FGUID=:GUID ORDER BY XH");

// What the row commands of a fee-detail or resource page write.
TRowPage rowPage(int page)
{
    // The table goes without the ZT_ prefix, as the commands write there. The values have to
    // satisfy the filter: a row created with FYLB=21 is found again by FYLB=21, whereas one
    // without it would be missing once the page is reopened.
    const auto fee = [](const char* table, const char* filter, const char* values) {
        TRowPage rp;
        rp.table = QString::fromLatin1(table);
        rp.filter = QString::fromLatin1(filter);
        rp.values = QString::fromLatin1(values);
        return rp;
    };
    TRowPage rp;
    switch (page) {
    case TZyxxPages::pgZJCS: return fee("ZYFYMXB", "FYLB=21", "FYLB=21,DJ=1");
    case TZyxxPages::pgZLJE: return fee("ZYFYMXB", "FYLB=31", "FYLB=31");
    // Material estimates as the exchange-standard import writes them; XH is
    // their 编号, so the order number the commands keep is SXH.
    case TZyxxPages::pgCLZG:
        rp = fee("CJHZB", "BZ1=1", "BZ1=1,ZGBJ=1,JGBJ=0,ZYCL=0,PSCL=0");
        // Without this the row commands would renumber XH, which on this page holds the material's
        // own number.
        rp.order = QStringLiteral("SXH");
        return rp;
    case TZyxxPages::pgZYZG: return fee("ZYFYMXB", "FYLB=322", "FYLB=322");
    case TZyxxPages::pgJRG:
        // The rows spread over three FYLB kinds, so no fixed value list can be given; the DayWork
        // kind tells the commands to treat them separately.
        rp = fee("ZYFYMXB", "FYLB in (331,332,333)", "");
        rp.kind = TRowPage::DayWork;
        return rp;
    // A new service-fee row gets its rate only through add.
    case TZyxxPages::pgFWF:
        rp = fee("ZYFYMXB", "FYLB=34", "FYLB=34,DJ=1");
        // Add uses values and so sets DJ=1 as well; insert uses this shorter list and leaves DJ
        // unset.
        rp.insertValues = QStringLiteral("FYLB=34");
        return rp;
    case TZyxxPages::pgRCJ: return fee("CJHZB", "ZYCL=1", "ZYCL=1,CJLB=4");
    case TZyxxPages::pgFBFX:
        // The filter keeps headings (SJLB 1) and items (SJLB 2) together, but a new row starts as
        // an item. Only items can own norms and contents, see loadDetails.
        rp = fee("FBFXQD", "SJLB in (1,2)", "SJLB=2");
        rp.kind = TRowPage::Bill;
        return rp;
    case TZyxxPages::pgDJCS:
        rp = fee("FBFXQD", "SJLB in (4)", "SJLB=4");
        rp.kind = TRowPage::Measure;
        return rp;
    // The summary, other-items and last page end here with a TRowPage that names no table.
    default: return rp;
    }
}

} // namespace

// The grids are created first and the rules attached afterwards, since the rules capture the grid
// pointers and look up column positions. The models are children of this object and are destroyed
// with it.
TZyxxPages::TZyxxPages(std::function<TDM&()> dataModule, QObject* parent)
    : QObject(parent), m_dataModule(std::move(dataModule))
{
    // Makes one model. Its name is also the key under which the data module's query is found, both
    // here before a post and in reload, so a renamed grid loses that link without any error.
    auto grid = [this](const char* name, QVector<TGridColumn> columns, bool editable) {
        auto* m = new TPageModel(QString::fromLatin1(name), std::move(columns), this);
        m->setEditable(editable);
        const QString queryName = m->name();
        // The query is looked up at each post and not once at construction. Where the data module
        // has no query of that name, the row is posted without this step.
        m->setBeforePost([this, queryName](QVariantMap& row) {
            if (sqlite::Query* q = dm().query(queryName))
                q->beforePost(row);
        });
        return m;
    };
    // The edit rule below refuses columns 0 to 4 by position, which leaves the rate JFXS and the
    // amount JE open. A column added in front of them would shift that border.
    grid_xx = grid("qry_zy_xx",
                   {col("XH", "序号", "r"), col("FYBM", "费用代码", "r"), col("FYMC", "名称", "r"),
                    col("JFJS", "取费基数", "r"), col("JSJSJE", "计算基数金额", "", 2), col("JFXS", "费率（%）", "", 4),
                    col("JE", "金额（元）", "", 2), col("FYLB", "费用类别", "h"), col("CLZGJ", "材料暂估价", "n"),
                    col("BJBZ", "类别", "h"), col("ZYID", "专业ID", "h")},
                   true);
    grid_fbfx = grid("qry_zy_fbfx", billColumns(), false);
    grid_fbfxh = grid("qry_zy_fbfxh", normColumns(), false);
    grid_fbfxm = grid("qry_zy_fbfxm", contentColumns(), false);
    grid_djcs = grid("qry_zy_djcs", measureColumns(), false);
    grid_djcsh = grid("qry_zy_djcsh", normColumns(), false);
    grid_djcsm = grid("qry_zy_djcsm", contentColumns(), false);
    grid_zjcs = grid("qry_zy_zjcs",
                     {col("XH", "编号"), col("MC", "名称"), col("DW", "单位"), col("JS", "取费基数"),
                      col("SL", "计算基数金额", "", 2), col("DJ", "费率", "", 4), col("JE", "金额", "", 2),
                      col("LB", "类别")},
                     false);
    grid_qtxm = grid("qry_zy_qtxm",
                     {col("XH", "序号", "r"), col("MC", "名称"), col("FYBM", "费用类型"), col("JE", "金额（元）", "", 2),
                      col("BJRHJBZ", "不计入合价标志", "c"), col("BZ", "备注"), col("FYLB", "费用类别", "h")},
                     true);
    grid_zlje = grid("qry_zy_zlje",
                     {col("XH", "序号", "r"), col("MC", "项目名称"), col("DW", "计量单位"), col("JE", "暂定金额（元）", "n"),
                      col("BZ", "备注"), col("ZYID", "单位工程ID", "h")},
                     true);
    grid_clzg = grid("qry_zy_clzg",
                     {col("XH", "编号", "r"), col("CJBH", "材料编码"), col("CJMC", "材料名称"), col("GG", "规格型号"),
                      col("DW", "计量单位"), col("HL", "数量", "", 6), col("SCJ", "单价", "", 2), col("HJ", "合价", "", 2),
                      col("CD", "产地"), col("CJ", "厂家"), col("PP", "品牌"), col("ZLDJ", "质量等级"),
                      col("GLRCJBH", "关联材料编号"), col("BZ", "备注")},
                     true);
    // JE has to stay at index 3: the edit rule and the posted handler both recognise the amount by
    // that number, and the unit's stored total depends on it.
    grid_zyzg = grid("qry_zy_zygczg",
                     {col("XH", "序号", "r"), col("MC", "工程名称"), col("NR", "工程内容"), col("JE", "金额（元）", "n"),
                      col("BZ", "备注", "h"), col("ZYID", "单位工程ID", "h")},
                     true);
    grid_jrg = grid("qry_zy_jrg",
                    {col("FYBM", "编号", "r"), col("MC", "名称"), col("DW", "单位"), col("SL", "暂定数量", "n"),
                     col("DJ", "综合单价", "n"), col("JE", "合价", "n"), col("BZ", "备注"), col("ZYID", "单位工程ID", "h"),
                     col("FYLB", "费用类别", "h"), col("FYBM", "费用编码", "h"), col("BJBZ", "锁定标记", "h")},
                    true);
    grid_fwf = grid("qry_zy_fwf",
                    {col("XH", "序号", "r"), col("MC", "项目名称"), col("NR", "服务内容"),
                     col("SL", "计算基数金额（元）", "", 2), col("DJ", "费率", "", 4), col("JE", "金额（元）", "", 2),
                     col("BZ", "备注")},
                    true);
    grid_rcj = grid("qry_zy_rcj",
                    {col("XH", "序号", "r"), col("CJBH", "材料编码"), col("CJMC", "名称"), col("GG", "规格型号"),
                     col("DW", "单位"), col("HL", "数量", "r", 6), col("SCJ", "单价", "r", 6), col("HJ", "合价", "h"),
                     col("CJLB", "类别"), col("ZYCL", "主要材料标记", "c"), col("ZGBJ", "暂估材料标记", "c"),
                     col("CD", "产地"), col("CJ", "厂家"), col("BZ", "备注")},
                    true);
    grid_jgcl = grid("qry_zy_jgcl",
                     {col("CJBH", "编号"), col("CJMC", "名称"), col("GG", "规格型号"), col("DW", "单位"),
                      col("HL", "数量"), col("SCJ", "单价"), col("HJ", "合价"), col("JHFS", "交货方式"),
                      col("SDDD", "送达地点"), col("GLRCJBH", "关联人材机编号"), col("BZ", "备注")},
                     false);

    // The column positions are looked up once and captured by value, so the columns must not be
    // rearranged in the model later. Only the name and the feature text go through
    // nameDisplayText; other columns show their text as it is.
    for (TPageModel* m : {grid_fbfx, grid_djcs}) {
        const int name = m->columnOf(QStringLiteral("XMMC"));
        const int feature = m->columnOf(QStringLiteral("XMTZ"));
        m->setDisplayText([name, feature](int, int column, const QString& text) {
            return column == name || column == feature ? nameDisplayText(text) : text;
        });
    }

    // Editing rules: the leading columns of the summary always, of the
    // other items for the fixed kinds, of the other grids on locked rows.
    grid_xx->setEditRule([](int, int column) { return column <= 4; });
    // A rule returns true to refuse the edit. For a fixed kind such as FYLB 321 the number, name
    // and fee type (columns 0 to 2) are refused, while the amount in column 3 stays open.
    grid_qtxm->setEditRule([this](int row, int column) {
        if (column > 2)
            return false;
        const QVariant fylb = grid_qtxm->value(row, QStringLiteral("FYLB"));
        // A row without a kind counts as the user's own and stays editable. Text that is no number
        // becomes 1 below, which is outside the fixed kinds and therefore has the same effect.
        if (fylb.isNull())
            return false;
        const int kind = intDef(fylb, 1);
        return (kind >= 31 && kind <= 35) || kind == 321 || kind == 322;
    });
    // Makes the rule for a grid whose listed columns are closed on locked rows. The lock is read
    // again on each call, so it follows the row's current data. The rule also has side effects on
    // the two flags below, so it is more than a plain query.
    auto lockedColumns = [this](TPageModel* m, QList<int> refused, bool clearBlob = true) {
        m->setEditRule([this, m, refused, clearBlob](int row, int column) {
            if (clearBlob)
                FBlobReadOnly = false;
            // Marks an edit of the amount as begun, which allows zyzgFooterGetText to store the
            // total. It is set before the lock is tested; column 3 is not in the refused list, so
            // the amount can be edited on locked rows too.
            if (m == grid_zyzg && column == 3)
                FInitCell_ZGJ = 1;
            return rowLocked(*m, row) && refused.contains(column);
        });
    };
    // The numbers are positions in the column lists above. Here they close XH, MC and DW, while
    // amount and remark stay open on a locked row. In the service-fee grid {0, 1, 4} closes XH, MC
    // and the rate DJ, but not the service text between them.
    lockedColumns(grid_zlje, {0, 1, 2});
    lockedColumns(grid_clzg, {0, 1, 2, 3});
    lockedColumns(grid_zyzg, {0, 1, 2});
    lockedColumns(grid_jrg, {0, 1, 2, 3});
    lockedColumns(grid_fwf, {0, 1, 4});
    lockedColumns(grid_rcj, {0, 1, 2, 3, 4});

    // The unit's specialty-estimate total follows every edit of the amount,
    // 0 included.
    grid_zyzg->setPosted([this](int, int column) {
        // The sum is taken again over the whole grid, so the stored total does not depend on the
        // footer being painted. Clearing the flag afterwards keeps zyzgFooterGetText from writing
        // the total a second time. An edit of another column only clears the flag.
        if (column == 3)
            writeZyzgTotal(zyzgFooterSum());
        FInitCell_ZGJ = 0;
    });
}

// Returns null for a page outside the range, which the row commands and exportExcel test for. The
// array's order is the page number and has to agree with kPageSql, the loader table and both name
// lists below.
TPageModel* TZyxxPages::pageGrid(int page) const
{
    TPageModel* grids[] = {grid_xx,   grid_fbfx, grid_djcs, grid_zjcs, grid_qtxm, grid_zlje,
                           grid_clzg, grid_zyzg, grid_jrg,  grid_fwf,  grid_rcj,  grid_jgcl};
    return page >= 0 && page < kPageCount ? grids[page] : nullptr;
}

// In page order; the number in a caption is one more than the page index, so "1." belongs to page
// 0.
QStringList TZyxxPages::pageCaptions()
{
    return {QStringLiteral("1.单位工程信息汇总"), QStringLiteral("2.分部分项工程量清单"), QStringLiteral("3.技术措施项"),
            QStringLiteral("4.组织措施项"), QStringLiteral("5.其他项目清单"), QStringLiteral("6.暂列金额"),
            QStringLiteral("7.材料暂估"), QStringLiteral("8.专业工程暂估"), QStringLiteral("9.计日工"),
            QStringLiteral("10.总承包服务费"), QStringLiteral("11.人材机[主要材料]汇总"), QStringLiteral("12.甲供材料")};
}

QStringList TZyxxPages::pageSheetNames()
{
    return {QStringLiteral("ts_zy_xx"),   QStringLiteral("ts_zy_fbfx"), QStringLiteral("ts_zy_djcs"),
            QStringLiteral("ts_zy_zjcs"), QStringLiteral("ts_zy_qtxm"), QStringLiteral("ts_zy_zlje"),
            QStringLiteral("ts_zy_clzg"), QStringLiteral("ts_zy_zyzg"), QStringLiteral("ts_zy_jrg"),
            QStringLiteral("ts_zy_zcbfwf"), QStringLiteral("ts_zy_rcjhz"), QStringLiteral("ts_zy_jgcl")};
}

// Binds the unit without loading anything. Both ids are parsed before either is stored, so an
// empty or malformed id such as "12a" leaves the earlier binding complete and never mixes the
// project of one with the unit of another.
bool TZyxxPages::SetZYXX(const QString& AXMID, const QString& AZYID)
{
    bool ok = false;
    const int xmid = AXMID.toInt(&ok);
    if (!ok) {
        say(QStringLiteral("单项工程ID错误！"));
        return false;
    }
    const int zyid = AZYID.toInt(&ok);
    if (!ok) {
        say(QStringLiteral("单位工程ID错误！"));
        return false;
    }
    FXMID = xmid;
    FZYID = zyid;
    FZyxx_DELB = zdeNull;
    return true;
}

// Opens a page's grid and announces it. If the open throws, neither the query's statement nor the
// signal follows, so listeners hear of a page only after its new rows are in place.
void TZyxxPages::reload(TPageModel* grid, const QString& sql, const QVariantMap& params)
{
    grid->open(dm().conSDB, sql, params);
    if (sqlite::Query* q = dm().query(grid->name()))
        q->setSQL(sql);   // the data module's query names the statement shown
    // Finds the page number by comparing pointers. The detail grids are not page grids, so they
    // would get no signal here; loadDetails opens them directly.
    for (int p = 0; p < kPageCount; ++p)
        if (pageGrid(p) == grid)
            Q_EMIT pageReloaded(p);
}

// Reads the unit named by its arguments, not the bound one, and keeps its name in zymc on the way.
void TZyxxPages::showDWGCXX(const QString& AXMID, const QString& AZYID)
{
    try {
        sqlite::Query& q = dm().qry_ggcx;
        q.close();
        q.clearSQL();
        q.setSQL(QStringLiteral("SELECT XH,ZYMC,ZYDM FROM ZT_ZYXX WHERE XMID=:XMID AND ZYID=:ZYID"));
        q.open(QVariantMap{{QStringLiteral("XMID"), AXMID}, {QStringLiteral("ZYID"), AZYID}});
        // The project and unit ids have to match exactly one row together. A unit asked for under
        // another project gives 0 records, and the method leaves with the message before the
        // summary grid is touched, so that still shows its former rows.
        if (q.recordCount() != 1) {
            say(QStringLiteral("读取数据出错，标段信息有误！_") + AXMID + QLatin1Char('_') + AZYID);
            return;
        }
        // Has to be read before the query is closed, because the field belongs to the open record.
        zymc = q.fieldByName(QStringLiteral("ZYMC")).toString();
        q.close();
        reload(grid_xx, QString::fromLatin1(kPageSql[pgXX]).arg(sqlite::codeOrder(QStringLiteral("XH"))),
               {{QStringLiteral("ZYID"), AZYID}});
    } catch (const std::exception&) {
        say(QStringLiteral("读取数据异常！"));
    }
}

// Fills the norm and content grids for one row of the bill (true) or measure page (false). Both
// are keyed by the row's GUID, which the children carry as FGUID.
void TZyxxPages::loadDetails(bool bill, int row)
{
    TPageModel* first = bill ? grid_fbfx : grid_djcs;
    TPageModel* norms = bill ? grid_fbfxh : grid_djcsh;
    TPageModel* contents = bill ? grid_fbfxm : grid_djcsm;
    const int item = bill ? 2 : 4;
    // The range is tested before the row is read, so an empty page or a row of -1 is fine. A
    // heading with SJLB 1 on the bill page fails the test for 2, and both detail grids are closed
    // so that they do not keep the children of the row focused before. A missing SJLB becomes -1
    // and ends the same way.
    if (row < 0 || row >= first->rowCount() || intDef(first->value(row, QStringLiteral("SJLB")), -1) != item) {
        norms->close();
        contents->close();
        return;
    }
    const QVariantMap guid{{QStringLiteral("GUID"), first->value(row, QStringLiteral("GUID"))}};
    norms->open(dm().conSDB, kNormSql[bill ? 0 : 1], guid);
    contents->open(dm().conSDB, kContentSql, guid);
}

void TZyxxPages::showFBFX(const QString&, const QString& AZYID)
{
    try {
        reload(grid_fbfx, QString::fromLatin1(kPageSql[pgFBFX]), {{QStringLiteral("ZYID"), AZYID}});
        // Shows the details of the first row at once, without waiting for a focus change. On an
        // empty page loadDetails closes both detail grids instead.
        loadDetails(true, 0);
    } catch (const std::exception&) {
        say(QStringLiteral("读取数据异常！"));
    }
}

void TZyxxPages::showDJCS(const QString&, const QString& AZYID)
{
    try {
        reload(grid_djcs, QString::fromLatin1(kPageSql[pgDJCS]), {{QStringLiteral("ZYID"), AZYID}});
        loadDetails(false, 0);
    } catch (const std::exception&) {
        say(QStringLiteral("读取数据异常！"));
    }
}

// Gives the code columns of three pages their readable texts; for other pages it does nothing. The
// loaders call it before the rows are read, so the codes already have their texts when the rows
// appear.
void TZyxxPages::fillLookups(int page)
{
    // The value lists of the data module, as code -> text.
    auto list = [this](sqlite::Query& q, const char* code) {
        QMap<QString, QString> map;
        // Closing first makes open() run the statement again, so entries changed since the last
        // visit are picked up. If a code occurs twice, the later row's text replaces the earlier
        // one in the map.
        q.close();
        q.open();
        for (int r = 0; r < q.recordCount(); ++r)
            map.insert(q.value(r, QString::fromLatin1(code)).toString(), q.value(r, QStringLiteral("mc")).toString());
        return map;
    };
    if (page == pgZJCS)
        grid_zjcs->setLookup(grid_zjcs->columnOf(QStringLiteral("LB")), list(dm().qry_zy_zzcslb, "lb"));
    else if (page == pgQTXM)
        grid_qtxm->setLookup(grid_qtxm->columnOf(QStringLiteral("FYBM")), list(dm().qry_zy_qtxmfylx, "lb"));
    else if (page == pgRCJ)
        grid_rcj->setLookup(grid_rcj->columnOf(QStringLiteral("CJLB")), list(dm().qry_zy_rcjlb, "lb"));
}

// One loader per use. The page constant serves as index for the lookups, the model and the
// statement alike, so a page added here needs its entry in kPageSql and pageGrid. A failure in the
// lookups also skips the reload, and the grid keeps its rows.
#define ZY_PAGE_LOADER(routine, page)                                                                \
    void TZyxxPages::routine(const QString&, const QString&)                                         \
    {                                                                                                \
        try {                                                                                        \
            fillLookups(page);                                                                       \
            reload(pageGrid(page), QString::fromLatin1(kPageSql[page]), {{QStringLiteral("ZYID"), FZYID}}); \
        } catch (const std::exception&) {                                                            \
            say(QStringLiteral("读取数据异常！"));                                                   \
        }                                                                                            \
    }

// Pages 3 to 11 read the bound unit project, whatever their arguments say.
ZY_PAGE_LOADER(showZJCS, pgZJCS)
ZY_PAGE_LOADER(showQTXM, pgQTXM)
ZY_PAGE_LOADER(showZLJE, pgZLJE)
ZY_PAGE_LOADER(showCLZG, pgCLZG)
ZY_PAGE_LOADER(showZYZG, pgZYZG)
ZY_PAGE_LOADER(showJRG, pgJRG)
ZY_PAGE_LOADER(showFWF, pgFWF)
ZY_PAGE_LOADER(showRCJ, pgRCJ)
ZY_PAGE_LOADER(showJGCL, pgJGCL)
#undef ZY_PAGE_LOADER

void TZyxxPages::cxPageZYXXChange(int page)
{
    using Loader = void (TZyxxPages::*)(const QString&, const QString&);
    // Indexed by page, in the order of pageGrid. A page is read from the database again at each
    // change, with the bound ids passed as text; a page outside the range is ignored.
    static const Loader loaders[] = {&TZyxxPages::showDWGCXX, &TZyxxPages::showFBFX, &TZyxxPages::showDJCS,
                                     &TZyxxPages::showZJCS,   &TZyxxPages::showQTXM, &TZyxxPages::showZLJE,
                                     &TZyxxPages::showCLZG,   &TZyxxPages::showZYZG, &TZyxxPages::showJRG,
                                     &TZyxxPages::showFWF,    &TZyxxPages::showRCJ,  &TZyxxPages::showJGCL};
    if (page >= 0 && page < kPageCount)
        (this->*loaders[page])(QString::number(FXMID), QString::number(FZYID));
}

// Writes the default rows only; no grid is reloaded here. The called function reports through its
// text, where an empty one means success. The cost:: qualifier is needed because this method's own
// name hides the free function.
bool TZyxxPages::InsertDWGCXXHZMRX(const QString& AXmid, const QString& AZyid, const QString& templateCode)
{
    const QString message = cost::InsertDWGCXXHZMRX(dm().conSDB, templateCode, AXmid, AZyid);
    if (message.isEmpty())
        return true;
    say(message);
    return false;
}

void TZyxxPages::fbfxFocusedRecordChanged(int row)
{
    loadDetails(true, row);
}

void TZyxxPages::djcsFocusedRecordChanged(int row)
{
    loadDetails(false, row);
}

// Without the cost:: qualifier the call would find this method itself and recurse without end; the
// same holds for rowLocked below.
QString TZyxxPages::nameDisplayText(const QString& text)
{
    return cost::nameDisplayText(text);
}

bool TZyxxPages::rowLocked(const TPageModel& grid, int row)
{
    return cost::rowLocked(grid, row);
}

// Decides for the measure grid whether a cell refuses editing. Name and feature text are not
// refused on a locked row; FBlobReadOnly is set for them instead, so their text can be opened but
// is marked read-only.
bool TZyxxPages::djcsEditingRefused(int row, int column)
{
    // Cleared before the lock is tested, otherwise a free row would inherit the flag from a locked
    // one visited earlier.
    FBlobReadOnly = false;
    if (!rowLocked(*grid_djcs, row))
        return false;
    const int name = grid_djcs->columnOf(QStringLiteral("XMMC"));
    const int feature = grid_djcs->columnOf(QStringLiteral("XMTZ"));
    if (column == name || column == feature)
        FBlobReadOnly = true;
    return column == 0 || column == 1 || column == 4 || column == 5;
}

// Names a day-work group by its fee kind. Only 331 needs the database, because its caption depends
// on the unit's DEMC; the other kinds return before that. A null or unknown kind gives an empty
// caption, and a unit without DEMC gets the plain one.
QString TZyxxPages::jrgGroupCaption(const QVariant& fylb)
{
    const int kind = intDef(fylb, 0);
    if (kind == 332)
        return QStringLiteral("二、材料");
    if (kind == 333)
        return QStringLiteral("三、机械");
    if (kind != 331)
        return {};
    const QVariant demc = dm().conSDB.scalar(QStringLiteral("select DEMC from ZT_ZYXX where ZYID=?"), {FZYID});
    if (demc.toString().contains(QStringLiteral("2008")))
        return QStringLiteral("一、人工--(08定额计日工企业管理费和利润=人工费*38%)");
    return QStringLiteral("一、人工");
}

double TZyxxPages::jrgFooterSum() const
{
    double sum = 0;
    for (int r = 0; r < grid_jrg->rowCount(); ++r)
        sum += grid_jrg->value(r, QStringLiteral("JE")).toDouble();
    return sum;
}

// Sums one group of the day-work grid. With amounts 100 and 200 under 331 and 50 under 332, group
// 331 gives 300 while jrgFooterSum gives 350. An empty amount counts as 0.
double TZyxxPages::jrgGroupSum(int fylb) const
{
    double sum = 0;
    for (int r = 0; r < grid_jrg->rowCount(); ++r)
        if (intDef(grid_jrg->value(r, QStringLiteral("FYLB")), 0) == fylb)
            sum += grid_jrg->value(r, QStringLiteral("JE")).toDouble();
    return sum;
}

double TZyxxPages::zyzgFooterSum() const
{
    // The result is stored as the unit's total, so rows not yet fetched have to be loaded first or
    // the total would come out too small.
    grid_zyzg->fetchAll();
    double sum = 0;
    for (int r = 0; r < grid_zyzg->rowCount(); ++r)
        sum += grid_zyzg->value(r, QStringLiteral("JE")).toDouble();
    return sum;
}

// Stores the footer's total only while an edit of the amount is pending. A footer that is merely
// painted again finds the flag at 0 and writes nothing. The text itself is not changed.
void TZyxxPages::zyzgFooterGetText(QString& text)
{
    if (!text.isEmpty() && FInitCell_ZGJ == 1)
        writeZyzgTotal(text.toDouble());
    FInitCell_ZGJ = 0;
}

// Stores the total twice, on the unit and in its fee summary line marked ZYGCZGJ. One transaction
// covers both, so the two cannot drift apart when the second update fails. Exceptions are left to
// the caller.
void TZyxxPages::writeZyzgTotal(double total)
{
    sqlite::Connection& db = dm().conSDB;
    sqlite::Transaction tx(db);
    db.execute(QStringLiteral("update zyxx set ZYZGJHJ=:ZYZGJHJ where zyid=:zyid"),
               QVariantMap{{QStringLiteral("ZYZGJHJ"), total}, {QStringLiteral("zyid"), FZYID}});
    db.execute(QStringLiteral("update zyfyb set JE=:JE where zyid=:zyid and BZ='ZYGCZGJ'"),
               QVariantMap{{QStringLiteral("JE"), total}, {QStringLiteral("zyid"), FZYID}});
    tx.commit();
}

// ---- Excel import and export ------------------------------------------------

QString TZyxxPages::unprefixedSelect(int page) const
{
    // XH holds the rows' number texts: "2" comes before "10".
    const QString byNumber = QStringLiteral(" ORDER BY ") + sqlite::codeOrder(QStringLiteral("XH"));
    // The conditions mostly repeat those of the page loaders. The resource page differs: it
    // selects by ZYCL=1, the mark that rowPage gives a new row, and not by the loader's BZ1. Pages
    // without a case get an empty statement.
    switch (page) {
    case pgFBFX: return QStringLiteral("SELECT * FROM FBFXQD WHERE ZYID=:ZYID AND SJLB in (1, 2)") + byNumber;
    case pgDJCS: return QStringLiteral("SELECT * FROM FBFXQD WHERE ZYID=:ZYID AND SJLB in (4)") + byNumber;
    case pgZLJE: return QStringLiteral("SELECT * FROM ZYFYMXB WHERE ZYID= :ZYID AND FYLB =31") + byNumber;
    // The page shows the material estimates of the resource table (kind "1"),
    // in the loader's order; its commands keep that order in SXH.
    case pgCLZG: return QStringLiteral("SELECT * FROM CJHZB WHERE ZYID=:ZYID AND BZ1='1' ORDER BY SXH");
    case pgZYZG: return QStringLiteral("SELECT * FROM ZYFYMXB WHERE ZYID= :ZYID AND FYLB =322") + byNumber;
    case pgRCJ: return QStringLiteral("SELECT * FROM CJHZB WHERE ZYID= :ZYID AND ZYCL =1") + byNumber;
    case pgZJCS: return QStringLiteral("SELECT * FROM ZYFYMXB WHERE ZYID=:ZYID AND FYLB=21") + byNumber;
    case pgJRG: return QStringLiteral("SELECT * FROM ZYFYMXB WHERE ZYID=:ZYID AND FYLB in (331,332,333)") + byNumber;
    case pgFWF: return QStringLiteral("SELECT * FROM ZYFYMXB WHERE ZYID=:ZYID AND FYLB=34") + byNumber;
    default: return {};
    }
}

// Needs a page that unprefixedSelect knows. It catches nothing itself, so importExcelFile wraps it
// in a handler of its own.
void TZyxxPages::reopenUnprefixed(int page)
{
    reload(pageGrid(page), unprefixedSelect(page), {{QStringLiteral("ZYID"), FZYID}});
}

void TZyxxPages::importExcel(int page)
{
    // Workbooks first; any file may still be tried (the office reads more).
    const QString file = platform::Prompter::instance().chooseOpenFile(
        QStringLiteral("选择导入的Excel文件"), QString(),
        QStringLiteral("Excel文件(*.xlsx;*.xls;*.et)|*.xlsx;*.xls;*.et|所有文件(*.*)|*"));
    if (!file.isEmpty())
        importExcelFile(page, file);
}

// Maps the page to its import kind and leaves silently for pages that have none. The view is
// locked only around the import step; the page is reopened afterwards, with the view free again.
void TZyxxPages::importExcelFile(int page, const QString& fileName)
{
    TDRType kind;
    switch (page) {
    case pgFBFX: kind = dr_FBFX; break;
    case pgDJCS: kind = dr_DJCS; break;
    case pgZLJE: kind = dr_ZLJE; break;
    case pgCLZG: kind = dr_CLZG; break;
    case pgZYZG: kind = dr_ZYGCZG; break;
    case pgRCJ: kind = dr_RCJHZ; break;
    default: return;
    }
    if (!QFileInfo(fileName).isFile()) {
        say(QStringLiteral("文件不存在，无法导入！"));
        return;
    }
    try {
        if (lockView)
            lockView(page, true);
        // Releases the view at the end of the try block, also when the import throws. It is
        // created after the lock has succeeded, so a failed lock is not followed by an unlock.
        struct Unlock {
            const std::function<void(int, bool)>& f;
            int page;
            ~Unlock() { if (f) f(page, false); }
        } unlock{lockView, page};
        if (showExcelImport)
            showExcelImport(kind, FZYID, fileName, pageGrid(page));
    } catch (const std::exception&) {
        say(QStringLiteral("导入文件异常！"));
        return;
    }
    // Reached whenever the import step did not throw, even if nothing was imported or no import
    // handler is set. A failure above has already returned, so the message appears once.
    try {
        reopenUnprefixed(page);
    } catch (const std::exception&) {
        say(QStringLiteral("导入文件异常！"));
    }
}

// Describes a grid to the import by its captions, not its bands, in declared order and with hidden
// columns included and marked. A null grid gives an empty description.
TImportGrid TZyxxPages::importGrid(const TPageModel* grid) const
{
    TImportGrid out;
    if (!grid)
        return out;
    out.banded = grid == grid_fbfx || grid == grid_djcs;
    for (const TGridColumn& c : grid->columns())
        out.columns.push_back({c.caption, c.hidden});
    return out;
}

void TZyxxPages::exportExcel(int page)
{
    TPageModel* grid = pageGrid(page);
    if (!grid)
        return;
    // Loads the remaining rows first, since the export reads the model and would otherwise write
    // only those fetched so far.
    grid->fetchAll();
    // The grid as shown: its hidden columns stay out of the file.
    QVector<bool> hidden;
    for (const TGridColumn& c : grid->columns())
        hidden << c.hidden;
    struct Shown : QSortFilterProxyModel {
        QVector<bool> hidden;
        bool filterAcceptsColumn(int column, const QModelIndex&) const override { return !hidden.value(column); }
    } visible;
    // Set before the source model is attached, so that the first column mapping already leaves the
    // hidden columns out.
    visible.hidden = hidden;
    visible.setSourceModel(grid);
    kzj::ExportGridToXls(&visible, QString());
}

// ---- Row commands -----------------------------------------------------------

namespace {

// Runs a command's statements in one transaction, its message on failure.
template <typename F>
bool inTransaction(sqlite::Connection& db, const char* failure, F&& body)
{
    // An exception skips the commit, and the transaction object is gone before the handler runs,
    // so the message box does not hold a transaction open while it waits for the user. The return
    // value tells callers whether the data was changed.
    try {
        sqlite::Transaction tx(db);
        body();
        tx.commit();
        return true;
    } catch (const std::exception&) {
        say(QString::fromUtf8(failure));
        return false;
    }
}

} // namespace

// Dereferences the page's grid, so callers have to make sure that pageGrid is not null. The
// callback lets a command show its result by reopening the page from the tables it wrote.
TRowContext TZyxxPages::rowContext(int page)
{
    TPageModel* grid = pageGrid(page);
    return TRowContext{dm(), *grid, rowPage(page), FZYID, [this, page] { reopenUnprefixed(page); }};
}

// As with the three commands below, an unknown page gives -1 before a context is built. Otherwise
// the free function of the same name does the work, and its result is passed on unchanged.
int TZyxxPages::addRow(int page, int focused)
{
    return pageGrid(page) ? cost::addRow(rowContext(page), focused) : -1;
}

int TZyxxPages::insertRow(int page, int focused)
{
    return pageGrid(page) ? cost::insertRow(rowContext(page), focused) : -1;
}

int TZyxxPages::deleteRow(int page, int focused)
{
    return pageGrid(page) ? cost::deleteRow(rowContext(page), focused) : -1;
}

int TZyxxPages::deleteAllRows(int page)
{
    return pageGrid(page) ? cost::deleteAllRows(rowContext(page)) : -1;
}

// Adds a content row to the focused item and returns its grid row, or -1. XH counts from 1 and
// grid rows from 0. With 5 rows and focus on row 2, insert uses XH 3 and returns 2, while add uses
// XH 6 and returns 5. An insert without a valid focus appends as well.
int TZyxxPages::addContentRow(int page, int parentRow, int focused, bool insert)
{
    const bool bill = page == pgFBFX;
    TPageModel* parent = bill ? grid_fbfx : grid_djcs;
    TPageModel* contents = bill ? grid_fbfxm : grid_djcsm;
    if (parentRow < 0 || intDef(parent->value(parentRow, QStringLiteral("SJLB")), 0) != (bill ? 2 : 4)) {
        say(bill ? QStringLiteral("标题行数据不能添加人材机！") : QStringLiteral("只能对单价措施行数据添加人材机！"));
        return -1;
    }
    const QVariant zmid = parent->value(parentRow, QStringLiteral("ZMID"));
    const QVariant guid = parent->value(parentRow, QStringLiteral("GUID"));
    sqlite::Connection& db = dm().conSDB;
    // The row count supplies the next XH, so all rows have to be loaded before it is taken.
    contents->fetchAll();
    const int n = contents->rowCount();
    int position = n + 1;
    const bool ok = inTransaction(db, insert ? "插入数据异常！" : "增加数据异常！", [&] {
        if (insert && focused >= 0 && focused < n) {
            position = focused + 1;
            // Makes room before the new row exists. Done after the insert, the update would move
            // the new row along with the others.
            db.execute(QStringLiteral("UPDATE HLB SET XH=XH+1 WHERE ZMID=? AND XH>=?"), {zmid, position});
        }
        // The row carries both parent keys: ZMID, by which the grid is reopened below and its rows
        // are renumbered, and FGUID, by which kContentSql selects.
        db.execute(QStringLiteral("INSERT INTO HLB (GUID,ZMID,FGUID,XH) VALUES (?,?,?,?)"),
                   {velCommon::NewGuidStr(), zmid, guid, position});
    });
    // Runs after a failure too, so the grid shows what is really stored. This statement selects
    // all fields, including the HLID that deleteContentRow prefers.
    contents->open(db, QStringLiteral("SELECT * FROM HLB WHERE ZMID=:ZMID ORDER BY XH"), {{QStringLiteral("ZMID"), zmid}});
    return ok ? position - 1 : -1;
}

// Deletes the focused content row after a question and returns the row to focus next. The range is
// tested first, so nothing is asked when no row is focused.
int TZyxxPages::deleteContentRow(int page, int parentRow, int focused)
{
    const bool bill = page == pgFBFX;
    TPageModel* parent = bill ? grid_fbfx : grid_djcs;
    TPageModel* contents = bill ? grid_fbfxm : grid_djcsm;
    if (focused < 0 || focused >= contents->rowCount()
        || !platform::Prompter::instance().ask(QStringLiteral("您确定要删除当前行吗？"), kHint))
        return -1;
    // The keys and XH are copied before anything is deleted, since the reopen below replaces the
    // rows they come from.
    const QVariant zmid = parent->value(parentRow, QStringLiteral("ZMID"));
    const QVariant xh = contents->value(focused, QStringLiteral("XH"));
    const QVariant hlid = contents->value(focused, QStringLiteral("HLID"));
    const QVariant guid = contents->value(focused, QStringLiteral("GUID"));
    sqlite::Connection& db = dm().conSDB;
    const bool ok = inTransaction(db, "删除记录异常！", [&] {
        // The content grid of a loaded page shows no HLID; its GUID names the row then.
        if (!hlid.isNull())
            db.execute(QStringLiteral("DELETE FROM HLB WHERE HLID=?"), {hlid});
        else
            db.execute(QStringLiteral("DELETE FROM HLB WHERE ZMID=? AND GUID=?"), {zmid, guid});
        // Closes the gap so that XH keeps running from 1, which addContentRow relies on. After
        // deleting 3 of 5 rows' numbers 1 to 5, the former 4 and 5 become 3 and 4.
        db.execute(QStringLiteral("UPDATE HLB SET XH=XH-1 WHERE ZMID=? AND XH>?"), {zmid, xh});
    });
    contents->open(db, QStringLiteral("SELECT * FROM HLB WHERE ZMID=:ZMID ORDER BY XH"), {{QStringLiteral("ZMID"), zmid}});
    // The focus stays at the same position, where the next row has moved up. After deleting the
    // last of three rows (focus 2) it goes to 1; an empty grid or a failure gives -1.
    return ok && contents->rowCount() > 0 ? std::min(focused, contents->rowCount() - 1) : -1;
}

// Removes the contents of one parent row only, chosen by its ZMID. It returns -1 in each case, as
// no row is left to focus; after a failure the message has been shown and the reopened grid still
// lists the rows.
int TZyxxPages::deleteAllContentRows(int page, int parentRow)
{
    const bool bill = page == pgFBFX;
    TPageModel* parent = bill ? grid_fbfx : grid_djcs;
    TPageModel* contents = bill ? grid_fbfxm : grid_djcsm;
    if (parentRow < 0 || !platform::Prompter::instance().ask(QStringLiteral("您确定要删除所有行吗？"), kHint))
        return -1;
    const QVariant zmid = parent->value(parentRow, QStringLiteral("ZMID"));
    sqlite::Connection& db = dm().conSDB;
    inTransaction(db, "清空信息异常！", [&] { db.execute(QStringLiteral("DELETE FROM HLB WHERE ZMID=?"), {zmid}); });
    contents->open(db, QStringLiteral("SELECT * FROM HLB WHERE ZMID=:ZMID ORDER BY XH"), {{QStringLiteral("ZMID"), zmid}});
    return -1;
}

} // namespace cost
