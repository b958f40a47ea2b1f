#pragma once
// A PEM certificate's Base64 body in one line, as a tender carries the
// agency's and the platform server's certificates.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace suite::test {

inline QString certificateBody(const QString& pem)
{
    QFile f(pem);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString body;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.startsWith("-----"))
            body += QString::fromLatin1(line.trimmed());
    return body;
}

} // namespace suite::test
