#pragma once
// The section frame of the main window's sheet "标段信息": the HTML page
// 项目信息 (the tender edition: a form of labelled editors that write
// nothing back) and the three read-only review grids.

#include "cost/shell/GlobalVariable.h"
#include "cost/shell/frames/SectionPages.h"

#include <QWidget>

#include <functional>

class QGroupBox;
class QTabWidget;
class QTableView;
class TReadOnlyPageHost;

namespace cost {

class TDM;

class TFrameBD : public QWidget {
    Q_OBJECT
public:
    TFrameBD(std::function<TDM&()> dataModule, const TWorkbenchGlobals* globals, bool tenderEdition,
             QWidget* parent = nullptr);

    QTabWidget* cxPageControl1 = nullptr;
    QWidget *ts_bd_bdxx = nullptr, *ts_bd_xmfjxx = nullptr, *ts_bd_psqdcsb = nullptr, *ts_bd_psclsbb = nullptr;
    TReadOnlyPageHost* bdxx_HtPanel = nullptr;   // made when first shown; none in the tender edition
    QWidget* gcxx_lc_bdxx = nullptr;         // the tender edition's form
    TPageModel *qry_gcxx_fjxx, *qry_gcxx_psqdcsb, *qry_gcxx_psclsbb;
    QTableView *grd_fjDBTableView1 = nullptr, *grd_csbDBTableView1 = nullptr, *grd_sbbDBTableView1 = nullptr;

    void SetBDXX_KV();
    void showXMFJXX();
    void showPSQDCSB();
    void showPSCLSBB();
    void cxPageControl1Change(int page);

private:
    void showGrid(TPageModel* grid, TBdGridPage page);
    void buildTenderForm();
    std::function<TDM&()> m_dataModule;
    const TWorkbenchGlobals* m_globals;
    bool m_tender;
};

// One row of a tender-edition form: label, editor and the required mark.
QWidget* addlcItem_xx(const QString& Alabxx, const QString& Aedtxx, QGroupBox* AlcGroup, QWidget* AOwner, int Abtbz,
                      int Alx, const QString& Aqtxx);

} // namespace cost
