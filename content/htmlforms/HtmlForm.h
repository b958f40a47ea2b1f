#pragma once
// A tender HTML form content on its page: the page built and filled from
// the lot's posted answer, the check script before a save, and the values
// read back for the saved row.

#include "content/htmlforms/FormHooks.h"
#include "content/htmlforms/HtmlFormView.h"
#include "model/XmlBinding.h"

#include <QString>

#include <functional>
#include <vector>

namespace content::htmlforms {

// The posted row of the content for the lot: the first POST of that lot
// with an XXNR of kind nrlb, that XXNR's first ROW; null when none.
xmlbind::IXMLNode PostedRow(const xmlbind::IXMLNode& content, const QString& lotId, const QString& nrlb);

// Loads the content's page into the view (header, prepared NR, tail), hands
// the field list to initPage and writes the posted values into the page.
// nrlb is "2" or "23"; perBrand when the tender gives rates per brand.
// Lookup errors of the page raise FormDocumentError; a failing initPage
// raises ScriptError.
void BuildHtmlForm(THtmlFormPage& page, const QString& header, const xmlbind::IXMLNode& content,
                   const QString& lotId, const QString& nrlb, bool perBrand, const FormHooks& hooks);

// The page's checkForm; true when it passed.
bool CheckHtmlForm(THtmlFormPage& page);

// One value read back: the column and the value as typed (not escaped).
struct FormValue {
    xmlbind::IXMLNode column;
    QString ID, SJLX, value;
    bool brandDiscounts = false;   // a "Y" column while rates are per brand: the table gives the value
};

// The row of the content read from the page, in GRID order; empty values
// give nothing. Kind "2" reads INPUT elements only, kind "23" also TEXTAREA
// and SELECT, its radio groups ("R1") and its value lists ("R": a value
// outside the list gives nothing and is emptied in the page).
std::vector<FormValue> ReadHtmlForm(THtmlFormPage& page, const xmlbind::IXMLNode& content, const QString& nrlb,
                                    bool perBrand, const FormHooks& hooks);

} // namespace content::htmlforms
