/*
 * Turns the project's database rows into what the section and single-project pages show, without
 * touching a widget. Rows are read as name-to-value maps, each value is put into text by its kind,
 * and label tables drive the repeated fields; kCommon serves the HTML and the tender form alike.
 * The HTML pieces are joined as plain strings, and fillTemplateElement puts such a string inside
 * an element of a page template. The review grids take their SQL and their columns from two
 * functions switched on the same page value, which have to agree on the field names.
 */
#include "cost/shell/frames/SectionPages.h"

#include "common/sqlite/Connection.h"

#include <QRegularExpression>

namespace cost {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The first row of a statement as name -> value; empty when there is none.
QVariantMap firstRow(sqlite::Connection& db, const QString& sql, const QVariantList& values = {})
{
    sqlite::Statement st = db.prepare(sql);
    if (!values.isEmpty())
        st.bindAll(values);
    // The statements given here carry no ORDER BY, so with several matching rows the one the
    // database returns first is used.
    return st.step() ? st.row() : QVariantMap{};
}

// An empty row gives an empty text, so a project without the record still gets its fields, only
// blank. The helpers for money and dates below keep the same rule.
QString text(const QVariantMap& row, const char* field)
{
    return row.isEmpty() ? QString() : textForm(row.value(QString::fromLatin1(field)));
}

// No row gives a blank, but a row whose field is empty or no number gives 0 in the D2 mask. A
// missing record and a missing amount therefore look different on the page.
QString money(const QVariantMap& row, const char* field)
{
    if (row.isEmpty())
        return {};
    const QString t = textForm(row.value(QString::fromLatin1(field))).trimmed();
    bool ok = false;
    const double v = t.toDouble(&ok);
    return formatCostNumber(ok ? v : 0, NumberMask::D2);
}

QString date(const QVariantMap& row, const char* field)
{
    return row.isEmpty() ? QString() : dateForm(row.value(QString::fromLatin1(field)));
}

// The title is escaped here, so callers pass plain text and not HTML.
QString titleBlock(const QString& title)
{
    return QStringLiteral("<div class=\"title\">") + kCrLf + QStringLiteral("<div class=\"title-left\">") + kCrLf
        + QStringLiteral("<h4>") + title.toHtmlEscaped() + QStringLiteral("</h4>") + kCrLf + QStringLiteral("</div>")
        + kCrLf + QStringLiteral("</div>") + kCrLf;
}

// One field: label cell, the input holding the value, an empty help cell.
QString formGroup(const QString& label, const QString& id, const QString& value, bool required, bool named)
{
    // Only value is escaped. The label and the id go in as they stand, so they have to stay fixed
    // texts from the code and must not come from the database.
    QString html = QStringLiteral("<div class=\"form-group\">") + kCrLf + QStringLiteral("<div class=\"col-sm-3 control-label\">");
    if (required)
        html += QStringLiteral("<span class=\"text-danger\">*</span>");
    html += label + QStringLiteral("</div>") + kCrLf + QStringLiteral("<div class=\"col-sm-6\">") + kCrLf
        + QStringLiteral("<input type=\"text\" id=\"") + id + QStringLiteral("\" placeholder=\"\"");
    // Named inputs share one codeid and one name, so on the page only the id tells them apart.
    if (named)
        html += QStringLiteral(" codeid=\"khh\" name=\"khh\"");
    html += QStringLiteral(" class=\"form-control\" value=\"") + value.toHtmlEscaped() + QStringLiteral("\">") + kCrLf
        + QStringLiteral("</div>") + kCrLf + QStringLiteral("<div class=\"col-sm-3\">") + kCrLf
        + QStringLiteral("<div class=\"help-block\"></div>") + kCrLf + QStringLiteral("</div>") + kCrLf
        + QStringLiteral("</div>") + kCrLf;
    return html;
}

// The code is trimmed before the lookup, and one outside 0 to 4 gives an empty text: " 2 " shows
// 电汇, "5" shows nothing.
QString dblxText(const QString& dblx)
{
    static const QMap<QString, QString> names{{QStringLiteral("1"), QStringLiteral("支票")},
                                              {QStringLiteral("2"), QStringLiteral("电汇")},
                                              {QStringLiteral("3"), QStringLiteral("汇票")},
                                              {QStringLiteral("4"), QStringLiteral("现金")},
                                              {QStringLiteral("0"), QStringLiteral("其他")}};
    return names.value(dblx.trimmed());
}

// One line of the label tables: the caption, the id of the input on the page, the column of the
// row and the way the value is put into text. fields() reads the caption as UTF-8, the id and the
// column as Latin-1, and treats a form letter it does not know as 't'.
struct TField {
    const char* label;
    const char* id;
    const char* field;
    char form;   // 't' text, 'm' money, 'd' date, 'g' guarantee kind
};

// An entry added here appears both on the HTML page and in the tender form. The tender form tells
// only dates from the rest, so an 'm' or 'g' entry would show there as the plain stored text,
// without the money mask or the name of the kind.
const TField kCommon[] = {
    {"招标人", "nr_bdxx_bcb_zbr", "ZBR", 't'},
    {"造价咨询人", "nr_bdxx_bcb_zjzxr", "ZJZXR", 't'},
    {"招标法定代表或授权人", "nr_bdxx_bcb_zbfddb", "ZBFDDB", 't'},
    {"造价咨询法定代表或授权人", "nr_bdxx_bcb_zjzxfddb", "ZJZXFDDB", 't'},
    {"编制人", "nr_bdxx_bcb_bzr", "BZR", 't'},
    {"编制日期", "nr_bdxx_bcb_bzrq", "BZRQ", 'd'},
    {"复核人", "nr_bdxx_bcb_fhr", "FHR", 't'},
    {"复核日期", "nr_bdxx_bcb_fhrq", "FHRQ", 'd'},
};
const TField kControlPrice[] = {{"控制价总价", "nr_bdxx_bcb_kzjzj", "KZJZJ", 'm'}};
const TField kBid[] = {
    {"投标人", "nr_bdxx_bcb_tbr", "TBR", 't'},       {"投标总价", "nr_bdxx_bcb_tbzj", "TBZJ", 'm'},
    {"项目经理", "nr_bdxx_bcb_xmjl", "XMJL", 't'},   {"工期", "nr_bdxx_bcb_gq", "GQ", 't'},
    {"投标保证金", "nr_bdxx_bcb_tbbzj", "TBBZJ", 'm'}, {"质量承诺", "nr_bdxx_bcb_zlcn", "ZLCN", 't'},
    {"担保类型", "nr_bdxx_bcb_dblx", "DBLX", 'g'},
};
// Used for work modes 2 and 4; the order of the entries is their order on the page.
const TField kTotals[] = {
    {"分部分项合计", "nr_bdxx_bcb_fbfxhj", "FBFXHJ", 'm'}, {"措施项目合计", "nr_bdxx_bcb_csxmhj", "CSXMHJ", 'm'},
    {"其他项目合计", "nr_bdxx_bcb_qtxmhj", "QTXMHJ", 'm'}, {"规费", "nr_bdxx_bcb_gf", "GF", 'm'},
    {"税金", "nr_bdxx_bcb_sj", "SJ", 'm'},                 {"安全文明施工费", "nr_bdxx_bcb_aqwmsgf", "AQWMSGF", 'm'},
    {"暂列金额", "nr_bdxx_bcb_zlje", "ZLJE", 'm'},         {"暂估价", "nr_bdxx_bcb_zgj", "ZGJ", 'm'},
    {"专业工程暂估价", "nr_bdxx_bcb_zygczg", "ZYGCZG", 'm'}, {"政策性调整合计", "nr_bdxx_bcb_zcxtzhj", "ZCXTZHJ", 'm'},
};

// The list is taken by reference to its array, so N follows the table and an entry can be added
// without changing a count. An empty row still gives the full set of inputs, with blank values.
template <size_t N>
QString fields(const TField (&list)[N], const QVariantMap& row)
{
    QString html;
    for (const TField& f : list) {
        QString value;
        switch (f.form) {
        case 'm': value = money(row, f.field); break;
        case 'd': value = date(row, f.field); break;
        // Two steps: the stored code is first made text, then looked up by dblxText, so the page
        // shows the name and never the number.
        case 'g': value = row.isEmpty() ? QString() : dblxText(text(row, f.field)); break;
        default: value = text(row, f.field); break;
        }
        html += formGroup(QString::fromUtf8(f.label), QString::fromLatin1(f.id), value, false, true);
    }
    return html;
}

} // namespace

