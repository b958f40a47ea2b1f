#include "common/ClientHelpers.h"

// In a file of its own: a program that links the other helpers (the merge
// and finishing tools among them) need not load the network library.
#include <QNetworkInterface>

namespace ClientHelpers {

bool IsInternetConnected()
{
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& ni : all) {
        const auto flags = ni.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : ni.addressEntries())
            if (!e.ip().isLoopback() && !e.ip().isLinkLocal())
                return true;
    }
    return false;
}

} // namespace ClientHelpers
