/*
 * Keeps one signed identification code in two places, the settings store and a file beside the
 * program. GetkhdGuid reads both copies and has CheckStoredCode test each under the same signing
 * text. It then reports a valid copy and rewrites the other from it, or makes a new code when
 * neither passes. Copies are rewritten from the trimmed text, not rebuilt, so after a successful
 * repair the next run finds them equal.
 */
#include "common/ClientCode.h"

#include "common/BidEncDec.h"
#include "common/ClientHelpers.h"
#include "common/ServiceToken.h"
#include "platform/SettingsStore.h"

#include <QFileInfo>

namespace ClientCode {

namespace {

// Default of the signing text; a setting may replace it.
constexpr const char* kDefaultSignKey = "vel.khd:7Q2m4W9x1Kd8Rz3Lp6Tn0Bv5H";

QString codeFilePath(const QString& programDir)
{
    QString dir = programDir;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + QLatin1String(kCodeFileName);
}

// A missing, unreadable or wrongly encoded file comes back as empty text, which CheckStoredCode
// rejects, so GetkhdGuid needs no separate error path.
QString readFileCopy(const QString& path)
{
    QString text;
    if (QFileInfo::exists(path) && ClientHelpers::ReadTextFromFile(path, text, QStringLiteral("UTF-8"), false))
        return text;
    return {};
}

// A copy that cannot be written (a program folder the user may not write
// to) must not cost the code the other copy holds.
void writeFileCopy(const QString& path, const QString& text)
{
    try {
        // No byte-order mark and no XML declaration: either would be read back as part of the text
        // and make this copy differ from the store's.
        ClientHelpers::WriteTextToFile(path, text, QStringLiteral("UTF-8"), false, true);
    } catch (...) {
    }
}

void writeStoreCopy(platform::SettingsStore& store, const QString& text)
{
    store.writeString(QString::fromLatin1(kCodeKeyPath), QString::fromLatin1(kCodeValueName), text);
}

} // namespace

QString codeSignKey(const platform::SettingsStore& store)
{
    const QString key = store.readString(QString::fromLatin1(kSignKeyPath), QStringLiteral("SignKey"));
    return key.isEmpty() ? QString::fromLatin1(kDefaultSignKey) : key;
}

StoredCode CheckStoredCode(const QString& text, const QString& signKey)
{
    StoredCode code;
    try {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return code;
        const QStringList parts = trimmed.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        // Base64 has no colon, so a whole code splits into exactly three parts; empty parts are
        // dropped, so "a::b" counts two and is refused.
        if (parts.size() != 3)
            return code;
        const QByteArray decoded = QByteArray::fromBase64(parts[0].toLatin1());
        const QString plain = QString::fromUtf8(decoded);
        bool ok = false;
        qint64 time = parts[1].toLongLong(&ok);
        // An unreadable time does not end the check; the signature computed with 0 decides.
        if (!ok)
            time = 0;
        if (ServiceToken::ComputeTokenSignature(plain, signKey, time) != parts[2])
            return code;
        const QStringList idStamp = plain.split(QLatin1Char('_'), Qt::SkipEmptyParts);
        // The identifier must hold no underscore, or the split gives three parts and the code is
        // refused.
        if (idStamp.size() != 2)
            return code;
        code.valid = true;
        code.identifier = idStamp[0];
        code.stamp = idStamp[1];
        code.time = time;
    } catch (...) {
        code = StoredCode();
    }
    return code;
}

// One `when` feeds both the readable stamp and the signed milliseconds; 5 March 2024, 14:07:09
// gives the stamp "20240305140709".
QString MakeStoredCode(const QString& identifier, const QDateTime& when, const QString& signKey)
{
    const QString stamp = when.toString(QStringLiteral("yyyyMMddhhmmss"));
    return ServiceToken::MakeServiceToken(identifier + QLatin1Char('_') + stamp, signKey,
                                          ServiceToken::DateTimeToUnixMs(false, when));
}

void GetkhdGuid(QString& clientCode, QString& stamp, const QString& programDir,
                platform::SettingsStore& store)
{
    try {
        const QString key = codeSignKey(store);
        const QString filePath = codeFilePath(programDir);

        const QString regText = store.readString(QString::fromLatin1(kCodeKeyPath),
                                                 QString::fromLatin1(kCodeValueName));
        const StoredCode reg = CheckStoredCode(regText, key);
        const QString fileText = readFileCopy(filePath);
        const StoredCode file = CheckStoredCode(fileText, key);

        // Runs before any rewriting, so a failed write still leaves the caller the code.
        auto take = [&](const StoredCode& c) {
            clientCode = c.identifier;
            stamp = c.stamp;
        };
        if (reg.valid && file.valid) {
            if (regText.trimmed() == fileText.trimmed()) {
                take(file);
            } else if (file.time < reg.time) {
                // The older copy wins.
                take(file);
                writeStoreCopy(store, fileText.trimmed());
            } else {
                // Reached also when the times are equal but the texts differ: the store's copy
                // then wins.
                take(reg);
                writeFileCopy(filePath, regText.trimmed());
            }
        } else if (reg.valid) {
            take(reg);
            writeFileCopy(filePath, regText.trimmed());
        } else if (file.valid) {
            take(file);
            writeStoreCopy(store, fileText.trimmed());
        } else {
            const QDateTime now = QDateTime::currentDateTime();
            const QString identifier = BidEncDec::NewRandomKeyHex();
            const QString code = MakeStoredCode(identifier, now, key);
            if (!code.isEmpty()) {
                clientCode = identifier;
                // Same `now` and format as inside MakeStoredCode, so the reported stamp equals the
                // stored one.
                stamp = now.toString(QStringLiteral("yyyyMMddhhmmss"));
                writeStoreCopy(store, code);
                writeFileCopy(filePath, code);
            }
        }
    } catch (...) {
        // Whatever was taken stays; the caller checks the length.
    }
}

} // namespace ClientCode
