/*
 * Turns the answers under a directory's CONTENT nodes into files ready for merging and returns
 * their paths joined by semicolons. Each public conversion call builds one ContentConverter, which
 * first looks for stored conversions in prePass and otherwise sends item after item to a route
 * chosen by its NRLB number. Text gathers in a pending Word document or a pending HTML page, and
 * keepOrder flushes these when the next item writes elsewhere, because m_files is in print order.
 * The office, the pending document and the printer belong to TConvertRun and outlast the
 * converter. Failures that end the run are shown first and then thrown as SilentAbort.
 */
#include "docgen/convert/ContentToPdf.h"

#include "common/log4me.h"
#include "docgen/html/HtmlPrinter.h"
#include "model/AttachedFiles.h"
#include "model/NodeWalk.h"
#include "model/ProductTables.h"
#include "model/StoredPath.h"
#include "platform/Prompter.h"

#include <QFile>
#include <QFileInfo>

namespace docgen::convert {

using docgen::office::OfficeApp;
using docgen::office::OfficeDocument;
using docgen::office::OfficeError;
using docgen::pdf::SilentAbort;
using xmlbind::child;
using xmlbind::childText;
using xmlbind::IXMLNode;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kLotNoOffice = QStringLiteral("本机的office环境不能转换PDF文件，请导入PDF格式的文件！");
const QString kWordNoOffice = QStringLiteral("不能使用office转换PDF文件，请导入PDF格式的文件！");
const QString kFileNoOffice = QStringLiteral("因本机office环境问题不能生成投标PDF文件，请导入PDF格式的文件！");
const QString kChoiceNoOffice = QStringLiteral("因本机office环境问题不能生成投标PDF文件！");
const QString kBillMissing = QStringLiteral("投标清单文件不存在，不能生成投标PDF文件！");
const QString kCreditMissing = QStringLiteral("：文件不存在，不能生成投标PDF文件！");
const QString kCreditNotPdf = QStringLiteral("：文件不是PDF格式的文件，不能生成投标PDF文件！");
const QString kConvertFailed = QStringLiteral(":转换PDF文件出错！");
const QString kCopyFailed = QStringLiteral("复制文件失败！！！！");

const QStringList kAgentHeader{QStringLiteral("单位名称"),   QStringLiteral("单位地址"),
                               QStringLiteral("法定代表人姓名"), QStringLiteral("联系人姓名"),
                               QStringLiteral("联系人手机"),   QStringLiteral("联系人固定电话"),
                               QStringLiteral("供应商网址"),   QStringLiteral("代理品牌")};
// 230 in each of the three bytes: 230 * 65536 + 230 * 256 + 230 = 15132390. With equal bytes it
// does not matter whether red or blue comes first.
constexpr int kHeaderShading = 15132390;   // E6E6E6, light grey

// Gives the extension in lower case with its dot: "Offer.PDF" becomes ".pdf". A name without a
// suffix gives a single dot, which matches none of the extensions compared here.
QString extOf(const QString& file)
{
    return QLatin1Char('.') + QFileInfo(file).suffix().toLower();
}

// A missing, empty or non-numeric NRLB gives -1, which no route uses, so such a node falls through
// the type tests. Zero is a real type and must not stand for a failed read.
int typeOf(const IXMLNode& node)
{
    bool ok = false;
    const int t = childText(node, "NRLB").trimmed().toInt(&ok);
    return ok ? t : -1;
}

} // namespace

// One call of either converter: its working state and the switches by
// which the lot-wise conversion differs.
class ContentConverter {
public:
    ContentConverter(TConvertRun& run, const QString& heading, bool lotWise, const QString& lotId,
                     const QString& lotName, const IXMLNode& lotPackage = nullptr)
        : m_run(run), m_set(run.m_settings), m_root(run.m_settings.workDir), m_heading(heading),
          m_lotWise(lotWise), m_lotId(lotId), m_lotName(lotName), m_lotPackage(lotPackage)
    {
    }

    int convert(const IXMLNode& Contents, QString& PdfFiles);

private:
    // The user sees the message here, and SilentAbort carries no text so that it is not shown
    // twice. Since this never returns, callers need no else after it.
    [[noreturn]] void failWith(const QString& text)
    {
        m_run.tell(text, QStringLiteral("错误"), platform::Prompter::Icon::Error);
        throw SilentAbort();
    }

    // What contentPass does after an item: go on with the next one, or leave the rest of the post
    // because a stored conversion stood for it.
    enum class Next { Item, LeavePost };

