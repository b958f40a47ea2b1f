#include "docgen/pdf/MergeJobs.h"

#include "docgen/pdf/PDFUtils.h"
#include "docgen/pdf/PdfFinish.h"

#include "common/log4me.h"
#include "common/velCommon.h"
#include "model/sheets/MergeJob.h"
#include "platform/Prompter.h"

#include <QFileInfo>

namespace docgen::pdf {

using model::MergePdfInfo::IXMLPdfUtil;

namespace {

struct Texts {
    const char* start;
    const char* success;
    const char* failure;
    const char* except;
};

const Texts kTwoFile{"准备合并PDF文件：vel_m_MergePdfFile", "vel_m_MergePdfFile合并文件成功：",
                     "vel_m_MergePdfFile合并文件失败：", "vel_m_MergePdfFile except:"};
const Texts kList{"准备合并PDF文件：vel_m_MergePdfFileList", "vel_m_MergePdfFileList 合并文件成功：",
                  "vel_m_MergePdfFileList 合并文件失败：", "vel_m_MergePdfFileList except:"};
const Texts kFinal{"准备合并PDF文件：vel_m_MergePdfFileListAndAddInfo",
                   "vel_m_MergePdfFileListAndAddInfo 合并文件成功：",
                   "vel_m_MergePdfFileListAndAddInfo 合并文件失败：",
                   "vel_m_MergePdfFileListAndAddInfo except:"};

bool programInstalled(const MergeRoad& road)
{
    return !road.MergePdfExe.isEmpty() && QFileInfo(road.MergePdfExe).isFile();
}

// Writes the job, runs the program on it and judges by the output. The
// list merges then count the output's pages.
int runJob(const MergeRoad& road, const Texts& t, const IXMLPdfUtil& job, const QString& OutFile, int* Pages)
{
    try {
        QString error;
        std::unique_ptr<model::sheets::MergeJobFile> file = model::sheets::MergeJobFile::write(job, &error, road.tempDir);
        if (!file)
            throw std::runtime_error(error.toStdString());
        const QString params = QLatin1Char('"') + file->path() + QLatin1Char('"');
        if (road.run)
            road.run(road.MergePdfExe, params);
        else
            velCommon::ShellExecuteAndWait(road.MergePdfExe, params, 0);
        if (!QFileInfo(OutFile).isFile()) {
            LogInfo(QString::fromUtf8(t.failure) + OutFile);
            if (Pages)
                file->keep();   // the list merges leave their job for inspection
            return 2;
        }
        LogInfo(QString::fromUtf8(t.success) + OutFile);
        if (!Pages)
            return 0;
        int count = 0;
        if (QGetPdfPageCount_DA(OutFile, count) != 0) {
            file->keep();
            return 1;
        }
        *Pages = count;
        return 0;
    } catch (const std::exception& e) {
        LogInfo(QString::fromUtf8(t.except) + QString::fromLocal8Bit(e.what()));
        return -1;
    }
}

} // namespace

int vel_m_MergePdfFile(const MergeRoad& road, const QString& FileA, const QString& FileB, const QString& OutFile,
                       int& Pages)
{
    if (!programInstalled(road))
        return MergePdfFile(road.lib, FileA, FileB, OutFile, Pages);
    Pages = 0;
    LogInfo(QString::fromUtf8(kTwoFile.start));
    return runJob(road, kTwoFile, model::sheets::newTwoFileMergeJob(FileA, FileB, OutFile), OutFile, &Pages);
}

int vel_m_MergePdfFileList(const MergeRoad& road, const QStringList& Files, const QString& OutFile, int& Pages)
{
    if (!programInstalled(road))
        return MergePdfFiles(road.lib, Files, OutFile, Pages);
    Pages = 0;
    LogInfo(QString::fromUtf8(kList.start));
    const IXMLPdfUtil job = model::sheets::newListMergeJob(Files, OutFile);
    LogInfo(QStringLiteral("PDF文件个数：") + QString::number(Files.size()));
    return runJob(road, kList, job, OutFile, &Pages);
}

int vel_m_MergePdfFileListAndAddInfo(const MergeRoad& road, const QStringList& Files, const QString& OutFile,
                                     const QString& Password, const QString& WatermarkText,
                                     const QString& CheckCode, int NumberBase, int SkipPages,
                                     const TDirTree* Tree)
{
    if (!programInstalled(road)) {
        LogInfo(QStringLiteral("准备合并PDF文件：vel_m_MergePdfFileListAndAddInfo.MergePdfFileList"));
        FinishOptions o;
        o.inputs = Files;
        o.outFile = OutFile;
        o.watermark = WatermarkText;
        o.stamp = CheckCode;
        o.numberBase = NumberBase;
        o.skipPages = SkipPages;
        if (Tree)
            o.outline = bidOutline(*Tree, SkipPages);
        o.ownerPassword = Password;
        ThrottledText wait(road.finishing.wait);
        const auto text = road.finishing.SplitPdf ? finishingSliceProgressText : finishingProgressText;
        o.progress = [&](int page, int pages) { wait(text(page, pages), page == pages); };
        const FinishOutcome r = finishPdf(o);
        int result = 0;
        switch (r.status) {
        case FinishStatus::Done:
            break;
        case FinishStatus::NoInput:
            result = 1;
            break;
        case FinishStatus::OpenFailed:
            LogInfo(QStringLiteral("MergePdfFileList:") + r.failedInput + QStringLiteral(": ") + r.detail);
            platform::Prompter::instance().message(QStringLiteral("合并PDF文件列表出错！"), QStringLiteral("错误"),
                                                   platform::Prompter::Icon::Error);
            result = 1;
            break;
        case FinishStatus::Empty:
            platform::Prompter::instance().message(QStringLiteral("取PDF文件页码出错，文件为空！"),
                                                   QStringLiteral("错误"), platform::Prompter::Icon::Error);
            result = 1;
            break;
        case FinishStatus::WriteFailed:
            LogInfo(QStringLiteral("PDFAddInfo:") + r.detail);
            result = 1;
            break;
        }
        LogInfo(QStringLiteral("PDFAddInfo end:") + QString::number(result));
        return result;
    }
    LogInfo(QString::fromUtf8(kFinal.start));
    try {
        model::sheets::FinalMergeSettings s;
        s.files = Files;
        s.outFile = OutFile;
        s.waterMark = WatermarkText;
        s.skipPages = SkipPages;
        s.jym = CheckCode;
        if (Tree)
            s.outline = Tree->outline();
        const IXMLPdfUtil job = model::sheets::newFinalMergeJob(s);
        // Logged before the password goes in.
        LogInfo(QStringLiteral("PDF Info ：") + QString::fromUtf8(model::sheets::mergeJobBytes(job)));
        job->setPWD(Password);
        return runJob(road, kFinal, job, OutFile, nullptr);
    } catch (const std::exception& e) {
        LogInfo(QString::fromUtf8(kFinal.except) + QString::fromLocal8Bit(e.what()));
        return -1;
    }
}

} // namespace docgen::pdf
