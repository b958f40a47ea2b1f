// The page branch of the form kinds: the template form, the row table and the HTML form page.
#include "content/EditorPage.h"
#include "content/editor/EditorPageParts.h"
#include "content/editor/TemplateForm.h"
#include "content/rowtables/RowTableEditor.h"

using xmlbind::childText;
using xmlbind::IXMLNode;

namespace content {

using namespace editorpage;

void TEditorCore::buildForm(const QString& ABId, const IXMLNode& dir, const IXMLNode& c, int sxh,
                            model::ContentKind type, const QString& kind)
{
    m_page.page = QStringLiteral("tp_form");
    if (type == model::ContentKind::Table && editor::BuildTemplateForm(m_page, newGroup(c, sxh), m_ctx.project, c, ABId))
        addPostedItems(*m_page.group(sxh), c, ABId, sxh, false);
    if (isRowTable(c)) {
        const QString lot = childText(dir, "MBTG") == QLatin1String("1") ? ABId : QString();
        PageGroup* g = m_page.group(sxh);
        if (!g || g->contentId != contentId(c))
            g = &newGroup(c, sxh);
        BuildRowTable(m_page, *g, c, m_lotPackage, lot, m_ctx.mainDM, [this](const QString& w) { message(w); });
        addPostedItems(*m_page.group(sxh), c, ABId, sxh, false);
    }
    if (type == model::ContentKind::HtmlForm)
        m_page.formPdfButton = true;
    if (type == model::ContentKind::HtmlForm || htmlFormContent(c)) {
        PageGroup* g = m_page.group(sxh);
        if (!g || g->contentId != contentId(c))
            g = &newGroup(c, sxh);
        if (htmlFormContent(c)) {
            g->htmlForm = true;
            if (m_ctx.htmlForms) {
                try {
                    m_ctx.htmlForms->build(sxh, c, ABId, kind, m_page.forms);
                } catch (const std::exception& e) {
                    // Without its page the content's save is refused and the posted answer kept.
                    message(QStringLiteral("表单页面加载失败：") + QString::fromStdString(e.what()),
                            QStringLiteral("错误提示"), true);
                }
            }
        }
        // The group's items live outside the form: it may be re-fetched after the build.
        addPostedItems(*m_page.group(sxh), c, ABId, sxh, false);
    }
}

} // namespace content
