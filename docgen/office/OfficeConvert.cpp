#include "docgen/office/OfficeConvert.h"

#include "common/OfficeProbe.h"

#include "common/ClientHelpers.h"
#include "common/log4me.h"
#include "docgen/pdf/PDFUtils.h"
#include "docgen/pdf/RunTempScope.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>


namespace docgen::office {

namespace {

void tell(const char* text)
{
    platform::Prompter::instance().message(QString::fromUtf8(text), QStringLiteral("提示"),
                                           platform::Prompter::Icon::Warning);
}

void showWait(const OfficeRun& run, const QString& text)
{
    if (run.showWait)
        run.showWait(text);
    if (run.pump)
        run.pump();
}

void hideWait(const OfficeRun& run)
{
    if (run.hideWait)
        run.hideWait();
}

void pump(const OfficeRun& run)
{
    if (run.pump)
        run.pump();
}

QString newName(const OfficeRun& run, const QString& ext)
{
    return ClientHelpers::NewTempFileName(run.tempDir, ext);
}

// A copy of the input under a fresh name of its own extension; empty when
// the copy fails.
QString copyOfInput(const QString& FileName, const OfficeRun& run)
{
    const QString copy = newName(run, QLatin1Char('.') + QFileInfo(FileName).suffix());
    QFile::remove(copy);
    return QFile::copy(FileName, copy) ? copy : QString();
}

// The sheet export of a workbook just opened: the PDFs of the visible
// sheets that print something, in sheet order.
QStringList exportSheets(OfficeDocument& book, const OfficeRun& run, bool showProgress)
{
    QStringList pdfs;
    const QList<SheetInfo> sheets = book.Worksheets();
    const int n = static_cast<int>(sheets.size());
    for (int i = 0; i < n; ++i) {
        if (showProgress && run.showWait)
            run.showWait(QStringLiteral("正在转换为PDF文件(%1 / %2)").arg(i + 1).arg(n));
        pump(run);
        const SheetInfo& sheet = sheets.at(i);
        if (!sheet.visible || sheet.empty)
            continue;
        const QString pdf = newName(run, QStringLiteral(".pdf"));
        // Wide sheets go portrait, one page wide, as many pages high as
        // needed. The book is closed unsaved after, so nothing is turned back.
        book.ExportSheetOnePageWide(i, pdf, sheet.columnBreaks > 1 && sheet.landscape);
        if (showProgress)
            pump(run);
        if (QFileInfo::exists(pdf))
            pdfs << pdf;
    }
    return pdfs;
}

struct Shared {
    std::unique_ptr<OfficeInstance> office;
    QTimer* idle = nullptr;
};

Shared& shared()
{
    static Shared s;
    return s;
}

constexpr int kIdleMs = 5 * 60 * 1000;

// Keeps the shared office until five idle minutes have passed.
void touchShared()
{
    Shared& s = shared();
    if (!QCoreApplication::instance())
        return;
    if (!s.idle) {
        s.idle = new QTimer(QCoreApplication::instance());
        s.idle->setSingleShot(true);
        QObject::connect(s.idle, &QTimer::timeout, [] { EndSharedOffice(); });
        qAddPostRoutine([] { EndSharedOffice(); });
    }
    s.idle->start(kIdleMs);
}

} // namespace

OfficeInstance& SharedOffice()
{
    Shared& s = shared();
    if (!s.office)
        s.office = std::make_unique<OfficeInstance>();
    touchShared();
    return *s.office;
}

void EndSharedOffice()
{
    Shared& s = shared();
    s.office.reset();
    if (s.idle)
        s.idle->stop();
}

int WordDocToPdf(OfficeDocument& WordDoc, QString& PdfFile, const OfficeRun& run)
{
    PdfFile = newName(run, QStringLiteral(".tmp"));
    try {
        WordDoc.ExportAsFixedFormat(PdfFile, 17);
    } catch (const OfficeError&) {
        hideWait(run);
        tell(kCannotExport);
        throw pdf::SilentAbort();
    }
    return 0;
}

int ExcelBookToPdf(OfficeApp& ExcelApp, const QString& FileName, QString& PdfFiles, const OfficeRun& run)
{
    OfficeDocument book = ExcelApp.WorkbooksAdd(FileName);
    QStringList pdfs;
    try {
        pdfs = exportSheets(book, run, false);
    } catch (...) {
        book.Close();
        throw;
    }
    book.Close();
    if (pdfs.isEmpty())
        return 1;
    PdfFiles = pdfs.join(QLatin1Char(';'));
    return 0;
}

int PptFileToPdf(OfficeApp& PPTApp, int wordVer, const QString& FileName, QString& PdfFile, const OfficeRun& run)
{
    OfficeDocument show = PPTApp.PresentationsOpen(FileName);
    PdfFile = newName(run, QStringLiteral(".pdf"));
    try {
        if (wordVer >= 12)
            show.ExportAsFixedFormat(PdfFile, 32);
    } catch (...) {
        show.Close();
        throw;
    }
    show.Close();
    return QFileInfo::exists(PdfFile) ? 0 : 1;
}

// The wait window up and the shared office running for an existing input;
// null, the window down and (for a missing office) the message shown, else.
static OfficeInstance* startForFile(const QString& FileName, const OfficeRun& run, const char* noOfficeText,
                                    OfficeInstance* own = nullptr)
{
    showWait(run, QString::fromUtf8(kConverting));
    if (!QFileInfo(FileName).isFile()) {
        hideWait(run);
        return nullptr;
    }
    OfficeInstance& office = own ? *own : SharedOffice();
    if (!office.start()) {
        hideWait(run);
        tell(noOfficeText);
        return nullptr;
    }
    return &office;
}

// A document the running office could not open or export, converted once
// more by an office started for it alone, as "soffice --convert-to" does:
// some valid documents end the office that a bridge drives while a fresh
// conversion takes them. True with pdf named in the run's folder.
static bool convertAnew(const QString& program, const QString& file, QString& pdf, const OfficeRun& run)
{
    constexpr int kFreshConversionMs = 120000;
    const QString office = ResolveOfficeProgram(program);
    if (office.isEmpty())
        return false;
    QString made;
    const bool failed = ExportDocumentToPdf(office, file, made, kFreshConversionMs);
    if (failed || QFileInfo(made).size() <= 10) {
        QFile::remove(made);
        return false;
    }
    pdf = newName(run, QStringLiteral(".pdf"));
    QFile::remove(pdf);
    if (!QFile::rename(made, pdf)) {
        QFile::remove(made);
        return false;
    }
    return true;
}

int WordFileToPdf(const QString& FileName, QString& PdfFile, const OfficeRun& run)
{
    int result = 1;
    OfficeInstance* started = startForFile(FileName, run, kNoOffice, run.office);
    if (!started)
        return 1;
    OfficeInstance& office = *started;
    OfficeApp WordApp(&office);
    showWait(run, QString::fromUtf8(kConverting));
    OfficeDocument doc;
    bool exportFailed = false;
    const QString copy = copyOfInput(FileName, run);
    if (!copy.isEmpty()) {
        const char* step = "open";
        try {
            doc = WordApp.DocumentsOpen(copy, true);
            step = "export";
            const QString pdf = newName(run, QStringLiteral(".pdf"));
            doc.ExportAsFixedFormat(pdf, 17);
            PdfFile = pdf;
            result = 0;
        } catch (const OfficeError& e) {
            LogInfo(QStringLiteral("WordFileToPdf: the office's %1 failed (%2); converting anew")
                        .arg(QLatin1String(step), QString::fromUtf8(e.what())));
            exportFailed = !convertAnew(office.options().officeProgram, copy, PdfFile, run);
            result = exportFailed ? 1 : 0;
        }
    }
    hideWait(run);
    try {
        doc.Close();
    } catch (const OfficeError&) {
        // the office went away; the next call starts a new one
    }
    // The office's working copy is nobody's once the PDF is out.
    if (!copy.isEmpty())
        QFile::remove(copy);
    touchShared();
    if (exportFailed) {
        tell(kCannotExport);
        throw pdf::SilentAbort();
    }
    return result;
}

int ExcelFileToPdf(const QString& FileName, QString& PdfFile, const OfficeRun& run)
{
    int result = 1;
    OfficeInstance* started = startForFile(FileName, run, kNoExcel);
    if (!started)
        return 1;
    OfficeInstance& office = *started;
    OfficeApp ExcelApp(&office);
    showWait(run, QString::fromUtf8(kConverting));
    OfficeDocument book;
    QString copy;
    try {
        copy = copyOfInput(FileName, run);
        if (!copy.isEmpty()) {
            book = ExcelApp.WorkbooksAdd(copy);
            const QStringList pdfs = exportSheets(book, run, true);
            if (pdfs.size() == 1) {
                PdfFile = pdfs.first();
                result = 0;
            } else if (pdfs.size() > 1) {
                const QString merged = newName(run, QStringLiteral(".pdf"));
                int pages = 0;
                if (pdf::vel_m_MergePdfFileList(run.road, pdfs, merged, pages) == 0) {
                    PdfFile = merged;
                    result = 0;
                    for (const QString& f : pdfs)
                        QFile::remove(f);
                }
            }
        }
    } catch (const OfficeError&) {
        // ends the conversion with the answer reached so far
    }
    hideWait(run);
    try {
        book.Close();
    } catch (const OfficeError&) {
    }
    if (!copy.isEmpty())
        QFile::remove(copy);
    touchShared();
    return result;
}

namespace {


bool isWorkbook(const QString& file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    return suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx") || suffix == QLatin1String("et");
}

// One request per file: the office runs the steps (ExcelBookToPdf's, or
// open, export and close) without a round trip each.
void convertOne(OfficeInstance& office, BatchPdf& item, const OfficeRun& run)
{
    if (!QFileInfo(item.file).isFile())
        throw OfficeError("the file does not exist");
    if (isWorkbook(item.file)) {
        const QString prefix = newName(run, QStringLiteral(".pdf")).chopped(4);
        const QJsonArray pdfs =
            office.call(QStringLiteral("book_pdfs"), {{QStringLiteral("file"), item.file}, {QStringLiteral("prefix"), prefix}})
                .toArray();
        for (const QJsonValue& pdf : pdfs)
            item.pdfs << pdf.toString();
        if (item.pdfs.isEmpty())
            throw OfficeError(kCannotExport);
        return;
    }
    // As WordFileToPdf: a document that does not open or export is one
    // that cannot be saved as PDF.
    const QString pdf = newName(run, QStringLiteral(".pdf"));
    try {
        office.call(QStringLiteral("doc_pdf"), {{QStringLiteral("file"), item.file}, {QStringLiteral("pdf"), pdf}});
    } catch (const OfficeError&) {
        throw OfficeError(kCannotExport);
    }
    item.pdfs = QStringList{pdf};
}

} // namespace

int BatchOfficeCount(int documents)
{
    constexpr int kDocumentsPerOffice = 4;
    constexpr int kMostOffices = 3;
    // Qt counts the CPUs of the affinity mask: one office on one core.
    return std::clamp(std::min({documents / kDocumentsPerOffice, QThread::idealThreadCount(), kMostOffices}), 1, kMostOffices);
}

QList<BatchPdf> FilesToPdf(const QStringList& files, const OfficeRun& run, int offices, const OfficeOptions& options)
{
    QList<BatchPdf> out(files.size());
    for (qsizetype i = 0; i < files.size(); ++i)
        out[i].file = QFileInfo(files[i]).absoluteFilePath();
    if (files.isEmpty())
        return out;
    offices = std::clamp(offices, 1, static_cast<int>(files.size()));
    // The workers get no hooks: a wait window is the caller's thread's.
    OfficeRun quiet;
    // The office runs in a folder of its own: every name it gets is whole.
    quiet.tempDir = run.tempDir.isEmpty() ? run.tempDir : QDir(run.tempDir).absolutePath() + QLatin1Char('/');
    quiet.road = run.road;
    // The dearest first (workbooks, then the larger files), so no office
    // is left with a long one while the others are done.
    std::vector<int> order(files.size());
    for (int i = 0; i < static_cast<int>(order.size()); ++i)
        order[i] = i;
    std::vector<qint64> sizes(files.size());
    for (int i = 0; i < static_cast<int>(sizes.size()); ++i)
        sizes[i] = QFileInfo(out[i].file).size() + (isWorkbook(out[i].file) ? (qint64(1) << 40) : 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return sizes[a] > sizes[b]; });
    std::atomic<int> next{0};
    std::mutex m;
    std::condition_variable doneCv;
    int done = 0;
    QString startError;
    OfficeOptions batchOptions = options;
    batchOptions.keepFreedMemory = true;   // the offices end with the batch
    auto work = [&] {
        {
            OfficeInstance office(batchOptions);
            QString why;
            if (office.start(&why)) {
                for (int k; (k = next++) < files.size();) {
                    BatchPdf& item = out[order[k]];
                    try {
                        convertOne(office, item, quiet);
                    } catch (const std::exception& e) {
                        item.pdfs.clear();
                        item.error = QString::fromUtf8(e.what());
                    }
                }
                office.end();
            } else {
                // The other offices take its share.
                const std::lock_guard lock(m);
                startError = why;
            }
        }
        const std::lock_guard lock(m);
        ++done;
        doneCv.notify_all();
    };
    std::vector<std::thread> workers;
    workers.reserve(offices);
    for (int k = 0; k < offices; ++k)
        workers.emplace_back(work);
    {
        std::unique_lock lock(m);
        while (done < offices) {
            if (run.pump) {
                doneCv.wait_for(lock, std::chrono::milliseconds(50));
                lock.unlock();
                run.pump();
                lock.lock();
            } else {
                doneCv.wait(lock);
            }
        }
    }
    for (std::thread& t : workers)
        t.join();
    // Files no office was left to take.
    for (int k = next.load(); k < files.size(); ++k)
        out[order[k]].error = QString::fromUtf8(kNoOffice) + QLatin1Char(' ') + startError;
    return out;
}

