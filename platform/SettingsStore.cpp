/*
 * Reads and writes named string values in an ini file through QSettings. Each read or write takes
 * the store's mutex, turns the key path into a QSettings group and syncs with the file, so threads
 * can share one store and changes made by other processes are seen. Writing first makes sure that
 * the file exists with private permissions. currentUser() hands out one shared store and rebuilds
 * it when the wanted path changes.
 */
#include "platform/SettingsStore.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
// Registry paths come with "\" or "/"; QSettings groups use "/".
QString normalisedKey(const QString& keyPath)
{
    QString k = keyPath;
    k.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Dropping empty parts makes different spellings of a path meet: "\Software\\App\" and
    // "Software/App" both give "Software/App".
    const QStringList parts = k.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('/'));
}

// Creates the file (and its folder) private to the user before QSettings
// first writes it; QSettings keeps the permissions of an existing file.
void ensurePrivateFile(const QString& path)
{
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    if (!QFileInfo::exists(dir)) {
        QDir().mkpath(dir);
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    }
    // There is no O_TRUNC, so a file that already holds settings keeps them. The mode given to
    // open() counts only when the file is new, hence the chmod that follows.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    ::chmod(QFile::encodeName(path).constData(), 0600);
}

QString& currentUserOverride()
{
    static QString path;
    return path;
}

QMutex& currentUserMutex()
{
    static QMutex m;
    return m;
}
} // namespace

struct SettingsStore::Impl {
    QString path;
    mutable QMutex mutex;
    std::unique_ptr<QSettings> settings;
};

SettingsStore& SettingsStore::currentUser()
{
    static std::unique_ptr<SettingsStore> store;
    QMutexLocker lock(&currentUserMutex());
    const QString wanted = currentUserOverride().isEmpty()
        ? configDir() + QStringLiteral("registry.ini")
        : currentUserOverride();
    // A new path destroys the old store, so a reference kept from before overrideCurrentUserPath()
    // must not be used after the next call.
    if (!store || store->filePath() != wanted)
        store = std::make_unique<SettingsStore>(wanted);
    return *store;
}

void SettingsStore::overrideCurrentUserPath(const QString& iniPath)
{
    QMutexLocker lock(&currentUserMutex());
    currentUserOverride() = iniPath;
}

SettingsStore::SettingsStore(const QString& iniPath) : d(std::make_unique<Impl>())
{
    d->path = iniPath;
    d->settings = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::filePath() const
{
    return d->path;
}

QString SettingsStore::readString(const QString& keyPath, const QString& valueName,
                                  const QString& defaultValue) const
{
    QMutexLocker lock(&d->mutex);
    d->settings->sync();                 // pick up another process's writes
    const QString key = normalisedKey(keyPath) + QLatin1Char('/') + valueName;
    const QVariant v = d->settings->value(key);
    // A stored empty string is returned as such; the default stands in just for a missing value.
    return v.isValid() ? v.toString() : defaultValue;
}

bool SettingsStore::writeString(const QString& keyPath, const QString& valueName,
                                const QString& value)
{
    if (valueName.isEmpty())
        return false;
    QMutexLocker lock(&d->mutex);
    ensurePrivateFile(d->path);
    d->settings->setValue(normalisedKey(keyPath) + QLatin1Char('/') + valueName, value);
    // status() can tell about the file once sync() has tried to write it; before that the value
    // may exist only in memory.
    d->settings->sync();
    return d->settings->status() == QSettings::NoError;
}

bool SettingsStore::valueExists(const QString& keyPath, const QString& valueName) const
{
    QMutexLocker lock(&d->mutex);
    d->settings->sync();
    return d->settings->contains(normalisedKey(keyPath) + QLatin1Char('/') + valueName);
}

bool SettingsStore::keyExists(const QString& keyPath) const
{
    QMutexLocker lock(&d->mutex);
    d->settings->sync();
    d->settings->beginGroup(normalisedKey(keyPath));
    // allKeys() looks at every depth, so a key that has just subkeys with values in them exists
    // too.
    const bool exists = !d->settings->allKeys().isEmpty();
    d->settings->endGroup();
    return exists;
}

bool SettingsStore::deleteValue(const QString& keyPath, const QString& valueName)
{
    QMutexLocker lock(&d->mutex);
    d->settings->sync();
    const QString key = normalisedKey(keyPath) + QLatin1Char('/') + valueName;
    if (!d->settings->contains(key))
        return false;
    d->settings->remove(key);
    d->settings->sync();
    return d->settings->status() == QSettings::NoError;
}

QStringList SettingsStore::valueNames(const QString& keyPath) const
{
    QMutexLocker lock(&d->mutex);
    d->settings->sync();
    d->settings->beginGroup(normalisedKey(keyPath));
    // Names the values directly under the key; those in subkeys are left out, unlike in
    // keyExists().
    const QStringList names = d->settings->childKeys();
    d->settings->endGroup();
    return names;
}

} // namespace platform
