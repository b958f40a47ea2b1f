#pragma once
// One headless office for a run: the office process (private profile,
// accepting on a private pipe) and our bridge script that drives it through
// its UNO API, spoken to in JSON lines. Every request has a time-out; a hung
// or crashed office is ended (only the processes started here, by id) and
// the next request starts a new one.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>

class QProcess;
class QTemporaryDir;

namespace docgen::office {

class OfficeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OfficeOptions {
    QString officeProgram;     // empty: $ORLINDE_SOFFICE, else soffice on PATH
    QString python = QStringLiteral("/usr/bin/python3");   // needs python3-uno
    QString bridgeScript;      // empty: tool/office/office_bridge.py beside the program
    QString title;             // the name KillProcessesByWindowTitle finds it by; empty: none
    // An office with windows (for a page that docks one): no --headless,
    // the same private profile; documents still open without macros.
    bool visible = false;
    // An office that ends with its batch: its memory allocator keeps what a
    // document frees for the next one instead of handing it back to the
    // system and faulting it in again (faster, a larger resident size).
    bool keepFreedMemory = false;
    int startTimeoutMs = 180000;
    int requestTimeoutMs = 180000;
};

// The bridge script staged beside the program, else the build's staged copy.
QString DefaultBridgeScript();

class OfficeInstance {
public:
    explicit OfficeInstance(OfficeOptions options = {});
    ~OfficeInstance();
    OfficeInstance(const OfficeInstance&) = delete;
    OfficeInstance& operator=(const OfficeInstance&) = delete;

    // Starts when not running; false with `error` set when it cannot.
    bool start(QString* error = nullptr);
    bool running() const;
    // One request; raises OfficeError on an office failure or a time-out
    // (then the office is ended). Starts the office when needed.
    QJsonValue call(const QString& op, const QJsonObject& args = {}, int timeoutMs = -1);
    // Asks the office to quit, then ends what is left of our processes.
    void end();
    // The ids of the processes running now (office and bridge).
    QList<qint64> pids() const;
    const OfficeOptions& options() const { return m_options; }

private:
    enum class Read { Reply, Pending, Dead };
    Read readReply(int id, int waitMs, QJsonObject& reply);
    void launchOffice();
    void kill(bool graceful = false);
    void keepProfileSeed();

    OfficeOptions m_options;
    QString m_program;
    std::unique_ptr<QTemporaryDir> m_home;   // profile and pipe name live with it
    QString m_pipe;
    QProcess* m_office = nullptr;
    QProcess* m_bridge = nullptr;
    QByteArray m_buffer;
    int m_nextId = 1;
    bool m_seedProfile = false;   // a fresh profile: kept as the seed after a clean quit
};

} // namespace docgen::office
