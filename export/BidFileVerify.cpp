#include "export/BidFileVerify.h"
#include "model/ContentKind.h"

#include "common/BidEncDec.h"
#include "common/ClientHelpers.h"
#include "common/velCommon.h"
#include "common/zip/ZipArchive.h"
#include "export/CertFields.h"
#include "export/EncRouteSupport.h"
#include "export/PackageRecords.h"
#include "model/AnnexRules.h"
#include "model/BIDDATA.h"
#include "model/BIDDATARules.h"
#include "model/NodeWalk.h"
#include "model/TBWorkListRules.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <pugixml.hpp>

#include <stdexcept>

namespace exportpack {

namespace {

using xmlbind::IXMLNode;
using model::BIDDATA::readable;

// Removes a folder tree when the verification leaves.
struct RemoveTree {
    QString dir;
    ~RemoveTree()
    {
        if (!dir.isEmpty() && QFileInfo::exists(dir))
            velCommon::DeleteDirTree(dir);
    }
};

const QString kUnpackFailed = QStringLiteral("文件校验出错，不能正常解压！");

bool unpack(const QString& archive, const QString& folder, const VerifyContext& context)
{
    ziplayer::Progress progress;
    if (context.progress)
        progress = context.progress;
    return ziplayer::extractAll(archive, folder, progress).ok();
}

// SFXY as its integer reading does it: empty is 0, anything else must be a
// number.
int lotAnswered(const IXMLNode& lot)
{
    const QString raw = xmlbind::childText(lot, "SFXY").trimmed();
    if (raw.isEmpty())
        return 0;
    bool ok = false;
    const int v = raw.toInt(&ok);
    if (!ok)
        throw std::runtime_error("SFXY");
    return v;
}

// Whether a post holds a value for the column in any row of any answer.
bool postPrices(const IXMLNode& post, const QString& columnId)
{
    for (const IXMLNode& xxnr : xmlbind::items(post, "XXNRS", "XXNR"))
        for (const IXMLNode& row : xmlbind::items(xxnr, "ROWDATA", "ROW"))
            for (const IXMLNode& cell : xmlbind::children(row, "CELL"))
                if (readable<model::BIDDATA::TXMLCELL>(cell).findID() == columnId
                    && !readable<model::BIDDATA::TXMLCELL>(cell).findZDZ().isEmpty())
                    return true;
    return false;
}

// Every price column ("Q") of a priced content (NRLB "2") must hold a value
// for an answered lot of its directory. Read without creating anything.
QString priceCheck(const QString& projectFile)
{
    try {
        const model::BIDDATA::IXMLPROJECT project = model::BIDDATA::LoadPROJECT(projectFile);
        QSet<QString> answered;
        for (const IXMLNode& lot : xmlbind::items(project, "PACKAGES", "PACKAGE"))
            if (lotAnswered(lot) == 1)
                answered.insert(readable<model::BIDDATA::TXMLPACKAGE>(lot).findID());
        for (const IXMLNode& dir : xmlbind::items(project, "DIRECTORIES", "DIRECTORY")) {
            QStringList lots;
            for (const IXMLNode& bid : xmlbind::items(dir, "SYBDS", "BID"))
                lots << bid->text();
            QStringList answeredLots;
            for (const QString& l : lots)
                if (answered.contains(l))
                    answeredLots << l;
            for (const IXMLNode& content : xmlbind::items(dir, "CONTENTS", "CONTENT")) {
                if (model::contentKind(content) != model::ContentKind::Table)
                    continue;
                const auto posts = xmlbind::items(content, "POSTDATA", "POST");
                for (const IXMLNode& column : xmlbind::items(content, "GRID", "COLUMN")) {
                    const model::BIDDATA::TXMLCOLUMN& gridColumn = readable<model::BIDDATA::TXMLCOLUMN>(column);
                    if (gridColumn.findSJLX() != QLatin1String("Q"))
                        continue;
                    const QString columnId = gridColumn.findID();
                    bool priced = false;
                    if (lots.isEmpty()) {
                        for (const IXMLNode& post : posts)
                            priced = priced
                                || (readable<model::BIDDATA::TXMLPOST>(post).findBBH().isEmpty()
                                    && postPrices(post, columnId));
                    } else if (answeredLots.isEmpty()) {
                        priced = true;
                    } else {
                        for (const IXMLNode& post : posts)
                            priced = priced
                                || (answeredLots.contains(readable<model::BIDDATA::TXMLPOST>(post).findBBH())
                                    && postPrices(post, columnId));
                    }
                    if (!priced)
                        return QStringLiteral("文件校验出错，缺少报价！");
                }
            }
        }
    } catch (...) {
        return QStringLiteral("文件校验出错，数据文件不能正常解析！");
    }
    return QString();
}

// A piece name from the manifest is used only as a bare file name of the
// verification folder.
bool bareFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0))
        && !name.contains(QLatin1Char(':'));
}

