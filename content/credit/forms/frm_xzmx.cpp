/*
 * Lets the user tick, order and preview credit-library records and hands the chosen pictures on as
 * files with captions. On showing, the form connects to the store, synchronises and then fills the
 * one grid that belongs to category FLB. Ticks and order changes are written to the store at once,
 * and the grid model keeps a filtered view over its copy of the rows. Confirming reads the store
 * again, writes each ticked record's attachments to temporary files, downloads those not stored
 * yet, and closes only when all of them succeeded. While a synchronisation runs, closing, ticking,
 * moving and previewing are refused. The preview dialog reads its pictures from the store, so they
 * have to be stored before it is shown.
 */
#include "content/credit/forms/frm_xzmx.h"

#include "boq/pricedbill/TDM.h"
#include "common/ClientHelpers.h"
#include "common/log4me.h"
#include "content/credit/CxkStore.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace credit {

namespace {

void say(const QString& text)
{
    platform::Prompter::instance().message(text, QStringLiteral("提示"), platform::Prompter::Icon::Information);
}

// Null, "0", "false" and any number other than 1 count as not ticked.
bool isTrue(const QVariant& v)
{
    const QString s = v.toString().trimmed().toLower();
    return s == QLatin1String("1") || s == QLatin1String("true");
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

// Turns a compact date into a readable one and leaves everything else as it came. "20240315" is
// split into 2024, 03 and 15 and becomes "2024-03-15"; "2024-03-15" is no integer, "202403" has
// six characters and "20241301" has no valid month, so these three are returned unchanged.
QString cxkDateText(const QString& text)
{
    bool isInteger = false;
    text.toInt(&isInteger);
    if (!isInteger)
        return text;
    const QDate date(text.mid(0, 4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
    if (text.size() != 8 || !date.isValid())
        return text;
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

CxkRecordModel::CxkRecordModel(QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
}

// The new rows and the rebuilt filter belong inside one reset, because m_visible holds positions
// in m_rows and would point into the wrong list in between. The filter or search in force stays
// and is applied to the new rows.
void CxkRecordModel::setRows(const QStringList& fields, const QVector<QVariantMap>& rows)
{
    beginResetModel();
    m_fields = fields;
    m_rows = rows;
    applyFilter();
    endResetModel();
}

// A search replaces the tick filter, so it covers all rows. An empty text is contained in every
// name and therefore shows everything.
void CxkRecordModel::setSearch(const QString& nameField, const QString& text)
{
    beginResetModel();
    m_show = Show::All;
    m_searchField = nameField;
    m_searchText = text;
    applyFilter();
    endResetModel();
}

// The reverse of setSearch: choosing a tick filter drops the search, so the two are not combined
// through these setters.
void CxkRecordModel::setShow(Show show)
{
    beginResetModel();
    m_show = show;
    m_searchField.clear();
    m_searchText.clear();
    applyFilter();
    endResetModel();
}

// Collects the positions in m_rows that pass the filter, in their original order. With ticks 1, 0,
// 1, 0 and Show::Selected, m_visible becomes 0, 2, so row 1 of the view is row 2 of m_rows. It
// sends no signals itself; callers wrap it in a model reset.
void CxkRecordModel::applyFilter()
{
    m_visible.clear();
    for (int i = 0; i < m_rows.size(); ++i) {
        const QVariantMap& row = m_rows[i];
        const bool ticked = isTrue(row.value(QStringLiteral("XZBZ")));
        if ((m_show == Show::Selected && !ticked) || (m_show == Show::Unselected && ticked))
            continue;
        if (!m_searchField.isEmpty()
            && !row.value(m_searchField).toString().contains(m_searchText, Qt::CaseInsensitive))
            continue;
        m_visible << i;
    }
}

// The first link column, or -1 for a model without one; grid_ViewCellClick compares the clicked
// column with it.
int CxkRecordModel::linkColumn() const
{
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].kind == Kind::Link)
            return c;
    return -1;
}

// A table has no child rows, so a valid parent gets 0, as Qt expects of table models.
int CxkRecordModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

int CxkRecordModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant CxkRecordModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Column& column = m_columns[index.column()];
    const QVariantMap row = rowAt(index.row());
    const QVariant value = row.value(column.field);
    switch (column.kind) {
    case Kind::Check:
        // Only the check state is answered, so the stored 0 or 1 does not appear as text beside
        // the box.
        if (role == Qt::CheckStateRole)
            return isTrue(value) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Kind::Link:
        // The cell shows a fixed caption whatever its field holds, so a record without attachments
        // also has the link; the click handler deals with that case.
        if (role == Qt::DisplayRole)
            return QStringLiteral("预览");
        if (role == Qt::ForegroundRole)
            return QColor(Qt::blue);
        return {};
    case Kind::Date:
        return role == Qt::DisplayRole ? QVariant(cxkDateText(value.toString())) : QVariant();
    case Kind::Text:
        return role == Qt::DisplayRole ? value : QVariant();
    }
    return {};
}

// Needs the selection model the view uses at that moment: QTableView makes a new one in setModel,
// so this call comes after it.
void CxkRecordModel::setSelection(QItemSelectionModel* selection)
{
    m_selection = selection;
    connect(selection, &QItemSelectionModel::selectionChanged, this, [this] {
        // The red row number depends on the selection, but views do not repaint header text
        // colours for it on their own, hence the signal. An empty model is left out because its
        // last section would be -1.
        if (rowCount() > 0)
            emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    });
}

QVariant CxkRecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical && role == Qt::ForegroundRole)
        return m_selection && m_selection->isRowSelected(section) ? QColor(Qt::red) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_columns.value(section).caption;
    // Numbers follow the view and not the store, so they run from 1 again under a filter.
    return section + 1;
}

