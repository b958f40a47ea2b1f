/*
 * Works out the navigator mark of a leaf directory and runs XPath queries over XML held as text.
 * The mark comes from the directory's completion check, which a leading tender file bypasses. Both
 * XPath entry points go through select, which parses the text afresh on each call and hands back
 * the nodes together with the document that owns them.
 */
#include "content/checks/TreeMarks.h"
#include "model/ContentKind.h"
#include "content/checks/BidCheck.h"

#include "model/NodeWalk.h"
#include "common/xml/XmlWellFormed.h"
#include "model/XmlXPath.h"

namespace content::checks {

TreeMark directoryMark(const xmlbind::IXMLNode& directory, const xmlbind::IXMLNode& lot, const QString& workDir)
{
    using xmlbind::ElementView;
    TreeMark mark;
    const ElementView dir(directory);
    const std::vector<ElementView> contents = dir.items("CONTENTS", "CONTENT");
    // Only the first content item decides this; the early return leaves imageIndex at kNoImage.
    if (!contents.empty() && model::contentKind(contents.front()) == model::ContentKind::TenderFile) {
        mark.untouched = true;
        return mark;
    }
    // The content list's rule: the tree shows no tick where the list's
    // 编辑内容 has none, nor where one required item is still unfilled.
    const xmlbind::DocumentPtr document = directory ? directory->ownerDocument() : nullptr;
    const xmlbind::IXMLNode project = document ? document->documentElement() : nullptr;
    // tbhwzxJY answers true while input is missing, hence the negation.
    const bool filled =
        !tbhwzxJY(project, workDir, xmlbind::childText(directory, "ID"), xmlbind::childText(lot, "ID"));
    mark.imageIndex = filled ? kFilledImage : kUnfilledImage;
    mark.boldItalic = !filled;
    return mark;
}

namespace {

XmlSelection select(const QString& xmlBody, const char* xpath, const xmlbind::XPathVars& vars)
{
    XmlSelection out;
    out.document = std::make_shared<pugi::xml_document>();
    const QByteArray text = xmlBody.toUtf8();
    QString error;
    int line = 0;
    // pugixml accepts some malformed input, so this stricter check has to run before the parse.
    if (!xmlbind::checkWellFormed(text, &error, &line))
        throw xmlbind::XmlError(xmlbind::ErrorKind::Load, error);
    const pugi::xml_parse_result parsed =
        out.document->load_buffer(text.constData(), static_cast<size_t>(text.size()), pugi::parse_default,
                                  pugi::encoding_utf8);
    if (!parsed)
        throw xmlbind::XmlError(xmlbind::ErrorKind::Load, QString::fromUtf8(parsed.description()));
    out.nodes = xmlbind::selectXPath(*out.document, xpath, vars);
    return out;
}

} // namespace

XmlSelection XmlSelectNode(const QString& xmlBody, const char* xpath, const xmlbind::XPathVars& vars)
{
    XmlSelection out = select(xmlBody, xpath, vars);
    if (out.nodes.size() > 1) {
        // first() gives the node earliest in document order, whatever order the set holds them in.
        const pugi::xpath_node first = out.nodes.first();
        out.nodes = pugi::xpath_node_set(&first, &first + 1);
    }
    return out;
}

XmlSelection XmlSelectNodes(const QString& xmlBody, const char* xpath, const xmlbind::XPathVars& vars)
{
    return select(xmlBody, xpath, vars);
}

} // namespace content::checks
