#pragma once
// The node editor's HTML form browsers: one page per form group, kept across
// renderings of the page so typed values stay until the next build.

#include "content/EditorPage.h"
#include "content/htmlforms/HtmlForm.h"

#include <QObject>

#include <map>

namespace content::htmlforms {

class THtmlFormPages : public QObject, public content::HtmlFormPages {
public:
    // htmlDir: the program's res/html (JSFiles.html), asked at each build; perBrand tells whether
    // the open tender gives rates per brand (a build loads them into the page's brand table).
    THtmlFormPages(std::function<QString()> htmlDir, std::function<bool()> perBrand, FormHooks hooks, QObject* parent = nullptr);

    void clear() override;
    void build(int sxh, const xmlbind::IXMLNode& content, const QString& lotId, const QString& nrlb,
               editor::FormPage& forms) override;
    bool has(int sxh) const override;
    QWidget* view(int sxh, QWidget* parent) override;
    bool check(int sxh) override;
    std::function<void(const xmlbind::IXMLNode& xxnr)> read(int sxh, const xmlbind::IXMLNode& content, const QString& nrlb,
                                                              const editor::FormPage& forms) override;

    // The page of group sxh; null when none.
    THtmlFormPage* page(int sxh) const;

private:
    std::function<QString()> m_htmlDir;
    std::function<bool()> m_perBrand;
    FormHooks m_hooks;
    std::map<int, THtmlFormPage*> m_pages;
};

} // namespace content::htmlforms
