#include "docgen/pdf/PDFUtils.h"

#include "docgen/pdf/MakePdfLibrary.h"
#include "docgen/pdf/QpdfFile.h"

#include "common/log4me.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringDecoder>

#include <memory>
#include <vector>

namespace docgen::pdf {

namespace {

const QString kError = QStringLiteral("错误");

void showError(const QString& text)
{
    platform::Prompter::instance().message(text, kError, platform::Prompter::Icon::Error);
}

std::function<void(QPDF&)>& beforeListWrite()
{
    static std::function<void(QPDF&)> hook;
    return hook;
}

// A list of open inputs merged into one new document; the inputs must live
// until the document is written, since pages are copied from them then.
struct Merge {
    std::vector<std::unique_ptr<QPDF>> inputs;
    QPDF out;
    Merge() { out.emptyPDF(); }
    void append(const QString& file)
    {
        inputs.push_back(openPdf(file));
        for (const QPDFObjectHandle& page : inputs.back()->getAllPages())
            out.addPage(page, false);
    }
};

} // namespace

QString gbkPath(const QByteArray& path)
{
    QStringDecoder dec("GBK");
    return dec.decode(path);
}

void setKitInformation(QPDF& pdf)
{
    QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
    for (const char* key : {"/Author", "/Title", "/Subject", "/Keywords", "/Creator"})
        info.replaceKey(key, QPDFObjectHandle::newUnicodeString(""));
    info.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString(kPdfProducer.toStdString()));
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
}

int QGetPdfPageCount(const QString& FileName, int& Count)
{
    Count = 0;
    const int n = pageCountOf(FileName);
    if (n < 0)
        return 1;
    Count = n;
    return 0;
}

int QGetPdfPageCount_DA(const QString& FileName, int& Count)
{
    if (QGetPdfPageCount(FileName, Count) == 0)
        return 0;
    showError(QStringLiteral("QGetPdfPageCount_DA方法不能打开PDF文件！"));
    return 1;
}

int quarvel::QGetPdfPageCount(const QString& FileName, int& Count)
{
    return docgen::pdf::QGetPdfPageCount(FileName, Count) == 0 ? 0 : -1;
}

int encryptPDFFile(const QString& InFile, const QString& OutFile, const QString& Password)
{
    try {
        std::unique_ptr<QPDF> pdf = openPdf(InFile);
        return writePdf(*pdf, OutFile, [&](QPDFWriter& w) { protectBidPdf(w, Password); }) ? 0 : 1;
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("encryptPDFFile:") + QString::fromLocal8Bit(e.what()));
        return 1;
    }
}

int MergeTwoPdfFiles(const QString& FileA, const QString& FileB, const QString& OutFile, int& Pages)
{
    try {
        Merge m;
        m.append(FileA);
        m.append(FileB);
        Pages = int(m.out.getAllPages().size());
        setKitInformation(m.out);
        return writePdf(m.out, OutFile) ? 0 : 1;
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("MergeTwoPdfFiles:") + QString::fromLocal8Bit(e.what()));
        return 1;
    }
}

int MergePdfFile(MakePdfLibrary* lib, const QString& FileA, const QString& FileB, const QString& OutFile,
                 int& Pages)
{
    if (lib) {
        if (std::optional<int> r = lib->callMergePdfFile(FileA, FileB, OutFile, Pages); r && *r <= 0)
            return *r;
    }
    return MergeTwoPdfFiles(FileA, FileB, OutFile, Pages);
}

static int copyOne(const QString& from, const QString& to)
{
    return platform::replaceFileWithCopy(from, to) ? 0 : 1;
}

int MergePdfFiles(MakePdfLibrary* lib, const QStringList& List, const QString& OutFile, int& Pages,
                  const MergeProgress& progress)
{
    if (!lib || lib->gMakePdfMissing)
        return MergePdfFileList(List, OutFile, Pages, progress);
    if (List.isEmpty())
        return 1;
    if (List.size() == 1)
        return copyOne(List.first(), OutFile);
    std::optional<int> r = lib->callMergePdfFiles(List.first(), List.mid(1), OutFile, Pages);
    if (r && *r <= 0)
        return *r;
    return MergePdfFileList(List, OutFile, Pages, progress);
}