Qt::ItemFlags CxkRecordModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && m_columns[index.column()].kind == Kind::Check)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// Handles check-box clicks only. The store is asked first, and a refusal leaves the model as it
// was, so the box does not show a tick that was not saved.
bool CxkRecordModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || m_columns[index.column()].kind != Kind::Check)
        return false;
    const bool ticked = value.toInt() == Qt::Checked;
    if (postTick && !postTick(index.row(), ticked))
        return false;
    const int source = m_visible.value(index.row(), -1);
    if (source < 0)
        return false;
    // A new tick can move the row out of the current filter: with Show::Selected, an unticked row
    // disappears at once. That changes the row count, hence a full reset, which also clears the
    // view's selection.
    beginResetModel();
    m_rows[source].insert(m_columns[index.column()].field, ticked ? 1 : 0);
    applyFilter();
    endResetModel();
    return true;
}

} // namespace credit

using credit::CxkRecordModel;

namespace {
QString kStoreName()
{
    return QString::fromLatin1(credit::kCxkStoreName);
}
} // namespace

using Column = CxkRecordModel::Column;
using Kind = CxkRecordModel::Kind;

// The build methods create the widgets that connectControls uses, so it has to come last. No data
// is read here; that starts when the form is shown.
Tfrm_xzmx::Tfrm_xzmx(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_xzmx"));
    setWindowTitle(QStringLiteral("诚信库挑选材料"));
    resize(1000, 640);
    // FormCreate: the supplier fields start empty.
    FZTMC.clear();
    FZTDM.clear();
    FGYSBH.clear();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildSearchBar());
    layout->addWidget(buildListBox(), 1);
    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto* rule = new QHBoxLayout(Panel4);
    rule->addWidget(new QLabel(QStringLiteral("本次招标规定扫描件："), Panel4));
    rule->addWidget(new QLabel(QStringLiteral("职称件（营业执照）"), Panel4));
    Panel4->hide();
    layout->addWidget(Panel4);
    layout->addWidget(buildButtons());
    connectControls();
}

// The hint and the search by name.
QWidget* Tfrm_xzmx::buildSearchBar()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* top = new QHBoxLayout(Panel1);
    top->setContentsMargins(20, 6, 50, 6);
    cxk_bt_lab_tsxx = new QLabel(QStringLiteral(" "), Panel1);
    cxk_bt_lab_tsxx->setObjectName(QStringLiteral("cxk_bt_lab_tsxx"));
    cxk_bt_lab_tsxx->setStyleSheet(QStringLiteral("color: red;"));
    top->addWidget(cxk_bt_lab_tsxx);
    top->addStretch();
    Panel3 = new QWidget(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto* search = new QHBoxLayout(Panel3);
    search->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(QStringLiteral("名称："), Panel3);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(Panel3);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    AdvShapeButton3 = new QPushButton(QStringLiteral("搜索"), Panel3);
    AdvShapeButton3->setObjectName(QStringLiteral("AdvShapeButton3"));
    search->addWidget(Label1);
    search->addSpacing(8);
    search->addWidget(Edit1);
    search->addSpacing(20);
    search->addWidget(AdvShapeButton3);
    top->addWidget(Panel3);
    return Panel1;
}

