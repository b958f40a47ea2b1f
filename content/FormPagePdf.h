#pragma once
// The form page's PDF button: the open directory of the current lot to one
// PDF, stored as the lot's page PDF (POST/ZZHWJ) and shown on the proof
// page. The conversion runs on the workbench's converters; a run is started
// for the click when none is set.

#include <QList>

class IContentNodeEditor;
class QTableView;
class TfrmContent;
struct ScreenScale;

namespace content {

void FormPageToPdf(TfrmContent& form, IContentNodeEditor& editor);

// The grid content list's seven column widths for a grid that wide at p
// percent: number and figure columns scaled, the two name columns sharing
// the rest (150 at least each).
QList<int> ListNodeColumnWidths(int gridWidth, int percent);
// The grid page's resize: the widths set on the grid's columns.
void tp_ListNodeResize(QTableView* bjwj_asGride, const ScreenScale* scale);

} // namespace content
