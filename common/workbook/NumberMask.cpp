#include "common/workbook/NumberMask.h"

#include <QHash>
#include <QRegularExpression>

namespace workbook {

MaskState checkMask(const QString& mask, const QString& text)
{
    if (mask.isEmpty())   // no mask: anything goes
        return MaskState::Accepted;
    // A check runs a few masks over every row in turn: compile each once.
    thread_local QHash<QString, QRegularExpression> compiled;
    auto it = compiled.find(mask);
    if (it == compiled.end()) {
        if (compiled.size() >= 32)
            compiled.clear();
        it = compiled.insert(mask, QRegularExpression(QRegularExpression::anchoredPattern(mask)));
    }
    const QRegularExpression& re = *it;
    const QRegularExpressionMatch m = re.match(text, 0, QRegularExpression::PartialPreferCompleteMatch);
    if (m.hasMatch())
        return MaskState::Accepted;
    if (text.isEmpty() || m.hasPartialMatch())
        return MaskState::Partial;
    return MaskState::Refused;
}

} // namespace workbook