    // --- paths and copies ---
    QString existing(const QString& stored) const
    {
        // An empty stored text is answered before the resolve. The result is empty unless the path
        // leads to a file, so callers need only test for empty.
        bool isFile = false;
        const QString path = stored.isEmpty() ? QString() : m_root.resolve(stored, &isFile);
        return isFile ? path : QString();
    }
    QString copyToNew(const QString& file, const QString& ext)
    {
        const QString copy = m_run.m_temp.NewTempFileName(ext);
        // QFile::copy does not overwrite, so a file already standing under the new name has to go
        // first.
        QFile::remove(copy);
        if (!QFile::copy(file, copy))
            failWith(kCopyFailed);
        // A copy takes over the permissions of its source; without this a read-only upload would
        // give a temporary file that cannot be changed.
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return copy;
    }
    void addCopy(const QString& file, const QString& ext) { m_files << copyToNew(file, ext); }
    QString lotSuffix() const { return QStringLiteral("(标段:") + m_lotName + QLatin1Char(')'); }
    bool postTaken(const IXMLNode& post, bool prePass) const
    {
        // A lot-wise call takes only the posts whose BBH is its own lot. Otherwise prePass takes
        // the posts without a lot and contentPass takes them all, so a post with BBH "3" is
        // skipped in the first and converted in the second.
        const QString bbh = childText(post, "BBH");
        if (m_lotWise)
            return bbh == m_lotId;
        return !prePass || bbh.isEmpty();
    }
    QString contentTitle(int n) const
    {
        // n counts from 0 but the title from 1: the second of three contents becomes "2." and its
        // name. A single content carries no number.
        const QString name = childText(m_contents[n], "NRMC");
        return m_contents.size() > 1 ? QString::number(n + 1) + QLatin1Char('.') + name : name;
    }

    // --- the HTML printer: its new files join the list in order ---
    template <typename F>
    void print(F&& step)
    {
        html::HtmlPrinter& p = m_run.printer();
        // The printer keeps the files of the whole run, so only those added by this step are
        // taken: with 2 before and 3 after, the one at index 2 is appended. A step that merely
        // adds to the pending page appends nothing yet.
        const qsizetype before = p.files().size();
        step(p);
        for (qsizetype i = before; i < p.files().size(); ++i)
            m_files << p.files().at(i);
    }
    // The member is asked directly because printer() would create a printer just to find it empty.
    bool bodyPending() const { return m_run.m_printer && !m_run.m_printer->pendingBody().isEmpty(); }
    void flushBody()
    {
        if (bodyPending())
            print([](html::HtmlPrinter& p) { p.Flush(); });
    }

    // --- passes ---
    bool prePass();
    void contentPass(int n);
    Next item(int n, const IXMLNode& item);
    void endPendingPages();
    void keepOrder(int type);

    // --- Office ---
    void needOffice(const QString& contentToPdfText);
    OfficeApp& wordApp();
    void ensureExcel(bool logged);
    void ensurePowerPoint();
    void ensureDoc();
    void newParagraph();
    void font(double size, bool bold, int alignment = -1);
    void flushDoc();
    void convertWordFile(const QString& file);
    bool convertBook(const QString& file, QStringList* sheets);

    // --- routes ---
    void singleChoice(int n, const IXMLNode& item);
    void pictureAnswer(int n, const IXMLNode& item);
    QString brandCell(const IXMLNode& agent);
    void wordDocument(const IXMLNode& item);
    void excelDocument(const IXMLNode& item);
    // A workbook converted, or a PDF taken as it is; nothing for no file.
    void bookOrPdf(const QString& file, const QString& noOffice);
    void attachedFile(const IXMLNode& item);
    void billReports(const IXMLNode& item);
    void billFile(const IXMLNode& item);
    void creditMaterial(int n, const IXMLNode& item);
    void billWorkbook(const IXMLNode& item);

    TConvertRun& m_run;
    // A reference to the run's own settings, so both the run and its settings must outlive the
    // converter.
    const ConvertSettings& m_set;
    xmlbind::StoredPathRoot m_root;
    QString m_heading;
    bool m_lotWise;
    QString m_lotId;
    QString m_lotName;
    IXMLNode m_lotPackage;

    std::vector<IXMLNode> m_contents;
    // The files in print order. They are temporary copies or fresh conversions, not the stored
    // originals, which is why prePass may delete its own entries.
    QStringList m_files;
    html::AttachmentHeadings m_headings;
};

// Returns 0 with PdfFiles set, or 1 with PdfFiles untouched when there was nothing to print. An
// error that ends the run leaves as an exception, so 1 is not a failure.
int ContentConverter::convert(const IXMLNode& Contents, QString& PdfFiles)
{
    m_contents = xmlbind::children(Contents, "CONTENT");
    // When prePass succeeds its copies stand for all contents, so none of them is converted again.
    if (!m_contents.empty() && !prePass())
        for (int n = 0; n < int(m_contents.size()); ++n)
            contentPass(n);

    // Final flush: at most one of the two is pending.
    if (m_run.hasDoc && (!m_lotWise || m_set.vbaUsable))
        flushDoc();
    flushBody();

    // Each path is checked before the list is handed over, so a conversion that reported success
    // without leaving a file ends the run here. bidPdfFile is cleared first, so it no longer names
    // a PDF when the message appears.
    for (const QString& f : std::as_const(m_files))
        if (!QFileInfo(f).isFile()) {
            if (m_set.bidPdfFile)
                m_set.bidPdfFile->clear();
            failWith(m_heading + kConvertFailed);
        }
    if (m_files.isEmpty())
        return 1;
    // Two files give "a.pdf;b.pdf". The semicolon is the separator, so a path that contains one
    // would be read as two.
    PdfFiles = m_files.join(QLatin1Char(';'));
    return 0;
}

