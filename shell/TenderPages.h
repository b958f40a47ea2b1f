#pragma once
// The tender information page (tab ts_xbzbxx) and the tender files page
// (tab tsZbwj): header bars, pages built from mb_zbxx.html and mb_zbwj.html,
// the copy of one file on a link click, the download-all copy and the menu
// "下载招标附件". The logic is TenderInfo's; the main window gives the pages
// its state through the host.

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

#include "model/XmlBinding.h"

class QPushButton;
class QWidget;
class TPageHeader;
class TProgramPage;
struct ScreenScale;

struct TenderPagesHost {
    std::function<xmlbind::IXMLNode()> project;    // gProjectDoc
    std::function<xmlbind::IXMLNode()> fileList;   // gFileList
    std::function<QString()> workDir;              // gWorkDir
    std::function<bool()> tenderOpen;              // gTenderOpen
    std::function<bool()> isLocked;
    std::function<void(bool)> setLocked;
    std::function<void(const QString&)> showWait;  // frmWait with a text
    std::function<void()> hideWait;
    std::function<void()> pumpMessages;
    std::function<void()> nextStep;                // actXmfbExecute
    const ScreenScale* scale = nullptr;            // the main window's screen scale
};

class TTenderPages : public QObject {
    Q_OBJECT
public:
    TTenderPages(QWidget* ts_xbzbxx, TProgramPage* zbxx_HtPanel, QWidget* tsZbwj, TProgramPage* zbwj_HtPanel,
                 TenderPagesHost host, QObject* parent = nullptr);

    TPageHeader* zbxx_pnl_2 = nullptr;       // title zbxx_bt_xmmc
    TPageHeader* zbwj_header = nullptr;
    QPushButton* zbwj_btn_xyb = nullptr;
    QPushButton* zbwj_btn_dlall = nullptr;

    void BuildTenderInfoPage();
    void BuildTenderFilesPage();
    void zbxx_pnl_2Resize();
    void zbwj_HtPanelUrlClick(const QVariantMap& attributes);
    void zbwj_btn_dlallClick();
    void zbwj_btn_xybClick();
    void actXZZBFJExecute();

    QString infoHtml() const { return m_infoHtml; }
    QString filesHtml() const { return m_filesHtml; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString workDir() const;

    TProgramPage* m_info = nullptr;
    TProgramPage* m_files = nullptr;
    TenderPagesHost m_host;
    QString m_infoHtml;
    QString m_filesHtml;
};
