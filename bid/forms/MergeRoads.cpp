/*
 * Builds the merge road from the main state and ties its progress texts to the wait window.
 */
#include "bid/forms/MergeRoads.h"

#include "bid/MainState.h"
#include "common/forms/frmWait.h"

#include <QCoreApplication>

WaitWindowRoad::WaitWindowRoad(const TMainState& state, const QString& runTempDir, TfrmWait* wait) : m_wait(wait)
{
    m_road.MergePdfExe = state.paths.MergePdfExe;
    m_road.tempDir = runTempDir;
    m_road.finishing.SplitPdf = state.SplitPdf;
    // The lambda holds its own QPointer rather than this, so a wait window destroyed earlier is
    // simply skipped.
    m_road.finishing.wait = [wait = m_wait](const QString& text) {
        if (!wait)
            return;
        wait->show();
        wait->setMessage(text);
        QCoreApplication::processEvents();
    };
}

WaitWindowRoad::~WaitWindowRoad()
{
    if (m_wait)
        m_wait->hide();
    QCoreApplication::processEvents();
}
