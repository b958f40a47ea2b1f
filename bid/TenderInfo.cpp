/*
 * Turns an opened tender's project node and file manifest into page rows and window texts, and
 * copies the tender's files to places the user picks. Rows are assembled from line, cell and
 * labelCell and put into a template by PageFill. The file rows carry WJM attributes, which
 * copyOneFile reads back from the clicked element. All copying ends in copyOver. Questions and
 * messages go through Prompter, and downloadAll also drives a wait display through hooks that may
 * be left empty.
 */
#include "bid/TenderInfo.h"

#include "bid/PageFill.h"

#include "common/ClientHelpers.h"
#include "common/velCommon.h"
#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"

#include <QFile>
#include <QFileInfo>

#include <optional>
#include <stdexcept>

namespace TenderInfo {

using PageFill::htmlEscape;
using PageFill::line;
using platform::Prompter;

namespace {

QString text(const IXMLNode& node, const char* name)
{
    return xmlbind::childText(node, name);
}


// The inner text goes in as it stands, so callers escape tender texts first. The attributes must
// start with a space, since they follow "<td" directly.
QString cell(const QString& inner, const QString& attrs = {})
{
    return line(6, QStringLiteral("<td") + attrs + QLatin1Char('>') + inner + QStringLiteral("</td>"));
}

QString labelCell(const char* label)
{
    return cell(QString::fromUtf8(label), QStringLiteral(" class=\"table-tdbg\""));
}

// The name of a subpackage by its ID; empty for a blank or unknown ID.
QString lotName(const IXMLNode& project, const QString& bxh)
{
    if (bxh.trimmed().isEmpty() || !project)
        return {};
    // The first match wins. Trimming above only detects a blank ID; the comparison uses the
    // untrimmed text, so " 1" does not find "1".
    for (const IXMLNode& p : xmlbind::items(project, "PACKAGES", "PACKAGE"))
        if (text(p, "ID") == bxh)
            return text(p, "BMC");
    return {};
}

// Only the last extension is cut: "a.b.pdf" gives "a.b".
QString withoutExt(const QString& name)
{
    const QString ext = fileExt(name);
    return ext.isEmpty() ? name : name.left(name.size() - ext.size());
}

// The file-name part of a stored reference ("/" or "\" between folders).
QString storedFileName(const QString& wjm)
{
    // Without any separator both searches give -1, so the cut starts at 0 and the whole text is
    // the name.
    const qsizetype cut = std::max(wjm.lastIndexOf(QLatin1Char('/')), wjm.lastIndexOf(QLatin1Char('\\')));
    return wjm.mid(cut + 1);
}

// An empty folder would turn into "/", the root, so callers must return on an empty choice before
// coming here.
QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Calling an empty std::function throws, hence the test; a caller may leave hooks unset.
void call(const std::function<void()>& f)
{
    if (f)
        f();
}

} // namespace

QString tenderInfoRows(const IXMLNode& project)
{
    // One table row holds two label and value pairs, four cells in all. The values are element
    // names looked up in the project, not texts to show.
    auto row = [&](const char* l1, const char* v1, const char* l2, const char* v2) {
        return line(4, QStringLiteral("<tr>")) + labelCell(l1) + cell(htmlEscape(text(project, v1)))
               + labelCell(l2) + cell(htmlEscape(text(project, v2))) + line(4, QStringLiteral("</tr>"));
    };
    QString rows = row("招标/采购项目编号：", "ZBBH", "公告日期", "GGRQ")
                   + row("招标机构", "DLJGMC", "开标/开启时间", "KBSJ")
                   + row("联系人", "XMFZR", "联系电话", "LXDH");
    const QString kbdd = text(project, "KBDD");
    // The place has a row of its own only when filled in. Its value spans three columns, which
    // with the label makes the same four columns as the rows above.
    if (!kbdd.trimmed().isEmpty())
        rows += line(4, QStringLiteral("<tr>")) + labelCell("开标/开启地点：")
                + cell(htmlEscape(kbdd), QStringLiteral(" colspan=\"3\"")) + line(4, QStringLiteral("</tr>"));
    return rows;
}

bool buildTenderInfoPage(QString& html, const IXMLNode& project)
{
    const QString id = QStringLiteral("veljk_zbxx_tbody");
    // Checked first so that no rows are built for a template without the element. False can still
    // come from setInnerHtml, for instance when the element is never closed.
    if (!PageFill::hasElement(html, id))
        return false;
    return PageFill::setInnerHtml(html, id, tenderInfoRows(project));
}

// The manifest is walked twice, so tender documents come before attachments whatever their order
// in the list. Entries whose file does not exist get no row.
QString tenderFilesRows(const IXMLNode& project, const IXMLNode& fileList, const QString& workDir)
{
    const auto entries = manifestEntries(fileList, workDir);
    auto row = [](const QString& icon, const QString& name, const QString& anchor) {
        return line(4, QStringLiteral("<tr>"))
               + cell(QStringLiteral("<img src=\"") + icon + QStringLiteral("\" align=\"absmiddle\">&nbsp")
                      + htmlEscape(name))
               + cell(anchor) + line(4, QStringLiteral("</tr>"));
    };
    // Anything but .doc and .docx, in any case, gets the PDF icon, including a file without an
    // extension.
    auto isWord = [](const QString& file) {
        const QString ext = fileExt(file).toLower();
        return ext == QLatin1String(".doc") || ext == QLatin1String(".docx");
    };
    QString rows;
    for (const ManifestEntry& e : entries) {
        if (e.wjlb != kTenderDocument || !e.exists)
            continue;
        QString name = e.nrmc.trimmed();
        // The title falls back from the entry's own name to the project's name and then to a fixed
        // text, so the row and its NRMC attribute are never blank.
        if (name.isEmpty())
            name = text(project, "XMMC");
        if (name.trimmed().isEmpty())
            name = QStringLiteral("招标文件");
        const QString icon = isWord(e.file) ? QStringLiteral("img/zbwj_zbwj_word.png")
                                            : QStringLiteral("img/zbwj_zbwj_pdf.png");
        // WJM holds the stored reference and NRMC the shown title; copyOneFile gets both back from
        // the click, to find the source and to propose a file name. Escaping keeps a quote in
        // either from ending the attribute.
        rows += row(icon, name,
                    QStringLiteral("<a class=\"btn btn-manual\" href=\"###\" WJM=\"") + htmlEscape(e.wjm)
                        + QStringLiteral("\" NRMC=\"") + htmlEscape(name) + QStringLiteral("\">下载至本地</a>"));
    }
    for (const ManifestEntry& e : entries) {
        if (e.wjlb != kTenderAttachment || !e.exists)
            continue;
        QString name = e.nrmc.trimmed();
        if (name.isEmpty())
            name = QStringLiteral("招标附件");
        const QString icon = isWord(e.file) ? QStringLiteral("img/zbwj_zbfj_word.png")
                                            : QStringLiteral("img/zbwj_zbfj_pdf.png");
        rows += row(icon, name,
                    QStringLiteral("<a href=\"###\" WJM=\"") + htmlEscape(e.wjm)
                        + QStringLiteral("\">下载至本地</a>"));
    }
    return rows;
}

bool buildTenderFilesPage(QString& html, const IXMLNode& project, const IXMLNode& fileList,
                          const QString& workDir)
{
    const QString id = QStringLiteral("veljk_FJLB");
    if (!PageFill::hasElement(html, id))
        return false;
    return PageFill::setInnerHtml(html, id, tenderFilesRows(project, fileList, workDir));
}

OpenedTenderTexts openedTenderTexts(const IXMLNode& project, const QString& appTitle)
{
    OpenedTenderTexts t;
    t.xmmc = text(project, "XMMC");
    t.zbbh = text(project, "ZBBH");
    t.pane1 = QStringLiteral("招标项目编号:") + t.zbbh;
    t.pane2 = QStringLiteral("招标项目名称:") + t.xmmc;
    t.pane3 = QStringLiteral("供应商:") + text(project, "GYSMC");
    t.caption = appTitle + QStringLiteral("--") + t.xmmc;
    return t;
}

QString fileExt(const QString& name)
{
    // The result includes the dot. A dot counts only after the last separator: "a.b/c" gives
    // nothing, "a/b.tar.gz" gives ".gz". With neither present both are -1 and the result is empty.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype sep = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return dot > sep ? name.mid(dot) : QString();
}

QString proposedCopyName(const QString& sourceFile, const QString& nrmc)
{
    QString name = nrmc;
    const QString ext = fileExt(sourceFile);
    // The comparison is exact, including case. For a ".pdf" source, "plan.pdf" stays, "v1.2"
    // becomes "v1.2.pdf" and "plan.PDF" becomes "plan.PDF.pdf".
    if (fileExt(name) != ext)
        name += ext;
    return ClientHelpers::SanitizeFileName(name);
}

bool copyOver(const QString& source, const QString& target, QString* error)
{
    QString reason;
    if (platform::replaceFileWithCopy(source, target, &reason))
        return true;
    // When the source can be read, the failure is put down to the target and the message names it;
    // otherwise the reason reported by the copy is handed on. Callers that need no text pass no
    // pointer.
    if (error)
        *error = QFileInfo(source).isReadable() ? QStringLiteral("不能覆盖文件：") + target : reason;
    return false;
}

QString downloadAllName(int k, const QString& prefix, const QString& lotName, const QString& baseName,
                        const QString& sourceFile)
{
    using velCommon::TruncateAnsiBytes;
    // Lot name and base name are limited separately, then the joined name once more. The extension
    // is added after the last cut so that it is never shortened. With k 1, prefix "、zb_", lot "A"
    // and base "B", a PDF becomes "1、zb_A_B.pdf".
    const QString us = QStringLiteral("_");
    const QString whole = QString::number(k) + prefix + TruncateAnsiBytes(lotName, 200, us) + us
                          + TruncateAnsiBytes(baseName, 200, us);
    return ClientHelpers::SanitizeFileName(TruncateAnsiBytes(whole, 200, us) + fileExt(sourceFile));
}

void copyOneFile(const QVariantMap& attributes, const QString& workDir)
{
    Prompter& prompter = Prompter::instance();
    const QString wjm = PageFill::clickedAttribute(attributes, QStringLiteral("WJM")).value_or(QString());
    // A blank reference must not be resolved against the work folder; it leaves the source empty
    // and ends in the same message as a missing file.
    const QString source = wjm.trimmed().isEmpty() ? QString() : xmlbind::resolveStoredPath(workDir, wjm);
    if (source.isEmpty() || !QFileInfo(source).isFile()) {
        prompter.message(QStringLiteral("文件不存在！"), QStringLiteral("错误信息"), Prompter::Icon::Error);
        return;
    }
    const QString proposal =
        proposedCopyName(source, PageFill::clickedAttribute(attributes, QStringLiteral("NRMC")).value_or(QString()));
    const QString target = prompter.chooseSaveFile(QStringLiteral("保存"), proposal, QStringLiteral("所有文档 (*.*)"));
    // An empty target means the user cancelled, so nothing is reported.
    if (target.isEmpty())
        return;
    QString error;
    if (!copyOver(source, target, &error)) {
        prompter.message(error, QStringLiteral("错误"), Prompter::Icon::Error);
        return;
    }
    prompter.message(QStringLiteral("下载完成！"), QStringLiteral("提示"));
}

void downloadAll(const IXMLNode& project, const IXMLNode& fileList, const QString& workDir,
                 const WaitHooks& wait)
{
    Prompter& prompter = Prompter::instance();
    auto show = [&](const QString& t) {
        if (wait.show)
            wait.show(t);
    };
    const auto entries = manifestEntries(fileList, workDir);
    int count = 0;
    for (const ManifestEntry& e : entries)
        if ((e.wjlb == kTenderDocument || e.wjlb == kTenderAttachment)
            && (e.exists || !e.xzdz.trimmed().isEmpty()))
            ++count;
    // Returns before the folder dialog and before the wait display is shown.
    if (count == 0)
        return;
    QString folder = prompter.chooseFolder(QStringLiteral("选择保存的文件夹"), QString());
    if (folder.isEmpty())
        return;
    folder = withSlash(folder);
    show(QStringLiteral("正在连接文件..."));
    int running = 0;
    try {
        struct Pass { int kind; const char* defaultName; const char* prefix; };
        // Documents go first, then attachments. k restarts in each pass and leads the file name,
        // while running counts on through both. The second document and the first attachment are
        // thus 2 and 1 by name, but 2 and 3 in the progress text.
        for (const Pass pass : {Pass{kTenderDocument, "招标文件", "、zb_"}, Pass{kTenderAttachment, "招标附件", "、fj_"}}) {
            int k = 0;
            for (const ManifestEntry& e : entries) {
                if (e.wjlb != pass.kind || !e.exists)
                    continue;
                ++k;
                ++running;
                show(QStringLiteral("正在下载文件：") + QString::number(running) + QLatin1Char('/')
                     + QString::number(count));
                call(wait.pump);
                QString base = e.nrmc.trimmed();
                if (base.isEmpty())
                    base = QString::fromUtf8(pass.defaultName);
                const QString name = downloadAllName(k, QString::fromUtf8(pass.prefix), lotName(project, e.bxh),
                                                     withoutExt(base), e.file);
                const QString target = folder + name;
                if (QFileInfo::exists(target)) {
                    // The wait display is hidden before the question is asked. After a refusal it
                    // stays hidden until the next file's progress text shows it again.
                    call(wait.hide);
                    if (!prompter.ask(QStringLiteral("文件") + folder + name + QStringLiteral("已经存在，要覆盖吗？"),
                                      QStringLiteral("询问")))
                        continue;
                    // A failed overwrite ends the whole download, not just this file. The wait
                    // display is already hidden here, so returning directly leaves nothing on
                    // screen; files copied earlier stay.
                    if (!copyOver(e.file, target)) {
                        prompter.message(QStringLiteral("下载模板文件失败！"), QStringLiteral("错误"),
                                         Prompter::Icon::Error);
                        return;
                    }
                    show(QStringLiteral("正在下载文件：") + QString::number(running) + QLatin1Char('/')
                         + QString::number(count));
                } else {
                    QString error;
                    // A failure on a new file leaves both loops through the exception. The handler
                    // hides the wait display and shows one general message, so the detailed text
                    // is not shown.
                    if (!copyOver(e.file, target, &error))
                        throw std::runtime_error(error.toStdString());
                }
            }
        }
        call(wait.hide);
        prompter.message(QStringLiteral("下载完成！"), QStringLiteral("提示"));
    } catch (const std::exception&) {
        call(wait.hide);
        prompter.message(QStringLiteral("下载招标文件失败！！"), QStringLiteral("错误"), Prompter::Icon::Error);
    }
}

void downloadAttachments(const IXMLNode& fileList, const QString& workDir)
{
    Prompter& prompter = Prompter::instance();
    std::vector<ManifestEntry> attachments;
    // Collected before any dialog, so a tender without usable attachments is reported before the
    // user has to choose a folder.
    for (const ManifestEntry& e : manifestEntries(fileList, workDir))
        if (e.wjlb == kTenderAttachment && e.exists)
            attachments.push_back(e);
    if (attachments.empty()) {
        prompter.message(QStringLiteral("文件中缺少招标附件文件,无法下载"), QStringLiteral("错误"),
                         Prompter::Icon::Error);
        return;
    }
    QString folder = prompter.chooseFolder(QStringLiteral("选择文件夹"), QString());
    if (folder.isEmpty())
        return;
    folder = withSlash(folder);
    for (const ManifestEntry& e : attachments) {
        QString name = storedFileName(e.wjm);
        // The extension comes from the stored name, which is read before being replaced: "x/7.doc"
        // with the title "Form" gives "Form.doc".
        if (!e.nrmc.isEmpty())
            name = e.nrmc + fileExt(name);
        // The name comes from the tender: it may not lead out of the chosen folder.
        name = ClientHelpers::SanitizeFileName(name);
        const QString target = folder + name;
        // This also catches two attachments with the same name: once the first is copied, the
        // second finds it and asks. A refusal skips only this file.
        if (QFileInfo::exists(target)
            && !prompter.ask(QStringLiteral("该目录中存在名称为：") + name + QStringLiteral("的文件,您确定要覆盖吗？"),
                             QStringLiteral("提示")))
            continue;
        QString error;
        // Unlike downloadAll, a failure is reported with its reason and the loop goes on to the
        // next attachment. There is no closing message when all are done.
        if (!copyOver(e.file, target, &error))
            prompter.message(error, QStringLiteral("错误"), Prompter::Icon::Error);
    }
}

} // namespace TenderInfo
