#pragma once
// Splitting the generated bid PDFs at the page limit and protecting them.
// Every generated file longer than the limit is cut into parts named
// <name>_<k>; unless Mode is 2 every resulting file is protected with
// Password. The name list and part texts are replaced only at the end, and
// only when the result is consistent.

#include "docgen/pdf/BidPdfOutputs.h"

#include <QString>
#include <QStringList>

namespace docgen::pdf {

// The page limit in force: PageLimit, or 8000 below 10 or above 100000.
int effectivePageLimit(int PageLimit);

// Names: base names of PDFs in pdfOutputDir; Parts: name -> part text.
// 0 done, 1 failure (the caller shows "分割文件出错！"). Raises SilentAbort
// after "加密分割后的文件失败！请重新导出！" when a part cannot be written.
int SplitEncryptPdfFiles(QStringList& Names, NamedTexts& Parts, int PageLimit, const QString& Password,
                         int Mode, const QString& pdfOutputDir);

} // namespace docgen::pdf
