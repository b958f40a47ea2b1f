#pragma once
// The spreadsheet view `dxsprdsht1` of the bill workbook form: one table
// view over the active sheet of the shown workbook with a sheet tab bar,
// merged areas as spans, the file's column widths and row heights, zoom,
// editing of values (a formula cell edits its formula text), and the first
// visible row and column that the side grids follow.

#include "boq/workbook/WorkbookForm.h"

#include <QAbstractTableModel>
#include <QWidget>

class QTabBar;
class QTableView;

namespace boq::forms {

// The active sheet's cells: the used area and a margin to type into.
class TSheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TSheetModel(boq::workbook::TGCLQDForm& form, QObject* parent = nullptr);
    void setSheet(int index);
    int sheet() const { return m_sheet; }
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void cellEdited();

private:
    void measure();
    boq::workbook::TGCLQDForm& m_form;
    int m_sheet = -1;
    int m_rows = 0;
    int m_columns = 0;
};

class TSheetView : public QWidget {
    Q_OBJECT
public:
    explicit TSheetView(boq::workbook::TGCLQDForm& form, QWidget* parent = nullptr);

    // The workbook was replaced: tabs and the active sheet anew.
    void reloadWorkbook();
    // Values read anew, the place kept.
    void reloadValues();
    void showSheet(int index);
    int activeSheetIndex() const;

    int zoom() const { return m_zoom; }
    void setZoom(int percent);
    int firstVisibleRow() const;
    int firstVisibleColumn() const;
    void scrollToTopLeft(int row, int column);
    // The sheet's own sizes in pixels at zoom 100 (the grids apply the zoom).
    int rowHeightAt100(int row) const;
    int columnWidthAt100(int column) const;
    int columnHeaderHeight() const;
    int rowHeaderWidth() const;
    // Cells edited since the last recalculation.
    bool editedSinceRecalculation() const { return m_edited; }
    void clearEdited() { m_edited = false; }

    QTableView* table() const { return m_table; }
    QTabBar* tabs() const { return m_tabs; }
    TSheetModel* model() const { return m_model; }

protected:
    // Ctrl and the wheel zoom the sheet.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void activeSheetChanged(int index);
    void topLeftChanged(int row, int column);
    void layoutChanged();

private:
    void applySizes();

    boq::workbook::TGCLQDForm& m_form;
    TSheetModel* m_model;
    QTableView* m_table;
    QTabBar* m_tabs;
    int m_zoom = 100;
    bool m_edited = false;
    bool m_switching = false;
};

// Points to pixels at 96 dots per inch; character widths by the usual
// 7-pixel digit and 5 pixels of padding.
int pointsToPixels(double points);
int characterWidthToPixels(double characters);

} // namespace boq::forms
