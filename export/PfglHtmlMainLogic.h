#pragma once
// The scoring self-check table without its window: the bidder's page links
// and answers for the review items of one lot and one part PDF. The window
// (shell/UnitPFGL_HtmlMain.h) gives it a view of its two pages and its
// viewer, and forwards the pages' clicks and input changes to it.
//
// Files: the ScoringItemFile (the tender's review items, a JSON array) and
// the lot's ScoringLinkFile (one JSON object of strings: evidence_ + item id,
// variable_ + variable id, response_ + item id), kept in member order.

#include "common/OrderedJsonObject.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace pfgl {

enum class Panel { Left, Top };

// What the logic needs of the window: its two pages (found by element id)
// and its viewer panel.
class TPfglView {
public:
    virtual ~TPfglView() = default;
    virtual bool loadTemplate(Panel panel, const QString& fileName) = 0;
    virtual void setInnerHtml(Panel panel, const QString& id, const QString& html) = 0;
    // Empties the panel's page (what an earlier showing left).
    virtual void clearPanel(Panel panel) = 0;
    virtual void setClass(Panel panel, const QString& id, const QString& className) = 0;
    virtual void repaint(Panel panel) = 0;
    // Zero-based index of the page the viewer shows; -1 without a document.
    virtual int currentPageIndex() const = 0;
    virtual void loadPdf(const QString& fileName) = 0;
    virtual bool askYesNo(const QString& caption, const QString& text) = 0;
    virtual void closeWindow() = 0;
};

inline constexpr const char* kLeftTemplate = "mb_pfgl_left.html";
inline constexpr const char* kTopTemplate = "mb_pfgl_top.html";

// A response variable and a review item as the ScoringItemFile gives them,
// every text trimmed, "null" read as empty where the file means nothing.
struct ResponseVariable {
    QString id, type, name, typeName, suffix;
};
struct ReviewItem {
    QString title, psxId, instructions, sfab;
    QList<ResponseVariable> variables;
    bool hasVariableList = false;   // the list had at least one element
};

// The review items of the file that the lot and the part show, in order;
// nothing when the file does not parse.
QList<ReviewItem> shownItems(const QByteArray& scoringItemFile, const QString& bid, const QString& bjbz);

// The markup of one item (n its 1-based ordinal), every line ending CR LF;
// every text inserted is HTML-escaped.
QString itemBlock(int n, const ReviewItem& item, const OrderedJsonObject* result);
// The page links of an evidence value.
QString pageLinks(const QString& evidence, const QString& psxId);
// The values of a choice's texts: "1" and "0" for two, else the position.
QStringList choiceValues(int count);

// Ordering of page references: digit runs by value, other characters
// without letter case; the system's logical string order.
int logicalCompare(const QString& a, const QString& b);

// A number answer cleaned: shown is what the input shows, stored what is kept.
struct CleanNumber {
    QString shown, stored;
};
CleanNumber cleanNumber(const QString& typed, bool fourDecimals);

// Texts and notes keep at most this many characters.
inline constexpr int kTextLimit = 1333;
inline constexpr int kNumberLimit = 50;

// A value to write back into the input that sent it.
struct WriteBack {
    bool write = false;
    QString value;
    bool toEndOfText = false;   // Ctrl+End rather than End
};

class TPfglHtmlMainLogic {
public:
    explicit TPfglHtmlMainLogic(TPfglView& view) : m_view(view) {}

    // Set by the caller before each showing.
    QMap<int, QString> FPfglPdfFiles1;   // key to PDF path
    QMap<int, QString> FPfglPdfFiles2;   // key to display name
    QMap<int, QString> FPfglPdfFiles3;   // key to kind word
    QString FPfglJsonFile;               // ScoringItemFile
    QString FGltjJsonFile;               // ScoringLinkFile
    QString FBID;
    QString Fbz_BJBZ;

    // State of one showing.
    std::optional<OrderedJsonObject> FTJJson;
    bool FislOpened = false;
    int FzPsxCount = 0;
    int FyPsxCount = 0;
    QString FDQPsxIndex, FDQPsx_element_id, FDQPsx_item;
    QString FNewPsxIndex, FNewPsx_element_id, FNewPsx_item;
    QString FDQPdf_Value3 = QStringLiteral("投标文件");
    bool FQjdw_jxz = false;
    int FQjdw_dycym = -1;
    int FQjdw_decym = -1;
    // A member was stored in this showing: only then is the file written.
    bool FChanged = false;

    // The build, once the window is on screen.
    void pfgl_ShowPsx();
    // The item text of the last build.
    const QString& itemText() const { return m_itemText; }

    // Left page: a click on an item's title or instructions (the attributes
    // of the item block), and on a page link's remove mark.
    void psxClicked(const QString& blockName, const QString& id, const QString& psxid, const QString& psxbt);
    void delYmClicked(const QString& psxid, const QString& ym);
    // Top page links: top_dydw, top_qjdw, top_dwwc.
    void topLinkClicked(const QString& id);
    void pfgl_DYDW();
    void pfgl_QJDW();
    void pfgl_Finish();
    void pfgl_QuXiaoQJDW();

    // The pages' script functions.
    WriteBack myChange_edit_jy0(const QString& blid, const QString& value);
    WriteBack myChange_edit_jy1(const QString& blid, const QString& value);
    void myChange_radio_jy2(const QString& blid, const QString& valueAttribute, const QString& value);
    WriteBack myChange_textarea_jy3(const QString& blid, const QString& value);
    WriteBack myChange_edit_bcsm(const QString& psxid, const QString& value);
    void myChange_select_xzwj(const QString& value);

    // Items counted as linked by the part's kind.
    int c_getYglpsxgs() const;
    // Writes the ScoringLinkFile when something changed; false when the
    // write failed (the earlier file stays).
    bool pfgl_SaveGljg();

private:
    WriteBack numberChanged(const QString& blid, const QString& value, bool fourDecimals);
    int currentPage() const;
    QString evidence(const QString& psxid) const;
    void storeMember(const QString& key, const QString& value);
    // value cut to kTextLimit characters and stored under key; the answer
    // writes the cut text (on a failure an empty one) back into the input.
    WriteBack storeLimitedText(const QString& key, const QString& value, bool ctrlEnd);
    void storeEvidence(const QString& psxid, QStringList entries);
    void refreshHeading();

    TPfglView& m_view;
    QString m_itemText;
};

} // namespace pfgl