// The four kinds' grids (one shown at a time), the show filter and the
// order buttons.
QWidget* Tfrm_xzmx::buildListBox()
{
    GroupBox1 = new QGroupBox(QStringLiteral("明细列表："), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* middle = new QHBoxLayout(GroupBox1);
    // makeGrid parents each grid to GroupBox1 and adds it to m_gridArea, so both must exist before
    // the first grid is made.
    m_gridArea = new QVBoxLayout;
    middle->addLayout(m_gridArea, 1);
    // Column order matters elsewhere: fitColumns sets widths by position (box, name, an optional
    // second text, date, link), and reloadCurrent puts the focus on column 1, the name.
    grid_zzxy = makeGrid("grid_zzxy", {{QStringLiteral("选择"), QStringLiteral("XZBZ"), Kind::Check},
                                       {QStringLiteral("名称"), QStringLiteral("ZZMC"), Kind::Text},
                                       {QStringLiteral("到期时间"), QStringLiteral("SXRQ"), Kind::Date},
                                       {QStringLiteral("操作"), QStringLiteral("FJMC"), Kind::Link}});
    grid_qyyj = makeGrid("grid_qyyj", {{QStringLiteral("选择"), QStringLiteral("XZBZ"), Kind::Check},
                                       {QStringLiteral("名称"), QStringLiteral("ZBXMMC"), Kind::Text},
                                       {QStringLiteral("合同金额"), QStringLiteral("ZBJE"), Kind::Text},
                                       {QStringLiteral("合同签署时间"), QStringLiteral("HTQSRQ"), Kind::Date},
                                       {QStringLiteral("操作"), QStringLiteral("FJMC"), Kind::Link}});
    grid_qyhj = makeGrid("grid_qyhj", {{QStringLiteral("选择"), QStringLiteral("XZBZ"), Kind::Check},
                                       {QStringLiteral("名称"), QStringLiteral("XMMC"), Kind::Text},
                                       {QStringLiteral("颁奖单位"), QStringLiteral("BJBM"), Kind::Text},
                                       {QStringLiteral("获奖时间"), QStringLiteral("HJRQ"), Kind::Date},
                                       {QStringLiteral("操作"), QStringLiteral("FJMC"), Kind::Link}});
    grid_qt = makeGrid("grid_qt", {{QStringLiteral("选择"), QStringLiteral("XZBZ"), Kind::Check},
                                   {QStringLiteral("名称"), QStringLiteral("XMMC"), Kind::Text},
                                   {QStringLiteral("上传时间"), QStringLiteral("CJSJ"), Kind::Date},
                                   {QStringLiteral("操作"), QStringLiteral("FJMC"), Kind::Link}});
    middle->addLayout(buildSideBar());
    return GroupBox1;
}

QVBoxLayout* Tfrm_xzmx::buildSideBar()
{
    auto* side = new QVBoxLayout;
    GroupBox2 = new QGroupBox(GroupBox1);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* filters = new QVBoxLayout(GroupBox2);
    // The shared parent GroupBox2 makes the three buttons exclude each other. None is checked
    // here, although the model starts with its own filter setting.
    rdbt_xsqb = new QRadioButton(QStringLiteral("显示全部"), GroupBox2);
    rdbt_xsqb->setObjectName(QStringLiteral("rdbt_xsqb"));
    rdbt_xsxz = new QRadioButton(QStringLiteral("只显示选择项"), GroupBox2);
    rdbt_xsxz->setObjectName(QStringLiteral("rdbt_xsxz"));
    rdbt_xswxx = new QRadioButton(QStringLiteral("只显示未选择项"), GroupBox2);
    rdbt_xswxx->setObjectName(QStringLiteral("rdbt_xswxx"));
    for (QRadioButton* b : {rdbt_xsqb, rdbt_xsxz, rdbt_xswxx})
        filters->addWidget(b);
    GroupBox3 = new QGroupBox(GroupBox1);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto* order = new QVBoxLayout(GroupBox3);
    AdvShapeButton4 = new QPushButton(QStringLiteral("上移"), GroupBox3);
    AdvShapeButton4->setObjectName(QStringLiteral("AdvShapeButton4"));
    AdvShapeButton5 = new QPushButton(QStringLiteral("下移"), GroupBox3);
    AdvShapeButton5->setObjectName(QStringLiteral("AdvShapeButton5"));
    order->addWidget(AdvShapeButton4);
    order->addWidget(AdvShapeButton5);
    side->addWidget(GroupBox2);
    side->addWidget(GroupBox3);
    side->addStretch();
    return side;
}

// Sync again, confirm and cancel.
QWidget* Tfrm_xzmx::buildButtons()
{
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* bottom = new QHBoxLayout(Panel2);
    btn_cxtb = new QPushButton(QStringLiteral("重新同步"), Panel2);
    btn_cxtb->setObjectName(QStringLiteral("btn_cxtb"));
    btn_qd = new QPushButton(QStringLiteral("确定"), Panel2);
    btn_qd->setObjectName(QStringLiteral("btn_qd"));
    btn_qx = new QPushButton(QStringLiteral("取消"), Panel2);
    btn_qx->setObjectName(QStringLiteral("btn_qx"));
    bottom->addStretch();
    bottom->addWidget(btn_cxtb);
    bottom->addSpacing(40);
    bottom->addWidget(btn_qd);
    bottom->addSpacing(40);
    bottom->addWidget(btn_qx);
    bottom->addStretch();
    return Panel2;
}

// The radio buttons are connected through clicked, which setChecked does not emit, so the search
// can uncheck them from code without starting a filter.
void Tfrm_xzmx::connectControls()
{
    connect(AdvShapeButton3, &QPushButton::clicked, this, &Tfrm_xzmx::AdvShapeButton3Click);
    connect(Edit1, &QLineEdit::returnPressed, this, &Tfrm_xzmx::AdvShapeButton3Click);
    connect(rdbt_xsqb, &QRadioButton::clicked, this, &Tfrm_xzmx::rdbt_xsqbClick);
    connect(rdbt_xsxz, &QRadioButton::clicked, this, &Tfrm_xzmx::rdbt_xsxzClick);
    connect(rdbt_xswxx, &QRadioButton::clicked, this, &Tfrm_xzmx::rdbt_xswxxClick);
    connect(AdvShapeButton4, &QPushButton::clicked, this, &Tfrm_xzmx::AdvShapeButton4Click);
    connect(AdvShapeButton5, &QPushButton::clicked, this, &Tfrm_xzmx::AdvShapeButton5Click);
    connect(btn_qd, &QPushButton::clicked, this, &Tfrm_xzmx::btn_qdClick);
    connect(btn_qx, &QPushButton::clicked, this, &Tfrm_xzmx::btn_qxClick);
    connect(btn_cxtb, &QPushButton::clicked, this, &Tfrm_xzmx::btn_cxtbClick);
}

Tfrm_xzmx::~Tfrm_xzmx() = default;

QTableView* Tfrm_xzmx::makeGrid(const char* name, QList<Column> columns)
{
    auto* grid = new QTableView(GroupBox1);
    grid->setObjectName(QString::fromLatin1(name));
    auto* model = new CxkRecordModel(std::move(columns), grid);
    // Routes each tick through the form, which checks the limit and stores it before the model
    // changes. The model belongs to the grid and the grid to the form's widgets, so the captured
    // pointer is valid for as long as the model is in use.
    model->postTick = [this](int row, bool ticked) { return qy_cxk_xx_PropertiesChange(row, ticked); };
    grid->setModel(model);
    model->setSelection(grid->selectionModel());
    // The corner above the row numbers names them.
    if (auto* corner = grid->findChild<QAbstractButton*>()) {
        auto* label = new QLabel(QStringLiteral("序号"), corner);
        label->setObjectName(QStringLiteral("cornerText"));
        label->setAlignment(Qt::AlignCenter);
        // Lets clicks pass through the label to the corner button beneath it.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* fill = new QHBoxLayout(corner);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(label);
    }
    // Rows are shown in the stored order, which the move buttons change, so sorting and header
    // clicks are switched off.
    grid->setSortingEnabled(false);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // No cell editor can open, yet the check boxes still work: a click on a box reaches setData
    // through the delegate and not through an edit trigger.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setDefaultSectionSize(30);
    grid->verticalHeader()->setFixedWidth(35);
    grid->horizontalHeader()->setSectionsClickable(false);
    auto* empty = new QLabel(QStringLiteral("没有数据"), grid->viewport());
    empty->setObjectName(QStringLiteral("emptyText"));
    empty->move(12, 12);
    // Filling, searching, filtering and ticking all announce themselves as a model reset, so this
    // one signal keeps the text right. The direct call below covers the time before the first
    // reset.
    auto updateEmpty = [model, empty] { empty->setVisible(model->rowCount() == 0); };
    connect(model, &QAbstractItemModel::modelReset, empty, updateEmpty);
    updateEmpty();
    connect(grid, &QTableView::clicked, this, &Tfrm_xzmx::grid_ViewCellClick);
    grid->hide();
    m_gridArea->addWidget(grid);
    return grid;
}

// The cast holds because makeGrid gives each of the form's grids a CxkRecordModel; a grid with
// another model must not be passed.
CxkRecordModel* Tfrm_xzmx::modelOf(QTableView* grid) const
{
    return grid ? static_cast<CxkRecordModel*>(grid->model()) : nullptr;
}

// Has to agree with cxkKindTable: a category must lead to the grid whose column fields exist in
// that category's table. Anything else gives null, and the callers decide what that means.
QTableView* Tfrm_xzmx::gridOf(const QString& lb) const
{
    if (lb == QLatin1String("0") || lb == QLatin1String("1"))
        return grid_zzxy;
    if (lb == QLatin1String("2"))
        return grid_qyyj;
    if (lb == QLatin1String("3"))
        return grid_qyhj;
    if (lb == QLatin1String("9"))
        return grid_qt;
    return nullptr;
}

// Values for statements that bind MLID, LB, BID, UGUID in this order, such as scopeList,
// selectedList and selectedAttachmentCount. The statements that check or clear a scope bind LB
// first and cannot take this list.
QVariantList Tfrm_xzmx::scope() const
{
    return {FDIRID, FLB, FBID, FURL_MD5};
}

void Tfrm_xzmx::setPreviewWindow(TfrmVELGridYuLan* window)
{
    m_programPreview = window;
}

// A window given through setPreviewWindow takes precedence. Otherwise one is made at the first
// preview, owned by the form, and used again for later ones.
TfrmVELGridYuLan* Tfrm_xzmx::previewWindow()
{
    if (m_programPreview)
        return m_programPreview;
    if (!m_ownPreview)
        m_ownPreview = new TfrmVELGridYuLan(this);
    return m_ownPreview;
}

void Tfrm_xzmx::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The form can be shown more than once, so a choice from an earlier showing must not survive
    // into this one.
    m_choice = {};
    // After the first paint, so the window is there while the platform answers.
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

// The display comes last because it lists what the store holds after the download step.
void Tfrm_xzmx::FormShow()
{
    cxk_Connected();
    cxk_download();
    cxk_Display();
}

// QDialog sends accept, reject and the window's close button through here, so this one test keeps
// the form open while a synchronisation is running. The connection is released before the dialog
// ends.
void Tfrm_xzmx::done(int result)
{
    if (isSynchronising())
        return;
    dm().disconnectGGDB();
    QDialog::done(result);
}

// Empties and hides all four grids first, so rows of an earlier category cannot remain, then loads
// the grid for FLB. With an unknown category no grid is shown.
void Tfrm_xzmx::cxk_Display()
{
    for (QTableView* grid : {grid_zzxy, grid_qyyj, grid_qyhj, grid_qt}) {
        modelOf(grid)->clearRows();
        grid->hide();
    }
    cxk_bt_lab_tsxx->setText(QStringLiteral(" "));
    // A limit of 0 or less means no limit, and the hint stays blank.
    if (FMaxCount > 0)
        cxk_bt_lab_tsxx->setText(QString::asprintf("本项内容最多支持选择 %d 个文件！", FMaxCount));
    QTableView* grid = gridOf(FLB);
    if (grid) {
        try {
            cxk_Connected();
            reloadCurrent(-1);
            // Set only after the rows were read. Search, filters, ticking and moving work on this
            // pointer and do nothing while it is null.
            cxGrid1DBTableView1 = grid;
            grid->show();
            // With nothing to list, the limit hint gives way to the reason: the last failure if
            // there is one, otherwise the advice to maintain the records on the platform first.
            if (modelOf(grid)->rowCount() == 0)
                cxk_bt_lab_tsxx->setText(lastFailure().isEmpty()
                                             ? QStringLiteral("请到Dunmere市公共资源交易平台维护主题库信息后再进行同步！")
                                             : lastFailure());
        } catch (const std::exception&) {
            credit::say(QStringLiteral("读取数据异常！"));
        }
    }
    SetDisplayGridByLB(FLB);
}

// Reads the scope's rows from the store into the grid of FLB. The category must be a known one,
// since the grid is used without a test, and database errors pass to the caller. A focusRow of -1
// leaves the selection alone; any other value is a row of the view, ignored when out of range.
void Tfrm_xzmx::reloadCurrent(int focusRow)
{
    QTableView* grid = gridOf(FLB);
    const QString kind = credit::cxkKindTable(FLB);
    sqlite::Query& query = FLB == QLatin1String("2")   ? dm().qy_cxk_qyyj
                           : FLB == QLatin1String("3") ? dm().qy_cxk_qyhj
                           : FLB == QLatin1String("9") ? dm().qy_cxk_qt
                                                       : dm().qy_cxk_zzxx;
    // scopeList ends with the sort by SXH; the added ID gives rows with equal SXH a fixed order,
    // so they do not change places between two reads.
    query.setSQL(credit::cxksql::scopeList(kind) + QStringLiteral(", ID"));
    query.open(scope());
    QVector<QVariantMap> rows;
    // The rows are copied out so that the query can be closed before the model takes them.
    for (int i = 0; i < query.recordCount(); ++i)
        rows << query.rowAt(i);
    const QStringList fields = query.fieldNames();
    query.close();
    modelOf(grid)->setRows(fields, rows);
    if (focusRow >= 0 && focusRow < modelOf(grid)->rowCount()) {
        grid->setCurrentIndex(modelOf(grid)->index(focusRow, 1));
        grid->selectRow(focusRow);
    }
}

void Tfrm_xzmx::SetDisplayGridByLB(const QString& lb)
{
    for (QTableView* grid : {grid_zzxy, grid_qyyj, grid_qyhj, grid_qt})
        grid->hide();
    if (QTableView* grid = gridOf(lb)) {
        grid->show();
        grid->raise();
        fitColumns();
    }
}

// Searches the name field of the current category and then unchecks the filter buttons, because
// setSearch has dropped the tick filter they stood for.
void Tfrm_xzmx::AdvShapeButton3Click()
{
    if (!cxGrid1DBTableView1)
        return;
    modelOf(cxGrid1DBTableView1)->setSearch(credit::cxkNameField(FLB), Edit1->text());
    for (QRadioButton* b : {rdbt_xsqb, rdbt_xsxz, rdbt_xswxx}) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for the moment and then restored.
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
    }
}

