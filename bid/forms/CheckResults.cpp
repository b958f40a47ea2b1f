/*
 * Puts rows, caption and summary into a stack-built result window; showModal must block until it
 * closes, since it dies on return.
 */
#include "bid/forms/CheckResults.h"

#include "bid/forms/frmJyjg.h"

#include <QLabel>

void ShowCheckResultsInOwnWindow(QWidget* parent, const content::checks::TJyMemTable& rows, const QString& caption,
                                 const QString& summary, const std::function<void(QWidget*)>& showModal)
{
    TfrmJyjg own(parent);
    own.setRows(rows);
    own.setWindowTitle(caption);
    own.lbl_MSG->setText(summary);
    showModal(&own);
}
