#include "docgen/pdf/PdfAddInfo.h"

#include "docgen/pdf/PDFUtils.h"
#include "docgen/pdf/PdfFinish.h"
#include "docgen/pdf/QpdfFile.h"

#include "common/log4me.h"
#include "platform/Prompter.h"

#include <algorithm>

namespace docgen::pdf {

namespace {

constexpr int kSlicePages = 1000;

void showError(const QString& text)
{
    platform::Prompter::instance().message(text, QStringLiteral("错误"), platform::Prompter::Icon::Error);
}

int addInfo(const FinishingContext& ctx, const QString& InFile, const QString& OutFile,
            const QString& WatermarkText, const QString& StampText, int NumberBase, int SkipPages,
            const TDirTree* Tree, QString (*progressText)(int, int))
{
    FinishOptions o;
    o.inputs = {InFile};
    o.outFile = OutFile;
    o.watermark = WatermarkText;
    o.stamp = StampText;
    o.numberBase = NumberBase;
    o.skipPages = SkipPages;
    if (Tree)
        o.outline = bidOutline(*Tree, SkipPages);
    ThrottledText wait(ctx.wait);
    o.progress = [&](int page, int pages) { wait(progressText(page, pages), page == pages); };
    const FinishOutcome r = finishPdf(o);
    switch (r.status) {
    case FinishStatus::Done:
        return 0;
    case FinishStatus::NoInput:
    case FinishStatus::OpenFailed:
        LogInfo(QStringLiteral("PDFAddInfo:") + r.failedInput + QStringLiteral(": ") + r.detail);
        showError(QStringLiteral("不能打开PDF文件！"));
        return 1;
    case FinishStatus::Empty:
        showError(QStringLiteral("取PDF文件页码出错，文件为空！"));
        return 1;
    case FinishStatus::WriteFailed:
        LogInfo(QStringLiteral("PDFAddInfo:") + r.detail);
        return 1;
    }
    return 1;
}

} // namespace

QString finishingProgressText(int page, int pages)
{
    return QStringLiteral("正在合并PDF文件：%1/%2").arg(page).arg(pages);
}

QString finishingSliceProgressText(int page, int pages)
{
    const int slices = (pages + kSlicePages - 1) / kSlicePages;
    const int slice = (page - 1) / kSlicePages;
    const int inSlice = std::min(kSlicePages, pages - slice * kSlicePages);
    return QStringLiteral("正在合并PDF文件：%1/%2  -  %3/%4")
        .arg(slice + 1)
        .arg(slices)
        .arg(page - slice * kSlicePages)
        .arg(inSlice);
}

int PDFAddInfo(const FinishingContext& ctx, const QString& InFile, const QString& OutFile,
               const QString& WatermarkText, const QString& StampText, int NumberBase, int SkipPages,
               const TDirTree* Tree)
{
    if (ctx.SplitPdf)
        return PDFAddInfoFast(ctx, InFile, OutFile, WatermarkText, StampText, NumberBase, SkipPages, Tree);
    return addInfo(ctx, InFile, OutFile, WatermarkText, StampText, NumberBase, SkipPages, Tree,
                   finishingProgressText);
}

int PDFAddInfoFast(const FinishingContext& ctx, const QString& InFile, const QString& OutFile,
                   const QString& WatermarkText, const QString& StampText, int NumberBase, int SkipPages,
                   const TDirTree* Tree)
{
    return addInfo(ctx, InFile, OutFile, WatermarkText, StampText, NumberBase, SkipPages, Tree,
                   finishingSliceProgressText);
}

int PdfAddWatermark(const QString& InFile, const QString& OutFile, const QString& Password, const QString& Text)
{
    FinishOptions o;
    o.inputs = {InFile};
    o.inputPassword = Password;
    o.outFile = OutFile;
    o.watermark = Text;
    o.footer = FinishOptions::Footer::None;
    const FinishOutcome r = finishPdf(o);
    if (r.status == FinishStatus::OpenFailed || r.status == FinishStatus::NoInput) {
        showError(QStringLiteral("PDF添加水印失败，不能打开文件！"));
        return -1;
    }
    return r.status == FinishStatus::Done ? 0 : 1;
}

int PdfAddPageNumbers(const QString& InFile, const QString& OutFile, int NumberBase, int SkipPages)
{
    const int pages = pageCountOf(InFile);
    FinishOptions o;
    o.inputs = {InFile};
    o.outFile = OutFile;
    o.numberBase = NumberBase;
    o.skipPages = SkipPages;
    if (!(SkipPages > 0 && SkipPages < pages))
        o.footer = FinishOptions::Footer::None;
    return finishPdf(o).status == FinishStatus::Done ? 0 : 1;
}

} // namespace docgen::pdf
