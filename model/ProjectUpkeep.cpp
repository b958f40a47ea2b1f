#include "model/ProjectUpkeep.h"

#include "model/AnnexRules.h"
#include "model/ContentKind.h"
#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "model/XmlFile.h"

#include <QDir>
#include <QFileInfo>

#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

using xmlbind::IXMLNode;
using xmlbind::ItemForm;

namespace model::BIDDATA {

namespace {

QString readText(const IXMLNode& n, const char* name)
{
    // The reading copy is thrown away, so create-on-read does no harm.
    return n->getString(ItemForm::TextChild, name);
}

void addTextItem(const IXMLNode& holder, const char* tag, const QString& value)
{
    IXMLNode n = holder->addChild(QString::fromLatin1(tag));
    n->dom().text().set(value.toUtf8().constData());
    holder->ownerDocument()->touch();
}

int xssxOf(const IXMLNode& column)
{
    bool ok = false;
    const int v = xmlbind::childText(column, "XSSX").trimmed().toInt(&ok);
    return ok ? v : 0;
}

void copyColumn(const IXMLNode& src, const IXMLNode& dst)
{
    auto set = [&](const char* name, const QString& v) { dst->setString(ItemForm::TextChild, name, v); };
    set("SFWK", readText(src, "SFWK"));
    set("CD", readText(src, "CD"));
    set("ID", readText(src, "ID"));
    set("ZDMC", readText(src, "ZDMC"));
    set("ZDSM", readText(src, "ZDSM"));
    const QString sjlx = readText(src, "SJLX");
    const QString sjxx = readText(src, "SJXX");
    set("SJLX", sjlx.isEmpty() && !sjxx.isEmpty() ? QStringLiteral("L") : sjlx);
    const QString xsw = readText(src, "XSW").trimmed();
    bool ok = false;
    const int xswValue = xsw.isEmpty() ? 0 : xsw.toInt(&ok);
    if (xsw.isEmpty() || ok)
        set("XSW", QString::number(xswValue));
    set("XSSX", readText(src, "XSSX"));
    set("JYGZ", readText(src, "JYGZ"));
    set("SFYT", readText(src, "SFYT"));
    set("SJXX", sjxx);
    IXMLNode ytsj = dst->childNode(QStringLiteral("YTSJ"));
    for (const IXMLNode& ytz : xmlbind::items(src, "YTSJ", "YTZ"))
        addTextItem(ytsj, "YTZ", ytz->text());
    IXMLNode bzs = dst->childNode(QStringLiteral("BZS"));
    for (const IXMLNode& bz : xmlbind::items(src, "BZS", "BZ")) {
        IXMLNode n = bzs->addChild(QStringLiteral("BZ"));
        n->setString(ItemForm::TextChild, "BZMC", xmlbind::childText(bz, "BZMC"));
        n->setString(ItemForm::TextChild, "BZDM", xmlbind::childText(bz, "BZDM"));
    }
    // The hidden-column mark and its kin are carried over when the tender
    // has them; dropping SFXS would show hidden columns in the bid.
    for (const char* keep : {"KTBZ", "SFXS", "BJBJ", "LBJ"})
        if (auto v = src->findChildText(QString::fromLatin1(keep)))
            set(keep, *v);
}

// Every grid's columns sorted by XSSX and rebuilt behind the old ones,
// which then go; returns the rebuilt columns.
std::vector<IXMLNode> rebuildColumns(const IXMLNode& project)
{
    std::vector<IXMLNode> rebuilt;
    // A project without DIRECTORIES is written with an empty one.
    IXMLNode dirs = project->childNode(QStringLiteral("DIRECTORIES"));
    for (const IXMLNode& dir : xmlbind::children(dirs, "DIRECTORY")) {
        for (const IXMLNode& content : xmlbind::items(dir, "CONTENTS", "CONTENT")) {
            IXMLNode grid = content->childNode(QStringLiteral("GRID"));
            const std::vector<IXMLNode> old = xmlbind::children(grid, "COLUMN");
            if (old.empty())
                continue;
            std::vector<IXMLNode> list = old;
            if (list.size() > 101)
                list.resize(101);
            // Exchange sort, largest XSSX first; the walk below reverses it.
            for (size_t p = 0; p + 1 < list.size(); ++p)
                for (size_t q = p + 1; q < list.size(); ++q)
                    if (xssxOf(list[p]) < xssxOf(list[q]))
                        std::swap(list[p], list[q]);
            for (size_t k = list.size(); k-- > 0;) {
                rebuilt.push_back(grid->addChild(QStringLiteral("COLUMN")));
                copyColumn(list[k], rebuilt.back());
            }
            for (const IXMLNode& c : old)
                grid->removeChild(c);
        }
    }
    return rebuilt;
}

} // namespace

IXMLPROJECT OpenProjectFile(const QString& projectFile, const std::function<void(const IXMLPROJECT&)>& whileWriting)
{
    const xmlbind::DocumentPtr doc = xmlbind::XmlDocument::loadFile(projectFile);
    IXMLPROJECT project = doc->bindRoot<TXMLPROJECT>("PROJECT", false);
    const std::vector<IXMLNode> rebuilt = rebuildColumns(project);
    bool plainGbk = false;
    QString error;
    bool written = false;
    std::exception_ptr writeError;
    const auto write = [&] {
        try {
            written = xmlbind::writeGbkXmlFile(project->dom(), projectFile, &plainGbk, &error);
        } catch (...) {
            writeError = std::current_exception();
        }
    };
    if (whileWriting) {
        // Both only read the document; the writer is joined before anything
        // changes it again.
        std::jthread writer(write);
        whileWriting(project);
    } else {
        write();
    }
    if (writeError)
        std::rethrow_exception(writeError);
    if (!written)
        throw std::runtime_error(QStringLiteral("%1: %2").arg(projectFile, error).toStdString());
    // Text GBK could not hold was written as references or GB18030: what
    // is bound is what the file holds now.
    if (!plainGbk)
        return LoadPROJECT(projectFile);
    // Otherwise the document is made what reading the file gives: blank
    // rebuilt values drop, and the declaration is the file's.
    for (const IXMLNode& column : rebuilt)
        xmlbind::dropBlankText(column->dom());
    pugi::xml_document& dom = doc->dom();
    for (pugi::xml_node c = dom.first_child(); c;) {
        const pugi::xml_node next = c.next_sibling();
        if (c != dom.document_element())
            dom.remove_child(c);
        c = next;
    }
    pugi::xml_node declaration = dom.prepend_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "GBK";
    doc->childrenChanged(dom);
    return project;
}

void NormalizeProjectColumns(const QString& projectFile)
{
    OpenProjectFile(projectFile);
}

void MarkPackageDirectories(const IXMLNode& project)
{
    for (const IXMLNode& dir : xmlbind::items(project, "DIRECTORIES", "DIRECTORY")) {
        const bool perPackage = !xmlbind::items(dir, "SYBDS", "BID").empty();
        dir->setString(ItemForm::TextChild, "MBTG", perPackage ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

std::uint8_t CaKindFromCode(const QString& code)
{
    const QString c = code.toLower();
    if (c == QLatin1String("tshlht")) return 8;
    if (c == QLatin1String("hlht")) return 7;
    if (c == QLatin1String("hnca-0")) return 1;
    if (c == QLatin1String("hnca-1")) return 2;
    if (c == QLatin1String("hnxaca") || c == QLatin1String("xaca")) return 3;
    if (c == QLatin1String("szca")) return 4;
    if (c == QLatin1String("bjca")) return 5;
    if (c == QLatin1String("hbca")) return 6;
    return 0;
}

void CaKindFromCode(std::uint8_t& kind, const QString& code)
{
    kind = CaKindFromCode(code);
}

} // namespace model::BIDDATA

namespace model::Annex {

QString workFile(const QString& workDir, const QString& stored)
{
    if (stored.trimmed().isEmpty())
        return {};
    return xmlbind::resolveStoredPath(workDir, stored);
}

bool workFileExists(const QString& workDir, const QString& stored)
{
    const QString p = workFile(workDir, stored);
    return !p.isEmpty() && QFileInfo(p).isFile();
}

bool AddFileEntry(const IXMLANNEX& manifest, const QString& wjm, const QString& nrmc, int kind, const QString& bxh)
{
    const int before = manifest->Count();
    addEntryUnique(manifest, wjm, nrmc, kind, bxh);
    return manifest->Count() > before;
}

// Item kinds whose NRZ the save lists without looking for the file, and
// the manifest kind it lists them as (7 or 204); 0 for the others.
static int nrzListedKind(model::ContentKind kind)
{
    using model::ContentKind;
    if (model::isOneOf(kind, {ContentKind::WordDocument, ContentKind::BillWorkbook, ContentKind::TenderFile,
                              ContentKind::ExcelDocument}))
        return 7;
    return kind == ContentKind::BillDatabase ? 204 : 0;
}

QString RebuildFileList(const QString& workDir, const IXMLNode& project, const IXMLANNEX& manifest)
{
    return RebuildFileList(workDir, project, manifest, {});
}

QString RebuildFileList(const QString& workDir, const IXMLNode& project, const IXMLANNEX& manifest,
                        const QHash<QString, QString>& writtenDigests)
{
    removeKinds(manifest, saveRebuiltKinds());
    // The work folder is resolved once for the whole rebuild.
    const xmlbind::StoredPathRoot root(workDir);
    auto fileOf = [&](const QString& stored, bool* isFile) {
        *isFile = false;
        return stored.trimmed().isEmpty() ? QString() : root.resolve(stored, isFile);
    };
    auto exists = [&](const QString& ref) {
        bool isFile = false;
        return !fileOf(ref, &isFile).isEmpty() && isFile;
    };
    auto add = [&](const QString& wjm, const QString& nrmc, int kind, const QString& bxh = QString()) {
        addEntryUnique(manifest, wjm, nrmc, kind, bxh);
    };

    if (exists(QStringLiteral("gclqd.xml")))
        add(QStringLiteral("gclqd.xml"), QStringLiteral("gclqd"), 11);

    // Read through views: node objects made for every item would stay with
    // the document for its life.
    const xmlbind::ElementView view(project);
    for (const xmlbind::ElementView& product : view.items("PRODUCTS", "PTIME"))
        for (const xmlbind::ElementView& brand : product.items("TRADEMARKS", "TRADEMARK"))
            for (const xmlbind::ElementView& model : brand.items("MODELS", "MODEL")) {
                const QString cptp = model.childText("CPTP");
                if (exists(cptp))
                    add(cptp, model.childText("CPMC"), 2);
            }

    for (const xmlbind::ElementView& dir : view.items("DIRECTORIES", "DIRECTORY")) {
        for (const xmlbind::ElementView& content : dir.items("CONTENTS", "CONTENT")) {
            const auto posts = content.items("POSTDATA", "POST");
            if (posts.empty())
                continue;
            QString name = content.childText("NRMC");
            if (name.isEmpty())
                name = dir.childText("ZLMC");
            bool found = false;
            for (const xmlbind::ElementView& post : posts) {
                const QString bbh = post.childText("BBH");
                for (const xmlbind::ElementView& item : post.items("XXNRS", "XXNR")) {
                    const model::ContentKind kind = model::contentKind(item);
                    const QString nrz = item.childText("NRZ");
                    const QString pzwj = item.childText("PZWJ");
                    if (model::isOneOf(kind, {model::ContentKind::Pictures, model::ContentKind::Attachment,
                                              model::ContentKind::AttachmentList})) {
                        if (exists(nrz))
                            add(nrz, item.childText("NRMC"), 2);
                        found = true;
                    }
                    // A blank NRZ (dropped at open) names nothing to list.
                    if (nrzListedKind(kind) == 7) {
                        if (!nrz.trimmed().isEmpty())
                            add(nrz, name, 7);
                        found = true;
                    }
                    if (kind == model::ContentKind::Table) {
                        for (const xmlbind::ElementView& row : item.items("ROWDATA", "ROW"))
                            for (const xmlbind::ElementView& cell : row.children("CELL")) {
                                const xmlbind::ElementView mzdzs = cell.child("MZDZS");
                                if (!mzdzs)
                                    continue;
                                int k = 0;
                                for (const xmlbind::ElementView& m : mzdzs.children("MZDZ")) {
                                    const QString ref = m.text();
                                    if (exists(ref))
                                        add(ref, name + QStringLiteral("cell") + QString::number(k), 2);
                                    ++k;
                                }
                                found = true;
                            }
                    }
                    if (kind == model::ContentKind::BillWorkbook && exists(pzwj))
                        add(pzwj, QStringLiteral("清单配置文件"), 22);
                    if (nrzListedKind(kind) == 204) {
                        if (!nrz.trimmed().isEmpty())
                            add(nrz, QStringLiteral("源客户端文件"), 204, bbh);
                        found = true;
                    }
                    if (kind == model::ContentKind::PricedBill) {
                        if (exists(pzwj)) {
                            add(pzwj, QStringLiteral("投标清单文件"), 225);
                            found = true;
                        }
                        if (exists(nrz)) {
                            add(nrz, QStringLiteral("源客户端文件"), 204, bbh);
                            found = true;
                        }
                    }
                    const QString zhwj = item.childText("ZHWJ");
                    if (!zhwj.isEmpty() && exists(zhwj))
                        add(zhwj, item.childText("NRMC"), 16);
                }
                const QString zzhwj = post.childText("ZZHWJ");
                if (!zzhwj.isEmpty() && exists(zzhwj))
                    add(zzhwj, content.childText("NRMC"), 16);
            }
            const QString nr = content.childText("NR");
            if (!found && !nr.isEmpty() && exists(nr))
                add(nr, name, 2);
        }
    }

    std::vector<IXMLFILE_> listed;
    QStringList paths;
    for (int i = manifest->Count(); i-- > 0;) {
        const auto f = manifest->Item(i);
        bool isFile = false;
        const QString path = fileOf(xmlbind::attributeText(f, "WJM"), &isFile);
        if (path.isEmpty() || !isFile)
            continue;
        if (!writtenDigests.isEmpty()) {
            const auto known = writtenDigests.constFind(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
            if (known != writtenDigests.constEnd()) {
                f->setQMSJ(*known);
                continue;
            }
        }
        listed.push_back(f);
        paths << path;
    }
    const auto digests = fileDigests(paths);
    for (size_t i = 0; i < listed.size(); ++i) {
        // A listed file that cannot be read fails the save.
        if (!digests[i])
            throw std::runtime_error(QStringLiteral("%1: cannot be read").arg(paths.at(qsizetype(i))).toStdString());
        listed[i]->setQMSJ(*digests[i]);
    }
    return manifest->xml();
}

QStringList DropUnsaveablePaths(const QString& workDir, const IXMLNode& project, const IXMLANNEX& manifest)
{
    QStringList dropped;
    // The work folder is resolved once, not for every entry of the package.
    const xmlbind::StoredPathRoot root(workDir);
    auto workFileExists = [&](const QString&, const QString& stored) {
        bool isFile = false;
        return !stored.trimmed().isEmpty() && !root.resolve(stored, &isFile).isEmpty() && isFile;
    };
    for (int i = manifest->Count(); i-- > 0;) {
        const auto f = manifest->Item(i);
        const auto kind = entryKind(f);
        if (!kind || openRequiresFile(*kind))
            continue;
        const QString wjm = xmlbind::attributeText(f, "WJM");
        if (workFileExists(workDir, wjm))
            continue;
        dropped.prepend(QStringLiteral("manifest entry WJLB=%1 WJM=%2").arg(*kind).arg(wjm));
        manifest->Delete(i);
    }
    // Items are looked at through views first; node objects (kept by the
    // document for its life) are made only when one must change.
    auto dropped_ = [&](const QString& nrz, model::ContentKind kind) {
        return nrzListedKind(kind) != 0 && !nrz.trimmed().isEmpty() && !workFileExists(workDir, nrz);
    };
    bool any = false;
    for (const xmlbind::ElementView& dir : xmlbind::ElementView(project).items("DIRECTORIES", "DIRECTORY"))
        for (const xmlbind::ElementView& content : dir.items("CONTENTS", "CONTENT"))
            for (const xmlbind::ElementView& post : content.items("POSTDATA", "POST"))
                for (const xmlbind::ElementView& item : post.items("XXNRS", "XXNR"))
                    any = any || dropped_(item.childText("NRZ"), model::contentKind(item));
    if (!any)
        return dropped;
    for (const IXMLNode& dir : xmlbind::items(project, "DIRECTORIES", "DIRECTORY"))
        for (const IXMLNode& content : xmlbind::items(dir, "CONTENTS", "CONTENT"))
            for (const IXMLNode& post : xmlbind::items(content, "POSTDATA", "POST"))
                for (const IXMLNode& item : xmlbind::items(post, "XXNRS", "XXNR")) {
                    const QString nrz = xmlbind::childText(item, "NRZ");
                    if (nrzListedKind(model::contentKind(item)) == 0 || nrz.trimmed().isEmpty()
                        || workFileExists(workDir, nrz))
                        continue;
                    dropped << QStringLiteral("item NRLB=%1 NRZ=%2").arg(xmlbind::childText(item, "NRLB"), nrz);
                    item->setString(ItemForm::TextChild, "NRZ", QString());
                }
    return dropped;
}

} // namespace model::Annex
