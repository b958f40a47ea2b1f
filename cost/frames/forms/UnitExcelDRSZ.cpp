/*
 * Lets the user choose a workbook's sheet and row range and tie each import field to a sheet
 * column, with the sheet's cells in view. The dialog keeps little state of its own: sheets,
 * fields, row range and focused field live in its ExcelImport member, core. User input is passed
 * to core, and after a call that can change the fields or the sheet the dialog reads them back
 * into its two table models and restores the focused record. Core in turn reaches the dialog
 * through three callbacks, for showing and hiding the wait window and for closing. InitExcelData
 * loads a file into the dialog and can be called again for the next import, since closing only
 * hides the dialog.
 */
#include "cost/frames/forms/UnitExcelDRSZ.h"

#include "common/forms/frmWait.h"
#include "common/workbook/CellText.h"
#include "common/workbook/Workbook.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace cost {

// ---- Preview ----------------------------------------------------------------------

void TSheetPreviewModel::setSheet(const workbook::Workbook* book, const workbook::Sheet* sheet)
{
    // Only the pointers are kept. The book and sheet must stay alive until the next call, and must
    // be given both or as null together, because data() tests the sheet alone before it uses the
    // book. The reset makes the view read the new size.
    beginResetModel();
    m_book = book;
    m_sheet = sheet;
    endResetModel();
}

int TSheetPreviewModel::rowCount(const QModelIndex& parent) const
{
    // Without a sheet the table is empty. A valid parent has no children, as in any flat table
    // model.
    return parent.isValid() || !m_sheet ? 0 : m_sheet->rowCount();
}

int TSheetPreviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_sheet ? 0 : m_sheet->columnCount();
}

QVariant TSheetPreviewModel::data(const QModelIndex& index, int role) const
{
    if (!m_sheet || !index.isValid() || role != Qt::DisplayRole)
        return {};
    return workbook::ShownCellText(*m_book, *m_sheet, index.row(), index.column());
}

QVariant TSheetPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Columns are captioned by name as in a spreadsheet. Rows count from 1, so section 0 reads
    // "1", the same start as the lowest 起始行.
    return orientation == Qt::Horizontal ? ColumnNameByIndex(section, false) : QString::number(section + 1);
}

Qt::ItemFlags TSheetPreviewModel::flags(const QModelIndex& index) const
{
    // Read-only: cells are selected, never edited.
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// ---- Field records ----------------------------------------------------------------

TFieldRecordsModel::TFieldRecordsModel(ExcelImport& import, QObject* parent)
    : QAbstractTableModel(parent), m_import(import)
{
}

// The records belong to core and are changed there without the model's knowledge, so the whole
// table is announced as new. The view loses its current row by this; callers follow up with
// focusRecord.
void TFieldRecordsModel::refresh()
{
    beginResetModel();
    endResetModel();
}

int TFieldRecordsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_import.fields.size());
}

int TFieldRecordsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant TFieldRecordsModel::data(const QModelIndex& index, int role) const
{
    // The list in core can change between two refreshes, so the row is checked against its present
    // size.
    if (!index.isValid() || index.row() >= m_import.fields.size())
        return {};
    const TFieldRecord& f = m_import.fields.at(index.row());
    if (role == Qt::TextAlignmentRole && index.column() > 0)
        return int(Qt::AlignCenter);
    // The edit role gives the same text as the display, which is where the position editor gets
    // its starting text.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case 0: return f.name;
    case 1: return f.position;
    // A column number of 0 or below means that none is set and shows as blank.
    default: return f.column > 0 ? QString::number(f.column) : QString();
    }
}

QVariant TFieldRecordsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    static const char* const captions[] = {"名称", "对应位置", "列数"};
    return section >= 0 && section < 3 ? QString::fromUtf8(captions[section]) : QString();
}

Qt::ItemFlags TFieldRecordsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Only 对应位置 can be typed; the column number beside it follows from core.
    if (index.column() == 1)
        f |= Qt::ItemIsEditable;
    return f;
}

// Hands the text to core, which keeps the record. An empty text is passed on as well, so a
// position can be cleared.
bool TFieldRecordsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != 1 || role != Qt::EditRole)
        return false;
    m_import.setFieldPosition(index.row(), value.toString());
    // Covers columns 1 and 2, because a new position can change the column number shown next to
    // it.
    Q_EMIT dataChanged(this->index(index.row(), 1), this->index(index.row(), 2));
    return true;
}