// Converted files stored with the first content's posts stand for the
// whole directory when the last post taken still has one.
bool ContentConverter::prePass()
{
    const IXMLNode first = m_contents.front();
    // Only the first content is looked at, and only when it is of a type listed here; other types
    // go straight to the per-content pass.
    const int type = typeOf(first);
    const IXMLNode postData = child(first, "POSTDATA");
    if (!postData || !(type == 3 || type == 2 || type == 1 || type == 0 || type == 20 || type == 23))
        return false;
    QString remembered;
    // Marks where this pass's copies begin, so a failed pass can take back exactly those and leave
    // earlier entries alone.
    const qsizetype start = m_files.size();
    for (const IXMLNode& post : xmlbind::children(postData, "POST")) {
        if (!postTaken(post, true))
            continue;
        // The presence of the element counts, not just its file. A ZZHWJ whose file is gone clears
        // remembered, so that an earlier post's file can no longer vouch for this one.
        if (child(post, "ZZHWJ")) {
            const QString converted = existing(childText(post, "ZZHWJ"));
            if (!converted.isEmpty()) {
                addCopy(converted, QStringLiteral(".tmp"));
                remembered = converted;
                continue;
            }
            remembered.clear();
        }
        // A post without a ZZHWJ element is passed over while an earlier post's file still stands,
        // so nothing is added for it.
        if (!remembered.isEmpty() && QFileInfo(remembered).isFile())
            continue;
        const std::vector<IXMLNode> items = xmlbind::items(post, "XXNRS", "XXNR");
        if (items.empty())
            continue;
        // Only the first item's ZHWJ is asked. Example: post A has a stored file, and post B has a
        // ZZHWJ without its file and no ZHWJ. remembered ends empty, A's copy is removed and both
        // are converted afresh.
        remembered = existing(childText(items.front(), "ZHWJ"));
        if (!remembered.isEmpty())
            addCopy(remembered, QStringLiteral(".tmp"));
    }
    if (!remembered.isEmpty() && QFileInfo(remembered).isFile())
        return true;
    // The per-content pass converts these posts again: their copies would
    // print twice.
    for (qsizetype i = start; i < m_files.size(); ++i)
        QFile::remove(m_files.at(i));
    m_files.resize(start);
    return false;
}

void ContentConverter::contentPass(int n)
{
    const IXMLNode content = m_contents[n];
    const int type = typeOf(content);
    // Content of type 10 names its file in NR and has no posts to walk, so it is finished here; a
    // missing file adds nothing.
    if (type == 10) {
        const QString file = existing(childText(content, "NR"));
        if (!file.isEmpty())
            addCopy(file, QStringLiteral(".tmp"));
        return;
    }
    const std::vector<IXMLNode> posts = xmlbind::items(content, "POSTDATA", "POST");
    if (posts.empty())
        return;
    // Set once per content and not per item. m_headings is a member, so its state carries over
    // between the items that share it.
    if (type == 20)
        m_headings.pending = true;
    m_headings.firstContent = n == 0;
    m_headings.heading = m_heading;
    m_headings.contentTitle = contentTitle(n);
    for (const IXMLNode& post : posts) {
        if (!postTaken(post, false))
            continue;
        // A stored conversion of the post stands for all its items, so none of them is converted.
        const QString converted = existing(childText(post, "ZZHWJ"));
        if (!converted.isEmpty()) {
            addCopy(converted, QStringLiteral(".tmp"));
            continue;
        }
        for (const IXMLNode& it : xmlbind::items(post, "XXNRS", "XXNR"))
            if (item(n, it) == Next::LeavePost)
                break;
    }
}

void ContentConverter::endPendingPages()
{
    // At most one of the two is pending, so the order of these flushes does not change the print
    // order.
    flushBody();
    if (m_set.vbaUsable && m_run.hasDoc)
        flushDoc();
}

// The answers print in the directory's order: what an item writes goes after
// what the items before it left pending. The HTML page and the composed Word
// document end each other; a page or file of its own ends both.
void ContentConverter::keepOrder(int type)
{
    // This must agree with the routes in item: pictures go to Word only with both VBA switches on,
    // and type 11 only when XMLB is not "0". If the two drift apart, the wrong pending output is
    // ended and pages change places.
    const bool toWord = (type == 1 && m_set.vbaUsable && m_set.useVba) || (type == 11 && m_set.XMLB != QLatin1String("0"));
    // Example: a text item (0) followed by a Word file (6). The text waits in the HTML page, type
    // 6 is neither toWord nor toBody, and the last branch flushes the page so that it prints
    // before the file. A type 11 item with XMLB "0" prints nothing and ends nothing.
    const bool toBody = !toWord && (type == 0 || type == 1 || type == 20);
    if (toWord)
        flushBody();
    else if (toBody && m_set.vbaUsable && m_run.hasDoc)
        flushDoc();
    else if (!toBody && (type == 2 || type == 23 || type == 6 || type == 7 || type == 3 || type == 10 || type == 8
                         || type == 17 || type == 18 || type == 19))
        endPendingPages();
}