// The package's name from the first piece's: "X.bin$000.enc" -> "X.bin".
QString rebuiltName(const QString& piece)
{
    QString name = piece;
    int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot >= 0 ? name.left(dot) : name) + QStringLiteral(".bin");
}

// The reduced form the custom password writes: no route metadata and no
// key holder for any share.
bool isCustomPasswordManifest(const IXMLNode& manifest)
{
    if (xmlbind::child(manifest, "METAS"))
        return false;
    const IXMLNode splite = xmlbind::child(xmlbind::child(manifest, "KEYS"), "SPLITE");
    bool any = false;
    for (const IXMLNode& c : splite ? splite->childElements() : std::vector<IXMLNode>{}) {
        if (c->nodeName() != QLatin1String("DECK") && c->nodeName() != QLatin1String("ENCK"))
            continue;
        any = true;
        if (xmlbind::attributeText(c, "KEYUSER") != QLatin1String("NO"))
            return false;
    }
    return any;
}

bool decryptInFolder(const QString& folder, const QString& from, const QString& to, const QString& key)
{
    const QDir dir(folder);
    if (!QFileInfo(dir.filePath(from)).isFile())
        return false;
    try {
        BidEncDec::DecryptFileHexKey(dir.filePath(from), dir.filePath(to), key);
        return true;
    } catch (...) {
        return false;
    }
}


const QString kIncompletePieces = QStringLiteral("文件校验出错，文件不完整！！！！");
const QString kSignatureFailed = QStringLiteral("文件校验出错，文件验签失败！");
const QString kManifestFailed = QStringLiteral("文件校验出错，解密文件出错！！！");
const QString kLotFileFailed = QStringLiteral("文件校验出错，文件不完整!!!");

// The names an encrypted bid file may hold besides its pieces.
const QStringList& recordNames()
{
    static const QStringList names{QStringLiteral("BinMDigest.xml.enc"), QStringLiteral("bidinfo"),
                                   QStringLiteral("bidinfo.enc"),        QStringLiteral("keypublic.cer"),
                                   QStringLiteral("sign"),               QStringLiteral("velfbxx.xml"),
                                   QStringLiteral("velfbxx.xml.enc"),    QStringLiteral("YDZSJMINFO.enc")};
    return names;
}

bool isHexDigest(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return hex.match(text).hasMatch();
}

// A piece as the manifest lists it, and as the archive held it.
struct ListedPiece {
    QString name;
    QString size;    // SIZE as written
    QString sign;    // SIGN as written
    qint64 actualSize = -1;
};

struct ListedShare {
    QString tag, xh, value, keyUser;
};

// What the file held right after unpacking, before any of it is decrypted
// or removed: every entry and the digest of each that is no piece.
struct Unpacked {
    QStringList names;
    QHash<QString, QString> digests;
};

