/*
 * Turns the scoring items of a tender into the HTML of the self-check window and keeps the
 * bidder's answers and page links in one JSON object in memory. pfgl_ShowPsx loads the item file
 * and the result file, filters the items by lot and part, and fills the panels. Click and change
 * handlers then edit members named evidence_, variable_ or response_ plus an id, through
 * storeMember, which marks the object as changed. The object reaches the disk in pfgl_SaveGljg, so
 * that has to run before the window's data is loaded again. Page links depend on the current item,
 * the current file's word and the state of a half-finished range.
 */
#include "export/PfglHtmlMainLogic.h"

#include "common/ClientHelpers.h"
#include "common/log4me.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <exception>

namespace pfgl {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Kind words in the order a reference is tested against them: the price
// file's word is the end of the non-price file's.
const QStringList& kindWords()
{
    static const QStringList words{QStringLiteral("非报价文件"), QStringLiteral("报价文件"),
                                   QStringLiteral("投标文件"), QStringLiteral("暗标文件")};
    return words;
}

// Tender texts go into pages whose script reaches the program.
QString esc(const QString& s)
{
    // Double quotes are escaped along with angle brackets and ampersands, so the result also fits
    // inside the double-quoted attributes built below.
    return s.toHtmlEscaped();
}

bool isNullText(const QString& s)
{
    // jsonText turns a JSON null into the word "null", and a stored string may hold the same word;
    // both are recognised here in any letter case.
    return s.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0;
}

QString jsonText(const QJsonValue& v)
{
    // Strings are trimmed, a number becomes its text, and objects and arrays become compact JSON.
    // A member may therefore hold nested JSON either as a string or directly, and shownItems can
    // parse both. An undefined value gives empty text, a null one the word "null".
    if (v.isString())
        return v.toString().trimmed();
    if (v.isNull())
        return QStringLiteral("null");
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble())
        return v.toVariant().toString();
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return {};
}

// A member the entry must have; false when it is absent.
bool member(const QJsonObject& o, const char* name, QString& out, bool nullIsEmpty = false)
{
    // Absence and null differ: an absent member returns false and leaves out as it was, while a
    // null one succeeds and yields "null", or empty text if nullIsEmpty is set.
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isUndefined())
        return false;
    out = jsonText(v);
    if (nullIsEmpty && isNullText(out))
        out.clear();
    return true;
}

QString storedText(const OrderedJsonObject* result, const QString& key)
{
    // No result object and no such member look the same to the caller: empty text, which shows as
    // an unanswered field.
    if (!result)
        return {};
    const QJsonValue v = result->value(key);
    return v.isUndefined() ? QString() : jsonText(v);
}

QString kindOf(const QString& reference)
{
    // Returns the word a reference starts with, so 投标文件12-15 gives 投标文件 and the rest is the page
    // part. Empty means the text is no reference.
    for (const QString& k : kindWords())
        if (reference.startsWith(k))
            return k;
    return {};
}

QString variableBlock(const ResponseVariable& v, const QString& stored)
{
    QString label = v.name;
    // Adds a full-width colon unless the name already ends with a colon of either width.
    if (!label.endsWith(QLatin1Char(':')) && !label.endsWith(QStringLiteral("：")))
        label += QStringLiteral("：");
    const QString head = QStringLiteral("<div class=\"bidder\">") + kCrLf + QStringLiteral("<h6 class=\"b\">")
                         + esc(label) + QStringLiteral("</h6>") + kCrLf;
    const QString tail = QStringLiteral("</div>") + kCrLf;
    // Types 0 and 1 share one input and differ in the handler name, where the type is inserted:
    // myChange_edit_jy0 or myChange_edit_jy1. The arguments go in through a single arg call, which
    // does not search inserted text again, so a "%1" inside a tender text stays as it is.
    if (v.type == QLatin1String("0") || v.type == QLatin1String("1")) {
        QString input = QStringLiteral("<input type=\"text\" onchange=\"myChange_edit_jy%1(this,this.value)\" "
                                       "class=\"form-control mt5\" BLID=\"%2\" placeholder=\"\" value=\"%3\"")
                            .arg(v.type, esc(v.id), esc(stored));
        // The input tag has been left open up to here; both branches must close it.
        if (!v.suffix.isEmpty())
            input += QStringLiteral(" style=\"display:inline-block;width:70%\">") + esc(v.suffix);
        else
            input += QLatin1Char('>');
        return head + input + kCrLf + tail;
    }
    if (v.type == QLatin1String("2")) {
        // The choices stand in one text separated by slashes. For 是/否 the buttons carry the values
        // 1 and 0, and the one equal to the stored answer is checked. The shared group name, made
        // from the variable id, lets the browser keep one choice at a time.
        const QStringList texts = v.typeName.split(QLatin1Char('/'));
        const QStringList values = choiceValues(int(texts.size()));
        QString choices;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QString id = QStringLiteral("radio_") + v.id + QLatin1Char('_') + QString::number(i);
            choices += QStringLiteral("<label class=\"mt5\"><input type=\"radio\" "
                                      "onchange=\"myChange_radio_jy2(this,this.value)\"%1 id=\"%2\" "
                                      "name=\"radiogroup_%3\" BLID=\"%3\" value=\"%4\"><label for=\"%2\">%5</label>"
                                      "</label>")
                           .arg(values.at(i) == stored ? QStringLiteral(" checked") : QString(), esc(id),
                                esc(v.id), values.at(i), esc(texts.at(i)))
                       + kCrLf;
        }
        return head + choices + QStringLiteral("<br>") + kCrLf + tail;
    }
    if (v.type == QLatin1String("3")) {
        return head
               + QStringLiteral("<textarea onchange=\"myChange_textarea_jy3(this,this.value)\" class=\"form-control\" "
                                "BLID=\"%1\" style=\"height:95px;\" placeholder=\"请输入...\">%2</textarea>")
                     .arg(esc(v.id), esc(stored))
               + kCrLf + QStringLiteral("<br>") + kCrLf + tail;
    }
    // An unknown type adds nothing to the item, not even its label.
    return {};
}

