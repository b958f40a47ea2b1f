#pragma once
// One row of a prepared insert or update: the values bound by position in
// the order they are given, then the statement run once. What the imports'
// staging writers share.

#include "common/sqlite/Statement.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace sqlite {

class RowBinder {
public:
    explicit RowBinder(Statement& s) : m_s(s) { m_s.reset(); }
    RowBinder& operator<<(const QString& v) { m_s.bind(++m_i, v); return *this; }
    RowBinder& operator<<(int v) { m_s.bind(++m_i, v); return *this; }
    RowBinder& operator<<(qint64 v) { m_s.bind(++m_i, v); return *this; }
    RowBinder& operator<<(double v) { m_s.bind(++m_i, v); return *this; }
    RowBinder& operator<<(bool v) { m_s.bind(++m_i, v ? 1 : 0); return *this; }
    RowBinder& operator<<(std::nullptr_t) { m_s.bind(++m_i, nullptr); return *this; }
    // No value binds NULL.
    RowBinder& operator<<(const std::optional<double>& v)
    {
        if (v)
            m_s.bind(++m_i, *v);
        else
            m_s.bind(++m_i, nullptr);
        return *this;
    }
    void run() { m_s.run(); }

private:
    Statement& m_s;
    int m_i = 0;
};

} // namespace sqlite
