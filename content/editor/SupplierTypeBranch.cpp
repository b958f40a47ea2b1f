// The page branch of a supplier-type content: the supplier-type choice, the
// agent list it brings, and the answer the save writes.
#include "content/EditorPage.h"
#include "content/editor/EditorPageParts.h"
#include "content/rowtables/AgentList.h"

using xmlbind::childText;
using xmlbind::IXMLNode;

namespace content {

using namespace editorpage;

void TEditorCore::buildSupplierType(const QString& ABId, const IXMLNode& c, int sxh)
{
    if (childText(m_ctx.project, "XMLB") == QLatin1String("0"))
        return;
    PageGroup& g = newGroup(c, sxh);
    if (TMainDM* dm = m_ctx.mainDM) {
        // The products of the lot: every item its package's catalogue lists
        // (the first alone left the others' brands unchoosable).
        std::optional<QStringList> products;
        if (!ABId.isEmpty() && m_lotPackage) {
            const std::vector<IXMLNode> catalogs = xmlbind::items(m_lotPackage, "CATALOGS", "CATALOG");
            if (!catalogs.empty()) {
                products.emplace();
                for (const IXMLNode& c : catalogs)
                    products->append(childText(c, "PMBH"));
            }
        }
        dm->FilterProducts(products);
    }
    PageItem choice;
    choice.kind = ItemKind::Choice;
    choice.tag = sxh * kButtonBase;
    choice.text = QStringLiteral("请选择供应商类型");
    const std::vector<IXMLNode> posts = lotPosts(c, ABId);
    if (!posts.empty()) {
        const std::vector<IXMLNode> answers = xmlbind::items(posts.front(), "XXNRS", "XXNR");
        if (!answers.empty())
            choice.choice = numberOr(childText(answers.front(), "NRZ"), -1);
    }
    g.items.push_back(choice);
    GYSXZClick(sxh);   // setting the saved choice counts as choosing it
}

std::vector<TEditorCore::PostedItem> TEditorCore::readSupplierType(const IXMLNode& content, const PageGroup& g,
                                                                   std::vector<PostedItem> out)
{
    for (const PageItem& i : g.items)
        if (i.kind == ItemKind::Choice && i.choice >= 0) {
            PostedItem p{QStringLiteral("11"), QString::number(i.choice), contentCaption(content), {}, {}};
            if (i.choice == 0) {
                // The agent tables hold this content's list only when it
                // was built last; otherwise the posted agents stay.
                TMainDM* dm = m_ctx.mainDM;
                if (m_page.agents && m_page.agents->table().Editing())
                    m_page.agents->table().Post();   // a pending agent row counts
                if (dm && dm->AgentsOwner == agentsOwner(content, m_page.lotId))
                    p.DLSMD = agentsToWrite(*dm, !m_page.agents || m_page.agents->brandColumn());
                else
                    p.DLSMD = postedAgents(content, m_page.lotId);
            }
            out = {p};
        }
    return out;
}

} // namespace content
