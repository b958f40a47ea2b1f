#include "content/rowtables/RowTableWidget.h"

#include "content/rowtables/RowTablePage.h"
#include "platform/Prompter.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace content {

namespace {

// No editor on a preset cell.
class PresetLock : public QStyledItemDelegate {
public:
    PresetLock(TRowTablePage& page, QObject* parent) : QStyledItemDelegate(parent), m_page(page) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        TRowTable& t = m_page.table();
        const int field = t.fieldOfColumn(index.column());
        if (field < 0 || !m_page.mayEdit(index.row(), t.fields().at(field).name))
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

private:
    TRowTablePage& m_page;
};

} // namespace

QWidget* RowTableWidget(TRowTablePage& page, QWidget* parent, std::function<void()> changed)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    TRowTable& t = page.table();

    auto* bar = new QWidget(holder);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QTableView(holder);
    view->setObjectName(QStringLiteral("rowTable%1").arg(page.sxh));
    view->setModel(&t);
    view->setItemDelegate(new PresetLock(page, view));
    view->setFixedHeight(TRowTablePage::gridHeight(t.RecordCount()));
    if (t.RecNo() >= 0)
        view->setCurrentIndex(t.index(t.RecNo(), 0));
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [&t](const QModelIndex& current) {
                         if (current.isValid() && current.row() != t.RecNo())
                             t.SetRecNo(current.row());
                     });
    QObject::connect(&t, &QAbstractItemModel::dataChanged, view, [changed] { changed(); });

    const auto button = [&](const QString& caption, std::function<void()> action) {
        auto* b = new QPushButton(caption, bar);
        QObject::connect(b, &QPushButton::clicked, bar, [action = std::move(action)] { action(); });
        barLayout->addWidget(b);
    };
    button(QStringLiteral("保存"), [&t] {
        if (t.Editing())
            t.Post();
    });
    if (page.rowButtons) {
        button(QStringLiteral("删除行"), [&page, view, changed] {
            QString refusal;
            if (page.deleteCurrent(&refusal)) {
                changed();
            } else if (!refusal.isEmpty()) {
                platform::Prompter::instance().message(refusal, QStringLiteral("提示"),
                                                       platform::Prompter::Icon::Information);
            }
            view->setFixedHeight(TRowTablePage::gridHeight(page.table().RecordCount()));
        });
        button(QStringLiteral("添加行"), [&t, view, changed] {
            t.Append();
            view->setFixedHeight(TRowTablePage::gridHeight(t.RecordCount()));
            view->setCurrentIndex(t.index(t.RecordCount() - 1, 0));
            changed();
        });
    }
    barLayout->addStretch();
    layout->addWidget(bar);
    layout->addWidget(view);
    return holder;
}

} // namespace content
