/*
 * Reads and writes the package password straight through a settings store, keeping no copy. The
 * object holds a bare pointer to a store it does not own, so a store passed in must outlive it.
 */
#include "common/QuarvelSettings.h"

#include "platform/SettingsStore.h"

namespace common {

TQuarvelSettings::TQuarvelSettings() : m_store(&platform::SettingsStore::currentUser()) {}

TQuarvelSettings::TQuarvelSettings(platform::SettingsStore& store) : m_store(&store) {}

QString TQuarvelSettings::packagePassword() const
{
    return m_store->readString(QString::fromLatin1(kQuarvelPackageSection),
                               QString::fromLatin1(kQuarvelPackagePasswordValue));
}

void TQuarvelSettings::setPackagePassword(const QString& value)
{
    m_store->writeString(QString::fromLatin1(kQuarvelPackageSection),
                         QString::fromLatin1(kQuarvelPackagePasswordValue), value);
}

} // namespace common
