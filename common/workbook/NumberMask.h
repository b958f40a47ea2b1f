#pragma once
// Whether a text fits a number mask while it is typed or checked: a text
// passes as long as it can still continue to a full match (the mask engine
// of the template forms, the row tables and the workbook's number checks).

#include <QString>

namespace workbook {

// Whether text satisfies the mask in full, may still become so, or neither.
// An empty text may always still become so.
enum class MaskState { Refused, Partial, Accepted };
MaskState checkMask(const QString& mask, const QString& text);

} // namespace workbook
