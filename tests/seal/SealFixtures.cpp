#include "tests/seal/SealFixtures.h"

#include "tests/pdf/PdfFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

namespace suite::test {

QColor sealColour()
{
    return QColor(220, 20, 30);
}

bool makeToken(const QString& folder, const TokenRecipe& recipe, QString* why)
{
    QDir().mkpath(folder);
    const QString key = folder + QStringLiteral("/key.pem");
    const QString cert = folder + QStringLiteral("/cert.pem");
    QStringList keyArgs;
    if (recipe.keyType == QLatin1String("rsa"))
        keyArgs = {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("rsa_keygen_bits:2048")};
    else if (recipe.keyType == QLatin1String("ec"))
        keyArgs = {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("EC"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256")};
    else
        keyArgs = {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("SM2")};
    keyArgs << QStringLiteral("-out") << key;
    QStringList pkcs12{QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-in"), cert,
                       QStringLiteral("-inkey"), key, QStringLiteral("-out"), folder + QStringLiteral("/token.p12"),
                       QStringLiteral("-passout"), QStringLiteral("pass:") + recipe.pin};
    if (recipe.certificateListed)
        pkcs12 << QStringLiteral("-certpbe") << QStringLiteral("NONE");
    const QList<QStringList> steps = {
        keyArgs,
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-utf8"), QStringLiteral("-key"), key,
         QStringLiteral("-subj"), QStringLiteral("/O=") + recipe.organisation + QStringLiteral("/CN=") + recipe.commonName,
         QStringLiteral("-days"),
         QStringLiteral("30"), QStringLiteral("-out"), cert},
        pkcs12,
    };
    for (const QStringList& args : steps) {
        const ToolResult r = runTool(QStringLiteral("openssl"), args);
        if (r.exitCode != 0) {
            if (why)
                *why = QString::fromLocal8Bit(r.err);
            return false;
        }
    }
    // The key's PEM goes: the token is the PKCS#12 file; the certificate stays
    // beside the folder for openssl's checks.
    QFile::remove(key);
    QFile::remove(folder + QStringLiteral("/../cert.pem"));
    QFile::rename(cert, folder + QStringLiteral("/../cert.pem"));
    if (recipe.picture) {
        QImage image(120, 120, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // Red above, clear below: a turned seal shows.
        p.fillRect(QRect(10, 10, 100, 70), sealColour());
        p.end();
        image.save(folder + QStringLiteral("/seal.png"), "PNG");
    }
    return true;
}

void makePlainPdf(const QString& path, int pages)
{
    const QString packed = path + QStringLiteral(".packed.pdf");
    makeTextPdf(packed, pages, QStringLiteral("seal"));
    runTool(QStringLiteral("qpdf"), {QStringLiteral("--object-streams=disable"), packed, path});
    QFile::remove(packed);
}

} // namespace suite::test
