#include "export/EgpPack.h"
#include "model/ContentKind.h"

#include "common/ClientHelpers.h"
#include "common/log4me.h"
#include "common/velCommon.h"
#include "common/zip/ZipArchive.h"
#include "model/AnnexRules.h"
#include "model/BIDDATARules.h"
#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "model/XmlFile.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <set>
#include <vector>

namespace exportpack {

using xmlbind::IXMLNode;

namespace {

using xmlbind::items;
using model::BIDDATA::readable;
using model::BIDDATA::TXMLCONTENT;
using model::BIDDATA::TXMLDIRECTORY;
using model::BIDDATA::TXMLPACKAGE;
using model::BIDDATA::TXMLPOST;
using model::BIDDATA::TXMLXXNR;

int kindOf(const IXMLNode& file)
{
    bool ok = false;
    const int k = xmlbind::attributeText(file, "WJLB").trimmed().toInt(&ok);
    if (!ok)
        throw xmlbind::XmlError::conversion("(OleStr)", "(Integer)");
    return k;
}

ziplayer::Progress progressOf(const PackContext& c)
{
    if (!c.progress)
        return {};
    return [&c](double p) {
        // Halves go to the even neighbour (the default rounding mode).
        c.progress(static_cast<int>(std::nearbyint(p)));
        return true;
    };
}

// Writes the archive of the listed names (relative to base) to fname; true
// when every one went in.
bool writeListed(const QString& fname, const QString& base, const QStringList& names, const PackContext& c)
{
    if (c.progress)
        c.progress(0);
    const ziplayer::ZipResult r = ziplayer::writeArchive(fname, base, names, progressOf(c));
    if (!r.ok()) {
        log4me::LogInfo(QStringLiteral("pack %1 failed: %2 %3").arg(fname, r.entry, r.message));
        if (r.status == ziplayer::ZipStatus::FileFailure && c.fileFailure)
            c.fileFailure(r.code, r.message + (r.entry.isEmpty() ? QString() : QStringLiteral(" ") + r.entry));
        return false;
    }
    if (c.progress)
        c.progress(100);
    return r.fileCount == names.size();
}

// Entry names of the manifest's WJMs, cleaned, each once. A name that
// leaves the base is kept as given so that it counts as missing.
void appendStored(QStringList& names, QSet<QString>& seen, const xmlbind::StoredPathRoot& base,
                  const QString& stored)
{
    QString rel;
    if (!xmlbind::normaliseStoredPath(stored, &rel) || base.resolve(stored).isEmpty()) {
        names << QStringLiteral("\x01refused/") + stored;   // never exists
        return;
    }
    if (seen.contains(rel))
        return;
    seen.insert(rel);
    names << rel;
}

// The copy step of every packer: the work file of a stored name goes to the
// same relative path in the packing area, overwriting. Gives that path; a
// name that leaves the work folder or a file that cannot be copied raises.
QString copyIntoArea(const xmlbind::StoredPathRoot& work, const QString& area, const QString& wjm)
{
    QString rel;
    const QString source = work.resolve(wjm);
    if (source.isEmpty() || !xmlbind::normaliseStoredPath(wjm, &rel))
        throw std::runtime_error(QStringLiteral("%1: outside the work folder").arg(wjm).toStdString());
    const QString target = area + QLatin1Char('/') + rel;
    QDir().mkpath(QFileInfo(target).absolutePath());
    // A plain file copy: the area is private and its files are fresh, and
    // the kernel copies without a temporary file per entry.
    std::error_code ec;
    std::filesystem::copy_file(QFile::encodeName(source).toStdString(), QFile::encodeName(target).toStdString(),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        throw std::runtime_error(QStringLiteral("%1: cannot be copied").arg(source).toStdString());
    return rel;
}

QString md5Upper(const QString& file)
{
    return ClientHelpers::FileMD5Hex(file).toUpper();
}

} // namespace

bool EgpPack(const QString& fname, int mode, const PackContext& context)
{
    Q_UNUSED(mode);
    try {
        QStringList names{QStringLiteral("filelist.xml")};
        QSet<QString> seen{QStringLiteral("filelist.xml")};
        const xmlbind::StoredPathRoot base(context.workDir);
        for (int i = 0; context.fileList && i < context.fileList->Count(); ++i)
            appendStored(names, seen, base, context.fileList->Item(i)->findWJM());
        if (!context.workListFile.isEmpty() && QFileInfo(context.workListFile).isFile()
            && !seen.contains(QStringLiteral("TBWorkList.xml")))
            names << QStringLiteral("TBWorkList.xml");
        // The credit library's records, marks and pictures live there.
        const QString tenderDb = QStringLiteral("khddb.s3db");
        if (!seen.contains(tenderDb) && QFileInfo(QDir(context.workDir).filePath(tenderDb)).isFile())
            names << tenderDb;
        return writeListed(fname, context.workDir, names, context);
    } catch (const std::exception& e) {
        log4me::LogInfo(QStringLiteral("EgpPack: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool Zip(const QStringList& sourceFiles, const QString& destFile, bool uselock, const PackContext& context,
         const QList<bool>& stored)
{
    Q_UNUSED(uselock);
    try {
        const QDir base(context.workDir);
        QStringList sources;
        QStringList entries;
        for (const QString& s : sourceFiles) {
            const QString rel = base.relativeFilePath(QFileInfo(s).absoluteFilePath());
            QString cleaned;
            if (!ziplayer::cleanEntryName(rel, &cleaned))
                return false;   // outside the work folder
            sources << s;
            entries << cleaned;
        }
        const ziplayer::ZipResult r = ziplayer::writeArchiveFiles(destFile, sources, entries, progressOf(context), QString(), stored);
        if (!r.ok()) {
            if (r.status == ziplayer::ZipStatus::FileFailure && context.fileFailure)
                context.fileFailure(r.code, r.message);
            return false;
        }
        return r.fileCount == sourceFiles.size();
    } catch (const std::exception&) {
        return false;
    }
}

QString choosePackingArea(const QString& workDir)
{
    const QString first = workDir + QStringLiteral("/outDaBao");
    if (!QFileInfo::exists(first) || velCommon::DeleteDirTree(first))
        if (!QFileInfo::exists(first))
            return first;
    for (int n = 1;; ++n) {
        const QString next = first + QString::number(n);
        if (!QFileInfo::exists(next))
            return next;
    }
}

bool EgpPack_Ex(const QString& fname, BidDataContext& c)
{
    platform::Prompter& prompter = c.prompter ? *c.prompter : platform::Prompter::instance();
    const QString caption = QStringLiteral("提示");
    auto refuse = [&](const QString& text) {
        prompter.message(text, caption, platform::Prompter::Icon::Error);
        return false;
    };

    // A fresh packing area in the work folder and a new manifest for it.
    const QString area = choosePackingArea(c.workDir);
    c.packingArea = area;
    QDir().mkpath(area);
    model::Annex::IXMLANNEX annex = model::Annex::NewANNEX();
    QStringList names{QStringLiteral("filelist.xml")};

    // The listed files but the kinds a package never carries (and the Word and
    // Excel outputs where the tender leaves them out); the package is complete
    // once it holds each part the bid has.
    const QString sfdc = model::BIDDATA::readable(c.project).findSfdcXdoc();
    const bool leaveOut67 = !sfdc.isEmpty() && sfdc != QLatin1String("1");
    bool met4 = false, met12 = false, met13 = false, complete = false, partPdf = false;
    const xmlbind::StoredPathRoot work(c.workDir);
    for (int i = 0; c.fileList && i < c.fileList->Count(); ++i) {
        const model::Annex::IXMLFILE_ f = c.fileList->Item(i);
        const int kind = kindOf(f);
        if (kind == 16 || kind == 55 || kind == 56 || kind == 57 || kind == 0 || kind == 3)
            continue;
        if (leaveOut67 && (kind == 6 || kind == 7))
            continue;
        const QString wjm = f->findWJM();
        names << copyIntoArea(work, area, wjm);
        const auto e = annex->Add();
        e->setWJM(wjm);
        e->setNRMC(f->findNRMC());
        e->setWJLB(kind);
        e->setBXH(f->findBXH());
        e->setQMSJ(f->findQMSJ());
        met4 = met4 || kind == 4;
        met12 = met12 || kind == 12;
        met13 = met13 || kind == 13;
        partPdf = partPdf || (kind >= 50 && kind <= 54);
        complete = complete || ((met4 || !c.HasNonPricePart) && (met12 || !c.HasPricePart)
                                && (met13 || !c.HasAnonymousPart));
    }

    // The bid bill documents, made by the bill writer for each bill database item.
    for (const IXMLNode& dir : items(c.project, "DIRECTORIES", "DIRECTORY")) {
        for (const IXMLNode& content : items(dir, "CONTENTS", "CONTENT")) {
            if (model::contentKind(content) != model::ContentKind::BillDatabase)
                continue;
            const auto lots = items(dir, "SYBDS", "BID");
            if (lots.size() != 1)
                return refuse(QStringLiteral("招标文件数据有误，清单对应标段不唯一！"));
            const auto posts = items(content, "POSTDATA", "POST");
            if (posts.empty())
                continue;
            const QString lot = lots.front()->text();
            const QString contentId = readable<TXMLCONTENT>(content).findID();
            QString database;
            const auto xxnrs = items(posts.front(), "XXNRS", "XXNR");
            if (!xxnrs.empty())
                database = xmlbind::resolveStoredPath(c.workDir, readable<TXMLXXNR>(xxnrs.front()).findNRZ());
            QDir().mkpath(area);
            if (lot.trimmed().isEmpty() || contentId.trimmed().isEmpty() || database.trimmed().isEmpty())
                return refuse(QStringLiteral("招标文件数据有误，ID或NRZ不能为空！"));
            if (c.pumpMessages)
                c.pumpMessages();
            bool ok = false;
            const QString result = c.tb_sctbwj
                ? c.tb_sctbwj(database, area, lot, model::BIDDATA::readable(c.project).findBMGYSXH(), &ok) : QString();
            if (!c.tb_sctbwj)
                return refuse(QStringLiteral("生成投标清单文件有误！"));
            if (!ok)
                return false;
            const QStringList parts = result.split(QLatin1Char('|'));
            auto addGenerated = [&](const QString& name, int kind) {
                QString rel;
                if (!xmlbind::normaliseStoredPath(name, &rel) || !QFileInfo(area + QLatin1Char('/') + rel).isFile())
                    return false;
                const auto e = annex->Add();
                e->setWJM(rel);
                e->setNRMC(contentId);
                e->setWJLB(kind);
                e->setBXH(lot);
                e->setQMSJ(md5Upper(area + QLatin1Char('/') + rel));
                names << rel;
                return true;
            };
            if (!addGenerated(parts.value(0), 201))
                return refuse(QStringLiteral("生成投标清单文件有误！"));
            for (int i = 1; i < parts.size(); ++i)
                if (!parts.at(i).trimmed().isEmpty() && !addGenerated(parts.at(i).trimmed(), 202))
                    return refuse(QStringLiteral("生成投标清单文件有误！"));
        }
    }

    // The package's own manifest.
    QString error;
    if (!model::Annex::savePackageManifest(annex, area, &error))
        throw std::runtime_error(error.toStdString());
    // Without the bid's parts (or a part PDF) the package is not complete.
    if (!complete && !partPdf)
        return refuse(QStringLiteral("生成的投标文件不完整，不能导出！"));
    // The work log goes with the package.
    const QString workLog = c.workDir + QStringLiteral("/TBWorkList.xml");
    if (QFileInfo(workLog).isFile()) {
        QFile::remove(area + QStringLiteral("/TBWorkList.xml"));
        QFile::copy(workLog, area + QStringLiteral("/TBWorkList.xml"));
    }
    if (!c.workListFile.isEmpty() && QFileInfo(c.workListFile).isFile())
        names << QStringLiteral("TBWorkList.xml");
    // The archive of every listed file, each once.
    names.removeDuplicates();
    try {
        return writeListed(fname, area, names, c);
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

void removeNode(const IXMLNode& node)
{
    if (const IXMLNode parent = node->parentNode())
        parent->removeChild(node);
}

// What distinguishes the three cut-down packages.
struct LayoutPolicy {
    bool filterLots;        // only the lot ABaoID stays
    bool underPart;         // only directories under the part ADuanID
    bool lotDirectories;    // MBTG "0" or SYBDS listing the lot
    bool filterPosts;       // SYBDS entries and POSTs of other lots go
    bool dropPricedPdfs;    // kind 12 goes too
    const char* noDirectory;
};

LayoutPolicy policyOf(LayoutPack kind)
{
    switch (kind) {
    case LayoutPack::Lot:
        return {true, false, true, true, true, "导出文件出错，没有文件信息！！"};
    case LayoutPack::LotPart:
        return {true, true, true, true, false, "导出文件出错，没有包信息！！"};
    case LayoutPack::Part:
        break;
    }
    return {false, true, false, false, false, "导出文件出错，没有包信息！！"};
}

bool listsLot(const IXMLNode& directory, const QString& lot)
{
    for (const IXMLNode& bid : xmlbind::children(xmlbind::child(directory, "SYBDS"), "BID"))
        if (bid->text() == lot)
            return true;
    return false;
}

} // namespace

namespace {

// One cut-down package, its steps in their order; a step that refuses the
// package says why and returns false.
class LayoutPackRun {
public:
    LayoutPackRun(LayoutPack kind, const QString& ABaoID, const QString& ADuanID, LayoutPackContext& c)
        : kind(kind), policy(policyOf(kind)), ABaoID(ABaoID), ADuanID(ADuanID), c(c),
          prompter(c.prompter ? *c.prompter : platform::Prompter::instance()), work(c.workDir)
    {
    }

    bool run(const QString& fname, const QString& AtbPDF);

private:
    bool refuse(const char* text) const
    {
        prompter.message(QString::fromUtf8(text), QStringLiteral("提示"), platform::Prompter::Icon::Error);
        return false;
    }
    bool exists(const QString& stored) const
    {
        bool isFile = false;
        return !work.resolve(stored, &isFile).isEmpty() && isFile;
    }
    bool add(const QString& wjm, const QString& nrmc, int k)
    {
        const int before = annex->Count();
        model::Annex::addEntryUnique(annex, wjm, nrmc, k);
        return annex->Count() > before;
    }
    bool loadCopies();
    bool keepLot();
    bool keepDirectories();
    void dropOtherLotEntries();
    void listContentFiles();
    bool listItemFiles(const IXMLNode& item, const QString& entryName);
    void recordPart();
    QStringList writePackingArea();

    const LayoutPack kind;
    const LayoutPolicy policy;
    const QString ABaoID, ADuanID;
    LayoutPackContext& c;
    platform::Prompter& prompter;
    const xmlbind::StoredPathRoot work;
    model::BIDDATA::IXMLPROJECT project;
    model::Annex::IXMLANNEX annex;
    std::vector<IXMLNode> dirs;
};

bool LayoutPackRun::run(const QString& fname, const QString& AtbPDF)
{
    if (!loadCopies() || !keepLot() || !keepDirectories())
        return false;
    dropOtherLotEntries();
    // Entries a cut-down package never carries (the priced PDFs too where the
    // layout leaves them out).
    std::set<int> dropped{0, 4, 6, 7, 11};
    if (policy.dropPricedPdfs)
        dropped.insert(12);
    model::Annex::removeKinds(annex, dropped);
    listContentFiles();
    // The layout's own PDF and the bill map.
    const QString pdfName = QFileInfo(AtbPDF).fileName();
    add(pdfName, pdfName, 4);
    if (QFileInfo(c.workDir + QStringLiteral("/gclqd.xml")).isFile())
        add(QStringLiteral("gclqd.xml"), QStringLiteral("gclqd"), 11);
    recordPart();
    const QStringList names = writePackingArea();
    try {
        return writeListed(fname, c.packingArea, names, c);
    } catch (const std::exception&) {
        return false;
    }
}

// Private copies of the project and the file list, in memory.
bool LayoutPackRun::loadCopies()
{
    try {
        project = model::BIDDATA::GetPROJECT(xmlbind::XmlDocument::loadText(c.project->xml()));
        annex = xmlbind::XmlDocument::loadText(c.fileList->xml())->bindRoot<model::Annex::TXMLANNEX>("ANNEX", false);
    } catch (const std::exception& e) {
        log4me::LogInfo(QStringLiteral("EgpPack_Layout: ") + QString::fromUtf8(e.what()));
        return refuse("生成文件出错！");
    }
    return true;
}

// Only the lot exported stays.
bool LayoutPackRun::keepLot()
{
    if (!policy.filterLots)
        return true;
    const IXMLNode packages = xmlbind::child(project, "PACKAGES");
    for (const IXMLNode& p : xmlbind::children(packages, "PACKAGE"))
        if (readable<TXMLPACKAGE>(p).findID() != ABaoID)
            removeNode(p);
    if (xmlbind::children(packages, "PACKAGE").empty())
        return refuse("导出文件出错，没有包信息！！");
    return true;
}

// The directories of the part and lot exported stay. Judged on the open
// project, so that a parent removed from the copy does not change the answer.
bool LayoutPackRun::keepDirectories()
{
    const IXMLNode directories = xmlbind::child(project, "DIRECTORIES");
    dirs = xmlbind::children(directories, "DIRECTORY");
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
        const IXMLNode& d = *it;
        const TXMLDIRECTORY& directory = readable<TXMLDIRECTORY>(d);
        bool keep = true;
        if (policy.underPart)
            keep = c.underPart && c.underPart(directory.findID(), directory.findFBH(), ADuanID);
        if (keep && policy.lotDirectories)
            keep = directory.findMBTG() == QLatin1String("0") || listsLot(d, ABaoID);
        if (!keep)
            removeNode(d);
    }
    dirs = xmlbind::children(directories, "DIRECTORY");
    if (dirs.empty())
        return refuse(policy.noDirectory);
    return true;
}

// Answers and lot marks of other lots go.
void LayoutPackRun::dropOtherLotEntries()
{
    if (!policy.filterPosts)
        return;
    for (const IXMLNode& d : dirs) {
        if (readable<TXMLDIRECTORY>(d).findMBTG() == QLatin1String("0"))
            continue;
        const auto lots = xmlbind::children(xmlbind::child(d, "SYBDS"), "BID");
        if (lots.empty())
            continue;
        for (const IXMLNode& bid : lots)
            if (bid->text() != ABaoID)
                removeNode(bid);
        for (const IXMLNode& content : items(d, "CONTENTS", "CONTENT"))
            for (const IXMLNode& post : items(content, "POSTDATA", "POST")) {
                const QString bbh = readable<TXMLPOST>(post).findBBH();
                if (!bbh.isEmpty() && bbh != ABaoID)
                    removeNode(post);
            }
    }
}

// The files of what stayed.
void LayoutPackRun::listContentFiles()
{
    for (const IXMLNode& d : dirs) {
        for (const IXMLNode& content : items(d, "CONTENTS", "CONTENT")) {
            const auto posts = items(content, "POSTDATA", "POST");
            if (posts.empty())
                continue;
            const TXMLCONTENT& item = readable<TXMLCONTENT>(content);
            QString entryName = item.findNRMC();
            if (entryName.isEmpty())
                entryName = readable<TXMLDIRECTORY>(d).findZLMC();
            bool added = false;
            for (const IXMLNode& post : posts)
                for (const IXMLNode& x : items(post, "XXNRS", "XXNR"))
                    added = listItemFiles(x, entryName) || added;
            const QString nr = item.findNR();
            if (!added && !nr.isEmpty() && exists(nr))
                add(nr, entryName, 2);
        }
    }
}

// The files one posted item names; true when one was added.
bool LayoutPackRun::listItemFiles(const IXMLNode& x, const QString& entryName)
{
    const TXMLXXNR& answer = readable<TXMLXXNR>(x);
    const QString nrlb = answer.findNRLB();
    const QString nrz = answer.findNRZ();
    if (nrlb == QLatin1String("1") || nrlb == QLatin1String("3"))
        return exists(nrz) && add(nrz, answer.findNRMC(), 2);
    if (nrlb == QLatin1String("6") || nrlb == QLatin1String("7") || nrlb == QLatin1String("10")
        || nrlb == QLatin1String("8"))
        return add(nrz, entryName, 7);
    if (nrlb != QLatin1String("2"))
        return false;
    bool added = false;
    for (const IXMLNode& row : xmlbind::children(xmlbind::child(x, "ROWDATA"), "ROW"))
        for (const IXMLNode& cell : xmlbind::children(row, "CELL")) {
            const IXMLNode mzdzs = xmlbind::child(cell, "MZDZS");
            if (!mzdzs)
                continue;
            int position = 0;
            for (const IXMLNode& m : xmlbind::children(mzdzs, "MZDZ")) {
                if (exists(m->text()))
                    added = add(m->text(), entryName + QStringLiteral("cell") + QString::number(position), 2) || added;
                ++position;
            }
        }
    return added;
}

// The lot or part the package holds, recorded in the project copy.
void LayoutPackRun::recordPart()
{
    const IXMLNode fbxxs = project->childNode(QStringLiteral("POSTFBXXS"));
    for (const IXMLNode& old : fbxxs->childElements())
        fbxxs->removeChild(old);
    const IXMLNode fbxx = fbxxs->addChild(QStringLiteral("POSTFBXX"));
    fbxx->addChild(QStringLiteral("BID"))->setText(kind == LayoutPack::Part ? QString() : ABaoID);
    fbxx->addChild(QStringLiteral("WJLB"))->setText(kind == LayoutPack::Lot ? QString() : ADuanID);
}

// The project copy, the work log and the listed files in the
// packing area; each entry carries the digest of the file packed, the
// project copy's included, so that the package passes its verification.
QStringList LayoutPackRun::writePackingArea()
{
    const QString area = choosePackingArea(c.workDir);
    c.packingArea = area;
    QDir().mkpath(area);
    if (!ClientHelpers::SaveXmlTextToFile(project->xml(), area + QLatin1Char('/') + c.projectFileName))
        throw std::runtime_error(QStringLiteral("%1: cannot be written").arg(area).toStdString());
    const QString workLog = c.workDir + QStringLiteral("/TBWorkList.xml");
    const bool hasWorkLog = QFileInfo(workLog).isFile();
    if (hasWorkLog) {
        QFile::remove(area + QStringLiteral("/TBWorkList.xml"));
        QFile::copy(workLog, area + QStringLiteral("/TBWorkList.xml"));
    }
    QStringList names{QStringLiteral("filelist.xml")};
    QSet<QString> seen{QStringLiteral("filelist.xml")};
    const xmlbind::StoredPathRoot areaRoot(area);
    for (int i = 0; i < annex->Count(); ++i) {
        const QString wjm = annex->Item(i)->findWJM();
        if (model::Annex::entryKind(annex->Item(i)) != 1)
            copyIntoArea(work, area, wjm);
        appendStored(names, seen, areaRoot, wjm);
    }
    if (hasWorkLog && !seen.contains(QStringLiteral("TBWorkList.xml")))
        names << QStringLiteral("TBWorkList.xml");
    model::Annex::renewDigests(annex, area);
    if (!ClientHelpers::SaveXmlTextToFile(annex->xml(), area + QStringLiteral("/filelist.xml")))
        throw std::runtime_error(QStringLiteral("%1: cannot be written").arg(area).toStdString());
    return names;
}

} // namespace

bool EgpPack_Layout(LayoutPack kind, const QString& fname, const QString& AtbPDF, const QString& ABaoID,
                    const QString& ADuanID, LayoutPackContext& c)
{
    return LayoutPackRun(kind, ABaoID, ADuanID, c).run(fname, AtbPDF);
}

} // namespace exportpack
