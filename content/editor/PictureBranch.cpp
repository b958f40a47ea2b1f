// The page branch of a picture content: the main picture and the appended items.
#include "content/EditorPage.h"
#include "content/editor/EditorPageParts.h"

using xmlbind::childText;
using xmlbind::IXMLNode;

namespace content {

using namespace editorpage;

void TEditorCore::buildPictures(const QString& ABId, const IXMLNode& c, int sxh)
{
    PageGroup& g = newGroup(c, sxh);
    // One delete button serves all three kinds of appended items; a content that allows none of
    // them gets only the load button.
    if (flag(c, "ZJWZ") || flag(c, "ZJTP") || flag(c, "ZJFJ"))
        addButton(g, "删除内容", sxh, kDelete);
    if (flag(c, "ZJWZ")) addButton(g, "追加文字", sxh, kAppendText);
    if (flag(c, "ZJTP")) addButton(g, "追加图片", sxh, kAppendPicture);
    if (flag(c, "ZJFJ")) addButton(g, "追加附件", sxh, kAppendFile);
    addButton(g, "载入图片", sxh, kDelete);
    PageItem main;
    main.kind = ItemKind::Picture;
    // The main picture takes number 0 of its content's item range: for SXH 3 the tag is 30000.
    main.tag = sxh * kItemBase;
    main.hintShown = false;
    g.items.push_back(main);
    addPostedItems(g, c, ABId, sxh, true);
}

} // namespace content
