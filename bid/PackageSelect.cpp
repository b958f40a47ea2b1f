/*
 * Shows the lots of a project as checkbox rows in an HTML page and takes the clicks on them back
 * into the project. buildPackagePage puts the rows of packageRows into the template; the name and
 * BID written there are what elementClick later reads from the clicked element. The choice itself
 * is kept in the project document alone, so a page built again shows the current state. The
 * progress functions are separate and turn two counts into a percentage label.
 */
#include "bid/PackageSelect.h"

#include "bid/PageFill.h"

#include "model/BIDDATARules.h"
#include "model/NodeWalk.h"

namespace PackageSelect {

using xmlbind::ItemForm;

using model::BIDDATA::isLotChosen;
using model::BIDDATA::lots;

namespace {

QString text(const IXMLNode& node, const char* name)
{
    return xmlbind::childText(node, name);
}

} // namespace

QString packageRows(const IXMLNode& project, bool singlePackage, bool* allChosen)
{
    using PageFill::htmlEscape;
    using PageFill::line;
    const auto list = lots(project);
    QString rows;
    // With no lots this starts false, so the box for all is not ticked over an empty table.
    bool every = !list.empty();
    for (const IXMLNode& p : list) {
        const bool chosen = isLotChosen(p);
        every = every && chosen;
        // data-act lets the page forward the click to the program.
        QString box = QStringLiteral("<input type=\"checkbox\" name=\"ckone\" BID=\"")
                      + htmlEscape(text(p, "ID")) + QStringLiteral("\" data-act=\"ckone\"");
        // A single package is shown ticked and locked whatever the project holds, while allChosen
        // still reports the stored choice.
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
    // A template without the table body is left unchanged.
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
        // A checkbox is ticked by the mere presence of this attribute, whatever its value, so it
        // has to be removed rather than set to false.
        PageFill::removeAttribute(html, all, QStringLiteral("checked"));
    }
    return true;
}

// Returns true only for a click on one of the lot boxes or the box for all; selected is written
// only then, and tells whether any lot is chosen after the change.
bool elementClick(const IXMLNode& project, const QVariantMap& attributes, bool singlePackage,
                  bool* selected)
{
    if (singlePackage || !project)
        return false;
    const QString name = PageFill::clickedAttribute(attributes, QStringLiteral("name")).value_or(QString());
    // A missing attribute counts as not ticked.
    const bool checked = PageFill::clickedAttribute(attributes, QStringLiteral("checked")).value_or(QString())
                         == QLatin1String("true");
    const auto bid = PageFill::clickedAttribute(attributes, QStringLiteral("BID"));
    if (name == QLatin1String("ckone") && bid) {
        // The branch for all lots passes an empty ID to setLotChosen, so a row with a blank ID
        // must stop here and not be taken for every lot.
        if (bid->trimmed().isEmpty())
            return false;
        model::BIDDATA::setLotChosen(project, *bid, checked);
    } else if (name == QLatin1String("ckall")
               || PageFill::clickedAttribute(attributes, QStringLiteral("id")).value_or(QString()) == QLatin1String("ckall")) {
        model::BIDDATA::setLotChosen(project, QString(), checked);
    } else {
        return false;
    }
    if (selected)
        *selected = model::BIDDATA::anyLotChosen(project);
    return true;
}

QString progressLabel(int done, int total)
{
    // Integer division rounds down, so 2 of 3 gives 66%; a total of 0 gives 0% instead of dividing
    // by zero.
    return QStringLiteral("文件编制进度：") + QString::number(total ? done * 100 / total : 0)
           + QLatin1Char('%');
}

Progress computeProgress(const IXMLNode& project, const QString& workDir)
{
    Progress p;
    p.total = model::BIDDATA::getRequestPostContentTotal(project);
    p.done = model::BIDDATA::getPostedContentTotal(project, workDir);
    // With nothing requested the total becomes 100, so whoever divides by p.total never meets a
    // zero; 0 done then reads as 0%.
    if (p.total == 0)
        p.total = 100;
    p.label = progressLabel(p.done, p.total);
    return p;
}

} // namespace PackageSelect
