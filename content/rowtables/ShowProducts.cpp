/*
 * Shows a project's products in a dialog, with a tree of products and brands beside a grid of
 * models and their parameter values. FormActivate fills the tree and, the first time, has
 * buildTables make the tables. A product's position in the project ties its tree node to its
 * table, so both must walk the products in the same order. Selecting a node puts the product's
 * table behind the filter view and narrows it to the brand, and the export takes that same view.
 */
#include "content/rowtables/ShowProducts.h"

#include "common/velCommon.h"
#include "model/NodeWalk.h"
#include "platform/Prompter.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace content {

namespace {

// Key columns of a product table, before the parameters.
enum Column { PM_ID, PP_ID, XH_ID, CPMC, CPMS, CPTP, kFixed };
// Both kinds of node carry both values: the product's position, which a brand node shares with its
// parent, and the node's own ID.
enum { kIndexRole = Qt::UserRole, kIdRole };

std::vector<xmlbind::ElementView> productsOf(const xmlbind::IXMLNode& project)
{
    return xmlbind::ElementView(project).items("PRODUCTS", "PTIME");
}

} // namespace

void TProductModelsView::setBrand(const QString& brandId)
{
    // An empty ID lifts the filter and shows the product's brands together.
    m_brand = brandId;
    invalidateFilter();
}

bool TProductModelsView::filterAcceptsRow(int row, const QModelIndex& parent) const
{
    // Read from the source model, as the view itself hides the PP_ID column.
    return m_brand.isEmpty() || sourceModel()->index(row, PP_ID, parent).data().toString() == m_brand;
}

bool TProductModelsView::filterAcceptsColumn(int column, const QModelIndex&) const
{
    // Source columns 3, 4 and those from 6 on pass, so the view's columns 0 and 1 are CPMC and
    // CPMS and its column 2 is the first parameter.
    return column == CPMC || column == CPMS || column >= kFixed;
}