// Like the other two filter buttons, this ends a search that is in force; the text in Edit1 stays
// and is used again at the next search.
void Tfrm_xzmx::rdbt_xsqbClick()
{
    if (cxGrid1DBTableView1)
        modelOf(cxGrid1DBTableView1)->setShow(CxkRecordModel::Show::All);
}

void Tfrm_xzmx::rdbt_xsxzClick()
{
    if (cxGrid1DBTableView1)
        modelOf(cxGrid1DBTableView1)->setShow(CxkRecordModel::Show::Selected);
}

void Tfrm_xzmx::rdbt_xswxxClick()
{
    if (cxGrid1DBTableView1)
        modelOf(cxGrid1DBTableView1)->setShow(CxkRecordModel::Show::Unselected);
}

void Tfrm_xzmx::AdvShapeButton4Click()
{
    move(true);
}

void Tfrm_xzmx::AdvShapeButton5Click()
{
    move(false);
}

// Moves one record by exchanging its SXH with that of the neighbouring row, then reads the list
// again. The neighbour is the next row in the view, so under a filter the exchange is with the
// nearest visible record, whatever hidden ones lie between.
void Tfrm_xzmx::move(bool up)
{
    QTableView* grid = cxGrid1DBTableView1;
    if (!grid || isSynchronising())
        return;
    CxkRecordModel* model = modelOf(grid);
    const QModelIndexList selected = grid->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        credit::say(QStringLiteral("未选中任何行"));
        return;
    }
    if (selected.size() > 1) {
        credit::say(up ? QStringLiteral("请选择一行记录再上移") : QStringLiteral("请选择一行记录再下移"));
        return;
    }
    int row = selected.first().row();
    if (up && row == 0) {
        credit::say(QStringLiteral("已到第一行不能继续上移"));
        return;
    }
    if (!up) {
        // Downwards, the current cell decides the row when there is one. At the last row the
        // method returns without a message, unlike the first row on the way up.
        row = grid->currentIndex().isValid() ? grid->currentIndex().row() : row;
        if (row >= model->rowCount() - 1)
            return;
    }
    if (!model->fieldNames().contains(QStringLiteral("SXH"), Qt::CaseInsensitive)) {
        credit::say(up ? QStringLiteral("没有排序列，不能上移") : QStringLiteral("没有排序列，不能下移"));
        return;
    }
    const int neighbour = up ? row - 1 : row + 1;
    // A missing, non-numeric or zero SXH is replaced by the row's position counted from 1, so
    // records stored without an order can be moved too.
    auto orderOf = [model](int r) {
        bool ok = false;
        const int sxh = model->rowAt(r).value(QStringLiteral("SXH")).toInt(&ok);
        return ok && sxh != 0 ? sxh : r + 1;
    };
    int a = orderOf(row);
    int b = orderOf(neighbour);
    // Exchanging equal numbers would change nothing, so new ones are made from the position, the
    // smaller for the row that is to stand first. Moving row 3 up with equal numbers: the
    // neighbour is 2, a becomes 4 and b becomes 3, so the neighbour is stored with 4 and the moved
    // row with 3.
    if (a == b) {
        a = up ? neighbour + 2 : neighbour + 1;
        b = up ? neighbour + 1 : neighbour + 2;
    }
    const QString kind = credit::cxkKindTable(FLB);
    try {
        // The values are crossed: a, taken from the moved row, goes to the neighbour, and b goes
        // to the moved row. With 5 for the row and 4 for the neighbour, the row ends with 4 and
        // the neighbour with 5.
        credit::ExecLocalDbSql(dm(), kStoreName(), credit::cxksql::postOrder(kind),
                               {a, model->rowAt(neighbour).value(QStringLiteral("ID"))});
        credit::ExecLocalDbSql(dm(), kStoreName(), credit::cxksql::postOrder(kind),
                               {b, model->rowAt(row).value(QStringLiteral("ID"))});
        // The focus follows the moved record, so the button can be pressed repeatedly.
        reloadCurrent(up ? row - 1 : row + 1);
    } catch (const std::exception&) {
        credit::say(QStringLiteral("读取数据异常！"));
    }
}

