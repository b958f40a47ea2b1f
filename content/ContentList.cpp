/*
 * Turns a directory tree into rows of an HTML table and places them in a template's table body.
 * The walk goes depth first to the leaves; each leaf that yields a directory appends one row of
 * text to a single growing string, and the kinds of its contents decide which links it gets. The
 * row counter and the file lookup results carry over from row to row until clear() resets them,
 * which crHtmlAllNode does before it walks. A direct call to HtmlAllNode or AddHtmlGridRow
 * therefore continues the existing numbering.
 */
#include "content/ContentList.h"
#include "model/ContentKind.h"

#include "content/DirectoryTrees.h"
#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "bid/PageFill.h"

#include <cstring>

namespace content {

using xmlbind::childText;
using xmlbind::ElementView;
using xmlbind::IXMLNode;

namespace {

// The list's fixed pieces as UTF-16: appending them is a copy, not a widening.
constexpr QStringView operator""_sv(const char16_t* text, std::size_t size)
{
    return QStringView(text, qsizetype(size));
}

bool isDocumentKind(const QString& kind)
{
    return model::isDocumentKind(model::parseContentKind(kind));
}

// One generated line (as PageFill::line) written straight into the list: a
// long list is otherwise mostly short-lived pieces of text.
template <class... Parts>
void lineTo(QString& out, int indent, const Parts&... parts)
{
    // An indent wider than this run of spaces is cut to its length, so first() is never asked for
    // more than there is.
    static constexpr QStringView spaces = u"                "_sv;
    // The pieces only view the arguments. Temporaries passed by a caller live until its call ends,
    // so the views hold that long, but no part may view into out, which the resize can reallocate.
    const QStringView pieces[] = {spaces.first(qMin<qsizetype>(indent, spaces.size())), QStringView(parts)...,
                                  u"\r\n"_sv};
    qsizetype size = 0;
    for (const QStringView& piece : pieces)
        size += piece.size();
    // One resize and plain copies: a row is some fifty pieces.
    const qsizetype at = out.size();
    out.resize(at + size);
    QChar* to = out.data() + at;
    for (const QStringView& piece : pieces) {
        if (piece.isEmpty())
            continue;   // an empty view may have no data at all
        std::memcpy(static_cast<void*>(to), piece.data(), size_t(piece.size()) * sizeof(QChar));
        to += piece.size();
    }
}

// ids: the escaped "mlid_bid" and the mlid and bid attributes after it, as
// every link of a row ends its ids with them.
void linkTo(QString& out, QStringView name, QStringView statusName, const QString& label, bool done,
            const QString& ids)
{
    // With mlid 7, bid 3 and the names axzmb and sxzmb, the link gets id "axzmb_7_3" and the span
    // "sxzmb_7_3", both followed by mlid="7" bid="3". The ids text leaves its last quote open, and
    // the piece after it closes it.
    lineTo(out, 12, u"<a href=\"#\" class=\"btn btn-action\" name=\""_sv, name, u"\" id=\""_sv,
           name, u"_"_sv, ids, u"\">"_sv, label, u"<span class=\""_sv,
           done ? u"fa fa-check-circle green"_sv : QStringView(), u"\" id=\""_sv, statusName,
           u"_"_sv, ids, u"\"></span></a>"_sv);
}

} // namespace

// m_work reads the directory from m_ctx, not from the moved-from parameter, so m_ctx has to stay
// declared before m_work.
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
    // A leaf passed in directly gets its row only if it has a parent; a top-level node without
    // children adds nothing.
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

bool TContentList::fileThere(const QString& stored)
{
    if (stored.isEmpty())
        return false;
    // Misses are remembered as well as hits, so a file that appears during a list is not noticed
    // until clear().
    if (const auto known = m_files.constFind(stored); known != m_files.cend())
        return known.value();
    bool isFile = false;
    const bool there = !m_work.resolve(stored, &isFile).isEmpty() && isFile;
    m_files.insert(stored, there);
    return there;
}

int TContentList::AddHtmlGridRow(QTreeWidgetItem* ANode)
{
    IXMLNode package, directory;
    if (!GetNodePackageAndDirectory(ANode, package, directory) || !directory) {
        if (m_ctx.message)
            m_ctx.message(QStringLiteral("未找到数据"));
        return 0;
    }
    const ElementView dir(directory);
    const QString mlid = dir.childText("ID");
    // The bid stays empty unless MBTG is "1" and there is a package. The posts below are matched
    // against it, so an empty bid selects those whose BBH is empty.
    const QString bid = package && dir.childTextIs("MBTG", "1")
                            ? childText(package, "ID") : QString();

    // One template or one SFXZ of "1" among the document contents is enough for the first two
    // flags, while kind is that of the last content and imported starts over at each document
    // content.
    bool templateAvailable = false, downloaded = false, imported = false;
    model::ContentKind kind = model::ContentKind::Unknown;
    const std::vector<ElementView> contents = dir.items("CONTENTS", "CONTENT");
    for (const ElementView& c : contents) {
        const model::ContentKind k = model::contentKind(c);
        kind = k;
        if (model::isDocumentKind(k)) {
            if (!templateAvailable && fileThere(c.childText("NR")))
                templateAvailable = true;
            if (c.childTextIs("SFXZ", "1"))
                downloaded = true;
            imported = false;
            for (const ElementView& post : c.items("POSTDATA", "POST")) {
                if (post.childText("BBH") != bid)
                    continue;
                for (const ElementView& item : post.items("XXNRS", "XXNR"))
                    if (isDocumentKind(item.childText("NRLB")) && fileThere(item.childText("NRZ")))
                        imported = true;
            }
        } else if (k == model::ContentKind::Table || k == model::ContentKind::AttachmentList) {
            imported = false;
        }
    }

    // Counted only once a directory was found, so a node without one leaves no gap in the numbers.
    ++m_count;
    const QString parentText = ANode->parent() ? ANode->parent()->text(0) : QString();

    // Rows go straight into the list; it grows in large steps so a long
    // list is not copied row by row.
    if (m_rows.capacity() - m_rows.size() < 4096)
        m_rows.reserve(qMax<qsizetype>(m_rows.capacity() * 2, 1 << 20));
    QString& row = m_rows;
    const QString m = PageFill::htmlEscape(mlid);
    const QString b = PageFill::htmlEscape(bid);
    QString ids;
    // The 16 is the fixed text: 1 for the underscore, 8 for the mlid piece and 7 for the bid
    // piece.
    ids.reserve(2 * m.size() + 2 * b.size() + 16);
    ((((((ids += m) += QLatin1Char('_')) += b) += u"\" mlid=\""_sv) += m) += u"\" bid=\""_sv) += b;
    row += u"\r\n"_sv;
    lineTo(row, 4, u"<tr>"_sv);
    lineTo(row, 8, u"<td class=\"tc\">"_sv, QString::number(m_count), u"</td>"_sv);
    // The null test makes the first row fill the cache even when its parent text is empty and so
    // equals the initial m_parentText.
    if (parentText != m_parentText || m_parentEscaped.isNull()) {
        m_parentText = parentText;
        m_parentEscaped = PageFill::htmlEscape(parentText);
    }
    lineTo(row, 8, u"<td>"_sv, m_parentEscaped, u"</td>"_sv);
    lineTo(row, 8, u"<td>"_sv, PageFill::htmlEscape(ANode->text(0).trimmed()),
           dir.childTextIs("SFAB", "1") ? QStringLiteral("<span style=\"color: red;\">（暗标内容）</span>")
                                                       : QString(),
           u"</td>"_sv);
    lineTo(row, 8, u"<td class=\"right-ico\">"_sv);
    if (model::isDocumentKind(kind)) {
        if (templateAvailable)
            linkTo(row, u"axzmb"_sv, u"sxzmb"_sv, QStringLiteral("下载模板"), downloaded, ids);
        linkTo(row, u"adrwj"_sv, u"sdrwj"_sv, QStringLiteral("导入文件"), imported, ids);
    } else if (!contents.empty()) {
        // Without a missingInput callback the link is still written, but never with the check
        // mark.
        const bool complete = m_ctx.missingInput && !m_ctx.missingInput(mlid, bid);
        linkTo(row, u"abjnr"_sv, u"sbjnr"_sv, QStringLiteral("编辑内容"), complete, ids);
    }
    lineTo(row, 8, u"</td>"_sv);
    lineTo(row, 8, u"<td><a href=\"#\" class=\"btn btn-action\" name=\"apdfyl\" id=\"apdfyl_"_sv, ids,
           u"\">"_sv, QStringLiteral("PDF预览"), u"</a></td>"_sv);
    lineTo(row, 4, u"</tr>"_sv);
    return 0;
}

} // namespace content
