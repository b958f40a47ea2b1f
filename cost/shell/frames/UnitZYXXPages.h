#pragma once
// The unit-project editor without its widgets: the twelve pages' grids as
// table models over the working project database, the binding to one unit
// project, the page loaders, the detail grids that follow the focused bill
// or measure item, the editing rules, the day-work groups, the write-back of
// the specialty-estimate total, the Excel import and export of the pages and
// the row commands (whose buttons stay hidden). Messages go through the
// prompter.

#include "cost/frames/ExcelImport.h"
#include "cost/frames/PageModel.h"
#include "cost/frames/UnitRows.h"

#include <QObject>
#include <QString>

#include <functional>

namespace cost {

class TDM;


class TZyxxPages : public QObject {
    Q_OBJECT
public:
    enum Page { pgXX, pgFBFX, pgDJCS, pgZJCS, pgQTXM, pgZLJE, pgCLZG, pgZYZG, pgJRG, pgFWF, pgRCJ, pgJGCL, kPageCount };

    explicit TZyxxPages(std::function<TDM&()> dataModule, QObject* parent = nullptr);

    // The grids (their models), named after their queries.
    TPageModel *grid_xx, *grid_fbfx, *grid_fbfxh, *grid_fbfxm, *grid_djcs, *grid_djcsh, *grid_djcsm, *grid_zjcs,
        *grid_qtxm, *grid_zlje, *grid_clzg, *grid_zyzg, *grid_jrg, *grid_fwf, *grid_rcj, *grid_jgcl;
    TPageModel* pageGrid(int page) const;
    // Page captions in order ("1.单位工程信息汇总" ...).
    static QStringList pageCaptions();
    static QStringList pageSheetNames();

    int FXMID = 0;
    int FZYID = 0;
    int FInitCell_ZGJ = 0;
    bool FBlobReadOnly = false;
    TZyxx_DE FZyxx_DELB = zdeNull;
    QString zymc;  // the name box's text

    // Binding; false (binding kept) after its message.
    bool SetZYXX(const QString& AXMID, const QString& AZYID);
    void showDWGCXX(const QString& AXMID, const QString& AZYID);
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
    void showJGCL(const QString& AXMID, const QString& AZYID);
    // The page change: the new page's loader with the bound ids.
    void cxPageZYXXChange(int page);

    // A new unit project's default rows; false after the message.
    bool InsertDWGCXXHZMRX(const QString& AXmid, const QString& AZyid, const QString& templateCode);

    // The focused bill (measure) item fills the detail grids, any other row
    // empties them.
    void fbfxFocusedRecordChanged(int row);
    void djcsFocusedRecordChanged(int row);
    // Names and features: line feeds and carriage returns shown as spaces.
    static QString nameDisplayText(const QString& text);
    // A row's lock flag: its BJBZ read with default 0 is above 0.
    static bool rowLocked(const TPageModel& grid, int row);
    // The measure grid's editing request: refused (true) for columns 0, 1,
    // 4, 5 of a locked row; sets FBlobReadOnly for its names there.
    bool djcsEditingRefused(int row, int column);

    // Day work: the caption of a group, the sums of the footer and of a group.
    QString jrgGroupCaption(const QVariant& fylb);
    double jrgFooterSum() const;
    double jrgGroupSum(int fylb) const;
    // The specialty estimates: the footer's sum, and its text request (the
    // total written back after an edit of the amount column).
    double zyzgFooterSum() const;
    void zyzgFooterGetText(QString& text);
    void writeZyzgTotal(double total);

    // The page buttons.
    void importExcel(int page);                 // asks the file
    void importExcelFile(int page, const QString& fileName);
    void exportExcel(int page);
    // The dialog of the Excel import, shown modally: (kind, unit, file, grid).
    std::function<void(TDRType, int, const QString&, TPageModel*)> showExcelImport;
    // A page grid's columns as the import takes its fields (the bill and
    // measure grids are banded).
    TImportGrid importGrid(const TPageModel* grid) const;
    // Grid views are locked against repainting while the dialog is open.
    std::function<void(int page, bool locked)> lockView;

    // Hidden row commands. Each returns the row to focus (-1: none) and runs
    // in one transaction.
    int addRow(int page, int focused);
    int insertRow(int page, int focused);
    int deleteRow(int page, int focused);
    int deleteAllRows(int page);
    // Content rows of the focused bill or measure item.
    int addContentRow(int page, int parentRow, int focused, bool insert);
    int deleteContentRow(int page, int parentRow, int focused);
    int deleteAllContentRows(int page, int parentRow);

Q_SIGNALS:
    // A page's rows were read again; the widget keeps its focus in step.
    void pageReloaded(int page);

private:
    TDM& dm() const { return m_dataModule(); }
    void reload(TPageModel* grid, const QString& sql, const QVariantMap& params);
    void loadDetails(bool bill, int row);
    void fillLookups(int page);
    void reopenUnprefixed(int page);
    QString unprefixedSelect(int page) const;
    TRowContext rowContext(int page);

    std::function<TDM&()> m_dataModule;
};

} // namespace cost
