// The page branch of an attachment-list content (its entry on the attachment
// page), and the form page's groups that lead to the attachment page and to
// the credit-library page when other contents share the directory.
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

// The names of the files a content's page holds for the lot: of an
// attachment list the first field of NRMC, else the stored name; of a
// credit-library content the PDF made of its records.
QStringList linkedFiles(const IXMLNode& c, const QString& lotId, const QString& workDir)
{
    QStringList names;
    const xmlbind::StoredPathRoot work(workDir);
    const model::ContentKind kind = model::contentKind(c);
    for (const IXMLNode& post : lotPosts(c, lotId))
        for (const IXMLNode& x : xmlbind::items(post, "XXNRS", "XXNR")) {
            if (model::contentKind(x) != kind)
                continue;
            bool isFile = false;
            const QString stored = childText(x, "NRZ");
            if (stored.trimmed().isEmpty() || work.resolve(stored, &isFile).isEmpty() || !isFile)
                continue;
            const QString name = kind == model::ContentKind::AttachmentList ? childText(x, "NRMC").section(QLatin1Char('|'), 0, 0)
                                                                            : QString();
            names << (name.isEmpty() ? QFileInfo(stored).fileName() : name);
        }
    return names;
}

} // namespace

void TEditorCore::addLinkGroups(const QString& ABId, const std::vector<IXMLNode>& contents)
{
    // Alone in its directory an attachment list has the attachment page to
    // itself, and a credit-library content its page; beside other contents
    // the form page shows them and leads there.
    const auto addGroup = [&](const QString& id, bool credit) {
        for (const IXMLNode& c : contents) {
            if (contentId(c) != id || m_page.refusedContents.contains(id))
                continue;
            const int sxh = contentSxh(c);
            PageGroup& g = newGroup(c, sxh);
            (credit ? g.creditLink : g.attachmentLink) = true;
            g.attachedFiles = linkedFiles(c, ABId, m_ctx.workDir);
            if (credit)
                addButton(g, "编辑诚信库材料", sxh, kEditCredit);
            else
                addButton(g, "编辑附件", sxh, kEditAttachments);
            return true;
        }
        return false;
    };
    bool added = false;
    if (contents.size() > 1)
        for (const QString& id : m_page.creditContents)
            added = addGroup(id, true) || added;
    if (!m_page.groups.empty())
        for (const AttachmentEntry& e : m_page.attachmentEntries)
            added = addGroup(e.contentId, false) || added;
    if (!added)
        return;
    std::map<QString, size_t> position;
    for (size_t i = 0; i < contents.size(); ++i)
        position.emplace(contentId(contents[i]), i);
    std::stable_sort(m_page.groups.begin(), m_page.groups.end(), [&](const PageGroup& a, const PageGroup& b) {
        return position[a.contentId] < position[b.contentId];
    });
    m_page.page = QStringLiteral("tp_form");
}

void TEditorCore::refreshLinkedFiles()
{
    const IXMLNode dir = findDirectory(m_ctx.project, m_page.directoryId);
    for (PageGroup& g : m_page.groups)
        if (g.attachmentLink || g.creditLink)
            for (const IXMLNode& c : directoryContents(dir))
                if (contentId(c) == g.contentId)
                    g.attachedFiles = linkedFiles(c, m_page.lotId, m_ctx.workDir);
}

} // namespace content
