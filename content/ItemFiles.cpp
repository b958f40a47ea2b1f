/*
 * Does the file work behind directories answered with documents: saving out a template, importing
 * a Word or PDF answer, opening, previewing and exporting what was imported, and recording a
 * credit-library PDF. The routines start from a directory or content in the bid's XML and go down
 * through its POST records, chosen by lot, to XXNR items, whose relative paths are resolved under
 * the work folder. The context m_ctx is the state they share; it holds the project, the folders
 * and the hooks to the rest of the program, many of which may be unset. An import puts its files
 * in the store before it touches the XML, and deletes the replaced file last.
 */
#include "content/ItemFiles.h"
#include "model/ContentKind.h"

#include "common/BidEncDec.h"
#include "common/ClientHelpers.h"
#include "common/velCommon.h"
#include "content/DirectoryTrees.h"
#include "docgen/pdf/PDFUtils.h"
#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "model/TBWorkListRules.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

using xmlbind::childText;
using xmlbind::IXMLNode;
using xmlbind::ItemForm;

namespace content {

namespace {

// Relative to the work folder. Stored answers carry this prefix in their own paths, so changing it
// affects new imports while older answers still resolve. The closing slash is needed because names
// are appended directly.
const char kStoreFolder[] = "resources/tb/";

// The part after the last dot, lower-cased and without the dot, so "a.b.PDF" gives "pdf" and a
// name with no dot gives an empty string.
QString lowerSuffix(const QString& file)
{
    return QFileInfo(file).suffix().toLower();
}

// ".ext" as the name carries it, or empty.
QString dottedSuffix(const QString& file)
{
    // The case is kept: "plan.v2.DOCX" gives ".DOCX". Callers that compare the result must lower
    // it first.
    const QString s = QFileInfo(file).suffix();
    return s.isEmpty() ? QString() : QLatin1Char('.') + s;
}

// A new relative path for each stored file, so an import does not write over the answer it is
// about to replace. The extension must bring its own dot.
QString newStoredName(const QString& ext)
{
    return QString::fromLatin1(kStoreFolder) + ClientHelpers::NewGuidStr2() + ext;
}

// For cleaning up after a step that may not have produced its file: an empty path is accepted and
// a failed removal is ignored.
void removeQuietly(const QString& file)
{
    if (!file.isEmpty())
        QFile::remove(file);
}

} // namespace

// Messages from this class share one title, so callers pass the text alone.
void TItemFiles::message(const QString& text) const
{
    platform::Prompter::instance().message(text, QStringLiteral("提示"));
}

bool TItemFiles::hasDirectories() const
{
    return !projectDirectories(m_ctx.project).empty();
}

// Turns a path from the XML into a full file name. An empty path, an unset work folder and a path
// that is not a file on disk all give an empty string, so callers can test for emptiness instead
// of checking the disk again.
QString TItemFiles::existing(const QString& stored) const
{
    if (stored.isEmpty() || m_ctx.workDir.isEmpty())
        return {};
    bool isFile = false;
    const QString file = xmlbind::StoredPathRoot(m_ctx.workDir).resolve(stored, &isFile);
    return isFile ? file : QString();
}

// The posts in document order. With perLot false the lot number is ignored and every post is
// returned; otherwise BBH must equal it exactly, with no trimming.
std::vector<IXMLNode> TItemFiles::lotPosts(const IXMLNode& content, const QString& bid, bool perLot)
{
    std::vector<IXMLNode> out;
    for (const IXMLNode& post : xmlbind::items(content, "POSTDATA", "POST"))
        if (!perLot || childText(post, "BBH") == bid)
            out.push_back(post);
    return out;
}

// Opens a viewing copy under the temporary folder, so whatever the external program does with the
// file leaves the stored answer alone. False when the copy fails, no shellOpen hook is set, or the
// hook reports failure.
bool TItemFiles::openCopy(const QString& file)
{
    const QString copy = ClientHelpers::ViewingCopy(file, m_ctx.tempDir);
    return !copy.isEmpty() && m_ctx.shellOpen && m_ctx.shellOpen(copy);
}

// --- template download -----------------------------------------------------------

int TItemFiles::advGridButtonClickXZ(int, int, const QString& AMlId, const QString& ABId)
{
    // Stays -1 until at least one template has been saved, so cancelling the only dialog also
    // returns -1. Failures are thrown as VELException here, not shown, so the caller must catch
    // them.
    int result = -1;
    if (!hasDirectories())
        return result;
    platform::Prompter& prompter = platform::Prompter::instance();
    const IXMLNode dir = findDirectory(m_ctx.project, AMlId);
    for (const IXMLNode& c : directoryContents(dir)) {
        if (model::contentKind(c) != model::ContentKind::WordDocument)
            continue;
        // NR on the content itself is the template; the user's answer is kept separately, as NRZ
        // on an item inside a post.
        const QString source = existing(childText(c, "NR"));
        if (source.isEmpty())
            throw BidEncDec::VELException(QStringLiteral("下载失败，文件不存在！"));
        QString proposed;
        const QString zlmc = childText(dir, "ZLMC");
        if (!zlmc.isEmpty()) {
            QString name = zlmc;
            for (QChar ch : QStringLiteral(":/\\?*“<>|"))
                name.replace(ch, QLatin1Char('_'));
            // The short hexadecimal number a system temporary name carries.
            const QString token = QString::number(QRandomGenerator::global()->bounded(1, 0x10000), 16).toUpper();
            // For example, the title "A/B", a random 6699 (hexadecimal 1A2B) and a .docx template
            // propose "A_B_1A2B.docx". Without a title the proposal stays empty.
            proposed = name + QLatin1Char('_') + token + dottedSuffix(source);
        }
        // The filter names the template's own kind: a .docx is no Word 97-2003 file.
        const QString filter = dottedSuffix(source).toLower() == QLatin1String(".docx")
                                   ? QStringLiteral("Word 文档 (*.docx)|*.docx")
                                   : QStringLiteral("Word 97-2003 文档 (*.doc)|*.doc");
        const QString target = prompter.chooseSaveFile(QStringLiteral("保存"), proposed, filter);
        // Cancelling skips this template without an error and goes on to the next content.
        // Refusing to overwrite, below, throws and ends the whole download.
        if (target.isEmpty())
            continue;
        if (QFileInfo::exists(target)
            && !prompter.ask(QStringLiteral("该文件已经存在，要覆盖吗？"), QStringLiteral("询问")))
            throw BidEncDec::VELException(QStringLiteral("下载模板文件失败！"));
        // Replaced through a temporary file: a failed copy keeps the old file.
        if (!platform::replaceFileWithCopy(source, target))
            throw BidEncDec::VELException(QStringLiteral("下载模板文件失败！"));
        if (m_ctx.contentChanged)
            m_ctx.contentChanged();
        // Set after the copy has succeeded, so a cancelled or failed download leaves SFXZ as it
        // was. It must come before saveDirectory, which is there to save the directory with the
        // mark in it.
        c->setString(ItemForm::TextChild, "SFXZ", QStringLiteral("1"));
        if (m_ctx.saveDirectory)
            m_ctx.saveDirectory(AMlId, ABId);
        result = 0;
    }
    return result;
}

// --- import ----------------------------------------------------------------------------

int TItemFiles::advGridButtonClickSC(const QString& AMlId, const QString& ABId)
{
    // For callers that do not need the stored file's name.
    QString file;
    return advGridButtonClickSC(AMlId, ABId, file);
}

// Imports one answer: choose the file, make or check its PDF, copy it into the store, swap the XML
// record, delete the old file, then notify. Returns 0 on success and -1 on cancel or after a
// message; a missing lot number is thrown instead. AFile is filled only on success, with the full
// path of the stored upload.
int TItemFiles::advGridButtonClickSC(const QString& AMlId, const QString& ABId, QString& AFile)
{
    AFile.clear();
    if (!hasDirectories())
        return -1;
    const IXMLNode dir = findDirectory(m_ctx.project, AMlId);
    if (!dir) {
        message(QStringLiteral("投标文件出现错误！"));
        return -1;
    }
    const std::vector<IXMLNode> contents = directoryContents(dir);
    if (contents.size() != 1) {
        message(QStringLiteral("投标文件有误！"));
        return -1;
    }
    // Per lot only for "1", as everywhere else the answers are read.
    const bool perLot = childText(dir, "MBTG") == QLatin1String("1");
    // In a per-lot directory the post is found again by its lot number, so a blank one must stop
    // the import before anything is chosen or copied.
    if (perLot && ABId.trimmed().isEmpty())
        throw BidEncDec::VELException(QStringLiteral("不能上传文档，招标文件信息有误！"));
    const WordAnswer stored = wordAnswer(contents, perLot, ABId);
    const QString chosen = chooseUploadFile();
    if (chosen.isEmpty())
        return -1;
    QDir().mkpath(QDir(m_ctx.workDir).filePath(QString::fromLatin1(kStoreFolder)));
    // Both stay empty for a PDF upload. The empty convertedRel later means that no ZHWJ is
    // written, and readers then show the upload itself.
    QString convertedRel, convertedFile;
    if (lowerSuffix(chosen) != QLatin1String("pdf")) {
        if (!convertUpload(chosen, convertedRel, convertedFile))
            return -1;
    } else if (docgen::pdf::PDFChecked(chosen) != 1) {
        // Any result of PDFChecked other than 1 refuses the file before it gets into the store.
        message(QStringLiteral("文件读取错误，导入的文件可能是加密文件，请重新导入！"));
        return -1;
    }
    // The new file first: a failed copy leaves the stored answer whole.
    const QString storedRel = newStoredName(dottedSuffix(chosen));
    const QString storedFile = QDir(m_ctx.workDir).filePath(storedRel);
    if (!platform::replaceFileWithCopy(chosen, storedFile)) {
        // The converted PDF is already in the store by now and nothing in the XML refers to it
        // yet, so it would be left behind for good.
        removeQuietly(convertedFile);
        message(QStringLiteral("导入投标文件出错，复制文件失败！"));
        return -1;
    }
    // Taken before the swap, because replaceWordAnswer removes the post this item belongs to. It
    // is empty when there was no answer or its file is gone, and then nothing is deleted below.
    const QString oldFile = stored.item ? existing(childText(stored.item, "NRZ")) : QString();
    const QString contentId = replaceWordAnswer(stored, contents, perLot ? ABId : QString(), storedRel, convertedRel);
    // Deleted after the XML names the new file, so that at no point does the record refer to a
    // file removed here. The comparison keeps the new file from being deleted should both paths be
    // the same.
    if (!oldFile.isEmpty() && oldFile != storedFile)
        QFile::remove(oldFile);
    AFile = storedFile;
    if (m_ctx.contentChanged)
        m_ctx.contentChanged();
    m_ctx.project->setString(ItemForm::TextChild, "WJSCBZ", QStringLiteral("10"));
    // The now hook replaces the clock when it is set. The content id is empty if the directory has
    // no Word content.
    if (m_ctx.workItem)
        model::TBWorkList::addContentEntry(m_ctx.workItem, contentId, ABId,
                                           m_ctx.now ? m_ctx.now() : QDateTime::currentDateTime());
    if (m_ctx.bidChanged)
        m_ctx.bidChanged();
    return 0;
}

// The Word content and the answer stored so far for the lot; an older
// duplicate of the lot's answer goes.
TItemFiles::WordAnswer TItemFiles::wordAnswer(const std::vector<IXMLNode>& contents, bool perLot, const QString& ABId)
{
    WordAnswer found;
    for (const IXMLNode& c : contents)
        if (model::contentKind(c) == model::ContentKind::WordDocument) {
            // The first Word content is taken. If there is none, all three members stay null and
            // replaceWordAnswer falls back to the directory's one content.
            found.content = c;
            break;
        }
    if (!found.content)
        return found;
    // The post's first item of the Word kind, or null, which marks a post that holds no Word
    // answer.
    const auto wordItem = [](const IXMLNode& post) -> IXMLNode {
        for (const IXMLNode& x : xmlbind::items(post, "XXNRS", "XXNR"))
            if (model::contentKind(x) == model::ContentKind::WordDocument)
                return x;
        return nullptr;
    };
    const std::vector<IXMLNode> posts = xmlbind::items(found.content, "POSTDATA", "POST");
    // Without lots the loop runs to the end, so the last post with a Word item wins: of P1 and P2,
    // P2 is returned. Nothing is removed in this case.
    if (!perLot) {
        for (const IXMLNode& post : posts)
            if (const IXMLNode x = wordItem(post)) {
                found.post = post;
                found.item = x;
            }
        return found;
    }
    const IXMLNode postdata = found.content->findChild(QStringLiteral("POSTDATA"));
    // Walked from the back so that the last post of the lot is the one kept. With posts for lots
    // 1, 2 and 1, the third is returned, the second is passed over and the first is removed. The
    // loop runs over a separate vector, so removing children from POSTDATA does not disturb it.
    for (auto it = posts.rbegin(); it != posts.rend(); ++it) {
        if (childText(*it, "BBH") != ABId)
            continue;
        const IXMLNode x = wordItem(*it);
        // A post of this lot without a Word item is neither returned nor removed.
        if (!x)
            continue;
        if (!found.post) {
            found.post = *it;
            found.item = x;
        } else {
            postdata->removeChild(*it);   // an older duplicate of the subpackage
        }
    }
    return found;
}

// A Word document or a PDF, there; "" after the message otherwise.
QString TItemFiles::chooseUploadFile()
{
    // Word files are offered only where they can be converted. The filter alone does not enforce
    // this; convertUpload checks vbaUsable again.
    const QString filter = m_ctx.vbaUsable ? QStringLiteral("Word文档或者PDF文档|*.doc;*.docx;*.pdf")
                                           : QStringLiteral("PDF文档|*.pdf");
    const QString chosen = platform::Prompter::instance().chooseOpenFile(QStringLiteral("打开"), QString(), filter);
    if (chosen.isEmpty())
        return {};
    // Checked again because a name typed into a file dialog need not match its filter.
    const QString ext = lowerSuffix(chosen);
    if (ext != QLatin1String("doc") && ext != QLatin1String("docx") && ext != QLatin1String("pdf")) {
        message(QStringLiteral("您选择的文件有误，不能导入！"));
        return {};
    }
    // This also turns away a folder whose name happens to end in one of the accepted extensions.
    if (!QFileInfo(chosen).isFile()) {
        message(QStringLiteral("导入投标文件失败，选择的文件不存在！"));
        return {};
    }
    return chosen;
}

// The Word document's PDF, converted from a private copy, stored under a
// new name; false after the message (the signing-environment check starts
// when the conversion failed).
bool TItemFiles::convertUpload(const QString& chosen, QString& convertedRel, QString& convertedFile)
{
    if (!m_ctx.vbaUsable) {
        message(QStringLiteral("本机环境不支持导入Word文件,请另存为PDF文件后导入PDF文件！"));
        return false;
    }
    QDir().mkpath(m_ctx.tempDir);
    const QString copy = ClientHelpers::NewTempFileName(m_ctx.tempDir + QLatin1Char('/'), dottedSuffix(chosen));
    QString pdf;
    // Only 0 counts as converted. Starting at 1 makes a failed private copy, an unset converter
    // and an exception all end in the same failure branch.
    int converted = 1;
    // Mode 0600 lets only the current user read or write the temporary copy. The converter gets
    // this copy, so the file the user chose is never handed to it.
    if (platform::replaceFileWithCopy(chosen, copy, nullptr, 0600) && m_ctx.wordToPdf) {
        try {
            converted = m_ctx.wordToPdf(copy, pdf);
        } catch (...) {
            converted = 1;   // the converter has said what it had to
        }
    }
    // A result of 0 is not enough: the PDF must also be on disk. The path may still be empty here,
    // which removeQuietly accepts.
    if (converted != 0 || !QFileInfo(pdf).isFile()) {
        removeQuietly(copy);
        removeQuietly(pdf);
        message(QStringLiteral("导入投标文件失败，该文件不能转换为PDF文件！"));
        if (!m_ctx.envCheckExe.isEmpty() && QFileInfo(m_ctx.envCheckExe).isFile() && m_ctx.startProgram)
            m_ctx.startProgram(m_ctx.envCheckExe);
        return false;
    }
    convertedRel = newStoredName(QStringLiteral(".pdf"));
    convertedFile = QDir(m_ctx.workDir).filePath(convertedRel);
    const bool copied = platform::replaceFileWithCopy(pdf, convertedFile);
    // Both temporary files go whether or not the copy into the store worked, which is why its
    // result is kept in a variable first.
    removeQuietly(copy);
    removeQuietly(pdf);
    if (!copied) {
        message(QStringLiteral("导入投标文件出错，复制文件失败！"));
        return false;
    }
    return true;
}

// The new answer in the stored one's place; without a Word content the
// post goes to the one content, with no id. The content id.
QString TItemFiles::replaceWordAnswer(const WordAnswer& stored, const std::vector<IXMLNode>& contents,
                                      const QString& lot, const QString& storedRel, const QString& convertedRel)
{
    // The whole post goes, with any other items in it, and a fresh one is built below. It has to
    // happen while the caller still holds the old item, from which it took the old file's name.
    if (stored.post)
        stored.post->parentNode()->removeChild(stored.post);
    const QString contentId = stored.content ? childText(stored.content, "ID") : QString();
    // contents must not be empty; the import has already made sure that it holds exactly one
    // entry.
    const IXMLNode target = stored.content ? stored.content : contents.front();
    const IXMLNode post = target->childNode(QStringLiteral("POSTDATA"))->addChild(QStringLiteral("POST"));
    post->setString(ItemForm::TextChild, "ID", contentId);
    // The lot is empty for a directory not answered per lot; the readers then ignore BBH.
    post->setString(ItemForm::TextChild, "BBH", lot);
    const IXMLNode item = post->childNode(QStringLiteral("XXNRS"))->addChild(QStringLiteral("XXNR"));
    item->setString(ItemForm::TextChild, "NRLB", QStringLiteral("6"));
    item->setString(ItemForm::TextChild, "NRZ", storedRel);
    // NRZ is the file as uploaded and ZHWJ the PDF made from it. Leaving ZHWJ out for a PDF upload
    // is what sends the preview and export code to NRZ.
    if (!convertedRel.isEmpty())
        item->setString(ItemForm::TextChild, "ZHWJ", convertedRel);
    return contentId;
}

// --- open and preview ----------------------------------------------------------------------

int TItemFiles::advGridButtonClickCKSCWJ(const QString& AMlId, const QString& ABId)
{
    // Returns 0 in every case; problems reach the user as messages, and exceptions from the lookup
    // or the hooks are caught here.
    if (!hasDirectories())
        return 0;
    try {
        const IXMLNode dir = findDirectory(m_ctx.project, AMlId);
        if (!dir)
            return 0;
        const std::vector<IXMLNode> contents = directoryContents(dir);
        if (contents.size() != 1) {
            message(QStringLiteral("投标文件有误！"));
            return 0;
        }
        const bool perLot = childText(dir, "MBTG") == QLatin1String("1");
        bool wordMet = false, opened = false;
        for (const IXMLNode& c : contents) {
            const model::ContentKind kind = model::contentKind(c);
            if (kind == model::ContentKind::Table || kind == model::ContentKind::HtmlForm) {
                // Tables and HTML forms have no file to open, so they are handed to the
                // showContent hook; its last argument is true for a table and false for a form.
                if (m_ctx.showContent)
                    m_ctx.showContent(ABId, dir, kind == model::ContentKind::Table);
            } else if (kind == model::ContentKind::WordDocument) {
                wordMet = true;
                for (const IXMLNode& post : lotPosts(c, ABId, perLot))
                    for (const IXMLNode& x : xmlbind::items(post, "XXNRS", "XXNR")) {
                        if (model::contentKind(x) != model::ContentKind::WordDocument)
                            continue;
                        const QString file = existing(childText(x, "NRZ"));
                        // Every stored file that matches is opened, not just the first. The
                        // message below appears only if none could be, which includes a file that
                        // exists but fails to open.
                        if (!file.isEmpty() && openCopy(file))
                            opened = true;
                    }
            }
        }
        if (wordMet && !opened)
            message(QStringLiteral("没有上传文件不能查看！"));
    } catch (...) {
        message(QStringLiteral("查看文档时出现异常！"));
    }
    return 0;
}

// Opens the first PDF found for the lot. In each post ZZHWJ is tried first, then for each item its
// ZHWJ, then its NRZ if that is a PDF. For instance, with no ZZHWJ, a ZHWJ whose file is gone and
// an NRZ ending in ".PDF" that exists, the NRZ file is opened.
int TItemFiles::advGridButtonClickCKZHWJ(const QString& AMlId, const QString& ABId)
{
    if (!hasDirectories())
        return 0;
    try {
        const IXMLNode dir = findDirectory(m_ctx.project, AMlId);
        const bool perLot = childText(dir, "MBTG") == QLatin1String("1");
        QString found;
        for (const IXMLNode& c : directoryContents(dir)) {
            for (const IXMLNode& post : lotPosts(c, ABId, perLot)) {
                found = existing(childText(post, "ZZHWJ"));
                for (const IXMLNode& x : xmlbind::items(post, "XXNRS", "XXNR")) {
                    // Tested before the item is read, so a file found through ZZHWJ or an earlier
                    // item is not overwritten.
                    if (!found.isEmpty())
                        break;
                    found = existing(childText(x, "ZHWJ"));
                    const QString nrz = childText(x, "NRZ");
                    if (found.isEmpty() && lowerSuffix(nrz) == QLatin1String("pdf"))
                        found = existing(nrz);
                }
                // Without this break the next post would reset found with its own ZZHWJ, even an
                // empty one.
                if (!found.isEmpty())
                    break;
            }
            if (!found.isEmpty())
                break;
        }
        if (found.isEmpty())
            message(QStringLiteral("没有找到转换的投标PDF文件，请重新导入该项内容！"));
        else if (!openCopy(found))
            message(QStringLiteral("本机没有默认打开PDF的程序，不能预览！"));
    } catch (...) {
        message(QStringLiteral("查看文档时出现异常！"));
    }
    return 0;
}

// --- the Word page -------------------------------------------------------------------------

QString TItemFiles::nrlb6Document(const IXMLNode& directory, const QString& bid) const
{
    const std::vector<IXMLNode> contents = directoryContents(directory);
    if (contents.size() != 1)
        return {};
    // Here, and in nrlb6Pdf, a non-empty SYBDS decides whether answers are per lot, whereas the
    // import and the click handlers go by MBTG being "1".
    const bool perLot = !directorySYBDS(directory).isEmpty();
    for (const IXMLNode& post : lotPosts(contents.front(), bid, perLot))
        for (const IXMLNode& x : xmlbind::items(post, "XXNRS", "XXNR")) {
            const QString document = existing(childText(x, "NRZ"));
            if (!document.isEmpty())
                return document;
        }
    // Reached when no post names a file that is still on disk; the first one that does is returned
    // above.
    return {};
}

QString TItemFiles::nrlb6Pdf(const IXMLNode& directory, const QString& bid) const
{
    const std::vector<IXMLNode> contents = directoryContents(directory);
    if (contents.size() != 1)
        return {};
    const std::vector<IXMLNode> posts = xmlbind::items(contents.front(), "POSTDATA", "POST");
    if (posts.empty())
        return {};
    // Per lot, the lot's posts are considered. Otherwise a post counts only if it is the sole one:
    // with two posts and no SYBDS the list stays empty and so does the result.
    std::vector<IXMLNode> considered;
    if (!directorySYBDS(directory).isEmpty())
        considered = lotPosts(contents.front(), bid, true);
    else if (posts.size() == 1)
        considered = posts;
    QString pdf;
    for (const IXMLNode& post : considered) {
        const std::vector<IXMLNode> answers = xmlbind::items(post, "XXNRS", "XXNR");
        // A post is used only if it holds exactly one item; with none or several it is skipped.
        if (answers.size() != 1)
            continue;
        const IXMLNode& x = answers.front();
        QString shown = existing(childText(x, "ZHWJ"));
        const QString nrz = childText(x, "NRZ");
        if (shown.isEmpty() && lowerSuffix(nrz) == QLatin1String("pdf"))
            shown = existing(nrz);
        // The last usable post wins, unlike nrlb6Document, which stops at the first.
        if (!shown.isEmpty())
            pdf = shown;
    }
    return pdf;
}

// Works out what to show after an import and whether the Word export button may be used. The loops
// do not stop at a match, so a later match replaces an earlier one. An unknown directory id ends
// in the same message as a missing PDF.
ImportedView TItemFiles::nrlb6Imported(const QString& dirId, const QString& bid)
{
    ImportedView view;
    try {
        for (const IXMLNode& dir : projectDirectories(m_ctx.project)) {
            if (childText(dir, "ID") != dirId)
                continue;
            const std::vector<IXMLNode> contents = directoryContents(dir);
            if (contents.size() != 1) {
                message(QStringLiteral("投标文件有误！"));
                return view;
            }
            const bool perLot = childText(dir, "MBTG") == QLatin1String("1");
            for (const IXMLNode& post : lotPosts(contents.front(), bid, perLot))
                for (const IXMLNode& x : xmlbind::items(post, "XXNRS", "XXNR")) {
                    const QString zhwj = existing(childText(x, "ZHWJ"));
                    const QString nrz = childText(x, "NRZ");
                    const QString nrzPdf = lowerSuffix(nrz) == QLatin1String("pdf") ? existing(nrz) : QString();
                    // Per lot, ZHWJ must also end in pdf; if it does not, the item can still be
                    // shown through an NRZ that is a PDF.
                    if (!zhwj.isEmpty() && (!perLot || lowerSuffix(zhwj) == QLatin1String("pdf"))) {
                        view.pdf = zhwj;
                        view.dcwordEnabled = true;
                    } else if (!nrzPdf.isEmpty()) {
                        view.pdf = nrzPdf;
                        // Showing the upload itself enables the button per lot and disables it
                        // otherwise. So one uploaded PDF gives true where MBTG is "1" and false
                        // elsewhere, while a converted PDF gives true in both.
                        view.dcwordEnabled = perLot;
                    }
                }
        }
        if (view.pdf.isEmpty())
            message(QStringLiteral("没有找到转换的投标PDF文件，请重新导入该项内容！"));
    } catch (...) {
        message(QStringLiteral("查看文档时出现异常！"));
    }
    return view;
}

// A proposed file name without extension. Trimming comes first, so a title of blanks gives an
// empty string. The limit of 80 covers the name alone, as the caller appends the extension
// afterwards.
QString TItemFiles::copyBaseName(const QString& zlmc)
{
    const QString name = zlmc.trimmed();
    if (name.isEmpty())
        return {};
    return velCommon::TruncateAnsiBytes(ClientHelpers::SanitizeFileName(name), 80, QStringLiteral("_"));
}

// Exports the imported answer: the uploaded file as it is, or its PDF when pdf is true. Each
// matching item gets its own save dialog, and cancelling one moves on to the next.
void TItemFiles::nrlb6SaveCopy(const QString& dirId, const QString& bid, bool pdf)
{
    if (!hasDirectories())
        return;
    platform::Prompter& prompter = platform::Prompter::instance();
    const QString failed = QStringLiteral("导出文档时出现异常！");
    try {
        bool wordMet = false, found = false;
        for (const IXMLNode& dir : projectDirectories(m_ctx.project)) {
            if (childText(dir, "ID") != dirId)
                continue;
            const std::vector<IXMLNode> contents = directoryContents(dir);
            if (contents.size() != 1) {
                message(QStringLiteral("投标文件有误！"));
                return;
            }
            const bool perLot = childText(dir, "MBTG") == QLatin1String("1");
            for (const IXMLNode& c : contents) {
                if (model::contentKind(c) != model::ContentKind::WordDocument)
                    continue;
                wordMet = true;
                for (const IXMLNode& post : lotPosts(c, bid, perLot))
                    for (const IXMLNode& x : xmlbind::items(post, "XXNRS", "XXNR")) {
                        if (model::contentKind(x) != model::ContentKind::WordDocument)
                            continue;
                        const QString nrz = existing(childText(x, "NRZ"));
                        QString source = nrz;
                        if (pdf) {
                            // The converted PDF is preferred; the upload stands in for it only if
                            // it is a PDF itself. A Word upload whose converted file is gone
                            // leaves the source empty and is skipped.
                            source = existing(childText(x, "ZHWJ"));
                            if (source.isEmpty() && lowerSuffix(nrz) == QLatin1String("pdf"))
                                source = nrz;
                        }
                        if (source.isEmpty())
                            continue;
                        const QString ext = dottedSuffix(source);
                        const QString lower = ext.toLower();
                        QString description = QStringLiteral("文档");
                        if (pdf)
                            description = QStringLiteral("pdf 文档");
                        else if (lower == QLatin1String(".pdf"))
                            description = QStringLiteral("PDF文档");
                        else if (lower == QLatin1String(".doc") || lower == QLatin1String(".docx"))
                            description = QStringLiteral("Word 文档");
                        // For ".docx" this gives "Word 文档 (*.docx)|*.docx". The extension keeps
                        // the stored file's case, while the description is chosen from the
                        // lower-cased one.
                        const QString filter = description + QStringLiteral(" (*") + ext + QStringLiteral(")|*") + ext;
                        const QString target = prompter.chooseSaveFile(
                            QStringLiteral("保存"), copyBaseName(childText(dir, "ZLMC")) + ext, filter);
                        // Set before the target is looked at, so a user who cancels is not told
                        // that there is no file to export.
                        found = true;
                        if (target.isEmpty())
                            continue;
                        if (QFileInfo::exists(target)
                            && !prompter.ask(QStringLiteral("该文件已经存在，要覆盖吗？"), QStringLiteral("询问"))) {
                            // Refusing to overwrite is reported like a failed export and ends the
                            // routine, leaving out any items still to come.
                            message(failed);
                            return;
                        }
                        if (!platform::replaceFileWithCopy(source, target)) {
                            message(failed);
                            return;
                        }
                        message(QStringLiteral("导出成功！"));
                    }
            }
        }
        if (!found && wordMet)
            message(QStringLiteral("没有上传文件不能导出！"));
    } catch (...) {
        message(failed);
    }
}

// --- the credit-library page -------------------------------------------------------------------

QString TItemFiles::cxkPdf(const IXMLNode& content, const QString& bid) const
{
    // The lot's last post that has items decides, through its first item. If that is not a PDF the
    // result is empty; earlier posts are not tried instead.
    QString stored;
    for (const IXMLNode& post : lotPosts(content, bid, true)) {
        const std::vector<IXMLNode> answers = xmlbind::items(post, "XXNRS", "XXNR");
        if (!answers.empty())
            stored = childText(answers.front(), "NRZ");
    }
    if (lowerSuffix(stored) != QLatin1String("pdf"))
        return {};
    return existing(stored);
}

// Writes the path into the lot's record, creating the post or the item if needed. It changes the
// XML alone: it copies no file, deletes no replaced one and calls no hook, so those steps belong
// to the caller.
void TItemFiles::recordCxkPdf(const IXMLNode& content, const QString& bid, const QString& relPath)
{
    auto addItem = [&](const IXMLNode& post) {
        const IXMLNode x = post->childNode(QStringLiteral("XXNRS"))->addChild(QStringLiteral("XXNR"));
        x->setString(ItemForm::TextChild, "NRLB", QStringLiteral("19"));
        x->setString(ItemForm::TextChild, "NRZ", relPath);
    };
    auto newPost = [&] {
        const IXMLNode post = content->childNode(QStringLiteral("POSTDATA"))->addChild(QStringLiteral("POST"));
        post->setString(ItemForm::TextChild, "ID", childText(content, "ID"));
        post->setString(ItemForm::TextChild, "BBH", bid);
        return post;
    };
    const std::vector<IXMLNode> posts = xmlbind::items(content, "POSTDATA", "POST");
    IXMLNode post;
    // The last post of the lot is used, in line with cxkPdf, which also lets later posts win.
    for (const IXMLNode& p : posts)
        if (childText(p, "BBH") == bid)
            post = p;
    if (!post)
        post = newPost();
    bool set = false;
    // Existing items are updated in place, so recording a second time does not add another one.
    // Items of other kinds in the post are left as they are.
    for (const IXMLNode& x : xmlbind::items(post, "XXNRS", "XXNR"))
        if (model::contentKind(x) == model::ContentKind::CreditMaterials) {
            x->setString(ItemForm::TextChild, "NRZ", relPath);
            set = true;
        }
    if (!set)
        addItem(post);
}

} // namespace content