Unpacked unpackedOf(const QString& folder)
{
    Unpacked u;
    const QDir dir(folder);
    u.names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& n : std::as_const(u.names))
        if (recordNames().contains(n))
            u.digests.insert(n, encpack::upperFileMd5(dir.filePath(n)));
    return u;
}

// A signature text over content: a digest stands for the signature where
// the route writes one (the scan-code and cloud routes), else a detached
// CMS signature by the certificate's key, over the bytes or over their
// Base64 (the province's key signs the Base64 of what it is given).
bool signatureHolds(const QString& signature, const QByteArray& content, const QString& contentMd5,
                    const QByteArray& certDer)
{
    if (isHexDigest(signature))
        return signature.toUpper() == contentMd5;
    if (certDer.isEmpty())
        return false;
    const QByteArray der = QByteArray::fromBase64(signature.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return !der.isEmpty()
        && (encpack::signedBy(der, content, certDer) || encpack::signedBy(der, content.toBase64(), certDer));
}

// The checks the encrypted bid file itself proves without the bidder's
// key; "" when it passes.
QString laterFileChecks(const QString& folder, const Unpacked& unpacked, const std::vector<ListedPiece>& pieces,
                        const QStringList& pieceMd5s, const std::vector<ListedShare>& shares, const QString& code,
                        const QString& manifestProject, const QString& manifestSupplier,
                        const VerifyContext& context)
{
    const QDir dir(folder);
    // Every piece as long as listed, whole cipher blocks; nothing unlisted.
    QStringList listed;
    for (const ListedPiece& p : pieces) {
        bool ok = false;
        const double size = p.size.trimmed().toDouble(&ok);
        if (!ok || p.actualSize < 16 || p.actualSize % 16 != 0 || size != double(p.actualSize))
            return kIncompletePieces;
        listed << p.name;
    }
    for (const QString& n : unpacked.names)
        if (!listed.contains(n) && !recordNames().contains(n))
            return kIncompletePieces;

    // The signatures, where the supplier's certificate is there to judge
    // them: "sign" over keypublic.cer, each SIGN over its piece's digest.
    const QString cerFile = dir.filePath(QStringLiteral("keypublic.cer"));
    if (unpacked.names.contains(QStringLiteral("keypublic.cer"))) {
        QFile cer(cerFile);
        if (!cer.open(QIODevice::ReadOnly))
            return kSignatureFailed;
        const QByteArray cerText = cer.readAll();
        const QByteArray certDer = encpack::certificateDerOf(cerText);
        QFile sign(dir.filePath(QStringLiteral("sign")));
        if (!unpacked.names.contains(QStringLiteral("sign")) || !sign.open(QIODevice::ReadOnly))
            return kSignatureFailed;
        const QString signText = QString::fromLatin1(sign.readAll()).trimmed();
        const bool signOk = isHexDigest(signText)
            ? signText.toUpper() == unpacked.digests.value(QStringLiteral("keypublic.cer"))
            : !certDer.isEmpty()
                && (signatureHolds(signText, cerText, QString(), certDer)
                    || signatureHolds(signText, cerText.trimmed(), QString(), certDer));
        if (!signOk)
            return kSignatureFailed;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const QString sig = pieces[i].sign.trimmed();
            const QString md5 = pieceMd5s.value(int(i));
            if (sig.isEmpty() ? context.sfqm == QLatin1String("1")
                              : !signatureHolds(sig, md5.toUtf8(), md5, certDer))
                return kSignatureFailed;
        }
    }

    // The key shares: one plain and one prepared share for each of the
    // three holders, the plain ones joining to the file key.
    QStringList deck(3), enck(3);
    QList<bool> seenDeck(3, false), seenEnck(3, false);
    for (const ListedShare& sh : shares) {
        bool ok = false;
        const int xh = sh.xh.trimmed().toInt(&ok);
        if (!ok || xh < 1 || xh > 3)
            return kManifestFailed;
        QList<bool>& seen = sh.tag == QLatin1String("DECK") ? seenDeck : seenEnck;
        if (seen[xh - 1])
            return kManifestFailed;
        seen[xh - 1] = true;
        if (sh.tag == QLatin1String("DECK"))
            deck[xh - 1] = sh.value;
        else if (sh.value.isEmpty() && sh.keyUser != QLatin1String("NO"))
            return kManifestFailed;
    }
    if (seenDeck.contains(false) || seenEnck.contains(false))
        return kManifestFailed;
    const QByteArray key = BidEncDec::JoinKey(deck);
    if (key.isEmpty() || QString::fromLatin1(key.toHex()).toUpper() != code.trimmed().toUpper())
        return kManifestFailed;
    if (manifestProject != context.projectId || manifestSupplier != context.supplierNo)
        return kManifestFailed;

    // The lot file names the open project where it names one.
    {
        QFile lot(dir.filePath(QStringLiteral("velfbxx.xml")));
        pugi::xml_document doc;
        if (!lot.open(QIODevice::ReadOnly))
            return kLotFileFailed;
        const QByteArray bytes = lot.readAll();
        if (!doc.load_buffer(bytes.constData(), size_t(bytes.size())))
            return kLotFileFailed;
        const pugi::xml_node root = doc.document_element();
        if (QString::fromUtf8(root.name()) != QLatin1String("velfbxx"))
            return kLotFileFailed;
        const pugi::xml_attribute xmid = root.attribute("xmid");
        if (xmid && QString::fromUtf8(xmid.value()) != context.projectId)
            return kLotFileFailed;
    }

    // The file the export wrote, entry for entry.
    if (context.written && !context.written->isEmpty()) {
        const WrittenBidFile& w = *context.written;
        QStringList a = w.entries, b = unpacked.names;
        a.sort();
        b.sort();
        if (a != b)
            return kIncompletePieces;
        for (auto it = w.digests.constBegin(); it != w.digests.constEnd(); ++it) {
            if (unpacked.digests.value(it.key()) == it.value())
                continue;
            if (it.key() == QLatin1String("bidinfo"))
                return kManifestFailed;
            if (it.key() == QLatin1String("velfbxx.xml"))
                return kLotFileFailed;
            if (it.key() == QLatin1String("keypublic.cer") || it.key() == QLatin1String("sign"))
                return kSignatureFailed;
            if (it.key() == QLatin1String("BinMDigest.xml.enc"))
                return QStringLiteral("文件校验出错，文件不完整(smdigestFile)！");
            return QStringLiteral("文件校验出错，文件不完整！");
        }
    }
    return QString();
}

