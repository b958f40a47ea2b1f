#pragma once
// The widgets of a template form on the form page: labels, line editors
// with their masks, the words fields, the per-brand grid and the quote
// tables with their buttons. Every edit goes to the page model through the
// node editor, which marks the content changed when the model took it.

#include <QString>

#include <functional>

class QWidget;
class TContentEditor;
namespace model { class ProductTables; }

namespace content::editor {

struct FormPage;

// The rows of the content numbered sxh; null when it has no template form.
QWidget* FormWidget(TContentEditor& editor, int sxh, QWidget* parent);

// Brand names by id from the tender's brand table (TRADEMARK_MemTable).
std::function<QString(const QString&)> trademarkNames(model::ProductTables& tables);

} // namespace content::editor
