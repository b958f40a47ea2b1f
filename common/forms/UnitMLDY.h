#pragma once
// The catalogue mapping dialog Tfrm_MLDY ("单项工程和单位工程对应表") of both
// programs' interface-file imports: the project's tree as MLDY holds it,
// each node with the file's node it is paired with, chosen from a
// drop-down. The rules (what the drop-down offers, 确定's checks, 取消)
// are sqlite::catalogue's; the dialog shows them and posts each choice at
// once. Closing it with the close box leaves MLDY as edited.

#include "common/sqlite/CatalogueMapping.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace sqlite { class ProjectDataModule; }

// What the two programs' forms differ in; the behaviour is the same.
struct TMldyEdition {
    int clientWidth = 617;
    QList<int> pickWidths;           // the drop-down's columns, as shares; empty: fitted
    bool secondColumnMovable = true;
    QString firstCaption = QStringLiteral("招标清单文件目录");
    QString secondCaption = QStringLiteral("投标目录选项");

    // The workbench: 675, 60/25/25, the second column fixed and captioned
    // like the first.
    static TMldyEdition workbench();
    static TMldyEdition bidComposer();
};

class Tfrm_MLDY : public QDialog {
    Q_OBJECT
public:
    Tfrm_MLDY(std::function<sqlite::ProjectDataModule&()> dataModule, const TMldyEdition& edition,
              QWidget* parent = nullptr);

    static constexpr int kNameColumn = 0;     // NName, read-only
    static constexpr int kChoiceColumn = 1;   // DYBZ, shown by the entry's name
    static constexpr int kKeyColumn = 2;      // DYID, hidden

    QTreeWidget* treeMLDY = nullptr;
    QPushButton* btn_ok = nullptr;
    QPushButton* btn_cancel = nullptr;

    // Rebuilds the tree from MLDY and the pick list, fully expanded.
    void showTree();
    // What the drop-down offers on a node ("选择对应目录出现异常！" on an
    // error, with nothing offered).
    QList<sqlite::catalogue::PickEntry> popupEntries(const QString& nid);
    // Posts a node's choice at once.
    void treeMLDYEdited(const QString& nid, const QString& code);
    void btn_okClick();
    void btn_cancelClick();

    const TMldyEdition& edition() const { return FEdition; }
    // The name the pick list gives an entry's code (the code itself when it
    // names none).
    QString entryName(const QString& code) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    QTreeWidgetItem* nodeOf(const QString& nid) const;

    std::function<sqlite::ProjectDataModule&()> FDataModule;
    TMldyEdition FEdition;
    QList<sqlite::catalogue::PickEntry> FPickList;
};