// The packed project document is the open project's.
QString projectCheck(const QString& projectFile, const VerifyContext& context)
{
    try {
        const model::BIDDATA::IXMLPROJECT project = model::BIDDATA::LoadPROJECT(projectFile);
        const model::BIDDATA::TXMLPROJECT& tender = model::BIDDATA::readable(project);
        if (tender.findID() != context.projectId || tender.findGYSBH() != context.supplierNo)
            return QStringLiteral("文件校验出错，投标文件不完整！！！！！");
    } catch (...) {
        return QStringLiteral("文件校验出错，数据文件不能正常解析！");
    }
    return QString();
}
} // namespace

bool JYWZX_BIN(const QString& AFileName, const QString& ATmpPath, QString& AResMsg, const VerifyContext& context)
{
    // Unpacked into a folder of its own, removed on every way out.
    const QString folder = QDir(ATmpPath).filePath(QFileInfo(AFileName).completeBaseName());
    const RemoveTree removeFolder{folder};
    if (!unpack(AFileName, folder, context)) {
        AResMsg = kUnpackFailed;
        return false;
    }
    // The manifest: every listed file there, with its digest.
    QString projectFile;
    QString message = model::Annex::verifyPackageManifest(folder, &projectFile);
    // The work log: this project's and this supplier's.
    if (message.isEmpty())
        message = model::TBWorkList::verifyWorkLog(folder, context.projectId, context.supplierNo);
    // The project document the manifest names.
    if (message.isEmpty() && (projectFile.isEmpty() || !QFileInfo(projectFile).isFile()))
        message = QStringLiteral("文件校验出错，投标文件不完整！！！！！");
    // The prices the project holds.
    if (message.isEmpty())
        message = priceCheck(projectFile);
    // After them: the package is the open project's.
    if (message.isEmpty())
        message = projectCheck(projectFile, context);
    if (!message.isEmpty()) {
        AResMsg = message;
        return false;
    }
    return true;
}

