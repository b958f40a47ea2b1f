#pragma once
// Rules of the tender project document that several roads share: the
// rewrite before binding at open, the checks at open, the lots' response
// marks, the per-lot and per-part packed copies, the writers' invariants of
// the posted bid data and the XPath look-ups of posted values.

#include "model/BIDDATA.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace model::BIDDATA {

// The tender to read through the binding's find accessors, which add
// nothing; without a tender an empty project, whose every item reads "".
const TXMLPROJECT& readable(const IXMLPROJECT& project);
// A node of a bound document that a read-only walk reached (a lot,
// directory, content, post, answer item, row cell of the tender; a record's
// element) as its generated class, for the same find accessors:
// readable<TXMLPACKAGE>(lot).findID(). The node must be one: anything else,
// null included, throws "Interface not supported".
template <class T>
const T& readable(const xmlbind::IXMLNode& node)
{
    return *xmlbind::TXMLNode::castOrFail<T>(node);
}

// ---- open
// "" or "请正确使用项目所在区域投标客户端！" (caption "错误").
QString checkRegionMark(const IXMLPROJECT& project);
// "" or the refusal naming the version EXE_VERSION asks for.
QString checkProgramVersion(const IXMLPROJECT& project, const QString& programVersion);
// Dot-separated whole numbers, at most four parts: <0, 0, >0. A part that is
// not a whole number on either side, or running out of parts, ends the
// comparison as equal.
int compareVersions(const QString& a, const QString& b);

// ---- lots: the response marks and the items to fill over the chosen lots.
// These read without adding elements, so they serve bound and plain nodes.
// The lots (PACKAGES/PACKAGE), in document order.
std::vector<xmlbind::IXMLNode> lots(const xmlbind::IXMLNode& project);
// SFXY read as an integer is 1 (absent, empty or not a number: not chosen).
bool isLotChosen(const xmlbind::IXMLNode& lot);
// True when some lot's SFXY reads 1 (isSelectedPackage).
bool anyLotChosen(const xmlbind::IXMLNode& project);
// The lots a bid is exported for: the chosen ones when some lot is chosen,
// else every lot of the tender.
std::vector<xmlbind::IXMLNode> bidLots(const xmlbind::IXMLNode& project);
// With exactly one lot and none chosen, marks that lot; true when it did.
bool chooseSingleLot(const xmlbind::IXMLNode& project);
// The one rule of the lot choice: sets SFXY of the lot lotId (of every lot
// when lotId is empty) and marks the choice changed (CZWCQK "10"). A lotId
// that no lot has changes nothing and gives false.
bool setLotChosen(const xmlbind::IXMLNode& project, const QString& lotId, bool chosen);
// Items to fill (getRequestPostContentTotal) and items filled
// (getPostedContentTotal) over the chosen lots; attachment files are looked
// up in workDir.
int getRequestPostContentTotal(const xmlbind::IXMLNode& project);
int getPostedContentTotal(const xmlbind::IXMLNode& project, const QString& workDir);

// ---- packed copies
// The copy that goes into a bid package: reloaded from the document's text,
// lots other than lotId removed (when lotId is given), directories that do
// not belong to the lot or the part removed, SYBDS and POST entries of other
// lots removed, POSTFBXXS replaced by one POSTFBXX (BID lotId, WJLB
// partCode). lotId and/or partCode may be empty (not both).
struct PackedCopy {
    IXMLPROJECT project;   // nullptr on failure
    QString error;         // "导出文件出错，没有包信息！！" / "导出文件出错，没有文件信息！！"
};
PackedCopy makePackedCopy(const IXMLPROJECT& project, const QString& lotId, const QString& partCode);
// True when the directory's top-level ancestor (following FBH) has WJLB part.
bool directoryInPart(const IXMLPROJECT& project, const IXMLDIRECTORY& directory, const QString& part);

// ---- posted bid data: writers' invariants
// Keeps at most one POST per lot in the content item as confirming a page
// does (MBTG "1": per lot; otherwise one entry with an empty BBH) and
// returns the remaining or a new entry, its XXNRS cleared.
IXMLPOST entryForConfirm(const IXMLCONTENT& content, const QString& mbtg, const QString& lotId);
// The stored (escaped) and the plain form of a kind-"0" text or a cell value.
QString escapeAnswer(const QString& plain);
QString unescapeAnswer(const QString& stored);

struct CellValue {
    QString columnId;
    QString sjlx;
    QString value;          // as the page holds it (not yet escaped)
    bool alwaysWritten = false;   // rate columns yield their CELL even when empty
    bool escape = true;     // the rate column stores the product unescaped
};
// Adds a ROW with one CELL per value that is not empty (or always written)
// unless no value at all is given and form is false; a form always yields
// its single ROW. Returns the new row or nullptr.
IXMLROW addRow(const IXMLROWDATA& rows, const std::vector<CellValue>& cells, bool form);

// Invariant of a single choice answered with index 0: one DLSXX per agent
// that supplies at least one product, its GHXXS listing product items
// (PMXH) and brands (PPXH) in parallel.
struct AgentSupply {
    QString agentId;                                   // the agent's GYSBH
    std::vector<std::pair<QString, QString>> products; // product item ID, brand key
};
void writeAgents(const IXMLXXNR& item, const std::vector<AgentSupply>& agents);

// Cell texts of the special column types.
QString amountCellValue(double amount);                       // "Q": shortest, "."
// "Y" with ZBJGBZ "2"/"3": the mean of the rates (a non-number counts 0),
// two decimals, exact halves to the even neighbour, shortest form.
QString brandRateMeanValue(const QStringList& rates);
// "B": "amount(currency)" pieces joined by ";".
QString multiCurrencyValue(const std::vector<std::pair<QString, QString>>& amountAndCurrency);

// ---- look-ups by XPath with the tender's values as variables
// ZDZ of column columnId in the kind-"2" item of lot lotId under node.
std::optional<QString> lotTableCellValue(const xmlbind::IXMLNode& node, const QString& lotId,
                                         const QString& columnId);
// ZDZ of column columnId within one ROW.
std::optional<QString> rowCellValue(const xmlbind::IXMLNode& row, const QString& columnId);
// Whether a directory (or content item) has any answer item, for the lot or,
// with lotId empty, for any lot.
bool hasAnswerItems(const xmlbind::IXMLNode& node, const QString& lotId);

} // namespace model::BIDDATA
