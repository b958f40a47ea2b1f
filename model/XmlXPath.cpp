/*
 * Compiles an XPath query with its variables, runs it once on a pugixml node and gives back nodes,
 * one element or a string. Each call builds its own CompiledQuery through compile, so nothing is
 * kept between calls, and pugixml's complaints about a query leave as XmlError.
 */
#include "model/XmlXPath.h"

#include <memory>

namespace xmlbind {

namespace {

struct CompiledQuery {
    // The query keeps a pointer to vars, so vars is declared first and destroyed last.
    pugi::xpath_variable_set vars;
    std::unique_ptr<pugi::xpath_query> query;
};

void compile(CompiledQuery& q, const char* xpath, const XPathVars& vars)
{
    for (const auto& [name, value] : vars) {
        const QByteArray n = name.toUtf8();
        // Variables are strings: a predicate [$n] tests for non-empty text and does not pick a
        // position.
        pugi::xpath_variable* v = q.vars.add(n.constData(), pugi::xpath_type_string);
        if (!v) throw XmlError(ErrorKind::XPath, QStringLiteral("Bad XPath variable \"%1\"").arg(name));
        v->set(value.toUtf8().constData());
    }
    try {
        q.query = std::make_unique<pugi::xpath_query>(xpath, &q.vars);
    } catch (const pugi::xpath_exception& e) {
        throw XmlError(ErrorKind::XPath, QString::fromUtf8(e.what()));
    }
    if (!*q.query)
        throw XmlError(ErrorKind::XPath, QString::fromUtf8(q.query->result().description()));
}

} // namespace

pugi::xpath_node_set selectXPath(pugi::xml_node context, const char* xpath, const XPathVars& vars)
{
    CompiledQuery q;
    compile(q, xpath, vars);
    try {
        return q.query->evaluate_node_set(context);
    } catch (const pugi::xpath_exception& e) {
        throw XmlError(ErrorKind::XPath, QString::fromUtf8(e.what()));
    }
}

pugi::xml_node selectElement(pugi::xml_node context, const char* xpath, const XPathVars& vars)
{
    const auto set = selectXPath(context, xpath, vars);
    // Attribute results have a null node() and text nodes another type; both are passed over.
    for (const auto& n : set)
        if (n.node() && n.node().type() == pugi::node_element) return n.node();
    return {};
}

QString evaluateXPathString(pugi::xml_node context, const char* xpath, const XPathVars& vars)
{
    CompiledQuery q;
    compile(q, xpath, vars);
    return QString::fromStdString(q.query->evaluate_string(context));
}

} // namespace xmlbind
