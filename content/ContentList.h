#pragma once
// The HTML content list: one row per directory item below a tree node, with
// the links of what can be done with it and a check mark for what is done.
// Rows are built as text into the template's "tbnr_tbody"; the page then
// shows that text.

#include "model/StoredPath.h"
#include "model/XmlBinding.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>

#include <functional>

namespace content {

struct ContentListContext {
    QString workDir;   // gWorkDir; templates and answers resolve inside it only
    // tbhwzxJY: true while the directory misses input for the subpackage.
    std::function<bool(const QString& dirId, const QString& bid)> missingInput;
    // "未找到数据" for a node that names no directory.
    std::function<void(const QString&)> message;
};

class TContentList {
public:
    explicit TContentList(ContentListContext context);

    // The template text with the rows of ANode's subtree in "tbnr_tbody";
    // the template as it is when it has no such element. Numbers restart at 1.
    QString crHtmlAllNode(const QString& templateText, QTreeWidgetItem* ANode);

    // Appends the rows of the subtree, and one row, to rows().
    int HtmlAllNode(QTreeWidgetItem* ANode);
    int AddHtmlGridRow(QTreeWidgetItem* ANode);

    const QString& rows() const { return m_rows; }
    void clear() { m_rows.clear(); m_count = 0; m_files.clear(); }

private:
    bool fileThere(const QString& stored);

    ContentListContext m_ctx;
    xmlbind::StoredPathRoot m_work;
    // Within one list, each stored path is looked up once (a directory
    // answered per subpackage has one row for each).
    QHash<QString, bool> m_files;
    QString m_parentText, m_parentEscaped;   // the last row's parent, escaped once
    QString m_rows;
    int m_count = 0;
};

} // namespace content
