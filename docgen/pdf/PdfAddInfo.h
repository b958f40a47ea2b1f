#pragma once
// Finishing a merged bid PDF, and the watermark-only and numbers-only forms
// the directory export uses. Each is one pass of the finishing engine.
// Messages go through the process-wide prompter with the caption "错误".

#include "docgen/pdf/DirEntry.h"

#include <QString>

#include <functional>

namespace docgen::pdf {

// What a finishing call gets from the program's state: the "分割PDF文件处理"
// option (gSplitPdf) and the wait window's text line (may be empty). The
// text reaches the sink at most ten times a second, and always for the
// last page.
struct FinishingContext {
    bool SplitPdf = false;
    std::function<void(const QString&)> wait;
};

// Bookmarks (Tree may be null: none), watermark, stamp, "- n -" under the
// pages after SkipPages (numbered from NumberBase + 1), the kit's document
// information. 0 OutFile written, 1 failure ("不能打开PDF文件！",
// "取PDF文件页码出错，文件为空！"; a failed save shows nothing).
int PDFAddInfo(const FinishingContext& ctx, const QString& InFile, const QString& OutFile,
               const QString& WatermarkText, const QString& StampText, int NumberBase, int SkipPages,
               const TDirTree* Tree);
// The same result; its progress text counts slices of 1000 pages.
int PDFAddInfoFast(const FinishingContext& ctx, const QString& InFile, const QString& OutFile,
                   const QString& WatermarkText, const QString& StampText, int NumberBase, int SkipPages,
                   const TDirTree* Tree);

// Text as a watermark on every page. 0 written; -1 when InFile does not
// open with Password ("PDF添加水印失败，不能打开文件！"); 1 when the save
// failed.
int PdfAddWatermark(const QString& InFile, const QString& OutFile, const QString& Password, const QString& Text);
// "- n -" on pages SkipPages + 1 to the last, only when 0 < SkipPages < the
// page count (otherwise the copy carries no numbers). 0 written, 1 failed.
int PdfAddPageNumbers(const QString& InFile, const QString& OutFile, int NumberBase, int SkipPages);

// The progress text of a page of the finishing, plain and by slices.
QString finishingProgressText(int page, int pages);
QString finishingSliceProgressText(int page, int pages);

} // namespace docgen::pdf
