#pragma once
// What the editor core's units share: the tag scheme of a page's buttons
// and items, and the readers of a content's posts. Inside content only.

#include "content/EditorPage.h"
#include "model/BIDDATA.h"

#include <QList>
#include <QString>

#include <vector>

namespace content::editorpage {

// Item tags are SXH * kItemBase + n, button tags SXH * kButtonBase + kind.
inline constexpr int kItemBase = 10000;
inline constexpr int kButtonBase = 100;
enum ButtonKind { kDelete = 0, kAppendText = 1, kAppendPicture = 2, kAppendFile = 3, kMoveUp = 7, kMoveDown = 11,
                  kEditAttachments = 20, kEditCredit = 21 };

int numberOr(const QString& text, int fallback);
// A content as its bound class, whose readers never create an item; null
// for a node outside a bound project (which then reads as empty).
model::BIDDATA::IXMLCONTENT boundContent(const xmlbind::IXMLNode& c);
QString contentId(const xmlbind::IXMLNode& c);
QString contentCaption(const xmlbind::IXMLNode& c);   // NRMC
int contentSxh(const xmlbind::IXMLNode& c);
bool isButtonEdit(ItemKind k);
// A content shown as a tender HTML form page.
bool htmlFormContent(const xmlbind::IXMLNode& c);
std::vector<xmlbind::IXMLNode> lotPosts(const xmlbind::IXMLNode& c, const QString& lotId);
// The agents of a supplier-type answer as posted for the lot.
QList<TAgent> postedAgents(const xmlbind::IXMLNode& c, const QString& lotId);
// The agents the save writes (all named ones when the list has no brand column).
QList<TAgent> agentsToWrite(TMainDM& dm, bool brandColumn);
// Which content and lot the data module's agent tables hold.
QString agentsOwner(const xmlbind::IXMLNode& c, const QString& lotId);
// A content's switch ("1" on).
bool flag(const xmlbind::IXMLNode& c, const char* name);
void addButton(PageGroup& g, const char* caption, int sxh, int k);

} // namespace content::editorpage
