// The page branch of an attachment-list content: its entry on the attachment page.
#include "content/EditorPage.h"
#include "content/editor/EditorPageParts.h"

#include "content/DirectoryTrees.h"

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

} // namespace content