// Called by the model before it changes a tick; false makes it keep the old state. A tick is
// therefore refused during a synchronisation, over the limit, or when the update changed no row.
bool Tfrm_xzmx::qy_cxk_xx_PropertiesChange(int row, bool ticked)
{
    if (isSynchronising() || !cxGrid1DBTableView1)
        return false;
    const QString kind = credit::cxkKindTable(FLB);
    const QVariantMap record = modelOf(cxGrid1DBTableView1)->rowAt(row);
    // Only a new tick can exceed the limit, so removing one skips the check.
    if (ticked && FMaxCount > 0) {
        const QString jid = record.value(QStringLiteral("JID")).toString();
        // A record already ticked in the store is part of the count, so ticking it again must not
        // be refused for lack of room.
        const bool storedTicked = credit::CountLocalDbRows(dm(), kStoreName(), credit::cxksql::selectedList(kind, true),
                                                           scope() << jid)
                                  > 0;
        // The limit counts ticked records. With a limit of 3, two stored ticks pass because 2 > 2
        // is false, and three are refused because 3 > 2.
        if (!storedTicked
            && credit::CountLocalDbRows(dm(), kStoreName(), credit::cxksql::selectedList(kind, false), scope())
                   > FMaxCount - 1) {
            credit::say(QString::asprintf("本项内容最多支持选择 %d 个文件！本次选择已经取消！", FMaxCount));
            return false;
        }
    }
    // The tick is stored as soon as it is made.
    return credit::ExecLocalDbSql(dm(), kStoreName(), credit::cxksql::postTick(kind),
                                  {ticked ? 1 : 0, record.value(QStringLiteral("ID"))})
           > 0;
}

