#pragma once
// The template data view `TShowMBData` ("数据显示"): the worksheets in a
// tree, and for the chosen one the rows its show table holds, in the grid
// of the sheet's kind (bill items read-only; main materials and measures
// edit only the table). The form shows it after the check through
// tbtnShowClick.

#include "boq/workbook/FormState.h"
#include "model/sheets/SheetCaptionLists.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QStringList>

#include <vector>

class QSplitter;
class QStackedWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace boq::forms {

// One show table as a grid's data source: its columns are (caption,
// field); edits, where allowed, are cut to the field's size in GBK bytes.
class TShowTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString caption;
        QString field;
    };
    explicit TShowTableModel(QObject* parent = nullptr);

    void setTable(model::sheets::SheetShowTable* table, const std::vector<Column>& columns, bool editable);
    model::sheets::SheetShowTable* table() const { return m_table; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    int fieldIndex(int column) const;

    model::sheets::SheetShowTable* m_table = nullptr;
    std::vector<Column> m_columns;
    std::vector<int> m_fields;   // field index per column, -1 when the table lacks it
    bool m_editable = false;
};

class TShowMBData : public QDialog {
    Q_OBJECT
public:
    explicit TShowMBData(QWidget* parent = nullptr);

    // The checker whose map, sheet count and show tables the view shows.
    void setChecker(model::sheets::SheetChecker* checker) { m_checker = checker; }

    // Detaches the grids and the data source from the tables shown.
    void clearDisplay();

    // The grid columns of a kind (0, 1, 2), caption and field.
    static const std::vector<TShowTableModel::Column>& gridColumns(int kind);

    void FormShow();
    void RzTreeView1Change(QTreeWidgetItem* node);

    QSplitter* RzSplitter1;
    QTreeWidget* RzTreeView1;
    QStackedWidget* RzPageControl1;
    QWidget* fbfxTab;
    QWidget* zyclTab;
    QWidget* csxmTab;
    QWidget* waitTab;
    QTableView* fbfxcxGrid;
    QTableView* zyclcxGrid;
    QTableView* csxmcxGrid;
    TShowTableModel* mbsjDS;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* page(int kind) const;
    QTableView* grid(int kind) const;

    model::sheets::SheetChecker* m_checker = nullptr;
};

// The button "显示数据" and qdShowData: the check, the question when it
// found something, the show tables built, then the dialog, modal.
void tbtnShowClick(boq::workbook::TGCLQDContext& form, TShowMBData& dialog);
inline void qdShowData(boq::workbook::TGCLQDContext& form, TShowMBData& dialog) { tbtnShowClick(form, dialog); }

} // namespace boq::forms
