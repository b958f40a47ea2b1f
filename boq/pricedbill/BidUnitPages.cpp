/*
 * Shows and edits one unit project of a bid on eleven grid pages, each a query over the rows of
 * that unit. SetZYXX has to bind the unit first, because the loaders, the row commands and the
 * day-work sums use the FXMID, FZYID and FZyxx_DELB it stores. A page change picks a loader, which
 * hands the statement from pageSql to reload; reload opens the page's grid and signals
 * pageReloaded. The bill and measure pages also fill a second grid with the contents of the
 * focused row. Row commands pair a page's grid with its rowPage description and get a callback
 * that loads the page again.
 */
#include "boq/pricedbill/BidUnitPages.h"

#include "boq/pricedbill/TDM.h"
#include "common/sqlite/ProjectSchema.h"
#include "common/velCommon.h"
#include "platform/Prompter.h"

#include <QSortFilterProxyModel>

namespace boq {

using cost::TGridColumn;
using cost::TPageModel;

namespace {

const QString kHint = QStringLiteral("提示");

void say(const QString& text)
{
    platform::Prompter::instance().message(text, kHint);
}

// A column: flags "h" hidden, "r" read-only, "a" an amount ("0.######").
TGridColumn col(const char* field, const char* caption, const char* flags = "")
{
    TGridColumn c;
    c.field = QString::fromLatin1(field);
    c.caption = QString::fromUtf8(caption);
    c.band = c.caption;
    // The letters are tested one by one, so they can be combined in any order, as in "ra".
    const QByteArray f(flags);
    c.hidden = f.contains('h');
    c.readOnly = f.contains('r');
    if (f.contains('a'))
        c.mask = cost::NumberMask::D6;
    return c;
}

QVector<TGridColumn> contentColumns(bool bill)
{
    // Both kinds have the same fields in the same order, so showFBFX can set the same lookups on
    // both grids; the flag changes captions alone. The blank at the end of one caption is part of
    // its text.
    return {col("XH", "序号"),   col("CJBH", bill ? "编号" : "编码"), col("CJMC", "名称"),
            col("GG", "规格"),   col("DW", "单位"),                   col("HL", "消耗量"),
            col("YSJ", "预算价"), col("SCJ", "市场价"),                col("CJLB", bill ? "材机类别 " : "材机类别"),
            col("PBLB", "配合比类别"), col("SPLB", bill ? "商品类别" : "配合比商品类别"),
            col("ZGBJ", "暂估价材料标识"), col("BZ", "备注")};
}

// XH holds number texts: "2" before "10".
QString byXh()
{
    return QStringLiteral(" ORDER BY ") + sqlite::codeOrder(QStringLiteral("XH"));
}

QString feeRows(const char* kinds)
{
    // The kinds become part of the statement text, so callers pass fixed number lists such as
    // "331,332,333"; the unit id stays a bound parameter.
    return QStringLiteral("SELECT * FROM ZYFYMXB WHERE ZYID=:ZYID AND FYLB in (%1)").arg(QLatin1String(kinds)) + byXh();
}

// The page statements; every page reads the rows of one unit.
QString pageSql(int page)
{
    switch (page) {
    case TBidZyxxPages::pgXX: return QStringLiteral("SELECT * FROM ZYFYB WHERE ZYID=:ZYID") + byXh();
    // FBFXQD serves two pages, split by SJLB: 1 and 2 appear here, 4 on the measure page. The
    // filters in rowPage have to match these conditions, or a command would work on rows the page
    // does not show.
    case TBidZyxxPages::pgFBFX: return QStringLiteral("SELECT * FROM FBFXQD WHERE ZYID=:ZYID AND SJLB in (1,2)") + byXh();
    case TBidZyxxPages::pgDJCS: return QStringLiteral("SELECT * FROM FBFXQD WHERE ZYID=:ZYID AND SJLB in (4)") + byXh();
    // Each row with the base of the fee row whose name ends with the row's
    // name; "%" and "_" in the name match only themselves.
    case TBidZyxxPages::pgZJCS:
        // The subquery picks one fee row, the lowest ID among the matches, so a detail row is
        // never doubled by the join; without a match the row stays and JFJS is null. The backslash
        // is escaped first, since doing it last would double the escapes just added for "%" and
        // "_". The name "10%" becomes the pattern "%10\%", which "A10%" matches and "A100" does
        // not.
        return QStringLiteral(
                   "SELECT m.*, z.JFJS AS JFJS FROM ZYFYMXB m LEFT JOIN ZYFYB z ON z.ID = (SELECT y.ID FROM ZYFYB y "
                   "WHERE y.ZYID=m.ZYID AND y.FYMC LIKE '%' || replace(replace(replace(m.MC,'\\','\\\\'),'%','\\%'),'_','\\_') "
                   "ESCAPE '\\' ORDER BY y.ID LIMIT 1) WHERE m.ZYID=:ZYID AND m.FYLB=21 ORDER BY ")
            + sqlite::codeOrder(QStringLiteral("m.XH"));
    case TBidZyxxPages::pgQTXM:
        // In SQL a null FYLB does not satisfy "not in" either, so such rows stay off the page
        // along with kinds 3, 4 and 5.
        return QStringLiteral("SELECT * FROM QTXMQD WHERE ZYID=:ZYID AND FYLB not in (3,4,5)") + byXh();
    case TBidZyxxPages::pgZLJE: return feeRows("31");
    case TBidZyxxPages::pgCLZG: return feeRows("321");
    case TBidZyxxPages::pgZYZG: return feeRows("322");
    case TBidZyxxPages::pgJRG: return feeRows("331,332,333");
    case TBidZyxxPages::pgFWF: return feeRows("34");
    case TBidZyxxPages::pgRCJ: return QStringLiteral("SELECT * FROM CJHZB WHERE ZYID=:ZYID AND ZYCL=1") + byXh();
    default: return {};
    }
}

const QString kContentSql = QStringLiteral("SELECT * FROM HLB WHERE ZMID=:ZMID ORDER BY XH");

// The rows the row commands of a page work on (those behind its shown buttons).
cost::TRowPage rowPage(int page)
{
    // Pages without a case below, such as pgXX, pgZJCS and pgQTXM, get this description back
    // unfilled, and hasCommands then refuses their row commands.
    cost::TRowPage rp;
    // Shared by the ZYFYMXB pages. The filter selects the page's rows; the values are
    // comma-separated column=value pairs that agree with that filter, so a row carrying them
    // belongs to the page.
    const auto fee = [&](const char* kinds, const char* values) {
        rp.table = QStringLiteral("ZYFYMXB");
        rp.filter = QStringLiteral("FYLB in (%1)").arg(QLatin1String(kinds));
        rp.values = QString::fromLatin1(values);
    };
    switch (page) {
    case TBidZyxxPages::pgFBFX:
        rp.table = QStringLiteral("FBFXQD");
        rp.filter = QStringLiteral("SJLB in (1,2)");
        // Of the two types on this page, 2 is the one named for the row commands; it lies within
        // the filter above.
        rp.values = QStringLiteral("SJLB=2");
        rp.kind = cost::TRowPage::Bill;
        break;
    case TBidZyxxPages::pgDJCS:
        rp.table = QStringLiteral("FBFXQD");
        rp.filter = QStringLiteral("SJLB in (4)");
        rp.values = QStringLiteral("SJLB=4");
        rp.kind = cost::TRowPage::Measure;
        break;
    case TBidZyxxPages::pgZLJE: fee("31", "FYLB=31"); break;
    case TBidZyxxPages::pgCLZG: fee("321", "FYLB=321"); break;
    case TBidZyxxPages::pgZYZG: fee("322", "FYLB=322"); break;
    case TBidZyxxPages::pgJRG:
        // The page mixes three FYLB kinds, so no fixed value is named here; the DayWork kind marks
        // the page instead.
        fee("331,332,333", "");
        rp.kind = cost::TRowPage::DayWork;
        break;
    case TBidZyxxPages::pgFWF: fee("34", "FYLB=34,DJ=1"); break;
    case TBidZyxxPages::pgRCJ:
        rp.table = QStringLiteral("CJHZB");
        rp.filter = QStringLiteral("ZYCL=1");
        rp.values = QStringLiteral("ZYCL=1,CJLB=4");
        break;
    default: break;
    }
    return rp;
}

bool readsAsInt(const QString& text, int* value)
{
    // Blanks around the number are accepted: " 12 " gives 12, while "12a" and an empty text fail.
    // On failure the target is overwritten with 0, so callers pass a local and store it after the
    // check.
    bool ok = false;
    *value = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

TBidZyxxPages::TBidZyxxPages(DataModule dm, QObject* parent) : QObject(parent), m_dm(std::move(dm))
{
    // The grids come first: the rules below look up columns in them and the day-work rows are
    // built on grid_jrg.
    makeGrids();
    setDisplayRules();
    setEditRules();
    setPostRules();
    jrgRows = new cost::TDayWorkRows(
        grid_jrg, [this](const QVariant& fylb) { return jrgGroupCaption(fylb); },
        [this](const QVariant& fylb) { return jrgGroupText(fylb); }, this);
}

// The pages' grids over their queries, with their columns.
void TBidZyxxPages::makeGrids()
{
    // The name is more than a label: reload uses it to find the data module's query, and inputMask
    // compares it. Renaming a grid therefore cuts both links. The editable flag covers the whole
    // grid; single cells are decided by the edit rules.
    const auto grid = [this](const char* name, QVector<TGridColumn> columns, bool editable) {
        auto* m = new TPageModel(QString::fromLatin1(name), std::move(columns), this);
        m->setEditable(editable);
        return m;
    };
    // XH to JFXS must stay columns 0 to 4, because the display rule and the edit rule use these
    // numbers. JE, column 5, is the first one the edit rule lets through.
    grid_xx = grid("qry_zy_xx",
                   {col("XH", "序号", "r"), col("FYBM", "编码", "r"), col("FYMC", "汇总内容", "r"),
                    col("JFJS", "计算基数", "r"), col("JFXS", "费率", "r"), col("JE", "金额（元）", "a"),
                    col("FYLB", "FYLB", "h"), col("BJBZ", "BJBZ", "h"), col("FLTBBZ", "FLTBBZ", "h"),
                    col("BJBZ", "BJBZ", "h"), col("ZYID", "ZYID", "h")},
                   true);
    // The edit rule, fixedColumns and inputMask count on this order: SJLB is 1, XMMC 3, XMTZ 4,
    // GCSL 6, and the split prices start with QDRGF at 11. A column put in between shifts all of
    // these limits.
    grid_fbfx = grid("qry_zy_fbfx",
                     {col("XH", "XH", "h"), col("SJLB", "类型"), col("XMBM", "项目编码"), col("XMMC", "项目名称"),
                      col("XMTZ", "项目特征描述"), col("JLDW", "计量单位"), col("GCSL", "工程量", "a"),
                      col("QDZHDJ", "综合单价", "a"), col("ZGJ", "暂估价", "a"), col("HJ", "合价", "a"),
                      col("WJJC", "未计价材料费", "a"), col("QDRGF", "单价人工费", "a"), col("QDCLF", "单价材料费", "a"),
                      col("QDJXF", "单价机械费", "a"), col("QDGLF", "单价管理费", "a"), col("QDLR", "单价利润", "a"),
                      col("ZHGR", "综合工日", "a"), col("BJBZ", "BJBZ", "h")},
                     true);
    grid_fbfxh = grid("qry_zy_fbfxh", contentColumns(true), false);
    // There is no SJLB column here, so the numbers are one lower than on the bill page: XMMC is 2,
    // XMTZ 3 and GCSL 5. The edit rule and fixedColumns depend on that.
    grid_djcs = grid("qry_zy_djcs",
                     {col("XH", "XH", "h"), col("XMBM", "项目编码"), col("XMMC", "项目名称"), col("XMTZ", "项目特征描述"),
                      col("JLDW", "计量单位"), col("GCSL", "数量", "a"), col("QDZHDJ", "综合单价", "a"),
                      col("ZGJ", "暂估价", "a"), col("HJ", "合价（元）", "a"), col("QDRGF", "单价人工费", "a"),
                      col("QDCLF", "单价材料费", "a"), col("QDJXF", "单价机械费", "a"), col("QDGLF", "单价管理费", "a"),
                      col("QDLR", "单价利润", "a"), col("ZHGR", "综合工日", "a"), col("BJBZ", "BJBZ", "h")},
                     true);
    grid_djcsh = grid("qry_zy_djcsh", contentColumns(false), false);
    // JFJS is not read from the detail row alone: the page statement supplies it from the matching
    // fee row in ZYFYB.
    grid_zjcs = grid("qry_zy_zjcs",
                     {col("XH", "序号"), col("FYBM", "项目编码"), col("MC", "项目名称"), col("JFJS", "计算基础"),
                      col("DW", "计量单位"), col("SL", "基数值"), col("DJ", "费率"), col("JE", "金额（元）"),
                      col("FYLB", "FYLB", "h"), col("ZYID", "ZYID", "h"), col("BJBZ", "BJBZ", "h")},
                     false);
    grid_qtxm = grid("qry_zy_qtxm",
                     {col("XH", "序号"), col("XMMC", "项目名称"), col("JLDW", "计量单位"), col("HJ", "金额（元）"),
                      col("BJ", "BJ", "h"), col("ZYID", "ZYID", "h"), col("FYLB", "FYLB", "h"), col("SL", "SL", "h"),
                      col("ZHDJ", "ZHDJ", "h"), col("BJBZ", "BJBZ", "h")},
                     false);
    grid_zlje = grid("qry_zy_zlje",
                     {col("XH", "序号"), col("MC", "项目名称"), col("DW", "计量单位"), col("JE", "暂定金额（元）"),
                      col("BZ", "备注"), col("ZYID", "ZYID", "h"), col("FYLB", "FYLB", "h"), col("FYBM", "FYBM", "h"),
                      col("SL", "SL", "h"), col("DJ", "DJ", "h"), col("BJBZ", "BJBZ", "h")},
                     false);
    grid_clzg = grid("qry_zy_clzg",
                     {col("XH", "序号"), col("FYBM", "编码"), col("MC", "材料名称、规格、型号"), col("DW", "计量单位"),
                      col("DJ", "单价（元）"), col("BZ", "备注"), col("ZYID", "ZYID", "h"), col("FYLB", "FYLB", "h"),
                      col("SL", "SL", "h"), col("JE", "JE", "h"), col("BJBZ", "BJBZ", "h")},
                     false);
    grid_zyzg = grid("qry_zy_zygczg",
                     {col("XH", "序号"), col("MC", "工程名称"), col("BZ", "工程内容"), col("JE", "金额（元）"),
                      col("ZYID", "ZYID", "h"), col("FYLB", "FYLB", "h"), col("FYBM", "FYBM", "h"), col("DW", "DW", "h"),
                      col("SL", "SL", "h"), col("DJ", "DJ", "h"), col("BJBZ", "BJBZ", "h")},
                     false);
    // SL must stay column 3, the last one the edit rule refuses on a locked row; DJ after it stays
    // open for the price.
    grid_jrg = grid("qry_zy_jrg",
                    {col("XH", "序号"), col("MC", "项目名称"), col("DW", "单位"), col("SL", "暂定数量"),
                     col("DJ", "综合单价"), col("JE", "合价"), col("BZ", "备注"), col("ZYID", "ZYID", "h"),
                     col("FYLB", "FYLB", "h"), col("FYBM", "FYBM", "h"), col("BJBZ", "BJBZ", "h")},
                    true);
    grid_fwf = grid("qry_zy_fwf",
                    {col("XH", "序号"), col("MC", "项目名称"), col("SL", "项目价值（元）"), col("BZ", "服务内容"),
                     col("DJ", "费率"), col("JE", "金额（元）"), col("ZYID", "ZYID", "h"), col("FYLB", "FYLB", "h"),
                     col("FYBM", "FYBM", "h"), col("DW", "DW", "h"), col("BJBZ", "BJBZ", "h")},
                    false);
    grid_rcj = grid("qry_zy_rcj",
                    {col("XH", "序号"), col("CJBH", "材料编码"), col("CJMC", "材料名称"), col("GG", "规格型号"),
                     col("DW", "单位"), col("HL", "数量", "a"), col("SCJ", "单价", "a"), col("ZYID", "ZYID", "h"),
                     col("CJLB", "CJLB", "h"), col("ZYCL", "ZYCL", "h"), col("BJBZ", "BJBZ", "h")},
                    false);
}

void TBidZyxxPages::setDisplayRules()
{
    // Names and features on one line.
    for (TPageModel* m : {grid_fbfx, grid_djcs}) {
        // Looked up by field because the positions differ between the two grids: XMMC is 3 on the
        // bill page and 2 on the measure page.
        const int name = m->columnOf(QStringLiteral("XMMC"));
        const int feature = m->columnOf(QStringLiteral("XMTZ"));
        m->setDisplayText([name, feature](int, int column, const QString& text) {
            return column == name || column == feature ? cost::nameDisplayText(text) : text;
        });
    }
    // The rate shows only when the row's rate flag is exactly "1".
    grid_xx->setDisplayText([this](int row, int column, const QString& text) {
        // Column 4 is JFXS. A flag that is null, 0 or anything else but "1" gives an empty cell,
        // while the value in the row is not touched.
        if (column != 4)
            return text;
        return grid_xx->value(row, QStringLiteral("FLTBBZ")).toString() == QLatin1String("1") ? text : QString();
    });
}

void TBidZyxxPages::setEditRules()
{
    // Edit checks (column numbers in the declared order).
    // Page 1: columns 0 to 4 are refused on every row, locked or not.
    grid_xx->setEditRule([](int, int column) { return column <= 4; });
    // A rule returns true to refuse the edit. FBlobReadOnly is reset at each question, so the mark
    // of a locked row does not carry over to the next cell. The split prices from column 11 on are
    // refused for every row; an unlocked row is open in columns 0 to 10.
    grid_fbfx->setEditRule([this](int row, int column) {
        FBlobReadOnly = false;
        if (column >= 11)
            return true;
        if (!cost::rowLocked(*grid_fbfx, row))
            return false;
        // Names of a locked row open read-only and take no input.
        if (column == 3 || column == 4)
            FBlobReadOnly = true;
        // On a locked row columns 0 to 6, up to the quantity, are refused, and 7 to 10, from
        // QDZHDJ to WJJC, stay open.
        return column <= 6;
    });
    // Same scheme as the bill page with the columns one lower, but without its upper limit: an
    // unlocked row refuses nothing, and a locked one opens from column 6, QDZHDJ, onward.
    grid_djcs->setEditRule([this](int row, int column) {
        FBlobReadOnly = false;
        if (!cost::rowLocked(*grid_djcs, row))
            return false;
        if (column == 2 || column == 3)
            FBlobReadOnly = true;
        return column <= 5;
    });
    grid_jrg->setEditRule([this](int row, int column) {
        FBlobReadOnly = false;
        // The row number is refused on every row; a locked row also refuses name, unit and
        // quantity, which leaves DJ, JE and BZ open.
        return column == 0 || (cost::rowLocked(*grid_jrg, row) && column <= 3);
    });
}

void TBidZyxxPages::setPostRules()
{
    // Post rules of the data module.
    grid_fbfx->setBeforePost(&sqlite::ProjectDataModule::qry_zy_fbfxBeforePost);
    grid_qtxm->setBeforePost(&TDM::qry_zy_qtxmBeforePost);

    // The unit's total follows the posted amount, in the row's transaction.
    grid_xx->setPostWith([this](int, int column, const QVariantMap& posted) {
        // Edits of other columns leave the unit's totals alone.
        if (column != grid_xx->columnOf(QStringLiteral("JE")))
            return;
        // BZ is no column of this grid; it comes along in the posted row and says which total the
        // row stands for. A row with BZ "GF" and an amount of 1200 sets QDGF of the unit to 1200.
        // Rows with an unlisted mark are posted without touching ZYXX. The key is FZYID, so the
        // grid must be showing the bound unit.
        const QString target = writeBackColumn(sqlite::fieldValue(posted, QStringLiteral("BZ")).toString());
        if (target.isEmpty())
            return;
        // The column comes from the fixed table; the value and key are bound.
        db().execute(QStringLiteral("UPDATE ZYXX SET %1=? WHERE ZYID=?").arg(target),
                     {sqlite::fieldValue(posted, QStringLiteral("JE")).toDouble(), FZYID});
    });
}

TDM& TBidZyxxPages::dm() const
{
    // Asked at each use, so no reference to a module outlives its replacement by the host. The
    // exception reaches the show methods and row commands, which turn it into their message.
    TDM* m = m_dm ? m_dm() : nullptr;
    if (!m || !m->conSDB.isOpen())
        throw std::runtime_error("no bid database");
    return *m;
}

sqlite::Connection& TBidZyxxPages::db() const
{
    return dm().conSDB;
}

TPageModel* TBidZyxxPages::pageGrid(int page) const
{
    // The array is indexed by page number, so its order must match pageCaptions, pageSheetNames
    // and the loader table. The two content grids belong to no page of their own and are left out;
    // a number outside the range gives nullptr, which callers have to check or rule out.
    TPageModel* grids[] = {grid_xx,   grid_fbfx, grid_djcs, grid_zjcs, grid_qtxm, grid_zlje,
                           grid_clzg, grid_zyzg, grid_jrg,  grid_fwf,  grid_rcj};
    return page >= 0 && page < kPageCount ? grids[page] : nullptr;
}

QStringList TBidZyxxPages::pageCaptions()
{
    return {QStringLiteral("1.单位工程信息汇总"), QStringLiteral("2.分部分项工程量清单"), QStringLiteral("3.单价措施"),
            QStringLiteral("4.总价措施"),        QStringLiteral("5.其它项目清单"),      QStringLiteral("6.暂列金额"),
            QStringLiteral("7.材料暂估"),        QStringLiteral("8.专业工程暂估"),      QStringLiteral("9.计日工"),
            QStringLiteral("10.总承包服务费"),   QStringLiteral("11.人材机[主要材料]汇总")};
}

QStringList TBidZyxxPages::pageSheetNames()
{
    return {QStringLiteral("ts_zy_xx"),   QStringLiteral("ts_zy_fbfx"), QStringLiteral("ts_zy_djcs"),
            QStringLiteral("ts_zy_zjcs"), QStringLiteral("ts_zy_qtxm"), QStringLiteral("ts_zy_zlje"),
            QStringLiteral("ts_zy_clzg"), QStringLiteral("ts_zy_zyzg"), QStringLiteral("ts_zy_jrg"),
            QStringLiteral("ts_zy_zcbfwf"), QStringLiteral("ts_zy_rcjhz")};
}

QVector<QPair<QString, QString>> TBidZyxxPages::pageButtons(int page)
{
    const QString add = QStringLiteral("增加"), ins = QStringLiteral("插入"), del = QStringLiteral("删除"),
                  all = QStringLiteral("全部删除"), xls = QStringLiteral("导出EXCEL");
    // Builds four buttons from a prefix, or five with the export: "btn_zlje" gives "btn_zlje_Add"
    // to "btn_zlje_dc". The bill and measure pages have no insert button and other name endings,
    // so theirs are written out below.
    const auto five = [&](const char* prefix, bool withExport) {
        const QString p = QString::fromLatin1(prefix);
        QVector<QPair<QString, QString>> b{{p + QStringLiteral("_Add"), add},
                                           {p + QStringLiteral("_Insert"), ins},
                                           {p + QStringLiteral("_Del"), del},
                                           {p + QStringLiteral("_DelAll"), all}};
        if (withExport)
            b.push_back({p + QStringLiteral("_dc"), xls});
        return b;
    };
    switch (page) {
    case pgXX: return {{QStringLiteral("btn_xx_dcxls"), xls}};
    case pgFBFX:
        return {{QStringLiteral("btn_fbfx_add"), add}, {QStringLiteral("btn_fbfx_Del"), del},
                {QStringLiteral("btn_fbfx_DelAll"), all}, {QStringLiteral("btn_fbfx_dcXSL"), xls}};
    case pgDJCS:
        return {{QStringLiteral("btn_djcs_add"), add}, {QStringLiteral("btn_djcs_Del"), del},
                {QStringLiteral("btn_djcs_DelAll"), all}, {QStringLiteral("btn_djcs_dc"), xls}};
    case pgZLJE: return five("btn_zlje", true);
    case pgCLZG: return five("btn_clzg", true);
    case pgZYZG: return five("btn_zyzg", true);
    case pgJRG:
        return {{QStringLiteral("btn_jrg_Add"), add}, {QStringLiteral("btn_jrg_Insert"), ins},
                {QStringLiteral("btn_jrg_Del"), del}};
    case pgFWF: return five("btn_fwf", false);
    case pgRCJ: return five("btn_rcj", true);
    // The pages pgZJCS and pgQTXM end here without buttons, in step with rowPage, which gives them
    // no commands.
    default: return {};
    }
}

int TBidZyxxPages::fixedColumns(int page)
{
    // Counts from column 0 and includes the hidden XH. The fixed part ends with GCSL on both pages
    // and covers the same columns a locked row refuses: 0 to 6 and 0 to 5.
    return page == pgFBFX ? 7 : page == pgDJCS ? 6 : 0;
}

QString TBidZyxxPages::inputMask(const TPageModel* grid, int column)
{
    // Column 1 is SJLB. The mask allows just the types the page statement selects; a 4 typed here
    // would move the row to the measure page at the next load.
    if (grid && grid->objectName() == QLatin1String("qry_zy_fbfx") && column == 1)
        return QStringLiteral("[1-2]");
    return {};
}

bool TBidZyxxPages::SetZYXX(const QString& AXMID, const QString& AZYID)
{
    // Both ids are parsed into locals first, so one bad id leaves the formerly bound unit fully in
    // place.
    int xmid = 0, zyid = 0;
    if (!readsAsInt(AXMID, &xmid)) {
        say(QStringLiteral("单项工程ID错误！"));
        return false;
    }
    if (!readsAsInt(AZYID, &zyid)) {
        say(QStringLiteral("单位工程ID错误！"));
        return false;
    }
    FXMID = xmid;
    FZYID = zyid;
    // Reset before the query, so a unit without a row in ZYXX does not inherit the value of the
    // unit shown before. In that case the method still returns true and the day-work sums use no
    // surcharge.
    FZyxx_DELB = cost::zdeNull;
    try {
        sqlite::Statement st = db().prepare(QStringLiteral("SELECT DEMC FROM ZYXX WHERE ZYID=?"));
        st.bind(1, FZYID);
        // Any DEMC without "2008" in it, null and empty included, counts as zdeRV2016.
        if (st.step())
            FZyxx_DELB = st.value(0).toString().contains(QStringLiteral("2008")) ? cost::zdeRV2008 : cost::zdeRV2016;
    } catch (const std::exception&) {
        say(QStringLiteral("读取数据出错！"));
        return false;
    }
    return true;
}

void TBidZyxxPages::reload(TPageModel* grid, const QString& sql, const QVariantMap& params)
{
    // Opening comes first: if it throws, the module's query keeps its old statement and no signal
    // goes out. Listeners to pageReloaded therefore find the grid already holding the new rows.
    grid->open(db(), sql, params);
    if (sqlite::Query* q = dm().query(grid->name()))
        q->setSQL(sql);   // the data module's query names the statement shown
    // Finds the page number of the grid for the signal; a grid that is no page sends none.
    for (int p = 0; p < kPageCount; ++p)
        if (pageGrid(p) == grid)
            Q_EMIT pageReloaded(p);
}

bool TBidZyxxPages::showDWGCXX(const QString& AXMID, const QString& AZYID)
{
    try {
        sqlite::Statement st = db().prepare(QStringLiteral("SELECT ZYMC, ZBSL FROM ZYXX WHERE XMID=? AND ZYID=?"));
        st.bind(1, AXMID);
        st.bind(2, AZYID);
        QVector<QVariantMap> rows;
        while (st.step() && rows.size() < 2)
            rows << st.row();
        // Exactly one unit must match both ids. The edits are set after this check, so a failed
        // lookup leaves the former name and the former grid rows in view.
        if (rows.size() != 1) {
            say(QStringLiteral("读取数据出错，标段信息有误！_") + AXMID + QLatin1Char('_') + AZYID);
            return false;
        }
        edt_xx_zymc = rows.front().value(QStringLiteral("ZYMC")).toString();
        edt_xx_sl = rows.front().value(QStringLiteral("ZBSL")).toString();
        reload(grid_xx, pageSql(pgXX), {{QStringLiteral("ZYID"), AZYID}});
        grid_xx->fetchAll();
        return true;
    } catch (const std::exception&) {
        say(QStringLiteral("读取数据异常！"));
        return false;
    }
}

void TBidZyxxPages::loadContents(bool bill, int row)
{
    TPageModel* item = bill ? grid_fbfx : grid_djcs;
    TPageModel* contents = bill ? grid_fbfxh : grid_djcsh;
    // An empty page or a lost focus closes the content grid; otherwise it would go on showing the
    // contents of a row that is no longer there.
    if (row < 0 || row >= item->rowCount()) {
        contents->close();
        return;
    }
    // A ZMID that does not read as a number becomes 0, which is then looked up like any other id.
    const int zmid = cost::intDef(item->value(row, QStringLiteral("ZMID")), 0);
    contents->open(db(), kContentSql, {{QStringLiteral("ZMID"), zmid}});
}

void TBidZyxxPages::showFBFX(const QString&, const QString& AZYID)
{
    try {
        reload(grid_fbfx, pageSql(pgFBFX), {{QStringLiteral("ZYID"), AZYID}});
        // The first bill row is taken as focused after a load. On an empty page the call closes
        // the content grid.
        loadContents(true, 0);
        // The two value lists behind the drop-downs of the content grid.
        const auto list = [](sqlite::Query& q, const char* code) {
            QMap<QString, QString> map;
            // Closed and opened again, so that entries changed since the last visit are read.
            q.close();
            q.open();
            for (int r = 0; r < q.recordCount(); ++r)
                map.insert(q.value(r, QString::fromLatin1(code)).toString(), q.value(r, QStringLiteral("mc")).toString());
            return map;
        };
        const QMap<QString, QString> kinds = list(dm().qry_zy_hlbCjlb, "lb");
        const QMap<QString, QString> mixes = list(dm().qry_zy_hlbPblb, "lb");
        // Both content grids get their lists here; showDJCS sets none itself. The columns are
        // found by field name, so the captions may differ.
        for (TPageModel* m : {grid_fbfxh, grid_djcsh}) {
            m->setLookup(m->columnOf(QStringLiteral("CJLB")), kinds);
            m->setLookup(m->columnOf(QStringLiteral("PBLB")), mixes);
        }
    } catch (const std::exception&) {
        say(QStringLiteral("读取数据异常！"));
    }
}

void TBidZyxxPages::showDJCS(const QString&, const QString& AZYID)
{
    try {
        // The items are loaded before the contents, since loadContents takes the ZMID from the
        // first row of the new result.
        reload(grid_djcs, pageSql(pgDJCS), {{QStringLiteral("ZYID"), AZYID}});
        loadContents(false, 0);
    } catch (const std::exception&) {
        say(QStringLiteral("读取数据异常！"));
    }
}

void TBidZyxxPages::loadPage(int page, const QVariant& zyid)
{
    try {
        // pageGrid is used unchecked, so the page must be a valid number; the callers pass page
        // constants or a page that has row commands.
        reload(pageGrid(page), pageSql(page), {{QStringLiteral("ZYID"), zyid}});
    } catch (const std::exception&) {
        say(QStringLiteral("读取数据异常！"));
    }
}

// Pages 4 to 11 read the bound unit project.
void TBidZyxxPages::showZJCS(const QString&, const QString&) { loadPage(pgZJCS, FZYID); }
// These methods keep two parameters to fit the loader table in cxPageZYXXChange, but ignore them
// and read the unit bound by SetZYXX.
void TBidZyxxPages::showQTXM(const QString&, const QString&) { loadPage(pgQTXM, FZYID); }
void TBidZyxxPages::showZLJE(const QString&, const QString&) { loadPage(pgZLJE, FZYID); }
void TBidZyxxPages::showCLZG(const QString&, const QString&) { loadPage(pgCLZG, FZYID); }
void TBidZyxxPages::showZYZG(const QString&, const QString&) { loadPage(pgZYZG, FZYID); }
void TBidZyxxPages::showJRG(const QString&, const QString&) { loadPage(pgJRG, FZYID); }
void TBidZyxxPages::showFWF(const QString&, const QString&) { loadPage(pgFWF, FZYID); }
void TBidZyxxPages::showRCJ(const QString&, const QString&) { loadPage(pgRCJ, FZYID); }

void TBidZyxxPages::cxPageZYXXChange(int page)
{
    using Loader = void (TBidZyxxPages::*)(const QString&, const QString&);
    // Indexed by page number, in the order of pageGrid. The first entry is empty because pgXX is
    // handled apart, through showDWGCXX, which also fills the name edits.
    static const Loader loaders[] = {nullptr,
                                     &TBidZyxxPages::showFBFX, &TBidZyxxPages::showDJCS, &TBidZyxxPages::showZJCS,
                                     &TBidZyxxPages::showQTXM, &TBidZyxxPages::showZLJE, &TBidZyxxPages::showCLZG,
                                     &TBidZyxxPages::showZYZG, &TBidZyxxPages::showJRG,  &TBidZyxxPages::showFWF,
                                     &TBidZyxxPages::showRCJ};
    if (page == pgXX)
        showDWGCXX(QString::number(FXMID), QString::number(FZYID));
    else if (page > 0 && page < kPageCount)
        (this->*loaders[page])(QString::number(FXMID), QString::number(FZYID));
}

void TBidZyxxPages::fbfxFocusedRecordChanged(int row)
{
    loadContents(true, row);
}

void TBidZyxxPages::djcsFocusedRecordChanged(int row)
{
    loadContents(false, row);
}

QString TBidZyxxPages::writeBackColumn(const QString& bz)
{
    // Maps the mark of a fee row to the ZYXX column that holds its total. The ending tells two
    // sets of shares apart: "RGF_10" goes to QDRGF and "RGF_22" to CSRGF. An unlisted mark yields
    // an empty text, which means no write-back. The names go into the UPDATE as text, so they must
    // remain a fixed list.
    static const QMap<QString, QString> columns{
        {"FBFX", "FBFXQD"},  {"ZHGR_10", "ZHGR"},  {"RGF_10", "QDRGF"}, {"CLF_10", "QDCLF"},  {"JXF_10", "QDJXF"},
        {"GLF_10", "QDGLF"}, {"LR_10", "QDLR"},    {"CSXM", "CSXMQD"},  {"JSCS", "JSCSHJ"},   {"ZHGR_22", "CSZHGR"},
        {"RGF_22", "CSRGF"}, {"CLF_22", "CSCLF"},  {"JXF_22", "CSJXF"}, {"GLF_22", "CSGLF"},  {"LR_22", "CSLR"},
        {"QDAWF", "aqwmfhj"}, {"QTXM", "QTXMQD"},  {"ZLJE", "ZLJEHJ"},  {"ZYGCZGJ", "ZYZGJHJ"}, {"JRG", "JRGHJ"},
        {"ZCBFWF", "ZCBFWFHJ"}, {"GF", "QDGF"},    {"SJ", "QDSJ"},      {"GCZJ", "ZYZJ"}};
    return columns.value(bz);
}

QString TBidZyxxPages::jrgGroupCaption(const QVariant& fylb)
{
    const int kind = cost::intDef(fylb, 0);
    if (kind == 332)
        return QStringLiteral("二、材料");
    if (kind == 333)
        return QStringLiteral("三、机械");
    // Kinds other than 331 to 333 get no caption, and the database is asked for 331 alone.
    if (kind != 331)
        return {};
    QString demc;
    // The caption reads DEMC afresh instead of using FZyxx_DELB. If that fails, the text stays
    // empty and the plain labour caption is used, without a message.
    try {
        demc = db().scalar(QStringLiteral("SELECT DEMC FROM ZYXX WHERE ZYID=?"), {FZYID}).toString();
    } catch (const std::exception&) {
    }
    if (demc.contains(QStringLiteral("2008")))
        return QStringLiteral("一、人工--(08定额计日工企业管理费和利润=人工费*38%)");
    return QStringLiteral("一、人工");
}

double TBidZyxxPages::jrgFooterSum() const
{
    // For zdeRV2008 labour rows count with 38% on top, the rate named in the group caption. Labour
    // of 100 and material of 50 give 138 + 50 = 188; for the other values of FZyxx_DELB the sum is
    // 150.
    double sum = 0;
    for (int r = 0; r < grid_jrg->rowCount(); ++r) {
        const double je = grid_jrg->value(r, QStringLiteral("JE")).toDouble();
        const bool labour = cost::intDef(grid_jrg->value(r, QStringLiteral("FYLB")), 0) == 331;
        sum += FZyxx_DELB == cost::zdeRV2008 && labour ? je * 1.38 : je;
    }
    return sum;
}

QString TBidZyxxPages::jrgGroupText(const QVariant& minimumFylb) const
{
    // The text belongs to the labour group, recognised by its smallest FYLB being 331; other
    // groups and other quota years get none.
    if (FZyxx_DELB != cost::zdeRV2008 || cost::intDef(minimumFylb, 0) != 331)
        return {};
    // The grid's first data group, whichever kind it is.
    const double first = jrgRows->groupSum(jrgRows->firstGroup());
    // Up to 15 significant digits without trailing zeros: a group sum of 100 shows as 38.
    return QStringLiteral("管理费和利润：") + QString::number(first * 0.38, 'g', 15);
}

QString TBidZyxxPages::jrgFooterNote() const
{
    return FZyxx_DELB == cost::zdeRV2008 ? QStringLiteral("(08定额合计值含管理费和利润)") : QString();
}

double TBidZyxxPages::zyzgFooterSum() const
{
    // loadPage opens the grid without fetching to the end, so the remaining rows are fetched
    // before they are added up.
    grid_zyzg->fetchAll();
    double sum = 0;
    for (int r = 0; r < grid_zyzg->rowCount(); ++r)
        sum += grid_zyzg->value(r, QStringLiteral("JE")).toDouble();
    return sum;
}

bool TBidZyxxPages::ChangeedZYMC(int AXMID, int AZYID, const QString& AZymc)
{
    try {
        // Both ids must match, so a unit is not renamed under the wrong project. True means that
        // the statement ran, not that a row was changed.
        db().execute(QStringLiteral("UPDATE ZYXX SET ZYMC=? WHERE XMID=? AND ZYID=?"), {AZymc, AXMID, AZYID});
        return true;
    } catch (const std::exception&) {
        say(QStringLiteral("修改单位工程名称异常！"));
        return false;
    }
}

void TBidZyxxPages::edt_xx_zymcExit(const QString& text)
{
    // A name of blanks is not stored; the stored one is read back into the edit instead. Any other
    // text is saved as typed, with its outer blanks.
    if (!text.trimmed().isEmpty())
        ChangeedZYMC(FXMID, FZYID, text);
    else
        showDWGCXX(QString::number(FXMID), QString::number(FZYID));
}

cost::TRowContext TBidZyxxPages::rowContext(int page)
{
    // The grid pointer is dereferenced, so callers test hasCommands first; a closed database
    // throws here, inside their try blocks. The reload callback sends the bill and measure pages
    // through the page change, which also refreshes their content grid, while the other pages need
    // just their own statement.
    return cost::TRowContext{dm(), *pageGrid(page), rowPage(page), FZYID, [this, page] {
                                 if (page == pgFBFX || page == pgDJCS)
                                     cxPageZYXXChange(page);
                                 else
                                     loadPage(page, FZYID);
                             }};
}

namespace {

bool hasCommands(int page)
{
    return rowPage(page).valid();
}

} // namespace

int TBidZyxxPages::addRow(int page, int focused)
{
    try {
        // The test must come before rowContext, which has no grid to refer to for a page number
        // out of range. Pages without commands return -1 silently, the same value as after a
        // reported error. The other row commands follow this pattern.
        return hasCommands(page) ? cost::addRow(rowContext(page), focused) : -1;
    } catch (const std::exception&) {
        say(QStringLiteral("增加数据异常！"));
        return -1;
    }
}

int TBidZyxxPages::insertRow(int page, int focused)
{
    try {
        return hasCommands(page) ? cost::insertRow(rowContext(page), focused) : -1;
    } catch (const std::exception&) {
        say(QStringLiteral("插入数据异常！"));
        return -1;
    }
}

int TBidZyxxPages::deleteRow(int page, int focused)
{
    try {
        return hasCommands(page) ? cost::deleteRow(rowContext(page), focused) : -1;
    } catch (const std::exception&) {
        say(QStringLiteral("删除记录异常！"));
        return -1;
    }
}

int TBidZyxxPages::deleteAllRows(int page)
{
    try {
        // The row filter of the page decides what is cleared: on the bill page SJLB 1 and 2, so
        // the measure rows in the same table are outside it.
        return hasCommands(page) ? cost::deleteAllRows(rowContext(page)) : -1;
    } catch (const std::exception&) {
        say(QStringLiteral("清空信息异常！"));
        return -1;
    }
}

void TBidZyxxPages::exportExcel(int page)
{
    TPageModel* grid = pageGrid(page);
    if (!grid)
        return;
    // Rows not yet fetched would be missing from the file.
    grid->fetchAll();
    // The grid as shown: its hidden columns stay out of the file.
    QVector<bool> hidden;
    for (const TGridColumn& c : grid->columns())
        hidden << c.hidden;
    // A local class cannot use the function's variables, so it carries its own copy of the flags.
    // A column beyond the list counts as shown, because value() then returns false.
    struct Shown : QSortFilterProxyModel {
        QVector<bool> hidden;
        bool filterAcceptsColumn(int column, const QModelIndex&) const override { return !hidden.value(column); }
    } visible;
    // The flags are set before the source model, so the filter never runs on an empty list. For
    // the first page this leaves six columns, XH to JE.
    visible.hidden = hidden;
    visible.setSourceModel(grid);
    // The proxy lives on the stack, so the export has to be finished with it when the call
    // returns.
    velCommon::ExportGridToXls(&visible);
}

} // namespace boq
