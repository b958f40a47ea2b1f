/*
 * Shows a checker's sheet tables in a dialog, with a tree of sheets on the left and a stack of
 * pages on the right. tbtnShowClick drops the old display, has new tables prepared, hands over the
 * checker and runs the dialog. Showing it fills the tree, and choosing a node puts that sheet's
 * table into the one shared model and attaches the matching grid. The model edits the table in
 * place through a plain pointer it does not own, so clearDisplay must run before the tables are
 * freed.
 */
#include "boq/forms/ShowMBData.h"

#include "boq/workbook/TemplateDataView.h"
#include "common/velCommon.h"
#include "model/XmlText.h"
#include "platform/Prompter.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace boq::forms {

using model::sheets::SheetShowTable;

namespace {

// Holds a sheet's index in the file on its tree node; the root and nodes without a record do not
// have it.
enum { kSheetRecordRole = Qt::UserRole + 1 };

// Text that does not parse as a number gives -1, which RzTreeView1Change treats as a kind without
// a page.
int kindOf(const model::SheetInfo::IXMLSheetInfo_File_Sheet& sheet)
{
    int kind = -1;
    bool overflow = false;
    return xmlbind::parseInt32(sheet->QDType(), &kind, &overflow) ? kind : -1;
}

} // namespace

TShowTableModel::TShowTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// Looks up each column's field by name once, so that cell access needs only an index. A name not
// found, or a null table, leaves -1: the column still appears, but blank and not editable. If two
// fields share a name, the last one wins.
void TShowTableModel::setTable(SheetShowTable* table, const std::vector<Column>& columns, bool editable)
{
    beginResetModel();
    m_table = table;
    m_columns = columns;
    m_editable = editable;
    m_fields.clear();
    for (const Column& c : m_columns) {
        int found = -1;
        for (size_t f = 0; table && f < table->fields.size(); ++f)
            if (table->fields[f].name == c.field)
                found = int(f);
        m_fields.push_back(found);
    }
    endResetModel();
}

// Gives -1 both for a column out of range and for one whose field was not found, so callers need a
// single test.
int TShowTableModel::fieldIndex(int column) const
{
    return column >= 0 && size_t(column) < m_fields.size() ? m_fields[size_t(column)] : -1;
}

int TShowTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_table ? 0 : int(m_table->rows.size());
}

int TShowTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TShowTableModel::data(const QModelIndex& index, int role) const
{
    if (!m_table || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const int field = fieldIndex(index.column());
    if (field < 0 || size_t(index.row()) >= m_table->rows.size())
        return {};
    // A row may hold fewer values than the table has fields; value then gives an empty string
    // instead of failing.
    return m_table->rows[size_t(index.row())].value(field);
}

QVariant TShowTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && size_t(section) < m_columns.size() ? QVariant(m_columns[size_t(section)].caption)
                                                                  : QVariant();
    return section + 1;
}

// Both conditions count: even in an editable table, a column without a field has nowhere to store
// the text.
Qt::ItemFlags TShowTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (m_editable && fieldIndex(index.column()) >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TShowTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int field = fieldIndex(index.column());
    if (!m_editable || role != Qt::EditRole || !m_table || field < 0
        || size_t(index.row()) >= m_table->rows.size())
        return false;
    QStringList& row = m_table->rows[size_t(index.row())];
    // Short rows are padded with empty strings before the write: a row of 2 values edited at field
    // 4 grows to 5.
    while (row.size() <= field)
        row.append(QString());
    // The table's fields hold no more than their size.
    row[field] = velCommon::TruncateAnsiBytes(value.toString(), m_table->fields[size_t(field)].width, QString());
    emit dataChanged(index, index);
    return true;
}