bool JYWZX_FILE(const QString& AFileName, const QString& ATmpPath, QString& AResMsg, const VerifyContext& context)
{
    const RemoveTree removeFolder{ATmpPath};
    const QDir dir(ATmpPath);
    auto fail = [&](const QString& text) {
        AResMsg = text;
        return false;
    };
    // Unpacked into the folder given, removed on every way out.
    if (!unpack(AFileName, ATmpPath, context))
        return fail(kUnpackFailed);
    const Unpacked unpacked = unpackedOf(ATmpPath);
    // The manifest and the lot file, decrypted under the record key.
    decryptInFolder(ATmpPath, QStringLiteral("bidinfo.enc"), QStringLiteral("bidinfo"), context.recordKey);
    decryptInFolder(ATmpPath, QStringLiteral("velfbxx.xml.enc"), QStringLiteral("velfbxx.xml"), context.recordKey);
    // Without either the file is incomplete.
    if (!QFileInfo(dir.filePath(QStringLiteral("bidinfo"))).isFile())
        return fail(QStringLiteral("文件校验出错，文件不完整！"));
    if (!QFileInfo(dir.filePath(QStringLiteral("velfbxx.xml"))).isFile())
        return fail(QStringLiteral("文件校验出错，文件不完整!!!"));
    // A key-user set that names the supplier needs the supplier's certificate.
    const QString& j = context.jmlx;
    if ((j.isEmpty() || j == QLatin1String("1") || j == QLatin1String("3") || j == QLatin1String("5")
         || j == QLatin1String("7"))
        && !QFileInfo(dir.filePath(QStringLiteral("keypublic.cer"))).isFile())
        return fail(QStringLiteral("文件校验出错，文件不完整!!"));
    // The pieces, the file key and the shares the manifest lists.
    QStringList pieces;
    QString code;
    bool customPassword = false;
    std::vector<ListedPiece> listed;
    std::vector<ListedShare> shares;
    QString manifestProject, manifestSupplier;
    try {
        const model::BIDINFO::IXMLBIDINFO manifest = PackageRecords::readManifest(ATmpPath);
        const auto files = xmlbind::items(manifest, "ENCFILES", "FILES");
        if (files.empty())
            return fail(kSignatureFailed);
        for (const IXMLNode& f : files) {
            const QString name = f->text();
            // A name that leaves the folder is as good as missing: the
            // pieces are written and deleted by their names.
            if (!bareFileName(name) || !QFileInfo(dir.filePath(name)).isFile())
                return fail(kIncompletePieces);
            pieces << dir.filePath(name);
            listed.push_back({name, xmlbind::attributeText(f, "SIZE"),
                              readable<model::BIDINFO::TXMLBIDINFO_ENCFILES_FILES>(f).findSIGN(),
                              QFileInfo(dir.filePath(name)).size()});
        }
        const IXMLNode keys = xmlbind::child(manifest, "KEYS");
        code = keys ? readable<model::BIDINFO::TXMLBIDINFO_KEYS>(keys).findCODE() : QString();
        const IXMLNode splite = xmlbind::child(keys, "SPLITE");
        for (const IXMLNode& c : splite ? splite->childElements() : std::vector<IXMLNode>{})
            if (c->nodeName() == QLatin1String("DECK") || c->nodeName() == QLatin1String("ENCK"))
                shares.push_back({c->nodeName(), xmlbind::attributeText(c, "XH"), xmlbind::attributeText(c, "VALUE"),
                                  xmlbind::attributeText(c, "KEYUSER")});
        manifestProject = manifest->findXMBH();
        manifestSupplier = manifest->findGYSID();
        customPassword = isCustomPasswordManifest(manifest);
    } catch (...) {
        return fail(kManifestFailed);
    }
    // The pieces are decrypted straight into the package, whose digest
    // comes from the same pass; it goes with the folder, so it is not forced
    // to disk.
    const QString rebuilt = dir.filePath(rebuiltName(QFileInfo(pieces.first()).fileName()));
    QString rebuiltMd5;
    QStringList pieceMd5s;
    try {
        BidEncDec::DecryptJoinFilesInto(pieces, rebuilt, code, &rebuiltMd5, BidEncDec::JoinedFile::Scratch,
                                        &pieceMd5s);
        if (!QFileInfo(rebuilt).isFile())
            return fail(QStringLiteral("文件校验出错，解密文件出错！！！！"));
    } catch (...) {
        return fail(QStringLiteral("文件校验出错，解密文件出错！！！！！"));
    }
    // The digest record names the rebuilt package. A custom-password file
    // carries none; its package is still checked whole below.
    const bool hasDigest = QFileInfo(dir.filePath(QString(PackageRecords::kDigestEncrypted))).isFile();
    if (hasDigest || !customPassword) {
        decryptInFolder(ATmpPath, QString(PackageRecords::kDigestEncrypted), QString(PackageRecords::kDigestDecrypted),
                        context.recordKey);
        if (!QFileInfo(dir.filePath(QString(PackageRecords::kDigestDecrypted))).isFile())
            return fail(QStringLiteral("文件校验出错，文件不完整(smdigestTmp)！"));
        try {
            const model::MDIGEST::IXMLMDIGEST record = PackageRecords::readDigestRecord(ATmpPath);
            if (!QFileInfo(dir.filePath(QString(PackageRecords::kDigestFile))).isFile())
                return fail(QStringLiteral("文件校验出错，文件不完整(smdigestTmp)！"));
            if (record->findMD5VALUE() != rebuiltMd5)
                return fail(QStringLiteral("文件校验出错，投标BIN文件不一直！"));
        } catch (...) {
            return fail(QStringLiteral("文件校验出错，文件不完整(smdigestFile)！"));
        }
    }
    // What the file proves of itself, judged after the package below.
    const QString later = laterFileChecks(ATmpPath, unpacked, listed, pieceMd5s, shares, code, manifestProject,
                                          manifestSupplier, context);
    // The rebuilt package is checked as a plain bid file, without the records beside it.
    for (const char* name : {"bidinfo.enc", "velfbxx.xml.enc", "bidinfo", "keypublic.cer", "velfbxx.xml"})
        QFile::remove(dir.filePath(QString::fromLatin1(name)));
    if (!JYWZX_BIN(rebuilt, ATmpPath, AResMsg, context))
        return false;
    if (!later.isEmpty())
        return fail(later);
    return true;
}

bool VerifyExportedFile(const QString& fileName, QString& message, const VerifyContext& context)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    const bool isFile = ext == QLatin1String("file");
    if (!isFile && ext != QLatin1String("bin"))
        return true;
    QString error;
    const QString base = platform::privateTempDir(&error);
    const QString folder = QDir(base).filePath(ClientHelpers::NewGuidStr2());
    const RemoveTree removeFolder{folder};
    if (!error.isEmpty() || !platform::ensurePrivateFolder(folder, &error)) {
        message = kUnpackFailed;
        return false;
    }
    return isFile ? JYWZX_FILE(fileName, folder, message, context) : JYWZX_BIN(fileName, folder, message, context);
}

} // namespace exportpack