// Makes a new temporary file name with the attachment's own extension in lower case: "scan.JPG"
// gives ".jpg", and a name without extension gives ".jpeg". FTempDir is used when set, the private
// temporary directory otherwise.
QString Tfrm_xzmx::pictureFileName(const QVariantMap& attachment) const
{
    QString ext = QFileInfo(attachment.value(QStringLiteral("FJMC")).toString()).suffix().toLower();
    ext = ext.isEmpty() ? QStringLiteral(".jpeg") : QLatin1Char('.') + ext;
    const QString dir = FTempDir.isEmpty() ? platform::privateTempDir() : FTempDir;
    return ClientHelpers::NewTempFileName(dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'), ext);
}

// Downloads one attachment to the given file and also stores its bytes in the database. On success
// the file remains for the caller; after a failed download or an unreadable picture it is removed.
// Database errors are not caught here.
bool Tfrm_xzmx::fetchPicture(const QVariantMap& attachment, int total, int index, const QString& file)
{
    const QString url = attachment.value(QStringLiteral("XZDZ")).toString();
    // Checked before the file is created, so a refused address leaves nothing behind. The scheme
    // may be in any case, and a form without a download function fails here as well.
    if (!url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) || !downloadPicture)
        return false;
    {
        // Owner-only before the first byte arrives.
        QFile target(file);
        // The file is opened only to create it empty and set its permissions; the enclosing block
        // closes it before the download writes to the same path.
        if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        target.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    int status = 0;
    const bool completed = downloadPicture({total, index, file, url}, status);
    QImageReader reader(file);
    // The extension comes from the attachment's name and may not match its content, so the format
    // is detected from the bytes.
    reader.setDecideFormatFromContent(true);
    // Decoding the whole picture also rejects an answer with status 200 whose body is no image,
    // such as an error page.
    if (!completed || status != 200 || reader.read().isNull()) {
        QFile::remove(file);
        return false;
    }
    QFile picture(file);
    if (!picture.open(QIODevice::ReadOnly))
        return false;
    // The bytes are stored as received, not encoded again. This also sets SFXZ to 1, so later
    // previews need no download for this attachment.
    credit::ExecLocalDbSql(dm(), kStoreName(), credit::cxksql::storePicture(),
                           {picture.readAll(), attachment.value(QStringLiteral("ID"))});
    return true;
}

// Builds the list of pictures for the caller. Any failure shows a message and returns with the
// form still open and chosen not set, so files gathered up to that point do not count as a choice.
void Tfrm_xzmx::btn_qdClick()
{
    if (isSynchronising())
        return;
    // A second try after a failed one starts from no pictures.
    m_choice = {};
    // Tested before the table name is used, since an unknown category has none and the statements
    // would be incomplete.
    if (!credit::isCxkCategory(FLB)) {
        credit::say(QStringLiteral("\"") + FLB + QStringLiteral("\"类别信息有误，不能生成！"));
        return;
    }
    const QString kind = credit::cxkKindTable(FLB);
    const QString nameField = credit::cxkNameField(FLB);
    try {
        cxk_Connected();
        // The number of attachments of all ticked records is passed to each download together with
        // the running number k, which also counts pictures taken from the store.
        const int total = dm().conGGDB.scalar(credit::cxksql::selectedAttachmentCount(kind), scope()).toInt();
        dm().qry_ggdb1.setSQL(credit::cxksql::scopeList(kind) + QStringLiteral(", ID"));
        dm().qry_ggdb1.open(scope());
        QVector<QVariantMap> records;
        for (int i = 0; i < dm().qry_ggdb1.recordCount(); ++i)
            records << dm().qry_ggdb1.rowAt(i);
        dm().qry_ggdb1.close();
        int n = 0;
        int k = 0;
        for (const QVariantMap& record : records) {
            // Counts every record, ticked or not, so the caption carries the position in the full
            // list: with the first and third ticked, the captions begin with 1 and 3.
            ++n;
            if (!credit::isTrue(record.value(QStringLiteral("XZBZ"))))
                continue;
            const QString name = record.value(nameField).toString();
            const QString caption = QString::number(n) + QStringLiteral("、") + name;
            dm().qry_ggdb2.setSQL(credit::cxksql::recordAttachments());
            dm().qry_ggdb2.open({FLB, record.value(QStringLiteral("JID"))});
            QVector<QVariantMap> attachments;
            for (int i = 0; i < dm().qry_ggdb2.recordCount(); ++i)
                attachments << dm().qry_ggdb2.rowAt(i);
            dm().qry_ggdb2.close();
            for (const QVariantMap& attachment : attachments) {
                ++k;
                const QString fjmc = attachment.value(QStringLiteral("FJMC")).toString();
                const QString where = credit::quoted(name) + QStringLiteral("--") + credit::quoted(fjmc);
                const QString file = pictureFileName(attachment);
                // A picture already stored is written to the file from the database. If writing
                // fails or the stored bytes are nearly empty, the size test below sends it to the
                // download instead.
                if (attachment.value(QStringLiteral("SFXZ")).toInt() == 1) {
                    QFile out(file);
                    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
                        out.write(attachment.value(QStringLiteral("XZTP")).toByteArray());
                    }
                }
                // A file under 10 bytes is treated as no picture. This covers attachments never
                // downloaded, for which no file exists yet.
                if (!QFileInfo::exists(file) || QFileInfo(file).size() < 10) {
                    if (!fetchPicture(attachment, total, k, file)) {
                        credit::say(QStringLiteral("下载图片失败！图片信息：") + where);
                        return;
                    }
                }
                if (!QFileInfo::exists(file) || QFileInfo(file).size() < 6) {
                    credit::say(QStringLiteral("保存图片失败！图片信息：") + where);
                    return;
                }
                // The two lists run in parallel: entry i of one belongs to entry i of the other. A
                // record with three attachments adds its caption three times.
                m_choice.pictureCaptions << caption;
                m_choice.pictureFiles << file;
            }
        }
    } catch (const std::exception&) {
        credit::say(QStringLiteral("读取数据异常！"));
        return;
    }
    // Set only after every picture is in place, and before accept, so the caller sees a complete
    // choice when the dialog ends.
    m_choice.chosen = true;
    accept();
}

