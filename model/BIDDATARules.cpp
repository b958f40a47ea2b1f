/*
 * Decides how a tender project is accepted, counted, split and filled. Opening tests its region
 * mark and required program version, and the lot flags (SFXY) then steer everything after. Both
 * progress totals walk directories, contents and posts over the chosen lots, and packing cuts a
 * reloaded copy down to one lot, one part or both. Confirming a page first reduces the content to
 * the entry it may keep, empties that entry, and leaves it to the row and agent writers to fill.
 * The XPath look-ups at the end read those posted values back.
 */
#include "model/BIDDATARules.h"

#include "model/ContentKind.h"
#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "model/XmlFile.h"
#include "model/XmlText.h"
#include "model/XmlXPath.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace model::BIDDATA {

using xmlbind::childText;

const TXMLPROJECT& readable(const IXMLPROJECT& project)
{
    static const IXMLPROJECT empty = GetPROJECT(xmlbind::XmlDocument::create());
    return project ? *project : *empty;
}

// The comparison is exact and case-sensitive, so a project whose mark is empty or spelled
// differently is refused.
QString checkRegionMark(const IXMLPROJECT& project)
{
    return childText(project, "CXBZ") == QLatin1String("DUNMERE")
        ? QString() : QStringLiteral("请正确使用项目所在区域投标客户端！");
}

int compareVersions(const QString& a, const QString& b)
{
    // Only the parts both texts have are compared, four at most. "2.10.1" against "2.9" compares
    // two parts and gives 1, since 10 > 9 as numbers; "2.9" against "2.9.5" gives 0.
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    const int n = std::min<int>(4, std::min(pa.size(), pb.size()));
    qint64 va[4] = {};
    qint64 vb[4] = {};
    // A part that is no whole number on either side makes the texts
    // undecided, wherever it stands ("4.x" against "5.0" is 0).
    for (int i = 0; i < n; ++i) {
        bool okA = false;
        bool okB = false;
        va[i] = pa.at(i).trimmed().toLongLong(&okA);
        vb[i] = pb.at(i).trimmed().toLongLong(&okB);
        // A part of -1 counts as undecided too, like text that does not parse. All parts are
        // parsed before any is compared, so an early difference cannot win over a later unreadable
        // part.
        if (!okA || !okB || va[i] == -1 || vb[i] == -1)
            return 0;
    }
    for (int i = 0; i < n; ++i)
        if (va[i] != vb[i])
            return va[i] > vb[i] ? 1 : -1;
    return 0;
}

QString checkProgramVersion(const IXMLPROJECT& project, const QString& programVersion)
{
    // Only a clearly newer requirement refuses the tender: need "3.2" against program "3.1.9"
    // gives 1. A missing VERSION, an empty EXE_VERSION or an undecided comparison lets it open.
    // The project itself must not be null.
    xmlbind::IXMLNode version = project->findChild(QStringLiteral("VERSION"));
    const QString need = version ? childText(version, "EXE_VERSION").trimmed() : QString();
    if (need.isEmpty() || compareVersions(need, programVersion) <= 0)
        return QString();
    return QStringLiteral("您的程序版本比较低，该招标文件需要版本为:") + need
        + QStringLiteral(" 及以上的客户端程序才能打开,请登录业务系统，在“组件下载”中下载最新投标文件制作系统。");
}

std::vector<xmlbind::IXMLNode> lots(const xmlbind::IXMLNode& project)
{
    return xmlbind::items(project, "PACKAGES", "PACKAGE");
}

// Text that does not parse equals no number, so callers can treat an absent or garbled flag simply
// as not set.
static bool intIs(const QString& text, int want)
{
    int v = 0;
    bool overflow = false;
    return xmlbind::parseInt32(text, &v, &overflow) && v == want;
}

bool isLotChosen(const xmlbind::IXMLNode& lot)
{
    return intIs(xmlbind::childText(lot, "SFXY"), 1);
}

// Lots are looked at through views: node objects made for every lot would
// stay with the document for its life.
static bool viewChosen(const xmlbind::ElementView& lot)
{
    return intIs(lot.childText("SFXY"), 1);
}

