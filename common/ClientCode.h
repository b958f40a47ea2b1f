#pragma once
// The client identification code: a random identifier of this installation
// made once and kept in two copies (the user's settings store and a file
// beside the program), each signed, so either copy restores the other.

#include <QDateTime>
#include <QString>

namespace platform { class SettingsStore; }

namespace ClientCode {

inline constexpr const char* kCodeKeyPath = "Software\\DUROVUDizazur\\ZIDEVAVUZU\\UUID";
inline constexpr const char* kCodeValueName = "SBM";
inline constexpr const char* kCodeFileName = "velKhdid.dll";

// The signing text K (33 characters): "SignKey" under kSignKeyPath in the
// settings store when set there, else the built-in default. Every
// installation that has to read another's codes uses the same value.
inline constexpr const char* kSignKeyPath = "Software\\DUROVUDizazur\\ZIDEVAVUZU";
QString codeSignKey(const platform::SettingsStore& store);

struct StoredCode {
    bool valid = false;
    QString identifier;   // 32 upper-case hex digits
    QString stamp;        // "yyyyMMddhhmmss"
    qint64 time = 0;      // milliseconds since 1970 UTC
};

// Checks a stored code "base64(id_stamp):time:md5"; invalid on any fault.
StoredCode CheckStoredCode(const QString& text, const QString& signKey);
// Builds the stored code of an identifier made at `when` (local time).
QString MakeStoredCode(const QString& identifier, const QDateTime& when, const QString& signKey);

// Loads, repairs or creates the code; sets clientCode (the identifier) and
// stamp, which stay empty when every step failed. Never raises. The file copy
// is programDir + kCodeFileName.
void GetkhdGuid(QString& clientCode, QString& stamp, const QString& programDir,
                platform::SettingsStore& store);

} // namespace ClientCode
