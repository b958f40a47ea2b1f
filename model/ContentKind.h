#pragma once
// The kinds of a tender's content items (NRLB of CONTENT), stored as decimal
// text. Read once into the enum and compared by value; a text that names no
// kind (" 2", "02", "5", empty) is Unknown, as it matches none of them.

#include "model/NodeWalk.h"

#include <QString>

#include <algorithm>
#include <initializer_list>

namespace model {

enum class ContentKind {
    Unknown = -1,
    Text = 0,              // a text box
    Pictures = 1,          // an image box
    Table = 2,             // a grid, a template form or an HTML form, by BGFS
    Attachment = 3,        // an attached file
    WordDocument = 6,      // edited on the Word page
    BillWorkbook = 7,      // the bill-of-quantities workbook page
    ExcelDocument = 8,     // the embedded spreadsheet page
    TenderFile = 10,       // a file supplied with the tender
    SupplierType = 11,     // manufacturer or dealer
    BillDatabase = 17,     // the tender's bill database in the bid's
    PricedBill = 18,       // the bid bill made with the cost workbench
    CreditMaterials = 19,  // the credit library's records
    AttachmentList = 20,   // the attachment page
    HtmlForm = 23,         // an HTML form page
};

// The kind a stored text names exactly; Unknown otherwise.
ContentKind parseContentKind(const QString& text);
// The same of UTF-8 bytes.
ContentKind parseContentKind(const char* utf8);
// The stored text of a kind; empty for Unknown.
QString contentKindText(ContentKind kind);

// The kind of a content item (its NRLB).
inline ContentKind contentKind(const xmlbind::IXMLNode& content)
{
    return parseContentKind(xmlbind::childText(content, "NRLB"));
}
inline ContentKind contentKind(const xmlbind::ElementView& content)
{
    return parseContentKind(content.childUtf8("NRLB"));
}

inline bool isOneOf(ContentKind kind, std::initializer_list<ContentKind> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Word, Excel and tender-supplied documents: the file named by NR must exist.
inline bool isDocumentKind(ContentKind kind)
{
    return kind == ContentKind::WordDocument || kind == ContentKind::ExcelDocument || kind == ContentKind::TenderFile;
}

} // namespace model
