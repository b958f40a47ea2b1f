#pragma once
// Copies the Word template of every type-6 content, for every node of the
// full tree, into one folder the user picks, named so that they sort in
// tree order. An existing copy is replaced only after the user agrees, and
// only by a finished copy renamed over it.

#include "model/XmlBinding.h"

#include <QString>
#include <QTreeWidget>

#include <functional>

namespace content {

struct DownAllTemplatesUi {
    std::function<QString(const QString& caption)> chooseFolder;   // empty: cancelled
    std::function<void(const QString& text)> showWait;
    std::function<void()> hideWait;
    // The overwrite prompt: true for 确定; noMorePrompt takes "不再提示".
    std::function<bool(const QString& text, bool& noMorePrompt)> askOverwrite;
    std::function<void(const QString& text, const QString& caption)> message;
    std::function<void()> contentChanged;
    std::function<void()> refreshPage;   // tv1Change / tv2Change of the visible tree
};

// The folder the copies go to inside the chosen one.
QString templateTargetFolder(const QString& chosen, const xmlbind::IXMLNode& project);
// "<n>、<directory>_<subpackage>_<ext>", cut and cleaned for a file name.
QString templateTargetName(int counter, const QString& directoryName, const QString& packageName,
                           const QString& extension);

// asbDownAllClick's run; the number of files copied.
int DownloadAllTemplates(QTreeWidget* tv1, const xmlbind::IXMLNode& project, const QString& workDir,
                         const DownAllTemplatesUi& ui);

} // namespace content