ContentConverter::Next ContentConverter::item(int n, const IXMLNode& it)
{
    // Asked before the type, so a stored conversion is used for items of any kind and the rest of
    // the post is left.
    const QString converted = existing(childText(it, "ZHWJ"));
    if (!converted.isEmpty()) {
        addCopy(converted, QStringLiteral(".tmp"));
        return Next::LeavePost;
    }
    const IXMLNode content = m_contents[n];
    const int contentType = typeOf(content);
    const int type = typeOf(it);
    keepOrder(type);
    // Only contents of type 20 share their heading state with the printer; for others the pointer
    // is null. The content's type decides, not the item's, as the two may differ.
    html::AttachmentHeadings* headings = contentType == 20 ? &m_headings : nullptr;
    const QString NRZ = childText(it, "NRZ");
    switch (type) {
    case 2:
    case 23: {
        html::TableItem table;
        table.content = content;
        table.answer = it;
        table.itemType = type;
        table.contentType = contentType;
        table.lotWise = m_lotWise;
        table.title = contentTitle(n);
        table.lotId = m_lotId;
        table.lotName = m_lotName;
        table.zbjgbz = m_set.ZBJGBZ;
        table.brands = m_set.products;
        table.lotPackage = m_lotPackage;
        // print runs the step before it returns, so taking the local table by reference is sound.
        print([&](html::HtmlPrinter& p) { p.TablePage(table); });
        break;
    }
    case 11:
        if (m_set.XMLB != QLatin1String("0"))
            singleChoice(n, it);
        break;
    case 0:
        print([&](html::HtmlPrinter& p) { p.TextItem(NRZ, headings); });
        break;
    case 1:
        // The same test as in keepOrder. Without both switches the picture goes to the HTML page
        // and needs no office.
        if (m_set.vbaUsable && m_set.useVba)
            pictureAnswer(n, it);
        else
            print([&](html::HtmlPrinter& p) { p.PictureItem(NRZ, false); });
        break;
    case 20:
        print([&](html::HtmlPrinter& p) { p.AttachmentItem(NRZ, headings); });
        break;
    case 6:
        wordDocument(it);
        break;
    case 8:
        excelDocument(it);
        break;
    case 3:
        attachedFile(it);
        break;
    case 17:
        billReports(it);
        break;
    case 18:
        billFile(it);
        break;
    case 19:
        creditMaterial(n, it);
        break;
    case 7:
        billWorkbook(it);
        break;
    // Unknown types, and the -1 of an unreadable NRLB, print nothing and do not stop the post.
    default:
        break;
    }
    return Next::Item;
}

// --- Office ----------------------------------------------------------------

void ContentConverter::needOffice(const QString& contentToPdfText)
{
    // A lot-wise call shows its own text whatever the caller passes. The heading follows on a
    // second line, so the user can see which directory needs a PDF.
    if (!m_set.vbaUsable)
        failWith((m_lotWise ? kLotNoOffice : contentToPdfText) + kCrLf + m_heading);
}

OfficeApp& ContentConverter::wordApp()
{
    // The handle alone is not enough: an office that has stopped since leaves it assigned. In that
    // case the office is started again and a new handle made, so callers should ask here each time
    // and not keep an old one.
    if (!m_run.WordApp.isAssigned() || !m_run.office().running()) {
        if (!m_run.office().start())
            failWith(QString::fromUtf8(office::kNoOffice));
        m_run.WordApp = OfficeApp(&m_run.office());
    }
    return m_run.WordApp;
}

void ContentConverter::ensureExcel(bool logged)
{
    // The flag lives in the run, so later directories reuse the handle until Cleanup clears it.
    // logged only switches the trace lines and changes nothing else.
    if (m_run.hasExcel)
        return;
    if (logged)
        LogInfo(QStringLiteral("准备打开excel"));
    // One office serves the spreadsheet as well; only its start can fail.
    if (logged)
        LogInfo(QStringLiteral("01"));
    const bool started = m_run.office().start();
    if (logged)
        LogInfo(QStringLiteral("02"));
    if (!started) {
        if (logged)
            LogInfo(QStringLiteral("except:excel"));
        m_run.hasExcel = false;
        failWith(QString::fromUtf8(office::kNoExcel));
    }
    m_run.ExcelApp = OfficeApp(&m_run.office());
    if (logged)
        LogInfo(QStringLiteral("03"));
    // Set only after a successful start. A failed start leaves through failWith with the flag
    // still false.
    m_run.hasExcel = true;
    office::AfterOfficeAppCreate(m_run.ExcelApp);
    if (logged)
        LogInfo(QStringLiteral("04"));
}

void ContentConverter::ensurePowerPoint()
{
    // The same pattern as ensureExcel: one start per run, a message and an abort when it fails,
    // and the flag cleared again by Cleanup.
    if (m_run.hasPPT)
        return;
    if (!m_run.office().start()) {
        m_run.hasPPT = false;
        failWith(QString::fromUtf8(office::kNoPowerPoint));
    }
    m_run.PPTApp = OfficeApp(&m_run.office());
    m_run.hasPPT = true;
    office::AfterOfficeAppCreate(m_run.PPTApp);
}

