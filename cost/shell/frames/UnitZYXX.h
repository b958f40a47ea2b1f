#pragma once
// The unit-project frame of the main window's sheet "单位信息": twelve
// pages of grids over TZyxxPages, the name box, the page buttons (only the
// Excel import and export ones shown) and the footers of the estimate and
// day-work grids.

#include "cost/shell/GlobalVariable.h"
#include "cost/shell/frames/UnitZYXXPages.h"

#include <QAbstractTableModel>
#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QVBoxLayout;

namespace cost {

class TFrameZY : public QWidget {
    Q_OBJECT
public:
    TFrameZY(std::function<TDM&()> dataModule, const TWorkbenchGlobals* globals, QWidget* parent = nullptr);

    TZyxxPages pages;
    QTabWidget* cxPageZYXX = nullptr;
    QWidget *ts_zy_xx = nullptr, *ts_zy_fbfx = nullptr, *ts_zy_djcs = nullptr, *ts_zy_zjcs = nullptr,
            *ts_zy_qtxm = nullptr, *ts_zy_zlje = nullptr, *ts_zy_clzg = nullptr, *ts_zy_zyzg = nullptr,
            *ts_zy_jrg = nullptr, *ts_zy_zcbfwf = nullptr, *ts_zy_rcjhz = nullptr, *ts_zy_jgcl = nullptr;
    QLineEdit* edt_xx_zymc = nullptr;
    // Whether the name box of the unit bound next takes typing (the main
    // window stores what is typed).
    bool namesEditable = false;
    // The grid views: one per page, and the detail views of pages 2 and 3.
    QList<QTableView*> views;
    QTableView *grid_fbfxhDBTableView1 = nullptr, *grid_fbfxmDBTableView1 = nullptr,
               *grid_djcshDBTableView1 = nullptr, *grid_djcsmDBTableView1 = nullptr;
    QLabel *zyzgFooter = nullptr, *jrgFooter = nullptr;
    TDayWorkRows* dayWorkRows = nullptr;
    QPushButton *btn_xx_dcxls = nullptr, *btn_fbfx_drXsl = nullptr, *btn_fbfx_dcXSL = nullptr,
                *btn_djcs_dr = nullptr, *btn_djcs_dc = nullptr, *btn_rcj_dr = nullptr, *btn_rcj_dc = nullptr;
    QList<QPushButton*> importButtons() const { return {btn_fbfx_drXsl, btn_djcs_dr, btn_rcj_dr}; }

    void SetZYXX(const QString& AXmid, const QString& AZyid);
    void showDWGCXX(const QString& AXmid, const QString& AZyid);
    void showFBFX(const QString& AXmid, const QString& AZyid) { pages.showFBFX(AXmid, AZyid); }
    void showDJCS(const QString& AXmid, const QString& AZyid) { pages.showDJCS(AXmid, AZyid); }
    void showZJCS(const QString& AXmid, const QString& AZyid) { pages.showZJCS(AXmid, AZyid); }
    void showQTXM(const QString& AXmid, const QString& AZyid) { pages.showQTXM(AXmid, AZyid); }
    void showZLJE(const QString& AXmid, const QString& AZyid) { pages.showZLJE(AXmid, AZyid); }
    void showCLZG(const QString& AXmid, const QString& AZyid) { pages.showCLZG(AXmid, AZyid); }
    void showZYZG(const QString& AXmid, const QString& AZyid) { pages.showZYZG(AXmid, AZyid); }
    void showJRG(const QString& AXmid, const QString& AZyid) { pages.showJRG(AXmid, AZyid); }
    void showFWF(const QString& AXmid, const QString& AZyid) { pages.showFWF(AXmid, AZyid); }
    void showRCJ(const QString& AXmid, const QString& AZyid) { pages.showRCJ(AXmid, AZyid); }
    void showJGCL(const QString& AXmid, const QString& AZyid) { pages.showJGCL(AXmid, AZyid); }
    // A new unit project's default rows, with the project's template code.
    void InsertDWGCXXHZMRX(const QString& AXmid, const QString& AZyid);
    void gnShowButton(int ABZ, bool AVisible);

    // The grids' summary handlers the main window forwards.
    void grid_jrgDBTableView1DataControllerSummaryAfterSummary(QObject* ASender);
    void grid_jrgDBTableView1TcxGridDBDataControllerTcxDataSummarySummaryGroups0SummaryItems1GetText(
        QObject* Sender, const QVariant& AValue, bool AIsFooter, QString& AText);
    void grid_zyzgDBTableView1TcxGridDBDataControllerTcxDataSummaryFooterSummaryItems0GetText(
        QObject* Sender, const QVariant& AValue, bool AIsFooter, QString& AText);

private:
    // The steps of the constructor.
    QWidget* buildPage(int p);
    QTableView* buildPageView(int p, QWidget* sheet);
    void buildDetailViews(int p, QWidget* sheet, QVBoxLayout* box, QTableView* view);
    void buildPageButtons(int p, const QString& name, QVBoxLayout* box, QTableView* view);
    void connectPages();
    QTableView* makeView(QWidget* page, TPageModel* model, bool indicator = false);
    void updateFooters();
    const TWorkbenchGlobals* m_globals;
};

} // namespace cost
