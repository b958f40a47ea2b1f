#pragma once
// The two written forms of the cost documents and the page-index text file.
// Writes are atomic (temporary file, then rename), so a failed write leaves
// an earlier file of the same name as it was.

#include "model/XmlBinding.h"
#include "model/XmlFile.h"

#include <QString>

#include <functional>

namespace cost {

enum class CostFileForm {
    // UTF-8 byte-order mark, `<?xml version="1.0" encoding="UTF-8"?>` and the
    // root markup directly behind it, no line break anywhere.
    Compact,
    // No byte-order mark, the declaration on its own line, one element per
    // line indented by two spaces per level.
    Indented,
};

xmlbind::FileForm fileFormOf(CostFileForm form);

// Writes the node's markup (normally a document root) to fileName, creating
// the folder with its parents when missing. A blank markup writes no file and
// returns false without an error text.
bool writeCostDocument(const xmlbind::IXMLNode& root, const QString& fileName, CostFileForm form,
                       QString* error = nullptr);

// Fills root's document through fill and writes it as writeCostDocument
// would, but while it is filled: fill calls childrenDone whenever every
// child it has added to the root so far is complete, and those children
// go to the file and leave the tree (xmlbind::GrowingXmlFile), so a large
// unit is never held whole. An exception from fill leaves no file.
using DocumentFill = std::function<void(const std::function<void()>& childrenDone)>;
bool writeCostDocumentWhileFilling(const xmlbind::IXMLNode& root, const QString& fileName, CostFileForm form,
                                   const DocumentFill& fill, QString* error = nullptr);

// The page index of the bid-list PDF (manifest kind 208): UTF-8 text without
// byte-order mark and without declaration.
bool writeTocText(const QString& fileName, const QString& json, QString* error = nullptr);

} // namespace cost