// Characters other than digits compare case-folded, one by one.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

QStringList choiceValues(int count)
{
    // Two choices run downwards, so the first text means 1 and the second 0; three choices give 0,
    // 1, 2. The values are stored as answers, so changing this mapping would change the meaning of
    // existing result files.
    if (count == 2)
        return {QStringLiteral("1"), QStringLiteral("0")};
    QStringList values;
    for (int i = 0; i < count; ++i)
        values << QString::number(i);
    return values;
}

QList<ReviewItem> shownItems(const QByteArray& scoringItemFile, const QString& bid, const QString& bjbz)
{
    // Goes through three levels: tender entries, the JSON held in znpsjson, and the review items
    // within it. Anything malformed is skipped at its own level, so one bad entry does not hide
    // the others; a file that is not an array gives an empty list.
    QList<ReviewItem> items;
    const QJsonDocument doc = QJsonDocument::fromJson(scoringItemFile);
    if (!doc.isArray())
        return items;
    for (const QJsonValue& entryValue : doc.array()) {
        const QJsonObject entry = entryValue.toObject();
        const QJsonValue fblist = entry.value(QLatin1String("fblist"));
        if (!fblist.isArray())
            continue;
        // An empty lot switches the lot filter off; otherwise one element of fblist must carry the
        // lot in bbh.
        if (!bid.isEmpty()) {
            bool listed = false;
            for (const QJsonValue& lot : fblist.toArray())
                if (jsonText(lot.toObject().value(QLatin1String("bbh"))) == bid)
                    listed = true;
            if (!listed)
                continue;
        }
        const QString znps = jsonText(entry.value(QLatin1String("znpsjson")));
        if (znps.isEmpty())
            continue;
        const QJsonDocument inner = QJsonDocument::fromJson(znps.toUtf8());
        if (!inner.isObject())
            continue;
        const QJsonValue list = inner.object().value(QLatin1String("pb_review_elementList"));
        if (!list.isArray())
            continue;
        for (const QJsonValue& itemValue : list.toArray()) {
            const QJsonObject o = itemValue.toObject();
            ReviewItem item;
            if (!member(o, "review_item", item.title) || !member(o, "psx_id", item.psxId)
                || !member(o, "review_instructions", item.instructions) || !member(o, "sfab", item.sfab)
                || !o.value(QLatin1String("pb_response_variableList")).isArray())
                continue;
            if (item.psxId.isEmpty())
                continue;
            // Anonymous items belong to the anonymous part and to no other. With bjbz 2, an item
            // with sfab 1 is kept and one with sfab 0 dropped; with bjbz 1 or 0 it is the other
            // way round.
            const bool anonymousItem = item.sfab == QLatin1String("1");
            if ((bjbz == QLatin1String("2")) != anonymousItem)
                continue;
            const QJsonArray vars = o.value(QLatin1String("pb_response_variableList")).toArray();
            // Taken from the raw array, before incomplete variables are dropped, so an item whose
            // variables are all skipped still gets its field for supplementary remarks.
            item.hasVariableList = !vars.isEmpty();
            for (const QJsonValue& varValue : vars) {
                const QJsonObject vo = varValue.toObject();
                ResponseVariable v;
                // All five members must be present, but null is accepted as empty for the four
                // other than the id. A variable that lacks one is left out while its item stays.
                if (!member(vo, "response_variable_id", v.id) || !member(vo, "variable_type", v.type, true)
                    || !member(vo, "variable_name", v.name, true)
                    || !member(vo, "variable_type_name", v.typeName, true) || !member(vo, "suffix", v.suffix, true))
                    continue;
                item.variables << v;
            }
            items << item;
        }
    }
    return items;
}

