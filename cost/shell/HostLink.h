#pragma once
// The workbench's side of the link with the bid composer: the record it
// writes at create, show and close, and the notification of a saved bid
// project or a generated bid bill, with the host's acknowledgement awaited.

#include "common/QuarvelLink.h"
#include "common/velCommon.h"

#include <QString>

namespace platform { class Prompter; }

namespace cost {

class THostLink {
public:
    // Poll for the acknowledgement; tests make it short.
    struct Polling {
        int attempts = 200;
        int intervalMs = 500;
    };

    enum class Outcome { Acknowledged, TimedOut, Failed };

    explicit THostLink(qint32 mainWnd = 0);
    ~THostLink();
    THostLink(const THostLink&) = delete;
    THostLink& operator=(const THostLink&) = delete;

    // Creates (or attaches to) the block and writes {1, MainWnd, 0, 0, 0}.
    bool create();
    // Writes {1, MainWnd, state, 0, 0}.
    bool writeState(qint32 state);
    // FormClose: {1, MainWnd, 0, 0, 0}, then the block is let go.
    void close();
    bool isCreated() const { return m_handle != nullptr; }
    qint32 mainWnd() const { return m_mainWnd; }
    void setMainWnd(qint32 id) { m_mainWnd = id; }

    // Writes {1, MainWnd, 1, 0, 0}, sends (0, event) to the host's channel
    // and polls HostAck, pumping the event loop between attempts. A send no
    // receiver takes times out at once: nobody is there to acknowledge.
    Outcome notify(qint64 hostWnd, int event, const Polling& polling);
    // Reads of the record the last notification made.
    int lastPollAttempts() const { return m_attempts; }

private:
    qint32 m_mainWnd = 0;
    velCommon::ShareMemHandle m_handle = nullptr;
    int m_attempts = 0;
};

// Save in bid mode: the host is told, or "保存失败！！！" when there is no
// host. Messages go through the prompter.
void ReportBidProjectSaved(THostLink& link, qint64 hostWnd, const THostLink::Polling& polling,
                           platform::Prompter& prompter);
// The generated bid bill: true when the program is to end (the host took
// it).
bool ReportBidBillGenerated(THostLink& link, qint64 hostWnd, const THostLink::Polling& polling,
                            platform::Prompter& prompter);

} // namespace cost