// Blanks round the code do not matter: " 2" gives 增值税.
QString jsmsText(const QString& jsms)
{
    if (jsms.trimmed() == QLatin1String("1"))
        return QStringLiteral("营业税");
    if (jsms.trimmed() == QLatin1String("2"))
        return QStringLiteral("增值税");
    return {};
}

// Joins two titled blocks: the project's own fields from ZT_BDXX, then the fields of the work mode
// from ZT_BDXX_BCB. A table without a matching row leaves its block in place with blank inputs.
QString bdxxSectionsHtml(sqlite::Connection& db, int workMode)
{
    int wjlx = 0;
    QString title;
    // The work mode and the stored WJLX count differently: mode 2 reads WJLX 3 and mode 4 reads
    // WJLX 2. An unknown mode returns before anything is read.
    switch (workMode) {
    case 1: wjlx = 1; title = QStringLiteral("招标信息"); break;
    case 2: wjlx = 3; title = QStringLiteral("控制价信息"); break;
    case 4: wjlx = 2; title = QStringLiteral("投标信息"); break;
    default: return {};
    }
    const QVariantMap bd = firstRow(db, QStringLiteral("SELECT * from ZT_BDXX"));
    QString html = titleBlock(QStringLiteral("项目信息"));
    html += formGroup(QStringLiteral("项目编号"), QStringLiteral("nr_bdxx_xmbh"), text(bd, "XMBH"), true, true);
    html += formGroup(QStringLiteral("项目名称"), QStringLiteral("nr_bdxx_bdmc"), text(bd, "BDMC"), true, true);
    html += formGroup(QStringLiteral("建设单位"), QStringLiteral("nr_bdxx_zbr"), text(bd, "ZBR"), false, true);
    html += formGroup(QStringLiteral("计税模式"), QStringLiteral("nr_bdxx_jsms"), jsmsText(text(bd, "JSMS")), false, true);

    // wjlx can only be 1, 2 or 3 here, set by the switch above, so it is written straight into the
    // statement.
    const QVariantMap bcb = firstRow(db, QStringLiteral("SELECT * from ZT_BDXX_BCB WHERE WJLX=%1").arg(wjlx));
    html += titleBlock(title);
    html += fields(kCommon, bcb);
    // Mode 1 shows the common fields alone, mode 2 adds the control price and the totals, mode 4
    // the bid fields and the totals. The order of these calls is the order on the page.
    if (workMode == 2)
        html += fields(kControlPrice, bcb);
    if (workMode == 4)
        html += fields(kBid, bcb);
    if (workMode != 1)
        html += fields(kTotals, bcb);
    return html;
}

