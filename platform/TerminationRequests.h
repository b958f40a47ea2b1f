#pragma once
// SIGTERM and SIGINT as a Qt signal: the handler only writes the signal's
// number to a pipe, a socket notifier on the owner's thread reads it, so the
// program ends through its normal close (saving asked, work folder removed)
// instead of dying where it stands. One object at a time; destroying it puts
// the default handlers back.

#include <QObject>

class QSocketNotifier;

namespace platform {

class TerminationRequests : public QObject {
    Q_OBJECT
public:
    explicit TerminationRequests(QObject* parent = nullptr);
    ~TerminationRequests() override;
    // False when the pipe or the handlers could not be set up.
    bool isActive() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void requested(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace platform