QString ProcessWorkItemDoc(const QString& workItem, const OfficeRun& run)
{
    const QStringList f = workItem.split(QLatin1Char(','));
    const QString index = QString::number(f.value(0).trimmed().toInt());
    const QString source = f.value(2);
    const QString target = f.value(3);
    const QString failed = index + QStringLiteral(",1,0");
    const QString ext = QLatin1Char('.') + QFileInfo(source).suffix().toLower();
    auto done = [&](int pages) { return index + QStringLiteral(",0,") + QString::number(pages); };
    try {
        int pages = 0;
        if (ext == QLatin1String(".pdf")) {
            pdf::QGetPdfPageCount(target, pages);
            return done(pages);
        }
        QString pdfFile;
        int answer = 1;
        if (ext == QLatin1String(".doc") || ext == QLatin1String(".docx"))
            answer = WordFileToPdf(source, pdfFile, run);
        else if (ext == QLatin1String(".xls") || ext == QLatin1String(".xlsx"))
            answer = ExcelFileToPdf(source, pdfFile, run);
        else if (ext == QLatin1String(".ppt")) {
            OfficeApp app(&SharedOffice());
            answer = PptFileToPdf(app, kOfficeWordVersion, source, pdfFile, run);
        } else {
            platform::Prompter::instance().message(QStringLiteral("ProcessWorkItemDoc 出现异常！") + ext,
                                                   QStringLiteral("错误"), platform::Prompter::Icon::Error);
            return failed;
        }
        if (answer != 0 || !platform::replaceFileWithCopy(pdfFile.toStdString(), target.toStdString()))
            return failed;
        QFile::remove(pdfFile);
        pdf::QGetPdfPageCount(target, pages);
        return done(pages);
    } catch (...) {
        return failed;
    }
}

