#pragma once
// The workbench's tool bar ("返回首页", "检验数据", "上一步", "下一步") with
// the whole-bid check and the walk over the leaf directories, and the marks
// its trees draw on leaf directories. Installed on a TfrmContent; the logic
// of the checks lives in content/checks.

#include "content/checks/BidCheck.h"
#include "content/checks/TreeMarks.h"

#include <QObject>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

class QAction;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TfrmContent;

namespace content {

// The mark of a tree item: groups get no icon, leaf directories theirs.
checks::TreeMark nodeMark(const QTreeWidgetItem* node, const QString& workDir);

// tv1CustomDrawItem: red text when selected, the icon of imgTbnr2 and bold
// italics for unfilled leaves, recomputed at every paint.
class TTreeMarkDelegate : public QStyledItemDelegate {
public:
    TTreeMarkDelegate(QTreeWidget* tree, std::function<QString()> workDir);
    // The style option a paint of the item uses.
    QStyleOptionViewItem styleFor(const QModelIndex& index) const;
    // Colour, icon and font of one item, on top of its default drawing.
    void tv1CustomDrawItem(const QTreeWidgetItem* Node, QStyleOptionViewItem* option) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QTreeWidget* m_tree;
    std::function<QString()> m_workDir;
};

// The icons of imgTbnr2 (index 2 not filled, 3 filled).
const QIcon& imgTbnr2(int index);

class TBidCheckActions : public QObject {
public:
    explicit TBidCheckActions(TfrmContent& form);
    ~TBidCheckActions() override;

    QAction* actSy = nullptr;
    QAction* actJy = nullptr;
    QAction* actSyb = nullptr;
    QAction* actXyb = nullptr;
    QWidget* toolBar = nullptr;
    QPushButton* btnSy = nullptr;
    QPushButton* btnJy = nullptr;
    QPushButton* btnSyb = nullptr;
    QPushButton* btnXyb = nullptr;

    // The findings of the last check (TMainDM.jyMemTable).
    checks::TJyMemTable jyMemTable;
    // Rules 8 and 9: the bill database and the spreadsheet reader.
    std::unique_ptr<checks::IBillChecks> bills;
    // Shows the result window modally; tests look instead.
    std::function<void(QWidget* window)> showModal;

    bool checkBidData();
    void actJyExecute();
    void actXybExecute();
    void actXybUpdate();
    void actSybExecute();
    void actSyExecute();

private:
    QTreeWidget* visibleTree() const;
    void saveWhenChanged();

    TfrmContent& m_form;
};

// Writes what the widget shows to the bitmap file fname; false when the
// file could not be written.
bool saveBmp(QWidget* PaintBox, const QString& fname);

// Adds the tool bar and the tree marks to the workbench form.
TBidCheckActions* InstallBidCheckActions(TfrmContent& form);

} // namespace content