TfrmShowProducts::TfrmShowProducts(const xmlbind::IXMLNode& project, QWidget* parent)
    : QDialog(parent), m_project(project)
{
    setObjectName(QStringLiteral("frmShowProducts"));
    setWindowTitle(QStringLiteral("检验商品型号"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* btnExport = new QPushButton(QStringLiteral("导出数据"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    top->addWidget(btnClose);
    top->addWidget(btnExport);
    top->addStretch();
    layout->addLayout(top);
    auto* splitter = new QSplitter(this);
    productTreeView = new QTreeWidget(splitter);
    productTreeView->setObjectName(QStringLiteral("productTreeView"));
    productTreeView->setHeaderHidden(true);
    paramGrid = new QTableView(splitter);
    paramGrid->setObjectName(QStringLiteral("paramGrid"));
    paramGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    splitter->setSizes({200, 800});
    layout->addWidget(splitter);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(productTreeView, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* node) { productTreeViewChange(node); });
    resize(1000, 600);
    // Comes last because it fills the widgets made above. The tree's signals are blocked
    // meanwhile, so the grid has no model until a node becomes current.
    FormActivate();
}

TfrmShowProducts::~TfrmShowProducts()
{
    // m_view is a member and is destroyed before the base class deletes the child widgets, so the
    // grid lets go of it first.
    paramGrid->setModel(nullptr);
}

void TfrmShowProducts::FormActivate()
{
    // Clearing the tree can change the current node, and the handler must not run on a half-built
    // tree.
    const QSignalBlocker quiet(productTreeView);
    productTreeView->clear();
    int i = 0;
    for (const xmlbind::ElementView& product : productsOf(m_project)) {
        auto* node = new QTreeWidgetItem(productTreeView, {product.childText("PMMC")});
        node->setData(0, kIndexRole, i);
        node->setData(0, kIdRole, product.childText("ID"));
        for (const xmlbind::ElementView& brand : product.items("TRADEMARKS", "TRADEMARK")) {
            auto* child = new QTreeWidgetItem(node, {brand.childText("PPMC")});
            child->setData(0, kIndexRole, i);
            child->setData(0, kIdRole, brand.childText("ID"));
        }
        node->setExpanded(node->childCount() > 0);
        ++i;
    }
    // The tables are kept between calls; a further call refills the tree alone.
    if (dbCount == 0)
        buildTables();
}

void TfrmShowProducts::buildTables()
{
    // Matches no position, so the first selected node loads its table even when it belongs to
    // product 0.
    dbNo = -1;
    for (const xmlbind::ElementView& product : productsOf(m_project)) {
        ++dbCount;
        auto table = std::make_unique<QStandardItemModel>();
        QStringList parameterIds;
        QStringList headers = {"PM_ID", "PP_ID", "XH_ID", QStringLiteral("型号"), QStringLiteral("名称"), "CPTP"};
        for (const xmlbind::ElementView& p : product.items("PM_PARAMETERS", "PM_PARAMETER")) {
            parameterIds << p.childText("ID");
            headers << p.childText("CSSM");
        }
        table->setColumnCount(static_cast<int>(headers.size()));
        table->setHorizontalHeaderLabels(headers);
        QStandardItemModel* t = table.get();
        // Stored before it has rows, so a table cut short by an error keeps its place in the list.
        // The raw pointer stays valid, since moving the unique_ptr does not move the model.
        param_MemTable.push_back(std::move(table));
        for (const xmlbind::ElementView& brand : product.items("TRADEMARKS", "TRADEMARK"))
            for (const xmlbind::ElementView& model : brand.items("MODELS", "MODEL")) {
                // As long as the header list, so a parameter without a value for this model stays
                // an empty cell.
                QStringList row(static_cast<int>(headers.size()), QString());
                row[PM_ID] = product.childText("ID");
                row[PP_ID] = brand.childText("ID");
                row[XH_ID] = model.childText("ID");
                row[CPMC] = model.childText("CPMC");
                row[CPMS] = model.childText("CPMS");
                row[CPTP] = model.childText("CPTP");
                for (const xmlbind::ElementView& value : model.items("PARAMETERS", "PARAMETER")) {
                    // Values are placed by parameter ID and not by their order: the third
                    // parameter is found at 2 and goes to column 6 + 2 = 8.
                    const qsizetype at = parameterIds.indexOf(value.childText("CSBH"));
                    if (at < 0) {
                        // The tables built so far stay; the later products show none.
                        buildError = QStringLiteral("字段 %1 不存在").arg(value.childText("CSBH"));
                        return;
                    }
                    row[kFixed + at] = value.childText("CSZ");
                }
                QList<QStandardItem*> items;
                for (const QString& text : row)
                    items << new QStandardItem(text);
                // The table takes ownership of the items.
                t->appendRow(items);
            }
    }
}

void TfrmShowProducts::productTreeViewChange(QTreeWidgetItem* node)
{
    if (!node)
        return;
    const int i = node->data(0, kIndexRole).toInt();
    // Moving between nodes of one product keeps the table, the column widths and the sorting, and
    // changes the brand filter alone.
    if (i != dbNo) {
        dbNo = i;
        // Dropped before the new table comes in, so that its rows are not first filtered by a
        // brand of the previous product.
        m_view.setBrand(QString());
        m_view.setSourceModel(i < static_cast<int>(param_MemTable.size()) ? param_MemTable[i].get() : nullptr);
        paramGrid->setModel(&m_view);
        // Counted in the view's columns: CPMC and CPMS get 60, the parameters 80.
        for (int c = 0; c < m_view.columnCount(); ++c)
            paramGrid->setColumnWidth(c, c < 2 ? 60 : 80);
        // Sortable, but shown in catalogue order until a header is clicked.
        paramGrid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        // Enabling sorts at once by the header's indicator, so the indicator has to be cleared
        // first.
        paramGrid->setSortingEnabled(true);
    }
    // A product node has no parent and gives an empty brand, so its models all show.
    m_view.setBrand(node->parent() ? node->data(0, kIdRole).toString() : QString());
}

void TfrmShowProducts::btnExportClick()
{
    QString file = platform::Prompter::instance().chooseSaveFile(QStringLiteral("导出数据文件"), QString(),
                                                                   QStringLiteral("Excel 文件 (*.xls)"));
    if (file.isEmpty())
        return;
    // An extension already in the name is kept: "list" becomes "list.xls", while "list.csv" stays.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".xls");
    // The view is handed over rather than the table, so the rows of other brands and the hidden
    // columns are left out.
    velCommon::exportModelWithPrompts(&m_view, file);
}

} // namespace content