bool anyLotChosen(const xmlbind::IXMLNode& project)
{
    for (const xmlbind::ElementView& lot : xmlbind::ElementView(project).items("PACKAGES", "PACKAGE"))
        if (viewChosen(lot))
            return true;
    return false;
}

// With lots A, B and C, choosing only B gives B, while choosing none gives all three. The result
// is empty only when the tender has no lots.
std::vector<xmlbind::IXMLNode> bidLots(const xmlbind::IXMLNode& project)
{
    std::vector<xmlbind::IXMLNode> all = lots(project);
    std::vector<xmlbind::IXMLNode> chosen;
    for (const xmlbind::IXMLNode& lot : all)
        if (isLotChosen(lot))
            chosen.push_back(lot);
    return chosen.empty() ? all : chosen;
}

bool chooseSingleLot(const xmlbind::IXMLNode& project)
{
    // Counting through views means a node object is made only when there is something to write.
    // The size test must come first, because front() needs an element. Unlike setLotChosen, this
    // leaves CZWCQK alone.
    const auto views = xmlbind::ElementView(project).items("PACKAGES", "PACKAGE");
    if (views.size() != 1 || viewChosen(views.front()))
        return false;
    lots(project).front()->setInt(xmlbind::ItemForm::TextChild, "SFXY", 1);
    return true;
}

bool setLotChosen(const xmlbind::IXMLNode& project, const QString& lotId, bool chosen)
{
    if (!project)
        return false;
    bool any = false;
    for (const xmlbind::IXMLNode& lot : lots(project)) {
        if (lotId.isEmpty() || xmlbind::childText(lot, "ID") == lotId) {
            lot->setInt(xmlbind::ItemForm::TextChild, "SFXY", chosen ? 1 : 0);
            any = true;
        }
    }
    // Only a named lot that was not found stops here. An empty lotId goes on even when the tender
    // has no lots, so the change mark is still set and the result is true.
    if (!any && !lotId.isEmpty())
        return false;
    project->setString(xmlbind::ItemForm::TextChild, "CZWCQK", QStringLiteral("10"));
    return true;
}

static QSet<QString> chosenLotIds(const xmlbind::IXMLNode& project)
{
    // Being a set, it holds a repeated lot ID once. Both totals below test directories or posts
    // against it.
    QSet<QString> ids;
    for (const xmlbind::IXMLNode& lot : lots(project))
        if (isLotChosen(lot))
            ids.insert(xmlbind::childText(lot, "ID"));
    return ids;
}

static QStringList directoryLots(const xmlbind::IXMLNode& directory)
{
    // An empty result means the directory is not tied to particular lots; the totals then count
    // its contents once instead of per lot.
    QStringList out;
    for (const xmlbind::IXMLNode& b : xmlbind::items(directory, "SYBDS", "BID"))
        out << b->text();
    return out;
}

// A content the bidder must fill: LX 1 and not a document of the tender.
static bool isRequiredContent(const xmlbind::IXMLNode& content)
{
    return intIs(xmlbind::childText(content, "LX"), 1) && model::contentKind(content) != model::ContentKind::TenderFile;
}

static bool hasAttachedFile(const xmlbind::IXMLNode& post, const QString& workDir)
{
    // One existing file is enough. Other kinds of item in the post are passed over, whatever their
    // NRZ holds.
    for (const xmlbind::IXMLNode& x : xmlbind::items(post, "XXNRS", "XXNR")) {
        if (model::contentKind(x) != model::ContentKind::AttachmentList)
            continue;
        const QString nrz = xmlbind::childText(x, "NRZ");
        if (nrz.trimmed().isEmpty())
            continue;
        const QString file = xmlbind::resolveStoredPath(workDir, nrz);
        // A refused path comes back empty and so counts as a missing file. isFile() also turns
        // down a path that names a folder.
        if (!file.isEmpty() && QFileInfo(file).isFile())
            return true;
    }
    return false;
}

