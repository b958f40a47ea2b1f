#pragma once
// The check of the bidder's filled bill workbook: every sheet walked with
// its record of the sheet map, its columns found by their tags, its valid
// rows put through the cell rules and compared with the tender's template,
// its total row and totals checked; findings go to the result list.

#include "boq/workbook/FormState.h"

#include <QString>

namespace boq::workbook {

inline const QString kTemplateReadError = QStringLiteral("读取模版文件出错！！！");
inline const QString kNoBillSheet =
    QStringLiteral("不存在“分布分项”或者") + QLatin1Char('"') + QStringLiteral("主要材料") + QLatin1Char('"')
    + QStringLiteral("类型的工作表！");
inline const QString kCheckFailed = QStringLiteral("校验过程中出现异常！");

// True when the check ran to its end and found no error. Works on the
// checker's map (SheetFileEntry) and SheetCount, the workbook as given (its
// formulas computed), the properties' switches and template files. The
// sheet records get their counts, column numbers, ZHJSZH and ZHJZ; the
// result list is refilled. Messages go through the prompter.
bool checkBidData(model::sheets::SheetChecker& checker, const ::workbook::Workbook& book,
                  const TGCLQDProperties& props, TTemplateTables& templates, TGCLQDJYJGTables& results);

// The form's check: the shown workbook recalculated when it was edited,
// then the check above.
bool checkBidData(TGCLQDContext& form);

// The totals compared as the check does: both rounded to 5 places, half
// to even.
bool sameTotal(double a, double b);

} // namespace boq::workbook
