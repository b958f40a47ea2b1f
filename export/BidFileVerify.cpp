#include "export/BidFileVerify.h"
#include "model/ContentKind.h"

#include "common/BidEncDec.h"
#include "common/ClientHelpers.h"
#include "common/velCommon.h"
#include "common/zip/ZipArchive.h"
#include "export/BidFileChecks.h"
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

#include <optional>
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
// for an answered lot of its directory. Read without creating anything; the
// document is loaded once, for the check after this one too.
QString priceCheck(const QString& projectFile, model::BIDDATA::IXMLPROJECT& project)
{
    try {
        project = model::BIDDATA::LoadPROJECT(projectFile);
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
        project = {};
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


QByteArray bytesOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the file held right after unpacking, before any of it is decrypted
// or removed: every entry, and the bytes of each record a route may write
// (small texts: the records, the certificate, "sign", the lot file).
void readEntries(const QString& folder, BidFileView& view)
{
    static const QStringList records{QStringLiteral("BinMDigest.xml.enc"), QStringLiteral("bidinfo"),
                                     QStringLiteral("bidinfo.enc"),        QStringLiteral("keypublic.cer"),
                                     QStringLiteral("sign"),               QStringLiteral("velfbxx.xml"),
                                     QStringLiteral("velfbxx.xml.enc"),    QStringLiteral("YDZSJMINFO.enc")};
    const QDir dir(folder);
    view.entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& n : records)
        if (view.entries.contains(n) && QFileInfo(dir.filePath(n)).isFile())
            view.records.insert(n, bytesOf(dir.filePath(n)));
}

// A record's encrypted form decrypted into its plain name, as the platform
// reads it; the plain bytes the file held stay in the view, for the two
// forms to be compared.
std::optional<QByteArray> decryptRecordForm(const QString& folder, const QString& plain, const QString& key)
{
    const QString encrypted = plain + QStringLiteral(".enc");
    if (!decryptInFolder(folder, encrypted, plain, key))
        return std::nullopt;
    return bytesOf(QDir(folder).filePath(plain));
}

// The manifest's pieces, shares and fields, read by tag as the platform
// reads them.
void readManifestInto(const model::BIDINFO::IXMLBIDINFO& manifest, const QDir& dir, BidFileView& view)
{
    for (const IXMLNode& f : xmlbind::items(manifest, "ENCFILES", "FILES")) {
        const QString name = f->text();
        view.pieces.push_back({name, xmlbind::attributeText(f, "SIZE"),
                               readable<model::BIDINFO::TXMLBIDINFO_ENCFILES_FILES>(f).findSIGN(),
                               QFileInfo(dir.filePath(name)).size(), QString()});
    }
    const IXMLNode keys = xmlbind::child(manifest, "KEYS");
    view.code = keys ? readable<model::BIDINFO::TXMLBIDINFO_KEYS>(keys).findCODE() : QString();
    const IXMLNode splite = xmlbind::child(keys, "SPLITE");
    for (const IXMLNode& c : splite ? splite->childElements() : std::vector<IXMLNode>{})
        if (c->nodeName() == QLatin1String("DECK") || c->nodeName() == QLatin1String("ENCK"))
            view.shares.push_back({c->nodeName(), xmlbind::attributeText(c, "XH"), xmlbind::attributeText(c, "VALUE"),
                                   xmlbind::attributeText(c, "KEYUSER")});
    for (const IXMLNode& m : xmlbind::items(manifest, "METAS", "META"))
        view.metas.append({xmlbind::attributeText(m, "KEY"), xmlbind::attributeText(m, "VALUE")});
    view.xmbh = manifest->findXMBH();
    view.gysid = manifest->findGYSID();
    view.gyscaid = manifest->findGYSCAID();
    view.jmlx = manifest->findJMLX();
}

// The cloud route's working record: decrypted and read, its organisation
// code and file key kept.
void readScanRecord(const QString& folder, const QString& key, BidFileView& view)
{
    if (!view.records.contains(QString(PackageRecords::kScanRecordEncrypted))
        || !decryptInFolder(folder, QString(PackageRecords::kScanRecordEncrypted),
                            QString(PackageRecords::kScanRecordFile), key))
        return;
    try {
        const xmlbind::DocumentPtr doc =
            PackageRecords::readRecordDocument(folder, QString(PackageRecords::kScanRecordFile), "SMJMINFOS");
        const pugi::xml_node root = doc->dom().document_element();
        view.scanRecordOrgCode = QString::fromUtf8(root.child("GYSKEYID").text().get());
        view.scanRecordFileKey = QString::fromUtf8(root.child("MS3D").child("MS").text().get());
        view.scanRecordRead = true;
    } catch (...) {
    }
}

const QString kProjectDocument = QStringLiteral("文件校验出错，投标文件不完整！！！！！");

bool verifyPackage(const QString& AFileName, const QString& ATmpPath, QString& AResMsg, const VerifyContext& context)
{
    // Unpacked beside the encrypted file's own folder.
    const QString folder = QDir(ATmpPath).filePath(QFileInfo(AFileName).completeBaseName());
    const RemoveTree removeFolder{folder};
    if (!unpack(AFileName, folder, context)) {
        AResMsg = kUnpackFailed;
        return false;
    }
    // The manifest and every digest it lists.
    QString projectFile;
    int projectEntries = 0;
    QString message = model::Annex::verifyPackageManifest(folder, &projectFile, &projectEntries);
    // The work log.
    if (message.isEmpty())
        message = model::TBWorkList::verifyWorkLog(folder, context.projectId, context.supplierNo);
    // The project document and its prices.
    if (message.isEmpty() && (projectFile.isEmpty() || !QFileInfo(projectFile).isFile()))
        message = kProjectDocument;
    model::BIDDATA::IXMLPROJECT project;
    if (message.isEmpty())
        message = priceCheck(projectFile, project);
    // After them: one project document, the open project's. The platform
    // reads one; a second beside it would be another bid in the same file.
    if (message.isEmpty() && projectEntries != 1)
        message = kProjectDocument;
    if (message.isEmpty()) {
        const model::BIDDATA::TXMLPROJECT& tender = model::BIDDATA::readable(project);
        if (tender.findID() != context.projectId || tender.findGYSBH() != context.supplierNo)
            message = kProjectDocument;
    }
    if (!message.isEmpty()) {
        AResMsg = message;
        return false;
    }
    return true;
}

} // namespace