// A post counts as filled once it holds an answer: a value, a cell with a
// value or an agent. A form confirmed without a single value is no answer,
// as the bid check and the tree's mark say.
static bool holdsAnswer(const xmlbind::IXMLNode& post)
{
    for (const xmlbind::IXMLNode& x : xmlbind::items(post, "XXNRS", "XXNR")) {
        if (!xmlbind::childText(x, "NRZ").trimmed().isEmpty())
            return true;
        // Walking the DOM directly needs no null checks: a missing ROWDATA or DLSMD yields an
        // empty pugi node, whose loops do not run and which tests false.
        const pugi::xml_node item = x->dom();
        for (pugi::xml_node row : item.child("ROWDATA").children("ROW"))
            for (pugi::xml_node cell : row.children("CELL"))
                if (!QString::fromUtf8(cell.child_value("ZDZ")).trimmed().isEmpty())
                    return true;
        if (item.child("DLSMD").child("DLSXX"))
            return true;
    }
    return false;
}

// Each chosen lot named by a directory needs its own answers. With 3 required contents and SYBDS
// A, B, C of which A and C are chosen, the directory adds 6; without SYBDS it adds 3 once,
// provided some lot is chosen.
int getRequestPostContentTotal(const xmlbind::IXMLNode& project)
{
    const QSet<QString> chosen = chosenLotIds(project);
    int total = 0;
    for (const xmlbind::IXMLNode& dir : xmlbind::items(project, "DIRECTORIES", "DIRECTORY")) {
        int required = 0;
        for (const xmlbind::IXMLNode& c : xmlbind::items(dir, "CONTENTS", "CONTENT"))
            if (isRequiredContent(c))
                ++required;
        const QStringList lotIds = directoryLots(dir);
        if (!lotIds.isEmpty()) {
            for (const QString& lot : lotIds)
                if (chosen.contains(lot))
                    total += required;
        } else if (!chosen.isEmpty()) {
            total += required;
        }
    }
    return total;
}

int getPostedContentTotal(const xmlbind::IXMLNode& project, const QString& workDir)
{
    const QSet<QString> chosen = chosenLotIds(project);
    int done = 0;
    for (const xmlbind::IXMLNode& dir : xmlbind::items(project, "DIRECTORIES", "DIRECTORY")) {
        const bool perLot = !directoryLots(dir).isEmpty();
        // Mirrors the total to fill, where a directory without SYBDS counts nothing while no lot
        // is chosen.
        if (!perLot && chosen.isEmpty())
            continue;
        for (const xmlbind::IXMLNode& c : xmlbind::items(dir, "CONTENTS", "CONTENT")) {
            if (!isRequiredContent(c))
                continue;
            const bool attachments = model::contentKind(c) == model::ContentKind::AttachmentList;
            const auto posts = xmlbind::items(c, "POSTDATA", "POST");
            if (perLot) {
                for (const xmlbind::IXMLNode& post : posts) {
                    if (attachments ? hasAttachedFile(post, workDir)
                                    : chosen.contains(xmlbind::childText(post, "BBH")) && holdsAnswer(post))
                        ++done;
                }
            } else if (!attachments) {
                // In a directory without SYBDS a content counts at most once, however many of its
                // posts hold an answer.
                if (std::any_of(posts.begin(), posts.end(), holdsAnswer))
                    ++done;
            } else {
                for (const xmlbind::IXMLNode& post : posts) {
                    if (hasAttachedFile(post, workDir)) {
                        ++done;
                        // Stops at the first post with a file, so two posts with files still add
                        // 1, in step with the single count this content has in the total to fill.
                        break;
                    }
                }
            }
        }
    }
    return done;
}

// ---- packed copies

static std::map<QString, QString> parentsById(const IXMLDIRECTORIES& dirs)
{
    // emplace keeps the first directory of a repeated ID, the same one the final search in
    // topLevelWjlb finds.
    std::map<QString, QString> parent;
    for (int i = 0; i < dirs->Count(); ++i) {
        IXMLDIRECTORY d = dirs->Item(i);
        parent.emplace(childText(d, "ID"), childText(d, "FBH"));
    }
    return parent;
}

// Climbs by FBH until a directory has no known parent, then returns that directory's WJLB. With 7
// under 3 and 3 under 1, asking for 7 gives the WJLB of 1. An ID that no directory has gives "".
static QString topLevelWjlb(const IXMLDIRECTORIES& dirs, const QString& id)
{
    const auto parent = parentsById(dirs);
    QString cur = id;
    // A parent that names no directory, or a loop, ends the walk there.
    for (std::size_t steps = 0; steps <= parent.size(); ++steps) {
        auto it = parent.find(cur);
        if (it == parent.end() || it->second.isEmpty() || parent.find(it->second) == parent.end())
            break;
        cur = it->second;
    }
    for (int i = 0; i < dirs->Count(); ++i)
        if (childText(dirs->Item(i), "ID") == cur)
            return childText(dirs->Item(i), "WJLB");
    return QString();
}

