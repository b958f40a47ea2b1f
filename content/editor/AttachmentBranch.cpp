// The page branch of an attachment content: its file list and buttons.
#include "content/EditorPage.h"
#include "content/editor/EditorPageParts.h"

using xmlbind::childText;
using xmlbind::IXMLNode;

namespace content {

using namespace editorpage;

void TEditorCore::buildAttachment(const QString& ABId, const IXMLNode& c, int sxh)
{
    PageGroup& g = newGroup(c, sxh);
    g.filePanel = true;
    addButton(g, "添加文件", sxh, kAppendFile);
    addButton(g, "删除文件", sxh, kDelete);
    addButton(g, "上移", sxh, kMoveUp);
    addButton(g, "下移", sxh, kMoveDown);
    addFileList(g, c, ABId, sxh);
}

} // namespace content