namespace {

// The 对应位置 editor: two letters at most, shown upper-case, and every
// change posted at once so 列数 follows while typing.
class TPositionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(QStringLiteral("edt_position"));
        edit->setAlignment(Qt::AlignCenter);
        // The empty text is valid, so the field can be cleared. Small letters must be let through
        // here, since they are only raised to capitals after they have been typed.
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-zA-Z]{0,2}")), edit));
        // The index offers its model as const only, but the handler below has to write to it.
        QAbstractItemModel* model = const_cast<QAbstractItemModel*>(index.model());
        // The handler runs long after this call, when a plain index may no longer fit the model. A
        // persistent one follows its row and turns invalid after a model reset, which the handler
        // checks.
        const QPersistentModelIndex at(index);
        // textEdited comes from user input only, not from setText, so the correction below does
        // not call the handler again. With edit as the context, the connection ends with the
        // editor.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, model, at](const QString& text) {
            const QString upper = text.toUpper();
            if (upper != text) {
                // setText moves the cursor to the end, so it is put back: "a" typed in front of
                // "B" gives "AB" with the cursor still after the first letter.
                const int cursor = edit->cursorPosition();
                edit->setText(upper);
                edit->setCursorPosition(cursor);
            }
            // The text goes into the model at each keystroke, so leaving the editor with Esc does
            // not take it back.
            if (at.isValid())
                model->setData(at, upper);
        });
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
    }
    // Called when the editor commits. The typed text has been posted already, so this normally
    // writes the same value again.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QLineEdit*>(editor)->text().toUpper());
    }
};

} // namespace

// ---- 末尾行 -----------------------------------------------------------------------

QString TEmptyZeroSpinBox::textFromValue(int value) const
{
    // 0 is shown as the hint beside it names it: to the sheet's last row.
    return QString::number(value);
}

// An emptied box counts as 0, the same as a typed 0.
int TEmptyZeroSpinBox::valueFromText(const QString& text) const
{
    return text.trimmed().isEmpty() ? 0 : text.trimmed().toInt();
}

// QSpinBox treats an empty text as unfinished and would bring back a value on leaving the box.
// Accepting it lets valueFromText turn it into 0, which the range must therefore include.
QValidator::State TEmptyZeroSpinBox::validate(QString& text, int& pos) const
{
    if (text.trimmed().isEmpty())
        return QValidator::Acceptable;
    return QSpinBox::validate(text, pos);
}

// ---- The dialog ---------------------------------------------------------------------

