/*
 * Maintains the files of an opened bid: the columns and directory marks of its project document,
 * the manifest of the files that belong to it, and a JSON file of evidence entries.
 * NormalizeProjectColumns works from a path and rewrites that file itself, while
 * MarkPackageDirectories and RebuildFileList change the documents held in memory. RebuildFileList
 * clears the kinds it generates, gathers them again from the project and then refreshes the
 * checksums. Errors travel differently: the column step throws, whereas RemoveGLYM turns each
 * exception into a return code.
 */
#include "shell/ProjectUpkeep.h"

#include "common/ClientHelpers.h"
#include "common/log4me.h"
#include "model/BIDDATARules.h"
#include "model/StoredPath.h"
#include "model/XmlFile.h"
#include "shell/DocNodes.h"
#include "shell/OpenBidState.h"

#include <QFileInfo>
#include <algorithm>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringConverter>

#include <stdexcept>
#include <vector>

namespace opensave {

using xmlbind::IXMLNode;
using xmlbind::ItemForm;

namespace {

QString readText(const IXMLNode& n, const char* name)
{
    // The reading copy is thrown away, so create-on-read does no harm.
    return n->getString(ItemForm::TextChild, name);
}

// The text goes in through dom(), past the node's own setters, hence the explicit touch on the
// document.
void addTextItem(const IXMLNode& holder, const char* tag, const QString& value)
{
    IXMLNode n = holder->addChild(QString::fromLatin1(tag));
    n->dom().text().set(value.toUtf8().constData());
    holder->ownerDocument()->touch();
}

// A missing or non-numeric XSSX counts as 0 and is sorted with the real zeros.
int xssxOf(const IXMLNode& column)
{
    bool ok = false;
    const int v = doc::text(column, "XSSX").trimmed().toInt(&ok);
    return ok ? v : 0;
}

// dst is a newly added COLUMN and the old one is removed from the saved copy, so whatever is not
// named here disappears from the file. A new column field has to be added to this function.
void copyColumn(const IXMLNode& src, const IXMLNode& dst)
{
    auto set = [&](const char* name, const QString& v) { dst->setString(ItemForm::TextChild, name, v); };
    set("SFWK", readText(src, "SFWK"));
    set("CD", readText(src, "CD"));
    set("ID", readText(src, "ID"));
    set("ZDMC", readText(src, "ZDMC"));
    set("ZDSM", readText(src, "ZDSM"));
    const QString sjlx = readText(src, "SJLX");
    // A column that has SJXX but no SJLX is given "L"; an SJLX that is present is kept as it is.
    const QString sjxx = readText(src, "SJXX");
    set("SJLX", sjlx.isEmpty() && !sjxx.isEmpty() ? QStringLiteral("L") : sjlx);
    const QString xsw = readText(src, "XSW").trimmed();
    bool ok = false;
    // Empty text becomes 0 and " 2 " becomes 2. Text that is not a whole number leaves ok false,
    // and no XSW is written for the column.
    const int xswValue = xsw.isEmpty() ? 0 : xsw.toInt(&ok);
    if (xsw.isEmpty() || ok)
        set("XSW", QString::number(xswValue));
    set("XSSX", readText(src, "XSSX"));
    set("JYGZ", readText(src, "JYGZ"));
    set("SFYT", readText(src, "SFYT"));
    set("SJXX", sjxx);
    IXMLNode ytsj = dst->childNode(QStringLiteral("YTSJ"));
    for (const IXMLNode& ytz : doc::items(src, "YTSJ", "YTZ"))
        addTextItem(ytsj, "YTZ", ytz->text());
    IXMLNode bzs = dst->childNode(QStringLiteral("BZS"));
    // Of each BZ only BZMC and BZDM are carried over.
    for (const IXMLNode& bz : doc::items(src, "BZS", "BZ")) {
        IXMLNode n = bzs->addChild(QStringLiteral("BZ"));
        n->setString(ItemForm::TextChild, "BZMC", doc::text(bz, "BZMC"));
        n->setString(ItemForm::TextChild, "BZDM", doc::text(bz, "BZDM"));
    }
    // The hidden-column mark and its kin are carried over when the tender
    // has them; dropping SFXS would show hidden columns in the bid.
    for (const char* keep : {"KTBZ", "SFXS", "BJBJ", "LBJ"})
        if (auto v = src->findChildText(QString::fromLatin1(keep)))
            set(keep, *v);
}

// A failed write is thrown with the file name and the reason, so a caller cannot carry on as if
// the project had been saved.
void writeProjectFile(const QString& file, const QString& rootXml)
{
    const QByteArray bytes = xmlbind::gbkXmlFileBytes(rootXml);
    QString error;
    if (!xmlbind::writeFileAtomic(file, bytes, &error))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(file, error).toStdString());
}

// A file without a root, or with a root of another name, is refused here, before anything is read
// from it or written back.
IXMLNode loadRoot(const QString& file, const char* rootName)
{
    xmlbind::DocumentPtr d = xmlbind::XmlDocument::loadFile(file);
    IXMLNode root = d->documentElement();
    if (!root || root->nodeName() != QLatin1String(rootName))
        throw xmlbind::XmlError::interfaceNotSupported();
    return root;
}

} // namespace

