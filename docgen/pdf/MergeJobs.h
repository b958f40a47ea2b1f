#pragma once
// The merges of a generation run: with the merge program (gMergePdfExe)
// when its file exists, given an XML job file, success being that the
// output exists; otherwise with the kit. The final merge without the
// program is one pass of the finishing engine (merge, outline, watermark,
// check code, "- n -", protection), so no unprotected copy is written.

#include "docgen/pdf/DirEntry.h"
#include "docgen/pdf/PdfAddInfo.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace docgen::pdf {

class MakePdfLibrary;

struct MergeRoad {
    QString MergePdfExe;         // gMergePdfExe; checked at every call
    QString tempDir;             // the run's private folder: job files go there
    MakePdfLibrary* lib = nullptr;   // the run's outside merge library, or null
    FinishingContext finishing;
    // Runs the program with its one quoted argument and waits (hidden);
    // ShellExecuteAndWait when empty.
    std::function<void(const QString& exe, const QString& params)> run;
};

// 0 OutFile written; with the program: 1 OutFile unreadable
// ("QGetPdfPageCount_DA方法不能打开PDF文件！"), 2 no OutFile, -1 an
// exception (logged). Pages: OutFile's count, or 0.
int vel_m_MergePdfFile(const MergeRoad& road, const QString& FileA, const QString& FileB, const QString& OutFile,
                       int& Pages);
int vel_m_MergePdfFileList(const MergeRoad& road, const QStringList& Files, const QString& OutFile, int& Pages);
// The final merge of a bid PDF: Tree may be null (no bookmarks); Password
// empty: not protected. 0 written; with the program 2 no OutFile (no
// fallback), -1 an exception.
int vel_m_MergePdfFileListAndAddInfo(const MergeRoad& road, const QStringList& Files, const QString& OutFile,
                                     const QString& Password, const QString& WatermarkText,
                                     const QString& CheckCode, int NumberBase, int SkipPages,
                                     const TDirTree* Tree);

} // namespace docgen::pdf
