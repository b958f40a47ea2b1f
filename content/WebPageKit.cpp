// The makers of the workbench's web pages on Qt WebEngine; only a program
// that calls RegisterWebPages() links them.
#include "content/WebPages.h"

#include "bid/forms/ProgramPage.h"
#include "content/htmlforms/HtmlFormPages.h"

namespace content {

void RegisterWebPages()
{
    WebPageMakers m;
    m.programPage = [](QWidget* parent) -> TProgramView* { return new TProgramPage(parent); };
    m.htmlForms = [](std::function<QString()> htmlDir, std::function<bool()> perBrand, htmlforms::FormHooks hooks)
        -> std::unique_ptr<HtmlFormPages> {
        return std::make_unique<htmlforms::THtmlFormPages>(std::move(htmlDir), std::move(perBrand), std::move(hooks));
    };
    SetWebPageMakers(std::move(m));
}

} // namespace content
