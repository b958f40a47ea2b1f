#pragma once
// The agent list of a "厂商" answer on lcMain: the toolbar "保存", "删除行",
// "添加行" above a grid over the list, whose name column carries the button
// "选择代理商" and whose brand column (when the list has one) "选择品牌".

#include <functional>

class QWidget;

namespace content {

class TAgentList;

// run: runs one action of the list as a handler of the page, so that the
// page's changed flag follows what the action did.
QWidget* AgentListWidget(TAgentList& list, int sxh, QWidget* parent,
                         std::function<void(const std::function<void()>&)> run);

} // namespace content
