#!/usr/bin/env python3
"""Generates the typed element classes of one XML document from its table.

Usage: bindgen.py --table T.bind --namespace a::b --header out.h --source out.cpp --include dir/out.h

The table language is described in model/README-binding.md.
"""

import argparse
import re
import sys

TYPES = {"string", "int", "double", "bool", "contentkind"}
# Types whose never-creating reader is generated.
FIND_TYPES = {"string", "contentkind"}
CXX_TYPE = {"string": "QString", "int": "int", "double": "double", "bool": "bool",
            "contentkind": "model::ContentKind"}
PARAM_TYPE = {"string": "const QString&", "int": "int", "double": "double", "bool": "bool",
              "contentkind": "model::ContentKind"}

# Members of the core classes a generated accessor must not hide.
RESERVED = set("""
nodeName localName text setText xml parentNode ownerDocument isDetached childNodeCount childElements
childNode findChild childNodeOrFail addChild removeChild attributeCount attributeName attribute
findAttribute setAttribute removeAttribute findChildText selectNodes selectNode dom getString
setString getInt setInt getDouble setDouble getBool setBool element castOrFail Count Nodes Clear
Delete Remove itemTag Item Add Insert childFactory share docHandle wrap live textHolder owner
m_doc m_node m_items m_owner
""".split())

