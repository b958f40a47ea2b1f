#pragma once
// The bid-data frame's unit-project page TFrameZY (the bid composer's
// edition): the name edit, the eleven pages of grids over boq/pricedbill's
// TBidZyxxPages with the buttons the table shows, the lower grids of pages 2
// and 3, the day-work groups with their footer and page 8's footer.

#include "boq/pricedbill/BidUnitPages.h"

#include <QList>
#include <QMap>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QVBoxLayout;

class TFrameZY : public QWidget {
    Q_OBJECT
public:
    explicit TFrameZY(boq::TBidZyxxPages::DataModule dm, QWidget* parent = nullptr);

    void SetZYXX(const QString& AXmid, const QString& AZyid);
    void showDWGCXX(const QString& AXmid, const QString& AZyid);

    // The day-work grid's group text and page 8's footer text, forwarded by
    // the host.
    void grid_jrgDBTableView1TcxGridDBDataControllerTcxDataSummarySummaryGroups0SummaryItems1GetText(
        QObject* Sender, const QVariant& AValue, bool AIsFooter, QString& AText);
    void grid_zyzgDBTableView1TcxGridDBDataControllerTcxDataSummaryFooterSummaryItems0GetText(
        QObject* Sender, const QVariant& AValue, bool AIsFooter, QString& AText);
    void grid_jrgDBTableView1DataControllerSummaryAfterSummary(QObject* ASender);

    boq::TBidZyxxPages pages;
    QLineEdit* edt_xx_zymc = nullptr;
    QLineEdit* edt_xx_sl = nullptr;    // hidden
    QTabWidget* cxPageZYXX = nullptr;
    QList<QWidget*> sheets;            // ts_zy_xx ... ts_zy_rcjhz
    QList<QTableView*> views;          // one per page, in page order
    QTableView* grid_fbfxhDBTableView1 = nullptr;
    QTableView* grid_djcshDBTableView1 = nullptr;
    QLabel* jrgFooter = nullptr;       // 合价 sum and the note under 备注
    QLabel* zyzgFooter = nullptr;
    QMap<QString, QPushButton*> buttons;   // by object name

    // The focused row of a page as a row of its grid (-1: none).
    int focusedRow(int page) const;
    void focusRow(int page, int row);

private:
    QWidget* buildPage(int page);
    void buildInfoFields(QWidget* sheet, QVBoxLayout* box);
    void buildPageButtons(int page, QWidget* sheet, QVBoxLayout* box);
    void buildSplitGrid(int page, QWidget* sheet, QVBoxLayout* box, QTableView* view, cost::TPageModel* grid);
    void updateFooters();
};
