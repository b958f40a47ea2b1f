/*
 * Tells a waiting host program that a file is ready, through a shared record and a channel
 * message, and turns its answer into a text for the user. notify writes state 1, sends the event
 * and then polls the record until HostAck is 1 or the attempts run out. The two Report functions
 * settle a host channel of 0 before any record is written and call notify through notifyCaught, so
 * that an exception becomes the Failed outcome. The link object owns the handle of the shared
 * block and frees it in close or in its destructor.
 */
#include "cost/shell/HostLink.h"

#include "platform/MessageChannel.h"
#include "platform/Prompter.h"

#include <QEventLoop>
#include <QTimer>

#include <exception>

namespace cost {

using QuarvelLink::TQuarvelShareRec;

THostLink::THostLink(qint32 mainWnd) : m_mainWnd(mainWnd) {}

THostLink::~THostLink()
{
    velCommon::FreeShareMem(m_handle);
}

bool THostLink::create()
{
    // A second call keeps the handle it has and only rewrites the record; the answer is false when
    // the block or the write fails.
    if (!m_handle)
        m_handle = velCommon::CreateShareMem(QString::fromLatin1(QuarvelLink::kShareMemName),
                                             QuarvelLink::kShareMemSize);
    return m_handle && writeState(0);
}

bool THostLink::writeState(qint32 state)
{
    return QuarvelLink::writeRecord(TQuarvelShareRec{1, m_mainWnd, state, 0, 0});
}

void THostLink::close()
{
    // State 0 is written before the block is let go. The nulled handle lets a later create() make
    // the block again.
    writeState(0);
    velCommon::FreeShareMem(m_handle);
    m_handle = nullptr;
}

THostLink::Outcome THostLink::notify(qint64 hostWnd, int event, const Polling& polling)
{
    m_attempts = 0;
    // The record is rewritten before the send, so the host finds state 1 when the message arrives.
    writeState(1);
    if (!platform::sendMessage(hostWnd, QString::fromLatin1(QuarvelLink::kMessageName), 0, event))
        return Outcome::TimedOut;
    // The first read comes without a wait. With the defaults, 200 attempts of 500 ms each give up
    // after about 100 seconds.
    for (int attempt = 0; attempt < polling.attempts; ++attempt) {
        ++m_attempts;
        const std::optional<TQuarvelShareRec> rec = QuarvelLink::readRecord();
        if (rec && rec->HostAck == 1)
            return Outcome::Acknowledged;
        // The window stays alive while the host handles the message.
        QEventLoop wait;
        // The nested loop delivers other window events as well, so their handlers can run while
        // notify is still on the stack.
        QTimer::singleShot(polling.intervalMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return Outcome::TimedOut;
}

namespace {

THostLink::Outcome notifyCaught(THostLink& link, qint64 hostWnd, int event, const THostLink::Polling& polling)
{
    try {
        return link.notify(hostWnd, event, polling);
    } catch (const std::exception&) {
        return THostLink::Outcome::Failed;
    }
}

} // namespace

void ReportBidProjectSaved(THostLink& link, qint64 hostWnd, const THostLink::Polling& polling,
                           platform::Prompter& prompter)
{
    if (hostWnd == 0) {
        prompter.message(QStringLiteral("保存失败！！！"), QStringLiteral("提示"));
        return;
    }
    switch (notifyCaught(link, hostWnd, QuarvelLink::kEventSaved, polling)) {
    case THostLink::Outcome::Acknowledged:
        return;
    case THostLink::Outcome::TimedOut:
        prompter.message(QStringLiteral("保存投标清单文件出错，保存文件超时！"), QStringLiteral("提示"),
                         platform::Prompter::Icon::Error);
        return;
    case THostLink::Outcome::Failed:
        prompter.message(QStringLiteral("保存投标清单文件出错，程序异常！"), QStringLiteral("提示"),
                         platform::Prompter::Icon::Error);
        return;
    }
}

bool ReportBidBillGenerated(THostLink& link, qint64 hostWnd, const THostLink::Polling& polling,
                            platform::Prompter& prompter)
{
    if (hostWnd == 0) {
        prompter.message(QStringLiteral("成功生成投标清单文件！"), QStringLiteral("提示"));
        return false;
    }
    switch (notifyCaught(link, hostWnd, QuarvelLink::kEventGenerated, polling)) {
    case THostLink::Outcome::Acknowledged:
        prompter.message(QStringLiteral("投标清单文件制作完成！"), QStringLiteral("提示"));
        return true;
    case THostLink::Outcome::TimedOut:
        prompter.message(QStringLiteral("生成投标清单文件出错，保存文件超时！"), QStringLiteral("提示"),
                         platform::Prompter::Icon::Error);
        return false;
    case THostLink::Outcome::Failed:
        prompter.message(QStringLiteral("生成投标清单文件出错，程序异常！"), QStringLiteral("提示"),
                         platform::Prompter::Icon::Error);
        return false;
    }
    return false;
}

} // namespace cost
