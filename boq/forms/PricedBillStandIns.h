#pragma once
// The pages and windows the bid-data frame hosts, as they stand until their
// own work lands: the section, single-project and unit-project frames show
// the keys they were given, and the report window records that it was asked
// for and says so.

#include <QString>
#include <QVariant>
#include <QWidget>

class QLabel;

class TFrameBD : public QWidget {
    Q_OBJECT
public:
    explicit TFrameBD(QWidget* parent = nullptr);
    void SetBDXX();
    QString currentPage;   // ts_bd_bdxx ("3.标段信息") after SetBDXX
    QLabel* lblKeys = nullptr;
};

class TFrameXM : public QWidget {
    Q_OBJECT
public:
    explicit TFrameXM(QWidget* parent = nullptr);
    void SetXMXX(const QString& AXmid);
    QString currentPage;   // ts_xm_xx ("单项工程信息")
    QString FXMID;
    QLabel* lblKeys = nullptr;
};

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
