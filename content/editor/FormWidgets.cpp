/*
 * Builds the Qt widgets of one content's template form and sends what the user enters back to the
 * page model. FormWidget walks the content's rows and has Form make one widget per element; the
 * signal handlers call apply, which runs an edit function of the form model inside the node
 * editor. The model stays the authority: the amount, brand and quote handlers read it again after
 * an edit and correct the widget where the two differ. Widgets and model elements are matched by
 * the number in the "tag" property, so the page must be built before FormWidget is called.
 */
#include "content/editor/FormWidgets.h"

#include "common/RmbConvert.h"
#include "content/ContentEditor.h"
#include "content/editor/ColumnRules.h"
#include "content/editor/FormPage.h"
#include "content/editor/TemplateForm.h"
#include "model/ProductTables.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

namespace content::editor {

namespace {

// Must equal the constant of the same name in TemplateForm.cpp, whose button functions subtract it
// to get the table index: the buttons of table 2 carry 1002.
constexpr int kButtonBase = 1000;

// The signal handlers capture this object's address, so it must outlive the widgets. They keep
// tags and indexes instead of pointers into the page, because FormPage::reset replaces the
// elements.
class Form {
public:
    Form(TContentEditor& editor, QWidget* root) : m_editor(editor), m_root(root) {}

    FormPage& forms() { return m_editor.core().page().forms; }

    // Runs an edit of the page; true when the page took it.
    bool apply(const std::function<bool(FormPage&)>& edit)
    {
        // Stays false when the edit is refused, and the content is then not marked as changed;
        // brandGrid uses the result to put the old text back.
        bool changed = false;
        m_editor.runHandler(
            [&](content::TEditorCore& core) {
                changed = edit(core.page().forms);
                if (changed)
                    core.ContentChanged = true;
            },
            false);
        return changed;
    }

    QWidget* element(const FormElement& e, QWidget* parent)
    {
        switch (e.kind) {
        case ElementKind::Label: return new QLabel(e.text, parent);
        case ElementKind::Words: {
            auto* words = lineEdit(e, parent);
            // The words come from the page's words table by field name, not from the element's own
            // text, which the build leaves empty for this kind.
            const auto w = forms().amountWords.find(e.wordsField);
            words->setText(w == forms().amountWords.end() ? QString() : w->second);
            return words;
        }
        case ElementKind::Amount: return amount(e, parent);
        case ElementKind::Rate:
        case ElementKind::Number:
        case ElementKind::Text: return masked(e, parent);
        case ElementKind::BrandGrid: return brandGrid(e, parent);
        case ElementKind::PriceTable: return priceTable(e, parent);
        }
        return nullptr;
    }

private:
    QLineEdit* lineEdit(const FormElement& e, QWidget* parent)
    {
        auto* edit = new QLineEdit(e.text, parent);
        edit->setProperty("tag", e.tag);
        edit->setReadOnly(e.readOnly);
        if (e.maxLength > 0)
            edit->setMaxLength(e.maxLength);
        if (e.width > 0)
            edit->setFixedWidth(e.width);
        if (e.showHint)
            edit->setToolTip(e.hint);
        return edit;
    }

    QLineEdit* wordsOf(int amountTag)
    {
        // A words field carries the negated tag of its amount, so 10100 finds -10100; an amount
        // without words gives null.
        for (QLineEdit* w : m_root->findChildren<QLineEdit*>())
            if (w->property("tag").toInt() == -amountTag)
                return w;
        return nullptr;
    }

