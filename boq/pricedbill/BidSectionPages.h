#pragma once
// The bid composer's section and single-project pages without their
// widgets: the section tree's rows (the tender's values read only, the
// bid's four written one column at a time through bound parameters, the
// project total only as a number), the project summary over GCXMBJHZB with
// its four footer sums, and the single project's name, total and fee
// summary over DXGCBJHZB. Messages go through the prompter.

#include "cost/frames/PageModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace sqlite { class Connection; }

namespace boq {

class TDM;

struct TBdxxRow {
    QString label;
    QString field;   // BDXX column
};

class TBdxxPages : public QObject {
    Q_OBJECT
public:
    // The data module as the host holds it (nullptr: none yet).
    using DataModule = std::function<TDM*()>;
    explicit TBdxxPages(DataModule dm, QObject* parent = nullptr);

    static const QString kTenderNode;   // "***招标信息***"
    static const QString kBidNode;      // "***投标信息***"
    static const QVector<TBdxxRow>& tenderRows();
    static const QVector<TBdxxRow>& bidRows();

    // The value column as filled (empty texts when BDXX has not one row).
    QStringList tenderValues;
    QStringList bidValues;
    QString lastTotal;   // the last accepted project total
    int FNodeIndex = -1;

    // Reads the single BDXX row; false after its message.
    bool SetBDXX();
    // Whether an edit may start: only the value column (1) of a row under
    // the bid node. Remembers the row in FNodeIndex.
    bool cxTreeList1Editing(bool underBidNode, int position, int column);
    // The edit of the remembered row ended with text; returns the text the
    // cell shows afterwards (the last total for a refused project total).
    QString cxTreeList1Edited(const QString& text);
    // A project total as the program reads numbers ("." as the point).
    static bool isNumber(const QString& text);

    // 4.项目费用汇总.
    cost::TPageModel* grd_hz = nullptr;
    void showXMFYHZ();
    // Footer sums of 金额, 暂估价, 不含税安全文明措施费, 规费.
    QVector<double> summaryFooter() const;

    // The page control's change: 0 "3.标段信息", 1 "4.项目费用汇总".
    void cxPageControl1Change(int page);

private:
    sqlite::Connection& db() const;
    DataModule m_dm;
};

class TXmxxPages : public QObject {
    Q_OBJECT
public:
    explicit TXmxxPages(TBdxxPages::DataModule dm, QObject* parent = nullptr);

    int FXMID = 0;
    QString edtXMMC;    // both name edits
    QString edtXMZJ;

    // Shows one single project; false after its message (edits kept).
    bool SetXMXX(const QString& AXmid);
    // 单项工程费用汇总 of FXMID, ordered by lb then xmid.
    cost::TPageModel* grid_xm_fyhz = nullptr;
    void ShowDxgcfhz();
    // 0 "单项工程信息", 1 "单项工程费用汇总".
    void cxPageControl1Change(int page);

private:
    sqlite::Connection& db() const;
    TBdxxPages::DataModule m_dm;
};

} // namespace boq