QString pageLinks(const QString& evidence, const QString& psxId)
{
    QString out;
    // For 投标文件3-5 the link reads P3-5 with the word as its title. The × carries the complete
    // reference in YM, which delYmClicked compares with the stored entries. Parts without a known
    // word, including empty ones, produce nothing.
    for (const QString& r : evidence.split(QLatin1Char(';'))) {
        const QString k = kindOf(r);
        if (k.isEmpty())
            continue;
        out += QStringLiteral("<div class=\"pagelocation\"><a href=\"#\" class=\"pagenumber\" title=\"%1\">P%2</a>"
                              "<a name=\"del_ym\" href=\"#\" class=\"pagenumber\" YM=\"%3\" psxid=\"%4\">×</a></div>")
                   .arg(esc(k), esc(r.mid(k.size())), esc(r), esc(psxId))
               + kCrLf;
    }
    return out;
}

QString itemBlock(int n, const ReviewItem& item, const OrderedJsonObject* result)
{
    // Two kinds of element id are used. The block id is built from the running number, and block 1
    // starts as the current one, matching the psx_1 that pfgl_ShowPsx sets. The page list id is
    // built from the item id, because storeEvidence and delYmClicked know the item but not its
    // number.
    const QString num = QString::number(n);
    const QString p = esc(item.psxId);
    const QString t = esc(item.title);
    QString out;
    out += QStringLiteral("<div class=\"%1\" name=\"psx_zbt\" id=\"psx_%2\" psxid=\"%3\" psxbt=\"%4\">")
               .arg(n == 1 ? QStringLiteral("bidder-list current") : QStringLiteral("bidder-list"), num, p, t)
           + kCrLf;
    out += QStringLiteral("<div class=\"bidder-title hand\">") + kCrLf;
    out += QStringLiteral("<div class=\"title-left\" name=\"psxname\" id=\"psx_name_%1\" psxid=\"%2\" psxbt=\"%3\">")
               .arg(num, p, t)
           + kCrLf;
    out += (n == 1 ? QStringLiteral("<h4>") : QStringLiteral("<h4 class=\"mt20\">")) + t + QStringLiteral("</h4>")
           + kCrLf;
    out += QStringLiteral("</div>") + kCrLf + QStringLiteral("</div>") + kCrLf;
    out += QStringLiteral("<div class=\"keyword-block hand\" name=\"psxsm\" id=\"psx_sm_%1\">").arg(num) + kCrLf;
    out += QStringLiteral("<p>") + esc(item.instructions) + QStringLiteral("</p>") + kCrLf;
    out += QStringLiteral("</div>") + kCrLf;
    out += QStringLiteral("<ul class=\"reul\">") + kCrLf;
    out += QStringLiteral("<li id=\"psx_ym_%1\">").arg(p) + kCrLf;
    out += QStringLiteral("<span class=\"b\">关联的页码：</span>") + kCrLf;
    const QString links = pageLinks(storedText(result, QStringLiteral("evidence_") + item.psxId), item.psxId);
    out += links.isEmpty() ? QStringLiteral("<span class=\"b red\">暂未关联</span>") + kCrLf : links;
    out += QStringLiteral("</li>") + kCrLf + QStringLiteral("</ul>") + kCrLf;
    // A variable without an id is not shown, as its answer would have no member name to be stored
    // under.
    for (const ResponseVariable& v : item.variables) {
        if (v.id.isEmpty())
            continue;
        out += variableBlock(v, storedText(result, QStringLiteral("variable_") + v.id));
    }
    // The remarks belong to the item rather than to a variable, so they are kept under response_
    // plus the item id.
    if (item.hasVariableList) {
        out += QStringLiteral("<div class=\"bidder\">") + kCrLf;
        out += QStringLiteral("<h6 class=\"b mt20\">补充说明：</h6>") + kCrLf;
        out += QStringLiteral("<input type=\"text\" onchange=\"myChange_edit_bcsm(this,this.value)\" "
                              "class=\"form-control mt5\" placeholder=\"请输入补充说明\" value=\"%1\" psxid=\"%2\">")
                   .arg(esc(storedText(result, QStringLiteral("response_") + item.psxId)), p)
               + kCrLf;
        out += QStringLiteral("</div>") + kCrLf;
    }
    out += QStringLiteral("</div>") + kCrLf;
    return out;
}

