#pragma once
// How a row table's grid edits and draws its cells: the editor of each
// column by its data type (with the form editors' masks), the lock on
// preset cells, the three cell styles, the product column's "选择商品"
// button and the column widths.

#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

namespace content {

class TRowTablePage;
struct TRowColumn;

enum class CellEditor { None, Text, Memo, Radio, Currency, Rate, Number };

struct ColumnEditor {
    CellEditor kind = CellEditor::Text;
    QString mask;          // regular expression the text must not contradict
    int maxLength = 0;     // characters; 0 = the field's size alone
    QStringList options;   // radio items
    int minimumWidth = 0;
};

// The editor a column gets from its data type (product columns get none:
// their button fills them).
ColumnEditor columnEditor(const TRowColumn& column);
// Whether the editor's text may reach the table: a text the mask refuses
// does not (a text that may still become valid does, as the rate editors
// let it through).
bool acceptsText(const ColumnEditor& editor, const QString& text);
// A currency cell as shown: "￥" and the amount grouped by thousands with
// the column's decimals; a text that is no number as it stands.
QString amountText(const QString& value, int decimals);

enum class CellStyle { Text, Q, YTZ };
// Preset cells the preset style, columns tagged 1 the currency style, the
// rest the text style.
CellStyle cellStyle(const TRowTablePage& page, int row, const TRowColumn& column);

// Widths of the shown columns on a grid this wide: equal shares of the
// width, none below its column's minimum.
std::vector<int> columnWidths(const TRowTablePage& page, int width);

// The column of a view column; null when none.
const TRowColumn* viewColumn(const TRowTablePage& page, int column);

class TRowTableDelegate : public QStyledItemDelegate {
public:
    using ProductClick = std::function<void(int row, const TRowColumn& column)>;
    TRowTableDelegate(TRowTablePage& page, ProductClick chooseProduct, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Where the "选择商品" button sits in a product cell.
    static QRect buttonRect(const QRect& cell, const QFontMetrics& metrics);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    // Return in a text cell ends the edit as in the other cells; with Shift,
    // Ctrl or Alt it starts a new line.
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    TRowTablePage& m_page;
    ProductClick m_chooseProduct;
};

} // namespace content
