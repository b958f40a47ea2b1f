#include "export/EncPackUnit.h"

#include "common/BidEncDec.h"
#include "common/log4me.h"
#include "export/EgpPack.h"
#include "export/EncRouteSupport.h"
#include "export/PackageRecords.h"
#include "export/RecordValues.h"
#include "model/BIDINFO.h"
#include "model/MDIGEST.h"
#include "model/NodeWalk.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringEncoder>

namespace encpack {

namespace {

QHash<int, TEncPack::Route>& routes()
{
    static QHash<int, TEncPack::Route> table;
    return table;
}

// The routes this system does not carry.
bool notCarried(int caType)
{
    switch (caType) {
    case 0: case 2: case 3: case 5: case 6: case 8: case 9: case 10: case 12: case 13:
        return true;
    default:
        return false;
    }
}

// Answers every question with failure: the route meets a provider that was
// never made as it meets a key that is not there.
class NoProvider final : public IEncProvider {
public:
    bool isOk() const override { return false; }
    void setInfo(const QString&, const QString&, const QString&) override {}
    bool prepareKey() override { return false; }
    QString signingCertificate() override { return {}; }
    QString keyId() override { return {}; }
    QString encryptionCertificate() override { return {}; }
    bool makeSignFile(const QString&, const QString&) override { return false; }
    QString signText(const QString&) override { return {}; }
    OwnEnvelope envelopeForOwn(const QString&, const QString&) override { return {}; }
    QString envelopeFor(const QString&, const QString&) override { return {}; }
    QString signSubject() override { return {}; }
    QString signExtensionString(const QString&, int) override { return {}; }
};

} // namespace

bool supplierIsKeyUser(const QString& jmlx)
{
    return jmlx == QLatin1String("1") || jmlx == QLatin1String("3") || jmlx == QLatin1String("5")
        || jmlx == QLatin1String("7");
}

bool agencyIsKeyUser(const QString& jmlx)
{
    return jmlx == QLatin1String("2") || jmlx == QLatin1String("3") || jmlx == QLatin1String("6")
        || jmlx == QLatin1String("7");
}

bool serverIsKeyUser(const QString& jmlx)
{
    return jmlx == QLatin1String("4") || jmlx == QLatin1String("5") || jmlx == QLatin1String("6")
        || jmlx == QLatin1String("7");
}

bool isOlderLayout(const QString& jmlx)
{
    return jmlx.isEmpty() || jmlx == QLatin1String("-1");
}

void prepareForTender(TEncPack& pack, const model::BIDDATA::IXMLPROJECT& project, int supplierKeyKind,
                      const QString& appGovern)
{
    pack.JMLX = xmlbind::childText(project, "JMLX");
    pack.SERVER_CERT = xmlbind::childText(project, "SERVER_CERT");
    pack.SFQM = xmlbind::childText(project, "SFQM");
    pack.GysKeyID = xmlbind::childText(project, "GysKeyid");
    pack.MACHINE_CODE = xmlbind::childText(project, "machine_code");
    pack.SupplierKeyKind = supplierKeyKind;
    pack.AppGovern = appGovern;
}

TEncPack::TEncPack() = default;
TEncPack::~TEncPack() = default;

platform::Prompter& TEncPack::prompterRef() const
{
    return prompter ? *prompter : platform::Prompter::instance();
}

void TEncPack::setRoute(int caType, Route route)
{
    if (route)
        routes().insert(caType, std::move(route));
    else
        routes().remove(caType);
}

int TEncPack::Init(int Abz)
{
    if (Abz != 7)
        return -1;
    try {
        m_provider = makeProvider(providerKindOf(SupplierKeyKind), prompterRef());
        return m_provider && m_provider->isOk() ? 1 : 0;
    } catch (...) {
        m_provider.reset();
        return -1;
    }
}

int TEncPack::UnInit(int Abz)
{
    if (Abz != 7)
        return -1;
    try {
        m_provider.reset();
    } catch (...) {
    }
    return 1;
}

void TEncPack::SetInfo(const QString& bz, const QString& CAXH, const QString& CAMM, const QString& CAInfo1,
                       const QString& CAInfo2, const QString& CAInfo3)
{
    Q_UNUSED(CAInfo2);
    Q_UNUSED(CAInfo3);
    if (bz.trimmed() != QLatin1String("7") || !m_provider)
        return;
    if (providerKindOf(SupplierKeyKind) == ProviderKind::Province)
        m_provider->setInfo(CAXH, QString(), CAMM);
    else
        m_provider->setInfo(QString(), CAInfo1, CAMM);
}

void TEncPack::EncFile(const QString& fname, const QString& encfname, int bz, const QString& bakdir)
{
    written.clear();
    if (bz == 7) {
        EncFile_BJCAHT(fname, encfname, bakdir);
        return;
    }
    if (bz == 11 || bz == 15) {
        ErrCode = 10;
        const auto it = routes().constFind(bz);
        if (it != routes().constEnd())
            (*it)(*this, fname, encfname, bakdir);
        return;
    }
    ErrCode = notCarried(bz) ? 10 : 99;
}

bool TEncPack::TextSaveTofile(const QString& text, const QString& fileName)
{
    // Lines as a string list takes them: CR LF, LF or CR end a line, and a
    // final break adds no empty line.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QString joined;
    for (const QString& l : lines)
        joined += l + QStringLiteral("\r\n");
    QStringEncoder gbk("GB18030");
    const QByteArray bytes = gbk.isValid() ? QByteArray(gbk.encode(joined)) : joined.toUtf8();
    return platform::replaceFileContents(fileName, bytes);
}

bool TEncPack::UsbCerFile(TKeyUser certType, QString& certFile)
{
    QString name;
    QString text;
    switch (certType) {
    case TKeyUser::kuDljg:
        name = QStringLiteral("keypublic_dljg.cer");
        text = gAgencyCert;
        break;
    case TKeyUser::KuGys:
        name = QStringLiteral("keypublic.cer");
        text = gCACert.exchCert;
        break;
    case TKeyUser::kuFwq:
        name = QStringLiteral("keypublic_fwq.cer");
        text = SERVER_CERT;
        break;
    }
    certFile = QDir(gWorkDir).filePath(name);
    if (text.isEmpty())
        return false;
    return TextSaveTofile(text, certFile);
}

qint64 TEncPack::GetFileSize(const QString& FileName)
{
    const QFileInfo info(FileName);
    return info.isFile() ? info.size() : -1;
}

QString TEncPack::GetFileModifyTime(const QString& fname)
{
    return PackageRecords::GetFileModifyTime(fname);
}

void TEncPack::ZipForge1ProcessFileFailure(int code, const QString& message)
{
    prompterRef().message(QStringLiteral("压缩文件失败！请查看临时文件是否被占用、关闭所有word进程、或者重新启动电脑！")
                              + QStringLiteral("\r\n[") + QString::number(code) + QStringLiteral("]:") + message,
                          QStringLiteral("提示"), platform::Prompter::Icon::Warning);
    m_zipFailed = true;
}

bool TEncPack::Zip(const QStringList& sourceFiles, const QString& destFile, bool uselock,
                   const QStringList& storedFiles)
{
    m_zipFailed = false;
    exportpack::PackContext context;
    context.workDir = gWorkDir;
    context.progress = zipProgress;
    context.fileFailure = [this](int code, const QString& message) { ZipForge1ProcessFileFailure(code, message); };
    QList<bool> stored;
    for (const QString& f : sourceFiles)
        stored << storedFiles.contains(f);
    written.clear();
    try {
        const bool ok = exportpack::Zip(sourceFiles, destFile, uselock, context, stored) && !m_zipFailed;
        if (ok) {
            for (int i = 0; i < sourceFiles.size(); ++i) {
                const QString name = QFileInfo(sourceFiles.at(i)).fileName();
                written.entries << name;
                if (!stored.at(i))
                    written.digests.insert(name, upperFileMd5(sourceFiles.at(i)));
            }
        }
        return ok;
    } catch (...) {
        return false;
    }
}

void TEncPack::EncFile_BJCAHT(const QString& fname, const QString& encfname, const QString& bakdir)
{
    Q_UNUSED(bakdir);
    // 1
    ErrCode = 10;
    // Without the record key no bid file can be finished: stop before
    // anything is made.
    if (!PackageRecords::isUsableRecordKey()) {
        ErrCode = 14;
        return;
    }
    const QDir work(gWorkDir);
    const QString cerGys = work.filePath(QStringLiteral("keypublic.cer"));
    const QString cerDljg = work.filePath(QStringLiteral("keypublic_dljg.cer"));
    const QString cerFwq = work.filePath(QStringLiteral("keypublic_fwq.cer"));
    const QString velfbxx = work.filePath(QStringLiteral("velfbxx.xml"));
    const QString signFile = work.filePath(QStringLiteral("sign"));
    const QString bidinfo = work.filePath(QString(PackageRecords::kManifestFile));
    const QString digestEnc = work.filePath(QString(PackageRecords::kDigestEncrypted));
    // What an earlier run left must not go into this archive.
    for (const QString& f : {cerGys, cerDljg, cerFwq, signFile, bidinfo, digestEnc})
        QFile::remove(f);

    NoProvider none;
    IEncProvider& p = m_provider ? *m_provider : none;
    const bool province = providerKindOf(SupplierKeyKind) == ProviderKind::Province;
    const bool older = isOlderLayout(JMLX);
    const bool gys = supplierIsKeyUser(JMLX);
    const bool dljg = agencyIsKeyUser(JMLX);
    const bool fwq = serverIsKeyUser(JMLX);
    QString path;

    if (older) {
        // 2
        if (gAgencyCert.isEmpty()) {
            ErrCode = 1;
            return;
        }
        if (province)
            p.prepareKey();
        gCACert.exchCert = p.signingCertificate();
        if (gCACert.exchCert.isEmpty()) {
            ErrCode = 8;
            return;
        }
        gCACert.signCert = gCACert.exchCert;
        if (!TextSaveTofile(gCACert.exchCert, cerGys) || !UsbCerFile(TKeyUser::KuGys, path)) {
            ErrCode = 3;
            return;
        }
        if (!TextSaveTofile(gAgencyCert, cerDljg) || !UsbCerFile(TKeyUser::kuDljg, path)) {
            ErrCode = 2;
            return;
        }
        gCACert.uuid = p.keyId();
        if (gCACert.uuid.isEmpty()) {
            ErrCode = 5;
            return;
        }
    } else {
        // 3
        if (SFQM == QLatin1String("1") || gys) {
            if (province)
                p.prepareKey();
            gCACert.exchCert = p.signingCertificate();
            if (gCACert.exchCert.isEmpty()) {
                ErrCode = 3;
                return;
            }
            gCACert.signCert = gCACert.exchCert;
            if (!TextSaveTofile(gCACert.exchCert, cerGys) || !UsbCerFile(TKeyUser::KuGys, path)) {
                ErrCode = 3;
                return;
            }
            gCACert.uuid = p.keyId();
            if (gCACert.uuid.isEmpty()) {
                ErrCode = 5;
                return;
            }
        }
        if (dljg) {
            if (gAgencyCert.isEmpty()) {
                ErrCode = 1;
                return;
            }
            if (!TextSaveTofile(gAgencyCert, cerDljg) || !UsbCerFile(TKeyUser::kuDljg, path)) {
                ErrCode = 2;
                return;
            }
        }
        if (fwq) {
            if (SERVER_CERT.isEmpty() || !TextSaveTofile(SERVER_CERT, cerFwq)
                || !UsbCerFile(TKeyUser::kuFwq, path)) {
                ErrCode = 15;
                return;
            }
        }
    }

    // 4: from here on the pieces, "sign" and "bidinfo" go in every case;
    // "bidinfo" holds the file key and the plain shares.
    QStringList pieces;
    RemoveOnExit cleanup{&pieces, {signFile, bidinfo}};
    const QString fileKey = BidEncDec::NewRandomKeyHex();

    // 5
    if (SFQM == QLatin1String("1") || gys || JMLX.isEmpty()) {
        if (!p.makeSignFile(cerGys, signFile) || !QFileInfo(signFile).isFile()) {
            ErrCode = 9;
            return;
        }
    }

    // 6: the package's digest and the pieces' come from the encrypting pass.
    QString packageMd5;
    QStringList pieceMd5s;
    if (BidEncDec::SplitAndEncryptFile(fname, gWorkDir, kPieceSize, pieces, fileKey, &packageMd5, &pieceMd5s) < 1) {
        ErrCode = 20;
        return;
    }

    // 7
    const model::BIDINFO::IXMLBIDINFO manifest = model::BIDINFO::NewBIDINFO();
    for (int i = 0; i < pieces.size(); ++i) {
        QString signature;
        if (SFQM != QLatin1String("0")) {
            signature = p.signText(pieceMd5s.value(i));
            if (signature.isEmpty()) {
                ErrCode = 11;
                return;
            }
        }
        addPieceEntry(manifest, pieces.at(i), signature);
    }

    // 8
    const QStringList shares = BidEncDec::SplitKey(BidEncDec::HexToKeyBytes(fileKey), 2);
    QStringList envelopes = shares;

    auto ownEnvelope = [&](int share) {
        const QString own = p.encryptionCertificate();
        if (own.isEmpty()) {
            ErrCode = 12;
            return false;
        }
        const IEncProvider::OwnEnvelope e = p.envelopeForOwn(shares.at(share), own);
        if (e.envelope.isEmpty()) {
            ErrCode = 13;
            return false;
        }
        if (province && !e.openedBack) {
            ErrCode = 23;
            return false;
        }
        envelopes[share] = withoutLineBreaks(e.envelope);
        return true;
    };
    auto otherEnvelope = [&](int share, const QString& certificate) {
        const QString e = p.envelopeFor(shares.at(share), certificate);
        if (e.isEmpty()) {
            ErrCode = 13;
            return false;
        }
        envelopes[share] = withoutLineBreaks(e);
        return true;
    };

    if (older) {
        // 9: the province adapter leaves the agency's share plain.
        if (!province && !otherEnvelope(0, gAgencyCert))
            return;
        if (!ownEnvelope(1))
            return;
    } else {
        // 10
        if (gys && !ownEnvelope(2))
            return;
        if (dljg && !otherEnvelope(1, gAgencyCert))
            return;
        if (fwq && !otherEnvelope(0, SERVER_CERT))
            return;
    }

    // 11
    addShareEntries(manifest, shares, envelopes, JMLX);
    const auto meta = manifest->METAS()->Add();
    meta->setKEY(QStringLiteral("Govern"));
    meta->setVALUE(AppGovern);
    manifest->KEYS()->setCODE(fileKey);
    manifest->setGYSID(GYSBH);
    manifest->setGYSCAID(gCACert.uuid);
    manifest->setXMBH(XMBH);
    manifest->setJMLX(JMLX);
    QString error;
    if (!PackageRecords::writeManifest(manifest, gWorkDir, PackageRecords::RecordForm::Standard, &error)) {
        log4me::LogInfo(QStringLiteral("EncFile: bidinfo not written: ") + error);
        return;
    }

    // 12
    const model::MDIGEST::IXMLMDIGEST digest = model::MDIGEST::NewMDIGEST();
    PackageRecords::fillDigestRecord(digest, XMBH, GYSBH, packageMd5);
    if (PackageRecords::writeDigestRecord(digest, gWorkDir) != PackageRecords::RecordWrite::Written) {
        ErrCode = 14;
        return;
    }

    // 13: only what this run made goes in; the target is replaced only by a
    // complete archive.
    QStringList list{digestEnc, bidinfo};
    if (QFileInfo(cerGys).isFile())
        list << cerGys;
    if (QFileInfo(signFile).isFile())
        list << signFile;
    list << velfbxx;
    list << pieces;
    ErrCode = Zip(list, encfname, false, pieces) ? 0 : 4;
    // 14: by the clean-up.
}

} // namespace encpack
