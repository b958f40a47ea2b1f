#pragma once
// Quarvel's settings in the settings store: one typed object, each section
// and value name written here once. Made over the current user's store by
// default, over a given store in tests; values are read when asked.

#include <QString>

namespace platform { class SettingsStore; }

namespace common {

// The section of the packages' password, which the bid composer reads too.
inline constexpr const char* kQuarvelPackageSection = "Software/Quarvel/Package";
inline constexpr const char* kQuarvelPackagePasswordValue = "Password";

class TQuarvelSettings {
public:
    TQuarvelSettings();   // the current user's store
    explicit TQuarvelSettings(platform::SettingsStore& store);

    platform::SettingsStore& store() const { return *m_store; }

    // The packages' password as stored; empty when none is. Never logged or shown.
    QString packagePassword() const;
    void setPackagePassword(const QString& value);

private:
    platform::SettingsStore* m_store;
};

} // namespace common
