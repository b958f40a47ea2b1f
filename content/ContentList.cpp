#include "content/ContentList.h"

#include "content/DirectoryTrees.h"
#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "shell/PageFill.h"

namespace content {

using xmlbind::childText;
using xmlbind::IXMLNode;

namespace {

const char kCrLf[] = "\r\n";

bool isDocumentKind(const QString& kind)
{
    return kind == QLatin1String("6") || kind == QLatin1String("8") || kind == QLatin1String("10");
}

QString link(const QString& name, const QString& statusName, const QString& label, bool done,
             const QString& mlid, const QString& bid)
{
    const QString m = PageFill::htmlEscape(mlid);
    const QString b = PageFill::htmlEscape(bid);
    const QString cls = done ? QStringLiteral("fa fa-check-circle green") : QString();
    return PageFill::line(12, QStringLiteral("<a href=\"#\" class=\"btn btn-action\" name=\"%1\" id=\"%1_%2_%3\" mlid=\"%2\" bid=\"%3\">%4"
                                             "<span class=\"%5\" id=\"%6_%2_%3\" mlid=\"%2\" bid=\"%3\"></span></a>")
                                  .arg(name, m, b, label, cls, statusName));
}

} // namespace

TContentList::TContentList(ContentListContext context) : m_ctx(std::move(context)), m_work(m_ctx.workDir) {}

QString TContentList::crHtmlAllNode(const QString& templateText, QTreeWidgetItem* ANode)
{
    clear();
    QString html = templateText;
    if (!PageFill::hasElement(html, QStringLiteral("tbnr_tbody")))
        return html;
    HtmlAllNode(ANode);
    PageFill::setInnerHtml(html, QStringLiteral("tbnr_tbody"), rows());
    return html;
}

int TContentList::HtmlAllNode(QTreeWidgetItem* ANode)
{
    if (!ANode)
        return 0;
    if (ANode->childCount() == 0) {
        if (ANode->parent())
            AddHtmlGridRow(ANode);
        return 0;
    }
    for (int i = 0; i < ANode->childCount(); ++i) {
        QTreeWidgetItem* child = ANode->child(i);
        if (child->childCount() == 0)
            AddHtmlGridRow(child);
        else
            HtmlAllNode(child);
    }
    return 0;
}

int TContentList::AddHtmlGridRow(QTreeWidgetItem* ANode)
{
    IXMLNode package, directory;
    if (!GetNodePackageAndDirectory(ANode, package, directory) || !directory) {
        if (m_ctx.message)
            m_ctx.message(QStringLiteral("未找到数据"));
        return 0;
    }
    const QString mlid = childText(directory, "ID");
    const QString bid = package && childText(directory, "MBTG") == QLatin1String("1")
                            ? childText(package, "ID") : QString();

    auto fileThere = [&](const QString& stored) {
        bool isFile = false;
        return !stored.isEmpty() && !m_work.resolve(stored, &isFile).isEmpty() && isFile;
    };

    bool templateAvailable = false, downloaded = false, imported = false;
    QString kind;
    const std::vector<IXMLNode> contents = directoryContents(directory);
    for (const IXMLNode& c : contents) {
        const QString k = childText(c, "NRLB");
        kind = k;
        if (isDocumentKind(k)) {
            if (!templateAvailable && fileThere(childText(c, "NR")))
                templateAvailable = true;
            if (childText(c, "SFXZ") == QLatin1String("1"))
                downloaded = true;
            imported = false;
            for (const IXMLNode& post : xmlbind::items(c, "POSTDATA", "POST")) {
                if (childText(post, "BBH") != bid)
                    continue;
                for (const IXMLNode& item : xmlbind::items(post, "XXNRS", "XXNR"))
                    if (isDocumentKind(childText(item, "NRLB")) && fileThere(childText(item, "NRZ")))
                        imported = true;
            }
        } else if (k == QLatin1String("2") || k == QLatin1String("20")) {
            imported = false;
        }
    }

    ++m_count;
    QString parentText = ANode->parent() ? ANode->parent()->text(0) : QString();
    QString name = PageFill::htmlEscape(ANode->text(0).trimmed());
    if (childText(directory, "SFAB") == QLatin1String("1"))
        name += QStringLiteral("<span style=\"color: red;\">（暗标内容）</span>");

    // Rows go straight into the list; it grows in large steps so a long
    // list is not copied row by row.
    if (m_rows.capacity() - m_rows.size() < 4096)
        m_rows.reserve(qMax<qsizetype>(m_rows.capacity() * 2, 1 << 20));
    QString& row = m_rows;
    row += QString::fromLatin1(kCrLf);
    row += PageFill::line(4, QStringLiteral("<tr>"));
    row += PageFill::line(8, QStringLiteral("<td class=\"tc\">%1</td>").arg(m_count));
    row += PageFill::line(8, QStringLiteral("<td>%1</td>").arg(PageFill::htmlEscape(parentText)));
    row += PageFill::line(8, QStringLiteral("<td>%1</td>").arg(name));
    row += PageFill::line(8, QStringLiteral("<td class=\"right-ico\">"));
    if (isDocumentKind(kind)) {
        if (templateAvailable)
            row += link(QStringLiteral("axzmb"), QStringLiteral("sxzmb"), QStringLiteral("下载模板"), downloaded, mlid, bid);
        row += link(QStringLiteral("adrwj"), QStringLiteral("sdrwj"), QStringLiteral("导入文件"), imported, mlid, bid);
    } else if (!contents.empty()) {
        const bool complete = m_ctx.missingInput && !m_ctx.missingInput(mlid, bid);
        row += link(QStringLiteral("abjnr"), QStringLiteral("sbjnr"), QStringLiteral("编辑内容"), complete, mlid, bid);
    }
    row += PageFill::line(8, QStringLiteral("</td>"));
    const QString m = PageFill::htmlEscape(mlid);
    const QString b = PageFill::htmlEscape(bid);
    row += PageFill::line(8, QStringLiteral("<td><a href=\"#\" class=\"btn btn-action\" name=\"apdfyl\" id=\"apdfyl_%1_%2\" mlid=\"%1\" bid=\"%2\">PDF预览</a></td>")
                                 .arg(m, b));
    row += PageFill::line(4, QStringLiteral("</tr>"));
    return 0;
}

} // namespace content