void ContentConverter::ensureDoc()
{
    // One composed document is shared by consecutive answers, so a second answer continues where
    // the first ended. hasDoc tells whether pendingDoc may be typed into.
    if (m_run.hasDoc)
        return;
    OfficeApp& app = wordApp();
    const QString name = m_run.m_temp.NewTempFileName(QStringLiteral(".doc"));
    QFile::remove(name);
    // The blank document is opened as a copy, so typing never touches the original. When it is
    // missing or cannot be copied, a new document from the office takes its place.
    if (QFileInfo(m_set.blankDocFile).isFile() && QFile::copy(m_set.blankDocFile, name)) {
        QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        m_run.pendingDoc = app.DocumentsOpen(name);
    } else {
        m_run.pendingDoc = app.DocumentsAdd();
    }
    m_run.pendingDoc.ClearParagraphAllFormatting();
    // Set last: if opening or formatting throws, no half-prepared document is taken for a pending
    // one.
    m_run.hasDoc = true;
}

void ContentConverter::newParagraph()
{
    OfficeDocument& doc = m_run.pendingDoc;
    doc.TypeParagraph();
    // The last paragraph is selected and the cursor then sent to the document's end, so later text
    // is appended wherever the selection was before, for instance after a table.
    doc.ParagraphsItemSelect(doc.ParagraphsCount());
    doc.EndKey(6);
    if (!m_run.gUsingWps)
        doc.SetStyle(-67);
}

void ContentConverter::font(double size, bool bold, int alignment)
{
    OfficeDocument& doc = m_run.pendingDoc;
    // The default of -1 keeps the paragraph's alignment; 0 is left and 1 centred. The settings act
    // on the selection, so the callers set them before typing.
    if (alignment >= 0)
        doc.SetAlignment(alignment);
    doc.SetFontName(QStringLiteral("宋体"));
    doc.SetFontSize(size);
    doc.SetBold(bold ? 1 : 0);
}

void ContentConverter::flushDoc()
{
    OfficeDocument& doc = m_run.pendingDoc;
    if (doc.isOpen()) {
        // The office reports Word: the document's statistics count the pages.
        if (doc.ComputeStatistics(2) >= 1) {
            // A PDF joins the list only when the conversion answers 0. The document is closed
            // either way.
            QString pdf;
            if (office::WordDocToPdf(doc, pdf, m_run.officeRun()) == 0)
                m_files << pdf;
        }
        doc.Close();
    }
    // Handle and flag are reset together even when the document was not open; otherwise the next
    // ensureDoc would return early with nothing to type into.
    m_run.pendingDoc = OfficeDocument();
    m_run.hasDoc = false;
}

void ContentConverter::convertWordFile(const QString& file)
{
    // A document still pending goes first: its answers are not dropped.
    if (m_run.hasDoc)
        flushDoc();
    OfficeDocument doc = wordApp().DocumentsOpen(file, true);
    // A document that counts no page gives no PDF and no error, so the item simply adds nothing.
    if (doc.ComputeStatistics(2) >= 1) {
        QString pdf;
        if (office::WordDocToPdf(doc, pdf, m_run.officeRun()) == 0)
            m_files << pdf;
    }
    doc.Close();
    m_run.hasDoc = false;
}

// Needs ensureExcel first, as it uses the run's ExcelApp. A workbook may give several PDFs:
// "s1.pdf;s2.pdf" becomes two entries in that order, and sheets, when given, gets the same list.
bool ContentConverter::convertBook(const QString& file, QStringList* sheets)
{
    QString pdfs;
    int answer = 1;
    try {
        answer = office::ExcelBookToPdf(m_run.ExcelApp, file, pdfs, m_run.officeRun());
    } catch (const OfficeError&) {
        // An office error counts as an ordinary failed conversion: the caller gets false and the
        // run goes on.
        answer = 1;
    }
    if (answer != 0)
        return false;
    const QStringList list = pdfs.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    m_files << list;
    if (sheets)
        *sheets = list;
    return true;
}

// --- Word composition ---------------------------------------------------------