int logicalCompare(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    // Compares runs of digits as numbers and other characters one by one, so 投标文件2 sorts before
    // 投标文件10, where a plain text comparison would put 10 first.
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype ie = i, je = j;
            while (ie < a.size() && isDigit(a[ie]))
                ++ie;
            while (je < b.size() && isDigit(b[je]))
                ++je;
            // Leading zeros do not make a number larger.
            qsizetype is = i, js = j;
            // Stops one digit before the end of the run, so "000" is still compared as "0" rather
            // than as nothing.
            while (is < ie - 1 && a[is] == QLatin1Char('0'))
                ++is;
            while (js < je - 1 && b[js] == QLatin1Char('0'))
                ++js;
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare correctly as text. No conversion takes place, so page numbers of any length
            // cannot overflow.
            if (ie - is != je - js)
                return ie - is < je - js ? -1 : 1;
            const int c = QStringView(a).mid(is, ie - is).compare(QStringView(b).mid(js, je - js));
            if (c != 0)
                return c < 0 ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is the beginning of the other here, and the shorter comes first: 投标文件3 sorts before
    // 投标文件3-5.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

CleanNumber cleanNumber(const QString& typed, bool fourDecimals)
{
    // The length limit applies to the text as typed, before cleaning, so characters removed later
    // still use up room. A typed placeholder must go next, or it would turn into a decimal point
    // below.
    QString s = typed.left(kNumberLimit);
    // The first point stays, later ones go.
    s.remove(QStringLiteral("$#$"));
    const qsizetype firstPoint = s.indexOf(QLatin1Char('.'));
    // The first point is hidden behind the placeholder while the others are deleted: "1.2.3"
    // becomes "1$#$2.3", then "1$#$23", then "1.23".
    if (firstPoint >= 0) {
        s.replace(firstPoint, 1, QStringLiteral("$#$"));
        s.remove(QLatin1Char('.'));
        s.replace(QStringLiteral("$#$"), QStringLiteral("."));
    }
    // A leading minus is remembered and put back at the end; all others are dropped, so "-5-3"
    // becomes "-53".
    const bool minus = s.startsWith(QLatin1Char('-'));
    s.remove(QLatin1Char('-'));
    // "007" becomes "7" and "00.5" becomes "0.5". A single "0" and the zero in front of a point
    // are kept.
    while (s.startsWith(QLatin1Char('0')) && s.size() >= 2 && !s.startsWith(QLatin1String("0.")))
        s.remove(0, 1);
    // ASCII digits only: full-width ones go with the other characters.
    static const QRegularExpression notNumber(QStringLiteral("[^0-9.]"));
    static const QRegularExpression points(QStringLiteral("\\.{2,}"));
    static const QRegularExpression leadingPoint(QStringLiteral("^\\."));
    static const QRegularExpression fourPlaces(QStringLiteral("^(\\-)*([0-9]+)\\.([0-9]{4}).*$"));
    s.remove(notNumber);
    s.replace(points, QStringLiteral("."));
    s.remove(leadingPoint);
    // Cuts after the fourth decimal without rounding, so "1.23456" becomes "1.2345". Shorter
    // fractions do not match the pattern and stay as typed.
    if (fourDecimals)
        s.replace(fourPlaces, QStringLiteral("\\1\\2.\\3"));
    if (minus)
        s.prepend(QLatin1Char('-'));
    CleanNumber r;
    r.shown = s;
    // The field and the stored answer may differ: "12." stays visible but is stored as "12", and a
    // lone "-" is stored as "0". Empty input is stored as empty.
    r.stored = s.endsWith(QLatin1Char('.')) ? s.chopped(1) : s;
    if (r.stored == QLatin1String("-"))
        r.stored = QStringLiteral("0");
    return r;
}

// --- the showing -------------------------------------------------------------

void TPfglHtmlMainLogic::pfgl_ShowPsx()
{
    // Without an item file the method returns before anything is reset, so the earlier contents
    // stay.
    try {
        if (!QFileInfo::exists(FPfglJsonFile))
            return;
        // Drops the result object in memory, along with changes that were not saved. If the result
        // file is missing or does not parse, no object exists until storeMember makes one for the
        // first answer.
        FTJJson.reset();
        FChanged = false;
        QString linkText;
        if (QFileInfo::exists(FGltjJsonFile)) {
            LogInfo(QStringLiteral("PSXGL show --- 存在评审数据文件：") + FGltjJsonFile);
            ClientHelpers::ReadTextFromFile(FGltjJsonFile, linkText, QStringLiteral("UTF-8"), false);
            FTJJson = OrderedJsonObject::parse(linkText.toUtf8());
        }
        if (!FTJJson)
            LogInfo(QStringLiteral("PSXGL show --- 评审数据文件为空：") + linkText);

        FislOpened = false;
        FzPsxCount = 0;
        FyPsxCount = 0;
        FDQPsx_element_id.clear();
        FDQPdf_Value3 = QStringLiteral("投标文件");
        pfgl_QuXiaoQJDW();
        m_itemText.clear();
        // A lot without items must not show the items of the last one.
        m_view.clearPanel(Panel::Left);

        QString itemsText;
        ClientHelpers::ReadTextFromFile(FPfglJsonFile, itemsText, QStringLiteral("UTF-8"), false);
        const QList<ReviewItem> items = shownItems(itemsText.toUtf8(), FBID, Fbz_BJBZ);
        // Points into the member itself, so it holds only as long as FTJJson is not reset or
        // replaced; the loop below merely reads through it.
        const OrderedJsonObject* result = FTJJson ? &*FTJJson : nullptr;
        for (const ReviewItem& item : items) {
            const int n = ++FzPsxCount;
            // The first item loads the left template and becomes the current one. With no items
            // FislOpened stays false, and the page-link handlers refuse to work.
            if (n == 1) {
                m_view.loadTemplate(Panel::Left, QString::fromLatin1(kLeftTemplate));
                FislOpened = true;
                FDQPsxIndex = QStringLiteral("psx_1");
                FDQPsx_element_id = item.psxId;
                FDQPsx_item = item.title;
                if (!FPfglPdfFiles3.isEmpty())
                    FDQPdf_Value3 = FPfglPdfFiles3.value(1);
            }
            m_itemText += itemBlock(n, item, result);
            // Items that already have a link are counted for the heading; later changes recount
            // through c_getYglpsxgs.
            if (!evidence(item.psxId).isEmpty())
                ++FyPsxCount;
        }
        // No generated page: the item list goes into the template as it
        // stands, so nothing is written beside the program.
        if (FislOpened) {
            m_view.setInnerHtml(Panel::Left, QStringLiteral("gl_psxs"), m_itemText);
            refreshHeading();
        }

        m_view.loadTemplate(Panel::Top, QString::fromLatin1(kTopTemplate));
        m_view.setInnerHtml(Panel::Top, QStringLiteral("top_bt"), esc(FDQPsx_item));
        QString options;
        // The option value is the map key, which myChange_select_xzwj receives back. Key 1 is
        // preselected because that file is loaded at the end of this method.
        for (auto it = FPfglPdfFiles2.cbegin(); it != FPfglPdfFiles2.cend(); ++it)
            options += QStringLiteral("<option value=\"%1\"%2>%3</option>")
                           .arg(QString::number(it.key()), it.key() == 1 ? QStringLiteral(" selected") : QString(),
                                esc(it.value()))
                       + kCrLf;
        if (!options.isEmpty())
            m_view.setInnerHtml(Panel::Top, QStringLiteral("top_wjs"), options);
        m_view.repaint(Panel::Top);

        if (FPfglPdfFiles1.contains(1) && QFileInfo::exists(FPfglPdfFiles1.value(1)))
            m_view.loadPdf(FPfglPdfFiles1.value(1));
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("PSXGL show except:") + QString::fromLocal8Bit(e.what()));
    }
}