void NormalizeProjectColumns(const QString& projectFile)
{
    // Two separate copies of one file. Reading may add elements to the first, which is never
    // saved, and its columns stay available while those of the second are removed and rebuilt.
    IXMLNode reading = loadRoot(projectFile, "PROJECT");
    IXMLNode writing = loadRoot(projectFile, "PROJECT");
    IXMLNode wDirs = writing->childNode(QStringLiteral("DIRECTORIES"));
    const auto rDirList = doc::items(reading, "DIRECTORIES", "DIRECTORY");
    const auto wDirList = doc::children(wDirs, "DIRECTORY");
    // Both lists come from the same file, so equal indexes mean the same directory; the same holds
    // for the contents below.
    for (size_t i = 0; i < rDirList.size() && i < wDirList.size(); ++i) {
        const auto rContents = doc::items(rDirList[i], "CONTENTS", "CONTENT");
        const auto wContents = doc::items(wDirList[i], "CONTENTS", "CONTENT");
        for (size_t j = 0; j < rContents.size() && j < wContents.size(); ++j) {
            IXMLNode r = doc::child(rContents[j], "GRID");
            IXMLNode w = wContents[j]->childNode(QStringLiteral("GRID"));
            std::vector<IXMLNode> list = doc::children(r, "COLUMN");
            if (list.empty())
                continue;
            // The cut comes before the sort, so document order and not XSSX decides which 101
            // columns stay.
            if (list.size() > 101)
                list.resize(101);
            // Exchange sort, largest XSSX first; the walk below reverses it.
            for (size_t p = 0; p + 1 < list.size(); ++p)
                for (size_t q = p + 1; q < list.size(); ++q)
                    if (xssxOf(list[p]) < xssxOf(list[q]))
                        std::swap(list[p], list[q]);
            // The old columns have to go before the new ones are added, or this loop would remove
            // those as well.
            for (const IXMLNode& c : doc::children(w, "COLUMN"))
                w->removeChild(c);
            // The test comes before the decrement, so k runs from the last index down to 0 without
            // wrapping below it. XSSX values 3, 1, 2 are sorted to 3, 2, 1 and written as 1, 2, 3.
            for (size_t k = list.size(); k-- > 0;)
                copyColumn(list[k], w->addChild(QStringLiteral("COLUMN")));
        }
    }
    // The single write, after all grids are done: an exception before this point leaves the
    // project file as it was.
    writeProjectFile(projectFile, writing->xml());
}

