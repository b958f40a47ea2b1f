/*
 * Keeps the choice of subpackages in the project document and measures how much of the bid is
 * filled in for that choice. The choice is held only as SFXY under each PACKAGE: elementClick and
 * setAll write it, while the page rows and both counters read it again on every call, so there is
 * no second copy to keep in step. buildPackagePage turns that state into rows and marks inside the
 * template's text. computeProgress divides one count by another, so the two counting functions
 * must keep the same units: one per lot in a directory with lots, one per content elsewhere.
 */
#include "shell/PackageSelect.h"

#include "shell/PageFill.h"

#include "model/NodeWalk.h"
#include "model/StoredPath.h"

#include <QFileInfo>
#include <QSet>

#include <optional>

namespace PackageSelect {

using xmlbind::ItemForm;

namespace {

// Reads never add elements: counting must leave the bid as it was.
QString text(const IXMLNode& node, const char* name)
{
    return xmlbind::childText(node, name);
}

using xmlbind::children;
using xmlbind::items;

// Spaces round the number and leading zeros are accepted, so " 01 " equals 1. Empty or non-numeric
// text equals nothing, not even 0, because ok stays false.
bool intIs(const QString& value, int want)
{
    bool ok = false;
    const int v = value.trimmed().toInt(&ok);
    return ok && v == want;
}


// Being a set, it holds two chosen packages with the same ID once.
QSet<QString> chosenIds(const IXMLNode& project)
{
    QSet<QString> ids;
    for (const IXMLNode& p : packages(project))
        if (isChosen(p))
            ids.insert(text(p, "ID"));
    return ids;
}

// The lots a directory is tied to. An empty list means it belongs to the bid as a whole, which
// both counters treat as a separate case.
QStringList sybds(const IXMLNode& directory)
{
    QStringList out;
    for (const IXMLNode& b : items(directory, "SYBDS", "BID"))
        out << b->text();
    return out;
}

// A content the bidder must fill: LX 1 and not a document of the tender.
bool isRequired(const IXMLNode& content)
{
    return intIs(text(content, "LX"), 1) && text(content, "NRLB") != QLatin1String("10");
}

// One XXNR of NRLB 20 whose path leads to an existing regular file is enough. The disk is asked on
// each call, so deleting the file lowers the progress at the next count.
bool hasAttachedFile(const IXMLNode& post, const QString& workDir)
{
    for (const IXMLNode& x : items(post, "XXNRS", "XXNR")) {
        if (text(x, "NRLB") != QLatin1String("20"))
            continue;
        const QString nrz = text(x, "NRZ");
        if (nrz.trimmed().isEmpty())
            continue;
        const QString file = xmlbind::resolveStoredPath(workDir, nrz);
        if (!file.isEmpty() && QFileInfo(file).isFile())
            return true;
    }
    return false;
}

// Shared by single clicks and select-all, so every change of SFXY made here leaves the same CZWCQK
// behind.
void markChoiceChanged(const IXMLNode& project)
{
    project->setString(ItemForm::TextChild, "CZWCQK", QStringLiteral("10"));
}

} // namespace

std::vector<IXMLNode> packages(const IXMLNode& project)
{
    return items(project, "PACKAGES", "PACKAGE");
}

bool isChosen(const IXMLNode& package)
{
    return intIs(text(package, "SFXY"), 1);
}

bool anyChosen(const IXMLNode& project)
{
    for (const IXMLNode& p : packages(project))
        if (isChosen(p))
            return true;
    return false;
}

QString packageRows(const IXMLNode& project, bool singlePackage, bool* allChosen)
{
    using PageFill::htmlEscape;
    using PageFill::line;
    const auto list = packages(project);
    QString rows;
    // Starts false for an empty list, so a tender without packages does not tick the box of all.
    bool every = !list.empty();
    for (const IXMLNode& p : list) {
        const bool chosen = isChosen(p);
        every = every && chosen;
        // data-act lets the page forward the click to the program.
        QString box = QStringLiteral("<input type=\"checkbox\" name=\"ckone\" BID=\"")
                      + htmlEscape(text(p, "ID")) + QStringLiteral("\" data-act=\"ckone\"");
        // The only box is drawn ticked and locked whatever SFXY holds; the flag for all chosen
        // still follows the document.
        if (singlePackage)
            box += QStringLiteral(" checked disabled");
        else
            box += QStringLiteral(" onclick=\"f_checkOne()\"") + (chosen ? QStringLiteral(" checked") : QString());
        box += QLatin1Char('>');
        rows += line(4, QStringLiteral("<tr>"));
        rows += line(6, QStringLiteral("<td>") + box + QStringLiteral("</td>"));
        rows += line(6, QStringLiteral("<td>") + htmlEscape(text(p, "BMC")) + QStringLiteral("</td>"));
        rows += line(6, QStringLiteral("<td>") + htmlEscape(text(p, "BMS")) + QStringLiteral("</td>"));
        rows += line(4, QStringLiteral("</tr>"));
    }
    if (allChosen)
        *allChosen = every;
    return rows;
}

bool buildPackagePage(QString& html, const IXMLNode& project, bool singlePackage)
{
    const QString id = QStringLiteral("veljk_bdlb");
    // Tested before the first edit, so a refusal cannot leave a half-changed page.
    if (!PageFill::hasElement(html, id))
        return false;
    bool every = false;
    const QString rows = packageRows(project, singlePackage, &every);
    PageFill::setInnerHtml(html, id, rows);
    const QString all = QStringLiteral("ckall");
    // The box of all is a click the program must hear, whatever the template says.
    PageFill::setAttribute(html, all, QStringLiteral("name"), all);
    PageFill::setAttribute(html, all, QStringLiteral("data-act"), all);
    if (singlePackage) {
        PageFill::setAttribute(html, all, QStringLiteral("checked"), QStringLiteral("true"));
        PageFill::setAttribute(html, all, QStringLiteral("disabled"), QStringLiteral("true"));
    } else if (every) {
        PageFill::setAttribute(html, all, QStringLiteral("checked"), QStringLiteral("true"));
    } else {
        // The template may carry the mark already, so it has to be taken off, not merely left
        // unset.
        PageFill::removeAttribute(html, all, QStringLiteral("checked"));
    }
    return true;
}

bool elementClick(const IXMLNode& project, const QVariantMap& attributes, bool singlePackage,
                  bool* selected)
{
    if (singlePackage || !project)
        return false;
    const QString name = PageFill::clickedAttribute(attributes, QStringLiteral("name")).value_or(QString());
    const bool checked = PageFill::clickedAttribute(attributes, QStringLiteral("checked")).value_or(QString())
                         == QLatin1String("true");
    const auto bid = PageFill::clickedAttribute(attributes, QStringLiteral("BID"));
    if (name == QLatin1String("ckone") && bid) {
        // Refused before the walk, since an empty BID would match a package whose ID is empty too.
        if (bid->trimmed().isEmpty())
            return false;
        for (const IXMLNode& p : packages(project)) {
            if (text(p, "ID") == *bid) {
                markChoiceChanged(project);
                p->setInt(ItemForm::TextChild, "SFXY", checked ? 1 : 0);
                // Only the first package with this ID changes. An unknown ID changes nothing, yet
                // the click still counts as handled and returns true.
                break;
            }
        }
    } else if (name == QLatin1String("ckall")
               || PageFill::clickedAttribute(attributes, QStringLiteral("id")).value_or(QString()) == QLatin1String("ckall")) {
        for (const IXMLNode& p : packages(project))
            p->setInt(ItemForm::TextChild, "SFXY", checked ? 1 : 0);
        markChoiceChanged(project);
    } else {
        return false;
    }
    // Worked out from the document after the change: clearing one box of several still reports
    // true while another package is chosen.
    if (selected)
        *selected = anyChosen(project);
    return true;
}

void setAll(const IXMLNode& project, bool chosen)
{
    if (!project)
        return;
    for (const IXMLNode& p : packages(project))
        p->setInt(ItemForm::TextChild, "SFXY", chosen ? 1 : 0);
    markChoiceChanged(project);
}

// With lots A and B chosen, a directory of 3 required contents tied to A, B and C adds 3 + 3 = 6,
// and one without lots adds 3 once. With nothing chosen both add 0.
int getRequestPostContentTotal(const IXMLNode& project)
{
    const QSet<QString> chosen = chosenIds(project);
    int total = 0;
    for (const IXMLNode& dir : items(project, "DIRECTORIES", "DIRECTORY")) {
        int required = 0;
        for (const IXMLNode& c : items(dir, "CONTENTS", "CONTENT"))
            if (isRequired(c))
                ++required;
        const QStringList lots = sybds(dir);
        if (!lots.isEmpty()) {
            for (const QString& lot : lots)
                if (chosen.contains(lot))
                    total += required;
        } else if (!chosen.isEmpty()) {
            total += required;
        }
    }
    return total;
}

int getPostedContentTotal(const IXMLNode& project, const QString& workDir)
{
    const QSet<QString> chosen = chosenIds(project);
    int done = 0;
    for (const IXMLNode& dir : items(project, "DIRECTORIES", "DIRECTORY")) {
        // A directory without lots is skipped while nothing is chosen, just as the total leaves it
        // out.
        const bool perLot = !sybds(dir).isEmpty();
        if (!perLot && chosen.isEmpty())
            continue;
        for (const IXMLNode& c : items(dir, "CONTENTS", "CONTENT")) {
            if (!isRequired(c))
                continue;
            const bool attachments = text(c, "NRLB") == QLatin1String("20");
            const auto posts = items(c, "POSTDATA", "POST");
            if (perLot) {
                for (const IXMLNode& post : posts) {
                    if (attachments ? hasAttachedFile(post, workDir) : chosen.contains(text(post, "BBH")))
                        ++done;
                }
            } else if (!attachments) {
                // Several posts of a common content still make one unit, because the total counts
                // that content once.
                if (!posts.empty())
                    ++done;
            } else {
                for (const IXMLNode& post : posts) {
                    if (hasAttachedFile(post, workDir)) {
                        ++done;
                        // Stops at the first post with a file, again to keep to one unit per
                        // content.
                        break;
                    }
                }
            }
        }
    }
    return done;
}

QString progressLabel(int done, int total)
{
    // Integer division rounds down: 2 of 3 shows 66%, and 199 of 200 shows 99%. A total of 0 shows
    // 0% instead of dividing by it.
    return QStringLiteral("文件编制进度：") + QString::number(total ? done * 100 / total : 0)
           + QLatin1Char('%');
}

Progress computeProgress(const IXMLNode& project, const QString& workDir)
{
    Progress p;
    p.total = getRequestPostContentTotal(project);
    p.done = getPostedContentTotal(project, workDir);
    // Keeps the total usable as a divisor and as the range of a progress bar.
    if (p.total == 0)
        p.total = 100;
    p.label = progressLabel(p.done, p.total);
    return p;
}

} // namespace PackageSelect