void Tfrm_xzmx::btn_qxClick()
{
    m_choice.chosen = false;
    reject();
}

void Tfrm_xzmx::btn_cxtbClick()
{
    if (isSynchronising())
        return;
    cxk_cxtb_scsj();
    cxk_download();
    cxk_Display();
}

// Opens the preview for a click in the link column. Attachments not stored yet are downloaded
// first, and one failure stops the preview altogether.
void Tfrm_xzmx::grid_ViewCellClick(const QModelIndex& index)
{
    // The clicked grid is the signal's sender; a direct call has no sender and falls back to the
    // current grid.
    auto* grid = qobject_cast<QTableView*>(sender());
    if (!grid)
        grid = cxGrid1DBTableView1;
    // A click with Ctrl or Shift held extends the row selection, so it does not open the preview.
    if (!grid || isSynchronising() || !index.isValid() || index.column() != modelOf(grid)->linkColumn()
        || QApplication::keyboardModifiers() != Qt::NoModifier)
        return;
    const QString jid = modelOf(grid)->rowAt(index.row()).value(QStringLiteral("JID")).toString();
    QVector<QVariantMap> attachments;
    try {
        dm().qry_ggdb2.setSQL(credit::cxksql::recordAttachments());
        dm().qry_ggdb2.open({FLB, jid});
        for (int i = 0; i < dm().qry_ggdb2.recordCount(); ++i)
            attachments << dm().qry_ggdb2.rowAt(i);
        dm().qry_ggdb2.close();
    } catch (const std::exception&) {
        credit::say(QStringLiteral("读取数据异常！"));
        return;
    }
    if (attachments.isEmpty()) {
        credit::say(QStringLiteral("没有图片信息，不能预览！"));
        return;
    }
    int k = 0;
    for (const QVariantMap& attachment : attachments) {
        // Counted before stored pictures are skipped, so k is the attachment's position: with the
        // second of three already stored, the downloads are numbered 1 and 3 of 3.
        ++k;
        if (attachment.value(QStringLiteral("SFXZ")).toInt() == 1)
            continue;
        log4me::LogInfo(QStringLiteral("FJURL:") + attachment.value(QStringLiteral("XZDZ")).toString());
        if (!fetchPicture(attachment, int(attachments.size()), k, pictureFileName(attachment))) {
            credit::say(QStringLiteral("下载图片失败！图片信息：")
                        + credit::quoted(attachment.value(QStringLiteral("FJMC")).toString()));
            return;
        }
    }
    TfrmVELGridYuLan* preview = previewWindow();
    // The preview window reads these fields when it is shown, so they must be set before exec. A
    // reused window still holds the values of the previous record.
    preview->DM = &dm();
    preview->FLB = FLB;
    preview->FDIRID = FDIRID;
    preview->FBID = FBID;
    preview->FJID = jid;
    preview->exec();
}

