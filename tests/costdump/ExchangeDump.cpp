// The exchange-standard documents: every step of the import's reading order,
// indented by the element's depth, with its number, its single project and
// unit, and the attributes of its element table as written. Attributes the
// table does not name follow with "+".

#include "CostDump.h"

#include "cost/model/ExchangeForms.h"
#include "cost/model/ExchangeWalk.h"

using namespace cost::exchange;

namespace {

// Counts the element ancestors and stops at the document node, which is not an element. The root
// therefore has depth 0 and its child depth 1, which the caller prints as two spaces.
int depthOf(const xmlbind::IXMLNode& node)
{
    int depth = 0;
    for (pugi::xml_node e = node->dom().parent(); e.type() == pugi::node_element; e = e.parent())
        ++depth;
    return depth;
}

// A file type step prints that one attribute and nothing else. For other steps the table decides
// the order, not the file, and attributes that are absent are skipped.
void printAttributes(const ReadStep& s, QTextStream& out)
{
    const pugi::xml_node e = s.element->dom();
    if (s.step == Step::FileType) {
        if (auto a = e.attribute("文件类型")) out << " 文件类型=" << costdump::quoted(QString::fromUtf8(a.value()));
        return;
    }
    const ElementForms* forms = elementForms(e.name());
    if (forms)
        for (const AttributeForm& f : forms->attributes)
            if (auto a = e.attribute(f.name))
                out << ' ' << QString::fromUtf8(f.name) << '=' << costdump::quoted(QString::fromUtf8(a.value()));
    // Second pass, in file order, for what the table did not print. An element without a table has
    // all its attributes listed here with "+".
    for (pugi::xml_attribute a : e.attributes()) {
        bool named = false;
        if (forms)
            for (const AttributeForm& f : forms->attributes)
                named = named || std::string_view(f.name) == a.name();
        if (!named)
            out << " +" << QString::fromUtf8(a.name()) << '=' << costdump::quoted(QString::fromUtf8(a.value()));
    }
}

int dumpExchange(const QString& file, QTextStream& out, QTextStream& err)
{
    xs::IXML标段 root;
    try {
        root = xs::Load标段(file);
        walkSection(root, [&](const ReadStep& s) {
            // This step carries no element, so it must be handled before anything below reads
            // s.element.
            if (!s.element) {
                out << "  单项工程 n=" << s.number << " p=" << s.project << " (标段下的单位工程)\n";
                return;
            }
            const QString tag = s.step == Step::FileType ? QStringLiteral("文件类型")
                                                         : s.element->nodeName();
            out << QString(depthOf(s.element) * 2, u' ') << tag << " n=" << s.number;
            if (s.project) out << " p=" << s.project;
            if (s.unit) out << " u=" << s.unit;
            if (convertsDecimals(s)) out << " [转换]";
            printAttributes(s, out);
            out << '\n';
        });
    } catch (const xmlbind::XmlError& e) {
        // Steps are printed while the walk runs, so a failure midway leaves the earlier lines in
        // place. Flushing puts them out ahead of the error text.
        out.flush();
        err << e.message() << '\n';
        return 1;
    }
    return 0;
}

// Initialising this constant is what makes the registration happen, before main begins.
const bool registered = costdump::registerFamily(
    {"exchange standard", {"tskzj", "tstb", "tszb"}, &dumpExchange});

} // namespace
