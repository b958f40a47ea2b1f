#pragma once
// A row-table content (kind "2", layout "0") on the node editor's page: the
// table built into its group, the recalculation hooked to its edits, and
// the reading of its rows into the answer when the directory is saved.

#include "content/EditorPage.h"
#include "content/editor/TemplateForm.h"
#include "model/XmlBinding.h"

class TMainDM;

namespace content {

class TRowTablePage;

// Whether the content is filled as a row table.
bool isRowTable(const xmlbind::IXMLNode& content);

// Builds the content's table into the page (kept in page.rowTables) with the
// append buttons of its group; warn shows the empty-field warning.
TRowTablePage& BuildRowTable(EditorPage& page, PageGroup& group, const xmlbind::IXMLNode& content,
                             const xmlbind::IXMLNode& lotPackage, const QString& lotId, TMainDM* dm,
                             std::function<void(const QString&)> warn);

// Posts a pending edit and reads the rows now (the current row stays); the
// writer puts them into the answer's ROWDATA and DISCOUNTS.
editor::RowWriter ReadRowTable(TRowTablePage& table, const xmlbind::IXMLNode& content);

// The page's row tables as text, one line per row.
QString describeRowTables(const EditorPage& page);

} // namespace content
