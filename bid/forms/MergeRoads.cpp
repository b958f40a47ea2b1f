#include "bid/forms/MergeRoads.h"

#include "bid/MainState.h"
#include "common/forms/frmWait.h"

#include <QCoreApplication>

WaitWindowRoad::WaitWindowRoad(const TMainState& state, const QString& runTempDir)
{
    m_road.MergePdfExe = state.paths.MergePdfExe;
    m_road.tempDir = runTempDir;
    m_road.finishing.SplitPdf = state.SplitPdf;
    m_road.finishing.wait = [](const QString& text) {
        if (!frmWait)
            return;
        frmWait->show();
        frmWait->setMessage(text);
        QCoreApplication::processEvents();
    };
}

WaitWindowRoad::~WaitWindowRoad()
{
    if (frmWait)
        frmWait->hide();
    QCoreApplication::processEvents();
}
