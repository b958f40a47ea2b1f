#pragma once
// Settings store standing in for the registry: an ini file in the user's
// config folder (QSettings ini layout); a key path may be written with "/"
// or "\", values by name. The file is 0600 since values may be private.

#include <QString>
#include <QStringList>
#include <memory>

namespace platform {

class SettingsStore {
public:
    // The current user's store: $XDG_CONFIG_HOME/<organisation>/registry.ini
    static SettingsStore& currentUser();
    // A store over a given file (tests, tools).
    explicit SettingsStore(const QString& iniPath);
    ~SettingsStore();

    QString readString(const QString& keyPath, const QString& valueName,
                       const QString& defaultValue = {}) const;
    bool writeString(const QString& keyPath, const QString& valueName, const QString& value);
    bool valueExists(const QString& keyPath, const QString& valueName) const;
    bool keyExists(const QString& keyPath) const;
    bool deleteValue(const QString& keyPath, const QString& valueName);
    QStringList valueNames(const QString& keyPath) const;

    QString filePath() const;

    // Points currentUser() at another file; tests use it. Empty restores.
    static void overrideCurrentUserPath(const QString& iniPath);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
