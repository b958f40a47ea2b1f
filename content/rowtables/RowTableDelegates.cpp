/*
 * Derives one ColumnEditor description from a column's flags and data type, and lets the grid work
 * from it: createEditor builds the widget, setEditorData fills it, setModelData checks the text
 * again and hands it to the model, and columnWidths reserves the minimum width. View columns are
 * turned into page columns by viewColumn, because hidden fields shift the numbering. Opening an
 * editor and storing its text both ask the page whether the cell may be edited. Product cells have
 * no editor; their button is drawn by paint and operated through editorEvent, which share one
 * rectangle calculation.
 */
#include "content/rowtables/RowTableDelegates.h"

#include "common/velCommon.h"
#include "content/editor/ColumnRules.h"
#include "content/rowtables/RowTablePage.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace content {

namespace {

using editor::checkMask;
using editor::MaskState;

const QString kChooseProduct = QStringLiteral("选择商品");

// A line editor that takes back a keystroke its mask refuses; a text that
// may still become valid stays, so it can be finished or cleared.
class MaskedEdit : public QLineEdit {
public:
    // m_kept holds the last text the mask let through; a refused edit is undone by putting it
    // back.
    MaskedEdit(const QString& mask, QWidget* parent) : QLineEdit(parent), m_mask(mask)
    {
        // textEdited reports user input only, so the setText calls here and in keep do not run
        // this handler again.
        connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (m_mask.isEmpty() || checkMask(m_mask, text) != MaskState::Refused) {
                m_kept = text;
                return;
            }
            // The refused input has already moved the cursor, so the change in length is taken off
            // again. With "12" kept and "1x2" typed the cursor stands at 2, the difference is 1,
            // and it returns to 1.
            const int at = cursorPosition() - static_cast<int>(text.size() - m_kept.size());
            setText(m_kept);
            setCursorPosition(std::clamp(at, 0, static_cast<int>(m_kept.size())));
        });
    }
    // Loads a cell's value as the new fallback without testing the mask. A bare setText would
    // leave m_kept empty, and the first refused keystroke would then wipe the value.
    void keep(const QString& text)
    {
        m_kept = text;
        setText(text);
    }

private:
    QString m_mask;
    QString m_kept;
};

QFont songti(bool bold)
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    font.setBold(bold);
    return font;
}

// The rate and product flags outrank the type, as in columnEditor, so a cell edited as a rate is
// not shown as an amount.
bool isCurrency(const TRowColumn& c)
{
    return !c.rate && !c.product && c.SJLX == QLatin1String("Q");
}

} // namespace

// The order of the tests matters: the product and rate flags win over SJLX, and a type that
// matches no branch ends as a plain text editor.
ColumnEditor columnEditor(const TRowColumn& c)
{
    ColumnEditor e;
    if (c.product) {
        e.kind = CellEditor::None;
    } else if (c.rate) {
        // One rate per sub-section: up to two decimals whatever the column says.
        e.kind = CellEditor::Rate;
        e.mask = editor::rateMask(2);
        e.minimumWidth = 64;
    } else if (c.SJLX == QLatin1String("L")) {
        velCommon::SplitText(c.SJXX, QStringLiteral("|"), e.options);
        // A single option offers no choice, so the column falls back to a memo; maxLength stays 0,
        // which leaves the length to the field's size.
        if (e.options.size() < 2) {
            e.kind = CellEditor::Memo;
            e.options.clear();
        } else {
            e.kind = CellEditor::Radio;
            // Estimated from the length of the whole option list, separators included: "是|否" has 3
            // characters and gives 15 * 3 + 15 = 60 pixels.
            e.minimumWidth = 15 * static_cast<int>(c.SJXX.size()) + 15;
        }
    } else if (c.SJLX == QLatin1String("Q")) {
        e.kind = CellEditor::Currency;
        e.mask = editor::amountMask(c.XSW);
        e.maxLength = c.CD + 1;
    } else if (c.SJLX == QLatin1String("Y")) {
        e.kind = CellEditor::Rate;
        e.mask = editor::rateMask(c.XSW);
    } else if (editor::isNumberType(c.SJLX)) {
        e.kind = CellEditor::Number;
        e.mask = editor::numberMask(QStringLiteral("N"), c.CD, c.XSW);
    } else if (c.SJLX == QLatin1String("C")) {
        e.kind = CellEditor::Memo;
        // Half of CD in characters: 50 allows 25. A CD of 0 or 1 gives 0, which sets no limit in
        // the editor.
        e.maxLength = std::max(0, c.CD / 2);
    } else {
        e.kind = CellEditor::Text;
        e.maxLength = std::max(0, c.CD);
    }
    return e;
}

bool acceptsText(const ColumnEditor& e, const QString& text)
{
    if (e.kind == CellEditor::None)
        return false;
    if (!e.mask.isEmpty() && checkMask(e.mask, text) == MaskState::Refused)
        return false;
    // Memo texts are not refused for their length, because setModelData shortens them before it
    // asks here.
    return e.maxLength <= 0 || e.kind == CellEditor::Memo || text.size() <= e.maxLength;
}

