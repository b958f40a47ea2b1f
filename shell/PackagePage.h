#pragma once
// The subpackage page (tab tsXmfb): its header bar with the three buttons,
// the page built from mb_xmfb.html into xmfb_HtPanel, and the page's clicks.
// The logic is PackageSelect's; the main window gives the page its state
// through the host.

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

#include "model/XmlBinding.h"

#include "bid/PackageSelect.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;
class TPageHeader;
class TProgramPage;
struct ScreenScale;

struct PackagePageHost {
    std::function<xmlbind::IXMLNode()> project;   // gProject
    std::function<bool()> singlePackage;          // gSinglePackage
    std::function<void(bool)> setSelectedPackage; // isSelectedPackage
    std::function<void()> setContentChanged;      // ContentChanged := true
    std::function<void()> updateProgress;
    std::function<void()> nextStep;               // actTbnrExecute
    std::function<bool()> showHint = nullptr;     // lbl_xmfbTsxx visible (two or more lots)
    const ScreenScale* scale = nullptr;           // the main window's screen scale
};

// updateProgress's second half: the counters, then the displays (any may be
// null): the status-bar progress RzProgressStatus1, the top bar's bt1_jdt and
// bt1_lab_jdtxx, the content workbench's RzProgressBar1.
void ShowProgress(const PackageSelect::Progress& progress, ContentCounters& counters,
                  QProgressBar* RzProgressStatus1, QProgressBar* bt1_jdt, QLabel* bt1_lab_jdtxx,
                  QProgressBar* RzProgressBar1);

class TPackagePage : public QObject {
    Q_OBJECT
public:
    // Puts the header bar above the panel in the tab's layout and listens to
    // the panel's clicks.
    TPackagePage(QWidget* tsXmfb, TProgramPage* xmfb_HtPanel, PackagePageHost host, QObject* parent = nullptr);

    TPageHeader* header = nullptr;
    QPushButton* xmfb_xyb = nullptr;
    QPushButton* xmfb_AllCancelled = nullptr;
    QPushButton* xmfb_AllSelect = nullptr;
    QLabel* lbl_xmfbTsxx = nullptr;   // the multi-lot hint under the header

    void BuildPackagePage();
    void xmfb_HtPanelElementClick(const QVariantMap& attributes);
    void xmfb_AllSelectClick();
    void xmfb_AllCancelledClick();
    void xmfb_xybClick();

    // The page text last shown (empty when the template was missing).
    QString pageHtml() const { return m_html; }

private:
    void runOnPage(const QString& script);

    TProgramPage* m_panel = nullptr;
    PackagePageHost m_host;
    QString m_html;
};