// On false *values is left as it was, so the caller must not show it.
bool readXmxxValues(sqlite::Connection& db, const QString& AXmid, TXmxxValues* values)
{
    // The statement itself turns null amounts into 0 and rounds them to two decimals, so text()
    // has only to convert them. XMMC comes as stored.
    sqlite::Statement st = db.prepare(QStringLiteral(
        "SELECT XMMC,round(ifnull(XMZJ,0),2) XMZJ,round(ifnull(FBFXHJ,0),2) FBFXHJ,round(ifnull(QTXMCSHJ,0),2) "
        "QTXMCSHJ,round(ifnull(QTXMHJ,0),2) QTXMHJ,  round(ifnull(GF,0),2) GF,round(ifnull(SJ,0),2) "
        "SJ,round(ifnull(AQWMSGF,0),2) AQWMSGF,round(ifnull(ZGJ,0),2) ZGJ FROM ZT_XMXX WHERE XMID=:XMID"));
    st.bind(QStringLiteral("XMID"), AXmid);
    QVector<QVariantMap> rows;
    // Two rows are enough to know that the id is not unique, so no more are kept.
    while (st.step() && rows.size() < 2)
        rows << st.row();
    if (rows.size() != 1)
        return false;
    // The texts are assigned by position, in the order in which TXmxxValues declares its members.
    // They are all strings, so two swapped entries would compile and show under the wrong labels.
    const QVariantMap& r = rows.front();
    *values = {text(r, "XMMC"), text(r, "XMZJ"), text(r, "FBFXHJ"), text(r, "QTXMCSHJ"), text(r, "QTXMHJ"),
               text(r, "GF"),   text(r, "SJ"),   text(r, "AQWMSGF"), text(r, "ZGJ")};
    return true;
}

