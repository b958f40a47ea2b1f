#pragma once
// A unit of work that is rolled back unless commit() is called. Inside an
// open transaction it becomes a savepoint, so units of work nest.

#include <QString>

namespace sqlite {

class Connection;

class Transaction {
public:
    enum class Mode { Deferred, Immediate, Exclusive };

    explicit Transaction(Connection& connection, Mode mode = Mode::Deferred);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback();
    bool isActive() const { return m_active; }

private:
    Connection& m_connection;
    QString m_savepoint;  // empty for an outermost transaction
    bool m_active = false;
};

} // namespace sqlite