// Each pair is the caption, then the field name, and the two may differ: the caption 计量 shows the
// field 计量单位. A field name must match the table's exactly, or setTable leaves its column blank.
// The lists are built once, on the first call.
const std::vector<TShowTableModel::Column>& TShowMBData::gridColumns(int kind)
{
    static const std::vector<TShowTableModel::Column> kColumns[3] = {
        {{QStringLiteral("序号"), QStringLiteral("序号")},
         {QStringLiteral("项目名称"), QStringLiteral("项目名称")},
         {QStringLiteral("项目编码"), QStringLiteral("项目编码")},
         {QStringLiteral("项目特征"), QStringLiteral("项目特征")},
         {QStringLiteral("计量"), QStringLiteral("计量单位")},
         {QStringLiteral("工程数量"), QStringLiteral("工程量")},
         {QStringLiteral("综合单价"), QStringLiteral("综合单价")},
         {QStringLiteral("合价"), QStringLiteral("合价")}},
        {{QStringLiteral("序号"), QStringLiteral("序号")},
         {QStringLiteral("材料名称"), QStringLiteral("材料名称")},
         {QStringLiteral("材料编码"), QStringLiteral("编码")},
         {QStringLiteral("单位"), QStringLiteral("单位")},
         {QStringLiteral("数量"), QStringLiteral("数量")},
         {QStringLiteral("单价"), QStringLiteral("单价")}},
        // The caption's percent sign is full-width, the field's is not.
        {{QStringLiteral("序号"), QStringLiteral("序号")},
         {QStringLiteral("项目名称"), QStringLiteral("项目名称")},
         {QStringLiteral("基数说明"), QStringLiteral("计算基础")},
         {QStringLiteral("费率（％）"), QStringLiteral("费率（%）")},
         {QStringLiteral("金额（元）"), QStringLiteral("金额（元）")}},
    };
    // A kind out of range takes the nearest list, so -1 gives the first and 5 the last.
    return kColumns[std::clamp(kind, 0, 2)];
}

namespace {

// A null grid makes an empty page, as waitTab needs. The triggers decide only how editing starts;
// the model's own editable flag must agree, or its cells refuse the edit.
QWidget* makePage(QStackedWidget* pages, const char* name, QTableView** grid, const char* gridName, bool editable)
{
    auto* tab = new QWidget(pages);
    tab->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    if (grid) {
        *grid = new QTableView(tab);
        (*grid)->setObjectName(QString::fromLatin1(gridName));
        (*grid)->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                                | QAbstractItemView::AnyKeyPressed
                                          : QAbstractItemView::NoEditTriggers);
        (*grid)->horizontalHeader()->setStretchLastSection(true);
        layout->addWidget(*grid);
    }
    pages->addWidget(tab);
    return tab;
}

} // namespace

TShowMBData::TShowMBData(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ShowMBData"));
    setWindowTitle(QStringLiteral("数据显示"));
    resize(900, 560);
    auto* layout = new QHBoxLayout(this);
    RzSplitter1 = new QSplitter(Qt::Horizontal, this);
    RzSplitter1->setObjectName(QStringLiteral("RzSplitter1"));
    RzTreeView1 = new QTreeWidget(RzSplitter1);
    RzTreeView1->setObjectName(QStringLiteral("RzTreeView1"));
    RzTreeView1->setHeaderHidden(true);
    // A stacked widget is a page control whose tabs never show.
    RzPageControl1 = new QStackedWidget(RzSplitter1);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    // Only this grid is read-only, matching the kind != 0 passed to setTable later.
    fbfxTab = makePage(RzPageControl1, "fbfxTab", &fbfxcxGrid, "fbfxcxGrid", false);
    zyclTab = makePage(RzPageControl1, "zyclTab", &zyclcxGrid, "zyclcxGrid", true);
    csxmTab = makePage(RzPageControl1, "csxmTab", &csxmcxGrid, "csxmcxGrid", true);
    waitTab = makePage(RzPageControl1, "waitTab", nullptr, nullptr, false);
    // Only the right pane takes up extra width when the dialog grows.
    RzSplitter1->setStretchFactor(1, 1);
    RzSplitter1->setSizes({200, 700});
    layout->addWidget(RzSplitter1);
    // One model serves all three grids, and only the grid of the sheet on display is attached to
    // it.
    mbsjDS = new TShowTableModel(this);
    connect(RzTreeView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* node, QTreeWidgetItem*) { RzTreeView1Change(node); });
}

// Kinds other than 0 and 1 fall to the last page, so callers must limit the kind to 0 to 2 first.
QWidget* TShowMBData::page(int kind) const
{
    return kind == 0 ? fbfxTab : kind == 1 ? zyclTab : csxmTab;
}

