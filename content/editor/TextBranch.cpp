// The page branch of a text content: its memo and the appended items.
#include "content/EditorPage.h"
#include "content/editor/EditorPageParts.h"

#include <algorithm>

using xmlbind::IXMLNode;

namespace content {

using namespace editorpage;

// The steps share g.items: posted items go in first, and a memo is added after them only when none
// of them is a memo.
void TEditorCore::buildText(const QString& ABId, const IXMLNode& c, int sxh)
{
    PageGroup& g = newGroup(c, sxh);
    const bool lx = flag(c, "LX");
    // Without at least one of the three append flags the group gets no delete button either.
    if (lx && (flag(c, "ZJWZ") || flag(c, "ZJTP") || flag(c, "ZJFJ"))) {
        addButton(g, "删除内容", sxh, kDelete);
        if (flag(c, "ZJWZ")) addButton(g, "追加文字", sxh, kAppendText);
        if (flag(c, "ZJTP")) addButton(g, "追加图片", sxh, kAppendPicture);
        if (flag(c, "ZJFJ")) addButton(g, "追加附件", sxh, kAppendFile);
    }
    if (lx)
        addPostedItems(g, c, ABId, sxh, false);
    const bool textPosted = std::any_of(g.items.begin(), g.items.end(),
                                        [](const PageItem& i) { return i.kind == ItemKind::Memo; });
    if (!textPosted) {
        PageItem memo;
        memo.kind = ItemKind::Memo;
        memo.tag = sxh * kItemBase;
        // The default memo shows the bound content's NR and is read-only where its LX is "0"; with
        // nothing bound it is empty and can be edited.
        const model::BIDDATA::IXMLCONTENT bound = boundContent(c);
        memo.text = bound ? bound->findNR() : QString();
        memo.readOnly = bound && bound->findLX() == QLatin1String("0");
        g.items.push_back(memo);
    }
}

} // namespace content