bool directoryInPart(const IXMLPROJECT& project, const IXMLDIRECTORY& directory, const QString& part)
{
    // The directory is looked up by its ID among the project's own directories, so it has to
    // belong to this project for the answer to mean anything.
    return topLevelWjlb(project->DIRECTORIES(), childText(directory, "ID")) == part;
}

static QStringList sybdsValues(const IXMLDIRECTORY& d)
{
    QStringList out;
    // A missing SYBDS and one without BID entries both give an empty list, which packing reads as
    // no restriction to a lot.
    xmlbind::IXMLNode s = d->findChild(QStringLiteral("SYBDS"));
    if (!s)
        return out;
    for (pugi::xml_node b : s->dom().children("BID"))
        out << QString::fromUtf8(b.text().get());
    return out;
}

// Works in a fixed order: lots, then directories, then the SYBDS and POST entries inside the
// directories that remain, and last the POSTFBXX mark. The source project is only read as text. On
// failure the error is set and the result's project stays null.
PackedCopy makePackedCopy(const IXMLPROJECT& project, const QString& lotId, const QString& partCode)
{
    PackedCopy out;
    const QString noLot = QStringLiteral("导出文件出错，没有包信息！！");
    IXMLPROJECT copy = GetPROJECT(xmlbind::XmlDocument::loadText(project->xml()));

    QString lotSection;   // BDBH of the packed lot, for directories per bid section
    if (!lotId.isEmpty()) {
        IXMLPACKAGES lots = copy->PACKAGES();
        // Runs backwards, as the other deleting loops here do, so that a deletion does not shift
        // the indexes still to be visited.
        for (int i = lots->Count() - 1; i >= 0; --i) {
            if (childText(lots->Item(i), "ID") != lotId)
                lots->Delete(i);
        }
        if (lots->Count() == 0) {
            out.error = noLot;
            return out;
        }
        lotSection = childText(lots->Item(0), "BDBH");
    }

    IXMLDIRECTORIES dirs = copy->DIRECTORIES();
    // The lot a directory's SYBDS names: the lot's ID, or its bid section's ID.
    auto lotKeyFor = [&](const IXMLDIRECTORY& d) {
        return childText(d, "MBTG") == QLatin1String("2") ? lotSection : lotId;
    };
    auto belongsToLot = [&](const IXMLDIRECTORY& d) {
        // MBTG "0" belongs to every lot, whatever its SYBDS lists.
        if (childText(d, "MBTG") == QLatin1String("0"))
            return true;
        const QStringList ids = sybdsValues(d);
        // An empty SYBDS applies to every lot.
        return ids.isEmpty() || ids.contains(lotKeyFor(d));
    };
    // All decisions are made before anything is deleted, because topLevelWjlb needs the complete
    // parent chain. If a parent went first, its child would look like a top-level directory and be
    // judged by its own WJLB.
    std::vector<bool> keep(dirs->Count(), true);
    for (int i = 0; i < dirs->Count(); ++i) {
        IXMLDIRECTORY d = dirs->Item(i);
        if (!partCode.isEmpty() && topLevelWjlb(dirs, childText(d, "ID")) != partCode)
            keep[i] = false;
        else if (!lotId.isEmpty() && !belongsToLot(d))
            keep[i] = false;
    }
    for (int i = dirs->Count() - 1; i >= 0; --i)
        if (!keep[i])
            dirs->Delete(i);
    if (dirs->Count() == 0) {
        // The message about missing file information is used only when packing by lot alone; once
        // a part is given, an empty result reports missing lot information.
        out.error = (!lotId.isEmpty() && partCode.isEmpty()) ? QStringLiteral("导出文件出错，没有文件信息！！") : noLot;
        return out;
    }

    if (!lotId.isEmpty()) {
        for (int i = 0; i < dirs->Count(); ++i) {
            IXMLDIRECTORY d = dirs->Item(i);
            // Directories for every lot have no foreign lot entries to strip, so their SYBDS and
            // posts go into the package as they are.
            if (childText(d, "MBTG") == QLatin1String("0") || sybdsValues(d).isEmpty())
                continue;
            IXMLSYBDS s = d->SYBDS();
            const QString key = lotKeyFor(d);
            // This cannot empty the list: a directory with a non-empty SYBDS was kept above only
            // because it contains this key.
            for (int k = s->Count() - 1; k >= 0; --k)
                if (s->Item(k) != key)
                    s->Delete(k);
            xmlbind::IXMLNode contents = d->findChild(QStringLiteral("CONTENTS"));
            if (!contents)
                continue;
            IXMLCONTENTS cs = d->CONTENTS();
            for (int c = 0; c < cs->Count(); ++c) {
                IXMLCONTENT content = cs->Item(c);
                if (!content->findChild(QStringLiteral("POSTDATA")))
                    continue;
                IXMLPOSTDATA posts = content->POSTDATA();
                for (int p = posts->Count() - 1; p >= 0; --p) {
                    const QString bbh = childText(posts->Item(p), "BBH");
                    // Posts are matched by the lot's ID even where SYBDS was matched by bid
                    // section. A post with an empty BBH names no lot and stays.
                    if (!bbh.isEmpty() && bbh != lotId)
                        posts->Delete(p);
                }
            }
        }
    }

    // Clearing first leaves exactly one mark, even if the source document already carried some
    // from earlier.
    IXMLPROJECT_POSTFBXXS marks = copy->POSTFBXXS();
    marks->Clear();
    IXMLPROJECT_POSTFBXXS_POSTFBXX mark = marks->Add();
    mark->setBID(lotId);
    mark->setWJLB(partCode);
    out.project = copy;
    return out;
}

