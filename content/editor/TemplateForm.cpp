/*
 * Turns the template text of a content into rows of typed editors, loads the posted answer into
 * them, applies edits and produces the row to save. BuildTemplateForm makes one row per text line
 * and puts an editor in place of each {Cnn} that names a column. All state lives in FormPage,
 * where the tag nn * 100 + SXH * 10000 links column, editor and words field, so build, edits and
 * save must compute it alike. The edit functions return true when the content is to be marked
 * changed. A build appends to FormPage, so reset has to come before a new one.
 */
#include "content/editor/TemplateForm.h"
#include "model/ContentKind.h"

#include "common/ClientHelpers.h"
#include "common/RmbConvert.h"
#include "common/velCommon.h"
#include "content/editor/ColumnRules.h"
#include "model/BIDDATA.h"
#include "model/NodeWalk.h"
#include "platform/Prompter.h"

#include <QRegularExpression>

#include <cmath>

using xmlbind::childText;
using xmlbind::IXMLNode;
using xmlbind::ItemForm;

namespace content::editor {

namespace {

// The content's bound class, whose readers never create an item; null for a
// node outside a bound project, which then reads as empty.
model::BIDDATA::IXMLCONTENT bound(const IXMLNode& content)
{
    return std::dynamic_pointer_cast<model::BIDDATA::TXMLCONTENT>(content);
}

constexpr int kButtonBase = 1000;

// Blanks around the number are allowed; empty or unreadable text gives the fallback, so a column
// without CD counts as 1 and one without XSW as 0.
int numberOr(const QString& text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

void message(const QString& text)
{
    platform::Prompter::instance().message(text, QStringLiteral("提示"));
}

// Lines as a string list holds them: a closing line break adds no line.
QStringList templateLines(const QString& nr)
{
    if (nr.isEmpty())
        return {};
    // "\r\n" stands first in the pattern so that it counts as one break, not two. "a\r\nb\r\n"
    // splits into "a", "b" and an empty piece, which is then dropped.
    QStringList lines = nr.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (lines.size() > 1 && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

IXMLNode columnOf(const IXMLNode& content, const QString& digits)
{
    // The digits are compared as text: {C01} finds the column named "C01", never "C1". The first
    // match wins.
    const QString zdmc = QLatin1Char('C') + digits;
    for (const IXMLNode& col : xmlbind::items(content, "GRID", "COLUMN"))
        if (childText(col, "ZDMC") == zdmc)
            return col;
    return nullptr;
}

// Keeps document order and empty entries, because LoadBrandRates pairs several such lists by
// position.
QStringList textList(const IXMLNode& holder, const char* name)
{
    QStringList out;
    for (const IXMLNode& n : xmlbind::children(holder, name))
        out << n->text();
    return out;
}

// Decides between one rate editor and the brand grid. Build and save must ask the same question,
// or the save would read the wrong store.
bool perBrand(const IXMLNode& project)
{
    const int z = numberOr(childText(project, "ZBJGBZ"), 0);
    return z == 2 || z == 3;
}

// The state one content's build works with.
struct Build {
    EditorPage& page;
    PageGroup& group;
    IXMLNode project, content;
    QString lotId;
    int sxh;
    // Points into the rows of the last FormContent. Adding a row may move that vector, so line
    // sets the pointer anew each time.
    FormRow* row = nullptr;

    FormPage& forms() { return page.forms; }

    void label(const QString& text)
    {
        // A label keeps tag 0, which FormPage::element never looks up.
        FormElement e;
        e.kind = ElementKind::Label;
        e.text = text;
        row->elements.push_back(e);
        ++forms().labelCount;
    }

    void placeholder(const QString& digits, QString* following)
    {
        const IXMLNode col = columnOf(content, digits);
        if (!col)
            return;   // no such column: the placeholder leaves no trace
        bool ok = false;
        const int nn = digits.toInt(&ok);
        // The editor must exist before the posted value is loaded, as loadPostedValue finds it by
        // its tag.
        addColumnEditor(col, ok ? nn : 0, following);
        loadPostedValue(col, ok ? nn : 0);
    }

    // Adds an editor and notes its tag in creation order. Words fields, brand grids and quote
    // tables go into the row without being listed. The returned reference ends with the next
    // element added to the row.
    FormElement& listed(FormElement e)
    {
        row->elements.push_back(e);
        forms().editorList.push_back(e.tag);
        return row->elements.back();
    }

    // Chooses the editor by SJLX; a type that none of the tests knows becomes a text editor. The
    // tag is set before the branches, so each kind can be found by column number.
    void addColumnEditor(const IXMLNode& col, int nn, QString* following)
    {
        const QString sjlx = childText(col, "SJLX");
        const QString cdText = childText(col, "CD");
        const int cd = numberOr(cdText, 1);
        const int xsw = numberOr(childText(col, "XSW"), 0);
        const QString zdsm = childText(col, "ZDSM");
        const model::BIDDATA::IXMLCONTENT c = bound(content);
        const int sfzdjs = numberOr(c ? c->findSFZDJS() : QString(), 0);
        FormElement e;
        // nn comes from two characters, so at most 99 * 100 = 9900 is added and the tag stays
        // below the next content's range. Column 7 of content 2 gets 20700.
        e.tag = nn * 100 + sxh * 10000;
        e.sjlx = sjlx;
        e.columnId = childText(col, "ID");
        if (isAmountType(sjlx)) {
            e.kind = ElementKind::Amount;
            // One character more than CD leaves room for the decimal point: CD 5 with XSW 2 allows
            // 6 characters, enough for the bound 999.99.
            e.maxLength = cd + 1;
            e.decimals = std::max(0, xsw);
            e.displayFormat = amountDisplayFormat(xsw);
            e.maxValueText = amountMaxValueText(cd, xsw);
            readNumber(e.maxValueText, &e.maxValue);
            e.hint = zdsm;
            listed(e);
            if (sjlx == QLatin1String("Q")) {
                // The piece still starts with its digits and the brace, as in "01}元整", so position
                // 3 is the character after the placeholder. The unit is put between amount and
                // words and cut from the piece, or line would print it a second time. A
                // placeholder at the start of a line passes null, and its unit follows the words.
                if (following && following->mid(3, 1) == QStringLiteral("元")) {
                    label(QStringLiteral("元"));
                    following->remove(3, 1);
                }
                FormElement words;
                words.kind = ElementKind::Words;
                // The exact negative of the amount's tag, by which the widget finds its words
                // field: 10100 pairs with -10100, and the words are stored under "A10100".
                words.tag = -(sxh * 10000) - nn * 100;
                words.wordsField = QLatin1Char('A') + QString::number(e.tag);
                words.readOnly = true;
                words.width = 200;
                // The entry also marks that this amount has words: loading and editing update the
                // words only where the field already exists.
                forms().amountWords[words.wordsField] = QString();
                row->elements.push_back(words);
            }
        } else if (sjlx == QLatin1String("Y")) {
            // Set before the split because both forms need it: the single editor checks its own
            // text with it, and setBrandRate checks each grid cell.
            e.mask = rateMask(xsw);
            if (!perBrand(project)) {
                e.kind = ElementKind::Rate;
                // With SFZDJS 1 the rate is computed: its tag is kept in yhlTextEdit, and
                // read-only makes setEditorText refuse typed input.
                page.autoCalcYHL = sfzdjs == 1;
                e.hint = zdsm;
                e.showHint = true;
                e.width = editorWidth(cd, forms().pageWidth);
                if (page.autoCalcYHL) {
                    forms().yhlTextEdit = e.tag;
                    e.hint += QStringLiteral("(系统自动计算)");
                    e.readOnly = true;
                }
                listed(e);
            } else {
                page.autoCalcYHL = true;
                // LoadBrandRates appends, so records left from an earlier grid would stay in front
                // of the new ones and enter the mean.
                forms().brandRates.clear();   // the table is opened anew
                if (sfzdjs == 1)
                    forms().brandRatesAutoEdit = false;
                e.kind = ElementKind::BrandGrid;
                e.readOnly = sfzdjs == 1;
                row->elements.push_back(e);
            }
        } else if (sjlx == QLatin1String("B")) {
            addPriceTable(col, nn, e, cd, xsw, sfzdjs);
        } else if (isNumberType(sjlx)) {
            e.kind = ElementKind::Number;
            e.mask = numberMask(QStringLiteral("N"), cd, xsw);
            e.hint = numberHint(zdsm, cdText, xsw);
            e.showHint = true;
            e.width = editorWidth(cd, forms().pageWidth);
            listed(e);
        } else {
            e.kind = ElementKind::Text;
            // Half of CD, rounded down: CD 50 allows 25 characters. CD 0 or 1 gives 0, which means
            // no limit.
            e.maxLength = std::max(0, cd / 2);
            e.hint = textHint(zdsm, cd);
            e.showHint = true;
            e.width = editorWidth(cd, forms().pageWidth);
            listed(e);
        }
    }

    void addPriceTable(const IXMLNode& col, int nn, FormElement e, int cd, int xsw, int sfzdjs)
    {
        PriceTable t;
        t.Tag = nn;
        t.editorTag = e.tag;
        t.mask = numberMask(QStringLiteral("B"), cd, xsw);
        t.readOnly = sfzdjs == 1;
        for (const IXMLNode& bz : xmlbind::items(col, "BZS", "BZ"))
            t.currencies.push_back({childText(bz, "BZDM"), childText(bz, "BZMC")});
        // Presets only for a column without posted quotes.
        if (childText(col, "SFYT") == QLatin1String("1")) {
            // loadPostedValue later appends the posted quotes to these rows, so presets added
            // beside them would be saved as further quotes.
            const IXMLNode cell = FindPostedCell(content, col, lotId);
            if (!cell || xmlbind::items(cell, "DBZBJS", "DBZBJ").empty()) {
                for (const IXMLNode& ytz : xmlbind::children(xmlbind::child(col, "YTSJ"), "YTZ")) {
                    QStringList parts;
                    velCommon::SplitText(ytz->text(), QStringLiteral(";"), parts);
                    // The preset's second part is the currency code and the third its name, while
                    // PriceRow holds the name before the code, hence the order 0, 2, 1. Parts that
                    // are missing become empty texts.
                    t.rows.push_back({parts.value(0), parts.value(2), parts.value(1)});
                }
            }
        }
        // Selects the last row; with no rows this gives -1, the mark of an empty table.
        t.current = static_cast<int>(t.rows.size()) - 1;
        e.kind = ElementKind::PriceTable;
        // Taken before the table is added, so the size is the index the new table will have.
        e.table = static_cast<int>(forms().priceTables.size());
        e.mask = t.mask;
        e.readOnly = t.readOnly;
        e.width = 350;
        forms().priceTables.push_back(t);
        row->elements.push_back(e);
    }

    void loadPostedValue(const IXMLNode& col, int nn)
    {
        const IXMLNode cell = FindPostedCell(content, col, lotId);
        // An empty ZDZ counts as no answer: the editor keeps what the build gave it, and brand or
        // quote lists in the cell are not read.
        if (!cell || childText(cell, "ZDZ").isEmpty())
            return;
        const QString value = ClientHelpers::XmlUnescape(childText(cell, "ZDZ"));
        FormElement* e = forms().element(nn * 100 + sxh * 10000);
        if (!e)
            return;
        switch (e->kind) {
        case ElementKind::Amount: {
            double v = 0;
            // Posted text that is not a number is loaded as 0, so the editor then holds a value
            // and is not empty.
            if (!readNumber(value, &v))
                v = 0;
            e->value = v;
            const auto words = forms().amountWords.find(QLatin1Char('A') + QString::number(e->tag));
            if (words != forms().amountWords.end())
                words->second = RmbConvert::CurrencyToChineseUpper(v);
            break;
        }
        case ElementKind::BrandGrid:
            // The rates come from the cell's own lists; its ZDZ holds only their mean and matters
            // here just for not being empty.
            LoadBrandRates(forms(), cell);
            break;
        case ElementKind::PriceTable: {
            PriceTable& t = forms().priceTables.at(e->table);
            for (const IXMLNode& q : xmlbind::items(cell, "DBZBJS", "DBZBJ"))
                t.rows.push_back({childText(q, "BJ"), childText(q, "BZMC"), childText(q, "BZDM")});
            t.current = static_cast<int>(t.rows.size()) - 1;
            break;
        }
        default:
            // Rates, numbers and texts take the posted value as it is, without a check against
            // mask or length.
            e->text = value;
        }
    }

    // Splits one line into labels and editors. "单价{C01}元" gives the pieces "单价" and "01}元": first
    // the label, then the editor of column 01, then the rest of the second piece from its fourth
    // character on.
    void line(const QString& text, bool last)
    {
        forms().contents.back().rows.emplace_back();
        row = &forms().contents.back().rows.back();
        QString rest = text;
        if (text.startsWith(QLatin1String("{C"))) {
            // A placeholder takes five characters, "{C01}". One at the start is handled here, so
            // that the first piece below is plain text and must not lose three characters.
            rest = text.mid(5);
            placeholder(text.mid(2, 2), nullptr);
        }
        QStringList pieces;
        velCommon::SplitText(rest, QStringLiteral("{C"), pieces);
        for (int j = 0; j < pieces.size(); ++j) {
            const QString caption = j == 0 ? pieces.at(j) : pieces.at(j).mid(3);
            if (!caption.isEmpty())
                label(caption);
            // The next piece is passed by address because the editor may take the unit out of it
            // before the loop turns it into a label.
            if (j + 1 < pieces.size())
                placeholder(pieces.at(j + 1).left(2), &pieces[j + 1]);
        }
        row->separatorAfter = !last;
    }
};

void endEditing(PriceTable& t)
{
    // Only the flag needs clearing: amounts and currencies are written into the rows as they are
    // entered.
    t.editing = false;
}

PriceTable* tableAt(FormPage& forms, int index)
{
    // Covers button tags below the base and the -1 of an element without a table; callers must
    // test for null.
    return index >= 0 && index < static_cast<int>(forms.priceTables.size()) ? &forms.priceTables[index] : nullptr;
}

} // namespace

// --- page ------------------------------------------------------------------------

void FormPage::reset()
{
    // Moved out before the assignment below, which would otherwise drop the function along with
    // the old page.
    auto names = std::move(brandName);
    const int width = pageWidth;
    const bool autoEdit = brandRatesAutoEdit;   // a build only ever switches it off
    *this = FormPage();
    brandName = std::move(names);
    pageWidth = width;
    brandRatesAutoEdit = autoEdit;
}

// Returns the first element with the tag in page order; a negative tag finds a words field. The
// pointer lasts only until rows are added or the page is reset.
FormElement* FormPage::element(int tag)
{
    if (tag == 0)
        return nullptr;
    for (FormContent& c : contents)
        for (FormRow& r : c.rows)
            for (FormElement& e : r.elements)
                if (e.tag == tag && e.kind != ElementKind::Label)
                    return &e;
    return nullptr;
}

const FormContent* FormPage::content(int sxh) const
{
    for (const FormContent& c : contents)
        if (c.sxh == sxh)
            return &c;
    return nullptr;
}

QString FormPage::describe() const
{
    QString out;
    for (const FormContent& c : contents) {
        out += QStringLiteral("form %1\n").arg(c.sxh);
        for (const FormRow& r : c.rows) {
            QStringList parts;
            for (const FormElement& e : r.elements) {
                switch (e.kind) {
                case ElementKind::Label: parts << QLatin1Char('"') + e.text + QLatin1Char('"'); break;
                case ElementKind::Amount:
                    parts << QStringLiteral("amount %1%2").arg(e.tag).arg(e.value ? QLatin1Char('=') + RmbConvert::shortestNumberText(*e.value) : QString());
                    break;
                case ElementKind::Words: {
                    const auto w = amountWords.find(e.wordsField);
                    parts << QStringLiteral("words %1 \"%2\"").arg(e.tag).arg(w == amountWords.end() ? QString() : w->second);
                    break;
                }
                case ElementKind::Rate: parts << QStringLiteral("rate %1 \"%2\"").arg(e.tag).arg(e.text); break;
                case ElementKind::BrandGrid: parts << QStringLiteral("brands %1").arg(e.tag); break;
                case ElementKind::PriceTable: parts << QStringLiteral("quotes %1 table %2").arg(e.tag).arg(e.table); break;
                case ElementKind::Number: parts << QStringLiteral("number %1 \"%2\"").arg(e.tag).arg(e.text); break;
                case ElementKind::Text: parts << QStringLiteral("text %1 \"%2\"").arg(e.tag).arg(e.text); break;
                }
                // Words fields are read-only by nature, so the mark is left out for them.
                if (e.readOnly && e.kind != ElementKind::Words)
                    parts.back() += QStringLiteral(" readonly");
            }
            out += QStringLiteral("  row: ") + parts.join(QStringLiteral(" | ")) + QLatin1Char('\n');
            if (r.separatorAfter)
                out += QStringLiteral("  ---\n");
        }
    }
    for (size_t i = 0; i < priceTables.size(); ++i) {
        const PriceTable& t = priceTables[i];
        QStringList rows;
        // All three texts go into one arg call, so a "%1" inside an amount or a currency name is
        // not taken for a placeholder.
        for (const PriceRow& r : t.rows)
            rows << QStringLiteral("%1(%2,%3)").arg(r.DBZ_BJJE, r.DBZ_BJBZ, r.DBZ_BZDM);
        out += QStringLiteral("table %1 buttons %2: %3\n").arg(i).arg(i + kButtonBase).arg(rows.isEmpty() ? QStringLiteral("请添加行") : rows.join(QLatin1Char(' ')));
    }
    for (const BrandRate& b : brandRates)
        out += QStringLiteral("brand %1 %2 \"%3\" %4\n").arg(b.PMXH, b.PPXH, b.PPMC, b.YHL);
    return out;
}

// --- build --------------------------------------------------------------------------

bool writesForm(const IXMLNode& content)
{
    // Only a layout whose editors the page built: any other would be
    // written as an empty row over the posted answer.
    const model::BIDDATA::IXMLCONTENT c = bound(content);
    // BGFS "1" is the same test BuildTemplateForm makes, and the two must stay in step.
    return c && c->findNRLB() == model::ContentKind::Table && c->findBGFS() == QLatin1String("1");
}

// Looks through the posts of the lot for the first answer of table kind and takes the cell by
// column ID from its first row. Null means that nothing is posted for the column.
IXMLNode FindPostedCell(const IXMLNode& content, const IXMLNode& column, const QString& lotId)
{
    const QString id = childText(column, "ID");
    for (const IXMLNode& post : xmlbind::items(content, "POSTDATA", "POST")) {
        if (childText(post, "BBH") != lotId)
            continue;
        for (const IXMLNode& x : xmlbind::items(post, "XXNRS", "XXNR")) {
            if (model::contentKind(x) != model::ContentKind::Table)
                continue;
            const std::vector<IXMLNode> rows = xmlbind::items(x, "ROWDATA", "ROW");
            // The first table answer decides: if it has no row, or its row lacks the column, later
            // answers and posts are not searched.
            if (rows.empty())
                return nullptr;
            for (const IXMLNode& cell : xmlbind::children(rows.front(), "CELL"))
                if (childText(cell, "ID") == id)
                    return cell;
            return nullptr;
        }
    }
    return nullptr;
}

bool BuildTemplateForm(EditorPage& page, PageGroup& group, const IXMLNode& project, const IXMLNode& content,
                       const QString& lotId)
{
    const model::BIDDATA::IXMLCONTENT c = bound(content);
    // Tested before anything is added, so a false result leaves page and group as they were.
    if (!c || c->findBGFS() != QLatin1String("1"))
        return false;
    Build b{page, group, project, content, lotId, group.sxh};
    // Has to come before the lines, since each line adds its row to the last content.
    page.forms.contents.push_back({group.sxh, c->findID(), {}});
    const QStringList lines = templateLines(c->findNR());
    // An empty line makes no row but still counts: if the text ends with one, the last visible row
    // keeps its separator.
    for (int i = 0; i < lines.size(); ++i)
        if (!lines.at(i).isEmpty())
            b.line(lines.at(i), i == lines.size() - 1);
    addAppendButtons(group, content);
    return true;
}

void addAppendButtons(PageGroup& group, const IXMLNode& content)
{
    const auto flag = [&](const char* name) { return childText(content, name) == QLatin1String("1"); };
    // The offsets follow the button kinds of the page: content 2 gets 200 for deleting and 201 to
    // 203 for adding text, picture and file.
    const int base = group.sxh * 100;
    if (flag("ZJWZ") || flag("ZJTP") || flag("ZJFJ"))
        group.buttons.push_back({QStringLiteral("删除内容"), base});
    if (flag("ZJWZ"))
        group.buttons.push_back({QStringLiteral("追加文字"), base + 1});
    if (flag("ZJTP"))
        group.buttons.push_back({QStringLiteral("追加图片"), base + 2});
    if (flag("ZJFJ"))
        group.buttons.push_back({QStringLiteral("追加附件"), base + 3});
}

// --- edits ----------------------------------------------------------------------------

bool setEditorText(FormPage& forms, int tag, const QString& text)
{
    // Returns true only when the stored value changed. Refused input leaves the old value, so the
    // caller has to compare the editor with the model afterwards.
    FormElement* e = forms.element(tag);
    if (!e || e->readOnly)
        return false;
    switch (e->kind) {
    case ElementKind::Amount: {
        std::optional<double> v;
        if (!text.trimmed().isEmpty()) {
            double parsed = 0;
            const QString typed = text.trimmed();
            const int dot = typed.indexOf(QLatin1Char('.'));
            // Counts the characters after the point: "12.345" gives 6 - 2 - 1 = 3 and is refused
            // with two decimals, while "12." gives 0 and passes.
            const int places = dot < 0 ? 0 : static_cast<int>(typed.size()) - dot - 1;
            if (!readNumber(typed, &parsed) || places > e->decimals || typed.size() > e->maxLength)
                return false;
            v = parsed;
            // An amount over the bound is not kept at the old value: the editor's value becomes
            // empty, and so do its words.
            if (parsed > e->maxValue) {
                message(QStringLiteral("所填的值超出范围！"));
                v.reset();
            }
        }
        // Numbers are compared, not texts, so going from 12.5 to 12.50 is no change. Two empty
        // values are equal as well.
        if (v == e->value)
            return false;
        e->value = v;
        const auto words = forms.amountWords.find(QLatin1Char('A') + QString::number(tag));
        if (words != forms.amountWords.end())
            words->second = v ? RmbConvert::CurrencyToChineseUpper(*v) : QString();
        return true;
    }
    case ElementKind::Rate:
    case ElementKind::Number:
        // Only a refusal stops the edit; input in any other state is stored, as each keystroke
        // arrives here.
        if (checkMask(e->mask, text) == MaskState::Refused)
            return false;
        break;
    case ElementKind::Text:
        if (e->maxLength > 0 && text.size() > e->maxLength)
            return setEditorText(forms, tag, text.left(e->maxLength));
        break;
    default:
        return false;
    }
    if (e->text == text)
        return false;
    e->text = text;
    return true;
}

bool setBrandRate(FormPage& forms, int row, const QString& yhl)
{
    // The loops run on to the last brand grid of the page. All grids share one brandRates table,
    // which each new grid clears during the build, so its rows belong to the last one.
    const FormElement* grid = nullptr;
    for (const FormContent& c : forms.contents)
        for (const FormRow& r : c.rows)
            for (const FormElement& e : r.elements)
                if (e.kind == ElementKind::BrandGrid)
                    grid = &e;
    if (!grid || grid->readOnly || row < 0 || row >= static_cast<int>(forms.brandRates.size())
        || checkMask(grid->mask, yhl) == MaskState::Refused || forms.brandRates[row].YHL == yhl)
        return false;
    forms.brandRates[row].YHL = yhl;
    return true;
}

bool dbz_AddGridRowClick(FormPage& forms, int buttonTag)
{
    PriceTable* t = tableAt(forms, buttonTag - kButtonBase);
    if (!t)
        return false;
    t->rows.emplace_back();
    t->current = static_cast<int>(t->rows.size()) - 1;
    t->editing = true;
    return false;   // an empty row is no answer until something is typed
}

bool dbz_DelGridRowClick(FormPage& forms, int buttonTag)
{
    PriceTable* t = tableAt(forms, buttonTag - kButtonBase);
    if (!t || t->rows.empty())
        return false;
    // The current row may be -1 or out of date, so it is brought into range first. Deleting the
    // last of three rows erases index 2 and selects 1; deleting the only row leaves -1.
    const int at = std::clamp(t->current, 0, static_cast<int>(t->rows.size()) - 1);
    t->rows.erase(t->rows.begin() + at);
    t->current = std::min(at, static_cast<int>(t->rows.size()) - 1);
    t->editing = false;
    return true;
}

bool dbz_SaveGridClick(FormPage& forms, int buttonTag)
{
    PriceTable* t = tableAt(forms, buttonTag - kButtonBase);
    // Without pending input there is nothing to report, so repeated clicks do not mark the content
    // as changed.
    if (!t || !t->editing)
        return false;
    endEditing(*t);
    return true;
}

bool setQuoteAmount(FormPage& forms, int table, int row, const QString& text)
{
    PriceTable* t = tableAt(forms, table);
    if (!t || t->readOnly || row < 0 || row >= static_cast<int>(t->rows.size())
        || checkMask(t->mask, text) == MaskState::Refused)
        return false;
    // The row becomes current even when the text is the same, so that a currency chosen next goes
    // to the row last touched.
    t->current = row;
    if (t->rows[row].DBZ_BJJE == text)
        return false;
    t->rows[row].DBZ_BJJE = text;
    t->editing = true;
    return true;
}

bool dbzComboBoxChange(FormPage& forms, int table, int index)
{
    PriceTable* t = tableAt(forms, table);
    if (t && t->readOnly)
        return false;
    // A currency needs a current row to go to; without one, or with an index outside the list, the
    // user is told and nothing is written.
    if (!t || t->current < 0 || t->current >= static_cast<int>(t->rows.size()) || index < 0
        || index >= static_cast<int>(t->currencies.size())) {
        message(QStringLiteral("保存多币种报价出错！"));
        return false;
    }
    PriceRow& r = t->rows[t->current];
    // Code and name are set together, since the save writes both and the combo box finds its entry
    // by the name.
    r.DBZ_BZDM = t->currencies[index].FBZDM;
    r.DBZ_BJBZ = t->currencies[index].FBZMC;
    endEditing(*t);
    return true;
}

// --- save -----------------------------------------------------------------------------

void LoadBrandRates(FormPage& forms, const IXMLNode& cell)
{
    // The three lists belong together by position, and PPXH sets the count: with three brands and
    // two rates the third rate is empty. Without a name function the brand names stay empty.
    const IXMLNode lists = xmlbind::child(cell, "GPPYHL");
    const QStringList pmxh = textList(lists, "PMXH"), ppxh = textList(lists, "PPXH"), yhl = textList(lists, "YHL");
    for (int i = 0; i < ppxh.size(); ++i)
        forms.brandRates.push_back({pmxh.value(i), ppxh.at(i), forms.brandName ? forms.brandName(ppxh.at(i)) : QString(),
                                    yhl.value(i)});
}

std::optional<FormCellValue> BrandRateCell(const FormPage& forms, const QString& id, const QString& sjlx)
{
    // No record means no cell at all, and it keeps the mean below from dividing by zero.
    if (forms.brandRates.empty())
        return std::nullopt;
    double sum = 0;
    for (const BrandRate& b : forms.brandRates) {
        double v = 0;
        if (readNumber(b.YHL, &v))
            sum += v;
    }
    // Divides by all records, also those whose rate cannot be read: "10", "" and "5" give 15 / 3 =
    // 5. The result is rounded to two decimals, so 10, 10 and 5 give 8.33.
    const double mean = sum / static_cast<double>(forms.brandRates.size());
    return FormCellValue{id, sjlx, RmbConvert::shortestNumberText(std::round(mean * 100.0) / 100.0), forms.brandRates, {}};
}

// Writes one ROW with a CELL per value. The order argument only decides whether SJLX stands before
// or after ZDZ.
void WriteFormRow(const IXMLNode& xxnr, const std::vector<FormCellValue>& cells, CellOrder order)
{
    const IXMLNode row = xxnr->childNode(QStringLiteral("ROWDATA"))->addChild(QStringLiteral("ROW"));
    for (const FormCellValue& v : cells) {
        const IXMLNode cell = row->addChild(QStringLiteral("CELL"));
        cell->setString(ItemForm::TextChild, "ID", v.id);
        if (order == CellOrder::TypeFirst)
            cell->setString(ItemForm::TextChild, "SJLX", v.sjlx);
        // Escaped here and unescaped in loadPostedValue; a change to one side needs the same on
        // the other.
        cell->setString(ItemForm::TextChild, "ZDZ", ClientHelpers::XmlEscape(v.zdz));
        if (order == CellOrder::ValueFirst)
            cell->setString(ItemForm::TextChild, "SJLX", v.sjlx);
        if (!v.brands.empty()) {
            auto lists = std::dynamic_pointer_cast<model::BIDDATA::TXMLGPPYHL>(cell->childNode(QStringLiteral("GPPYHL")));
            // Thrown after the row and this cell were already added, so the caller must not keep
            // the node it passed.
            if (!lists)
                throw std::runtime_error("GPPYHL is not bound");
            // Each list whole, as the lists are read.
            for (const BrandRate& b : v.brands)
                lists->PMXH()->Add(b.PMXH);
            for (const BrandRate& b : v.brands)
                lists->PPXH()->Add(b.PPXH);
            for (const BrandRate& b : v.brands)
                lists->YHL()->Add(b.YHL);
        }
        if (!v.quotes.empty()) {
            const IXMLNode list = cell->childNode(QStringLiteral("DBZBJS"));
            for (const PriceRow& r : v.quotes) {
                const IXMLNode q = list->addChild(QStringLiteral("DBZBJ"));
                q->setString(ItemForm::TextChild, "BZMC", r.DBZ_BJBZ);
                q->setString(ItemForm::TextChild, "BZDM", r.DBZ_BZDM);
                q->setString(ItemForm::TextChild, "BJ", r.DBZ_BJJE);
            }
        }
    }
}

// Collects the values at once in column order and returns a function that writes them later. The
// function owns its copy, so edits made in between do not reach it.
RowWriter ReadFormRow(FormPage& forms, const IXMLNode& project, const IXMLNode& content, int sxh)
{
    std::vector<FormCellValue> cells;
    for (const IXMLNode& col : xmlbind::items(content, "GRID", "COLUMN")) {
        const QString sjlx = childText(col, "SJLX");
        // Takes the number out of "C07" and forms the same tag the build used. A column the
        // template does not place has no editor and is skipped.
        const int nn = childText(col, "ZDMC").mid(1, 2).toInt();
        FormElement* e = forms.element(nn * 100 + sxh * 10000);
        if (!e)
            continue;
        FormCellValue cell{childText(col, "ID"), sjlx, {}, {}, {}};
        if (e->kind == ElementKind::Amount) {
            // Every amount type keeps its value, not only the one with words.
            if (e->value)
                cell.zdz = RmbConvert::shortestNumberText(*e->value);
        } else if (sjlx == QLatin1String("Y") && perBrand(project)) {
            std::optional<FormCellValue> rates = BrandRateCell(forms, cell.id, sjlx);
            // An empty brand table leaves the column out of the saved row.
            if (!rates)
                continue;
            cell = std::move(*rates);
        } else if (e->kind == ElementKind::PriceTable) {
            PriceTable* t = tableAt(forms, e->table);
            if (!t) {
                message(QStringLiteral("读取多币种报价失败！"));
                continue;
            }
            endEditing(*t);
            QString joined;
            // Two quotes give "100(美元);200(欧元);", and the last semicolon is cut off. With no rows
            // the text is empty, and chop leaves it so.
            for (const PriceRow& r : t->rows)
                joined += r.DBZ_BJJE + QLatin1Char('(') + r.DBZ_BJBZ + QStringLiteral(");");
            joined.chop(1);
            cell.zdz = joined;
            cell.quotes = t->rows;
        } else {
            cell.zdz = e->text;
        }
        // Empty values get no CELL, so a cleared field later reads as not posted.
        if (!cell.zdz.isEmpty())
            cells.push_back(std::move(cell));
    }
    return [cells = std::move(cells)](const IXMLNode& xxnr) { WriteFormRow(xxnr, cells, CellOrder::TypeFirst); };
}

} // namespace content::editor
