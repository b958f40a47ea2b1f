#pragma once
// The merge road of a generation run from the main window's state: the
// merge program found at start-up, the "分割PDF文件处理" option and the wait
// window as the finishing's progress line. The wait window is hidden when
// the road object goes (also after a failure).

#include "docgen/pdf/MergeJobs.h"

#include <QPointer>

struct TMainState;
class TfrmWait;

class WaitWindowRoad {
public:
    // runTempDir: the run's private folder (RunTempScope::path()); wait: the
    // program's wait window, null for none.
    WaitWindowRoad(const TMainState& state, const QString& runTempDir, TfrmWait* wait);
    ~WaitWindowRoad();
    WaitWindowRoad(const WaitWindowRoad&) = delete;
    WaitWindowRoad& operator=(const WaitWindowRoad&) = delete;

    const docgen::pdf::MergeRoad& road() const { return m_road; }

private:
    docgen::pdf::MergeRoad m_road;
    QPointer<TfrmWait> m_wait;
};
