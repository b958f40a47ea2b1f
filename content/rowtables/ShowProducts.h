#pragma once
// "检验商品型号": the tender's product catalogue as a tree of products and
// brands beside a grid of the chosen product's models with their parameter
// values, exported as a spreadsheet. One table per product, built once per
// window from the project document.

#include "model/XmlBinding.h"

#include <QDialog>
#include <QSortFilterProxyModel>
#include <QString>

#include <memory>
#include <vector>

class QLabel;
class QStandardItemModel;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace content {

// The models of one product shown: hidden key columns left out, rows of one
// brand when a brand is chosen (a value, compared as it stands).
class TProductModelsView : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setBrand(const QString& brandId);   // empty: every model
    const QString& brand() const { return m_brand; }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;
    bool filterAcceptsColumn(int column, const QModelIndex& parent) const override;

private:
    QString m_brand;
};

class TfrmShowProducts : public QDialog {
public:
    explicit TfrmShowProducts(const xmlbind::IXMLNode& project, QWidget* parent = nullptr);
    ~TfrmShowProducts() override;

    int dbNo = -1;     // product whose table the grid shows
    int dbCount = 0;   // product tables built
    QString buildError;   // why the build stopped early (empty when complete)
    QTreeWidget* productTreeView = nullptr;
    QTableView* paramGrid = nullptr;

    void FormActivate();
    void productTreeViewChange(QTreeWidgetItem* node);
    // "导出数据": asks for the file, then writes the grid as shown.
    void btnExportClick();
    const QAbstractItemModel* gridModel() const { return &m_view; }

private:
    void buildTables();
    xmlbind::IXMLNode m_project;
    std::vector<std::unique_ptr<QStandardItemModel>> param_MemTable;
    TProductModelsView m_view;
};

} // namespace content
