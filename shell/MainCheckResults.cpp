// The main window's side of the workbench's check results and its question
// with the "不再提示" box: the form table's windows, handed in at start-up.
#include "shell/formMain.h"

#include "bid/forms/frmJyjg.h"
#include "bid/forms/frm_tsmsg.h"

#include <QLabel>

#include <memory>

void TfrmMain::setCheckResultWindow(TfrmJyjg* window)
{
    m_checkResults = window;
}

TfrmJyjg* TfrmMain::checkResultWindow() const
{
    return m_checkResults;
}

void TfrmMain::showFindings()
{
    // Owns a temporary window when none was handed in; it dies on return, so showCheckResults must
    // be finished with it by then.
    std::unique_ptr<TfrmJyjg> own;
    TfrmJyjg* window = m_checkResults;
    if (!window) {
        own = std::make_unique<TfrmJyjg>(this);
        window = own.get();
    }
    if (showCheckResults)
        showCheckResults(window);
}

void TfrmMain::setMessageForm(Tfrm_tsmsg* form)
{
    m_messageForm = form;
}

bool TfrmMain::fillCheckResults(const content::checks::TJyMemTable& rows)
{
    // False tells the caller that no window was handed in and the rows went nowhere.
    if (!m_checkResults)
        return false;
    m_checkResults->setRows(rows);
    return true;
}

bool TfrmMain::showCheckResultWindow(const QString& caption, const QString& summary,
                                     const std::function<void(QWidget*)>& showModal)
{
    if (!m_checkResults)
        return false;
    m_checkResults->setWindowTitle(caption);
    m_checkResults->lbl_MSG->setText(summary);
    // Runs after caption and summary are set; it is not called at all when false is returned.
    showModal(m_checkResults);
    return true;
}

std::optional<bool> TfrmMain::askNoMorePrompt(const QString& text, bool& noMorePrompt)
{
    // An empty result means the question was never put, unlike false, a refusal; noMorePrompt is
    // then left as it was.
    if (!m_messageForm)
        return std::nullopt;
    m_messageForm->FXSXX = text;
    const bool yes = m_messageForm->exec() == QDialog::Accepted;
    // Read after the dialog closes, and taken over on a refusal too.
    noMorePrompt = m_messageForm->NoMorePrompt;
    return yes;
}
