#pragma once
// The check before an export that every review item of the tender's scoring
// standard is linked to pages of the bid PDFs. Lenient on purpose: a tender
// without a scoring-items file, or a file that cannot be read as expected,
// lets the export go on.

#include "model/Annex.h"

#include <QString>

namespace exportpack {

inline constexpr const char* kScoringLinksIncomplete = "评分自查表的内容关联不完整，是否继续导出文件？";

// 0: the export may go on; 1: links incomplete (message set when some but
// not all items are linked). Members are looked up by their exact names, so
// an item id holding "." or "[" is found like any other.
int CheckPSXGL(const model::Annex::IXMLANNEX& fileList, const QString& workDir, QString& message);

} // namespace exportpack
