#pragma once
// What several members' tables share: numbering texts, the project's
// placeholders and cover keys, the generated cover of a whole-bid output.

#include "docgen/assembly/MergeMember.h"

namespace docgen::assembly::detail {

using Lines = QList<CoverLine>;
using Pairs = QList<QPair<QString, QString>>;

extern const QString kNoMsOffice;

// number + "." + name
QString decimal(int number, const QString& name);
// "一、" at the top, "（一）" below.
QString chineseLine(int depth, int number, const QString& name);
// The six project placeholders, "{XMMC}" to "{DLJGMC}" (no lot).
Pairs projectPlaceholders(const ProjectFields& f);
// The generated cover of an output of the whole bid.
Lines commonCover(const ProjectFields& f);
// The kit cover's keys without lot rows.
docgen::pdf::CoverValues projectKeys(const ProjectFields& f);

} // namespace docgen::assembly::detail