void MarkPackageDirectories(const IXMLNode& project)
{
    for (const IXMLNode& dir : doc::items(project, "DIRECTORIES", "DIRECTORY")) {
        // One BID under SYBDS is enough to make the directory per package. Both outcomes are
        // written, so an outdated MBTG is replaced too.
        const bool perPackage = !doc::items(dir, "SYBDS", "BID").empty();
        dir->setString(ItemForm::TextChild, "MBTG", perPackage ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

// An entry is identified by WJM and WJLB together: a.pdf may be listed once as 2 and once as 16,
// but a second a.pdf of kind 2 is refused and the first NRMC stays. An entry whose WJLB is not a
// number never counts as a duplicate.
bool AddFileEntry(const model::Annex::IXMLANNEX& manifest, const QString& wjm, const QString& nrmc, int kind)
{
    const QString kindText = QString::number(kind);
    for (int i = 0; i < manifest->Count(); ++i) {
        const auto f = manifest->Item(i);
        bool ok = false;
        const int k = doc::attr(f, "WJLB").trimmed().toInt(&ok);
        if (ok && k == kind && doc::attr(f, "WJM") == wjm)
            return false;
    }
    const auto f = manifest->Add();
    f->setWJM(wjm);
    f->setNRMC(nrmc);
    f->setWJLB(kind);
    return true;
}

bool AddPackageFileEntry(OpenBidState& state, const QString& wjm, const QString& nrmc, int kind,
                         const QString& bxh)
{
    if (!AddFileEntry(state.gFileList, wjm, nrmc, kind))
        return false;
    // Relies on the new entry being the last one. A refused duplicate has returned already, so an
    // existing BXH is not overwritten.
    state.gFileList->Item(state.gFileList->Count() - 1)->setBXH(bxh);
    return true;
}

QString workFile(const OpenBidState& state, const QString& stored)
{
    // A blank reference ends here, and workFileExists then answers false without asking the disk.
    if (stored.trimmed().isEmpty())
        return {};
    return xmlbind::resolveStoredPath(state.gWorkDir, stored);
}

bool workFileExists(const OpenBidState& state, const QString& stored)
{
    const QString p = workFile(state, stored);
    return !p.isEmpty() && QFileInfo(p).isFile();
}

QString RebuildFileList(OpenBidState& state)
{
    // Entries of these kinds are removed and collected again; all others stay. Kind 50 is cleared
    // but not added below, so one that is needed has to be added after this call.
    static const int generated[] = {2, 7, 11, 16, 22, 50, 204, 225};
    const auto& manifest = state.gFileList;
    const IXMLNode project = state.gProject;
    // Walking backwards keeps the indexes still to come valid after a Delete.
    for (int i = manifest->Count(); i-- > 0;) {
        bool ok = false;
        const int k = doc::attr(manifest->Item(i), "WJLB").trimmed().toInt(&ok);
        if (ok && std::find(std::begin(generated), std::end(generated), k) != std::end(generated))
            manifest->Delete(i);
    }
    auto exists = [&](const QString& ref) { return workFileExists(state, ref); };
    // The result is dropped on purpose of the walk: a file met twice under one kind keeps the name
    // and BXH of its first appearance.
    auto add = [&](const QString& wjm, const QString& nrmc, int kind, const QString& bxh = QString()) {
        AddPackageFileEntry(state, wjm, nrmc, kind, bxh);
    };

    if (exists(QStringLiteral("gclqd.xml")))
        add(QStringLiteral("gclqd.xml"), QStringLiteral("gclqd"), 11);

    for (const IXMLNode& product : doc::items(project, "PRODUCTS", "PTIME"))
        for (const IXMLNode& brand : doc::items(product, "TRADEMARKS", "TRADEMARK"))
            for (const IXMLNode& model : doc::items(brand, "MODELS", "MODEL")) {
                const QString cptp = doc::text(model, "CPTP");
                if (exists(cptp))
                    add(cptp, doc::text(model, "CPMC"), 2);
            }

    for (const IXMLNode& dir : doc::items(project, "DIRECTORIES", "DIRECTORY")) {
        for (const IXMLNode& content : doc::items(dir, "CONTENTS", "CONTENT")) {
            const auto posts = doc::items(content, "POSTDATA", "POST");
            if (posts.empty())
                continue;
            QString name = doc::text(content, "NRMC");
            if (name.isEmpty())
                name = doc::text(dir, "ZLMC");
            // Records that some item has accounted for this content, since the content's own NR is
            // only a fallback. The condition differs by NRLB: 1, 3 and 20 set it even when the
            // file is missing, 18 only when one of its files exists.
            bool found = false;
            for (const IXMLNode& post : posts) {
                const QString bbh = doc::text(post, "BBH");
                for (const IXMLNode& item : doc::items(post, "XXNRS", "XXNR")) {
                    const QString nrlb = doc::text(item, "NRLB");
                    const QString nrz = doc::text(item, "NRZ");
                    const QString pzwj = doc::text(item, "PZWJ");
                    if (nrlb == QLatin1String("1") || nrlb == QLatin1String("3") || nrlb == QLatin1String("20")) {
                        if (exists(nrz))
                            add(nrz, doc::text(item, "NRMC"), 2);
                        found = true;
                    }
                    if (nrlb == QLatin1String("6") || nrlb == QLatin1String("7") || nrlb == QLatin1String("10")
                        || nrlb == QLatin1String("8")) {
                        // Added without looking at the disk, unlike the files of kind 2. If the
                        // file is absent, the checksum loop at the end passes over the entry.
                        add(nrz, name, 7);
                        found = true;
                    }
                    if (nrlb == QLatin1String("2")) {
                        for (const IXMLNode& row : doc::items(item, "ROWDATA", "ROW"))
                            for (const IXMLNode& cell : doc::children(row, "CELL")) {
                                const IXMLNode mzdzs = doc::child(cell, "MZDZS");
                                if (!mzdzs)
                                    continue;
                                int k = 0;
                                for (const IXMLNode& m : doc::children(mzdzs, "MZDZ")) {
                                    const QString ref = m->text();
                                    if (exists(ref))
                                        add(ref, name + QStringLiteral("cell") + QString::number(k), 2);
                                    // Counts missing files too, so a name keeps its position: with
                                    // the second of three gone, the others are still cell0 and
                                    // cell2. The count starts again in each cell.
                                    ++k;
                                }
                                found = true;
                            }
                    }
                    if (nrlb == QLatin1String("7") && exists(pzwj))
                        add(pzwj, QStringLiteral("清单配置文件"), 22);
                    if (nrlb == QLatin1String("17")) {
                        // Kind 204 is the one that passes the post's BBH on as BXH.
                        add(nrz, QStringLiteral("源客户端文件"), 204, bbh);
                        found = true;
                    }
                    if (nrlb == QLatin1String("18")) {
                        if (exists(pzwj)) {
                            add(pzwj, QStringLiteral("投标清单文件"), 225);
                            found = true;
                        }
                        if (exists(nrz)) {
                            add(nrz, QStringLiteral("源客户端文件"), 204, bbh);
                            found = true;
                        }
                    }
                    const QString zhwj = doc::text(item, "ZHWJ");
                    if (!zhwj.isEmpty() && exists(zhwj))
                        add(zhwj, doc::text(item, "NRMC"), 16);
                }
                const QString zzhwj = doc::text(post, "ZZHWJ");
                if (!zzhwj.isEmpty() && exists(zzhwj))
                    add(zzhwj, doc::text(content, "NRMC"), 16);
            }
            const QString nr = doc::text(content, "NR");
            if (!found && !nr.isEmpty() && exists(nr))
                add(nr, name, 2);
        }
    }

    // Runs last and over the whole manifest, so kept entries of other kinds get a new checksum as
    // well. An entry whose file is missing keeps the QMSJ it had.
    for (int i = manifest->Count(); i-- > 0;) {
        const auto f = manifest->Item(i);
        const QString path = workFile(state, doc::attr(f, "WJM"));
        if (!path.isEmpty() && QFileInfo(path).isFile())
            f->setQMSJ(ClientHelpers::FileMD5Hex(path).toUpper());
    }
    return manifest->xml();
}

// Returns 0 when the file was rewritten, and also when it is missing or holds no JSON object, in
// which case it is left alone. 99 means that an exception was caught.
int RemoveGLYM(const QString& fileName, const QString& mode, const QString& bid)
{
    try {
        log4me::LogInfo(QStringLiteral("RemoveGLYM  --Name:") + fileName + QStringLiteral(" --bz:") + mode
                        + QStringLiteral(" --bid:") + bid);
        if (!QFileInfo::exists(fileName))
            return 0;
        log4me::LogInfo(QStringLiteral("read file"));
        QString text;
        ClientHelpers::ReadTextFromFile(fileName, text, QStringLiteral("UTF-8"), false);
        const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8());
        if (!json.isObject())
            return 0;
        QJsonObject obj = json.object();
        // Drops straight and curly double quotes, so a key or value that carries its own quotes
        // still matches the prefixes tested below.
        auto strip = [](QString s) {
            s.remove(QLatin1Char('"'));
            s.remove(QChar(0x201C));
            s.remove(QChar(0x201D));
            return s;
        };
        const QStringList keys = obj.keys();
        // keys is a separate list, so removing from obj does not disturb the walk.
        for (qsizetype i = keys.size(); i-- > 0;) {
            const QJsonValue v = obj.value(keys.at(i));
            QString valueText;
            if (v.isString())
                valueText = v.toString();
            else if (v.isObject())
                valueText = QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
            else if (v.isArray())
                valueText = QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
            else
                valueText = v.toVariant().toString();
            const QString key = strip(keys.at(i));
            const QString value = strip(valueText);
            if (!key.startsWith(QLatin1String("evidence_")))
                continue;
            const bool anonymous = value.startsWith(QStringLiteral("暗标文件"));
            // Mode "2" removes the entries that start with the prefix; any other mode removes
            // those that do not. An object or array value starts with a bracket, so mode "2" keeps
            // it and the others drop it. The removal uses the key as stored, not the stripped one.
            if (mode == QLatin1String("2") ? anonymous : !anonymous)
                obj.remove(keys.at(i));
        }
        // Runs even when nothing was removed, so the file always ends up in compact form after a
        // successful read.
        ClientHelpers::WriteTextToFile(fileName,
                                       QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)),
                                       QStringLiteral("UTF-8"), false, true);
        return 0;
    } catch (...) {
        return 99;
    }
}

int CompareVersionText(const QString& a, const QString& b)
{
    return model::BIDDATA::compareVersions(a, b);
}

// The case of the letters does not matter, but the rest must match exactly: "HNCA-0" gives 1,
// while "hnca" or a code with a space gives 0. Two spellings share the value 3.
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

// An unknown code sets kind to 0; the earlier value is not kept.
void CaKindFromCode(std::uint8_t& kind, const QString& code)
{
    kind = CaKindFromCode(code);
}

} // namespace opensave