int MergePdfFileList(const QStringList& List, const QString& OutFile, int& Pages,
                     const MergeProgress& progress)
{
    if (List.isEmpty())
        return 1;
    if (List.size() == 1)
        return copyOne(List.first(), OutFile);
    try {
        {
            Merge m;
            for (int i = 0; i < List.size(); ++i) {
                m.append(List.at(i));
                if (progress)
                    progress(int((i + 1) * 100LL / List.size()));
            }
            setKitInformation(m.out);
            if (beforeListWrite())
                beforeListWrite()(m.out);
            if (!writePdf(m.out, OutFile))
                throw std::runtime_error("write failed");
        }
        // Counts of the result and of every input, as the kit reads them.
        auto countOf = [](const QString& file, int& n) {
            n = pageCountOf(file);
            if (n < 0) {
                LogInfo(QStringLiteral("MergePdfFileList OpenFile Error") + file);
                showError(QStringLiteral("取PDF文件页码出错，文件不能打开！"));
                return false;
            }
            if (n < 1) {
                LogInfo(QStringLiteral("MergePdfFileList 取PDF文件页码出错，文件为空"));
                showError(QStringLiteral("取PDF文件页码出错，文件为空！"));
                return false;
            }
            return true;
        };
        int merged = 0;
        if (!countOf(OutFile, merged))
            return 1;
        int sum = 0;
        for (const QString& file : List) {
            int n = 0;
            if (!countOf(file, n))
                return 1;
            sum += n;
        }
        if (merged != sum) {
            LogInfo(QStringLiteral("MergePdfFileList 合并后的文件页码不等于合并文件的总页码：File:%1Files:%2")
                        .arg(merged)
                        .arg(sum));
            showError(QStringLiteral("合并后的文件页码不对！"));
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("MergePdfFileList:") + QString::fromLocal8Bit(e.what()));
        showError(QStringLiteral("合并PDF文件列表出错！"));
        return 1;
    }
}

int PDFChecked(const QString& FileName)
{
    try {
        std::unique_ptr<QPDF> pdf = openPdf(FileName);
        return pdf->isEncrypted() ? 0 : 1;
    } catch (const QPDFExc& e) {
        LogInfo(QStringLiteral("PDFChecked OpenFile Error！！") + FileName);
        LogInfo(QStringLiteral("PDFChecked LastErrorCode:") + QString::number(int(e.getErrorCode())));
        return 0;
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("PDFChecked OpenFile Error！！") + FileName);
        LogInfo(QStringLiteral("PDFChecked LastErrorCode:") + QString::number(int(qpdf_e_system)));
        return 0;
    }
}

int CheckSealedPdf(const QString& FileName)
{
    return pageCountOf(FileName) > 0 ? 1 : 0;
}

ThrottledText::ThrottledText(std::function<void(const QString&)> sink, Clock clock)
    : m_sink(std::move(sink)), m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

void ThrottledText::operator()(const QString& text, bool last)
{
    if (!m_sink)
        return;
    const qint64 now = m_clock();
    if (!last && m_last >= 0 && now - m_last < 100)
        return;
    m_last = now;
    m_sink(text);
}

WaitProgress::WaitProgress(std::function<void(const QString&)> sink, Clock clock)
    : m_throttle(std::move(sink), std::move(clock))
{
}

QString WaitProgress::text(int percent)
{
    return QStringLiteral("当前进度：%1 %").arg(percent);
}

void WaitProgress::operator()(int percent)
{
    m_throttle(text(percent), percent >= 100);
}

namespace testseam {
void setBeforeListWrite(std::function<void(QPDF&)> hook)
{
    beforeListWrite() = std::move(hook);
}
} // namespace testseam

} // namespace docgen::pdf
