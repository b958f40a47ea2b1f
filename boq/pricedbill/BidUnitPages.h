#pragma once
// The bid composer's unit-project pages without their widgets: the eleven
// grids over the unprefixed tables of the bid database ordered by XH, the
// binding to one unit project with its norm edition, the page loaders, the
// lower grids of pages 2 and 3 following the focused row, the edit rules of
// pages 1, 2, 3 and 9, the rate display, the amount write-back of page 1
// (in the transaction of the row's update), the day-work rules, the name
// edit's exit and the row commands of the shown buttons. Messages go through
// the prompter.

#include "cost/frames/PageModel.h"
#include "cost/frames/UnitRows.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace boq {

class TDM;

class TBidZyxxPages : public QObject {
    Q_OBJECT
public:
    enum Page { pgXX, pgFBFX, pgDJCS, pgZJCS, pgQTXM, pgZLJE, pgCLZG, pgZYZG, pgJRG, pgFWF, pgRCJ, kPageCount };
    using DataModule = std::function<TDM*()>;

    explicit TBidZyxxPages(DataModule dm, QObject* parent = nullptr);

    // The grids (their models), named after their queries.
    cost::TPageModel *grid_xx, *grid_fbfx, *grid_fbfxh, *grid_djcs, *grid_djcsh, *grid_zjcs, *grid_qtxm, *grid_zlje,
        *grid_clzg, *grid_zyzg, *grid_jrg, *grid_fwf, *grid_rcj;
    // Page 9 as shown: the day-work groups with their caption and sum rows.
    cost::TDayWorkRows* jrgRows = nullptr;
    cost::TPageModel* pageGrid(int page) const;
    static QStringList pageCaptions();
    static QStringList pageSheetNames();
    // The buttons a page shows: (object name, caption).
    static QVector<QPair<QString, QString>> pageButtons(int page);
    // Columns kept at the left of the banded grids (pages 2 and 3).
    static int fixedColumns(int page);
    // The input pattern of a cell editor ("" none): 类型 of page 2 "[1-2]".
    static QString inputMask(const cost::TPageModel* grid, int column);

    int FXMID = 0;
    int FZYID = 0;
    cost::TZyxx_DE FZyxx_DELB = cost::zdeNull;
    bool FBlobReadOnly = false;
    int FInitCell_ZGJ = 0;
    QString edt_xx_zymc;   // the read-only name edit
    QString edt_xx_sl;     // the hidden number of identical units

    bool SetZYXX(const QString& AXMID, const QString& AZYID);
    bool showDWGCXX(const QString& AXMID, const QString& AZYID);
    void showFBFX(const QString& AXMID, const QString& AZYID);
    void showDJCS(const QString& AXMID, const QString& AZYID);
    void showZJCS(const QString& AXMID, const QString& AZYID);
    void showQTXM(const QString& AXMID, const QString& AZYID);
    void showZLJE(const QString& AXMID, const QString& AZYID);
    void showCLZG(const QString& AXMID, const QString& AZYID);
    void showZYZG(const QString& AXMID, const QString& AZYID);
    void showJRG(const QString& AXMID, const QString& AZYID);
    void showFWF(const QString& AXMID, const QString& AZYID);
    void showRCJ(const QString& AXMID, const QString& AZYID);
    void cxPageZYXXChange(int page);

    void fbfxFocusedRecordChanged(int row);
    void djcsFocusedRecordChanged(int row);

    // The ZYXX column page 1's amount of a row with this BZ is written to
    // ("" for none).
    static QString writeBackColumn(const QString& bz);

    // Day work.
    QString jrgGroupCaption(const QVariant& fylb);
    double jrgFooterSum() const;
    QString jrgGroupText(const QVariant& minimumFylb) const;
    QString jrgFooterNote() const;
    // Page 8's footer: the plain sum of JE.
    double zyzgFooterSum() const;

    bool ChangeedZYMC(int AXMID, int AZYID, const QString& AZymc);
    void edt_xx_zymcExit(const QString& text);

    // The shown buttons' commands; each returns the row to focus.
    int addRow(int page, int focused);
    int insertRow(int page, int focused);
    int deleteRow(int page, int focused);
    int deleteAllRows(int page);
    void exportExcel(int page);

Q_SIGNALS:
    void pageReloaded(int page);

private:
    void makeGrids();
    void setDisplayRules();
    void setEditRules();
    void setPostRules();
    sqlite::Connection& db() const;
    TDM& dm() const;
    void reload(cost::TPageModel* grid, const QString& sql, const QVariantMap& params);
    void loadContents(bool bill, int row);
    void loadPage(int page, const QVariant& zyid);
    cost::TRowContext rowContext(int page);
    DataModule m_dm;
};

} // namespace boq