// ---- posted bid data

IXMLPOST entryForConfirm(const IXMLCONTENT& content, const QString& mbtg, const QString& lotId)
{
    // Scans from the end, so the last matching entry survives. With MBTG "1", lot B and entries A,
    // B, empty, B, the final B is kept, the empty one and the earlier B are deleted, and A stays
    // because it belongs to another lot.
    IXMLPOSTDATA posts = content->POSTDATA();
    IXMLPOST kept;
    const bool perLot = mbtg == QLatin1String("1");
    for (int i = posts->Count() - 1; i >= 0; --i) {
        IXMLPOST post = posts->Item(i);
        const QString bbh = childText(post, "BBH");
        bool drop = false;
        if (perLot) {
            if (bbh.isEmpty())
                drop = true;
            else if (bbh == lotId)
                drop = static_cast<bool>(kept);
        } else {
            // Outside per-lot mode any entry that names a lot goes, and of those with an empty BBH
            // only the last remains.
            drop = !bbh.isEmpty() || static_cast<bool>(kept);
        }
        if (drop) {
            posts->Delete(i);
        } else if (!kept && (perLot ? bbh == lotId : bbh.isEmpty())) {
            kept = post;
        }
    }
    if (!kept) {
        kept = posts->Add();
        kept->setID(childText(content, "ID"));
        kept->setBBH(lotId);
    }
    // A reused entry loses its earlier answers here, so the caller has to write the page's
    // complete answers afterwards.
    kept->XXNRS()->Clear();
    return kept;
}

QString escapeAnswer(const QString& plain) { return xmlbind::escapeEntities(plain); }
QString unescapeAnswer(const QString& stored) { return xmlbind::unescapeEntities(stored); }

IXMLROW addRow(const IXMLROWDATA& rows, const std::vector<CellValue>& cells, bool form)
{
    // Tested before the row is added, so a blank table line leaves no empty ROW behind.
    // alwaysWritten does not count as a value: a line with nothing but an empty rate column still
    // gives nullptr.
    const bool anyValue = std::any_of(cells.begin(), cells.end(), [](const CellValue& c) { return !c.value.isEmpty(); });
    if (!form && !anyValue)
        return nullptr;
    IXMLROW row = rows->Add();
    for (const CellValue& c : cells) {
        // Empty cells are left out, so a reader has to find a cell by its column ID and not by its
        // position in the row.
        if (c.value.isEmpty() && !c.alwaysWritten)
            continue;
        IXMLCELL cell = row->Add();
        cell->setID(c.columnId);
        cell->setSJLX(c.sjlx);
        cell->setZDZ(c.escape ? escapeAnswer(c.value) : c.value);
    }
    return row;
}