CXX_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export extern
false float for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr
operator or or_eq private protected public register reinterpret_cast requires return short signed
sizeof static static_assert static_cast struct switch template this thread_local throw true try
typedef typeid typename union unsigned using virtual void volatile wchar_t while xor xor_eq
""".split())

IDENT = re.compile(r"^[^\W\d]\w*$", re.UNICODE)


class TableError(Exception):
    pass


def interface_of(cls):
    if not cls.startswith("T"):
        raise TableError(f"class name {cls} must start with T")
    return "I" + cls[1:]


def check_ident(name, where):
    if not IDENT.match(name) or name in CXX_KEYWORDS:
        raise TableError(f"{where}: '{name}' is no C++ identifier; give as=<name>")


def cstr(s):
    # UTF-8 bytes as a plain literal with escapes, so any element name works.
    out = []
    for b in s.encode("utf-8"):
        if 0x20 <= b < 0x7F and b not in (0x22, 0x5C, 0x3F):
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


class Item:
    def __init__(self, kind, name, opts, args, lineno):
        self.kind = kind
        self.name = name
        self.args = args
        self.lineno = lineno
        self.type = "string"
        self.empty = "fail"
        self.accessor = name
        for key, value in opts.items():
            if key == "as":
                self.accessor = value
            elif key == "empty":
                if value not in ("zero", "fail"):
                    raise TableError(f"line {lineno}: empty= must be zero or fail")
                self.empty = value
            else:
                raise TableError(f"line {lineno}: unknown option {key}=")
        for a in list(args):
            if a in TYPES:
                self.type = a
                args.remove(a)
        check_ident(self.accessor, f"line {lineno}")
        if self.accessor in RESERVED or ("set" + self.accessor) in RESERVED:
            raise TableError(f"line {lineno}: accessor '{self.accessor}' collides with the core; give as=<name>")


class Element:
    def __init__(self, cls, lineno):
        self.cls = cls
        self.lineno = lineno
        self.items = []
        self.item_tag = None      # wrapper list
        self.item_class = None    # None with item_tag: list of text values
        self.registrations = []   # (tag, class)


def parse(path):
    documents = []
    elements = {}
    order = []
    current = None
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            opts = {}
            plain = []
            for w in words[1:]:
                if "=" in w:
                    k, v = w.split("=", 1)
                    opts[k] = v
                else:
                    plain.append(w)
            head = words[0]
            if head == "document":
                if len(plain) != 2:
                    raise TableError(f"line {lineno}: document <root> <class> [load=] [new=] [get=]")
                for k in opts:
                    if k not in ("load", "new", "get"):
                        raise TableError(f"line {lineno}: unknown option {k}=")
                documents.append((plain[0], plain[1], opts, lineno))
                current = None
            elif head == "element":
                if len(plain) != 1:
                    raise TableError(f"line {lineno}: element <class> [items=TAG:CLASS | textitems=TAG]")
                cls = plain[0]
                if cls in elements:
                    raise TableError(f"line {lineno}: element {cls} declared twice")
                check_ident(cls, f"line {lineno}")
                current = Element(cls, lineno)
                if "items" in opts:
                    tag, _, icls = opts.pop("items").partition(":")
                    if not tag or not icls:
                        raise TableError(f"line {lineno}: items=TAG:CLASS")
                    current.item_tag, current.item_class = tag, icls
                    current.registrations.append((tag, icls))
                elif "textitems" in opts:
                    current.item_tag = opts.pop("textitems")
                if opts:
                    raise TableError(f"line {lineno}: unknown option {next(iter(opts))}=")
                elements[cls] = current
                order.append(current)
            elif head in ("text", "attr", "child", "list", "textlist", "register"):
                if current is None:
                    raise TableError(f"line {lineno}: '{head}' outside an element block")
                if not plain:
                    raise TableError(f"line {lineno}: '{head}' needs a name")
                name, args = plain[0], plain[1:]
                if head == "register":
                    if len(args) != 1:
                        raise TableError(f"line {lineno}: register <tag> <class>")
                    current.registrations.append((name, args[0]))
                    continue
                item = Item(head, name, opts, args, lineno)
                need = {"text": 0, "attr": 0, "child": 1, "list": 2, "textlist": 1}[head]
                if len(item.args) != need:
                    raise TableError(f"line {lineno}: wrong number of words for '{head}'")
                if head in ("child", "list", "textlist") and item.type != "string":
                    raise TableError(f"line {lineno}: '{head}' takes no value type")
                if head == "child":
                    current.registrations.append((name, item.args[0]))
                elif head == "list":
                    current.registrations.append((name, item.args[1]))
                current.items.append(item)
            else:
                raise TableError(f"line {lineno}: unknown keyword '{head}'")
    for el in order:
        for tag, cls in el.registrations:
            if cls not in elements:
                raise TableError(f"line {el.lineno}: {el.cls} refers to undeclared class {cls}")
        seen = set()
        for it in el.items:
            if it.accessor in seen:
                raise TableError(f"line {it.lineno}: accessor {it.accessor} twice in {el.cls}")
            seen.add(it.accessor)
    for root, cls, _, lineno in documents:
        if cls not in elements:
            raise TableError(f"line {lineno}: document class {cls} is not declared")
    return documents, order, elements


def base_of(el):
    if el.item_tag is None:
        return "xmlbind::TXMLNode"
    return "xmlbind::TXMLNodeCollection" if el.item_class else "xmlbind::TXMLStringCollection"


def generate(documents, order, elements, namespace, include):
    child_lists = {}   # list class -> item class (None: text values)
    for el in order:
        for it in el.items:
            if it.kind in ("list", "textlist"):
                lcls = it.args[0]
                icls = it.args[1] if it.kind == "list" else None
                if lcls in elements:
                    raise TableError(f"line {it.lineno}: list class {lcls} is also an element class")
                if child_lists.get(lcls, icls) != icls:
                    raise TableError(f"line {it.lineno}: list class {lcls} used with two item types")
                child_lists[lcls] = icls

    h = []
    h.append("// Generated by model/bindgen.py from its table; do not edit.")
    h.append("#pragma once\n")
    h.append('#include "model/XmlBinding.h"\n')
    if any(it.type == "contentkind" for el in order for it in el.items):
        h.append('#include "model/ContentKind.h"\n')
    h.append("#include <QString>\n#include <memory>\n")
    h.append(f"namespace {namespace} {{\n")
    for el in order:
        h.append(f"class {el.cls};")
    for lcls in child_lists:
        h.append(f"class {lcls};")
    h.append("")
    for el in order:
        h.append(f"using {interface_of(el.cls)} = std::shared_ptr<{el.cls}>;")
    for lcls in child_lists:
        h.append(f"using {interface_of(lcls)} = std::shared_ptr<{lcls}>;")
    h.append("")

    for lcls, icls in child_lists.items():
        if icls is None:
            h.append(f"class {lcls} : public xmlbind::TXMLStringChildList {{")
            h.append("public:")
            h.append("    using xmlbind::TXMLStringChildList::TXMLStringChildList;")
            h.append("};\n")
        else:
            iif = interface_of(icls)
            h.append(f"class {lcls} : public xmlbind::TXMLChildList {{")
            h.append("public:")
            h.append("    using xmlbind::TXMLChildList::TXMLChildList;")
            h.append(f"    {iif} Item(int index) const;")
            h.append(f"    {iif} Add();")
            h.append(f"    {iif} Insert(int index);")
            h.append("};\n")

    c = []
    c.append("// Generated by model/bindgen.py from its table; do not edit.")
    c.append(f'#include "{include}"\n')
    c.append(f"namespace {namespace} {{\n")
    c.append("using xmlbind::ItemForm;\nusing xmlbind::EmptyValue;\n")

    for lcls, icls in child_lists.items():
        if icls is None:
            continue
        iif = interface_of(icls)
        c.append(f"{iif} {lcls}::Item(int index) const {{ return xmlbind::TXMLNode::castOrFail<{icls}>(Nodes(index)); }}")
        c.append(f"{iif} {lcls}::Add() {{ return xmlbind::TXMLNode::castOrFail<{icls}>(addItem()); }}")
        c.append(f"{iif} {lcls}::Insert(int index) {{ return xmlbind::TXMLNode::castOrFail<{icls}>(insertItem(index)); }}\n")

    for el in order:
        base = base_of(el)
        lists = [it for it in el.items if it.kind in ("list", "textlist")]
        h.append(f"class {el.cls} : public {base} {{")
        h.append("public:")
        h.append(f"    explicit {el.cls}(const xmlbind::NodeInit& init);")
        # Reads in declaration order, then writes.
        for it in el.items:
            if it.kind in ("text", "attr"):
                h.append(f"    {CXX_TYPE[it.type]} {it.accessor}();")
            elif it.kind == "child":
                h.append(f"    {interface_of(it.args[0])} {it.accessor}();")
            else:
                h.append(f"    {interface_of(it.args[0])} {it.accessor}() const;")
        # Readers that never create the item (empty, or Unknown, when it is
        # absent), for walks that must leave the document as it is.
        for it in el.items:
            if it.kind in ("text", "attr") and it.type in FIND_TYPES:
                h.append(f"    {CXX_TYPE[it.type]} find{it.accessor}() const;")
        if el.item_class:
            iif = interface_of(el.item_class)
            h.append(f"    {iif} Item(int index) const;")
        for it in el.items:
            if it.kind in ("text", "attr"):
                h.append(f"    void set{it.accessor}({PARAM_TYPE[it.type]} value);")
        if el.item_class:
            h.append(f"    {iif} Add();")
            h.append(f"    {iif} Insert(int index);")
        h.append("protected:")
        h.append("    xmlbind::NodeFactory childFactory(std::string_view name) const override;")
        if lists:
            h.append("private:")
            for it in lists:
                h.append(f"    std::unique_ptr<{it.args[0]}> m_{it.accessor};")
        h.append("};\n")

        # constructor
        init = [f"{base}(init" + (f", {cstr(el.item_tag)})" if el.item_tag else ")")]
        for it in lists:
            init.append(f"m_{it.accessor}(std::make_unique<{it.args[0]}>(this, {cstr(it.name)}))")
        c.append(f"{el.cls}::{el.cls}(const xmlbind::NodeInit& init)\n    : " + ",\n      ".join(init) + "\n{\n}\n")
        for it in el.items:
            form = "ItemForm::TextChild" if it.kind == "text" else "ItemForm::Attribute"
            empty = "EmptyValue::ReadsZero" if it.empty == "zero" else "EmptyValue::Fails"
            n = cstr(it.name)
            if it.kind in ("text", "attr"):
                call = {"string": f"getString({form}, {n})", "int": f"getInt({form}, {n}, {empty})",
                        "double": f"getDouble({form}, {n}, {empty})", "bool": f"getBool({form}, {n})",
                        "contentkind": f"model::parseContentKind(getString({form}, {n}))"}[it.type]
                c.append(f"{CXX_TYPE[it.type]} {el.cls}::{it.accessor}() {{ return {call}; }}")
            elif it.kind == "child":
                c.append(f"{interface_of(it.args[0])} {el.cls}::{it.accessor}() {{ return element<{it.args[0]}>({n}); }}")
            else:
                c.append(f"{interface_of(it.args[0])} {el.cls}::{it.accessor}() const {{ return share(m_{it.accessor}.get()); }}")
        for it in el.items:
            if it.kind in ("text", "attr") and it.type in FIND_TYPES:
                n = cstr(it.name)
                found = "findChildText" if it.kind == "text" else "findAttribute"
                text = f"{found}(QString::fromUtf8({n})).value_or(QString())"
                value = f"model::parseContentKind({text})" if it.type == "contentkind" else text
                c.append(f"{CXX_TYPE[it.type]} {el.cls}::find{it.accessor}() const {{ return {value}; }}")
        if el.item_class:
            ic = el.item_class
            c.append(f"{iif} {el.cls}::Item(int index) const {{ return castOrFail<{ic}>(Nodes(index)); }}")
        for it in el.items:
            if it.kind in ("text", "attr"):
                form = "ItemForm::TextChild" if it.kind == "text" else "ItemForm::Attribute"
                setter = {"string": "setString", "int": "setInt", "double": "setDouble", "bool": "setBool",
                          "contentkind": "setString"}[it.type]
                value = "model::contentKindText(value)" if it.type == "contentkind" else "value"
                c.append(f"void {el.cls}::set{it.accessor}({PARAM_TYPE[it.type]} value) {{ {setter}({form}, {cstr(it.name)}, {value}); }}")
        if el.item_class:
            ic = el.item_class
            c.append(f"{iif} {el.cls}::Add() {{ return castOrFail<{ic}>(addItem()); }}")
            c.append(f"{iif} {el.cls}::Insert(int index) {{ return castOrFail<{ic}>(insertItem(index)); }}")
        c.append(f"xmlbind::NodeFactory {el.cls}::childFactory(std::string_view name) const\n{{")
        for tag, cls in el.registrations:
            c.append(f"    if (name == {cstr(tag)}) return &xmlbind::makeNode<{cls}>;")
        c.append("    return nullptr;\n}\n")

    for root, cls, opts, _ in documents:
        iif = interface_of(cls)
        if "load" in opts:
            h.append(f"// Loads the file; throws xmlbind::XmlError (parser reason, or \"Interface not supported\").")
            h.append(f"{iif} {opts['load']}(const QString& fileName);")
            c.append(f"{iif} {opts['load']}(const QString& fileName)\n{{\n"
                     f"    return xmlbind::XmlDocument::loadFile(fileName)->bindRoot<{cls}>({cstr(root)}, false);\n}}\n")
        if "new" in opts:
            h.append(f"{iif} {opts['new']}();")
            c.append(f"{iif} {opts['new']}()\n{{\n"
                     f"    return xmlbind::XmlDocument::create()->bindRoot<{cls}>({cstr(root)}, true);\n}}\n")
        if "get" in opts:
            h.append(f"{iif} {opts['get']}(const xmlbind::DocumentPtr& doc);")
            c.append(f"{iif} {opts['get']}(const xmlbind::DocumentPtr& doc)\n{{\n"
                     f"    return doc->bindRoot<{cls}>({cstr(root)}, true);\n}}\n")
    h.append(f"\n}} // namespace {namespace}")
    c.append(f"}} // namespace {namespace}")
    return "\n".join(h) + "\n", "\n".join(c) + "\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--table", required=True)
    ap.add_argument("--namespace", required=True)
    ap.add_argument("--header", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--include", required=True)
    a = ap.parse_args()
    try:
        documents, order, elements = parse(a.table)
        header, source = generate(documents, order, elements, a.namespace, a.include)
    except TableError as e:
        print(f"{a.table}: {e}", file=sys.stderr)
        return 1
    write_if_changed(a.header, header)
    write_if_changed(a.source, source)
    return 0


if __name__ == "__main__":
    sys.exit(main())
