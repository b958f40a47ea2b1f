#pragma once
// The grid of a row-table content on lcMain: a QTableView over its table,
// preset cells locked, the current row following the view, and the
// toolbar "保存", "删除行", "添加行" (the last two unless the content
// forbids them).

#include <functional>

class QWidget;

namespace content {

class TRowTablePage;

// changed: the page's content changed (a cell, a row added or deleted).
QWidget* RowTableWidget(TRowTablePage& page, QWidget* parent, std::function<void()> changed);

} // namespace content