QString amountText(const QString& value, int decimals)
{
    double v = 0;
    if (!editor::readNumber(value, &v))
        return value;
    QLocale grouped(QLocale::C);
    // The C locale leaves out group separators by default; resetting the options brings them back.
    grouped.setNumberOptions(QLocale::DefaultNumberOptions);
    // Formatted without its sign so that the minus can stand before the currency mark: -1234.5
    // with two decimals becomes "-￥1,234.50".
    const QString digits = grouped.toString(std::fabs(v), 'f', std::max(0, decimals));
    return (v < 0 ? QStringLiteral("-￥") : QStringLiteral("￥")) + digits;
}

CellStyle cellStyle(const TRowTablePage& page, int row, const TRowColumn& column)
{
    if (page.presetCell(row, column.field))
        return CellStyle::YTZ;
    return column.tag == 1 ? CellStyle::Q : CellStyle::Text;
}

// Goes from view column to field index to field name and then searches the page's columns for that
// name. The result points into page.columns, so it must not be kept across a change of that list.
const TRowColumn* viewColumn(const TRowTablePage& page, int column)
{
    const TRowTable& table = page.table();
    const int field = table.fieldOfColumn(column);
    if (field < 0)
        return nullptr;
    const QString& name = table.fields().at(field).name;
    for (const TRowColumn& c : page.columns)
        if (c.field == name)
            return &c;
    return nullptr;
}

std::vector<int> columnWidths(const TRowTablePage& page, int width)
{
    const int shown = page.table().columnCount();
    std::vector<int> widths;
    // Leaving here also keeps the division below from dividing by zero.
    if (shown == 0)
        return widths;
    const int share = std::max(0, width) / shown;
    for (int c = 0; c < shown; ++c) {
        const TRowColumn* column = viewColumn(page, c);
        const int least = column ? columnEditor(*column).minimumWidth : 0;
        // The last column takes the remainder of the division: 100 pixels over three columns give
        // 33, 33 and 34. Minimum widths are not taken back from the others, so with a rate column
        // first the result is 64, 33 and 34, wider than the grid.
        widths.push_back(std::max(least, share + (c == shown - 1 ? std::max(0, width) % shown : 0)));
    }
    return widths;
}

// The page is held by reference and must outlive the delegate.
TRowTableDelegate::TRowTableDelegate(TRowTablePage& page, ProductClick chooseProduct, QObject* parent)
    : QStyledItemDelegate(parent), m_page(page), m_chooseProduct(std::move(chooseProduct))
{
}

QWidget* TRowTableDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const TRowColumn* c = viewColumn(m_page, index.column());
    if (!c || !m_page.mayEdit(index.row(), c->field))
        return nullptr;
    const ColumnEditor e = columnEditor(*c);
    switch (e.kind) {
    case CellEditor::None: return nullptr;
    case CellEditor::Memo: {
        auto* memo = new QPlainTextEdit(parent);
        memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // QPlainTextEdit has no length limit of its own, so the text is cut after each change.
        if (e.maxLength > 0)
            QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, max = e.maxLength] {
                const QString text = memo->toPlainText();
                if (text.size() <= max)
                    return;
                // Without the blocker, setPlainText would raise textChanged again from inside its
                // own handler. It also resets the cursor, which is why the cursor is moved to the
                // end afterwards.
                const QSignalBlocker block(memo);
                memo->setPlainText(text.left(max));
                memo->moveCursor(QTextCursor::End);
            });
        return memo;
    }
    case CellEditor::Radio: {
        auto* box = new QWidget(parent);
        // The box lies over the cell, whose painted text would otherwise show through between the
        // buttons.
        box->setAutoFillBackground(true);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(2, 0, 2, 0);
        auto* group = new QButtonGroup(box);
        for (int i = 0; i < e.options.size(); ++i) {
            auto* item = new QRadioButton(e.options[i], box);
            group->addButton(item, i);
            layout->addWidget(item);
        }
        // The focus sits on the buttons, not on the box the view watches:
        // a choice is taken when it is made, not lost when the save comes first.
        auto* self = const_cast<TRowTableDelegate*>(this);
        // The cast is needed because createEditor is const and the signal is not. idClicked
        // answers to clicks only, so the setChecked calls in setEditorData do not commit anything.
        QObject::connect(group, &QButtonGroup::idClicked, box, [self, box] { emit self->commitData(box); });
        return box;
    }
    // Text, currency, rate and number columns share this editor; a text column has an empty mask,
    // which lets every keystroke through.
    default: {
        auto* edit = new MaskedEdit(e.mask, parent);
        edit->setFrame(false);
        edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (e.maxLength > 0)
            edit->setMaxLength(e.maxLength);
        return edit;
    }
    }
}

void TRowTableDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString value = index.data(Qt::EditRole).toString();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
        memo->setPlainText(value);
    } else if (auto* group = editor->findChild<QButtonGroup*>()) {
        // An exclusive group does not let its checked button be unchecked. Lifting the rule for
        // the loop allows a value that matches no option to leave all buttons clear.
        group->setExclusive(false);
        for (QAbstractButton* b : group->buttons())
            b->setChecked(b->text() == value);
        // MaskedEdit declares no Q_OBJECT, so qobject_cast cannot recognise it and a dynamic_cast
        // is used.
        group->setExclusive(true);
    } else if (auto* edit = dynamic_cast<MaskedEdit*>(editor)) {
        edit->keep(value);
    }
}

void TRowTableDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const TRowColumn* c = viewColumn(m_page, index.column());
    // Asked again on storing, since the cell's lock may have changed while the editor was open.
    if (!c || !m_page.mayEdit(index.row(), c->field))
        return;
    const ColumnEditor e = columnEditor(*c);
    QString text;
    if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
        text = memo->toPlainText();
        if (e.maxLength > 0)
            text = text.left(e.maxLength);
    } else if (auto* group = editor->findChild<QButtonGroup*>()) {
        if (!group->checkedButton())
            return;   // nothing chosen: the cell keeps its value
        text = group->checkedButton()->text();
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        text = edit->text();
    } else {
        return;
    }
    // A refused text is dropped and the cell keeps its value. An unchanged text is not written
    // either, so merely passing through a cell does not touch the model.
    if (!acceptsText(e, text) || text == index.data(Qt::EditRole).toString())
        return;
    model->setData(index, text, Qt::EditRole);
}

void TRowTableDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base class fills the option from the model and has to run first, or it would overwrite
    // the text, font and colours set below.
    QStyledItemDelegate::initStyleOption(option, index);
    const TRowColumn* c = viewColumn(m_page, index.column());
    if (!c)
        return;
    // Only the displayed text changes; setEditorData reads the edit role and gets the value
    // without currency mark or grouping.
    if (isCurrency(*c))
        option->text = amountText(option->text, c->XSW);
    switch (cellStyle(m_page, index.row(), *c)) {
    case CellStyle::Text:
        option->backgroundBrush = QColor(241, 239, 226);
        option->font = songti(false);
        break;
    case CellStyle::Q: {
        QFont arial(QStringLiteral("Arial"));
        arial.setPixelSize(12);
        arial.setBold(true);
        option->font = arial;
        option->palette.setColor(QPalette::Text, Qt::red);
        break;
    }
    case CellStyle::YTZ:
        option->backgroundBrush = QColor(49, 106, 197);
        option->font = songti(true);
        option->palette.setColor(QPalette::Text, Qt::white);
        break;
    }
    // The metrics were filled in for the previous font and must follow the one chosen above.
    option->fontMetrics = QFontMetrics(option->font);
    option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
}

bool TRowTableDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* memo = qobject_cast<QPlainTextEdit*>(object);
    if (memo && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Keypad Enter carries the keypad modifier, which is not among those tested, so it ends
        // the edit like Return.
        if (enter && !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
            // The commit has to come first, because the view gives up the editor on closeEditor.
            // Returning true keeps the key from adding a line break.
            emit commitData(memo);
            emit closeEditor(memo, QAbstractItemDelegate::NoHint);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

QRect TRowTableDelegate::buttonRect(const QRect& cell, const QFontMetrics& metrics)
{
    // The caption plus 16 pixels, but never wider than the cell.
    const int width = std::min(cell.width(), metrics.horizontalAdvance(kChooseProduct) + 16);
    // QRect::right() is the last pixel inside, hence the + 1: a cell from 100 to 299 with a button
    // 80 wide puts it at 220 to 299.
    return QRect(cell.right() - width + 1, cell.top(), width, cell.height());
}

void TRowTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TRowColumn* c = viewColumn(m_page, index.column());
    if (!c || !c->product) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Uses the metrics of the option as passed in, before initStyleOption changes the font.
    // editorEvent does the same, so the clickable area matches the drawn one.
    const QRect button = buttonRect(option.rect, option.fontMetrics);
    QStyleOptionViewItem text = option;
    // Keeps the value from running under the button; when the button fills the cell, no width is
    // left for text.
    text.rect.setRight(button.left() - 1);
    QStyledItemDelegate::paint(painter, text, index);
    QStyleOptionButton face;
    face.rect = button;
    face.text = kChooseProduct;
    face.state = QStyle::State_Enabled | QStyle::State_Raised;
    face.fontMetrics = option.fontMetrics;
    const QWidget* widget = option.widget;
    (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &face, painter, widget);
}

bool TRowTableDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (event->type() == QEvent::KeyPress) {
        // The button from the keyboard: space or F2 on a product cell.
        const int key = static_cast<QKeyEvent*>(event)->key();
        const TRowColumn* c = viewColumn(m_page, index.column());
        if (c && c->product && (key == Qt::Key_Space || key == Qt::Key_F2)) {
            if (m_chooseProduct)
                m_chooseProduct(index.row(), *c);
            return true;
        }
    }
    // Acts on the release of the left button inside the drawn rectangle; a click elsewhere in the
    // cell goes to the base class.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const TRowColumn* c = viewColumn(m_page, index.column());
        if (c && c->product && mouse->button() == Qt::LeftButton
            && buttonRect(option.rect, option.fontMetrics).contains(mouse->position().toPoint())) {
            if (m_chooseProduct)
                m_chooseProduct(index.row(), *c);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace content