QString dxgcxxSectionHtml(const TXmxxValues& v)
{
    const std::pair<const char*, const char*> labels[] = {
        {"单项工程名称", "nr_xmxx_xmmc"}, {"单项工程费", "nr_xmxx_xmzj"},      {"分部分项合计", "nr_xmxx_fbfxhj"},
        {"措施项目合计", "nr_xmxx_qtxmcshj"}, {"其他项目合计", "nr_xmxx_qtxmhj"}, {"规费", "nr_xmxx_gf"},
        {"税金", "nr_xmxx_sj"},
        // The label reads 文件 where 文明 is meant; it stays as the page has it.
        {"安全文件施工费", "nr_xmxx_aqwmsgf"}, {"暂估价", "nr_xmxx_zgj"}};
    // The values pair with the labels above by index, and the 9 of the loop is the length of both
    // lists. A new field needs an entry at the same place in each and a higher count.
    const QString shown[] = {v.XMMC, v.XMZJ, v.FBFXHJ, v.QTXMCSHJ, v.QTXMHJ, v.GF, v.SJ, v.AQWMSGF, v.ZGJ};
    QString html = titleBlock(QStringLiteral("单项工程信息"));
    for (int i = 0; i < 9; ++i)
        html += formGroup(QString::fromUtf8(labels[i].first), QString::fromLatin1(labels[i].second), shown[i], false,
                          false);
    return html;
}

// Works on the text with two patterns: one finds the start tag, the other counts tags of the same
// name up to the matching end. inner goes in unescaped, so it must already be HTML. An element
// that is missing, closed within its own tag or never closed gives an empty result, which callers
// have to test before showing it.
QString fillTemplateElement(const QString& templateHtml, const QString& elementId, const QString& inner)
{
    // The first element carrying the id, found by its start tag.
    const QRegularExpression start(QStringLiteral("<([A-Za-z][A-Za-z0-9]*)\\b[^>]*\\bid\\s*=\\s*[\"']%1[\"'][^>]*>")
                                       .arg(QRegularExpression::escape(elementId)));
    const auto m = start.match(templateHtml);
    if (!m.hasMatch())
        return {};
    const QString tag = m.captured(1);
    const qsizetype contentStart = m.capturedEnd();
    if (m.captured(0).endsWith(QLatin1String("/>")))
        return {};
    // Its end tag, counting nested elements of the same name.
    const QRegularExpression same(QStringLiteral("<(/?)%1\\b[^>]*>").arg(tag), QRegularExpression::CaseInsensitiveOption);
    // The start tag found above counts as 1. With one element of the same name nested inside, the
    // depth runs 1, 2, 1, 0, and the cut is made before the tag that brings it to 0.
    int depth = 1;
    auto it = same.globalMatch(templateHtml, contentStart);
    while (it.hasNext()) {
        const auto t = it.next();
        // A tag closed within itself has no end tag. Counting it would leave the depth one too
        // high, and the search would pass the right end.
        if (t.captured(0).endsWith(QLatin1String("/>")))
            continue;
        depth += t.captured(1).isEmpty() ? 1 : -1;
        if (depth == 0)
            return templateHtml.left(contentStart) + inner + templateHtml.mid(t.capturedStart());
    }
    return {};
}

QString bdGridSql(TBdGridPage page)
{
    switch (page) {
    case bdFJXX: return QStringLiteral("SELECT WJLX, SXH, MC, NR FROM Y_BDXX_BCB WHERE WJLX=4 ORDER BY SXH");
    // Quantities are rounded to six decimals and prices to two, with null as 0, here and in the
    // next statement.
    case bdPSQDCSB:
        return QStringLiteral(
            "SELECT SJLB, SXH, XMBM, XMMC, XMTZ, JLDW, round(ifnull(GCSL,0),6) GCSL,round(ifnull(ZGXJ,0),2) "
            "ZGXJ,round(ifnull(CBJ,0),2) CBJ, round(ifnull(QDZHDJ,0),2) QDZHDJ, SSDWGC, LY FROM ZT_FBFXQD WHERE "
            "SJLB=11 ORDER BY SXH");
    case bdPSCLSBB:
        return QStringLiteral(
            "SELECT BZ1,SXH,XH,CJMC,GG,DW,round(ifnull(HL,0),6) HL,round(ifnull(YSJ,0),2) YSJ,round(ifnull(SCJ,0),2) "
            "SCJ,round(ifnull(HJ,0),2) HJ,CD,CJ,CJLB,GLRCJBH,BZ FROM ZT_CJHZB WHERE BZ1=4 ORDER BY SXH");
    }
    return {};
}