VerifyContext verifyContextOf(const model::BIDDATA::IXMLPROJECT& project, int supplierKeyKind)
{
    const model::BIDDATA::TXMLPROJECT& tender = model::BIDDATA::readable(project);
    VerifyContext c;
    c.projectId = tender.findID();
    c.supplierNo = tender.findGYSBH();
    c.jmlx = tender.findJMLX();
    c.recordKey = PackageRecords::digestRecordKey();
    c.sfqm = tender.findSFQM();
    c.agencyCert = tender.findDLJG_CERT();
    c.serverCert = tender.findSERVER_CERT();
    c.supplierKeyKind = supplierKeyKind;
    return c;
}

bool JYWZX_BIN(const QString& AFileName, const QString& ATmpPath, QString& AResMsg, const VerifyContext& context)
{
    return verifyPackage(AFileName, ATmpPath, AResMsg, context);
}

bool JYWZX_FILE(const QString& AFileName, const QString& ATmpPath, QString& AResMsg, const VerifyContext& context)
{
    const RemoveTree removeFolder{ATmpPath};
    const QDir dir(ATmpPath);
    auto fail = [&](const QString& text) {
        AResMsg = text;
        return false;
    };
    if (!unpack(AFileName, ATmpPath, context))
        return fail(kUnpackFailed);
    BidFileView view;
    readEntries(ATmpPath, view);
    // The records' encrypted forms, where the file has them.
    view.manifestFromEnc = decryptRecordForm(ATmpPath, QStringLiteral("bidinfo"), context.recordKey);
    view.lotFileFromEnc = decryptRecordForm(ATmpPath, QStringLiteral("velfbxx.xml"), context.recordKey);
    if (!QFileInfo(dir.filePath(QStringLiteral("bidinfo"))).isFile())
        return fail(QStringLiteral("文件校验出错，文件不完整！"));
    if (!QFileInfo(dir.filePath(QStringLiteral("velfbxx.xml"))).isFile())
        return fail(kLotFileFailed);
    view.lotFile = bytesOf(dir.filePath(QStringLiteral("velfbxx.xml")));
    // The supplier's certificate where the supplier holds a share.
    const QString& j = context.jmlx;
    if ((j.isEmpty() || j == QLatin1String("1") || j == QLatin1String("3") || j == QLatin1String("5")
         || j == QLatin1String("7"))
        && !QFileInfo(dir.filePath(QStringLiteral("keypublic.cer"))).isFile())
        return fail(QStringLiteral("文件校验出错，文件不完整!!"));
    // The manifest and its pieces.
    QStringList pieces;
    try {
        const model::BIDINFO::IXMLBIDINFO manifest = PackageRecords::readManifest(ATmpPath);
        readManifestInto(manifest, dir, view);
        if (view.pieces.empty())
            return fail(kSignatureFailed);
        for (const BidFileView::Piece& p : view.pieces) {
            // A name that leaves the folder is as good as missing: the
            // pieces are written and deleted by their names.
            if (!bareFileName(p.name) || !QFileInfo(dir.filePath(p.name)).isFile())
                return fail(kFileIncomplete);
            pieces << dir.filePath(p.name);
        }
    } catch (...) {
        return fail(kManifestFailed);
    }
    // The pieces are decrypted straight into the package, whose digest
    // and the pieces' own come from the same pass; it goes with the folder,
    // so it is not forced to disk.
    const QString rebuilt = dir.filePath(rebuiltName(QFileInfo(pieces.first()).fileName()));
    QString rebuiltMd5;
    QStringList pieceMd5s;
    try {
        BidEncDec::DecryptJoinFilesInto(pieces, rebuilt, view.code, &rebuiltMd5, BidEncDec::JoinedFile::Scratch,
                                        &pieceMd5s);
        if (!QFileInfo(rebuilt).isFile())
            return fail(QStringLiteral("文件校验出错，解密文件出错！！！！"));
    } catch (...) {
        return fail(QStringLiteral("文件校验出错，解密文件出错！！！！！"));
    }
    for (size_t i = 0; i < view.pieces.size(); ++i)
        view.pieces[i].md5 = pieceMd5s.value(int(i));
    // The digest record; a custom-password file carries no digest record; its package is
    // still checked whole below.
    const bool customPassword = context.jmlx == QLatin1String("128");
    if (view.records.contains(QString(PackageRecords::kDigestEncrypted)) || !customPassword) {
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
    readScanRecord(ATmpPath, context.recordKey, view);
    // The package itself, without the records beside it.
    for (const char* name : {"bidinfo.enc", "velfbxx.xml.enc", "bidinfo", "keypublic.cer", "velfbxx.xml"})
        QFile::remove(dir.filePath(QString::fromLatin1(name)));
    if (!verifyPackage(rebuilt, ATmpPath, AResMsg, context))
        return false;
    // What the file proves of itself, after the package.
    const QString later = checkEncryptedFile(view, context);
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
