#pragma once
// The check results in a result window of the caller's own, for a caller
// the program has handed none: filled with the rows, the caption and the
// summary line, shown through showModal and gone when that returns.

#include <QString>

#include <functional>

class QWidget;
namespace content::checks { class TJyMemTable; }

void ShowCheckResultsInOwnWindow(QWidget* parent, const content::checks::TJyMemTable& rows, const QString& caption,
                                 const QString& summary, const std::function<void(QWidget*)>& showModal);