TfrmExcelDRSZ::TfrmExcelDRSZ(std::function<sqlite::Connection&()> database, std::function<QString()> templateCode,
                             QWidget* parent)
    : QDialog(parent), core(std::move(database), std::move(templateCode))
{
    // FormCreate
    setObjectName(QStringLiteral("frmExcelDRSZ"));
    setWindowTitle(QStringLiteral("EXCEL文件导入设置"));
    setModal(true);
    FisShowed = false;

    auto* layout = new QVBoxLayout(this);
    // Top band: the sheet on the left half, the row range on the right.
    auto* top = new QWidget(this);
    top->setFixedHeight(65);
    auto* band = new QHBoxLayout(top);
    auto* left = new QHBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("工作表名称："), top));
    combobox_bmc = new QComboBox(top);
    combobox_bmc->setObjectName(QStringLiteral("combobox_bmc"));
    combobox_bmc->setEditable(false);
    left->addWidget(combobox_bmc, 1);
    band->addLayout(left, 1);
    auto* range = new QVBoxLayout;
    auto* rows = new QHBoxLayout;
    rows->addWidget(new QLabel(QStringLiteral("起始行："), top));
    edt_qsh = new QSpinBox(top);
    edt_qsh->setObjectName(QStringLiteral("edt_qsh"));
    // Rows are counted from 1 here, as in the preview's row captions.
    edt_qsh->setRange(1, workbook::kMaxRows);
    edt_qsh->setValue(1);
    rows->addWidget(edt_qsh);
    rows->addWidget(new QLabel(QStringLiteral("末尾行："), top));
    edt_mwh = new TEmptyZeroSpinBox(top);
    edt_mwh->setObjectName(QStringLiteral("edt_mwh"));
    // Starts at 0 rather than 1, because 0 stands for "no last row given", as the hint below tells
    // the user.
    edt_mwh->setRange(0, workbook::kMaxRows);
    edt_mwh->setValue(0);
    rows->addWidget(edt_mwh);
    range->addLayout(rows);
    lbl2 = new QLabel(QStringLiteral("提示：[末尾行]设置为0，则导入数据从[起始行]开始的所有数据！"), top);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    range->addWidget(lbl2);
    band->addLayout(range, 1);
    layout->addWidget(top);

    // The field records beside the preview.
    auto* middle = new QHBoxLayout;
    groupFields = new QGroupBox(QStringLiteral("字段对应设置："), this);
    groupFields->setFixedWidth(273);
    auto* fieldBox = new QVBoxLayout(groupFields);
    cxGrid_zdszTableView1 = new QTableView(groupFields);
    cxGrid_zdszTableView1->setObjectName(QStringLiteral("cxGrid_zdszTableView1"));
    m_fields = new TFieldRecordsModel(core, this);
    cxGrid_zdszTableView1->setModel(m_fields);
    cxGrid_zdszTableView1->setItemDelegateForColumn(1, new TPositionDelegate(cxGrid_zdszTableView1));
    cxGrid_zdszTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid_zdszTableView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // A row of this view is used directly as a record number in core, so the order shown must stay
    // that of core.fields.
    cxGrid_zdszTableView1->setSortingEnabled(false);
    cxGrid_zdszTableView1->horizontalHeader()->setSectionsMovable(false);
    cxGrid_zdszTableView1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Any key starts the editor, so a position can be typed as soon as its record is focused.
    cxGrid_zdszTableView1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                           | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    cxGrid_zdszTableView1->verticalHeader()->setVisible(false);
    // The three columns fit the group's width: the name takes what is left.
    cxGrid_zdszTableView1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    cxGrid_zdszTableView1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    cxGrid_zdszTableView1->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    cxGrid_zdszTableView1->horizontalHeader()->resizeSection(1, 64);
    cxGrid_zdszTableView1->horizontalHeader()->resizeSection(2, 44);
    fieldBox->addWidget(cxGrid_zdszTableView1);
    middle->addWidget(groupFields);

    groupSheet = new QGroupBox(QStringLiteral("工作表[]的示例数据："), this);
    auto* sheetBox = new QVBoxLayout(groupSheet);
    sheetBook1 = new QTableView(groupSheet);
    sheetBook1->setObjectName(QStringLiteral("sheetBook1"));
    m_preview = new TSheetPreviewModel(this);
    sheetBook1->setModel(m_preview);
    sheetBook1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sheetBook1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sheetBook1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sheetBox->addWidget(sheetBook1);
    middle->addWidget(groupSheet, 1);
    layout->addLayout(middle, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btn_ok = new QPushButton(QStringLiteral("确定"), this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    // Keeps Enter in one of the input fields from pressing a button and ending the dialog.
    btn_ok->setAutoDefault(false);
    btn_cancel->setAutoDefault(false);
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    layout->addLayout(buttons);

    connect(combobox_bmc, &QComboBox::currentIndexChanged, this, &TfrmExcelDRSZ::combobox_bmcPropertiesEditValueChanged);
    connect(sheetBook1, &QAbstractItemView::doubleClicked, this, &TfrmExcelDRSZ::sheetBook1DblClick);
    connect(btn_ok, &QPushButton::clicked, this, &TfrmExcelDRSZ::btn_okClick);
    connect(btn_cancel, &QPushButton::clicked, this, &TfrmExcelDRSZ::btn_cancelClick);
    // Connected after the boxes got their first values, so those do not reach core this way;
    // InitExcelData and btn_okClick copy them.
    connect(edt_qsh, &QSpinBox::valueChanged, this, [this](int v) { core.firstRow = v; });
    connect(edt_mwh, &QSpinBox::valueChanged, this, [this](int v) { core.lastRow = v; });
    // Tells core which record a double-click in the preview is meant for, -1 for none. The
    // selection model is created by setModel, so this must come after it.
    connect(cxGrid_zdszTableView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { core.focusedField = current.isValid() ? current.row() : -1; });

    // Without a wait window the callbacks do nothing. repaint draws the new text at once instead
    // of waiting for the event loop.
    core.showWait = [this](const QString& text) {
        if (waitWindow) {
            waitWindow->setMessage(text);
            waitWindow->show();
            waitWindow->LabelMsg->repaint();
        }
    };
    core.hideWait = [this] {
        if (waitWindow)
            waitWindow->hide();
    };
    // Core decides when the import settings are complete; 确定 alone does not close the dialog.
    core.closeDialog = [this] { accept(); };
}

// Loads a file and fills the dialog from what core found in it. The result is core's, passed on
// unchanged.
int TfrmExcelDRSZ::InitExcelData(const TImportGrid* Sender, const QString& AXlsFileName)
{
    // The preview stays hidden from the load until its sheet is set.
    sheetBook1->hide();
    // The preview holds bare pointers into the book loaded before, so it lets go of them before
    // core loads another.
    m_preview->setSheet(nullptr, nullptr);
    sheetBook1->clearSpans();
    // The boxes keep their values from one import to the next; core gets them before it loads.
    core.firstRow = edt_qsh->value();
    core.lastRow = edt_mwh->value();
    const int result = core.InitExcelData(Sender, AXlsFileName);
    {
        // Clearing and filling the list would send index changes, and each would make core select
        // a sheet again. Core has already chosen one, and the list only has to show it.
        const QSignalBlocker block(combobox_bmc);
        combobox_bmc->clear();
        combobox_bmc->addItems(core.sheetNames());
        combobox_bmc->setCurrentIndex(core.activeSheet());
    }
    m_fields->refresh();
    // Without an active sheet the preview stays hidden.
    if (core.activeSheet() >= 0) {
        showActiveSheet();
        sheetBook1->show();
    }
    focusRecord(core.focusedField);
    return result;
}

// Brings the preview, its merged cells and the group title in line with core's sheet. Without a
// sheet the preview is empty and the brackets in the title hold nothing.
void TfrmExcelDRSZ::showActiveSheet()
{
    const workbook::Sheet* sh = core.sheet();
    m_preview->setSheet(core.book(), sh);
    // Spans belong to the view and not to the model, so those of the previous sheet would
    // otherwise stay.
    sheetBook1->clearSpans();
    // Areas of a single cell need no span and are passed over. An area from row 2 to 4 in column 1
    // becomes a span of 3 rows and 1 column at (2, 1).
    if (sh)
        for (const workbook::CellRange& area : sh->mergedAreas)
            if (area.lastRow > area.firstRow || area.lastColumn > area.firstColumn)
                sheetBook1->setSpan(area.firstRow, area.firstColumn, area.lastRow - area.firstRow + 1,
                                    area.lastColumn - area.firstColumn + 1);
    groupSheet->setTitle(QStringLiteral("工作表[%1]的示例数据：").arg(sh ? sh->name : QString()));
}

// Makes the record's 对应位置 cell current, so that typing starts there. A record outside the list,
// such as -1, leaves the view as it is.
void TfrmExcelDRSZ::focusRecord(int record)
{
    if (record >= 0 && record < m_fields->rowCount())
        cxGrid_zdszTableView1->setCurrentIndex(m_fields->index(record, 1));
}

void TfrmExcelDRSZ::combobox_bmcPropertiesEditValueChanged(int index)
{
    // Core must switch first, since the lines below read the sheet, the fields and the focus from
    // it.
    core.selectSheet(index);
    showActiveSheet();
    m_fields->refresh();
    focusRecord(core.focusedField);
}

// Takes the whole selection into account, not just the cell clicked: with cells in columns C to E
// selected, column C is passed on, as index 2.
void TfrmExcelDRSZ::sheetBook1DblClick()
{
    const QModelIndexList selected = sheetBook1->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    int leftmost = selected.first().column();
    for (const QModelIndex& i : selected)
        leftmost = std::min(leftmost, i.column());
    core.pickColumn(leftmost);
    m_fields->refresh();
    // The focus is read again after the pick, so a record newly chosen by core becomes the current
    // one.
    focusRecord(core.focusedField);
}

void TfrmExcelDRSZ::btn_okClick()
{
    // Reads both boxes once more, so core works with what they hold even if no change was
    // signalled. Whether the dialog then closes is up to core, through closeDialog.
    core.firstRow = edt_qsh->value();
    core.lastRow = edt_mwh->value();
    core.btn_okClick();
}

void TfrmExcelDRSZ::btn_cancelClick()
{
    reject();
}

void TfrmExcelDRSZ::showEvent(QShowEvent* event)
{
    // FormShow
    setWindowState(windowState() | Qt::WindowMaximized);
    FisShowed = true;
    QDialog::showEvent(event);
}

// accept and reject both end here, so FisShowed is cleared whichever way the dialog is left.
void TfrmExcelDRSZ::done(int result)
{
    // FormClose: hidden, kept for the next import.
    FisShowed = false;
    QDialog::done(result);
}

} // namespace cost
