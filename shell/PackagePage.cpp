/*
 * Shows the page on which the user picks the lots to respond to, and writes the picks into the
 * project. BuildPackagePage fills the template from the project and loads it into the panel;
 * clicks in the page come back over the panel's bridge, while the header's buttons choose or clear
 * the lots and then run a script to bring the page in line. The tender's state is reached through
 * the host's callbacks, each tested before use, and the project is asked for anew at every call. A
 * change goes into the project first, and the host is told after it.
 */
#include "shell/PackagePage.h"

#include "bid/PackageSelect.h"
#include "model/BIDDATARules.h"
#include "shell/PageHeader.h"
#include "bid/forms/ProgramPage.h"

#include <QBoxLayout>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

const char kTemplate[] = "mb_xmfb.html";

} // namespace

// The counters keep the true numbers and only the bars are capped: 42 done of 40 stores 42 and
// fills the bars at 40.
void ShowProgress(const PackageSelect::Progress& progress, ContentCounters& counters,
                  QProgressBar* RzProgressStatus1, QProgressBar* bt1_jdt, QLabel* bt1_lab_jdtxx,
                  QProgressBar* RzProgressBar1)
{
    counters.ContentTotal = progress.total;
    counters.ContentDone = progress.done;
    // A bar cannot show more than full; the label still says above 100%.
    for (QProgressBar* bar : {RzProgressStatus1, bt1_jdt, RzProgressBar1}) {
        // Each bar, like the label, may be null and is then skipped.
        if (!bar)
            continue;
        // The range goes first because a bar ignores a value outside its present range. A total of
        // 0 gives the range 0 to 0, which Qt draws as a busy bar.
        bar->setRange(0, progress.total);
        bar->setValue(std::min(progress.done, progress.total));
    }
    if (bt1_lab_jdtxx)
        bt1_lab_jdtxx->setText(progress.label);
}

TPackagePage::TPackagePage(QWidget* tsXmfb, TProgramPage* xmfb_HtPanel, PackagePageHost host, QObject* parent)
    : QObject(parent), m_panel(xmfb_HtPanel), m_host(std::move(host))
{
    // The scale is read from m_host, because the host parameter has already been moved from.
    header = new TPageHeader(QStringLiteral("xmfb"), QStringLiteral("请选择需要响应的标段"), m_host.scale, tsXmfb);
    xmfb_xyb = header->addButton(QStringLiteral("xmfb_xyb"), QStringLiteral("下一步"));
    xmfb_AllCancelled = header->addButton(QStringLiteral("xmfb_AllCancelled"), QStringLiteral("全部取消"));
    xmfb_AllSelect = header->addButton(QStringLiteral("xmfb_AllSelect"), QStringLiteral("全部选择"));
    lbl_xmfbTsxx = new QLabel(QStringLiteral("如投标多个标段 请全部勾选统一制作。不要单独勾选分开制作。"), tsXmfb);
    lbl_xmfbTsxx->setObjectName(QStringLiteral("lbl_xmfbTsxx"));
    lbl_xmfbTsxx->setStyleSheet(QStringLiteral("QLabel { color: #d00000; padding: 6px 20px; }"));
    // One line under the header: the page below takes the height.
    lbl_xmfbTsxx->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Hidden until BuildPackagePage asks the host whether to show it.
    lbl_xmfbTsxx->hide();
    // The header takes place 0 and the hint place 1, above whatever the layout already holds.
    // Without a box layout both remain children of the tab that no layout places.
    if (auto* box = qobject_cast<QBoxLayout*>(tsXmfb->layout())) {
        box->insertWidget(0, header);
        box->insertWidget(1, lbl_xmfbTsxx);
    }
    connect(xmfb_xyb, &QPushButton::clicked, this, &TPackagePage::xmfb_xybClick);
    connect(xmfb_AllCancelled, &QPushButton::clicked, this, &TPackagePage::xmfb_AllCancelledClick);
    connect(xmfb_AllSelect, &QPushButton::clicked, this, &TPackagePage::xmfb_AllSelectClick);
    connect(m_panel->bridge(), &TPageBridge::linkActivated, this,
            [this](const QString&, const QVariantMap& attributes) { xmfb_HtPanelElementClick(attributes); });
}