void ContentConverter::singleChoice(int n, const IXMLNode& it)
{
    if (!m_set.vbaUsable)
        failWith((m_lotWise ? kLotNoOffice : kChoiceNoOffice) + kCrLf + m_heading);
    bool ok = false;
    // Only an NRZ that reads as the number 0 prints. toInt also gives 0 for text it cannot read,
    // so ok is tested too: "0" goes on, while "1", an empty text and "x" return.
    if (childText(it, "NRZ").trimmed().toInt(&ok) != 0 || !ok)
        return;
    ensureDoc();
    OfficeDocument& doc = m_run.pendingDoc;
    // The directory's heading belongs above the first content only, and a lot-wise call does not
    // print it here.
    if (!m_lotWise && !m_heading.isEmpty() && n == 0) {
        newParagraph();
        font(22, true, 1);
        doc.TypeText(m_heading);
        newParagraph();
        font(12, false, 0);
    }
    // The title is typed only when the content itself is of type 11, not when such an item sits in
    // a content of another type.
    if (typeOf(m_contents[n]) == 11) {
        newParagraph();
        font(16, true, 0);
        doc.TypeText(contentTitle(n) + (m_lotWise ? lotSuffix() : QString()));
    }
    const std::vector<IXMLNode> agents = xmlbind::items(it, "DLSMD", "DLSXX");
    if (agents.empty())
        return;
    if (m_lotWise) {
        font(11, false);
        doc.TypeParagraph();
    } else {
        doc.TypeParagraph();
        font(10, false);
    }
    QList<QStringList> cells{kAgentHeader};
    for (const IXMLNode& agent : agents) {
        // Eight cells to match kAgentHeader: 0 to 6 come from the query in its column order and 7
        // is the brand cell. Columns and header must change together. A supplier that is not found
        // leaves its cells empty but keeps its row.
        QStringList row(8);
        if (m_set.products) {
            // The first supplier of that number.
            sqlite::Statement st = m_set.products->db().prepare(
                QStringLiteral("SELECT GYSMC, DWDZ, FRDBXM, LXR, LXDH, LXRHDDH, GYSWZ FROM ZBGHSTable "
                               "WHERE GYSBH = ? ORDER BY rowid LIMIT 1"));
            st.bindAll({childText(agent, "ID")});
            if (st.step())
                for (int c = 0; c < 7; ++c)
                    row[c] = st.text(c);
        }
        row[7] = brandCell(agent);
        cells << row;
    }
    // The first row of cells is the header. WPS gets -1 in place of the grey shading.
    doc.TablesAdd(cells, {}, true, m_run.gUsingWps ? -1 : kHeaderShading, true);
}

// "product:brand" per pair of the agent's product and brand numbers, each
// line ended by a line feed.
QString ContentConverter::brandCell(const IXMLNode& agent)
{
    const IXMLNode supply = child(agent, "GHXXS");
    const std::vector<IXMLNode> brands = xmlbind::children(supply, "PPXH");
    const std::vector<IXMLNode> products = xmlbind::children(supply, "PMXH");
    QString text;
    // Brands lead and products are matched by position. Products [P] with brands [B, C] give "P:B"
    // on the first line and "C" alone on the second; a product beyond the last brand is not
    // listed. Without product tables each brand leaves an empty line.
    for (size_t i = 0; i < brands.size(); ++i) {
        if (m_set.products) {
            sqlite::Connection& db = m_set.products->db();
            if (i < products.size()) {
                const QVariant product = db.scalar(
                    QStringLiteral("SELECT PMMC FROM PTIME_MemTable WHERE ID = ? ORDER BY rowid LIMIT 1"),
                    {products[i]->text()});
                if (product.isValid())
                    text += product.toString() + QLatin1Char(':');
            }
            const QVariant brand = db.scalar(
                QStringLiteral("SELECT PPMC FROM TRADEMARK_MemTable WHERE ID = ? ORDER BY rowid LIMIT 1"),
                {brands[i]->text()});
            if (brand.isValid())
                text += brand.toString();
        }
        text += QLatin1Char('\n');
    }
    return text;
}

void ContentConverter::pictureAnswer(int n, const IXMLNode& it)
{
    const QString picture = existing(childText(it, "NRZ"));
    // The title is printed only when the content itself is a picture content; other contents show
    // the bare picture.
    const bool titled = typeOf(m_contents[n]) == 1;
    // Nothing to compose: no document, which would print as a blank page.
    if (picture.isEmpty() && !titled)
        return;
    ensureDoc();
    OfficeDocument& doc = m_run.pendingDoc;
    if (titled) {
        newParagraph();
        font(16, true, 0);
        doc.TypeText(contentTitle(n) + (m_lotWise ? lotSuffix() : QString()));
    }
    // Here the title has been typed, so the document stays pending even though the picture's file
    // is missing.
    if (picture.isEmpty())
        return;
    doc.TypeParagraph();
    doc.SetAlignment(1);
    doc.ParagraphsItemSelect(doc.ParagraphsCount());
    doc.EndKey(6);
    doc.InlineShapesAddPicture(picture);
    // Moves past the picture, so the next answer does not continue on its line, and returns to
    // normal text size.
    newParagraph();
    font(12, false, 1);
}

// --- file routes ---------------------------------------------------------------

void ContentConverter::wordDocument(const IXMLNode& it)
{
    const QString file = existing(childText(it, "NRZ"));
    if (file.isEmpty())
        return;
    // A PDF needs no conversion, so it is taken before the office is asked for and works without
    // one.
    if (extOf(file) == QLatin1String(".pdf")) {
        addCopy(file, QStringLiteral(".pdf"));
        return;
    }
    if (m_lotWise) {
        const QString converted = existing(childText(it, "ZHWJ"));
        if (!converted.isEmpty()) {
            addCopy(converted, QStringLiteral(".pdf"));
            return;
        }
    }
    needOffice(kWordNoOffice);
    if (m_set.compressImages)
        office::compressWordFile(wordApp(), file, m_run.officeRun());
    convertWordFile(file);
}

void ContentConverter::excelDocument(const IXMLNode& it)
{
    bookOrPdf(existing(childText(it, "NRZ")), kFileNoOffice);
}

