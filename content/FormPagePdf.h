#pragma once
// The form page's PDF button: the open directory of the current lot to one
// PDF, stored as the lot's page PDF (POST/ZZHWJ) and shown on the proof
// page. The conversion runs on the workbench's converters; a run is started
// for the click when none is set.

class IContentNodeEditor;
class TfrmContent;

namespace content {

void FormPageToPdf(TfrmContent& form, IContentNodeEditor& editor);

} // namespace content