void TPfglHtmlMainLogic::refreshHeading()
{
    // With 3 of 10 items linked the heading reads 评审项（3/10已设置）.
    m_view.setInnerHtml(Panel::Left, QStringLiteral("gl_biaoti"),
                        QStringLiteral("<h4>评审项（%1/%2已设置）</h4>").arg(FyPsxCount).arg(FzPsxCount));
}

// --- stored members ----------------------------------------------------------

QString TPfglHtmlMainLogic::evidence(const QString& psxid) const
{
    // A stored "null" counts as no links, so the link methods do not treat the word as an entry.
    const QString v = storedText(FTJJson ? &*FTJJson : nullptr, QStringLiteral("evidence_") + psxid).trimmed();
    return isNullText(v) ? QString() : v;
}

void TPfglHtmlMainLogic::storeMember(const QString& key, const QString& value)
{
    // The object is created with the first answer when no result file could be read. Values are
    // stored as JSON strings, numbers included, and the change flag is what makes pfgl_SaveGljg
    // write.
    if (!FTJJson)
        FTJJson = OrderedJsonObject();
    FTJJson->insert(key, QJsonValue(value));
    FChanged = true;
}

void TPfglHtmlMainLogic::storeEvidence(const QString& psxid, QStringList entries)
{
    // Sorts by page number within each word before joining with semicolons, then redraws the page
    // list of this one item. The recount has to follow storeMember, as it reads the stored
    // members.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const QString& a, const QString& b) { return logicalCompare(a, b) < 0; });
    storeMember(QStringLiteral("evidence_") + psxid, entries.join(QLatin1Char(';')));
    m_view.setInnerHtml(Panel::Left, QStringLiteral("psx_ym_") + psxid,
                        pageLinks(entries.join(QLatin1Char(';')), psxid));
    m_view.repaint(Panel::Left);
    FyPsxCount = c_getYglpsxgs();
    refreshHeading();
}