bool AddNewWordDoc(const QString& AFileName, bool vbaUsable, const QString& blankDocFile, const OfficeRun& run)
{
    if (!vbaUsable) {
        // No office may start: the blank document is the new one. The
        // caller looks at the file, the answer stays false.
        if (QFileInfo(blankDocFile).isFile())
            platform::replaceFileWithCopy(blankDocFile, AFileName);
        return false;
    }
    OfficeApp WordApp(&SharedOffice());
    OfficeDocument doc;
    bool ok = false;
    try {
        QFile::remove(AFileName);
        if (QFileInfo(blankDocFile).isFile() && QFile::copy(blankDocFile, AFileName))
            doc = WordApp.DocumentsOpen(AFileName);
        else
            doc = WordApp.DocumentsAdd();
        doc.ClearParagraphAllFormatting();
        const QString ext = QFileInfo(AFileName).suffix().toLower();
        const QString filter = ext == QLatin1String("docx") ? QStringLiteral("MS Word 2007 XML")
                               : ext == QLatin1String("odt") ? QStringLiteral("writer8")
                                                             : QStringLiteral("MS Word 97");
        doc.call(QStringLiteral("save_as"), {{QStringLiteral("file"), QFileInfo(AFileName).absoluteFilePath()},
                                             {QStringLiteral("filter"), filter}});
        ok = true;
    } catch (const OfficeError&) {
        ok = false;
    }
    try {
        doc.Close();
    } catch (const OfficeError&) {
    }
    touchShared();
    return ok;
}

