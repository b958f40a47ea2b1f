#pragma once
// Names of locks, channels and memory blocks become file names in the
// runtime folder: safe characters stay, the rest is escaped, so no name can
// reach outside that folder.

#include <QCryptographicHash>
#include <QString>

namespace platform::detail {

// maxLength bounds the result (socket paths are short); a longer name is
// replaced by a digest of itself.
inline QString safeFileName(const QString& name, int maxLength = 200)
{
    QString out;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')
            || u == '_' || u == '-' || u == '.')
            out += c;
        else
            out += QStringLiteral("%%%1").arg(static_cast<unsigned>(u), 4, 16, QLatin1Char('0'));
    }
    if (out.isEmpty() || out.startsWith(QLatin1Char('.')))
        out.prepend(QLatin1Char('_'));
    if (out.size() > maxLength)
        out = QStringLiteral("h-") + QString::fromLatin1(QCryptographicHash::hash(
                  name.toUtf8(), QCryptographicHash::Sha1).toHex());
    return out;
}

} // namespace platform::detail