int TPfglHtmlMainLogic::c_getYglpsxgs() const
{
    // Counts stored evidence members rather than shown items. For the anonymous part a member
    // counts if it contains 暗标文件; for other parts it counts if it is neither empty nor "null" and
    // lacks that word. With 投标文件3 under one item and 暗标文件2 under another, each part counts one.
    try {
        if (!FTJJson)
            return 0;
        int count = 0;
        for (const auto& [key, value] : FTJJson->members()) {
            if (!key.startsWith(QLatin1String("evidence_")))
                continue;
            // Straight and curly quotes are removed first, so a value consisting of nothing but
            // quotes counts as empty.
            QString v = jsonText(value);
            v.remove(QLatin1Char('"'));
            v.remove(QChar(0x201C));
            v.remove(QChar(0x201D));
            const bool anonymous = v.contains(QStringLiteral("暗标文件"));
            if (Fbz_BJBZ == QLatin1String("2") ? anonymous : (!v.isEmpty() && !isNullText(v) && !anonymous))
                ++count;
        }
        return count;
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("getYglpsxgs except:") + QString::fromLocal8Bit(e.what()));
        return 0;
    }
}

int TPfglHtmlMainLogic::currentPage() const
{
    // References number pages from 1 while the view's index starts at 0. Callers refuse results
    // below 1.
    return m_view.currentPageIndex() + 1;
}

// --- clicks ------------------------------------------------------------------

void TPfglHtmlMainLogic::psxClicked(const QString& blockName, const QString& id, const QString& psxid,
                                    const QString& psxbt)
{
    if (blockName != QLatin1String("psx_zbt"))
        return;
    // The clicked item is noted even if it is already the current one; the redraw below is needed
    // just for a real change.
    FNewPsxIndex = id;
    FNewPsx_element_id = psxid;
    FNewPsx_item = psxbt;
    if (id == FDQPsxIndex)
        return;
    // Both classes are changed before FDQPsxIndex is overwritten, since it still names the block
    // that must lose its highlight.
    m_view.setClass(Panel::Left, id, QStringLiteral("bidder-list current"));
    m_view.setClass(Panel::Left, FDQPsxIndex, QStringLiteral("bidder-list"));
    FDQPsxIndex = id;
    FDQPsx_element_id = psxid;
    FDQPsx_item = psxbt;
    m_view.setInnerHtml(Panel::Top, QStringLiteral("top_bt"), esc(psxbt));
    m_view.repaint(Panel::Left);
    m_view.repaint(Panel::Top);
}

void TPfglHtmlMainLogic::delYmClicked(const QString& psxid, const QString& ym)
{
    if (!FislOpened || psxid.isEmpty())
        return;
    const QString value = evidence(psxid);
    if (value.isEmpty())
        return;
    QStringList entries = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // Removes entries equal to the clicked reference, ignoring case. Deleting the last one stores
    // an empty text rather than removing the member, and c_getYglpsxgs does not count empty
    // values. The remaining entries keep their order, so no new sort is needed.
    entries.removeIf([&](const QString& e) { return e.compare(ym, Qt::CaseInsensitive) == 0; });
    const QString joined = entries.join(QLatin1Char(';'));
    storeMember(QStringLiteral("evidence_") + psxid, joined);
    m_view.setInnerHtml(Panel::Left, QStringLiteral("psx_ym_") + psxid, pageLinks(joined, psxid));
    m_view.repaint(Panel::Left);
    // Counted by the part's kind, as after linking: every evidence member
    // would count the other parts' links in this part's heading.
    FyPsxCount = c_getYglpsxgs();
    refreshHeading();
}

void TPfglHtmlMainLogic::topLinkClicked(const QString& id)
{
    // Three links of the top panel act: one links the current page, one marks the start or end of
    // a page range, one finishes. Other ids are ignored.
    if (id == QLatin1String("top_dydw"))
        pfgl_DYDW();
    else if (id == QLatin1String("top_qjdw"))
        pfgl_QJDW();
    else if (id == QLatin1String("top_dwwc"))
        pfgl_Finish();
}