void writeAgents(const IXMLXXNR& item, const std::vector<AgentSupply>& agents)
{
    for (const AgentSupply& a : agents) {
        // An agent without products gets no DLSXX. Entries are only appended, so agents already in
        // the item stay.
        if (a.products.empty())
            continue;
        IXMLDLSXX agent = item->DLSMD()->Add();
        agent->setID(a.agentId);
        IXMLGHXXS supplies = agent->GHXXS();
        for (const auto& [product, brand] : a.products) {
            // Product and brand are added in the same step, so entry k of PMXH pairs with entry k
            // of PPXH. Adding or skipping one alone would shift all later pairs.
            supplies->PMXH()->Add(product);
            supplies->PPXH()->Add(brand);
        }
    }
}

QString amountCellValue(double amount) { return xmlbind::formatNumber(amount); }

QString brandRateMeanValue(const QStringList& rates)
{
    // Also keeps the division below from dividing by zero.
    if (rates.isEmpty())
        return QStringLiteral("0");
    double sum = 0;
    for (const QString& r : rates) {
        double v = 0;
        if (xmlbind::parseNumber(r, &v))
            sum += v;
    }
    // Divides by the number of all rates, so one that is no number pulls the mean down: "1", "x",
    // "2.5" gives 3.5 / 3, written as 1.17. A mean of 0.125 becomes 12.5, then 12, then 0.12.
    const double mean = sum / rates.size();
    // nearbyint rounds halves to even in the default rounding mode.
    const double rounded = std::nearbyint(mean * 100.0) / 100.0;
    // Turns a negative zero into a plain one: a mean of -0.001 rounds to -0.0, which compares
    // equal to 0.
    return xmlbind::formatNumber(rounded == 0 ? 0.0 : rounded);
}

QString multiCurrencyValue(const std::vector<std::pair<QString, QString>>& amountAndCurrency)
{
    // The pairs ("100", "USD") and ("80", "EUR") give "100(USD);80(EUR)"; an empty list gives "".
    // The texts are joined as they come, without escaping.
    QStringList pieces;
    for (const auto& [amount, currency] : amountAndCurrency)
        pieces << amount + QLatin1Char('(') + currency + QLatin1Char(')');
    return pieces.join(QLatin1Char(';'));
}

static std::optional<QString> firstText(const xmlbind::IXMLNode& node, const char* xpath, const xmlbind::XPathVars& vars)
{
    pugi::xml_node e = xmlbind::selectElement(node->dom(), xpath, vars);
    // Keeps a missing element (nullopt) apart from one that exists but is empty ("").
    if (!e)
        return std::nullopt;
    return QString::fromUtf8(e.text().get());
}

std::optional<QString> lotTableCellValue(const xmlbind::IXMLNode& node, const QString& lotId, const QString& columnId)
{
    // The IDs are passed as XPath variables and not pasted into the expression, so a quote inside
    // one cannot break it.
    return firstText(node, ".//POST[BBH=$lot]/XXNRS/XXNR[NRLB='2']/ROWDATA/ROW/CELL[ID=$col]/ZDZ",
                     {{QStringLiteral("lot"), lotId}, {QStringLiteral("col"), columnId}});
}

std::optional<QString> rowCellValue(const xmlbind::IXMLNode& row, const QString& columnId)
{
    return firstText(row, ".//CELL[ID=$col]/ZDZ", {{QStringLiteral("col"), columnId}});
}

bool hasAnswerItems(const xmlbind::IXMLNode& node, const QString& lotId)
{
    // Tests only that an answer item with an NRLB element exists, not that it holds a value. An
    // item left blank therefore counts here, though holdsAnswer would not count it.
    if (lotId.isEmpty())
        return static_cast<bool>(xmlbind::selectElement(node->dom(), ".//POST/XXNRS/XXNR/NRLB"));
    return static_cast<bool>(xmlbind::selectElement(node->dom(), ".//POST[BBH=$lot]/XXNRS/XXNR/NRLB",
                                                    {{QStringLiteral("lot"), lotId}}));
}

} // namespace model::BIDDATA
