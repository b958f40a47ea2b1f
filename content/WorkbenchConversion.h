#pragma once
// The converters of the workbench's own conversions (the form page's PDF
// button): a run made at the click from the open bid and, when the
// workbench sits in the main window, the program's Office state.

#include "docgen/convert/ContentToPdf.h"

class TfrmContent;

namespace docgen::convert {

// The open bid's work folder, tender file and project flags; from the main
// window its Office answer (waited for while the start-up test runs), the
// "使用VBA" and "压缩图片" switches, the blank document and the product tables.
ConvertSettings WorkbenchConvertSettings(TfrmContent& form);

// Gives the workbench a maker of such runs (TfrmContent::startConversion).
void InstallWorkbenchConversion(TfrmContent& form);

// Every workbench the registered maker makes gets the maker of runs; called
// by the program after RegisterContentWorkbenchForm.
void RegisterWorkbenchConversion();

} // namespace docgen::convert
