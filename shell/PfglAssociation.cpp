/*
 * Links the items of a scoring standard to pages of the bid's PDFs. pfgl_LoadPfbzFile has to come
 * first, then pfgl_Display, which builds the rows and puts the saved links back on them; addPage
 * and removePage edit the rows, and save writes them to glpszls. Each row and each page carries
 * its link as JSON text in its hint, and that text is what matching and saving read. The flag
 * linksPlaced keeps save from clearing the bid's links before they have reached the rows.
 */
#include "shell/PfglAssociation.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <exception>
#include <optional>

namespace pfgl {

namespace {

// Text that does not parse gives a null document, which is no object either, so damaged hints and
// hints of another JSON kind both end as nullopt.
std::optional<QJsonObject> hintObject(const QString& hint)
{
    const QJsonDocument doc = QJsonDocument::fromJson(hint.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

QString compact(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The first package with the ID wins. Without a match the returned text itself says so and becomes
// the group's package name.
QString packageName(const model::BIDDATA::IXMLPROJECT& project, const QString& fbxh)
{
    const auto packages = project->PACKAGES();
    for (int i = 0; i < packages->Count(); ++i)
        if (packages->Item(i)->ID() == fbxh)
            return packages->Item(i)->BMC();
    return QStringLiteral("没有找到对应的包名称");
}

} // namespace

int TPfglAssociation::pfgl_LoadPfbzFile(const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        return -1;
    try {
        // A throw leaves before the assignment, which is why an earlier standard survives a failed
        // load.
        Fsxmpfbz = model::xmpfbz::Loadxmpfbzs(fileName);
        return 0;
    } catch (const std::exception&) {
        // A damaged standard is treated as a missing one.
        return -1;
    }
}

void TPfglAssociation::buildGroups(const model::BIDDATA::IXMLPROJECT& project)
{
    groups.clear();
    rows.clear();
    // The lists are emptied before this test, so without a standard no rows of an earlier display
    // remain.
    if (!Fsxmpfbz)
        return;
    const QString psdxid = project->GYSBH();
    for (int s = 0; s < Fsxmpfbz->Count(); ++s) {
        const auto standard = Fsxmpfbz->Item(s);
        struct Lot {
            bool has;
            QString bid, name;
        };
        QList<Lot> lots;
        const auto fbs = standard->pfbzfbs();
        // A standard without lots still needs one pass to show its items, so one lot with an empty
        // bid takes that place. No lots gives one group; three lots give three, each with its own
        // rows for all the items.
        if (fbs->Count() == 0)
            lots << Lot{false, QString(), QString()};
        for (int f = 0; f < fbs->Count(); ++f)
            lots << Lot{true, fbs->Item(f)->bid(), packageName(project, fbs->Item(f)->fbxh())};
        for (const Lot& lot : lots) {
            TPfglGroup group;
            group.hasLot = lot.has;
            group.packageName = lot.name;
            const auto psbzs = standard->psbzs();
            for (int b = 0; b < psbzs->Count(); ++b) {
                const auto psbz = psbzs->Item(b);
                TPfglSubGroup sub;
                sub.psbzmc = psbz->psbzmc();
                const auto psxs = psbz->psxs();
                for (int r = 0; r < psxs->Count(); ++r) {
                    const auto item = psxs->Item(r);
                    TPfglRow row;
                    row.psx = item->psx();
                    // r starts again at 0 in each sub-group, so the first row is even and the
                    // second is odd.
                    row.odd = r % 2 == 1;
                    // These four values identify an item within a lot, and pfgl_InitYglpsx
                    // compares exactly them with the saved links. Note that fdbs is filled from
                    // the item's pslb.
                    QJsonObject link;
                    link.insert(QStringLiteral("psxid"), item->id());
                    link.insert(QStringLiteral("bid"), lot.bid);
                    link.insert(QStringLiteral("fdbs"), item->pslb());
                    link.insert(QStringLiteral("psdxid"), psdxid);
                    row.hint = compact(link);
                    // The size before the append is the index the row is about to get; with the
                    // two lines swapped it would point one too far.
                    sub.rows << int(rows.size());
                    rows << row;
                }
                group.subGroups << sub;
            }
            groups << group;
        }
        // lots has at least one entry, so the last group is one of this standard.
        if (!groups.isEmpty())
            groups.last().closesStandard = true;
    }
}

QString TPfglAssociation::pfgl_Display(const model::BIDDATA::IXMLPROJECT& project, const QString& workDir)
{
    const QString kind = project->DBDCLX();
    if (kind != QLatin1String("1") && !kind.isEmpty())
        return {};
    // The rows are about to be rebuilt without their links. Both message returns below leave the
    // flag false, so a save after them does not touch glpszls.
    linksPlaced = false;
    buildGroups(project);
    if (gPfglPdfList.isEmpty())
        return QStringLiteral("没有投标PDF文件，不能进行评分关联");
    tabs.clear();
    for (qsizetype i = 0; i < gPfglPdfList.size(); ++i) {
        const QString file = workDir + QLatin1Char('/') + gPfglPdfList.at(i);
        if (!QFileInfo::exists(file))
            return QStringLiteral("投标PDF文件丢失，不能进行评分关联");
        tabs << TPfglTab{QStringLiteral("投标文件_") + QString::number(i + 1), gPfglPdfList.at(i), file};
    }
    pfgl_InitYglpsx(project);
    return {};
}

void TPfglAssociation::pfgl_InitYglpsx(const model::BIDDATA::IXMLPROJECT& project)
{
    QList<TlsGlpszl> saved;
    const auto list = project->glpszls();
    for (int i = 0; i < list->Count(); ++i) {
        const auto g = list->Item(i);
        saved << TlsGlpszl{QString(), g->psxid(), g->bid(), g->fdbs(), g->psdxid(), g->wjm(), g->ym()};
    }
    // Set even when the bid holds no links yet; otherwise its first ones could not be saved.
    linksPlaced = true;
    // Every saved link of an item goes back on its row: a save writes only
    // what is placed, so one left out would be lost.
    for (TPfglRow& row : rows) {
        if (saved.isEmpty())
            break;
        const std::optional<QJsonObject> link = hintObject(row.hint);
        if (!link)
            continue;
        auto text = [&](const char* name) { return link->value(QLatin1String(name)).toString(); };
        // i moves on only when nothing was removed, because removeAt brings the next link to the
        // same index.
        for (qsizetype i = 0; i < saved.size();) {
            const TlsGlpszl& r = saved.at(i);
            if (r.Psxid == text("psxid") && r.Bid == text("bid") && r.Fdbs == text("fdbs")
                && r.Psdxid == text("psdxid")) {
                QJsonObject page = *link;
                page.insert(QStringLiteral("wjm"), r.Wjm);
                page.insert(QStringLiteral("ym"), r.Ym);
                row.pages << TPfglPageItem{QStringLiteral("#") + r.Ym, compact(page)};
                // r refers into saved, so this must follow its last use. Taking the link out also
                // keeps it from landing on a second row and being saved twice.
                saved.removeAt(i);
            } else {
                ++i;
            }
        }
    }
}

QString TPfglAssociation::addPage(int row, const QString& viewerHint, int pageIndex)
{
    if (row < 0 || row >= rows.size())
        return QStringLiteral("关联数据有问题，不能添加页码");
    std::optional<QJsonObject> link = hintObject(rows.at(row).hint);
    if (!link)
        return QStringLiteral("关联数据有问题，不能添加页码");
    const QString fileName = QFileInfo(viewerHint).fileName();
    if (fileName.isEmpty() || pageIndex < 0)
        return QStringLiteral("读取PDF文件页码信息出错，不能定位！");
    // The viewer counts from 0 and the link from 1: index 4 is stored as "5" and shown as "#5".
    const QString page = QString::number(pageIndex + 1);
    link->insert(QStringLiteral("wjm"), fileName);
    link->insert(QStringLiteral("ym"), page);
    rows[row].pages << TPfglPageItem{QStringLiteral("#") + page, compact(*link)};
    return {};
}

void TPfglAssociation::removePage(int row, int page)
{
    if (row >= 0 && row < rows.size() && page >= 0 && page < rows.at(row).pages.size())
        rows[row].pages.removeAt(page);
}

void TPfglAssociation::save(const model::BIDDATA::IXMLPROJECT& project) const
{
    if (!linksPlaced)
        return;
    const auto list = project->glpszls();
    // From here the rows are the only source: a page taken off by removePage is gone from the bid,
    // and the links are written in row order.
    list->Clear();
    for (const TPfglRow& row : rows)
        for (const TPfglPageItem& p : row.pages) {
            const std::optional<QJsonObject> link = hintObject(p.hint);
            if (!link)
                continue;
            const auto g = list->Add();
            g->setpsxid(link->value(QStringLiteral("psxid")).toString());
            g->setbid(link->value(QStringLiteral("bid")).toString());
            g->setfdbs(link->value(QStringLiteral("fdbs")).toString());
            g->setpsdxid(link->value(QStringLiteral("psdxid")).toString());
            g->setwjm(link->value(QStringLiteral("wjm")).toString());
            g->setym(link->value(QStringLiteral("ym")).toString());
        }
}

} // namespace pfgl
