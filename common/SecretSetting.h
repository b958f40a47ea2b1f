#pragma once
// A key shared with a peer that lives in the settings store, never in the
// source: the value set in code (tests) when there is one, else the store's
// value, read once; empty when neither is there. Safe from any thread.

#include <QMutex>
#include <QString>

#include <optional>

namespace common {

class SecretSetting {
public:
    SecretSetting(const char* keyPath, const char* valueName) : m_keyPath(keyPath), m_valueName(valueName) {}
    QString value() const;
    // An empty value hands the setting back to the settings store.
    void set(const QString& value);

private:
    const char* m_keyPath;
    const char* m_valueName;
    mutable QMutex m_mutex;
    mutable std::optional<QString> m_value;
};

} // namespace common
