#pragma once
// The check-result view Tfrm_JYJG: the findings of the last check (the
// data module's query over JYJG) in a read-only grid grouped by section,
// single project, unit project and sheet. The caller sets the caption, the
// empty-grid text and the button panel before each display. The cost
// workbench shows it with its hint and buttons; the bid composer's edition
// names its own columns and has no panels.

#include "common/forms/JyjgModel.h"

#include <QDialog>
#include <QString>
#include <QTreeView>
#include <QVector>

#include <functional>

class QLabel;
class QPushButton;
class QStatusBar;

namespace sqlite { class Query; }

struct TJyjgEdition {
    QVector<TJyjgModel::Column> columns;
    bool panels = true;        // the top panel with the hint and the buttons
    int rowHeight = 0;         // 0: fitted to the text
    int kindLimit = 0;         // sheet titles up to this number (0: all)

    // The cost workbench's columns and panels.
    static TJyjgEdition workbench();
};

// The grid: draws the group rows and, without findings, the empty-grid text.
class TJyjgGrid : public QTreeView {
    Q_OBJECT
public:
    explicit TJyjgGrid(QWidget* parent = nullptr);
    QString emptyText;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class Tfrm_JYJG : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_JYJG(const TJyjgEdition& edition = TJyjgEdition::workbench(), QWidget* parent = nullptr);

    static const QString kHint;   // the three hint lines of Label1

    // The findings shown: the query's rows as they are when the view shows.
    void setDataSet(const sqlite::Query* query) { FDataSet = query; }
    // Shows the button panel (ignore warnings, exit) for 1, hides it otherwise.
    void showHLJGBTN(int ABZ);
    bool buttonPanelWanted() const { return FShowButtons; }
    void setEmptyText(const QString& text);
    QString emptyText() const { return grd_jy->emptyText; }
    // The hint Label1 shows (kHint, or empty for the templates without it).
    QString hint() const { return FHint; }

    // The open project's template code, read when the view shows.
    QString templateCode;
    // What "忽略警告继续生成" does before the view closes: the caller's mark
    // that warnings were ignored.
    std::function<void()> ignoreWarnings;

    TJyjgModel* model() const { return FModel; }

    QWidget* pnl1 = nullptr;
    QLabel* Label1 = nullptr;
    QWidget* pnl_top_right_btn = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    TJyjgGrid* grd_jy = nullptr;
    QStatusBar* StatusBar1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void FormShow();

private:
    void Button1Click();
    void Button2Click();

    TJyjgEdition FEdition;
    TJyjgModel* FModel = nullptr;
    const sqlite::Query* FDataSet = nullptr;
    bool FShowButtons = false;
    QString FHint;
};
