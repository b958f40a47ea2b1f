/*
 * Opens either a real transaction or a savepoint, depending on what the connection reports at
 * construction, and m_savepoint remembers which one commit() and rollback() must end. m_active
 * lets either of them act once; later calls do nothing. Nested units must end innermost first, as
 * releasing a savepoint ends those opened after it.
 */
#include "common/sqlite/Transaction.h"

#include "common/sqlite/Connection.h"

#include <atomic>

namespace sqlite {

namespace {
std::atomic<int> savepointCounter{0};
}

Transaction::Transaction(Connection& connection, Mode mode) : m_connection(connection)
{
    if (connection.inTransaction()) {
        m_savepoint = QStringLiteral("sp_%1").arg(++savepointCounter);
        connection.executeScript(QStringLiteral("SAVEPOINT ") + m_savepoint);
    } else {
        switch (mode) {
        case Mode::Deferred: connection.executeScript(QStringLiteral("BEGIN DEFERRED")); break;
        case Mode::Immediate: connection.executeScript(QStringLiteral("BEGIN IMMEDIATE")); break;
        case Mode::Exclusive: connection.executeScript(QStringLiteral("BEGIN EXCLUSIVE")); break;
        }
    }
    m_active = true;
}

Transaction::~Transaction()
{
    if (!m_active)
        return;
    try {
        rollback();
    } catch (...) {
        // A destructor must not throw; the connection's own state tells the rest.
    }
}

void Transaction::commit()
{
    if (!m_active)
        return;
    if (m_savepoint.isEmpty())
        m_connection.executeScript(QStringLiteral("COMMIT"));
    else
        m_connection.executeScript(QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint);
    // Cleared after the statement, so if COMMIT throws the unit stays active and the destructor
    // rolls it back.
    m_active = false;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    // Cleared first, so a rollback that throws is not tried again by the destructor.
    m_active = false;
    if (!m_connection.isOpen())
        return;
    if (m_savepoint.isEmpty()) {
        // SQLite may already have rolled back on its own (for example after a full disk).
        if (m_connection.inTransaction())
            m_connection.executeScript(QStringLiteral("ROLLBACK"));
    } else {
        // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it.
        m_connection.executeScript(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_savepoint +
                                   QStringLiteral("; RELEASE SAVEPOINT ") + m_savepoint);
    }
}

} // namespace sqlite