void Tfrm_xzmx::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    fitColumns();
}

// Gives the name columns whatever the fixed ones leave over. Of the 370 taken off, 80 + 150 + 100
// = 330 are the box, date and link columns, and 40 stay free. A viewport of 970 gives one name
// column 600, or two of 300 each. In a narrow window the result can turn negative, so no column is
// set below 40.
void Tfrm_xzmx::fitColumns()
{
    for (QTableView* grid : {grid_zzxy, grid_qyyj, grid_qyhj, grid_qt}) {
        const int w = grid->viewport()->width();
        const bool twoTexts = grid == grid_qyyj || grid == grid_qyhj;
        const int name = twoTexts ? (w - 370) / 2 : w - 370;
        QList<int> widths{80, name};
        if (twoTexts)
            widths << name;
        widths << 150 << 100;
        for (int c = 0; c < widths.size(); ++c)
            grid->setColumnWidth(c, qMax(widths[c], 40));
    }
}

TfrmVELGridYuLan::TfrmVELGridYuLan(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmVELGridYuLan"));
    setWindowTitle(QStringLiteral("预览"));
    auto* layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    m_cards = new QWidget(scroll);
    new QVBoxLayout(m_cards);
    scroll->setWidget(m_cards);
    layout->addWidget(scroll);
}

// Pictures are loaded at each showing, so a reused window follows the fields set just before exec.
void TfrmVELGridYuLan::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    loadPictures();
    setWindowState(windowState() | Qt::WindowMaximized);
}

// Counts picture labels, including those of attachments whose bytes could not be shown.
int TfrmVELGridYuLan::cardCount() const
{
    return int(m_cards->findChildren<QLabel*>(QStringLiteral("picture")).size());
}

// Rebuilds the cards from the store: the old ones are removed first, so without a data module or
// after a failed read the window is empty and does not show the previous record.
void TfrmVELGridYuLan::loadPictures()
{
    auto* layout = static_cast<QVBoxLayout*>(m_cards->layout());
    // takeAt hands over the item but not its widget, so both are deleted. The stretch at the end
    // has no widget, and deleting null does nothing.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!DM)
        return;
    sqlite::Query& query = DM->qy_cxk_fj;
    // Values are added under the same conditions, and in the same order, as previewAttachments
    // adds placeholders: LB, then MLID, then JID. An empty field widens the selection, so without
    // FJID every record's attachments are shown.
    QVariantList values{FLB};
    if (!FDIRID.isEmpty())
        values << FDIRID;
    if (!FJID.isEmpty())
        values << FJID;
    try {
        query.setSQL(credit::cxksql::previewAttachments(!FDIRID.isEmpty(), !FJID.isEmpty()));
        query.open(values);
    } catch (const std::exception&) {
        credit::say(QStringLiteral("读取数据异常！"));
        return;
    }
    // Leaves 80 for margins and the scroll bar but does not go below 400: a window 1000 wide
    // allows 920. Wider pictures are scaled down to this, and smaller ones keep their size.
    const int width = qMax(400, this->width() - 80);
    for (int i = 0; i < query.recordCount(); ++i) {
        auto* card = new QWidget(m_cards);
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->addWidget(new QLabel(QStringLiteral("文件名称：") + query.value(i, QStringLiteral("FJMC")).toString(), card));
        auto* picture = new QLabel(card);
        picture->setObjectName(QStringLiteral("picture"));
        QImage image;
        image.loadFromData(query.value(i, QStringLiteral("XZTP")).toByteArray());
        // An attachment without stored bytes, or with bytes Qt cannot decode, keeps its card with
        // the file name and an empty picture.
        if (!image.isNull())
            picture->setPixmap(QPixmap::fromImage(image.width() > width ? image.scaledToWidth(width, Qt::SmoothTransformation)
                                                                        : image));
        cardLayout->addWidget(picture);
        layout->addWidget(card);
    }
    // Takes up the spare height, so that a few small cards stay at the top and are not spread over
    // the window.
    layout->addStretch();
    query.close();
}

Tcxk_xzsflx_frm::Tcxk_xzsflx_frm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("cxk_xzsflx_frm"));
    setWindowTitle(QStringLiteral("诚信库同步"));
}