void TPfglHtmlMainLogic::pfgl_QuXiaoQJDW()
{
    // Forgets a range whose end was not yet set. An open entry such as 投标文件3- stays stored; the
    // next linking step that rewrites the item's list removes the dash and leaves a single page.
    FQjdw_jxz = false;
    FQjdw_dycym = -1;
    FQjdw_decym = -1;
}

void TPfglHtmlMainLogic::pfgl_DYDW()
{
    // Linking a single page cancels a range in progress, even if the link itself is then refused.
    pfgl_QuXiaoQJDW();
    const int p = currentPage();
    if (!FislOpened || p < 1 || FDQPsx_element_id.isEmpty())
        return;
    const QString k = FDQPdf_Value3;
    const QString entry = k + QString::number(p);
    QStringList list = evidence(FDQPsx_element_id).split(QLatin1Char(';'));
    if (list.contains(entry))
        return;
    // Runs backwards because removeAt shifts the later entries. On page 5 the list 投标文件3-;投标文件5-8
    // becomes 投标文件3;投标文件5: the range starting at the page gives way to the page, and the open
    // start becomes a single one. Splitting an empty value yields one empty entry, which is
    // removed here too.
    for (qsizetype i = list.size(); i-- > 0;) {
        if (list.at(i).isEmpty() || list.at(i).startsWith(entry + QLatin1Char('-')))
            list.removeAt(i);
        else if (list.at(i).endsWith(QLatin1Char('-')))
            list[i].chop(1);
    }
    list << entry;
    storeEvidence(FDQPsx_element_id, list);
}

void TPfglHtmlMainLogic::pfgl_QJDW()
{
    const int p = currentPage();
    if (!FislOpened || p < 1 || FDQPsx_element_id.isEmpty())
        return;
    const QString k = FDQPdf_Value3;
    QStringList list = evidence(FDQPsx_element_id).split(QLatin1Char(';'));
    // The first press stores an open entry such as 投标文件3- so that the start is visible at once.
    // Entries for the same page and ranges starting there are replaced, and other open starts
    // become single pages.
    if (!FQjdw_jxz) {
        FQjdw_dycym = p;
        FQjdw_decym = -1;
        const QString page = k + QString::number(p);
        for (qsizetype i = list.size(); i-- > 0;) {
            if (list.at(i).isEmpty() || list.at(i).startsWith(page + QLatin1Char('-')) || list.at(i) == page)
                list.removeAt(i);
            else if (list.at(i).endsWith(QLatin1Char('-')))
                list[i].chop(1);
        }
        list << page + QLatin1Char('-');
        FQjdw_jxz = true;
        storeEvidence(FDQPsx_element_id, list);
        return;
    }
    if (FQjdw_dycym < 1) {
        pfgl_QuXiaoQJDW();
        return;
    }
    // The second press closes the range. Single and open entries for both ends go, since the range
    // covers them. Starting on page 8 and ending on page 3 removes 投标文件8- and any range beginning
    // at 3, then adds 投标文件3-8.
    FQjdw_decym = p;
    const int a = FQjdw_dycym, b = FQjdw_decym;
    const QString ka = k + QString::number(a), kb = k + QString::number(b);
    for (qsizetype i = list.size(); i-- > 0;) {
        const QString& e = list.at(i);
        if (e.isEmpty() || e == kb || e == kb + QLatin1Char('-') || e == ka || e == ka + QLatin1Char('-')
            || (b < a && e.startsWith(kb + QLatin1Char('-'))))
            list.removeAt(i);
        else if (e.endsWith(QLatin1Char('-')))
            list[i].chop(1);
    }
    list << k + QString::number(std::min(a, b)) + QLatin1Char('-') + QString::number(std::max(a, b));
    pfgl_QuXiaoQJDW();
    storeEvidence(FDQPsx_element_id, list);
}

void TPfglHtmlMainLogic::pfgl_Finish()
{
    // With all items linked the window closes without a question. Otherwise the bidder sees the
    // figures, such as 10 items, 7 linked and 3 open, and a refusal leaves the window and a range
    // in progress as they are.
    if (FyPsxCount >= FzPsxCount) {
        pfgl_QuXiaoQJDW();
        m_view.closeWindow();
        return;
    }
    const QString question = QStringLiteral("共 %1 项设置项，已关联 %2 项，未关联 %3 项。确定要退出吗？")
                                 .arg(FzPsxCount)
                                 .arg(FyPsxCount)
                                 .arg(FzPsxCount - FyPsxCount);
    if (m_view.askYesNo(QStringLiteral("提示"), question)) {
        pfgl_QuXiaoQJDW();
        m_view.closeWindow();
    }
}

