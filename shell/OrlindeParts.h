#pragma once
// What Orlinde's main registers before the program starts: its web pages,
// the workbench form, the workbench's converters and the PDF show form. The
// road tests start the program through the same call, so they walk what the
// program itself registers.

#include "content/Unit_ShowdrdcPdf.h"
#include "content/WebPages.h"
#include "content/WorkbenchConversion.h"
#include "content/formTbnr.h"

inline void RegisterOrlindeParts()
{
    content::RegisterWebPages();
    RegisterContentWorkbenchForm();
    docgen::convert::RegisterWorkbenchConversion();
    RegisterShowdrdcPdfForm();
}
