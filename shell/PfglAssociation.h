#pragma once
// The scoring-item page association without its form: the tender's scoring
// standard (xmpfbzs) as groups per standard and lot, sub-groups per review
// standard and one row per review item, each row with the pages of the bid
// PDFs linked to it; the links live in the bid's PROJECT glpszls.

#include "model/BIDDATA.h"
#include "model/sheets/xmpfbz.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace pfgl {

// Tags of the layout items: a "定位" item and a linked page.
inline constexpr int kTagLocate = 60;
inline constexpr int kTagPage = 61;

struct TPfglPageItem {
    QString caption;   // "#" + page
    QString hint;      // the item's link with wjm and ym
};

struct TPfglRow {
    QString psx;              // the review item's text
    QString hint;             // the "定位" item's link: psxid, bid, fdbs, psdxid
    bool odd = false;         // the second look for odd rows of a standard
    QList<TPfglPageItem> pages;
};

struct TPfglSubGroup {
    QString psbzmc;
    QList<int> rows;          // indexes into TPfglAssociation::rows
};

struct TPfglGroup {
    bool hasLot = false;      // a group per lot starts with the lot's package name
    QString packageName;
    QList<TPfglSubGroup> subGroups;
    bool closesStandard = false;   // the separator after the standard's last group
};

struct TPfglTab {
    QString caption;          // "投标文件_" + n
    QString relativePath;     // also the tab's and the viewer's hint
    QString fileName;         // work folder + relative path
};

// A saved link as glpszl holds it.
struct TlsGlpszl {
    QString Id, Psxid, Bid, Fdbs, Psdxid, Wjm, Ym;
};

class TPfglAssociation {
public:
    model::xmpfbz::IXMLXmpfbzs Fsxmpfbz;
    // The bid PDFs (relative to the work folder) to link; nothing fills it.
    QStringList gPfglPdfList;

    QList<TPfglGroup> groups;
    QList<TPfglRow> rows;
    QList<TPfglTab> tabs;
    // The saved links were placed on the rows; until then a save would
    // drop every link the bid holds, so it writes nothing.
    bool linksPlaced = false;

    // 0 when the file was loaded; -1 when it is missing or does not load
    // (the document stays).
    int pfgl_LoadPfbzFile(const QString& fileName);
    // Builds the groups and the tabs and places the saved links. An empty
    // text when the form may stay open, else the message to show before it
    // closes.
    QString pfgl_Display(const model::BIDDATA::IXMLPROJECT& project, const QString& workDir);
    void pfgl_InitYglpsx(const model::BIDDATA::IXMLPROJECT& project);
    // A click on a row's "定位" item with the active tab's viewer hint and
    // zero-based page index (-1 without one): empty text when a page was
    // added, else the message to show.
    QString addPage(int row, const QString& viewerHint, int pageIndex);
    void removePage(int row, int page);
    // PROJECT glpszls becomes the linked pages.
    void save(const model::BIDDATA::IXMLPROJECT& project) const;

private:
    void buildGroups(const model::BIDDATA::IXMLPROJECT& project);
};

} // namespace pfgl
