#pragma once
// The small routines of the PDF kit that generation, sealing and upload use
// on finished files: page counts, merges of two files or a list, protection
// with the owner password and fixed permissions, and the checks of uploaded
// and sealed PDFs. Every call opens its own documents; nothing survives
// between calls. Results are codes, 0 for success; messages go through the
// process-wide prompter with the caption "错误".
//
// Paths are QStrings; callers holding single-byte (GBK) paths decode them
// first (gbkPath), so one entry point serves both forms.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QPDF;

namespace docgen::pdf {

class MakePdfLibrary;

inline const QString kPdfProducer = QStringLiteral("vel.MakePdf");

// A single-byte path in the legacy code page (GBK) as a QString.
QString gbkPath(const QByteArray& path);

// Count of the file's pages. 0 with the count; 1 with Count 0 when the file
// is missing or cannot be read (a bid step leaves out a file only on a
// non-zero answer).
int QGetPdfPageCount(const QString& FileName, int& Count);
// The direct-access count: as above, but a file that does not open shows
// "QGetPdfPageCount_DA方法不能打开PDF文件！".
int QGetPdfPageCount_DA(const QString& FileName, int& Count);
namespace quarvel {
// The cost workbench's form: 0 with the count, -1 when the file cannot be
// loaded.
int QGetPdfPageCount(const QString& FileName, int& Count);
} // namespace quarvel

// Protects InFile into OutFile: 40-bit RC4 (revision 2), owner password
// Password, empty user password, printing allowed, copying, changing and
// annotating denied. OutFile may be InFile; it is replaced only once the
// protected copy is complete. 0 done, 1 failed.
int encryptPDFFile(const QString& InFile, const QString& OutFile, const QString& Password);

// FileA then FileB into OutFile with the kit's document information;
// Pages receives the merged count. 0 done; 1 when either input does not
// open or OutFile cannot be written (OutFile then stays as it was).
int MergeTwoPdfFiles(const QString& FileA, const QString& FileB, const QString& OutFile, int& Pages);

// Progress of a list merge, 0..100.
using MergeProgress = std::function<void(int percent)>;

// Two-file and list merges that try the outside library first when the run
// loaded one (lib may be null: the kit merges).
int MergePdfFile(MakePdfLibrary* lib, const QString& FileA, const QString& FileB, const QString& OutFile,
                 int& Pages);
int MergePdfFiles(MakePdfLibrary* lib, const QStringList& List, const QString& OutFile, int& Pages,
                  const MergeProgress& progress = {});
// The kit's list merge with its page-sum check. Pages is not set.
int MergePdfFileList(const QStringList& List, const QString& OutFile, int& Pages,
                     const MergeProgress& progress = {});

// 1 when the file opens with the empty password and carries no protection
// at all; 0 otherwise (a load failure is logged).
int PDFChecked(const QString& FileName);
// 1 for a sealed PDF that opens and has at least one page; 0 otherwise.
// Whether the seal itself is sound is the sealing step's check.
int CheckSealedPdf(const QString& FileName);

// Empty author, title, subject, keywords and creator, producer "vel.MakePdf".
void setKitInformation(QPDF& pdf);

// Passes texts to a sink at most ten times a second; a text marked last
// always passes.
class ThrottledText {
public:
    using Clock = std::function<qint64()>;   // milliseconds
    explicit ThrottledText(std::function<void(const QString&)> sink, Clock clock = {});
    void operator()(const QString& text, bool last);

private:
    std::function<void(const QString&)> m_sink;
    Clock m_clock;
    qint64 m_last = -1;
};

// The progress text of the list merge ("当前进度：%d %%"), throttled, and
// always for 100.
class WaitProgress {
public:
    using Clock = ThrottledText::Clock;
    explicit WaitProgress(std::function<void(const QString&)> sink, Clock clock = {});
    void operator()(int percent);
    static QString text(int percent);

private:
    ThrottledText m_throttle;
};

namespace testseam {
// Runs on every list merge's document before it is written; tests use it
// to make a merge come out wrong.
void setBeforeListWrite(std::function<void(QPDF&)> hook);
} // namespace testseam

} // namespace docgen::pdf
