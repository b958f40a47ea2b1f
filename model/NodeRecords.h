#pragma once

#include <pugixml.hpp>

#include <cstdint>

namespace xmlbind {

// pugixml lays out its nodes and attributes as below (outside its compact
// mode). The writers and the lookups of children by name read them in
// place: a walk of a large document otherwise calls into the library for
// every part of every node, which was most of the time of saving one. They are read so only once a small
// document read both ways agrees (recordsReadable); the library's calls
// serve otherwise.
struct AttributeRecord {
    std::uintptr_t header;
    char* name;
    char* value;
    AttributeRecord* previousCyclic;
    AttributeRecord* next;
};

struct NodeRecord {
    std::uintptr_t header;
    char* name;
    char* value;
    NodeRecord* parent;
    NodeRecord* firstChild;
    NodeRecord* previousCyclic;   // the first child's is the last child
    NodeRecord* next;
    AttributeRecord* firstAttribute;
};

// The few calls of pugi::xml_attribute and pugi::xml_node the writers make,
// answered from the records.
class RecordAttribute {
public:
    RecordAttribute(const AttributeRecord* a = nullptr) : m_a(a) {}
    explicit operator bool() const { return m_a != nullptr; }
    const char* name() const { return m_a && m_a->name ? m_a->name : ""; }
    const char* value() const { return m_a && m_a->value ? m_a->value : ""; }
    RecordAttribute next_attribute() const { return m_a ? m_a->next : nullptr; }
    const void* record() const { return m_a; }

private:
    const AttributeRecord* m_a;
};

class RecordNode {
public:
    RecordNode(const NodeRecord* n = nullptr) : m_n(n) {}
    explicit RecordNode(pugi::xml_node n) : m_n(reinterpret_cast<const NodeRecord*>(n.internal_object())) {}
    explicit operator bool() const { return m_n != nullptr; }
    bool operator==(const RecordNode& o) const { return m_n == o.m_n; }
    pugi::xml_node_type type() const { return m_n ? pugi::xml_node_type(m_n->header & 15) : pugi::node_null; }
    const char* name() const { return m_n && m_n->name ? m_n->name : ""; }
    const char* value() const { return m_n && m_n->value ? m_n->value : ""; }
    RecordNode parent() const { return m_n ? m_n->parent : nullptr; }
    RecordNode first_child() const { return m_n ? m_n->firstChild : nullptr; }
    RecordNode next_sibling() const { return m_n ? m_n->next : nullptr; }
    RecordNode previous_sibling() const
    {
        return m_n && m_n->previousCyclic && m_n->previousCyclic->next ? m_n->previousCyclic : nullptr;
    }
    RecordAttribute first_attribute() const { return m_n ? m_n->firstAttribute : nullptr; }
    pugi::xml_node library() const
    {
        return pugi::xml_node(reinterpret_cast<pugi::xml_node_struct*>(const_cast<NodeRecord*>(m_n)));
    }

private:
    const NodeRecord* m_n;
};

// The library's handle of a node either way.
inline pugi::xml_node libraryNode(pugi::xml_node n) { return n; }
inline pugi::xml_node libraryNode(RecordNode n) { return n.library(); }

// Whether the records above can be read in place (checked once).
bool recordsReadable();

// The element's own text, or nullptr (none, or not an element).
template <class Node>
const char* ownTextIn(Node n)
{
    if (n.type() != pugi::node_element) return nullptr;
    const char* v = n.value();
    return *v ? v : nullptr;
}

} // namespace xmlbind
