#pragma once
// The template data view's logic: after the check (and the bidder's
// consent when it found something), one show table per worksheet in the
// checker's 101 slots, holding the rows tagged "有效数据" in the fields of
// the sheet's kind, cut to each field's size in GBK bytes. The dialog that
// shows them lives with the forms.

#include "boq/workbook/FormState.h"

#include <QString>

namespace boq::workbook {

inline const QString kShowNoMap = QStringLiteral("校验失败！没有配置信息，请重新导入文件!!");
inline const QString kShowNoFile = QStringLiteral("校验失败!没有文件信息，请重新导入文件!!");
inline const QString kShowAskContinue = QStringLiteral("校验数据失败，您确定要继续吗？");
inline const QString kShowTotalName = QStringLiteral("合计");

// The fields of the sheet's kind (none for another kind); true unless it
// raised.
bool CreateShowTable(const model::sheets::SheetChecker& checker, model::sheets::SheetShowTable& table,
                     const model::SheetInfo::IXMLSheetInfo_File_Sheet& sheet);
// Fills the tables of the worksheets 0 .. SheetCount - 1 that have a slot
// (the first 101): the valid rows walked as the export walks them, and for
// bill items one more record "合计" with the map's ZHJZ. A worksheet
// without its record raises std::out_of_range.
void BuildShowData(model::sheets::SheetChecker& checker, const ::workbook::Workbook& book);
// One record: values by field, each cut to its field's size.
void AppendShowRecord(model::sheets::SheetShowTable& table, const QStringList& values);

// tbtnShowClick up to the dialog: the two messages, the check and its
// question, the previous display's tables freed and the new ones built.
// True when the dialog is to be shown.
bool prepareShowData(TGCLQDContext& form);

// The table a chosen sheet shows: its SheetXH names the slot. Nullptr
// when SheetXH is no whole number or names no table of the current display
// made for the kind's fields.
model::sheets::SheetShowTable* showTableFor(model::sheets::SheetChecker& checker,
                                            const model::SheetInfo::IXMLSheetInfo_File_Sheet& sheet, int kind);

} // namespace boq::workbook
