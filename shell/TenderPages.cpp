/*
 * Fills the two tender pages and runs their buttons and links. The constructor builds the header
 * bars and connects the signals; the Build methods take a template, let TenderInfo fill it, show
 * the result and keep it for infoHtml() and filesHtml(). State is asked of the host's functions at
 * the time of use, so a page built after another tender was opened shows that tender. A function
 * the host leaves empty counts as no data or nothing to do.
 */
#include "shell/TenderPages.h"

#include "shell/PageHeader.h"
#include "bid/forms/ProgramPage.h"
#include "bid/TenderInfo.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>

namespace {

// A tab whose layout is missing or no QBoxLayout gets no insertion; the header then stays a plain
// child of the tab.
void putAbove(QWidget* tab, QWidget* header)
{
    if (auto* box = qobject_cast<QBoxLayout*>(tab->layout()))
        box->insertWidget(0, header);
}

} // namespace

TTenderPages::TTenderPages(QWidget* ts_xbzbxx, TProgramPage* zbxx_HtPanel, QWidget* tsZbwj,
                           TProgramPage* zbwj_HtPanel, TenderPagesHost host, QObject* parent)
    : QObject(parent), m_info(zbxx_HtPanel), m_files(zbwj_HtPanel), m_host(std::move(host))
{
    zbxx_pnl_2 = new TPageHeader(QStringLiteral("zbxx"), QString(), m_host.scale, ts_xbzbxx);
    zbxx_pnl_2->setObjectName(QStringLiteral("zbxx_pnl_2"));
    zbxx_pnl_2->title()->setObjectName(QStringLiteral("zbxx_bt_xmmc"));
    zbxx_pnl_2->setTitleLimited(true);
    zbxx_pnl_2->installEventFilter(this);
    putAbove(ts_xbzbxx, zbxx_pnl_2);

    zbwj_header = new TPageHeader(QStringLiteral("zbwj"), QStringLiteral("招标文件/招标附件列表"), m_host.scale, tsZbwj);
    zbwj_btn_xyb = zbwj_header->addButton(QStringLiteral("zbwj_btn_xyb"), QStringLiteral("下一步"));
    zbwj_btn_dlall = zbwj_header->addButton(QStringLiteral("zbwj_btn_dlall"), QStringLiteral("全部下载"));
    putAbove(tsZbwj, zbwj_header);
    connect(zbwj_btn_xyb, &QPushButton::clicked, this, &TTenderPages::zbwj_btn_xybClick);
    connect(zbwj_btn_dlall, &QPushButton::clicked, this, &TTenderPages::zbwj_btn_dlallClick);
    connect(m_files->bridge(), &TPageBridge::linkActivated, this,
            [this](const QString&, const QVariantMap& attributes) {
                // Attribute names are compared with their case, so both spellings are accepted;
                // links with neither are left alone here.
                if (attributes.contains(QStringLiteral("wjm")) || attributes.contains(QStringLiteral("WJM")))
                    zbwj_HtPanelUrlClick(attributes);
            });
}

QString TTenderPages::workDir() const
{
    return m_host.workDir ? m_host.workDir() : QString();
}

// Writes the project name again on a resize once a tender is open. relayout() comes after setText
// so that it works on the new text.
void TTenderPages::zbxx_pnl_2Resize()
{
    if (!(m_host.tenderOpen && m_host.tenderOpen()))
        return;
    const xmlbind::IXMLNode project = m_host.project ? m_host.project() : nullptr;
    zbxx_pnl_2->title()->setText(project ? project->findChildText(QStringLiteral("XMMC")).value_or(QString())
                                         : QString());
    zbxx_pnl_2->relayout();
}

bool TTenderPages::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == zbxx_pnl_2 && event->type() == QEvent::Resize)
        zbxx_pnl_2Resize();
    return QObject::eventFilter(watched, event);
}

void TTenderPages::BuildTenderInfoPage()
{
    // Emptied first, so that a missing template or an early exception does not leave the previous
    // tender's page in infoHtml().
    m_infoHtml.clear();
    try {
        const xmlbind::IXMLNode project = m_host.project ? m_host.project() : nullptr;
        zbxx_pnl_2->title()->setText(project ? project->findChildText(QStringLiteral("XMMC")).value_or(QString())
                                             : QString());
        zbxx_pnl_2->relayout();
        QString html = m_info->templateText(QStringLiteral("mb_zbxx.html"));
        if (html.isEmpty())
            return;
        // html is changed in place. On false the page shows the bare template, while m_infoHtml
        // keeps the text as far as it was filled.
        if (!TenderInfo::buildTenderInfoPage(html, project)) {
            m_infoHtml = html;
            m_info->loadTemplate(QStringLiteral("mb_zbxx.html"));
            return;
        }
        m_infoHtml = html;
        m_info->showHtml(html);
    } catch (const std::exception&) {
        // The page shows what was built so far.
    }
}

// Exceptions go on to the caller here, unlike in BuildTenderInfoPage, which ends quietly on them.
void TTenderPages::BuildTenderFilesPage()
{
    m_filesHtml.clear();
    zbwj_header->relayout();
    QString html = m_files->templateText(QStringLiteral("mb_zbwj.html"));
    if (html.isEmpty())
        return;
    const xmlbind::IXMLNode project = m_host.project ? m_host.project() : nullptr;
    const xmlbind::IXMLNode files = m_host.fileList ? m_host.fileList() : nullptr;
    if (!TenderInfo::buildTenderFilesPage(html, project, files, workDir())) {
        m_filesHtml = html;
        m_files->loadTemplate(QStringLiteral("mb_zbwj.html"));
        return;
    }
    m_filesHtml = html;
    m_files->showHtml(html);
}

void TTenderPages::zbwj_HtPanelUrlClick(const QVariantMap& attributes)
{
    // Queued events are handled before the copy, which runs in this call, and again after it.
    if (m_host.pumpMessages)
        m_host.pumpMessages();
    TenderInfo::copyOneFile(attributes, workDir());
    if (m_host.pumpMessages)
        m_host.pumpMessages();
}

void TTenderPages::zbwj_btn_dlallClick()
{
    // The download is given the message pump, so a second click can arrive while the first is
    // still copying; the lock makes that click return at once.
    if (m_host.isLocked && m_host.isLocked())
        return;
    if (m_host.setLocked)
        m_host.setLocked(true);
    // The lock is released on every path.
    struct Unlock {
        const TenderPagesHost& host;
        ~Unlock() { if (host.setLocked) host.setLocked(false); }
    } unlock{m_host};
    TenderInfo::WaitHooks wait{m_host.showWait, m_host.hideWait, m_host.pumpMessages};
    TenderInfo::downloadAll(m_host.project ? m_host.project() : nullptr,
                            m_host.fileList ? m_host.fileList() : nullptr, workDir(), wait);
}

void TTenderPages::zbwj_btn_xybClick()
{
    if (m_host.nextStep)
        m_host.nextStep();
}

void TTenderPages::actXZZBFJExecute()
{
    TenderInfo::downloadAttachments(m_host.fileList ? m_host.fileList() : nullptr, workDir());
}
