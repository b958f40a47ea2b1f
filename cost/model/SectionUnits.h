#pragma once
// The units that stand directly under the section are held by a single
// project of their own (XMID 0) that no file names: the tree, the reports
// and the checks show it as the section's own label, and it is neither
// named, renamed nor deleted like a single project.

#include <QString>

namespace cost {

constexpr qint64 kSectionUnitsXmid = 0;

inline QString sectionUnitsLabel()
{
    return QStringLiteral("标段直属单位工程");
}

} // namespace cost
