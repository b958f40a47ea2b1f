#pragma once
// The text side of a tender HTML form page, without a browser: the body
// prepared from the content's NR, the whole page text, and the field list
// handed to the page's initPage.

#include "model/XmlBinding.h"

#include <QString>

namespace content::htmlforms {

// Drops a digit-led width attribute right after "<table " (within one line)
// and, when the text begins with "<![CDATA[", that marker and a closing "]]>".
QString PrepareFormBody(const QString& nr);

// Header, body and the tail (LF before CR, as the pages always had it).
QString FormPageText(const QString& header, const QString& body);

// The header file JSFiles.html of the program's res/html folder; empty when
// it cannot be read.
QString ReadJSFiles(const QString& htmlDir);

// "[{"COLUMN": ...}]": the GRID's COLUMN elements, each an object with one
// member per child element (text, or an object for nested elements); one
// COLUMN is an object, several an array. Compact JSON.
QString FieldList(const xmlbind::IXMLNode& grid);

} // namespace content::htmlforms
