/*
 * Turns SIGTERM and SIGINT into a Qt signal through a non-blocking pipe. The handler writes one
 * byte, the notifier reads it in the event loop, and requested() is emitted there, outside signal
 * context. The pipe is global because a plain C handler has no object to reach.
 */
#include "platform/TerminationRequests.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

int gPipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT};

extern "C" void onTerminationSignal(int signalNumber)
{
    // The interrupted code may be about to look at errno, which write() can change.
    const int saved = errno;
    const char byte = static_cast<char>(signalNumber);
    // A full pipe already holds a request; nothing is lost.
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

void closePipe()
{
    for (int& fd : gPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace

TerminationRequests::TerminationRequests(QObject* parent) : QObject(parent)
{
    // An open descriptor means that another object is active, so this one stays inactive.
    if (gPipe[0] >= 0 || ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : kSignals) {
        if (::sigaction(s, &sa, nullptr) != 0) {
            closePipe();
            return;
        }
    }
    m_notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        const ssize_t n = ::read(gPipe[0], bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i)
            Q_EMIT requested(static_cast<unsigned char>(bytes[i]));
    });
}

TerminationRequests::~TerminationRequests()
{
    if (!m_notifier)
        return;
    // The handlers go first, so none can write to a closed pipe.
    for (int s : kSignals)
        ::signal(s, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    closePipe();
}

} // namespace platform
