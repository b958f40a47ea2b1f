/*
 * Turns a packed bid into an encrypted bid file, choosing the way by a numeric route code.
 * prepareForTender copies the tender's settings into a TEncPack, Init(7) builds the key provider
 * those settings call for, SetInfo hands it the credentials, and EncFile then does the run. Code 7
 * runs UsbKeyRoute here; 11 and 15 go to functions looked up in a shared table. UsbKeyRoute
 * exports certificates, signs, cuts the package, wraps the key shares, writes the manifest and
 * digest record, and archives the result. Steps pass data through the pack, the work folder and
 * KeyShares, and report through ErrCode.
 */
#include "export/EncPackUnit.h"

#include "common/BidEncDec.h"
#include "common/log4me.h"
#include "export/EgpPack.h"
#include "export/EncRouteSupport.h"
#include "export/PackageRecords.h"
#include "export/RecordValues.h"
#include "model/BIDINFO.h"
#include "model/MDIGEST.h"
#include "model/BIDDATARules.h"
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

// The table lives inside the function so that it is built on first use; setRoute may therefore be
// called during static initialisation of another unit.
QHash<int, TEncPack::Route>& routes()
{
    static QHash<int, TEncPack::Route> table;
    return table;
}

// The routes this system does not carry.
bool notCarried(int caType)
{
    // EncFile reports 10 for these codes and 99 for the rest, so 3 gives 10 while 4 gives 99. 7,
    // 11 and 15 are handled before this is asked.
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
    // The empty answers end the run at the first step that needs the key. With the agency's
    // certificate present, the older layout stops with 8; a set naming the supplier stops with 3;
    // JMLX "2" with SFQM "0" gets as far as wrapping the agency's share and stops with 13.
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

// The digits "1" to "7" work as a sum of holders: 1 for the supplier, 2 for the agency, 4 for the
// server. "5" is thus supplier and server, and "7" all three. The text is compared exactly, so
// "05" or " 5" names nobody.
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

// Excludes the three key-user tests above, as none of them accepts these values. A value such as
// "0" is neither: it takes the key-user path with no holder named, and no share is wrapped.
bool isOlderLayout(const QString& jmlx)
{
    return jmlx.isEmpty() || jmlx == QLatin1String("-1");
}

// Call this before Init, which picks the provider by SupplierKeyKind. SetInfo and UsbKeyRoute look
// at SupplierKeyKind again, so it must not change while a provider made for another kind is held.
void prepareForTender(TEncPack& pack, const model::BIDDATA::IXMLPROJECT& project, int supplierKeyKind,
                      const QString& appGovern)
{
    const model::BIDDATA::TXMLPROJECT& tender = model::BIDDATA::readable(project);
    pack.JMLX = tender.findJMLX();
    pack.SERVER_CERT = tender.findSERVER_CERT();
    pack.SFQM = tender.findSFQM();
    pack.GysKeyID = tender.findGysKeyid();
    pack.MACHINE_CODE = tender.findmachine_code();
    pack.SupplierKeyKind = supplierKeyKind;
    pack.AppGovern = appGovern;
}

TEncPack::TEncPack() = default;
TEncPack::~TEncPack() = default;

platform::Prompter& TEncPack::prompterRef() const
{
    return prompter ? *prompter : platform::Prompter::instance();
}

// An empty function removes the entry, after which EncFile answers 10 for that code. EncFile
// consults the table for 11 and 15 alone; an entry under 7 would not replace the built-in route.
void TEncPack::setRoute(int caType, Route route)
{
    if (route)
        routes().insert(caType, std::move(route));
    else
        routes().remove(caType);
}

// Gives 1 when the provider is ready, 0 when none was made or it reports itself not ready, and -1
// for another Abz or an exception. After 0 a provider that was made is still held, and EncFile
// will use it.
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

// Has an effect only after Init has left a provider; otherwise the values are dropped silently.
// The province provider is identified by CAXH, the others by CAInfo1, and both take CAMM last.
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
    // Cleared before the route is chosen, so a run that fails early does not show the entries of
    // the previous archive.
    written.clear();
    if (bz == 7) {
        EncFile_BJCAHT(fname, encfname, bakdir);
        return;
    }
    if (bz == 11 || bz == 15) {
        // Set in advance: 10 stands when no route is registered, and also when a route returns
        // without setting a code of its own.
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
    // Example: "a\nb\n" splits into "a", "b" and an empty text; the last is dropped and
    // "a\r\nb\r\n" is written. Only one is dropped, so a blank line before the final break is
    // kept. CR LF comes first in the pattern, or the pair would count as two breaks.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QString joined;
    for (const QString& l : lines)
        joined += l + QStringLiteral("\r\n");
    QStringEncoder gbk("GB18030");
    // The encoder is invalid where Qt has no GB18030 converter; UTF-8 then takes its place. Plain
    // ASCII, such as Base64 certificate text, has the same bytes in both.
    const QByteArray bytes = gbk.isValid() ? QByteArray(gbk.encode(joined)) : joined.toUtf8();
    return platform::replaceFileContents(fileName, bytes);
}

// certFile receives the path even when the result is false. The supplier's text is read from
// gCACert.exchCert, so that must be filled before KuGys is asked for.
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

// -1 tells a missing file or a folder from an empty file, which gives 0.
qint64 TEncPack::GetFileSize(const QString& FileName)
{
    const QFileInfo info(FileName);
    return info.isFile() ? info.size() : -1;
}

QString TEncPack::GetFileModifyTime(const QString& fname)
{
    return PackageRecords::GetFileModifyTime(fname);
}

// The flag makes Zip return false even if the archiver itself goes on to report success.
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
    // One flag for each source, in the same order. Paths are matched as text, so a stored file
    // must be spelled exactly as it is in sourceFiles.
    QList<bool> stored;
    for (const QString& f : sourceFiles)
        stored << storedFiles.contains(f);
    written.clear();
    try {
        // m_zipFailed is read after the archiver has returned, because the failure callback sets
        // it during that call.
        const bool ok = exportpack::Zip(sourceFiles, destFile, uselock, context, stored) && !m_zipFailed;
        if (ok) {
            for (int i = 0; i < sourceFiles.size(); ++i) {
                const QString name = QFileInfo(sourceFiles.at(i)).fileName();
                // Entries and digests go by bare file name, so the sources need distinct names: a
                // second file of the same name would overwrite the first one's digest. Stored
                // files are listed without a digest.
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

namespace {

// One run of the USB-key route, its steps in their order; a step that fails
// sets ErrCode and returns false.
class UsbKeyRoute {
public:
    UsbKeyRoute(TEncPack& pack, IEncProvider& p)
        : pack(pack), p(p), files(pack.gWorkDir), province(providerKindOf(pack.SupplierKeyKind) == ProviderKind::Province),
          older(isOlderLayout(pack.JMLX)), gys(supplierIsKeyUser(pack.JMLX)), dljg(agencyIsKeyUser(pack.JMLX)),
          fwq(serverIsKeyUser(pack.JMLX))
    {
    }

    void run(const QString& fname, const QString& encfname);

private:
    bool fail(int code)
    {
        pack.ErrCode = code;
        return false;
    }
    bool exportSupplierCertificate(int emptyCode);
    bool exportOlderCertificates();
    bool exportKeyUserCertificates();
    bool makeSignFile();
    bool listSignedPieces(const model::BIDINFO::IXMLBIDINFO& manifest, const Pieces& pieces);
    bool ownEnvelope(KeyShares& keys, int share);
    bool otherEnvelope(KeyShares& keys, int share, const QString& certificate);
    bool wrapShares(KeyShares& keys);
    void archive(const Pieces& pieces, const QString& encfname);

    TEncPack& pack;
    IEncProvider& p;
    const RouteFiles files;
    // Worked out once from the pack's settings; a later change of JMLX does not reach a run
    // already under way.
    const bool province, older, gys, dljg, fwq;
};

void UsbKeyRoute::run(const QString& fname, const QString& encfname)
{
    // Leftovers must go first: archive takes keypublic.cer and "sign" whenever they exist, so
    // those of an earlier run would otherwise end up in this bid file.
    RouteFiles::removeEarlier(
        {files.cerGys, files.cerDljg, files.cerFwq, files.signFile, files.bidinfo, files.digestEnc});
    if (!(older ? exportOlderCertificates() : exportKeyUserCertificates()))
        return;
    // From here on the pieces, "sign" and "bidinfo" go in every case;
    // "bidinfo" holds the file key and the plain shares.
    Pieces pieces;
    // It holds the address of the piece list, so pieces cut later are covered too. Declared after
    // pieces, it is destroyed before them, while the list still exists.
    RemoveOnExit cleanup{&pieces.files, {files.signFile, files.bidinfo}};
    const QString fileKey = BidEncDec::NewRandomKeyHex();
    // Needs the certificate file from the export step, and comes before the cut so that a key that
    // cannot sign ends the run before the package is processed.
    if (!makeSignFile())
        return;
    // The package cut into pieces under a new file key.
    if (!cutIntoPieces(fname, pack.gWorkDir, TEncPack::kPieceSize, fileKey, pieces)) {
        pack.ErrCode = 20;
        return;
    }
    const model::BIDINFO::IXMLBIDINFO manifest = model::BIDINFO::NewBIDINFO();
    if (!listSignedPieces(manifest, pieces))
        return;
    // The file key split into shares, each wrapped for its holder.
    KeyShares keys(fileKey);
    if (!wrapShares(keys))
        return;
    // The manifest with the pieces and the key shares.
    completeManifest(manifest, pack, keys, fileKey, pack.gCACert.uuid);
    QString error;
    if (!PackageRecords::writeManifest(manifest, pack.gWorkDir, PackageRecords::RecordForm::Standard, &error)) {
        log4me::LogInfo(QStringLiteral("EncFile: bidinfo not written: ") + error);
        return;
    }
    // The package's digest record under the record key.
    if (!writePackageDigest(pack, pieces.packageMd5))
        return;
    archive(pieces, encfname);
    // The work files go with the clean-up.
}

// The supplier's signing certificate into keypublic.cer, and its key id.
bool UsbKeyRoute::exportSupplierCertificate(int emptyCode)
{
    QString path;
    // Whether the key is usable shows in the next step: without a signing certificate the route
    // ends with the caller's code, 8 for the older layout and 3 for a key-user set.
    if (province)
        p.prepareKey();
    pack.gCACert.exchCert = p.signingCertificate();
    if (pack.gCACert.exchCert.isEmpty())
        return fail(emptyCode);
    // The signing certificate fills both fields, and exchCert has to be set before UsbCerFile
    // reads it. The certificate used for wrapping is fetched separately in ownEnvelope.
    pack.gCACert.signCert = pack.gCACert.exchCert;
    if (!TEncPack::TextSaveTofile(pack.gCACert.exchCert, files.cerGys) || !pack.UsbCerFile(TKeyUser::KuGys, path))
        return fail(3);
    return true;
}

// The older layout: the supplier's and the agency's certificates, and the key id.
bool UsbKeyRoute::exportOlderCertificates()
{
    QString path;
    // Checked before the provider is used, so a tender without the agency's certificate stops with
    // 1 before the key is asked for anything.
    if (pack.gAgencyCert.isEmpty())
        return fail(1);
    if (!exportSupplierCertificate(8))
        return false;
    if (!TEncPack::TextSaveTofile(pack.gAgencyCert, files.cerDljg) || !pack.UsbCerFile(TKeyUser::kuDljg, path))
        return fail(2);
    pack.gCACert.uuid = p.keyId();
    if (pack.gCACert.uuid.isEmpty())
        return fail(5);
    return true;
}

// The certificates of the key users the set names.
bool UsbKeyRoute::exportKeyUserCertificates()
{
    QString path;
    // A supplier who signs needs the certificate even without holding a share: JMLX "2" with SFQM
    // "1" exports the supplier's and the agency's.
    if (pack.SFQM == QLatin1String("1") || gys) {
        if (!exportSupplierCertificate(3))
            return false;
        pack.gCACert.uuid = p.keyId();
        if (pack.gCACert.uuid.isEmpty())
            return fail(5);
    }
    if (dljg) {
        if (pack.gAgencyCert.isEmpty())
            return fail(1);
        if (!TEncPack::TextSaveTofile(pack.gAgencyCert, files.cerDljg) || !pack.UsbCerFile(TKeyUser::kuDljg, path))
            return fail(2);
    }
    // The tests run left to right, so an empty certificate stops before anything is written; each
    // failure here gives 15.
    if (fwq
        && (pack.SERVER_CERT.isEmpty() || !TEncPack::TextSaveTofile(pack.SERVER_CERT, files.cerFwq)
            || !pack.UsbCerFile(TKeyUser::kuFwq, path)))
        return fail(15);
    return true;
}

// "sign": the supplier's certificate signed, where the supplier signs.
bool UsbKeyRoute::makeSignFile()
{
    // Each case that passes has had keypublic.cer exported earlier. JMLX "-1" exports it too, but
    // gets a "sign" only with SFQM "1", which is why archive looks for the file before adding it.
    if (!(pack.SFQM == QLatin1String("1") || gys || pack.JMLX.isEmpty()))
        return true;
    if (!p.makeSignFile(files.cerGys, files.signFile) || !QFileInfo(files.signFile).isFile())
        return fail(9);
    return true;
}

// Each piece's digest signed, unless SFQM is "0".
bool UsbKeyRoute::listSignedPieces(const model::BIDINFO::IXMLBIDINFO& manifest, const Pieces& pieces)
{
    for (int i = 0; i < pieces.files.size(); ++i) {
        QString signature;
        // Wider than the test in makeSignFile: an empty SFQM also has the pieces signed.
        if (pack.SFQM != QLatin1String("0")) {
            signature = p.signText(pieces.md5s.value(i));
            if (signature.isEmpty())
                return fail(11);
        }
        addPieceEntry(manifest, pieces.files.at(i), signature);
    }
    return true;
}

// A share for the supplier's own encryption certificate, opened back as a
// check by the province adapter.
bool UsbKeyRoute::ownEnvelope(KeyShares& keys, int share)
{
    // The codes tell the causes apart: 12 for no encryption certificate, 13 for no envelope, and
    // 23 when the province provider could not open its own envelope again. Other providers are not
    // held to that last check.
    const QString own = p.encryptionCertificate();
    if (own.isEmpty())
        return fail(12);
    const IEncProvider::OwnEnvelope e = p.envelopeForOwn(keys.shares.at(share), own);
    if (e.envelope.isEmpty())
        return fail(13);
    if (province && !e.openedBack)
        return fail(23);
    keys.envelopes[share] = withoutLineBreaks(e.envelope);
    return true;
}

// The export step has already refused an empty certificate for the holders named, so an empty
// envelope here means that wrapping failed.
bool UsbKeyRoute::otherEnvelope(KeyShares& keys, int share, const QString& certificate)
{
    const QString e = p.envelopeFor(keys.shares.at(share), certificate);
    if (e.isEmpty())
        return fail(13);
    keys.envelopes[share] = withoutLineBreaks(e);
    return true;
}

// The province adapter leaves the agency's share of the older
// layout plain.
bool UsbKeyRoute::wrapShares(KeyShares& keys)
{
    // The share numbers depend on the layout. The older one has the agency at 0 and the supplier
    // at 1; a key-user set has the server at 0, the agency at 1 and the supplier at 2. With JMLX
    // "5", shares 2 and 0 are wrapped and 1 gets no envelope.
    if (older)
        return (province || otherEnvelope(keys, 0, pack.gAgencyCert)) && ownEnvelope(keys, 1);
    if (gys && !ownEnvelope(keys, 2))
        return false;
    if (dljg && !otherEnvelope(keys, 1, pack.gAgencyCert))
        return false;
    return !fwq || otherEnvelope(keys, 0, pack.SERVER_CERT);
}

// Only what this run made goes in; the target is replaced only by a
// complete archive.
void UsbKeyRoute::archive(const Pieces& pieces, const QString& encfname)
{
    // The digest record, "bidinfo", velfbxx.xml and the pieces are listed unconditionally; the
    // supplier's certificate and "sign" only if this run produced them. The agency's and the
    // server's certificate files are left out.
    QStringList list{files.digestEnc, files.bidinfo};
    if (QFileInfo(files.cerGys).isFile())
        list << files.cerGys;
    if (QFileInfo(files.signFile).isFile())
        list << files.signFile;
    list << files.velfbxx;
    list << pieces.files;
    // The pieces are passed a second time as the files to store, in the same spelling so that Zip
    // recognises them. This is the one place where UsbKeyRoute sets ErrCode to 0.
    pack.ErrCode = pack.Zip(list, encfname, false, pieces.files) ? 0 : 4;
}

} // namespace

void TEncPack::EncFile_BJCAHT(const QString& fname, const QString& encfname, const QString& bakdir)
{
    Q_UNUSED(bakdir);
    // Without the record key no bid file can be finished.
    if (!startRoute(*this))
        return;
    // Stands in when Init was not called or failed, or UnInit has dropped the provider, so the
    // route can use its reference without testing for null.
    NoProvider none;
    UsbKeyRoute(*this, m_provider ? *m_provider : none).run(fname, encfname);
}

} // namespace encpack
