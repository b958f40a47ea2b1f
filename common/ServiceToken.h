#pragma once
// The short-lived token the trading platform's services accept
// ("user:expiry:signature") and the Base64 text of the package records.
// Pure functions; safe from any thread.

#include <QDateTime>
#include <QString>

namespace ServiceToken {

// Token valid for seven days from now, signed with the token key setting.
QString MakeWeekServiceToken(const QString& user);
// Empty text for an empty user.
QString MakeServiceToken(const QString& user, const QString& tokenKey, qint64 expiry);
// Lower-case hex MD5 of "<user field>:<expiry>:<key>".
QString ComputeTokenSignature(const QString& user, const QString& tokenKey, qint64 expiry);
// Milliseconds since 1970-01-01 00:00 UTC of the value's date and time,
// read as UTC when isUtc, else as local time.
qint64 DateTimeToUnixMs(bool isUtc, const QDateTime& value);
// Standard Base64 of the UTF-8 bytes with a CR LF after every 76 characters.
QString EncodeBase64Text(const QString& text);

// The token key agreed with the platform (32 lower-case hex digits): the
// value set here (empty: none), else "TokenKey" under kTokenKeySettingsPath in the user's
// settings store; empty when neither is there.
inline constexpr const char* kTokenKeySettingsPath = "Software\\DUROVUDizazur\\ZIDEVAVUZU\\Service";
QString serviceTokenKey();
void setServiceTokenKey(const QString& key);

// The user field: Base64 of the UTF-8 bytes without the trailing "=".
QString tokenUserField(const QString& user);

} // namespace ServiceToken
