#pragma once
// The template form of a table-defined content (kind "2", layout "1"): its
// lines laid out as rows of labels and typed editors, the editors filled
// from the lot's posted answer, the edits of the page, and the reading of
// the editors into the answer's row when the directory is saved.

#include "content/EditorPage.h"
#include "content/editor/FormPage.h"
#include "model/XmlBinding.h"

#include <functional>
#include <optional>

namespace content::editor {

// Whether the directory save reads this content from the template form's
// editors (kind "2", layout "1").
bool writesForm(const xmlbind::IXMLNode& content);

// Lays out the content's form in its group when the layout is "1", with the
// append toolbar; false (nothing done) for the other layouts.
bool BuildTemplateForm(EditorPage& page, PageGroup& group, const xmlbind::IXMLNode& project,
                       const xmlbind::IXMLNode& content, const QString& lotId);
// The append buttons of a table content's group ("删除内容" and those the
// content allows).
void addAppendButtons(PageGroup& group, const xmlbind::IXMLNode& content);

// The lot's posted cell of a column: the first CELL of that column in the
// first ROW of the first kind-"2" item of the lot's first post that has one.
xmlbind::IXMLNode FindPostedCell(const xmlbind::IXMLNode& content, const xmlbind::IXMLNode& column, const QString& lotId);

// --- edits; each answers whether the page changed ---------------------------------
// The text of an amount, number, rate or text editor. An amount beyond its
// bound says "所填的值超出范围！" and empties the editor; input the editor
// would not take is refused.
bool setEditorText(FormPage& forms, int tag, const QString& text);
// The discount rate of one row of the per-brand table.
bool setBrandRate(FormPage& forms, int row, const QString& yhl);
// The quote buttons (tag = table + 1000).
bool dbz_AddGridRowClick(FormPage& forms, int buttonTag);
bool dbz_DelGridRowClick(FormPage& forms, int buttonTag);
bool dbz_SaveGridClick(FormPage& forms, int buttonTag);
// Typing an amount into a row of a quote table (the row becomes current).
bool setQuoteAmount(FormPage& forms, int table, int row, const QString& text);
// Choosing currency `index` of the list for the table's current row.
bool dbzComboBoxChange(FormPage& forms, int table, int index);

// Reads the content's editors (posting pending quote rows) and answers
// the writer of the answer's ROWDATA; called before the posts are tidied.
using RowWriter = std::function<void(const xmlbind::IXMLNode& xxnr)>;
RowWriter ReadFormRow(FormPage& forms, const xmlbind::IXMLNode& project, const xmlbind::IXMLNode& content, int sxh);

// --- the answer's row, shared with the HTML forms ----------------------------------
// One cell of a form answer, its value as typed (the writer escapes it).
struct FormCellValue {
    QString id, sjlx, zdz;
    std::vector<BrandRate> brands;   // the per-brand lists (GPPYHL)
    std::vector<PriceRow> quotes;    // the quote rows (DBZBJS)
};
// Template forms write ID, SJLX, ZDZ; HTML forms have always written ZDZ before SJLX.
enum class CellOrder { TypeFirst, ValueFirst };
// Appends one ROW of the cells to the item's ROWDATA.
void WriteFormRow(const xmlbind::IXMLNode& xxnr, const std::vector<FormCellValue>& cells, CellOrder order);

// A posted cell's GPPYHL lists appended to the per-brand discount table.
void LoadBrandRates(FormPage& forms, const xmlbind::IXMLNode& cell);
// The cell of a "Y" column while rates are given per brand: the table's mean
// rounded to 2 decimals, with the lists; none while the table is empty.
std::optional<FormCellValue> BrandRateCell(const FormPage& forms, const QString& id, const QString& sjlx);

} // namespace content::editor