    QWidget* amount(const FormElement& e, QWidget* parent)
    {
        QLineEdit* edit = lineEdit(e, parent);
        edit->setPlaceholderText(e.displayFormat);
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(amountMask(e.decimals)), edit));
        // setText does not emit textEdited, so showing the loaded value does not count as an edit.
        if (e.value)
            edit->setText(RmbConvert::shortestNumberText(*e.value));
        const int tag = e.tag;
        // Each change is taken at once, as typed: the bound, the words.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [this, edit, tag] {
            const bool typed = !edit->text().trimmed().isEmpty();
            apply([&](FormPage& f) { return setEditorText(f, tag, edit->text()); });
            const FormElement* now = forms().element(tag);
            // An empty model value after typing means either refused text or an amount over the
            // bound, and only the second is cleared. The model is asked instead of apply's result,
            // since a too large amount in an editor that held no value changes nothing and gives
            // false.
            if (typed && now && !now->value) {
                double v = 0;
                if (readNumber(edit->text(), &v) && v > now->maxValue) {
                    // clear does not emit textEdited either, so the handler is not run again; the
                    // model's value is already empty here.
                    edit->clear();   // beyond the bound: emptied, and the input stays here
                    edit->setFocus();
                }
            }
            // Refreshed after a refused edit too, so the words match the amount the model holds,
            // not the text on screen.
            if (QLineEdit* words = wordsOf(tag)) {
                const auto w = forms().amountWords.find(QLatin1Char('A') + QString::number(tag));
                words->setText(w == forms().amountWords.end() ? QString() : w->second);
            }
        });
        return edit;
    }

    QWidget* masked(const FormElement& e, QWidget* parent)
    {
        QLineEdit* edit = lineEdit(e, parent);
        // The validator lets unfinished input through while typing; setEditorText checks the same
        // mask again for rates and numbers.
        if (!e.mask.isEmpty())
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(e.mask), edit));
        const int tag = e.tag;
        QObject::connect(edit, &QLineEdit::textEdited, edit, [this, edit, tag] {
            apply([&](FormPage& f) { return setEditorText(f, tag, edit->text()); });
        });
        return edit;
    }

    QWidget* brandGrid(const FormElement& e, QWidget* parent)
    {
        auto* grid = new QTableWidget(static_cast<int>(forms().brandRates.size()), 2, parent);
        grid->setProperty("tag", e.tag);
        grid->setHorizontalHeaderLabels({QStringLiteral("品牌名称"), QStringLiteral("优惠率")});
        grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
        grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        grid->setColumnWidth(0, 80);
        grid->verticalHeader()->hide();
        // Sorting must stay off: a grid row number is used directly as the index into brandRates.
        grid->setSortingEnabled(false);
        grid->setFixedHeight(100);
        for (int r = 0; r < grid->rowCount(); ++r) {
            auto* name = new QTableWidgetItem(forms().brandRates[r].PPMC.left(64));
            name->setFlags(name->flags() & ~Qt::ItemIsEditable);
            grid->setItem(r, 0, name);
            auto* rate = new QTableWidgetItem(forms().brandRates[r].YHL);
            if (e.readOnly)
                rate->setFlags(rate->flags() & ~Qt::ItemIsEditable);
            grid->setItem(r, 1, rate);
        }
        // Connected after the rows are filled, as setItem would otherwise send each loaded rate
        // back as an edit.
        QObject::connect(grid, &QTableWidget::itemChanged, grid, [this, grid](QTableWidgetItem* item) {
            if (item->column() != 1)
                return;
            const int row = item->row();
            const QString text = item->text();
            if (!apply([&](FormPage& f) { return setBrandRate(f, row, text); })) {
                // A refused or unchanged rate falls back to the model's text. Without the blocker
                // setText would emit itemChanged and run this handler again.
                const QSignalBlocker block(grid);
                item->setText(forms().brandRates.at(row).YHL);
            }
        });
        return grid;
    }

    QWidget* priceTable(const FormElement& e, QWidget* parent)
    {
        const int index = e.table;
        auto* box = new QGroupBox(parent);
        box->setProperty("tag", e.tag);
        box->setFixedSize(350, 200);
        auto* layout = new QVBoxLayout(box);
        auto* grid = new QTableWidget(0, 2, box);
        grid->setObjectName(QStringLiteral("dbz_grid"));
        grid->setProperty("tag", index);
        grid->setHorizontalHeaderLabels({QStringLiteral("报价金额"), QStringLiteral("报价币种")});
        grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
        grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        grid->verticalHeader()->hide();
        auto* empty = new QLabel(QStringLiteral("请添加行"), box);
        empty->setAlignment(Qt::AlignCenter);
        layout->addWidget(grid);
        layout->addWidget(empty);
        auto* bar = new QWidget(box);
        auto* barLayout = new QHBoxLayout(bar);
        barLayout->setContentsMargins(0, 0, 0, 0);
        // Redraws the grid from the model. The amount and button handlers share it and call it
        // whether or not the edit was taken: a refused amount is replaced by the stored one, and
        // an added row appears although its function returns false.
        const auto refresh = std::make_shared<std::function<void()>>();
        *refresh = [this, grid, empty, index] {
            const PriceTable& t = forms().priceTables.at(index);
            // Filling the cells emits itemChanged, whose handler calls refresh; unblocked, the
            // redraw would start itself again.
            const QSignalBlocker block(grid);
            grid->setRowCount(static_cast<int>(t.rows.size()));
            for (int r = 0; r < grid->rowCount(); ++r) {
                auto* amount = new QTableWidgetItem(t.rows[r].DBZ_BJJE);
                if (t.readOnly)
                    amount->setFlags(amount->flags() & ~Qt::ItemIsEditable);
                grid->setItem(r, 0, amount);
                auto* currency = new QComboBox(grid);
                currency->setEditable(false);   // only the list's currencies
                for (const Currency& c : t.currencies)
                    currency->addItem(c.FBZMC, c.FBZDM);
                // A name that is not in the list gives -1 and shows no choice. activated fires
                // only when the user picks, so this line writes nothing to the model.
                currency->setCurrentIndex(currency->findText(t.rows[r].DBZ_BJBZ));
                currency->setEnabled(!t.readOnly);
                // The row number can be captured because adding and deleting rows rebuild the
                // combo boxes. The row is made current first, since dbzComboBoxChange writes to
                // the current row.
                QObject::connect(currency, &QComboBox::activated, currency, [this, index, r](int chosen) {
                    apply([&](FormPage& f) {
                        f.priceTables.at(index).current = r;
                        return dbzComboBoxChange(f, index, chosen);
                    });
                });
                grid->setCellWidget(r, 1, currency);
            }
            if (t.current >= 0)
                grid->setCurrentCell(t.current, 0);
            empty->setVisible(t.rows.empty());
        };
        (*refresh)();
        QObject::connect(grid, &QTableWidget::itemChanged, grid, [this, index, refresh](QTableWidgetItem* item) {
            // Row and text are copied before the edit, because refresh puts a new item in place of
            // this one.
            const int row = item->row();
            const QString text = item->text();
            apply([&](FormPage& f) { return setQuoteAmount(f, index, row, text); });
            (*refresh)();
        });
        QObject::connect(grid, &QTableWidget::currentCellChanged, grid, [this, index](int row) {
            // Written without apply, as moving to another row changes no answer. The delete button
            // removes the row noted here.
            if (row >= 0)
                forms().priceTables.at(index).current = row;
        });
        const std::pair<const char*, bool (*)(FormPage&, int)> buttons[] = {
            {"添加行", dbz_AddGridRowClick}, {"删除行", dbz_DelGridRowClick}, {"保存", dbz_SaveGridClick}};
        for (const auto& [caption, handler] : buttons) {
            auto* button = new QPushButton(QString::fromUtf8(caption), bar);
            button->setProperty("tag", index + kButtonBase);
            // The handler is captured by initializer because C++17 does not let a lambda capture a
            // structured binding by its plain name.
            QObject::connect(button, &QPushButton::clicked, button, [this, index, handler = handler, refresh] {
                apply([&](FormPage& f) { return handler(f, index + kButtonBase); });
                (*refresh)();
            });
            barLayout->addWidget(button);
        }
        barLayout->addStretch();
        layout->addWidget(bar);
        return box;
    }

    TContentEditor& m_editor;
    QWidget* m_root;
};

} // namespace