void ContentConverter::bookOrPdf(const QString& file, const QString& noOffice)
{
    if (file.isEmpty())
        return;
    if (extOf(file) == QLatin1String(".pdf")) {
        addCopy(file, QStringLiteral(".pdf"));
        return;
    }
    // The VBA test comes before the start of the office, so a machine without a usable office gets
    // the message that names the directory, not the one about the start.
    needOffice(noOffice);
    ensureExcel(false);
    convertBook(file, nullptr);
}

void ContentConverter::attachedFile(const IXMLNode& it)
{
    const QString file = existing(childText(it, "NRZ"));
    if (file.isEmpty())
        return;
    const QString converted = existing(childText(it, "ZHWJ"));
    if (!converted.isEmpty()) {
        addCopy(converted, QStringLiteral(".pdf"));
        return;
    }
    // The route may depend on the lot-wise switch as well as on the file, so the same upload need
    // not be handled alike in both kinds of call.
    switch (model::attachedFileRoute(file, m_lotWise)) {
    case model::AttachedFileRoute::Pdf:
        addCopy(file, QStringLiteral(".pdf"));
        break;
    case model::AttachedFileRoute::Word:
        needOffice(kFileNoOffice);
        convertWordFile(file);
        break;
    case model::AttachedFileRoute::Workbook: {
        if (m_lotWise)
            LogInfo(QStringLiteral("ContentByPkg:fj"));
        needOffice(kFileNoOffice);
        ensureExcel(m_lotWise);
        QStringList sheets;
        const bool done = convertBook(file, &sheets);
        // Outside a lot a failed workbook is passed over without a message here. A lot-wise call
        // names the file and then goes on with the next item.
        if (!m_lotWise)
            return;
        if (!done) {
            m_run.tell(QStringLiteral("X转换PDF文件失败：") + file, QStringLiteral("错误"),
                       platform::Prompter::Icon::Error);
            return;
        }
        // The sheets are already in m_files, so this only names the missing ones in detail; the
        // check at the end of convert then ends the run.
        for (int i = 0; i < sheets.size(); ++i)
            if (!QFileInfo(sheets[i]).isFile())
                m_run.tell(QStringLiteral("Excel转换的PDF文件不存在：") + sheets[i] + kCrLf + QString::number(i),
                           QStringLiteral("错误"), platform::Prompter::Icon::Error);
        break;
    }
    case model::AttachedFileRoute::Presentation: {
        needOffice(kFileNoOffice);
        ensurePowerPoint();
        QString pdf;
        int answer = 1;
        try {
            answer = office::PptFileToPdf(m_run.PPTApp, m_run.wordVer, file, pdf, m_run.officeRun());
        } catch (const OfficeError&) {
            answer = 1;
        }
        // A failed presentation, whether by answer or by office error, adds nothing and lets the
        // run continue.
        if (answer == 0)
            m_files << pdf;
        break;
    }
    case model::AttachedFileRoute::Picture:
        // A page of its own, as a picture uploaded to an attachment list.
        print([&](html::HtmlPrinter& p) { p.PicturePage(childText(it, "NRZ")); });
        break;
    case model::AttachedFileRoute::None:
        break;   // the bid check names it
    }
}

void ContentConverter::billReports(const IXMLNode& it)
{
    const QString file = existing(childText(it, "NRZ"));
    if (file.isEmpty())
        return;
    TBaoBiaoReports& reports = m_set.reports ? *m_set.reports : m_run.m_noReports;
    if (!reports.setBillDatabase(file))
        return;
    for (int index : reports.reportNodes(m_lotWise)) {
        // A report whose data source cannot be set is skipped and the others are still printed.
        if (reports.setBbDbsource(index, true) != 0)
            continue;
        const QString pdf = m_run.m_temp.NewTempFileName(QStringLiteral(".pdf"));
        // An export that is missing or empty is deleted and kept off the list; a missing file on
        // the list would end the whole run in convert.
        if (reports.exportPdf(pdf) && QFileInfo(pdf).isFile() && QFileInfo(pdf).size() > 0)
            m_files << pdf;
        else
            QFile::remove(pdf);
    }
}

void ContentConverter::billFile(const IXMLNode& it)
{
    // The three refusals share one text and differ in the number of closing marks: one for NRZ,
    // two for PZWJ, three for ZHWJ. That shows which file was not found.
    if (existing(childText(it, "NRZ")).isEmpty())
        failWith(kBillMissing);
    if (existing(childText(it, "PZWJ")).isEmpty())
        failWith(kBillMissing + QStringLiteral("！"));
    const QString converted = existing(childText(it, "ZHWJ"));
    if (converted.isEmpty())
        failWith(kBillMissing + QStringLiteral("！！"));
    addCopy(converted, QStringLiteral(".tmp"));
}

void ContentConverter::creditMaterial(int n, const IXMLNode& it)
{
    const QString name = childText(m_contents[n], "NRMC") + (m_lotWise ? lotSuffix() : QString());
    const QString file = existing(childText(it, "NRZ"));
    // Unlike the routes that skip a missing file, this one ends the run. The texts begin with a
    // colon because the content's name goes before them.
    if (file.isEmpty())
        failWith(name + kCreditMissing);
    if (extOf(file) != QLatin1String(".pdf"))
        failWith(name + kCreditNotPdf);
    addCopy(file, QStringLiteral(".tmp"));
}

