/*
 * Runs three choice dialogs over lists read from TMainDM when the dialog is built. Two of them
 * copy rows into a grid through rowsGrid and, on OK, take the focused row's values by column
 * number; the third shows a tree of products and brands and, on OK, rewrites the brand rows of one
 * supplier. Results are left in public members, which the caller reads once the dialog was
 * accepted. OK accepts even when nothing is focused or checked, so a result may be empty.
 */
#include "content/rowtables/ChoiceDialogs.h"

#include "boq/dm_Unit.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace content {

namespace {

struct Column {
    const char* field;
    const char* caption;
};

// A read-only grid over rows, one column per field; the first row focused.
QTableView* rowsGrid(QWidget* parent, QStandardItemModel* model, const QList<QVariantMap>& rows,
                     std::initializer_list<Column> columns)
{
    // The count is set first because the model refuses header data for a column it does not have.
    model->setColumnCount(static_cast<int>(columns.size()));
    int c = 0;
    for (const Column& col : columns)
        model->setHeaderData(c++, Qt::Horizontal, QString::fromUtf8(col.caption));
    for (const QVariantMap& row : rows) {
        QList<QStandardItem*> items;
        for (const Column& col : columns) {
            auto* item = new QStandardItem(row.value(QString::fromLatin1(col.field)).toString());
            item->setEditable(false);
            items << item;
        }
        model->appendRow(items);
    }
    auto* view = new QTableView(parent);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (model->rowCount() > 0)
        view->setCurrentIndex(model->index(0, 0));
    return view;
}

QString focusedText(const QTableView* view, const QStandardItemModel* model, int column)
{
    const QModelIndex current = view->currentIndex();
    // The view shows the model directly, with no sorting proxy between, so the view's row number
    // is also the model's. An empty grid gives an empty string.
    return current.isValid() ? model->index(current.row(), column).data().toString() : QString();
}

// "确定" accepting through onOk, "取消" rejecting.
void addButtons(QDialog* dialog, QLayout* layout, const std::function<void()>& onOk)
{
    auto* box = new QDialogButtonBox(dialog);
    QPushButton* ok = box->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    QPushButton* cancel = box->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // The box's own accepted signal is not connected, so onOk has to call accept itself or the
    // dialog stays open.
    QObject::connect(ok, &QPushButton::clicked, dialog, onOk);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(box);
}

} // namespace

TfrmChooseGHS::TfrmChooseGHS(TMainDM& dm, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmChooseGHS"));
    setWindowTitle(QStringLiteral("选择代理商"));
    auto* layout = new QVBoxLayout(this);
    m_model = new QStandardItemModel(this);
    gd_DLS = rowsGrid(this, m_model, dm.FreeSuppliers(),
                      {{"GYSBH", "供应商编号"}, {"GYSMC", "单位名称"}, {"DWDZ", "单位地址"},
                       {"FRDBXM", "法定代表人姓名"}, {"LXR", "联系人姓名"}, {"LXDH", "联系人手机"},
                       {"LXRHDDH", "联系人固定电话"}, {"GYSWZ", "供应商网址"}});
    gd_DLS->setObjectName(QStringLiteral("gd_DLS"));
    // GYSBH sits hidden in column 0, where btnOkClick reads it; moving it in the list above means
    // changing both.
    gd_DLS->setColumnHidden(0, true);
    // Every caption and name whole: columns as wide as their texts, the dialog as
    // wide as the columns (within reason; a scroll bar past that).
    gd_DLS->resizeColumnsToContents();
    gd_DLS->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(gd_DLS);
    addButtons(this, layout, [this] { btnOkClick(); });
    int wanted = gd_DLS->verticalHeader()->sizeHint().width() + 2 * gd_DLS->frameWidth() + 40;
    for (int c = 1; c < m_model->columnCount(); ++c)
        wanted += gd_DLS->columnWidth(c);
    // Hidden column 0 is left out of the sum. A sum of 972 is taken as it is, 500 becomes 720 and
    // 1500 becomes 1200.
    resize(qBound(720, wanted, 1200), 400);
}

void TfrmChooseGHS::btnOkClick()
{
    // Empty if the grid has no rows, so the caller must be ready for a number that matches no
    // supplier.
    m_GYSBH = focusedText(gd_DLS, m_model, 0);
    accept();
}

