// The page branch of an attachment-list content: its entry on the attachment page.
#include "content/EditorPage.h"
#include "content/editor/EditorPageParts.h"

#include "content/DirectoryTrees.h"
#include "model/ContentKind.h"
#include "model/NodeWalk.h"
#include "model/StoredPath.h"

#include <QFileInfo>

#include <algorithm>
#include <map>

using xmlbind::childText;
using xmlbind::IXMLNode;

namespace content {

using namespace editorpage;

void TEditorCore::buildAttachmentList(const QString& ABId, const IXMLNode& dir, const IXMLNode& c, bool& firstAttachment)
{
    m_page.page = QStringLiteral("tp_HtPanel");
    if (firstAttachment) {
        firstAttachment = false;
        m_page.attachmentHeading = childText(dir, "ZLMC");
        m_page.firstAttachmentContentId = contentId(c);
    }
    m_page.attachmentEntries.push_back({ABId, childText(dir, "ID"), contentId(c), contentCaption(c)});
    m_page.splitterPercent = directoryContents(dir).size() < 2 ? 0 : 10;
}

namespace {

// The names of the files attached for the lot (the first field of NRMC,
// else the stored name), as the attachment page lists them.
QStringList attachedFiles(const IXMLNode& c, const QString& lotId, const QString& workDir)
{
    QStringList names;
    const xmlbind::StoredPathRoot work(workDir);
    for (const IXMLNode& post : lotPosts(c, lotId))
        for (const IXMLNode& x : xmlbind::items(post, "XXNRS", "XXNR")) {
            if (model::contentKind(x) != model::ContentKind::AttachmentList)
                continue;
            bool isFile = false;
            const QString stored = childText(x, "NRZ");
            if (stored.trimmed().isEmpty() || work.resolve(stored, &isFile).isEmpty() || !isFile)
                continue;
            const QString name = childText(x, "NRMC").section(QLatin1Char('|'), 0, 0);
            names << (name.isEmpty() ? QFileInfo(stored).fileName() : name);
        }
    return names;
}

} // namespace

void TEditorCore::addAttachmentLinks(const QString& ABId, const std::vector<IXMLNode>& contents)
{
    // Alone in its directory an attachment list has the attachment page to
    // itself; beside other contents the form page shows them and leads there.
    if (m_page.attachmentEntries.empty() || m_page.groups.empty())
        return;
    for (const AttachmentEntry& e : m_page.attachmentEntries)
        for (const IXMLNode& c : contents) {
            if (contentId(c) != e.contentId || m_page.refusedContents.contains(e.contentId))
                continue;
            const int sxh = contentSxh(c);
            PageGroup& g = newGroup(c, sxh);
            g.attachmentLink = true;
            g.attachedFiles = attachedFiles(c, ABId, m_ctx.workDir);
            addButton(g, "编辑附件", sxh, kEditAttachments);
            break;
        }
    std::map<QString, size_t> position;
    for (size_t i = 0; i < contents.size(); ++i)
        position.emplace(contentId(contents[i]), i);
    std::stable_sort(m_page.groups.begin(), m_page.groups.end(), [&](const PageGroup& a, const PageGroup& b) {
        return position[a.contentId] < position[b.contentId];
    });
    m_page.page = QStringLiteral("tp_form");
}

void TEditorCore::refreshAttachmentLinks()
{
    const IXMLNode dir = findDirectory(m_ctx.project, m_page.directoryId);
    for (PageGroup& g : m_page.groups)
        if (g.attachmentLink)
            for (const IXMLNode& c : directoryContents(dir))
                if (contentId(c) == g.contentId)
                    g.attachedFiles = attachedFiles(c, m_page.lotId, m_ctx.workDir);
}

} // namespace content
