#pragma once
// The entry points of the web pages module (webpages.so), which holds the
// read-only page views and, through them, the web engine: resolved by name
// from TReadOnlyPageHost when it shows its first page.

class QString;
class QWidget;

namespace webpages {

inline constexpr char kModuleFile[] = "webpages.so";

// A new TReadOnlyPage, a child of parent.
using MakeReadOnlyPage = QWidget* (*)(QWidget* parent);
inline constexpr char kMakeReadOnlyPage[] = "webpagesMakeReadOnlyPage";
// Shows generated HTML in a view made by MakeReadOnlyPage, with htmlDir (the
// template folder) as its base.
using ShowReadOnlyPage = void (*)(QWidget* page, const QString& htmlDir, const QString& html);
inline constexpr char kShowReadOnlyPage[] = "webpagesShowReadOnlyPage";

} // namespace webpages
