#include "common/workbook/NumberMask.h"

#include <QRegularExpression>

namespace workbook {

MaskState checkMask(const QString& mask, const QString& text)
{
    if (mask.isEmpty())   // no mask: anything goes
        return MaskState::Accepted;
    // A check runs one mask over a whole column: compile it once.
    thread_local QString lastMask;
    thread_local QRegularExpression re;
    if (mask != lastMask || !re.isValid()) {
        re.setPattern(QRegularExpression::anchoredPattern(mask));
        lastMask = mask;
    }
    const QRegularExpressionMatch m = re.match(text, 0, QRegularExpression::PartialPreferCompleteMatch);
    if (m.hasMatch())
        return MaskState::Accepted;
    if (text.isEmpty() || m.hasPartialMatch())
        return MaskState::Partial;
    return MaskState::Refused;
}

} // namespace workbook
