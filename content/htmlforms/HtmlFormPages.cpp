/*
 * Keeps one browser page per group number and ties it to the editor's brand table and to the row
 * written on save. A group has to be built first; then its page can be shown in a widget, checked
 * and read, in the state the user left it. For a group without a page there is no widget, the
 * check passes and the returned writer has no cells.
 */
#include "content/htmlforms/HtmlFormPages.h"

#include "content/editor/TemplateForm.h"
#include "content/htmlforms/HtmlFormText.h"

namespace content::htmlforms {

THtmlFormPages::THtmlFormPages(std::function<QString()> htmlDir, std::function<bool()> perBrand, FormHooks hooks, QObject* parent)
    : QObject(parent), m_htmlDir(std::move(htmlDir)), m_perBrand(std::move(perBrand)), m_hooks(std::move(hooks))
{
}

void THtmlFormPages::clear()
{
    for (auto& [sxh, page] : m_pages)
        page->deleteLater();   // a view of the old rendering may still show it
    m_pages.clear();
}

void THtmlFormPages::build(int sxh, const xmlbind::IXMLNode& content, const QString& lotId, const QString& nrlb,
                           editor::FormPage& forms)
{
    auto* page = new THtmlFormPage(this);
    if (THtmlFormPage* old = this->page(sxh))
        old->deleteLater();
    // Stored before it is loaded, and loading turns the event loop, so a lookup of this group
    // meanwhile finds the new page, not the one about to be deleted.
    m_pages[sxh] = page;
    FormHooks hooks = m_hooks;
    // The lambda holds forms by reference, so it goes into a local copy of the hooks that ends
    // with this call. Set in m_hooks it could outlive forms.
    hooks.loadBrandDiscounts = [&forms](const xmlbind::IXMLNode& cell) { editor::LoadBrandRates(forms, cell); };
    try {
        BuildHtmlForm(*page, ReadJSFiles(m_htmlDir()), content, lotId, nrlb, m_perBrand && m_perBrand(), hooks);
    } catch (...) {
        // A page that did not take the answer is not kept: saving it would
        // write its empty fields over the posted answer.
        m_pages.erase(sxh);
        page->deleteLater();
        throw;
    }
}

bool THtmlFormPages::has(int sxh) const
{
    return page(sxh) != nullptr;
}

QWidget* THtmlFormPages::view(int sxh, QWidget* parent)
{
    THtmlFormPage* formPage = page(sxh);
    if (!formPage)
        return nullptr;
    auto* view = new QWebEngineView(parent);
    view->setPage(formPage);   // the page stays with the form pages
    return view;
}

bool THtmlFormPages::check(int sxh)
{
    THtmlFormPage* p = page(sxh);
    return !p || CheckHtmlForm(*p);
}

std::function<void(const xmlbind::IXMLNode& xxnr)> THtmlFormPages::read(int sxh, const xmlbind::IXMLNode& content,
                                                                          const QString& nrlb, const editor::FormPage& forms)
{
    std::vector<editor::FormCellValue> cells;
    if (THtmlFormPage* p = page(sxh))
        for (const FormValue& v : ReadHtmlForm(*p, content, nrlb, m_perBrand && m_perBrand(), m_hooks)) {
            // A brand column without a rate cell in the table adds nothing to the row.
            if (!v.brandDiscounts)
                cells.push_back({v.ID, v.SJLX, v.value, {}, {}});
            else if (std::optional<editor::FormCellValue> rates = editor::BrandRateCell(forms, v.ID, v.SJLX))
                cells.push_back(std::move(*rates));
        }
    // The values are taken now and moved into the writer, so it needs neither the page nor forms
    // when it runs later.
    return [cells = std::move(cells)](const xmlbind::IXMLNode& xxnr) {
        editor::WriteFormRow(xxnr, cells, editor::CellOrder::ValueFirst);
    };
}

THtmlFormPage* THtmlFormPages::page(int sxh) const
{
    const auto it = m_pages.find(sxh);
    return it == m_pages.end() ? nullptr : it->second;
}

} // namespace content::htmlforms
