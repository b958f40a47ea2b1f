#pragma once
// Office documents to PDF, the Word picture recompression and the text
// watermark, on the automation surface. The content workbench calls these
// with the run's temp folder and its wait window (hooks, so no widgets here).
// `WordFileToPdf` and `ExcelFileToPdf` share one program-wide office,
// started on first need and ended after five idle minutes and at exit. It
// carries no title: ending a run's office by the tender's name must not end
// it.

#include "docgen/office/OfficeSurface.h"
#include "docgen/pdf/MergeJobs.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace docgen::office {

inline constexpr const char* kNoOffice = "您可能没有安装Office！建议您安装Office2007及以上版本！安装后重新执行！";
inline constexpr const char* kNoExcel = "您可能没有安装Excel！建议您安装Office2007及以上版本！安装后重新执行！";
inline constexpr const char* kNoPowerPoint = "您可能没有安装PowerPoint！建议您安装Office2007及以上版本！安装后重新执行！";
inline constexpr const char* kCannotExport = "该文档不能另存为PDF文档！请重新填写该文档！";
inline constexpr const char* kConverting = "正在转换为PDF文件，请稍候...";

struct OfficeRun {
    QString tempDir;       // gTempDir: where NewTempFileName puts new files
    std::function<void(const QString&)> showWait;   // show the wait window with a text, repaint
    std::function<void()> hideWait;
    std::function<void()> pump;                     // process the message queue
    pdf::MergeRoad road;                            // for merging sheet PDFs
    OfficeInstance* office = nullptr;               // the own conversions' office; null: the shared one
};

// Always 0; a failed export shows kCannotExport and raises SilentAbort.
int WordDocToPdf(OfficeDocument& WordDoc, QString& PdfFile, const OfficeRun& run);
// 0 with PdfFiles the sheet PDFs joined by ";", 1 when none came out.
int ExcelBookToPdf(OfficeApp& ExcelApp, const QString& FileName, QString& PdfFiles, const OfficeRun& run);
// 0 when the PDF exists; 1 (nothing written) below version 12.
int PptFileToPdf(OfficeApp& PPTApp, int wordVer, const QString& FileName, QString& PdfFile,
                 const OfficeRun& run);
// Own conversions on the shared office: 0 with PdfFile, 1 otherwise.
int WordFileToPdf(const QString& FileName, QString& PdfFile, const OfficeRun& run);
int ExcelFileToPdf(const QString& FileName, QString& PdfFile, const OfficeRun& run);
// One file of a batch: its PDFs (a Word document's one, a workbook's one
// per visible printing sheet, in sheet order) or why there are none.
struct BatchPdf {
    QString file;
    QStringList pdfs;
    QString error;   // empty when converted
};
// How many offices a batch of `documents` runs on: a further office pays
// for its start only with a few documents of its own and a core of the
// process's affinity mask to run on; one on one core, at most three.
int BatchOfficeCount(int documents);
// Every file (.xls/.xlsx/.et as workbooks, the rest as Word documents) to
// PDF in run.tempDir through `offices` offices of `options` started at once,
// each taking the next file when done with one; answers in the files'
// order. Nothing is shown: the caller tells the errors. The run's hooks are
// called on the caller's thread only (pump while waiting).
QList<BatchPdf> FilesToPdf(const QStringList& files, const OfficeRun& run, int offices,
                           const OfficeOptions& options = {});
// "index,count,source,pdf" -> "index,0,pages" or "index,1,0".
QString ProcessWorkItemDoc(const QString& workItem, const OfficeRun& run);

// Creates the Word document AFileName from a copy of blankDocFile (gBlankDocFile)
// or a new blank document, paragraph formatting cleared, stored in the format
// of its extension; true when written. Without usable Office automation
// (vbaUsable false) no office starts: AFileName becomes a copy of
// blankDocFile when that exists, and the answer is false.
bool AddNewWordDoc(const QString& AFileName, bool vbaUsable, const QString& blankDocFile, const OfficeRun& run);

// The shared office (options taken at its next start); ends it now.
OfficeInstance& SharedOffice();
void EndSharedOffice();

// The re-encoded size: above 2000 pixels either way, fit into 1536 x 1536.
QSize JpegPictureSize(const QSize& size);
// Writes the picture as JPEG quality 90 at JpegPictureSize: 0 written,
// 1 failed, 2 no picture.
int PictureToJpeg(const QImage& picture, const QString& FileName);

// Re-encodes every inline picture and saves the document in place (through
// a temporary file renamed over it) when it holds one: 0 done, 1 failed and
// the file as it was.
int compressWordFile(const QString& inFileName, const OfficeRun& run);
// The same on an office the caller holds (a generation run's own).
int compressWordFile(OfficeApp& WordApp, const QString& inFileName, const OfficeRun& run);
// The picture pass on an open document, not saved; answers 0.
int compressWordImage(OfficeDocument& WordDoc, const OfficeRun& run);
void addWatermark(OfficeDocument& WordDoc, const QString& WatermarkText, bool Saved);
void addWatermark2(OfficeDocument& WordDoc, const QString& WatermarkText, bool Saved, const OfficeRun& run);

} // namespace docgen::office
