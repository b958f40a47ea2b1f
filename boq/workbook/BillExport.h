#pragma once
// The bill XML export of the workbook form: the tagged workbook turned into
// the GCLQDS document whose markup the host stores in the bid, the workbook
// saved under qdUpFileName and the sheet map under qdSheetInfoFile. The two
// files are written beside their targets and renamed over them only when
// both were written: a failure leaves the earlier pair as it was, no XML
// text, and LastMsg naming the file.

#include "boq/workbook/FormState.h"

#include <QString>

namespace boq::workbook {

inline const QString kBuildGCLQDFailed = QStringLiteral("生成工程量清单出现异常！");

// Fills the checker's GCLQDS from the shown workbook's first SheetCount
// worksheets and their records. False with LastMsg "生成工程量清单出现异常！"
// when the walk fails (a worksheet without its record).
bool BuildGCLQDData(TGCLQDContext& form);

// The export (the button and the host's call do the same): the workbook
// recalculated when edited, the bill built, the two files saved, and the
// bill's markup (no declaration) left in qdGCLQDXML.
void qdUpLocalFile(TGCLQDContext& form);
inline void tbtnLocalExpXMLClick(TGCLQDContext& form) { qdUpLocalFile(form); }

// Saves the shown workbook in the format its name asks for: .xlsx by the
// cell writer, .xls and .et (stored as Excel 97) through the office. Both
// files go through temporary files beside their targets and are renamed
// only when both were written. False with *error naming the file.
// The map is written as indented UTF-8 (the export), or with mapWithBom as
// the text of the map's root in UTF-8 with byte-order mark and declaration
// (the form's save).
bool saveWorkbookAndMap(TGCLQDContext& form, const QString& workbookFile, const QString& mapFile, QString* error,
                        bool mapWithBom = false);
// The workbook alone, through a temporary file beside its target.
bool saveWorkbookOnly(TGCLQDContext& form, const QString& workbookFile, QString* error);

} // namespace boq::workbook
