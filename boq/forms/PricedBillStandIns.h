#pragma once
// The page the bid-data frame hosts as it stands until its own work lands:
// the unit-project frame shows the keys it was given.

#include <QString>
#include <QVariant>
#include <QWidget>

class QLabel;

class TFrameZY : public QWidget {
    Q_OBJECT
public:
    explicit TFrameZY(QWidget* parent = nullptr);
    void SetZYXX(const QString& AXmid, const QString& AZyid);
    void showDWGCXX(const QString& AXmid, const QString& AZyid);
    // Summary texts of the day-work and specialty-estimate grids: left as
    // the grid made them until the unit-project pages compute their own.
    void grid_jrgDBTableView1TcxGridDBDataControllerTcxDataSummarySummaryGroups0SummaryItems1GetText(
        QObject* Sender, const QVariant& AValue, bool AIsFooter, QString& AText);
    void grid_zyzgDBTableView1TcxGridDBDataControllerTcxDataSummaryFooterSummaryItems0GetText(
        QObject* Sender, const QVariant& AValue, bool AIsFooter, QString& AText);
    QString currentPage;   // ts_zy_xx ("1.单位工程信息汇总")
    QString FXMID, FZYID;
    QString shownXmid, shownZyid;   // the keys of the last showDWGCXX
    QLabel* lblKeys = nullptr;
};