// --- answers -----------------------------------------------------------------

WriteBack TPfglHtmlMainLogic::numberChanged(const QString& blid, const QString& value, bool fourDecimals)
{
    WriteBack back;
    if (blid.isEmpty())
        return back;
    try {
        pfgl_QuXiaoQJDW();
        const CleanNumber n = cleanNumber(value, fourDecimals);
        // The page is told to rewrite its field when cleaning changed the text: "12.5元" shows as
        // "12.5" afterwards. The answer is stored in either case, in the form without a trailing
        // point.
        if (n.shown != value) {
            back.write = true;
            back.value = n.shown;
        }
        storeMember(QStringLiteral("variable_") + blid, n.stored);
    } catch (const std::exception&) {
        // If storing fails, the field is emptied, so the page does not show a value that was not
        // kept.
        back.write = true;
        back.value.clear();
    }
    return back;
}

WriteBack TPfglHtmlMainLogic::myChange_edit_jy0(const QString& blid, const QString& value)
{
    // Type 0 keeps as many decimals as were typed, within the length limit.
    return numberChanged(blid, value, false);
}

WriteBack TPfglHtmlMainLogic::myChange_edit_jy1(const QString& blid, const QString& value)
{
    // Type 1 cuts the number to four decimals.
    return numberChanged(blid, value, true);
}

void TPfglHtmlMainLogic::myChange_radio_jy2(const QString& blid, const QString& valueAttribute, const QString& value)
{
    try {
        // Here value is the checked state, and valueAttribute holds the answer. A button reported
        // as unchecked is ignored, so it cannot overwrite the choice that replaced it.
        if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) != 0 || blid.isEmpty())
            return;
        pfgl_QuXiaoQJDW();
        if (!valueAttribute.isEmpty())
            storeMember(QStringLiteral("variable_") + blid, valueAttribute);
    } catch (const std::exception&) {
    }
}

WriteBack TPfglHtmlMainLogic::storeLimitedText(const QString& key, const QString& value, bool ctrlEnd)
{
    WriteBack back;
    try {
        pfgl_QuXiaoQJDW();
        QString s = value;
        // Text over the limit is cut, and the cut text goes back to the page so that the field and
        // the stored answer agree. Shorter text needs no write-back. ctrlEnd is passed through:
        // true for the textarea, false for the one-line remarks.
        if (s.size() > kTextLimit) {
            s.truncate(kTextLimit);
            back = {true, s, ctrlEnd};
        }
        storeMember(key, s);
    } catch (const std::exception&) {
        back = {true, QString(), ctrlEnd};
    }
    return back;
}

WriteBack TPfglHtmlMainLogic::myChange_textarea_jy3(const QString& blid, const QString& value)
{
    return blid.isEmpty() ? WriteBack{} : storeLimitedText(QStringLiteral("variable_") + blid, value, true);
}

WriteBack TPfglHtmlMainLogic::myChange_edit_bcsm(const QString& psxid, const QString& value)
{
    return psxid.isEmpty() ? WriteBack{} : storeLimitedText(QStringLiteral("response_") + psxid, value, false);
}

void TPfglHtmlMainLogic::myChange_select_xzwj(const QString& value)
{
    try {
        if (value.isEmpty())
            return;
        // A range in progress is given up first, because its start page belongs to the file shown
        // until now and the end would be read from another one.
        pfgl_QuXiaoQJDW();
        bool ok = false;
        const int key = value.toInt(&ok);
        // An unreadable key, an unknown one or a missing file leaves the current document and its
        // word in place.
        if (!ok || !FPfglPdfFiles1.contains(key) || !QFileInfo::exists(FPfglPdfFiles1.value(key)))
            return;
        m_view.loadPdf(FPfglPdfFiles1.value(key));
        // References made from now on begin with the word of the newly shown file.
        if (FPfglPdfFiles3.contains(key))
            FDQPdf_Value3 = FPfglPdfFiles3.value(key);
    } catch (const std::exception&) {
    }
}

bool TPfglHtmlMainLogic::pfgl_SaveGljg()
{
    // Having no target, no answers or no changes counts as success, so the caller gets false just
    // for a failed write.
    if (FGltjJsonFile.isEmpty() || !FTJJson || !FChanged)
        return true;
    try {
        ClientHelpers::WriteTextToFile(FGltjJsonFile, QString::fromUtf8(FTJJson->toJson()), QStringLiteral("UTF-8"),
                                       false, true);
        // Cleared after the write has returned; if it throws, the flag stays set and a later call
        // tries again.
        FChanged = false;
        return true;
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("PSXGL save except:") + QString::fromLocal8Bit(e.what()));
        return false;
    }
}

} // namespace pfgl
