#include "content/htmlforms/HtmlFormPages.h"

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

void THtmlFormPages::build(int sxh, const xmlbind::IXMLNode& content, const QString& lotId, const QString& nrlb)
{
    auto* page = new THtmlFormPage(this);
    if (THtmlFormPage* old = this->page(sxh))
        old->deleteLater();
    m_pages[sxh] = page;
    BuildHtmlForm(*page, ReadJSFiles(m_htmlDir()), content, lotId, nrlb, m_perBrand && m_perBrand(), m_hooks);
}

bool THtmlFormPages::has(int sxh) const
{
    return page(sxh) != nullptr;
}

bool THtmlFormPages::check(int sxh)
{
    THtmlFormPage* p = page(sxh);
    return !p || CheckHtmlForm(*p);
}

std::vector<content::FormCell> THtmlFormPages::read(int sxh, const xmlbind::IXMLNode& content, const QString& nrlb)
{
    std::vector<content::FormCell> out;
    THtmlFormPage* p = page(sxh);
    if (!p)
        return out;
    for (const FormValue& v : ReadHtmlForm(*p, content, nrlb, m_perBrand && m_perBrand(), m_hooks))
        if (!v.brandDiscounts)   // the brand-discount table's average is the template forms' part
            out.push_back({v.ID, v.SJLX, v.value});
    return out;
}

THtmlFormPage* THtmlFormPages::page(int sxh) const
{
    const auto it = m_pages.find(sxh);
    return it == m_pages.end() ? nullptr : it->second;
}

} // namespace content::htmlforms
