#include "platform/FreedMemory.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdlib>   // defines __GLIBC__ with the C library's own headers
#include <mutex>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void returnFreedMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

namespace {

// Never destroyed: what is still waiting when the process ends is the
// system's to take back, not a free on the way out.
struct Waiting {
    std::mutex lock;
    std::vector<std::function<void()>> releases;
};

Waiting& waiting()
{
    static Waiting* const w = new Waiting;
    return *w;
}

// Runs the releases taken out of the waiting list, then gives the memory back.
void runReleases(std::vector<std::function<void()>> releases)
{
    if (releases.empty())
        return;
    for (std::function<void()>& release : releases)
        release();
    releases.clear();
    returnFreedMemory();
}

void releaseWaiting()
{
    std::vector<std::function<void()>> releases;
    {
        const std::lock_guard<std::mutex> hold(waiting().lock);
        releases.swap(waiting().releases);
    }
    runReleases(std::move(releases));
}

} // namespace

void releaseWhenIdle(std::function<void()> release)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        runReleases({std::move(release)});
        return;
    }
    // What the loop has not come to since the last job goes now: so a
    // program that runs job after job without idling holds one job's
    // memory and open files, not all of them.
    std::vector<std::function<void()>> older;
    {
        const std::lock_guard<std::mutex> hold(waiting().lock);
        older.swap(waiting().releases);
        waiting().releases.push_back(std::move(release));
    }
    // Each call drains what waits by then; an application that goes first
    // drops the call.
    QMetaObject::invokeMethod(app, &releaseWaiting, Qt::QueuedConnection);
    runReleases(std::move(older));
}

} // namespace platform
