/*
 * Builds tokens of the form user field, expiry and signature, joined by colons, and the
 * line-broken Base64 they rely on. MakeWeekServiceToken fetches the key and the expiry,
 * MakeServiceToken joins the parts, and ComputeTokenSignature hashes the same user field and
 * expiry together with the key. Both must build the field alike, which tokenUserField sees to.
 */
#include "common/ServiceToken.h"

#include "common/SecretSetting.h"
#include "platform/Prompter.h"

#include <QCryptographicHash>

namespace ServiceToken {

namespace {
common::SecretSetting& tokenKey()
{
    // Made on first use and shared by the getter and the setter.
    static common::SecretSetting key(kTokenKeySettingsPath, "TokenKey");
    return key;
}
} // namespace

QString serviceTokenKey() { return tokenKey().value(); }

void setServiceTokenKey(const QString& key) { tokenKey().set(key); }

QByteArray EncodeBase64Bytes(const QByteArray& bytes, Base64LineEnds ends)
{
    const QByteArray plain = bytes.toBase64();
    // 57 input bytes make one line of 76 characters without padding.
    const qsizetype fullLines = bytes.size() / 57;
    QByteArray out;
    out.reserve(plain.size() + (plain.size() / 76 + 1) * 2);
    for (qsizetype i = 0, line = 0; i < plain.size(); i += 76, ++line) {
        if (i > 0 && ends == Base64LineEnds::BetweenLines)
            out.append("\r\n");
        out.append(plain.mid(i, 76));
        // 57 bytes fill one line and get a CR LF even at the end; 56 bytes also give 76
        // characters, but with padding, so fullLines is 0 and none follows.
        if (ends == Base64LineEnds::AfterFullLines && line < fullLines)
            out.append("\r\n");
    }
    return out;
}

QString EncodeBase64Text(const QString& text, Base64LineEnds ends)
{
    return QString::fromLatin1(EncodeBase64Bytes(text.toUtf8(), ends));
}

QString tokenUserField(const QString& user)
{
    // Above 57 UTF-8 bytes the field carries a CR LF between lines, and that text is what gets
    // signed.
    QString field = EncodeBase64Text(user);
    while (field.endsWith(QLatin1Char('=')))
        field.chop(1);
    return field;
}

QString ComputeTokenSignature(const QString& user, const QString& tokenKey, qint64 expiry)
{
    QString result;
    try {
        const QString material = tokenUserField(user) + QLatin1Char(':') + QString::number(expiry)
            + QLatin1Char(':') + tokenKey;
        result = QString::fromLatin1(
            QCryptographicHash::hash(material.toUtf8(), QCryptographicHash::Md5).toHex());
    } catch (...) {
        platform::Prompter::instance().message(QStringLiteral("computeSignature异常！"),
                                               QStringLiteral("提示"));
    }
    return result;
}

QString MakeServiceToken(const QString& user, const QString& tokenKey, qint64 expiry)
{
    if (user.isEmpty())
        return {};
    try {
        return tokenUserField(user) + QLatin1Char(':') + QString::number(expiry) + QLatin1Char(':')
            + ComputeTokenSignature(user, tokenKey, expiry);
    } catch (...) {
        platform::Prompter::instance().message(QStringLiteral("生成ToKen异常！"),
                                               QStringLiteral("提示"));
        return {};
    }
}

qint64 DateTimeToUnixMs(bool isUtc, const QDateTime& value)
{
    // Only the date and time count; the value's own time zone is dropped.
    const QDateTime t = isUtc ? QDateTime(value.date(), value.time(), Qt::UTC)
                              : QDateTime(value.date(), value.time(), Qt::LocalTime);
    return t.toMSecsSinceEpoch();
}

QString MakeWeekServiceToken(const QString& user)
{
    // 604800000 ms is 7 * 24 * 3600 * 1000.
    return MakeServiceToken(user, serviceTokenKey(),
                            DateTimeToUnixMs(false, QDateTime::currentDateTime()) + 604800000LL);
}

} // namespace ServiceToken