QWidget* FormWidget(TContentEditor& editor, int sxh, QWidget* parent)
{
    const FormContent* content = editor.core().page().forms.content(sxh);
    if (!content)
        return nullptr;
    auto* root = new QWidget(parent);
    root->setObjectName(QStringLiteral("templateForm"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto form = std::make_shared<Form>(editor, root);
    for (const FormRow& row : content->rows) {
        auto* line = new QWidget(root);
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        for (const FormElement& e : row.elements)
            if (QWidget* w = form->element(e, line))
                lineLayout->addWidget(w, 0, Qt::AlignVCenter);
        lineLayout->addStretch();
        layout->addWidget(line);
        if (row.separatorAfter) {
            auto* separator = new QFrame(root);
            separator->setFrameShape(QFrame::HLine);
            layout->addWidget(separator);
        }
    }
    // The handlers hold the form; it lives as long as the widgets.
    QObject::connect(root, &QObject::destroyed, [form] {});
    return root;
}

std::function<QString(const QString&)> trademarkNames(model::ProductTables& tables)
{
    // The returned function holds a reference, so the product tables must outlive every copy of
    // it. The id is bound as a parameter instead of being put into the SQL text.
    return [&tables](const QString& id) {
        return tables.db().scalar(QStringLiteral("SELECT PPMC FROM TRADEMARK_MemTable WHERE ID = ? LIMIT 1"), {id}).toString();
    };
}

} // namespace content::editor
