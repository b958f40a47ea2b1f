/*
 * Carries a lot's answer between its XML and a loaded form page, in both directions, and runs the
 * page's own check in between. Filling and reading both walk the GRID's COLUMN elements and look
 * up page elements by the column's ZDMC, so the grid decides which fields count, not the page. No
 * state is kept here: the page holds the typed values, so it has to be built before it is checked
 * or read. Elements that cannot be found are reported through the message hook and the remaining
 * columns still go through.
 */
#include "content/htmlforms/HtmlForm.h"
#include "model/ContentKind.h"

#include "common/ClientHelpers.h"
#include "docgen/html/BrowserSupport.h"
#include "content/htmlforms/HtmlFormText.h"
#include "model/NodeWalk.h"

namespace content::htmlforms {

using xmlbind::childText;
using xmlbind::IXMLNode;

namespace {

// INPUT passes for either kind, while TEXTAREA and SELECT need nrlb to parse as HtmlForm.
// GetElementByName finds all three tags, so this test is what keeps the other kind to INPUT.
bool editable(const FormElement& e, const QString& nrlb)
{
    if (e.tag == QLatin1String("INPUT"))
        return true;
    return model::parseContentKind(nrlb) == model::ContentKind::HtmlForm && (e.tag == QLatin1String("TEXTAREA") || e.tag == QLatin1String("SELECT"));
}

QString upperAscii(const QString& s)
{
    // Only a-z move, by 32 ('a' 97 becomes 'A' 65), which matches up() in the page lookups.
    // QString::toUpper would also change accented letters and so match other names.
    QString out = s;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return out;
}

QStringList options(const IXMLNode& column)
{
    // The split comes before the trim: "A|| B" gives "A" and "B", but "A| |B" keeps an empty entry
    // in the middle. An empty result means no restriction to the callers.
    QStringList out;
    for (const QString& p : childText(column, "SJXX").split(QLatin1Char('|'), Qt::SkipEmptyParts))
        out << p.trimmed();
    return out;
}

void say(const FormHooks& hooks, const QString& text)
{
    if (hooks.message)
        hooks.message(text);
}

} // namespace

IXMLNode PostedRow(const IXMLNode& content, const QString& lotId, const QString& nrlb)
{
    for (const IXMLNode& post : xmlbind::items(content, "POSTDATA", "POST")) {
        if (childText(post, "BBH") != lotId)
            continue;
        for (const IXMLNode& x : xmlbind::items(post, "XXNRS", "XXNR"))
            if (childText(x, "NRLB") == nrlb) {
                const std::vector<IXMLNode> rows = xmlbind::items(x, "ROWDATA", "ROW");
                // The first matching XXNR ends the search even when it has no ROW. A POST of the
                // lot without such an XXNR does not; the next POST is tried.
                return rows.empty() ? nullptr : rows.front();
            }
    }
    return nullptr;
}

void BuildHtmlForm(THtmlFormPage& page, const QString& header, const IXMLNode& content, const QString& lotId,
                   const QString& nrlb, bool perBrand, const FormHooks& hooks)
{
    if (!page.loadForm(FormPageText(header, PrepareFormBody(childText(content, "NR")))))
        throw ScriptError("the form page did not load");
    QVariant ignored;
    // Runs before the row is looked up, so a form without an answer still gets its field list.
    // Posted values come after it and overwrite what it put into those fields.
    InvokeScriptFunction(&page, QStringLiteral("initPage"), ignored, FieldList(xmlbind::child(content, "GRID")));

    const IXMLNode row = PostedRow(content, lotId, nrlb);
    if (!row)
        return;
    const bool kind23 = model::parseContentKind(nrlb) == model::ContentKind::HtmlForm;
    for (const IXMLNode& column : xmlbind::items(content, "GRID", "COLUMN")) {
        IXMLNode cell;
        // Cells are joined to columns by ID, not by position; of several cells with the same ID
        // the first counts.
        for (const IXMLNode& c : xmlbind::children(row, "CELL"))
            if (childText(c, "ID") == childText(column, "ID")) {
                cell = c;
                break;
            }
        if (!cell)
            continue;
        QString value = ClientHelpers::XmlUnescape(childText(cell, "ZDZ"));
        // An empty posted value leaves the field as the page set it up; it does not clear it.
        if (value.isEmpty())
            continue;
        const QString sjlx = childText(column, "SJLX");
        const QString zdmc = childText(column, "ZDMC");
        if (sjlx == QLatin1String("Y") && perBrand) {
            if (hooks.loadBrandDiscounts)
                hooks.loadBrandDiscounts(cell);
            continue;
        }
        if (kind23 && sjlx == QLatin1String("R1")) {
            // Despite its name this lookup takes a tag, so it returns the INPUT elements of the
            // whole body and the loop below picks the group by name and type.
            const std::vector<FormElement> inputs = page.GetElementByName_Ex(QStringLiteral("INPUT"));
            if (inputs.empty()) {
                say(hooks, QStringLiteral("文件错误,查找单选按钮错误：") + zdmc);
                continue;
            }
            // Each radio of the group is set, not just the match: a posted "2" checks the radio
            // with value "2" and unchecks "1" and "3". If none has the value, the group ends up
            // unchecked.
            for (const FormElement& e : inputs)
                if (upperAscii(e.name) == upperAscii(zdmc) && e.type == QLatin1String("radio"))
                    page.setElementChecked(e, e.value == value);
            continue;
        }
        const std::optional<FormElement> e = page.GetElementByName(zdmc);
        if (!e) {
            say(hooks, QStringLiteral("文件错误,查找输入框错误：") + zdmc);
            continue;
        }
        if (!editable(*e, nrlb)) {
            if (sjlx == QLatin1String("Y"))
                say(hooks, QStringLiteral("查找输入框错误:") + zdmc);
            continue;
        }
        if (kind23 && sjlx == QLatin1String("R") && e->tag == QLatin1String("INPUT")) {
            const QStringList allowed = options(column);
            // With SJXX "A|B" a posted "C" is blanked in the page and in the cell node too, so the
            // content itself changes. The trim is for the comparison only; an accepted value is
            // written with its blanks.
            if (!allowed.isEmpty() && !allowed.contains(value.trimmed())) {
                value.clear();
                cell->setString(xmlbind::ItemForm::TextChild, "ZDZ", QString());
            }
        }
        page.setElementValue(*e, value);
    }
}

bool CheckHtmlForm(THtmlFormPage& page)
{
    QVariant answer;
    // An answer left unset counts as not passed, since an invalid QVariant converts to false.
    InvokeScriptFunction(&page, QStringLiteral("checkForm"), answer, QString());
    return answer.toBool();
}

std::vector<FormValue> ReadHtmlForm(THtmlFormPage& page, const IXMLNode& content, const QString& nrlb, bool perBrand,
                                    const FormHooks& hooks)
{
    std::vector<FormValue> out;
    const bool kind23 = model::parseContentKind(nrlb) == model::ContentKind::HtmlForm;
    for (const IXMLNode& column : xmlbind::items(content, "GRID", "COLUMN")) {
        FormValue v{column, childText(column, "ID"), childText(column, "SJLX"), {}, false};
        const QString zdmc = childText(column, "ZDMC");
        if (v.SJLX == QLatin1String("Y") && perBrand) {
            // The page is not asked for this column; the flag tells the caller to take the value
            // from its brand table.
            v.brandDiscounts = true;
            out.push_back(v);
            continue;
        }
        if (kind23 && v.SJLX == QLatin1String("R1")) {
            const std::vector<FormElement> inputs = page.GetElementByName_Ex(QStringLiteral("INPUT"));
            if (inputs.empty()) {
                say(hooks, QStringLiteral("文件错误,查找单选按钮错误：") + childText(column, "ZDSM"));
                continue;
            }
            // The last checked radio of the name wins; the name as stored must be upper case.
            for (const FormElement& e : inputs)
                if (upperAscii(e.name) == zdmc && e.type == QLatin1String("radio") && e.checked)
                    v.value = e.value;
        } else {
            const std::optional<FormElement> e = page.GetElementByName(zdmc);
            if (!e) {
                say(hooks, QStringLiteral("文件有问题，未找到指定的输入框：") + zdmc);
                continue;
            }
            if (!editable(*e, nrlb))
                continue;
            v.value = e->value;
            if (kind23 && v.SJLX == QLatin1String("R")) {
                const QStringList allowed = options(column);
                // Here the list also binds a TEXTAREA or SELECT, while filling applies it to INPUT
                // only.
                if (!allowed.isEmpty() && !allowed.contains(v.value.trimmed())) {
                    page.setElementValue(*e, QString());
                    continue;
                }
            }
        }
        // An unchecked radio group ends here with an empty value and is dropped. A value of blanks
        // is not empty and is kept.
        if (!v.value.isEmpty())
            out.push_back(v);
    }
    return out;
}

} // namespace content::htmlforms