void ContentConverter::billWorkbook(const IXMLNode& it)
{
    const QString file = existing(childText(it, "NRZ"));
    // Outside a lot the office is required and started before the file is looked at, so this
    // happens for an item without a file too. A lot-wise call returns early for no file and takes
    // a PDF as it is.
    if (!m_lotWise) {
        needOffice(kFileNoOffice);
        ensureExcel(false);
        if (!file.isEmpty())
            convertBook(file, nullptr);
        return;
    }
    bookOrPdf(file, kLotNoOffice);
}

// --- the run ---------------------------------------------------------------------

TConvertRun::TConvertRun(ConvertSettings settings)
    : m_settings(std::move(settings)), m_temp(m_settings.tempRoot)
{
}

// Makes sure the office ends with the run, also when a conversion was left by an exception.
TConvertRun::~TConvertRun()
{
    Cleanup();
}

docgen::office::OfficeInstance& TConvertRun::office()
{
    // Created on first use and not started here; the callers do that. The options are read once,
    // so later changes to the settings do not reach an instance that exists.
    if (!m_office) {
        office::OfficeOptions o = m_settings.office;
        o.title = QFileInfo(m_settings.tenderFile).fileName();
        m_office = std::make_unique<office::OfficeInstance>(o);
    }
    return *m_office;
}

html::HtmlPrinter& TConvertRun::printer()
{
    if (!m_printer) {
        m_printer = std::make_unique<html::HtmlPrinter>(m_settings.workDir, m_temp.path());
        // The lambda holds this, so the run must stay at its address while the printer lives.
        // Printer messages thus go through the same hiding and showing of the wait window.
        m_printer->tell = [this](const QString& text, const QString& caption, platform::Prompter::Icon icon) {
            tell(text, caption, icon);
        };
    }
    return *m_printer;
}

office::OfficeRun TConvertRun::officeRun() const
{
    // Built afresh on each call, so hooks given later through setWaitHooks reach the conversions
    // that follow.
    office::OfficeRun run;
    run.tempDir = m_temp.path();
    // The office routines take the window down before their own messages.
    run.hideWait = m_settings.hideWait;
    return run;
}

void TConvertRun::setWaitHooks(std::function<void()> hide, std::function<void()> show)
{
    m_settings.hideWait = std::move(hide);
    m_settings.showWait = std::move(show);
}

void TConvertRun::tell(const QString& text, const QString& caption, platform::Prompter::Icon icon) const
{
    // The wait window goes down before the message and comes back after it, so it does not cover
    // the dialog. Either hook may be unset.
    if (m_settings.hideWait)
        m_settings.hideWait();
    platform::Prompter::instance().message(text, caption, icon);
    if (m_settings.showWait)
        m_settings.showWait();
}

bool TConvertRun::StartWordProcessor()
{
    // True here means nothing stands in the way, not that an office runs: without usable VBA none
    // is started, and the routes that need one refuse by themselves.
    if (!m_settings.vbaUsable)
        return true;
    if (!office().start())
        return false;
    WordApp = OfficeApp(m_office.get());
    return true;
}

// Unlike StartWordProcessor this does not ask vbaUsable, so true means that the office has really
// started.
bool TConvertRun::StartOffice(bool)
{
    // One office does the work of both word processors: the order of trial
    // changes nothing here.
    if (!office().start())
        return false;
    WordApp = OfficeApp(m_office.get());
    return true;
}

QString TConvertRun::officeProcessName() const
{
    // Empty when no office was created yet; asking for the name does not create one.
    return m_office ? office::GetComServerProcessName(*m_office) : QString();
}

void TConvertRun::Cleanup()
{
    if (m_office) {
        try {
            // Open documents are closed unsaved before the office ends. An office that has already
            // stopped is not asked.
            if (m_office->running())
                OfficeApp(m_office.get()).DocumentsClose(0);
        } catch (const OfficeError&) {
            // the office is ended below whatever state it is in
        }
        m_office->end();
    }
    // The handles are dropped only after the office has ended, and the flags with them; a flag
    // left true would make the ensure functions hand out a dead handle.
    pendingDoc = OfficeDocument();
    WordApp = ExcelApp = PPTApp = OfficeApp();
    hasDoc = hasExcel = hasPPT = false;
}

int TConvertRun::ContentToPdf(const IXMLNode& Contents, const QString& Heading, QString& PdfFiles, int,
                              const QString&)
{
    // The converter lasts for this call only, but a document or page left pending in the run would
    // be seen by the next call, so convert flushes at its end.
    ContentConverter c(*this, Heading, false, QString(), QString());
    return c.convert(Contents, PdfFiles);
}

int TConvertRun::ContentToPdfEx(const IXMLNode& Contents, const IXMLNode& PackageNode, const QString& Heading,
                                const QString& LotName, const QString& LotId, QString& PdfFiles, int,
                                const QString&, const QString&)
{
    // true makes the call lot-wise: only posts whose BBH equals LotId are taken, and LotName is
    // added to the titles.
    ContentConverter c(*this, Heading, true, LotId, LotName, PackageNode);
    return c.convert(Contents, PdfFiles);
}

} // namespace docgen::convert
