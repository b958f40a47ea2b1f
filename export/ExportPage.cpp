/*
 * Builds the export page's markup from the project and the manifest, and carries out the clicks on
 * its buttons. BuildExportPage finds which parts the bid has, draws a box for each and enables the
 * export button once they are ready; buildScript turns the result into a script for the page. The
 * buttons carry the lot and part as attributes, which wjdc_HtPanelElementClick reads back to pick
 * an action. After a seal, RefreshExportPageState updates the manifest and patches the shown page
 * instead of building it anew. Both directions rely on the element ids from partIds and on the
 * kinds 55, 56 and 57.
 */
#include "export/ExportPage.h"

#include "common/velCommon.h"
#include "model/BIDDATARules.h"
#include "model/NodeWalk.h"
#include "platform/Prompter.h"

#include <QFileInfo>

namespace exportpack {

namespace {

using model::BIDDATA::readable;
using model::BIDDATA::TXMLDIRECTORY;
using model::BIDDATA::TXMLPACKAGE;

const QString kCrLf = QStringLiteral("\r\n");

// A null prompter falls back to the shared instance, so callers may leave it unset.
platform::Prompter& prompterOf(platform::Prompter* p)
{
    return p ? *p : platform::Prompter::instance();
}

QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

int toIntOr0(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// The index is the kind less 55, which is also the part number the boxes use: 0 for 55, 1 for 56,
// 2 for 57.
struct PartState {
    bool exists[3] = {false, false, false};   // 55, 56, 57
    bool sealed[3] = {false, false, false};
};

PartState readPartState(const model::Annex::IXMLANNEX& fileList)
{
    PartState s;
    for (int i = 0; fileList && i < fileList->Count(); ++i) {
        const auto e = fileList->Item(i);
        const int k = kindOf(e);
        if (k < 55 || k > 57)
            continue;
        s.exists[k - 55] = true;
        // XDLJ "2" is the mark RefreshExportPageState sets after a seal; with several entries of
        // one kind, one sealed entry is enough.
        if (entryAttr(e, "XDLJ") == QLatin1String("2"))
            s.sealed[k - 55] = true;
    }
    return s;
}

// A node counts when its directory has a first content with an ID and is
// not of kind 26.
bool countingDirectory(const xmlbind::IXMLNode& dir)
{
    if (!dir)
        return false;
    const auto contents = dir->findChild(QStringLiteral("CONTENTS"));
    if (!contents)
        return false;
    const auto items = contents->childElements();
    if (items.empty())
        return false;
    if (xmlbind::childText(items.front(), "ID").isEmpty())
        return false;
    return readable<TXMLDIRECTORY>(dir).findMLLB() != QLatin1String("26");
}

struct ButtonAttrs {
    QString BID, BGS, FBKB, BJBZ;
};

// The six attributes written here are the ones parseExportClick insists on, so dropping one makes
// the button dead. Only the values in ButtonAttrs are escaped; classes, id and caption go in as
// they are and must be plain literals.
QString button(const char* name, const QString& id, const QString& classes, const ButtonAttrs& a, bool disabled,
               const QString& caption, bool icon)
{
    // The values are filled in by one arg call, so a "%1" inside a lot's ID is not taken for a
    // placeholder.
    QString html = QStringLiteral("<button class=\"%1\" name=\"%2\" id=\"%3\" BID=\"%4\" BGS=\"%5\" FBKB=\"%6\" "
                                  "BJBZ=\"%7\" data-act=\"wjdc\"")
                       .arg(classes, QString::fromLatin1(name), id, esc(a.BID), esc(a.BGS), esc(a.FBKB),
                            esc(a.BJBZ));
    if (disabled)
        html += QStringLiteral(" disabled=\"disabled\"");
    html += QLatin1Char('>');
    if (icon)
        html += QStringLiteral("<i class=\"fa fa-save\"></i>");
    html += caption + QStringLiteral("</button>");
    return html;
}

} // namespace

// The wording depends on whether the bidder has chosen lots: with none chosen he is asked to
// choose, with several he is asked to keep one or to use the menu export. The number shown is the
// caller's count.
QString severalLotsNote(const model::BIDDATA::IXMLPROJECT& project, size_t lots)
{
    bool chosen = false;
    for (const auto& lot : model::BIDDATA::lots(project))
        chosen = chosen || model::BIDDATA::isLotChosen(lot);
    if (!chosen)
        return QStringLiteral("本招标文件有%1个标段，请先在“选择分包”中选择投标的标段。").arg(lots);
    return QStringLiteral("您选择了%1个标段，本页一次导出一个标段的投标文件：请在“选择分包”中只选择一个标段，"
                          "或用菜单“操作”中的“导出文件”导出所选的全部标段。")
        .arg(lots);
}

// These ids tie the built page to later scripts: PartBoxes::box writes the holders, and
// RefreshExportPageState looks them up again with the same staged and part values. Part 0 takes
// the default set, and without stages so does part 1.
PartIds partIds(bool staged, int part)
{
    if (staged) {
        switch (part) {
        case 1: return {"fbkb_bj", "dimg_fbkb_sc_bj", "img_fbkb_sc_bj", "dimg_fbkb_qz_bj", "img_fbkb_qz_bj"};
        case 2: return {"fbkb_ab", "dimg_fbkb_sc_ab", "img_fbkb_sc_ab", "dimg_fbkb_qz_ab", "img_fbkb_qz_ab"};
        default: return {"fbkb_fbj", "dimg_fbkb_sc_fbj", "img_fbkb_sc_fbj", "dimg_fbkb_qz_fbj", "img_fbkb_qz_fbj"};
        }
    }
    if (part == 2)
        return {"axmdc_ab", "dimg_axmdb_ab_sc", "img_axmdb_ab_sc", "dimg_axmdb_ab_qz", "img_axmdb_ab_qz"};
    return {"axmdc", "dimg_axmdb_sc", "img_axmdb_sc", "dimg_axmdb_qz", "img_axmdb_qz"};
}

// BJBZ "2" decides first, so the anonymous part is 57 with or without stages. BJBZ "1" gives 56
// only together with FBKB "1"; every other pair is 55.
int partKind(const QString& fbkb, const QString& bjbz)
{
    if (bjbz == QLatin1String("2"))
        return 57;
    if (fbkb == QLatin1String("1") && bjbz == QLatin1String("1"))
        return 56;
    return 55;
}

// A plain text search that accepts either quote style but no spaces around the equals sign. Both
// containers are needed, because buildScript changes nothing when one is absent.
bool templateHasTargets(const QString& html)
{
    auto has = [&](const char* id) {
        return html.contains(QStringLiteral("id=\"%1\"").arg(QLatin1String(id)))
               || html.contains(QStringLiteral("id='%1'").arg(QLatin1String(id)));
    };
    return has("veljk_daochu") && has("veljk_dcan");
}

// Up to 32 ANSI bytes the name stays whole, for example 16 two-byte characters. A longer one is
// first cut to 32 characters, which loses nothing the 30-byte limit could keep, as a character
// takes at least one byte.
QString shortLotName(const QString& name)
{
    if (velCommon::ansiByteCount(name) <= 32)
        return name;
    return velCommon::TruncateAnsiBytes(name.left(32), 30, QStringLiteral("..."));
}

namespace {

// Part files made before the content last changed go, with the page's
// scoring links; otherwise what the manifest holds of them.
PartState refreshPartState(ExportBid& bid)
{
    // WJSCBZ "10" means the part files are out of date. It is set to "20" below, so the next build
    // keeps the files made in the meantime instead of removing them again.
    const auto& project = bid.project;
    if (project->findWJSCBZ() != QLatin1String("10"))
        return readPartState(bid.fileList);
    removeEntries(bid.fileList, [](int k) { return k >= 55 && k <= 57; });
    project->childNode(QStringLiteral("WJSCBZ"))->setText(QStringLiteral("20"));
    if (auto gl = project->findChild(QStringLiteral("glpszls")))
        for (const auto& child : gl->childElements())
            gl->removeChild(child);
    // Only the clearing path marks the bid changed; merely reading the state does not.
    bid.setChanged();
    // All entries of the three kinds have just gone, so the empty state is right without another
    // reading.
    return {};
}

// The markup of one part's box on the export page.
struct PartBoxes {
    bool staged;
    const PartState& state;
    // Held by reference because the const box() writes the part number into it; the buttons of
    // each box thus carry their own BJBZ.
    ButtonAttrs& attrs;
    QString bbh, bmc;
    bool sealing;
    bool itemsFile;

