#pragma once
// Software tokens made at test time with the openssl command: a PKCS#12
// file under a PIN and a seal picture, red with a transparent margin that
// is widest at the bottom.

#include <QColor>
#include <QString>

namespace suite::test {

struct TokenRecipe {
    QString keyType = QStringLiteral("rsa");   // "rsa", "ec" or "sm2"
    QString commonName = QStringLiteral("测试投标单位");
    QString organisation = QStringLiteral("测试");
    QString pin = QStringLiteral("8642");
    bool picture = true;
    // The certificate readable before the PIN, as a key lists it (openssl's
    // default keeps it under the PIN too).
    bool certificateListed = false;
};

// Makes folder and fills it; false (with the tool's words in *why) when
// openssl failed.
bool makeToken(const QString& folder, const TokenRecipe& recipe = {}, QString* why = nullptr);

// The seal picture's colour.
QColor sealColour();

// A PDF of the given pages with a classic cross-reference table.
void makePlainPdf(const QString& path, int pages);

} // namespace suite::test
