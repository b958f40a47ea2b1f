#pragma once
// The workbench's web pages (the program's own pages, the tender's HTML
// forms) come from the program: one that shows them calls RegisterWebPages()
// at start, so a program that shows none (a benchmark's driver) links no web
// engine. Where a page is asked for and no maker was registered, its place
// says what is missing.

#include "content/htmlforms/FormHooks.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;
class TProgramView;

namespace content {

class HtmlFormPages;

struct WebPageMakers {
    // A program page (a web view with the program's channel) in parent.
    std::function<TProgramView*(QWidget* parent)> programPage;
    // The node editor's HTML form browsers: htmlDir is asked at each build,
    // perBrand tells whether the open tender gives rates per brand.
    std::function<std::unique_ptr<HtmlFormPages>(std::function<QString()> htmlDir, std::function<bool()> perBrand,
                                                 htmlforms::FormHooks hooks)>
        htmlForms;
};

void SetWebPageMakers(WebPageMakers makers);
const WebPageMakers& webPageMakers();

// Registers the makers of Qt WebEngine's pages (TProgramPage, the HTML form
// pages).
void RegisterWebPages();

// The text in the place of a page whose maker is missing; the first time for
// each kind it is also logged.
QString MissingWebPageText(const QString& what);

} // namespace content
