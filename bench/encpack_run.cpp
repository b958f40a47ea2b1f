// Command-line driver for the encryption benchmark (test-only): one road as
// a whole process, timed like the peer's commands. The settings (the token's
// registration, the record key) live in a file of the benchmark's own
// folder, never in the user's.
//
//   encpack-run encrypt <package> <work folder> <target .file> <token folder>
//               <agency cert PEM> <server cert PEM> <settings.ini>
//   encpack-run verify <file> <project id> <supplier no> <settings.ini>
//
// The token's PIN comes from ENCPACK_PIN, the record key from
// ENCPACK_RECORD_KEY.

#include "export/BidFileVerify.h"
#include "export/EncPackUnit.h"
#include "export/PackageRecords.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "platform/seal/ComponentRegistry.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>

namespace {

QString certBody(const QString& pem)
{
    QFile f(pem);
    f.open(QIODevice::ReadOnly);
    QString body;
    for (const QString& line : QString::fromLatin1(f.readAll()).split(QLatin1Char('\n')))
        if (!line.startsWith(QLatin1String("-----")))
            body += line.trimmed();
    return body;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    PackageRecords::setDigestRecordKey(qEnvironmentVariable("ENCPACK_RECORD_KEY"));
    try {
        if (a.size() == 9 && a.at(1) == QLatin1String("encrypt")) {
            platform::SettingsStore::overrideCurrentUserPath(a.at(8));
            platform::ComponentRegistry().registerComponent(QString::fromLatin1(encpack::kGeneralClientClassId),
                                                            platform::ComponentKind::SignComponent, a.at(5));
            encpack::TEncPack pack;
            pack.JMLX = QStringLiteral("7");
            pack.SFQM = QStringLiteral("1");
            pack.SERVER_CERT = certBody(a.at(7));
            pack.Init(7);
            pack.setDLJG_CERT(certBody(a.at(6)));
            pack.setProjectTempPath(a.at(3));
            pack.GYSBH = QStringLiteral("GYS0001");
            pack.XMBH = QStringLiteral("ZB-BENCH");
            pack.AppGovern = QStringLiteral("GongYong");
            pack.SetInfo(QStringLiteral("7"), QString(), qEnvironmentVariable("ENCPACK_PIN"), QString(), QString(),
                         QString());
            pack.EncFile(a.at(2), a.at(4), 7, QString());
            pack.UnInit(7);
            if (pack.ErrCode != 0) {
                std::fprintf(stderr, "encpack-run: encryption failed (%d)\n", pack.ErrCode);
                return 1;
            }
            return 0;
        }
        if (a.size() == 6 && a.at(1) == QLatin1String("verify")) {
            platform::SettingsStore::overrideCurrentUserPath(a.at(5));
            exportpack::VerifyContext c;
            c.projectId = a.at(3);
            c.supplierNo = a.at(4);
            c.jmlx = QStringLiteral("7");
            c.sfqm = QStringLiteral("1");
            c.recordKey = PackageRecords::digestRecordKey();
            QString message;
            if (!exportpack::VerifyExportedFile(a.at(2), message, c)) {
                std::fprintf(stderr, "encpack-run: %s\n", message.toUtf8().constData());
                return 1;
            }
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "encpack-run: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: encpack-run encrypt <package> <work> <target> <token> <agency.pem> <server.pem> "
                         "<settings.ini>\n       encpack-run verify <file> <project> <supplier> <settings.ini>\n");
    return 2;
}
