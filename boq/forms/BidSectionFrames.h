#pragma once
// The bid-data frame's section page TFrameBD (the section tree 3.标段信息
// and the project summary 4.项目费用汇总) and single-project page TFrameXM
// (单项工程信息 and 单项工程费用汇总): widgets over boq/pricedbill's pages.

#include "boq/pricedbill/BidSectionPages.h"
#include "common/forms/UnitJYJG.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

class TFrameBD : public QWidget {
    Q_OBJECT
public:
    explicit TFrameBD(boq::TBdxxPages::DataModule dm, QWidget* parent = nullptr);

    // Fills the tree and brings 3.标段信息 to the front.
    void SetBDXX();
    void showXMFYHZ();

    boq::TBdxxPages pages;
    QTabWidget* cxPageControl1 = nullptr;
    QWidget* ts_bd_bdxx = nullptr;
    QWidget* ts_bd_fyhz = nullptr;
    QTreeWidget* cxTreeList1 = nullptr;
    QTableView* grd_hz = nullptr;
    QLabel* grd_hzFooter = nullptr;
    // The value cell of a bid row (0 项目总价 ... 3 投标人证书号).
    QTreeWidgetItem* bidItem(int position) const;
    QTreeWidgetItem* tenderItem(int position) const;

private:
    void fillTree();
    void cxTreeList1Edited(QTreeWidgetItem* item, int column);
    bool m_filling = false;
};

class TFrameXM : public QWidget {
    Q_OBJECT
public:
    explicit TFrameXM(boq::TBdxxPages::DataModule dm, QWidget* parent = nullptr);

    // Shows the project and brings 单项工程信息 to the front.
    void SetXMXX(const QString& AXmid);
    void ShowDxgcfhz();

    boq::TXmxxPages pages;
    QTabWidget* cxPageControl1 = nullptr;
    QWidget* ts_xm_xx = nullptr;
    QWidget* ts_xm_hz = nullptr;
    QLineEdit* edtXMMC = nullptr;
    QLineEdit* edtXMZJ = nullptr;
    QLineEdit* edtXMMC2 = nullptr;
    QTableView* grid_xm_fyhz = nullptr;

private:
    void showEdits();
};

// The bid composer's check-result view: its columns, sheet titles 1 to 14,
// rows 20 pixels high, no panels.
TJyjgEdition bidComposerJyjgEdition();
