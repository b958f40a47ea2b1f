/*
 * Holds one set of page makers for the whole process: SetWebPageMakers() replaces it as a whole
 * and webPageMakers() returns a reference to it, so both makers are empty functions until a
 * program registers its own.
 */
#include "content/WebPages.h"

#include <QSet>
#include <QtGlobal>

namespace content {

namespace {
WebPageMakers& makers()
{
    static WebPageMakers m;
    return m;
}
} // namespace

void SetWebPageMakers(WebPageMakers m)
{
    makers() = std::move(m);
}

const WebPageMakers& webPageMakers()
{
    return makers();
}

QString MissingWebPageText(const QString& what)
{
    static QSet<QString> logged;
    if (!logged.contains(what)) {
        logged.insert(what);
        qWarning("content: no maker of the %s is registered (the program calls content::RegisterWebPages() at start)",
                 qPrintable(what));
    }
    return QStringLiteral("本程序未带网页组件，%1无法显示。").arg(what);
}

} // namespace content
