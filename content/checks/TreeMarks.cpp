#include "content/checks/TreeMarks.h"
#include "model/ContentKind.h"

#include "model/NodeWalk.h"
#include "common/xml/XmlWellFormed.h"
#include "model/XmlXPath.h"

namespace content::checks {

TreeMark directoryMark(const xmlbind::IXMLNode& directory, const xmlbind::IXMLNode& lot,
                       const xmlbind::StoredPathRoot& work)
{
    using xmlbind::ElementView;
    TreeMark mark;
    const ElementView dir(directory);
    const std::vector<ElementView> contents = dir.items("CONTENTS", "CONTENT");
    if (!contents.empty() && model::contentKind(contents.front()) == model::ContentKind::TenderFile) {
        mark.untouched = true;
        return mark;
    }
    // The lot id goes in as a variable: a quote in it changes nothing.
    const pugi::xml_node kindNode =
        lot ? xmlbind::selectElement(directory->dom(), ".//POST[BBH=$BBH]/XXNRS/XXNR/NRLB",
                                     {{QStringLiteral("BBH"), xmlbind::childText(lot, "ID")}})
            : xmlbind::selectElement(directory->dom(), ".//POST/XXNRS/XXNR/NRLB");
    const bool filled = kindNode && !xmlbind::elementText(kindNode).isEmpty();
    mark.imageIndex = filled ? kFilledImage : kUnfilledImage;
    mark.boldItalic = !filled;
    for (const ElementView& c : contents)
        for (const ElementView& post : c.items("POSTDATA", "POST"))
            for (const ElementView& x : post.items("XXNRS", "XXNR")) {
                const model::ContentKind kind = model::contentKind(x);
                if (kind != model::ContentKind::WordDocument && kind != model::ContentKind::BillWorkbook && kind != model::ContentKind::TenderFile
                    && kind != model::ContentKind::ExcelDocument)
                    continue;
                bool isFile = false;
                if (!work.resolve(x.childText("NRZ"), &isFile).isEmpty() && isFile) {
                    mark.imageIndex = kFilledImage;
                } else {
                    mark.imageIndex = kUnfilledImage;
                    mark.boldItalic = true;
                }
            }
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
