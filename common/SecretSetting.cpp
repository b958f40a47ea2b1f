/*
 * Reads the setting from the store at the first call and keeps it, an empty result included, until
 * set is called; m_mutex covers both the read and the change.
 */
#include "common/SecretSetting.h"

#include "platform/SettingsStore.h"

namespace common {

QString SecretSetting::value() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_value)
        m_value = platform::SettingsStore::currentUser().readString(QString::fromLatin1(m_keyPath),
                                                                    QString::fromLatin1(m_valueName));
    return *m_value;
}

void SecretSetting::set(const QString& value)
{
    QMutexLocker lock(&m_mutex);
    if (value.isEmpty())
        m_value.reset();
    else
        m_value = value;
}

} // namespace common
