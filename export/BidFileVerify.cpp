#include "export/BidFileVerify.h"
#include "model/ContentKind.h"

#include "common/BidEncDec.h"
#include "common/ClientHelpers.h"
#include "common/velCommon.h"
#include "common/zip/ZipArchive.h"
#include "export/PackageRecords.h"
#include "model/AnnexRules.h"
#include "model/BIDDATA.h"
#include "model/NodeWalk.h"
#include "model/TBWorkListRules.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <stdexcept>

namespace exportpack {

namespace {

using xmlbind::IXMLNode;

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
                if (xmlbind::childText(cell, "ID") == columnId && !xmlbind::childText(cell, "ZDZ").isEmpty())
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
                answered.insert(xmlbind::childText(lot, "ID"));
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
                    if (xmlbind::childText(column, "SJLX") != QLatin1String("Q"))
                        continue;
                    const QString columnId = xmlbind::childText(column, "ID");
                    bool priced = false;
                    if (lots.isEmpty()) {
                        for (const IXMLNode& post : posts)
                            priced = priced
                                || (xmlbind::childText(post, "BBH").isEmpty() && postPrices(post, columnId));
                    } else if (answeredLots.isEmpty()) {
                        priced = true;
                    } else {
                        for (const IXMLNode& post : posts)
                            priced = priced
                                || (answeredLots.contains(xmlbind::childText(post, "BBH"))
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

} // namespace

bool JYWZX_BIN(const QString& AFileName, const QString& ATmpPath, QString& AResMsg, const VerifyContext& context)
{
    // 1
    const QString folder = QDir(ATmpPath).filePath(QFileInfo(AFileName).completeBaseName());
    const RemoveTree removeFolder{folder};
    if (!unpack(AFileName, folder, context)) {
        AResMsg = kUnpackFailed;
        return false;
    }
    // 2, 3
    QString projectFile;
    QString message = model::Annex::verifyPackageManifest(folder, &projectFile);
    // 4, 5
    if (message.isEmpty())
        message = model::TBWorkList::verifyWorkLog(folder, context.projectId, context.supplierNo);
    // 6
    if (message.isEmpty() && (projectFile.isEmpty() || !QFileInfo(projectFile).isFile()))
        message = QStringLiteral("文件校验出错，投标文件不完整！！！！！");
    // 7
    if (message.isEmpty())
        message = priceCheck(projectFile);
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
    // 1
    if (!unpack(AFileName, ATmpPath, context))
        return fail(kUnpackFailed);
    // 2
    decryptInFolder(ATmpPath, QStringLiteral("bidinfo.enc"), QStringLiteral("bidinfo"), context.recordKey);
    decryptInFolder(ATmpPath, QStringLiteral("velfbxx.xml.enc"), QStringLiteral("velfbxx.xml"), context.recordKey);
    // 3
    if (!QFileInfo(dir.filePath(QStringLiteral("bidinfo"))).isFile())
        return fail(QStringLiteral("文件校验出错，文件不完整！"));
    if (!QFileInfo(dir.filePath(QStringLiteral("velfbxx.xml"))).isFile())
        return fail(QStringLiteral("文件校验出错，文件不完整!!!"));
    // 4
    const QString& j = context.jmlx;
    if ((j.isEmpty() || j == QLatin1String("1") || j == QLatin1String("3") || j == QLatin1String("5")
         || j == QLatin1String("7"))
        && !QFileInfo(dir.filePath(QStringLiteral("keypublic.cer"))).isFile())
        return fail(QStringLiteral("文件校验出错，文件不完整!!"));
    // 5
    QStringList pieces;
    QString code;
    bool customPassword = false;
    try {
        const model::BIDINFO::IXMLBIDINFO manifest = PackageRecords::readManifest(ATmpPath);
        const auto files = xmlbind::items(manifest, "ENCFILES", "FILES");
        if (files.empty())
            return fail(QStringLiteral("文件校验出错，文件验签失败！"));
        for (const IXMLNode& f : files) {
            const QString name = f->text();
            // A name that leaves the folder is as good as missing: the
            // pieces are written and deleted by their names.
            if (!bareFileName(name) || !QFileInfo(dir.filePath(name)).isFile())
                return fail(QStringLiteral("文件校验出错，文件不完整！！！！"));
            pieces << dir.filePath(name);
        }
        code = xmlbind::childText(xmlbind::child(manifest, "KEYS"), "CODE");
        customPassword = isCustomPasswordManifest(manifest);
    } catch (...) {
        return fail(QStringLiteral("文件校验出错，解密文件出错！！！"));
    }
    // 6: the pieces are decrypted straight into the package, whose digest
    // comes from the same pass; it goes with the folder, so it is not forced
    // to disk.
    const QString rebuilt = dir.filePath(rebuiltName(QFileInfo(pieces.first()).fileName()));
    QString rebuiltMd5;
    try {
        BidEncDec::DecryptJoinFilesInto(pieces, rebuilt, code, &rebuiltMd5, BidEncDec::JoinedFile::Scratch);
        if (!QFileInfo(rebuilt).isFile())
            return fail(QStringLiteral("文件校验出错，解密文件出错！！！！"));
    } catch (...) {
        return fail(QStringLiteral("文件校验出错，解密文件出错！！！！！"));
    }
    // 7: a custom-password file carries no digest record; its package is
    // still checked whole below.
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
            if (xmlbind::childText(record, "MD5VALUE") != rebuiltMd5)
                return fail(QStringLiteral("文件校验出错，投标BIN文件不一直！"));
        } catch (...) {
            return fail(QStringLiteral("文件校验出错，文件不完整(smdigestFile)！"));
        }
    }
    // 8
    for (const char* name : {"bidinfo.enc", "velfbxx.xml.enc", "bidinfo", "keypublic.cer", "velfbxx.xml"})
        QFile::remove(dir.filePath(QString::fromLatin1(name)));
    return JYWZX_BIN(rebuilt, ATmpPath, AResMsg, context);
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
