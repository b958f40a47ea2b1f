#pragma once
// The export page: the part boxes of the bid's one lot with their state
// pictures and buttons, the export button, the click dispatch and the
// refresh after a seal. The page is the program's own HTML page; these
// routines make its markup and the scripts that change the live document,
// and the window runs them. Tender texts are escaped, so they never act as
// markup or script.

#include "export/ExportBid.h"
#include "model/XmlBinding.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

namespace platform { class Prompter; }

namespace exportpack {

inline constexpr const char* kBuildPicture = "img/filewrite/icon-filestate-build.png";
inline constexpr const char* kStampPicture = "img/filewrite/icon-filestate-stamp.png";

// One node of the content navigator's tree, in display order.
struct ContentTreeNode {
    xmlbind::IXMLNode directory;      // the DIRECTORY it carries, or null
    xmlbind::IXMLNode topDirectory;   // the DIRECTORY of its level-1 node, or null
};

struct PartsFound {
    bool nonPrice = false;
    bool price = false;
    bool anonymous = false;
};

// The element ids of one part box.
struct PartIds {
    const char* suffix;      // after btn_shengcheng_ ...
    const char* scHolder;    // generated picture holder
    const char* scPicture;
    const char* qzHolder;    // sealed picture holder
    const char* qzPicture;
};
// The parts the bid's directories make (anonymous, a staged opening's price
// chapters, the rest), walked in display order.
PartsFound findParts(const std::vector<ContentTreeNode>& tree, bool staged);

// part: 0 non-price or whole, 1 price, 2 anonymous.
PartIds partIds(bool staged, int part);
// The manifest kind of a button's part: 55, 56 or 57.
int partKind(const QString& fbkb, const QString& bjbz);

// Runs a script in the page (the window's panel; tests collect them).
using PageScript = std::function<void(const QString& script)>;

struct ExportPageContext {
    ExportBid* bid = nullptr;
    std::vector<ContentTreeNode> tree;     // tv1, filled when empty
    platform::Prompter* prompter = nullptr;
};

struct ExportPageBuild {
    bool built = false;        // the page's two areas were filled
    QString article;           // markup for veljk_daochu
    QString button;            // markup for veljk_dcan
    PartsFound parts;
    bool exportReady = false;
};

// Whether the template holds the two target elements.
bool templateHasTargets(const QString& templateHtml);
// Builds the page's two areas for the bid (messages through the prompter).
// Without the targets nothing changes.
ExportPageBuild BuildExportPage(ExportPageContext& context, bool templateHasTargets);
// The script that puts a build into the loaded template.
QString buildScript(const ExportPageBuild& build);

// What the page says instead of its boxes when the bid covers several lots.
QString severalLotsNote(const model::BIDDATA::IXMLPROJECT& project, size_t lots);

// The lot name as the boxes show it: above 32 ANSI bytes, cut to at most 30
// bytes and "..." appended.
QString shortLotName(const QString& name);

// A click the page forwarded, with its six attributes (names in any case).
struct ExportClick {
    QString name, id, BGS, BID, FBKB, BJBZ;
};
std::optional<ExportClick> parseExportClick(const QVariantMap& attributes);

// What the page's buttons run; the window fills them in.
struct ExportPageActions {
    std::function<void(const QString& bid, const QString& fbkb, const QString& bjbz, const QString& bgs)> createPart;
    std::function<void(const QString& file)> viewPart;
    std::function<int(const QString& file)> sealPart;
    std::function<int(const QString& file, const QString& bid, const QString& fbkb, const QString& bjbz)> scoringLinks;
    std::function<void()> exportBid;
    std::function<void(bool enabled)> enableWindow;
};

// The click dispatch: nothing while locked or without the six attributes or
// with more than one lot; otherwise lock and disable the window around the
// action.
void wjdc_HtPanelElementClick(ExportBid& bid, const QVariantMap& attributes, ExportPageActions& actions,
                              const PageScript& page, platform::Prompter* prompter = nullptr);

// After a seal: marks the part sealed, enables the export button when every
// part is ready, shows the stamp picture.
void RefreshExportPageState(ExportBid& bid, const QString& BID, const QString& FBKB, const QString& BJBZ,
                            const QString& BGS, const PageScript& page);

// Scripts for the live document.
QString jsString(const QString& text);
QString scriptRemoveAttribute(const QString& id, const QString& attribute);
QString scriptSetAttribute(const QString& id, const QString& attribute, const QString& value);
QString scriptSetInner(const QString& id, const QString& html);
// Puts an img with pictureId and src into the holder unless the page has it.
QString scriptShowPicture(const QString& holderId, const QString& pictureId, const QString& src);

} // namespace exportpack