QSize JpegPictureSize(const QSize& size)
{
    const int w = size.width();
    const int h = size.height();
    if (w <= 2000 && h <= 2000)
        return size;
    // The ratios are stored as doubles; the products are taken wider, so
    // 4000 x 3000 gives 1153, not 1152.
    const double rw = 1536.0 / w;
    const double rh = 1536.0 / h;
    if (rh >= rw)
        return {1536, static_cast<int>(std::ceil(static_cast<long double>(h) * rw))};
    return {static_cast<int>(std::ceil(static_cast<long double>(w) * rh)), 1536};
}

int PictureToJpeg(const QImage& picture, const QString& FileName)
{
    if (picture.isNull())
        return 2;
    const QSize size = JpegPictureSize(picture.size());
    const QImage out = size == picture.size()
                           ? picture
                           : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImageWriter writer(FileName, "jpeg");
    writer.setQuality(90);
    return writer.write(out.hasAlphaChannel() ? out.convertToFormat(QImage::Format_RGB32) : out) ? 0 : 1;
}

namespace {

// Each inline picture out to a file, re-encoded, and back in its place.
void picturePass(OfficeDocument& doc)
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/pictures-XXXXXX"));
    if (!dir.isValid())
        throw OfficeError("no folder for the pictures");
    const QJsonArray pics = doc.call(QStringLiteral("export_pictures"),
                                     {{QStringLiteral("prefix"), dir.path() + QStringLiteral("/p")}})
                                .toArray();
    for (int i = 0; i < pics.size(); ++i) {
        const QString src = pics.at(i).toObject().value(QStringLiteral("file")).toString();
        const QString jpg = dir.path() + QStringLiteral("/j%1.jpg").arg(i);
        // A picture that cannot be re-encoded stays as it was.
        if (PictureToJpeg(QImage(src), jpg) == 0 && QFileInfo::exists(jpg))
            doc.call(QStringLiteral("replace_picture"), {{QStringLiteral("index"), i}, {QStringLiteral("file"), jpg}});
        QFile::remove(src);
        QFile::remove(jpg);
    }
}

} // namespace

