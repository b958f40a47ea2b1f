#include "export/EgpPack.h"
#include "model/ContentKind.h"

#include "common/ClientHelpers.h"
#include "common/log4me.h"
#include "common/velCommon.h"
#include "common/zip/ZipArchive.h"
#include "model/AnnexRules.h"
#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "model/XmlFile.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace exportpack {

using xmlbind::IXMLNode;

namespace {

using xmlbind::items;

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
            appendStored(names, seen, base, xmlbind::attributeText(context.fileList->Item(i), "WJM"));
        if (!context.workListFile.isEmpty() && QFileInfo(context.workListFile).isFile()
            && !seen.contains(QStringLiteral("TBWorkList.xml")))
            names << QStringLiteral("TBWorkList.xml");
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

    // 1-2
    const QString area = choosePackingArea(c.workDir);
    c.packingArea = area;
    QDir().mkpath(area);
    model::Annex::IXMLANNEX annex = model::Annex::NewANNEX();
    QStringList names{QStringLiteral("filelist.xml")};

    // 3
    const QString sfdc = xmlbind::childText(c.project, "SfdcXdoc");
    const bool leaveOut67 = !sfdc.isEmpty() && sfdc != QLatin1String("1");
    bool met4 = false, met12 = false, met13 = false, complete = false, partPdf = false;
    const xmlbind::StoredPathRoot work(c.workDir);
    for (int i = 0; c.fileList && i < c.fileList->Count(); ++i) {
        const IXMLNode f = c.fileList->Item(i);
        const int kind = kindOf(f);
        if (kind == 16 || kind == 55 || kind == 56 || kind == 57 || kind == 0 || kind == 3)
            continue;
        if (leaveOut67 && (kind == 6 || kind == 7))
            continue;
        const QString wjm = xmlbind::attributeText(f, "WJM");
        QString rel;
        const QString source = work.resolve(wjm);
        if (source.isEmpty() || !xmlbind::normaliseStoredPath(wjm, &rel))
            throw std::runtime_error(QStringLiteral("%1: outside the work folder").arg(wjm).toStdString());
        const QString target = area + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        if (!QFile::copy(source, target))
            throw std::runtime_error(QStringLiteral("%1: cannot be copied").arg(source).toStdString());
        names << rel;
        const auto e = annex->Add();
        e->setWJM(wjm);
        e->setNRMC(xmlbind::attributeText(f, "NRMC"));
        e->setWJLB(kind);
        e->setBXH(xmlbind::attributeText(f, "BXH"));
        e->setQMSJ(xmlbind::attributeText(f, "QMSJ"));
        met4 = met4 || kind == 4;
        met12 = met12 || kind == 12;
        met13 = met13 || kind == 13;
        partPdf = partPdf || (kind >= 50 && kind <= 54);
        complete = complete || ((met4 || !c.HasNonPricePart) && (met12 || !c.HasPricePart)
                                && (met13 || !c.HasAnonymousPart));
    }

    // 4: bill-of-quantities documents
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
            const QString contentId = xmlbind::childText(content, "ID");
            QString database;
            const auto xxnrs = items(posts.front(), "XXNRS", "XXNR");
            if (!xxnrs.empty())
                database = xmlbind::resolveStoredPath(c.workDir, xmlbind::childText(xxnrs.front(), "NRZ"));
            QDir().mkpath(area);
            if (lot.trimmed().isEmpty() || contentId.trimmed().isEmpty() || database.trimmed().isEmpty())
                return refuse(QStringLiteral("招标文件数据有误，ID或NRZ不能为空！"));
            if (c.pumpMessages)
                c.pumpMessages();
            bool ok = false;
            const QString result = c.tb_sctbwj
                ? c.tb_sctbwj(database, area, lot, xmlbind::childText(c.project, "BMGYSXH"), &ok) : QString();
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

    // 5
    QString error;
    if (!model::Annex::savePackageManifest(annex, area, &error))
        throw std::runtime_error(error.toStdString());
    // 6
    if (!complete && !partPdf)
        return refuse(QStringLiteral("生成的投标文件不完整，不能导出！"));
    // 7
    const QString workLog = c.workDir + QStringLiteral("/TBWorkList.xml");
    if (QFileInfo(workLog).isFile()) {
        QFile::remove(area + QStringLiteral("/TBWorkList.xml"));
        QFile::copy(workLog, area + QStringLiteral("/TBWorkList.xml"));
    }
    if (!c.workListFile.isEmpty() && QFileInfo(c.workListFile).isFile())
        names << QStringLiteral("TBWorkList.xml");
    // 8
    names.removeDuplicates();
    try {
        return writeListed(fname, area, names, c);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace exportpack