// The field names have to match what bdGridSql selects for the same page, aliases such as GCSL
// included.
QVector<TGridColumn> bdGridColumns(TBdGridPage page)
{
    auto c = [](const char* field, const char* caption, bool hidden = false) {
        TGridColumn col;
        col.field = QString::fromLatin1(field);
        col.caption = QString::fromUtf8(caption);
        col.hidden = hidden;
        col.readOnly = true;
        return col;
    };
    switch (page) {
    case bdFJXX: return {c("", "序号"), c("MC", "名称"), c("NR", "内容")};
    case bdPSQDCSB:
        // An empty field name marks a column that no field of the statement feeds: here the
        // running number and the two hidden columns.
        return {c("", "序号"), c("XMBM", "清单编码"), c("XMMC", "名称"), c("XMTZ", "项目特征"), c("JLDW", "单位"),
                c("GCSL", "数量"), c("ZGXJ", "最高限价"), c("CBJ", "成本价"), c("QDZHDJ", "投标单价"),
                c("SSDWGC", "所属单位工程编号"), c("LY", "来源"), c("", "所属单项工程编号", true),
                c("", "所属单位工程", true)};
    case bdPSCLSBB:
        return {c("XH", "编号"), c("CJMC", "名称"), c("GG", "规格型号"), c("DW", "单位"), c("HL", "数量"),
                c("YSJ", "成本单价"), c("SCJ", "单价"), c("HJ", "合价"), c("CD", "产地"), c("CJ", "厂家"),
                c("CJLB", "类别"), c("GLRCJBH", "关联人材机编号"), c("BZ", "备注"), c("BZ1", "BZ1", true),
                c("SXH", "SXH", true)};
    }
    return {};
}

QString lyDisplayText(const QString& stored)
{
    static const QMap<QString, QString> names{{QStringLiteral("0"), QStringLiteral("未定义")},
                                              {QStringLiteral("1"), QStringLiteral("分部分项清单")},
                                              {QStringLiteral("2"), QStringLiteral("组织措施项清单")},
                                              {QStringLiteral("3"), QStringLiteral("技术措施项清单")}};
    // The stored text is compared untrimmed. "0" is a known code and shows 未定义, while any text
    // outside the table, an empty one included, shows 未定义来源.
    return names.value(stored, QStringLiteral("未定义来源"));
}

QString cjlbDisplayText(const QString& stored)
{
    static const QMap<QString, QString> names{{QStringLiteral("0"), QStringLiteral("未定义")},
                                              {QStringLiteral("2"), QStringLiteral("材料")},
                                              {QStringLiteral("4"), QStringLiteral("设备")}};
    // Only 0, 2 and 4 are known, so "1" or "3" shows 未定义类别.
    return names.value(stored, QStringLiteral("未定义类别"));
}

QStringList comboItems(const QString& list)
{
    return list.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// Takes its rows from the same two tables as bdxxSectionsHtml, but fixed to WJLX 1, and returns
// them as data from which a form can be built.
QVector<TFormGroup> bdxxTenderForm(sqlite::Connection& db)
{
    const QVariantMap bd = firstRow(db, QStringLiteral("SELECT * from ZT_BDXX"));
    const QVariantMap bcb = firstRow(db, QStringLiteral("SELECT * from ZT_BDXX_BCB WHERE WJLX=1"));
    // A row with an unknown JSMS leaves the text empty, which is neither of the two items; only a
    // missing row falls back to 增值税.
    const QStringList taxes = comboItems(QStringLiteral("营业税;增值税"));
    // Without a section row the combo shows 增值税.
    const QString tax = bd.isEmpty() ? QStringLiteral("增值税") : jsmsText(text(bd, "JSMS"));
    // Each row is filled by position: label, text, required, kind, items. All four are marked as
    // required here, while the HTML page marks only the number and the name.
    TFormGroup project{QStringLiteral("项目信息"),
                       {{QStringLiteral("项目编号："), text(bd, "XMBH"), true, 1, {}},
                        {QStringLiteral("项目名称："), text(bd, "BDMC"), true, 1, {}},
                        {QStringLiteral("建设单位："), text(bd, "ZBR"), true, 1, {}},
                        {QStringLiteral("计税模式："), tax, true, 2, taxes}}};
    TFormGroup tender{QStringLiteral("招标信息"), {}};
    // A 'd' entry becomes a row of kind 3, any other a text row of kind 1, and none is required:
    // 编制日期 gives the label 编制日期： with kind 3.
    for (const TField& f : kCommon)
        tender.rows.push_back({QString::fromUtf8(f.label) + QStringLiteral("："),
                               f.form == 'd' ? date(bcb, f.field) : text(bcb, f.field), false, f.form == 'd' ? 3 : 1,
                               {}});
    return {project, tender};
}

} // namespace cost