void TPackagePage::BuildPackagePage()
{
    // A host without this callback counts as having several packages, so the buttons stay visible.
    const bool single = m_host.singlePackage && m_host.singlePackage();
    header->setButtonsVisible(!single);
    header->relayout();
    lbl_xmfbTsxx->setVisible(m_host.showHint && m_host.showHint());
    QString html = m_panel->templateText(QString::fromLatin1(kTemplate));
    // Cleared before the template is checked, so an empty template leaves no text of an earlier
    // page in m_html; the panel itself is not reloaded then.
    m_html.clear();
    if (html.isEmpty())
        return;
    const xmlbind::IXMLNode project = m_host.project ? m_host.project() : nullptr;
    // Fills html in place, so the text kept and shown below is the finished page.
    if (!PackageSelect::buildPackagePage(html, project, single)) {
        // Without its rows element the template is shown as it is.
        m_html = html;
        m_panel->loadTemplate(QString::fromLatin1(kTemplate));
        return;
    }
    m_html = html;
    m_panel->showHtml(html);
}

// Handles a click on an element of the page, known by its attributes. When elementClick returns
// false the click changed nothing that matters here, and the host is not told; otherwise selected
// carries the new state to it.
void TPackagePage::xmfb_HtPanelElementClick(const QVariantMap& attributes)
{
    const bool single = m_host.singlePackage && m_host.singlePackage();
    const xmlbind::IXMLNode project = m_host.project ? m_host.project() : nullptr;
    bool selected = false;
    if (!PackageSelect::elementClick(project, attributes, single, &selected))
        return;
    if (m_host.setSelectedPackage)
        m_host.setSelectedPackage(selected);
    if (m_host.setContentChanged)
        m_host.setContentChanged();
    if (m_host.updateProgress)
        m_host.updateProgress();
}

// Starts the script without waiting for it or reading a result, so callers have updated the
// project and the host before they come here.
void TPackagePage::runOnPage(const QString& script)
{
    // Errors of the page's own script are of no concern to the program.
    m_panel->page()->runJavaScript(QStringLiteral("try {") + script + QStringLiteral("} catch (e) {}"));
}

void TPackagePage::xmfb_AllSelectClick()
{
    const xmlbind::IXMLNode project = m_host.project ? m_host.project() : nullptr;
    // Without a project the page is left alone too, so its marks cannot run ahead of the data.
    if (!project)
        return;
    model::BIDDATA::setLotChosen(project, QString(), true);
    if (m_host.setSelectedPackage)
        m_host.setSelectedPackage(true);
    if (m_host.setContentChanged)
        m_host.setContentChanged();
    // Both the attribute and the property are set, as a browser keeps a box's initial mark apart
    // from its present one. The page's f_checkAll then runs if it exists; a page lacking it or the
    // ckall box is left without an error.
    runOnPage(QStringLiteral("var a = document.getElementById('ckall');"
                             "if (a) { a.setAttribute('checked', 'true'); a.checked = true; }"
                             "if (typeof f_checkAll === 'function') f_checkAll();"));
}

// The counterpart of xmfb_AllSelectClick, with the same order: project, host, then page.
void TPackagePage::xmfb_AllCancelledClick()
{
    const xmlbind::IXMLNode project = m_host.project ? m_host.project() : nullptr;
    if (!project)
        return;
    model::BIDDATA::setLotChosen(project, QString(), false);
    if (m_host.setSelectedPackage)
        m_host.setSelectedPackage(false);
    if (m_host.setContentChanged)
        m_host.setContentChanged();
    // Removing the attribute is needed because its mere presence means checked, whatever its
    // value.
    runOnPage(QStringLiteral("var a = document.getElementById('ckall');"
                             "if (a) { a.removeAttribute('checked'); a.checked = false; }"
                             "if (typeof f_checkAll === 'function') f_checkAll();"));
}

void TPackagePage::xmfb_xybClick()
{
    if (m_host.nextStep)
        m_host.nextStep();
}
