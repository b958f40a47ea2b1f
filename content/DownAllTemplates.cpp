/*
 * Copies the Word documents of the tree's leaf nodes into a project folder below one the user
 * picks. Each leaf is resolved to its directory, whose documents are numbered, copied and marked
 * with SFXZ 1, with a question before an existing file is replaced. A failure with its own message
 * throws RunEnded to leave the nested loops, and other exceptions share one general message. In
 * both cases the files already copied stay and are counted.
 */
#include "content/DownAllTemplates.h"
#include "model/ContentKind.h"

#include "common/ClientHelpers.h"
#include "common/velCommon.h"
#include "content/DirectoryTrees.h"
#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "platform/FileReplace.h"

#include <QDir>
#include <QFileInfo>

namespace content {

using xmlbind::childText;
using xmlbind::IXMLNode;

namespace {

const char kTooLong[] = "下载失败，选择目录太长，请选择路径较短的位置！";

// Ends the run after its message has been shown.
struct RunEnded {};

} // namespace

QString templateTargetFolder(const QString& chosen, const IXMLNode& project)
{
    QString folder = chosen;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // An XMMC made only of spaces counts as missing, and the project's ID names the folder
    // instead.
    const QString name = childText(project, "XMMC").trimmed().isEmpty() ? childText(project, "ID")
                                                                         : childText(project, "XMMC");
    return folder + velCommon::TruncateAnsiBytes(ClientHelpers::SanitizeFileName(name), 40, QStringLiteral("_"));
}

QString templateTargetName(int counter, const QString& directoryName, const QString& packageName,
                           const QString& extension)
{
    // With counter 3, names A and B and extension ".docx", the joined text is "3、A_B_.docx" if the
    // helpers leave the parts unchanged. The extension brings its own dot.
    return ClientHelpers::SanitizeFileName(QString::number(counter) + QStringLiteral("、")
                                           + velCommon::TruncateAnsiBytes(directoryName, 20, QStringLiteral("_"))
                                           + QLatin1Char('_') + velCommon::TruncateAnsiBytes(packageName, 20, QStringLiteral("_"))
                                           + QLatin1Char('_') + extension);
}

int DownloadAllTemplates(QTreeWidget* tv1, const IXMLNode& project, const QString& workDir,
                         const DownAllTemplatesUi& ui)
{
    const QList<QTreeWidgetItem*> nodes = treeNodes(tv1);
    // A tree with just its root has nothing to copy, so the user isn't asked for a folder.
    if (nodes.size() <= 1)
        return 0;
    const QString chosen = ui.chooseFolder(QStringLiteral("请选择文件保存路径："));
    if (chosen.isEmpty())
        return 0;
    const QString target = templateTargetFolder(chosen, project);
    // Leaves room for the file names: at 210 characters, a slash and 44 more reach the limit of
    // 255 tested for each file.
    if (target.size() > 210) {
        ui.message(QString::fromUtf8(kTooLong), QStringLiteral("提示"));
        return 0;
    }

    int copied = 0;
    enum class Answer { None, Yes, No } answer = Answer::None;
    bool noMorePrompt = false;
    // The message is shown before the throw, so the RunEnded handler stays empty and no second
    // message appears.
    auto fail = [&](const QString& text) {
        ui.hideWait();
        ui.message(text, QStringLiteral("提示"));
        throw RunEnded{};
    };
    try {
        ui.showWait(QStringLiteral("正在下载文件，请稍候..."));
        if (!QDir().mkpath(target))
            throw std::runtime_error("folder not made");
        int counter = 0;
        for (QTreeWidgetItem* node : nodes) {
            // A directory with package nodes below it is reached through those leaves, so its
            // documents are not also copied for the directory node itself.
            if (node->childCount() > 0 || (!nodeDirectory(node) && !nodePackage(node)))
                continue;
            IXMLNode package, directory;
            if (!GetNodePackageAndDirectory(node, package, directory) || !directory)
                continue;
            for (const IXMLNode& c : directoryContents(directory)) {
                if (model::contentKind(c) != model::ContentKind::WordDocument)
                    continue;
                const QString source = xmlbind::resolveStoredPath(workDir, childText(c, "NR"));
                // One missing source ends the whole run, not just this file.
                if (source.isEmpty() || !QFileInfo(source).isFile())
                    fail(QStringLiteral("下载失败，文件不存在！"));
                // Counted before the overwrite question, so a declined file keeps its number: if 2
                // is declined, the next is still 3. An unchanged tree therefore gives the same
                // names on the next run.
                ++counter;
                const QString name = templateTargetName(counter, childText(directory, "ZLMC"),
                                                        childText(package, "BMC"),
                                                        QLatin1Char('.') + QFileInfo(source).suffix());
                const QString file = target + QLatin1Char('/') + name;
                if (file.size() > 255)
                    fail(QString::fromUtf8(kTooLong));
                if (QFileInfo::exists(file)) {
                    // Asks at each existing file until noMorePrompt is set; after that the last
                    // answer holds for the rest. A lasting No skips existing files only, and new
                    // names are still copied.
                    if (!noMorePrompt || answer == Answer::None) {
                        ui.hideWait();
                        const bool yes = ui.askOverwrite(QStringLiteral("文件") + file + QStringLiteral("已经存在，要覆盖吗？"),
                                                         noMorePrompt);
                        answer = yes ? Answer::Yes : Answer::No;
                        ui.showWait(QStringLiteral("正在下载文件，请稍候..."));
                    }
                    if (answer == Answer::No)
                        continue;
                    // The earlier file goes only when the copy has been made.
                    if (!platform::replaceFileWithCopy(source, file))
                        fail(QStringLiteral("下载模板文件失败！"));
                } else if (!platform::replaceFileWithCopy(source, file)) {
                    throw std::runtime_error("copy failed");
                }
                // Set only after the copy succeeded, so a declined file keeps its old SFXZ value.
                c->setString(xmlbind::ItemForm::TextChild, "SFXZ", QStringLiteral("1"));
                ++copied;
                if (ui.contentChanged)
                    ui.contentChanged();
            }
        }
        // contentChanged and refreshPage may be left empty; the other callbacks are called without
        // a test. An aborted run doesn't refresh the page.
        if (ui.refreshPage)
            ui.refreshPage();
        ui.hideWait();
        ui.message(QStringLiteral("下载模板文件完成！"), QStringLiteral("提示"));
    } catch (const RunEnded&) {
    } catch (...) {
        ui.hideWait();
        ui.message(QStringLiteral("下载模板文件失败！！"), QStringLiteral("错误"));
    }
    // The wait window has already been hidden on most ways here, so hideWait has to accept
    // repeated calls.
    ui.hideWait();
    return copied;
}

} // namespace content