QTableView* TShowMBData::grid(int kind) const
{
    return kind == 0 ? fbfxcxGrid : kind == 1 ? zyclcxGrid : csxmcxGrid;
}

// The tree is rebuilt on each show, so it matches the checker's present state instead of the one
// from the last time.
void TShowMBData::showEvent(QShowEvent* event)
{
    FormShow();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

// The grids let go of the model first, then the model lets go of the table; after that nothing
// here points into the checker's tables.
void TShowMBData::clearDisplay()
{
    for (QTableView* g : {fbfxcxGrid, zyclcxGrid, csxmcxGrid})
        g->setModel(nullptr);
    mbsjDS->setTable(nullptr, {}, false);
}

void TShowMBData::FormShow()
{
    clearDisplay();
    RzPageControl1->setCurrentWidget(waitTab);
    // Clearing and filling can change the current item; blocking the signals until the function
    // ends keeps RzTreeView1Change from acting on a half-built tree.
    const QSignalBlocker quiet(RzTreeView1);
    RzTreeView1->clear();
    auto* root = new QTreeWidgetItem(RzTreeView1, QStringList(QStringLiteral("数据显示")));
    const auto file = m_checker ? m_checker->SheetFileEntry : nullptr;
    // There is one node for each counted sheet, even when the file has fewer records. With a
    // SheetCount of 3 and 2 records, the third node stays without text and index, and choosing it
    // brings up the not-found message.
    for (int i = 0; m_checker && i < m_checker->SheetCount; ++i) {
        auto* child = new QTreeWidgetItem(root);
        if (file && i < file->Count()) {
            child->setText(0, file->Item(i)->SheetName());
            child->setData(0, kSheetRecordRole, i);
        }
    }
    root->setExpanded(true);
}

void TShowMBData::RzTreeView1Change(QTreeWidgetItem* node)
{
    // The current item is null when the tree has none.
    if (!node)
        return;
    // Only the root has children, so this is the heading and not a sheet.
    if (node->childCount() > 0) {
        RzPageControl1->setCurrentWidget(waitTab);
        return;
    }
    const QVariant record = node->data(0, kSheetRecordRole);
    const auto file = m_checker ? m_checker->SheetFileEntry : nullptr;
    // The count is checked again here because the index was stored when the tree was filled.
    if (!record.isValid() || !file || record.toInt() >= file->Count()) {
        platform::Prompter::instance().message(QStringLiteral("找不到选择数据！"), QString());
        return;
    }
    const auto sheet = file->Item(record.toInt());
    const int kind = kindOf(sheet);
    // Kind 3 has no grid and gets the empty page, while other kinds outside 0 to 2 leave the
    // present page as it is.
    if (kind == 3) {
        RzPageControl1->setCurrentWidget(waitTab);
        return;
    }
    if (kind < 0 || kind > 2)
        return;
    // A sheet whose SheetXH names no table of this display shows nothing.
    SheetShowTable* table = boq::workbook::showTableFor(*m_checker, sheet, kind);
    if (!table) {
        RzPageControl1->setCurrentWidget(waitTab);
        return;
    }
    // The other grids are detached before the model changes, so they do not follow it to columns
    // meant for another kind.
    for (QTableView* g : {fbfxcxGrid, zyclcxGrid, csxmcxGrid})
        if (g != grid(kind))
            g->setModel(nullptr);
    mbsjDS->setTable(table, gridColumns(kind), kind != 0);
    grid(kind)->setModel(mbsjDS);
    RzPageControl1->setCurrentWidget(page(kind));
}

// If preparing fails the dialog does not open and its display stays empty. The dialog keeps a
// pointer to the form's checker, so the form must live as long as the dialog uses it.
void tbtnShowClick(boq::workbook::TGCLQDContext& form, TShowMBData& dialog)
{
    // The tables shown last are freed by the new display.
    dialog.clearDisplay();
    if (!boq::workbook::prepareShowData(form))
        return;
    dialog.setChecker(&form.checker);
    dialog.exec();
}

} // namespace boq::forms
