// Driver of bench/bench_credit_sync: fetches an answer of N records with three
// attachments each from a local HTTPS server, times storing it into a fresh
// store (tables made, rows inserted, one transaction), and writes the same
// statements as an sqlite3 script for the peer.
//
//   credit-sync-run <cert.pem> <key.pem> <work folder> [records]
// prints "fetch_ms <t> store_ms <t>".

#include "content/credit/CxkLibrary.h"
#include "content/credit/CxkStore.h"
#include "common/ServiceToken.h"
#include "platform/SettingsStore.h"
#include "tests/support/HttpsTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>

#include <cstdio>

namespace {

// Makes an SQL text literal by doubling each single quote and quoting the whole: a'b becomes
// 'a''b'. The script is plain text with no bound parameters, so text values have to pass through
// here.
QString literal(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: credit-sync-run <cert.pem> <key.pem> <work folder> [records]\n");
        return 2;
    }
    const QString work = args[3];
    const int records = args.size() > 4 ? args[4].toInt() : 2000;

    // A file that can't be opened gives empty bytes, which end as a null certificate or key and
    // stop the run at the check below.
    auto readAll = [](const QString& f) {
        QFile file(f);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    };
    HttpsTestServer server;
    server.certificate = QSslCertificate::fromData(readAll(args[1]), QSsl::Pem).value(0);
    // The key is read as an elliptic-curve key, so an RSA key file ends in the same failure.
    server.key = QSslKey(readAll(args[2]), QSsl::Ec);
    if (server.certificate.isNull() || server.key.isNull() || !server.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "credit-sync-run: no server\n");
        return 1;
    }
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // The server's own certificate is added to the CA list of the process-wide default, which new
    // connections start from. This has to come before the request.
    conf.addCaCertificates(QList<QSslCertificate>{server.certificate});
    QSslConfiguration::setDefaultConfiguration(conf);
    // The settings are redirected into the work folder before the first write, so the user's own
    // are not touched.
    platform::SettingsStore::overrideCurrentUserPath(work + QStringLiteral("/registry.ini"));
    platform::SettingsStore::currentUser().writeString(QStringLiteral("Software/Orlinde/Platform"),
                                                       QStringLiteral("PlatformUrl"), QStringLiteral("https://127.0.0.1"));
    ServiceToken::setServiceTokenKey(QStringLiteral("0123456789abcdef0123456789abcdef"));

    // This array feeds both the server's answer and the peer's script, so both roads store the
    // same rows. Record 1 has the id r1, the number D100001 and the attachments p1-1 to p1-3; 2000
    // records make 6000 attachments.
    QJsonArray data;
    for (int r = 1; r <= records; ++r) {
        QJsonArray pictures;
        for (int p = 1; p <= 3; ++p)
            pictures.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("p%1-%2").arg(r).arg(p)},
                                        {QStringLiteral("fjmc"), QStringLiteral("扫描件%1-%2.jpg").arg(r).arg(p)},
                                        {QStringLiteral("downloadUrl"),
                                         QStringLiteral("https://127.0.0.1/files/%1/%2.jpg").arg(r).arg(p)}});
        data.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("r%1").arg(r)},
                                {QStringLiteral("ztbh"), QStringLiteral("ZT0001")},
                                {QStringLiteral("zzmc"), QStringLiteral("建筑工程施工总承包资质 %1").arg(r)},
                                {QStringLiteral("zsbh"), QStringLiteral("D%1").arg(100000 + r)},
                                {QStringLiteral("fzrq"), QStringLiteral("20200101")},
                                {QStringLiteral("sxrq"), QStringLiteral("20300101")},
                                {QStringLiteral("bfdw"), QStringLiteral("住房和城乡建设厅")},
                                {QStringLiteral("fj"), QStringLiteral("F%1").arg(r)},
                                {QStringLiteral("cjsj"), QStringLiteral("2024-01-01 10:00:00")},
                                {QStringLiteral("msxx"), QStringLiteral("说明")},
                                {QStringLiteral("fjxx"), pictures}});
    }
    // The path must match the one in FCXKURL below.
    server.answers.insert("/cxk", HttpsTestServer::Answer{
        200, QJsonDocument(QJsonObject{{QStringLiteral("state"), QStringLiteral("1")}, {QStringLiteral("data"), data}})
                 .toJson(QJsonDocument::Compact)});

    credit::CxkLibrary lib;
    // These values are repeated as fixed text in the script's inserts ('0', 'pkg-1', 'dir-1');
    // change them in both places or the two databases differ.
    lib.FLB = QStringLiteral("0");
    lib.FDIRID = QStringLiteral("dir-1");
    lib.FBID = QStringLiteral("pkg-1");
    lib.FURL_MD5 = QStringLiteral("0cc175b9c0f1b6a831c399e269772661");
    lib.FCXKURL = server.url(QStringLiteral("/cxk"));
    lib.FZTMC = QStringLiteral("某某建设有限公司");
    lib.gTenderDbFile = work + QStringLiteral("/khddb.s3db");
    // A database left by an earlier run would already hold tables and rows, and the store time
    // would no longer be that of a fresh store.
    QFile::remove(lib.gTenderDbFile);

    // The request, as the synchronisation makes it.
    QElapsedTimer t;
    // The clock starts after the answer has been built, so making the test records is not counted.
    t.start();
    lib.gCxkUrl = lib.FCXKURL;
    lib.gCxkTokenSubject = lib.FDIRID;
    lib.gCxkRequestBody = credit::cxkRecordRequestBody(lib.FLB, lib.FZTMC, lib.FZTDM, lib.FGYSBH);
    lib.velHttp_cxk_fs();
    const qint64 fetchMs = t.elapsed();
    // The call's outcome is read from this flag; without a completed fetch there is nothing to
    // store or compare.
    if (!lib.gCxkSynced)
        return 1;

    // The store part: a fresh store made and the answer stored.
    t.restart();
    // The order matters: storeAnswer runs only once OpenLocalDb has returned 0, and it stores the
    // answer that the fetch left in the same object.
    if (credit::OpenLocalDb(lib.dm(), QStringLiteral("CXK"), lib.gTenderDbFile) != 0 || !lib.storeAnswer())
        return 1;
    // Taken before the script is built, so that work does not count as storing.
    const qint64 storeMs = t.elapsed();

    // The peer's script: the same tables and rows in one transaction.
    QFile script(work + QStringLiteral("/inserts.sql"));
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    // Without the surrounding transaction sqlite3 would commit each insert on its own, and the
    // peer's time would be mostly commits.
    QByteArray sql = "BEGIN;\n";
    // The statements come from the store's own code, so the peer gets the same table definitions.
    for (const QString& table : credit::cxkTableNames())
        sql += credit::cxkCreateStatement(table).toUtf8() + ";\n";
    sql += QStringLiteral("insert into CXK_JBXX(LB,BID,MLID,GURL,UGUID) values('0','pkg-1','dir-1',%1,'%2');\n")
               .arg(literal(lib.FCXKURL), lib.FURL_MD5).toUtf8();
    const QStringList fields = credit::cxkRecordFields(lib.FLB);
    int n = 0;
    for (const QJsonValue& v : data) {
        const QJsonObject o = v.toObject();
        // The values must follow the column order of the insert below: five fixed columns, then
        // the record fields, then UGUID. The sequence number counts from 1 across all records.
        QStringList values{QStringLiteral("'0'"), QStringLiteral("'pkg-1'"), QStringLiteral("'dir-1'"),
                           QString::number(++n), literal(o.value(QStringLiteral("id")).toString())};
        for (const QString& f : fields)
            values << literal(credit::cxkMember(o, f.toLower()));
        values << literal(lib.FURL_MD5);
        // Both texts go into one arg call, which fills the places in a single pass; a value that
        // itself contains something like %1 is left alone.
        sql += QStringLiteral("insert into CXK_ZZXX(LB,BID,MLID,SXH,JID,%1,UGUID) values(%2);\n")
                   .arg(fields.join(QLatin1Char(',')), values.join(QLatin1Char(',')))
                   .toUtf8();
        // Attachments are numbered afresh for each record, here 1 to 3.
        int k = 0;
        for (const QJsonValue& p : o.value(QStringLiteral("fjxx")).toArray()) {
            const QJsonObject a = p.toObject();
            sql += QStringLiteral("insert into CXK_FJ(LB,BID,MLID,SXH,JID,FJID,FJMC,XZDZ,SFXZ,FJ) "
                                  "values('0','pkg-1','dir-1',%1,%2,%3,%4,%5,0,%6);\n")
                       .arg(++k)
                       .arg(literal(o.value(QStringLiteral("id")).toString()), literal(a.value(QStringLiteral("id")).toString()),
                            literal(a.value(QStringLiteral("fjmc")).toString()),
                            literal(a.value(QStringLiteral("downloadUrl")).toString()),
                            literal(o.value(QStringLiteral("fj")).toString()))
                       .toUtf8();
        }
    }
    sql += "COMMIT;\n";
    script.write(sql);
    std::printf("fetch_ms %lld store_ms %lld\n", static_cast<long long>(fetchMs), static_cast<long long>(storeMs));
    return 0;
}
