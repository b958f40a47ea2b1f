#pragma once
// The grid of a row-table content on lcMain: a QTableView over its table
// with the column editors, cell styles and widths of RowTableDelegates,
// preset cells locked, the current row following the view, the product
// column's "选择商品", and the toolbar "保存", "删除行", "添加行" (the last
// two unless the content forbids them).

#include "content/rowtables/AgentList.h"

#include <functional>
#include <memory>

class QWidget;

namespace content {

class TRowTablePage;

// changed: the page's content changed (a cell, a row added or deleted).
// exec shows the product dialog (tests answer it in place).
QWidget* RowTableWidget(TRowTablePage& page, QWidget* parent, std::function<void()> changed,
                        DialogExec exec = modalExec());
// The same over a page the grid keeps alive as long as it lives: a page set
// rebuilt for another directory drops its tables while the old grid may
// still paint until it is deleted.
QWidget* RowTableWidget(std::shared_ptr<TRowTablePage> page, QWidget* parent, std::function<void()> changed,
                        DialogExec exec = modalExec());

} // namespace content
