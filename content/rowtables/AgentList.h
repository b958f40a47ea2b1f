#pragma once
// The agent list of a supplier-type answer (the grid over DLSMemTable) and
// the product choice of a row table's product column: the data module's
// agent events, the choice dialogs and the list's buttons.

#include "content/rowtables/RowTable.h"

#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;
class TMainDM;

namespace content {

// Shows a choice dialog modally; true on OK. Tests answer in its place.
using DialogExec = std::function<bool(QDialog&)>;
DialogExec modalExec();

class TAgentList {
public:
    // brandColumn: the tender enables brands (XMLB non-zero) and lists products.
    TAgentList(TMainDM& dm, bool brandColumn, std::function<void()> contentChanged, QWidget* dialogParent = nullptr);

    TRowTable& table() { return m_table; }
    bool brandColumn() const { return m_brandColumn; }
    // The window the choice dialogs are shown over.
    void setDialogParent(QWidget* parent) { m_parent = parent; }
    // The rows of DLSMemTable, as the list was built last.
    void Reload();

    void gd_DLSXXButtonClick();   // "选择代理商"
    void gd_GHSXXButtonClick();   // "选择品牌"
    void BtnAddDLSRowClick();     // "添加行"
    void BtnDelDLSRowClick();     // "删除行"
    void BtnSaveDLSClick();       // "保存"

    DialogExec exec = modalExec();

private:
    void afterEdit();
    void afterPost();
    void store();
    TMainDM& m_dm;
    TRowTable m_table;
    std::function<void()> m_contentChanged;
    QWidget* m_parent;
    bool m_storing = false;
    bool m_brandColumn = false;
};

// "选择商品": the model dialog for the page's products (every catalogue line
// of the lot); on OK the current row (a new one in an empty table) gets
// "P_"+id and "M_"+id. False when cancelled.
bool chooseProduct(TMainDM& dm, TRowTable& table, const QString& columnId, const QStringList& pkgPMBH,
                   const QString& workDir, const DialogExec& exec, QWidget* dialogParent = nullptr);

} // namespace content
