// The web pages module: the read-only page views behind their two entry
// points (WebPagesModule.h).
#include "common/web/WebPagesModule.h"

#include "common/web/ProgramWebPage.h"

extern "C" Q_DECL_EXPORT QWidget* webpagesMakeReadOnlyPage(QWidget* parent)
{
    return new TReadOnlyPage(parent);
}

extern "C" Q_DECL_EXPORT void webpagesShowReadOnlyPage(QWidget* page, const QString& htmlDir, const QString& html)
{
    auto* view = static_cast<TReadOnlyPage*>(page);
    view->setHtmlDir(htmlDir);
    view->showHtml(html);
}