TfrmChoosePMXH::TfrmChoosePMXH(TMainDM& dm, const QString& gysbh, QWidget* parent)
    : QDialog(parent), m_GYSBH(gysbh), m_dm(dm)
{
    setObjectName(QStringLiteral("frmChoosePMXH"));
    setWindowTitle(QStringLiteral("选择代理品牌"));
    auto* layout = new QVBoxLayout(this);
    productTreeView = new QTreeWidget(this);
    productTreeView->setObjectName(QStringLiteral("productTreeView"));
    productTreeView->setHeaderHidden(true);
    layout->addWidget(productTreeView);
    addButtons(this, layout, [this] {
        RzDialogButtons1ClickOk();
        accept();
    });
    FormActivate();
    resize(400, 480);
}

namespace {
// Both are kept on column 0 of each item: the key for the tables and the plain name for the result
// text.
enum { kIdRole = Qt::UserRole, kNameRole };
}

void TfrmChoosePMXH::FormActivate()
{
    productTreeView->clear();
    for (const QVariantMap& product : m_dm.Products()) {
        const QString pmxh = product.value("ID").toString();
        auto* top = new QTreeWidgetItem(productTreeView, {product.value("PMMC").toString()});
        top->setData(0, kIdRole, pmxh);
        top->setData(0, kNameRole, product.value("PMMC"));
        top->setCheckState(0, Qt::Unchecked);
        for (const QVariantMap& brand : m_dm.RowsWhere(QStringLiteral("TRADEMARK_MemTable"), {{"PTIME_ID", pmxh}})) {
            const QString ppbh = brand.value("PPBH").toString();
            auto* child = new QTreeWidgetItem(top, {brand.value("PPMC").toString()});
            child->setData(0, kIdRole, ppbh);
            child->setData(0, kNameRole, brand.value("PPMC"));
            // All three keys must match: a brand this supplier holds for another product does not
            // check the box here. The brand's PPBH is stored as PPXH, the product's ID as PMXH.
            const bool held = !m_dm.RowsWhere(QStringLiteral("GHBXHSTable"),
                                             {{"GYSBH", m_GYSBH}, {"PPXH", ppbh}, {"PMXH", pmxh}})
                                   .isEmpty();
            child->setCheckState(0, held ? Qt::Checked : Qt::Unchecked);
        }
        top->setExpanded(top->childCount() > 0);
    }
}

void TfrmChoosePMXH::RzDialogButtons1ClickOk()
{
    // All rows of the supplier go first and the checked ones are written afresh, so an unchecked
    // brand disappears and a kept one is not doubled. With nothing checked no row remains and the
    // text is empty.
    m_dm.DeleteWhere(QStringLiteral("GHBXHSTable"), {{"GYSBH", m_GYSBH}});
    m_PPXHS.clear();
    for (int p = 0; p < productTreeView->topLevelItemCount(); ++p) {
        const QTreeWidgetItem* product = productTreeView->topLevelItem(p);
        for (int b = 0; b < product->childCount(); ++b) {
            const QTreeWidgetItem* brand = product->child(b);
            if (brand->checkState(0) != Qt::Checked)
                continue;
            const QString pmmc = product->data(0, kNameRole).toString();
            const QString ppmc = brand->data(0, kNameRole).toString();
            m_dm.Append(QStringLiteral("GHBXHSTable"), {{"GYSBH", m_GYSBH}, {"PPXH", brand->data(0, kIdRole)},
                                                       {"PPMC", ppmc}, {"PMXH", product->data(0, kIdRole)},
                                                       {"PMMC", pmmc}});
            // Product A with brands x and y checked gives A:x and A:y, each followed by a line
            // break, the last one too.
            m_PPXHS += pmmc + QLatin1Char(':') + ppmc + QLatin1Char('\n');
        }
    }
}

