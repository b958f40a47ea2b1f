#pragma once
// The three editing frames of the main window's pages, standing in until
// the frames are built: each offers the calls the shell makes of it, keeps
// the page it selects, and records the calls so the shell's routines can be
// checked.

#include <QStringList>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace cost {

class TStandInFrame : public QWidget {
    Q_OBJECT
public:
    explicit TStandInFrame(const QString& name, QWidget* parent = nullptr);
    QStringList calls;     // "SetXMXX(3)", ... in order

protected:
    QWidget* addPage(QTabWidget* pages, const QString& name, const QString& caption);
    void record(const QString& call) { calls << call; }
};

class TFrameBD : public TStandInFrame {
    Q_OBJECT
public:
    explicit TFrameBD(QWidget* parent = nullptr);
    QTabWidget* cxPageControl1 = nullptr;
    QWidget* ts_bd_bdxx = nullptr;
    void SetBDXX_KV();
};

class TFrameXM : public TStandInFrame {
    Q_OBJECT
public:
    explicit TFrameXM(QWidget* parent = nullptr);
    QTabWidget* cxPageControl1 = nullptr;
    QWidget* ts_xm_xx = nullptr;
    QLineEdit* edtXMMC = nullptr;
    QLineEdit* edtXMMC2 = nullptr;
    void SetXMXX(const QString& AXmid);
};

class TFrameZY : public TStandInFrame {
    Q_OBJECT
public:
    explicit TFrameZY(QWidget* parent = nullptr);
    QTabWidget* cxPageZYXX = nullptr;
    QWidget *ts_zy_xx = nullptr, *ts_zy_fbfx = nullptr, *ts_zy_djcs = nullptr, *ts_zy_zjcs = nullptr,
            *ts_zy_qtxm = nullptr, *ts_zy_zlje = nullptr, *ts_zy_clzg = nullptr, *ts_zy_zyzg = nullptr,
            *ts_zy_jrg = nullptr, *ts_zy_zcbfwf = nullptr, *ts_zy_rcjhz = nullptr;
    QLineEdit* edt_xx_zymc = nullptr;
    // The three Excel-import buttons of the sheets.
    QList<QPushButton*> importButtons;

    void SetZYXX(const QString& AXmid, const QString& AZyid);
    void showDWGCXX(const QString& AXmid, const QString& AZyid);
    void showFBFX(const QString& AXmid, const QString& AZyid);
    void showDJCS(const QString& AXmid, const QString& AZyid);
    void showZJCS(const QString& AXmid, const QString& AZyid);
    void showQTXM(const QString& AXmid, const QString& AZyid);
    void showZLJE(const QString& AXmid, const QString& AZyid);
    void showCLZG(const QString& AXmid, const QString& AZyid);
    void showZYZG(const QString& AXmid, const QString& AZyid);
    void showJRG(const QString& AXmid, const QString& AZyid);
    void showFWF(const QString& AXmid, const QString& AZyid);
    void showRCJ(const QString& AXmid, const QString& AZyid);
    void InsertDWGCXXHZMRX(const QString& AXmid, const QString& AZyid);
    void gnShowButton(int ABZ, bool AVisible);

    // The grids' summary handlers the main window forwards.
    void grid_jrgDBTableView1DataControllerSummaryAfterSummary(QObject* ASender);
    void grid_jrgDBTableView1TcxGridDBDataControllerTcxDataSummarySummaryGroups0SummaryItems1GetText(
        QObject* Sender, const QVariant& AValue, bool AIsFooter, QString& AText);
    void grid_zyzgDBTableView1TcxGridDBDataControllerTcxDataSummaryFooterSummaryItems0GetText(
        QObject* Sender, const QVariant& AValue, bool AIsFooter, QString& AText);

private:
    void sheet(const char* name, const QString& AXmid, const QString& AZyid);
};

} // namespace cost
