#pragma once
// The short-lived token the trading platform's services accept
// ("user:expiry:signature") and the Base64 text of the package records.
// Pure functions; safe from any thread.

#include <QByteArray>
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
// Where the Base64 writer puts a CR LF after a line of 76 characters.
enum class Base64LineEnds {
    // Only where another line follows (the token's user field).
    BetweenLines,
    // After every 19th complete three-byte group, also when nothing follows;
    // never after a final padded group (the package records).
    AfterFullLines,
};
// Standard Base64 of the UTF-8 bytes in lines of 76 characters.
QString EncodeBase64Text(const QString& text, Base64LineEnds ends = Base64LineEnds::BetweenLines);
QByteArray EncodeBase64Bytes(const QByteArray& bytes, Base64LineEnds ends);

// The token key agreed with the platform (32 lower-case hex digits): the
// value set here (empty: none), else "TokenKey" under kTokenKeySettingsPath in the user's
// settings store; empty when neither is there.
inline constexpr const char* kTokenKeySettingsPath = "Software\\DUROVUDizazur\\ZIDEVAVUZU\\Service";
QString serviceTokenKey();
void setServiceTokenKey(const QString& key);

// The user field: Base64 of the UTF-8 bytes without the trailing "=".
QString tokenUserField(const QString& user);

} // namespace ServiceToken