Tfrm_ChoosePPXH::Tfrm_ChoosePPXH(TMainDM& dm, const QStringList& pkgPMBH, const QString& workDir, QWidget* parent)
    : QDialog(parent), pkg_PMBH(pkgPMBH), m_workDir(workDir)
{
    setObjectName(QStringLiteral("frm_ChoosePPXH"));
    setWindowTitle(QStringLiteral("选择商品型号"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_model = new QStandardItemModel(this);
    // The column order is fixed by its readers: btnOkClick takes columns 0 and 3, showPicture
    // column 4.
    grd_PPXH = rowsGrid(this, m_model, dm.FreeModels(pkg_PMBH),
                        {{"CPMC", "产品名称"}, {"CPMS", "产品描述"}, {"PPMC", "品牌"}, {"ID", ""}, {"CPTP", ""}});
    grd_PPXH->setObjectName(QStringLiteral("grd_PPXH"));
    grd_PPXH->setColumnHidden(3, true);
    grd_PPXH->setColumnHidden(4, true);
    grd_PPXH->horizontalHeader()->setSectionsMovable(false);
    // Name and brand as wide as their texts, the description takes the rest
    // and wraps in its cell, the rows as high as their wrapped text: every
    // caption, name and brand whole, all three in sight beside the picture.
    QHeaderView* head = grd_PPXH->horizontalHeader();
    head->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    head->setSectionResizeMode(1, QHeaderView::Stretch);
    head->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    grd_PPXH->setWordWrap(true);
    grd_PPXH->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The grid as wide as name and brand with a description column of up to
    // 320 pixels (within reason: the dialog stays on a screen).
    const auto wanted = [&](int c) { return std::max(static_cast<QAbstractItemView*>(grd_PPXH)->sizeHintForColumn(c), head->sectionSizeHint(c)); };
    // wanted goes through the base class because QTableView makes sizeHintForColumn protected. A
    // description of 500 pixels counts as 320, one of 200 stays 200 if its caption is no wider.
    // The caption must not exceed 320, as clamp needs its low bound at or below its high one.
    const int gridWidth = grd_PPXH->verticalHeader()->sizeHint().width() + 2 * grd_PPXH->frameWidth()
                          + grd_PPXH->verticalScrollBar()->sizeHint().width() + wanted(0) + wanted(2)
                          + std::clamp(wanted(1), head->sectionSizeHint(1), 320);
    grd_PPXH->setMinimumWidth(std::min(gridWidth, 1000));
    row->addWidget(grd_PPXH, 2);
    img_CPTP = new QLabel(this);
    img_CPTP->setObjectName(QStringLiteral("img_CPTP"));
    img_CPTP->setToolTip(QStringLiteral("产品图片"));
    img_CPTP->setScaledContents(true);
    img_CPTP->setMinimumSize(200, 200);
    row->addWidget(img_CPTP, 1);
    layout->addLayout(row);
    addButtons(this, layout, [this] { btnOkClick(); });
    connect(grd_PPXH->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { showPicture(); });
    // rowsGrid made the first row current before the connection above existed, so the first
    // picture has to be shown by hand.
    showPicture();
    resize(std::max(760, sizeHint().width()), 360);
    // Done after resize, as the dialog's own centre depends on its size: 760 by 360 has its centre
    // at (379, 179), so over a window centred at (960, 540) it goes to (581, 361).
    if (parent)
        move(parent->window()->geometry().center() - rect().center());
}

QString Tfrm_ChoosePPXH::pictureFile(const QString& workDir, const QString& cptp)
{
    QString relative = cptp;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (relative.isEmpty() || workDir.isEmpty())
        return {};
    // Canonical like the file's path, so that both are compared in the same form. The slash added
    // in the test below keeps /data/work2/a.png from passing for a root of /data/work.
    const QString root = QFileInfo(workDir).canonicalFilePath();
    const QFileInfo file(QDir(workDir).filePath(relative));
    // The canonical path has links and .. parts resolved and is empty for a file that does not
    // exist.
    const QString path = file.canonicalFilePath();
    // Only a file inside the work folder: a stored path never leads out.
    if (root.isEmpty() || path.isEmpty() || !file.isFile() || !path.startsWith(root + QLatin1Char('/')))
        return {};
    return path;
}

void Tfrm_ChoosePPXH::showPicture()
{
    const QString file = pictureFile(m_workDir, focusedText(grd_PPXH, m_model, 4));
    if (file.isEmpty()) {
        // Without this the picture of the row focused before would stay.
        img_CPTP->clear();
        return;
    }
    const QPixmap picture(file);
    if (!picture.isNull())   // a file that cannot be read leaves the picture as it was
        img_CPTP->setPixmap(picture);
}

void Tfrm_ChoosePPXH::btnOkClick()
{
    m_PPBH = focusedText(grd_PPXH, m_model, 3);
    m_CPMC = focusedText(grd_PPXH, m_model, 0);
    accept();
}

} // namespace content