    QString box(int part, const QString& heading) const;
};

QString PartBoxes::box(int part, const QString& heading) const
{
    QString html;
    const PartIds ids = partIds(staged, part);
    attrs.BJBZ = QString::number(part);
    // The first index that is not 0 or 1 falls to 2, so the part number never reaches past the
    // arrays.
    const bool exists = state.exists[part == 0 ? 0 : part == 1 ? 1 : 2];
    const bool sealed = state.sealed[part == 0 ? 0 : part == 1 ? 1 : 2];
    const QString suffix = QString::fromLatin1(ids.suffix);
    // The id gets the part's suffix and so differs between boxes, while the name stays the same,
    // since the click handler chooses its action by name.
    const auto line = [&](const char* name, const char* caption, bool disabled) {
        html += QStringLiteral("        ")
                + button(name, QString::fromLatin1(name) + QLatin1Char('_') + suffix, QStringLiteral("btn btn-white"),
                         attrs, disabled, QString::fromUtf8(caption), true)
                + kCrLf;
    };
    if (!heading.isEmpty())
        html += QStringLiteral("  <div class=\"head-title\">") + heading + QStringLiteral("</div>") + kCrLf;
    html += QStringLiteral("  <div class=\"text-container\">") + kCrLf;
    if (!bbh.isEmpty())
        html += QStringLiteral("    <div class=\"head-number\">标段编号：") + esc(bbh) + QStringLiteral("</div>") + kCrLf;
    html += QStringLiteral("    <div class=\"head-number\">标段名称：") + esc(bmc) + QStringLiteral("</div>") + kCrLf;
    html += QStringLiteral("    <div class=\"filetype\">") + kCrLf;
    html += QStringLiteral("      <div class=\"left\">") + kCrLf;
    html += QStringLiteral("        <div class=\"state\" id=\"%1\">").arg(QLatin1String(ids.scHolder));
    // The holder is written even without a picture, so that a later script has a place to put one.
    if (exists)
        html += QStringLiteral("<img id=\"%1\" src=\"%2\">").arg(QLatin1String(ids.scPicture), QLatin1String(kBuildPicture));
    html += QStringLiteral("</div>") + kCrLf;
    html += QStringLiteral("        <div class=\"state\" id=\"%1\">").arg(QLatin1String(ids.qzHolder));
    if (sealed)
        html += QStringLiteral("<img id=\"%1\" src=\"%2\">").arg(QLatin1String(ids.qzPicture), QLatin1String(kStampPicture));
    html += QStringLiteral("</div>") + kCrLf;
    html += QStringLiteral("      </div>") + kCrLf;
    html += QStringLiteral("      <div class=\"right\">") + kCrLf;
    line("btn_shengcheng", "生成PDF文件", false);
    // The anonymous part gets no seal button. The readiness rules in BuildExportPage and
    // RefreshExportPageState match this by asking only that its file is listed.
    if (part != 2 && sealing)
        line("btn_qianzhang", "签章", !exists);
    line("btn_chakan", "查看", !exists);
    if (itemsFile)
        line("btn_psxdw", "评分自查表", !exists);
    html += QStringLiteral("      </div>") + kCrLf;
    html += QStringLiteral("    </div>") + kCrLf;
    html += QStringLiteral("  </div>") + kCrLf;
    return html;
}

} // namespace

// One pass over the tree sorts each counting directory into a part. SFAB "1" is tested first, so
// an anonymous directory under a price heading counts as anonymous, not as price.
PartsFound findParts(const std::vector<ContentTreeNode>& tree, bool staged)
{
    PartsFound found;
    for (const ContentTreeNode& node : tree) {
        if (!countingDirectory(node.directory))
            continue;
        if (readable<TXMLDIRECTORY>(node.directory).findSFAB() == QLatin1String("1")) {
            found.anonymous = true;
        } else if (staged) {
            // With stages the top directory decides: MLLB "2" makes it price, another value
            // non-price. A node without a top directory adds to neither.
            if (node.topDirectory) {
                if (readable<TXMLDIRECTORY>(node.topDirectory).findMLLB() == QLatin1String("2"))
                    found.price = true;
                else
                    found.nonPrice = true;
            }
        } else {
            found.nonPrice = true;
        }
        // Stops once nothing more can be learnt; without stages price is never set, so it must not
        // be waited for.
        if (found.anonymous && found.nonPrice && (found.price || !staged))
            break;
    }
    return found;
}

// Without the target containers it returns before touching anything, so the project and the
// manifest stay as they were. Otherwise it may remove outdated part entries through
// refreshPartState, so a build is not a pure reading of the bid.
ExportPageBuild BuildExportPage(ExportPageContext& context, bool hasTargets)
{
    ExportPageBuild out;
    if (!hasTargets)
        return out;
    ExportBid& bid = *context.bid;
    const auto& project = bid.project;
    // The page exports one lot: the one chosen, or the tender's only one.
    const auto lots = model::BIDDATA::bidLots(project);
    out.built = true;   // both areas are emptied at least
    // Article and button stay empty while built is true, so the script clears what the page showed
    // before.
    if (lots.empty()) {
        prompterOf(context.prompter).message(QStringLiteral("没有标段信息不能导出投标文件"), QStringLiteral("提示"));
        return out;
    }
    if (lots.size() > 1) {
        // Only the note is shown and no export button. This returns before refreshPartState, so
        // outdated part files are not removed yet.
        out.article = QStringLiteral("<div class=\"tips\" id=\"veljk_bdts\">") + severalLotsNote(project, lots.size())
                      + QStringLiteral("</div>") + kCrLf;
        return out;
    }
    const PartState state = refreshPartState(bid);
    const QString fbkbText = project->findFBKB();
    const bool staged = fbkbText == QLatin1String("1");
    const PartsFound found = findParts(context.tree, staged);
    out.parts = found;
    // The three flags outlive the build: RefreshExportPageState reads them to know which parts
    // must be finished before the export button opens. They are only raised here, so a flag that
    // is already true stays true.
    if (found.nonPrice && bid.hasNonPricePart)
        *bid.hasNonPricePart = true;
    if (found.price && bid.hasPricePart)
        *bid.hasPricePart = true;
    if (found.anonymous && bid.hasAnonymousPart)
        *bid.hasAnonymousPart = true;

    const TXMLPACKAGE& lot = readable<TXMLPACKAGE>(lots.front());
    // BGS must be "1", because the click handler and the refresh ignore other values. FBKB is
    // written as a number, so an empty text becomes "0".
    ButtonAttrs attrs{lot.findID(), QStringLiteral("1"), QString::number(toIntOr0(fbkbText)),
                      QStringLiteral("0")};
    const bool sealing = project->findSFQZ() == QLatin1String("1") || project->findHASKEY() == QLatin1String("2");
    // The self-check button needs a file that exists and a name workPath accepts; a stored name
    // that leads out of the work folder gives an empty path and hides the button.
    const bool itemsFile = !bid.scoringItemsFile.isEmpty()
                           && QFileInfo::exists(bid.workDir + QLatin1Char('/') + bid.scoringItemsFile)
                           && !workPath(bid, bid.scoringItemsFile).isEmpty();
    const PartBoxes boxes{staged, state, attrs, lot.findBBH(), shortLotName(lot.findBMC()), sealing, itemsFile};
    QString html = QStringLiteral("<div class=\"article\">") + kCrLf;
    if (staged) {
        if (found.nonPrice)
            html += boxes.box(0, QStringLiteral("投标文件(非报价部分)"));
        if (found.price)
            html += boxes.box(1, QStringLiteral("投标文件(报价部分)"));
        if (found.anonymous)
            html += boxes.box(2, QStringLiteral("投标文件(暗标部分)"));
    } else {
        if (found.nonPrice)
            html += boxes.box(0, found.anonymous ? QStringLiteral("非暗标部分：") : QString());
        if (found.anonymous)
            html += boxes.box(2, QStringLiteral("暗标部分"));
    }
    html += QStringLiteral("</div>") + kCrLf;
    out.article = html;

    auto ready = [&](bool partFound, int i, bool needsSeal) {
        // A part the bid does not have holds nothing up. With sealing on, a sealed non-price part
        // and a listed anonymous part are enough; in a staged bid an unsealed price part still
        // keeps the button disabled.
        if (!partFound)
            return true;
        return needsSeal ? state.sealed[i] : state.exists[i];
    };
    out.exportReady = ready(found.nonPrice, 0, sealing) && ready(found.price, 1, sealing)
                      && ready(found.anonymous, 2, false);
    // BJBZ holds the number of the last box drawn here, which does no harm: the export action
    // takes no part, yet the attribute must be present for the click to parse.
    out.button = button("btn_daochu", QStringLiteral("btn_daochu"), QStringLiteral("btn btn-info"), attrs,
                        !out.exportReady, QStringLiteral("加密并导出文件"), false);
    return out;
}

QString jsString(const QString& text)
{
    QString s;
    s.reserve(text.size() + 2);
    s += QLatin1Char('"');
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            s += QLatin1Char('\\') + QString(c);
        else if (u < 0x20 || u == 0x2028 || u == 0x2029 || c == QLatin1Char('<') || c == QLatin1Char('>'))
            s += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        else
            s += c;
    }
    s += QLatin1Char('"');
    return s;
}

// The script yields false when a container is absent and true once both areas are replaced. Both
// texts go in through one arg call, so a percent sign in the article cannot swallow the button.
QString buildScript(const ExportPageBuild& build)
{
    return QStringLiteral("(function(){var a=document.getElementById(\"veljk_daochu\"),"
                          "b=document.getElementById(\"veljk_dcan\");if(!a||!b)return false;"
                          "a.innerHTML=%1;b.innerHTML=%2;return true;})()")
        .arg(jsString(build.article), jsString(build.button));
}

// Like the other small scripts, it does nothing when the element is not in the page.
QString scriptRemoveAttribute(const QString& id, const QString& attribute)
{
    return QStringLiteral("(function(){var e=document.getElementById(%1);if(e&&e.hasAttribute(%2))"
                          "e.removeAttribute(%2);})()")
        .arg(jsString(id), jsString(attribute));
}

QString scriptSetAttribute(const QString& id, const QString& attribute, const QString& value)
{
    return QStringLiteral("(function(){var e=document.getElementById(%1);if(e)e.setAttribute(%2,%3);})()")
        .arg(jsString(id), jsString(attribute), jsString(value));
}

QString scriptSetInner(const QString& id, const QString& html)
{
    return QStringLiteral("(function(){var e=document.getElementById(%1);if(e)e.innerHTML=%2;})()")
        .arg(jsString(id), jsString(html));
}

// Does nothing when the picture is already there, so sealing a part twice shows one picture. The
// holder's whole content is replaced. pictureId and src enter the markup unescaped and are meant
// to be the fixed names from this code.
QString scriptShowPicture(const QString& holderId, const QString& pictureId, const QString& src)
{
    const QString img = QStringLiteral("<img id=\"%1\" src=\"%2\">").arg(pictureId, src) + kCrLf;
    return QStringLiteral("(function(){if(document.getElementById(%1))return;var h=document.getElementById(%2);"
                          "if(h)h.innerHTML=%3;})()")
        .arg(jsString(pictureId), jsString(holderId), jsString(img));
}

std::optional<ExportClick> parseExportClick(const QVariantMap& attributes)
{
    QVariantMap lower;
    // HTML gives attribute names in lower case although the buttons are written with BID and BGS,
    // so the keys are compared in lower case.
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        lower.insert(it.key().toLower(), it.value());
    // All six must be present, but an empty value passes; a click on an element without them
    // yields nothing and is ignored.
    for (const char* key : {"name", "id", "bgs", "bid", "fbkb", "bjbz"})
        if (!lower.contains(QString::fromLatin1(key)))
            return std::nullopt;
    auto v = [&](const char* key) { return lower.value(QString::fromLatin1(key)).toString(); };
    return ExportClick{v("name"), v("id"), v("bgs"), v("bid"), v("fbkb"), v("bjbz")};
}

// Runs one click from start to end under the bid's lock. A click that arrives while the lock is
// held is dropped, so two actions cannot change the manifest at once. Callbacks that are not set
// are skipped.
void wjdc_HtPanelElementClick(ExportBid& bid, const QVariantMap& attributes, ExportPageActions& actions,
                              const PageScript& page, platform::Prompter* prompter)
{
    const auto click = parseExportClick(attributes);
    if (!click || bid.isLocked())
        return;
    bid.setLocked(true);
    if (actions.enableWindow)
        actions.enableWindow(false);
    // Undoes the lock and the disabled window on every way out, the early return for a wrong BGS
    // and an exception from an action included. It must be created after both were set.
    struct Restore {
        ExportBid& bid;
        ExportPageActions& actions;
        ~Restore()
        {
            bid.setLocked(false);
            if (actions.enableWindow)
                actions.enableWindow(true);
        }
    } restore{bid, actions};

    if (toIntOr0(click->BGS) != 1)
        return;
    const int kind = partKind(click->FBKB, click->BJBZ);
    QString partFile;
    for (int i = 0; bid.fileList && i < bid.fileList->Count(); ++i) {
        const auto e = bid.fileList->Item(i);
        if (kindOf(e) == kind) {
            // The first entry of the kind decides. An unusable stored name leaves the path empty,
            // which then counts as a missing file.
            partFile = workPath(bid, entryAttr(e, "WJM"));
            break;
        }
    }
    const bool exists = !partFile.isEmpty() && QFileInfo(partFile).isFile();
    const QString& name = click->name;
    if (name == QLatin1String("btn_shengcheng")) {
        if (actions.createPart)
            actions.createPart(click->BID, click->FBKB, click->BJBZ, click->BGS);
    } else if (name == QLatin1String("btn_chakan")) {
        // A vanished file is passed over silently here and for the seal; only the scoring links
        // tell the bidder to generate it again.
        if (exists && actions.viewPart)
            actions.viewPart(partFile);
    } else if (name == QLatin1String("btn_qianzhang")) {
        // A result of 0 means sealed; with another value the entry keeps its mark and the page
        // stays as it is.
        if (exists && actions.sealPart && actions.sealPart(partFile) == 0)
            RefreshExportPageState(bid, click->BID, click->FBKB, click->BJBZ, click->BGS, page);
    } else if (name == QLatin1String("btn_psxdw")) {
        if (exists) {
            if (actions.scoringLinks)
                actions.scoringLinks(partFile, click->BID, click->FBKB, click->BJBZ);
        } else {
            prompterOf(prompter).message(QStringLiteral("文件不存在请重新生成投标文件！"), QStringLiteral("提示"));
        }
    } else if (name == QLatin1String("btn_daochu")) {
        // The run takes the lock itself; the window stays disabled.
        bid.setLocked(false);
        if (actions.exportBid)
            actions.exportBid();
    }
}

// Called after a successful seal with the clicked button's attributes. It marks the part's entries
// as sealed, then opens the export button if that was the last part missing, and shows the stamp
// picture.
void RefreshExportPageState(ExportBid& bid, const QString& BID, const QString& FBKB, const QString& BJBZ,
                            const QString& BGS, const PageScript& page)
{
    Q_UNUSED(BID);
    if (BGS != QLatin1String("1"))
        return;
    const bool staged = FBKB == QLatin1String("1");
    const int sealedKind = BJBZ == QLatin1String("1") ? 56 : BJBZ == QLatin1String("2") ? 57 : 55;
    bool sealed55 = false, sealed56 = false, has57 = false;
    for (int i = bid.fileList ? bid.fileList->Count() - 1 : -1; i >= 0; --i) {
        const auto e = bid.fileList->Item(i);
        const int k = kindOf(e);
        // Kind 56 takes part only in a staged bid, so a left-over price entry is neither marked
        // nor counted otherwise.
        if (!(k == 55 || k == 57 || (staged && k == 56)))
            continue;
        // The mark is set before it is read below, so the part just sealed already counts in this
        // pass.
        if (k == sealedKind)
            e->setXDLJ(QStringLiteral("2"));
        if (k == 55 && entryAttr(e, "XDLJ") == QLatin1String("2"))
            sealed55 = true;
        if (k == 56 && entryAttr(e, "XDLJ") == QLatin1String("2"))
            sealed56 = true;
        if (k == 57)
            has57 = true;
    }
    // Without a page the manifest is still updated, and the next build draws the right state from
    // it.
    if (!page)
        return;
    // Each part must be finished or not belong to the bid. If the bid has a non-price and an
    // anonymous part, a sealed 55 and a listed 57 enable the button; without the 57 it stays
    // disabled.
    if ((sealed55 || !ExportBid::flag(bid.hasNonPricePart)) && (sealed56 || !ExportBid::flag(bid.hasPricePart))
        && (has57 || !ExportBid::flag(bid.hasAnonymousPart)))
        page(scriptRemoveAttribute(QStringLiteral("btn_daochu"), QStringLiteral("disabled")));
    const int part = BJBZ == QLatin1String("1") ? 1 : BJBZ == QLatin1String("2") ? 2 : 0;
    const PartIds ids = partIds(staged, part);
    page(scriptShowPicture(QString::fromLatin1(ids.qzHolder), QString::fromLatin1(ids.qzPicture),
                           QString::fromLatin1(kStampPicture)));
}

} // namespace exportpack
