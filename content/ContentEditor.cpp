#include "content/ContentEditor.h"

#include "content/DirectoryTrees.h"
#include "content/formTbnr.h"
#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "platform/Prompter.h"

#include <QStackedWidget>

using xmlbind::childText;
using xmlbind::IXMLNode;

namespace {

// The answer's converted PDF that the proof page shows instead of the
// editor: the subpackage answer's final PDF, else its first item's PDF.
QString convertedPdf(const IXMLNode& directory, const QString& bid, const QString& workDir)
{
    static const QStringList kinds = {"3", "2", "20", "23"};
    const xmlbind::StoredPathRoot work(workDir);
    auto existing = [&](const QString& stored) {
        bool isFile = false;
        const QString file = stored.isEmpty() ? QString() : work.resolve(stored, &isFile);
        return isFile ? file : QString();
    };
    for (const IXMLNode& c : content::directoryContents(directory)) {
        if (!kinds.contains(childText(c, "NRLB")))
            continue;
        for (const IXMLNode& post : xmlbind::items(c, "POSTDATA", "POST")) {
            if (childText(post, "BBH") != bid)
                continue;
            QString file = existing(childText(post, "ZZHWJ"));
            if (file.isEmpty()) {
                const std::vector<IXMLNode> answers = xmlbind::items(post, "XXNRS", "XXNR");
                if (!answers.empty())
                    file = existing(childText(answers.front(), "ZHWJ"));
            }
            if (!file.isEmpty())
                return file;
        }
    }
    return {};
}

bool hasKind(const IXMLNode& directory, const char* kind)
{
    for (const IXMLNode& c : content::directoryContents(directory))
        if (childText(c, "NRLB") == QLatin1String(kind))
            return true;
    return false;
}

} // namespace

void TContentEditorStandIn::ShowContent(const QString& ABId, const IXMLNode& ixmldir)
{
    const std::vector<IXMLNode> contents = content::directoryContents(ixmldir);
    m_form->dirContent = contents.empty() ? nullptr : contents.front();
    QWidget* page = m_form->tp_form;
    if (!m_form->gReEditMode) {
        const QString pdf = convertedPdf(ixmldir, ABId, m_form->workDir());
        if (!pdf.isEmpty()) {
            m_form->loadProofPdf(pdf);
            page = m_form->tp_nrlb2;
        }
    }
    if (page == m_form->tp_form) {
        if (hasKind(ixmldir, "20"))
            page = m_form->tp_HtPanel;
        else if (hasKind(ixmldir, "19"))
            page = m_form->tp_cxk2;
    }
    m_form->FstPageIndex = m_form->pageIndex(page);
    m_form->postSelectContentPage(m_form->FstPageIndex);
}

bool TContentEditorStandIn::SaveWordExecuteEx(const QString&, const QString&)
{
    m_form->ContentChanged = false;
    return true;
}

bool TContentEditorStandIn::tbhwzxJY(const QString&, const QString&)
{
    // Nothing checks a directory yet: every one counts as missing input.
    return true;
}

void TContentEditorStandIn::tpForm_btn_backClick()
{
    for (QTreeWidget* tree : {m_form->tv1(), m_form->tv2()}) {
        if (!tree->isVisible())
            continue;
        m_form->gCurDirectoryId.clear();
        m_form->gCurPackageId.clear();
        m_form->pcContent()->setCurrentWidget(m_form->tp_ListHtml);
        m_form->crHtmlAllNode(tree->topLevelItem(0));
        return;
    }
}

void TContentEditorStandIn::tpform_bcpdfClick()
{
    notProvided();
}

void TContentEditorStandIn::ActComfirm()
{
    m_form->ContentChanged = true;
    try {
        SaveWordExecuteEx(m_form->gCurDirectoryId, m_form->gCurPackageId);
        m_form->host()->statusText(QStringLiteral("修改成功！"));
    } catch (...) {
        platform::Prompter::instance().message(QStringLiteral("修改失败，请检查录入内容！"), QStringLiteral("提示"));
    }
}

int TContentEditorStandIn::advGridButtonClickXZ(const QString&, const QString&)
{
    notProvided();
    return 1;
}

int TContentEditorStandIn::advGridButtonClickSC(const QString&, const QString&)
{
    notProvided();
    return 1;
}

void TContentEditorStandIn::advGridButtonClickCKSCWJ(const QString&, const QString&)
{
    notProvided();
}

void TContentEditorStandIn::advGridButtonClickCKZHWJ(const QString&, const QString&)
{
    notProvided();
}

void TContentEditorStandIn::showNrlb6(const IXMLNode&, const IXMLNode&) {}

void TContentEditorStandIn::notProvided()
{
    platform::Prompter::instance().message(QStringLiteral("此功能尚未提供。"), QStringLiteral("提示"));
}