int compressWordFile(const QString& inFileName, const OfficeRun& run)
{
    OfficeInstance& office = SharedOffice();
    if (!office.start())
        return 1;
    OfficeApp WordApp(&office);
    const int result = compressWordFile(WordApp, inFileName, run);
    touchShared();
    return result;
}

int compressWordFile(OfficeApp& WordApp, const QString& inFileName, const OfficeRun&)
{
    OfficeDocument doc;
    int result = 1;
    try {
        doc = WordApp.DocumentsOpen(inFileName);
        doc.HomeKey(5, 0);
        picturePass(doc);
        doc.HomeKey(5, 0);
        if (doc.InlineShapesCount() > 0) {
            // Stored beside the file and renamed over it: a failure leaves it whole.
            platform::ReplaceGuard guard(inFileName);
            if (!guard.isOpen())
                throw OfficeError("no temporary file beside the document");
            doc.SaveAs(guard.tempFile());
            if (!guard.commit())
                throw OfficeError("the document cannot be replaced");
        }
        result = 0;
    } catch (const OfficeError&) {
        result = 1;
    }
    try {
        doc.Close();
    } catch (const OfficeError&) {
    }
    return result;
}

int compressWordImage(OfficeDocument& WordDoc, const OfficeRun&)
{
    try {
        WordDoc.HomeKey(5, 0);
        picturePass(WordDoc);
        WordDoc.HomeKey(5, 0);
    } catch (const OfficeError&) {
        // failures are ignored here
    }
    return 0;
}

void addWatermark(OfficeDocument& WordDoc, const QString& WatermarkText, bool)
{
    // The office reports version 16, so the newer road's name and grey.
    try {
        WordDoc.call(QStringLiteral("add_watermark"),
                     {{QStringLiteral("text"), WatermarkText},
                      {QStringLiteral("name"),
                       QStringLiteral("TBWJWatermark") + QString::number(QRandomGenerator::global()->bounded(1000))},
                      {QStringLiteral("color"), 8421504}});
    } catch (const OfficeError&) {
        // any failure is ignored
    }
}

void addWatermark2(OfficeDocument& WordDoc, const QString& WatermarkText, bool Saved, const OfficeRun& run)
{
    if (Saved)
        compressWordImage(WordDoc, run);
    addWatermark(WordDoc, WatermarkText, Saved);
}

} // namespace docgen::office
