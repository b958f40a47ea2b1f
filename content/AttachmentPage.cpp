/*
 * Builds the two HTML panels of the attachment page as pugixml documents and carries the user's
 * clicks back into the project. The templates must be loaded first; showDirectory() then fills the
 * top list and showHtmlAddFJ() rebuilds the right panel for one content. That panel keeps the lot,
 * directory and content IDs as attributes, and scope() reads them back when a click arrives, so
 * the page itself is the record of what is shown. Upload, import, removal and moving each change
 * the project nodes and the table rows side by side, and end in changed().
 */
#include "content/AttachmentPage.h"
#include "content/UploadRules.h"
#include "model/ContentKind.h"

#include "common/ClientHelpers.h"
#include "content/DirectoryTrees.h"
#include "content/ItemFiles.h"
#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "model/XmlText.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sstream>

using xmlbind::childText;
using xmlbind::IXMLNode;
using xmlbind::ItemForm;

namespace content {

namespace {

// pugixml takes char strings as UTF-8 here. The array is a temporary, so its constData() may only
// be used within the same full expression, as the callers do; pugixml copies the text it is given.
QByteArray u8(const QString& s)
{
    return s.toUtf8();
}

// A missing attribute reads as an empty string, because pugixml answers a null handle with "" and
// not with a null pointer.
QString attr(pugi::xml_node n, const char* name)
{
    return QString::fromUtf8(n.attribute(name).value());
}

// Overwrites the attribute or adds it, so repeated calls never leave two of one name, which a
// plain append_attribute() would.
void setAttr(pugi::xml_node n, const char* name, const QString& value)
{
    pugi::xml_attribute a = n.attribute(name);
    if (!a)
        a = n.append_attribute(name);
    a.set_value(u8(value).constData());
}

// Depth-first search for the first node with this id. Without a match the handle is empty, and
// pugixml ignores changes made through an empty handle, so a template lacking the id loses that
// part of the panel and does not crash.
pugi::xml_node byId(const pugi::xml_document& doc, const char* id)
{
    return doc.find_node([id](pugi::xml_node n) { return std::strcmp(n.attribute("id").value(), id) == 0; });
}

// Gathers the matches in document order before the caller touches them, so changing the nodes
// cannot disturb the walk. The root itself is not tested, only its descendants.
std::vector<pugi::xml_node> byName(pugi::xml_node root, const char* name)
{
    std::vector<pugi::xml_node> out;
    struct Walker : pugi::xml_tree_walker {
        const char* want;
        std::vector<pugi::xml_node>* out;
        bool for_each(pugi::xml_node& n) override
        {
            if (std::strcmp(n.attribute("name").value(), want) == 0)
                out->push_back(n);
            // True tells pugixml to go on; false would end the walk at this node.
            return true;
        }
    } w;
    w.want = name;
    w.out = &out;
    root.traverse(w);
    return out;
}

void clearChildren(pugi::xml_node n)
{
    while (n.first_child())
        n.remove_child(n.first_child());
}

pugi::xml_node element(pugi::xml_node parent, const char* name, const char* cls = nullptr)
{
    pugi::xml_node e = parent.append_child(name);
    if (cls)
        e.append_attribute("class") = cls;
    return e;
}

// Adds the value as a text node. Saving escapes it, so a file name holding "&" or an angle bracket
// shows as text and cannot open an element.
void text(pugi::xml_node n, const QString& value)
{
    n.append_child(pugi::node_pcdata).set_value(u8(value).constData());
}

// Returns handles in a separate list, so rows can be counted or removed without upsetting an
// iteration over the body.
std::vector<pugi::xml_node> rowsOf(pugi::xml_node body)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node r : body.children("tr"))
        out.push_back(r);
    return out;
}

// The row's up and down links shown or hidden.
void setArrows(pugi::xml_node row, bool shown)
{
    for (const char* name : {"cz_sy", "cz_xy"})
        for (pugi::xml_node a : byName(row, name))
            setAttr(a, "style", shown ? QString() : QStringLiteral("display:none;"));
}

// Moves node a to where b is and b to where a was (same parent).
void exchange(pugi::xml_node a, pugi::xml_node b)
{
    // Both nodes must share a parent, otherwise nothing moves. For siblings A X B, B goes before A
    // and A then goes to the place after B, found beforehand, giving B X A.
    pugi::xml_node parent = a.parent();
    if (a == b || !parent || parent != b.parent())
        return;
    pugi::xml_node afterB = b.next_sibling();
    // When b stands directly before a, the node after b is a itself and could not serve as the
    // mark for a's new place. One move is enough here.
    if (afterB == a) {
        parent.insert_move_before(a, b);
        return;
    }
    parent.insert_move_before(b, a);
    if (afterB)
        parent.insert_move_before(a, afterB);
    else
        parent.append_move(a);
}

// Raw format adds no indentation, which would otherwise become text in the page. The doctype is
// written by hand because the default parse options drop the one a template may carry.
QString serialise(const pugi::xml_document& doc)
{
    std::ostringstream out;
    // No empty-element tags: an HTML reader takes <div/> as an open <div>.
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration | pugi::format_no_empty_element_tags);
    return QStringLiteral("<!DOCTYPE html>\n") + QString::fromStdString(out.str());
}

QString decimalText(double v)
{
    return xmlbind::formatNumber(v);
}

} // namespace

// True only when both templates parse; the second is not tried once the first fails. They stay
// unchanged afterwards, and each display starts from a fresh copy of them.
bool TAttachmentPage::setTemplates(const QString& topText, const QString& rightText)
{
    const unsigned options = pugi::parse_default;
    return m_topTemplate.load_string(u8(topText).constData(), options)
           && m_rightTemplate.load_string(u8(rightText).constData(), options);
}

QString TAttachmentPage::topHtml() const
{
    return serialise(m_top);
}

QString TAttachmentPage::rightHtml() const
{
    return serialise(m_right);
}

// The full path of a stored file, or an empty string when the value is empty or does not resolve
// to an existing file. Callers use the empty result as the test for a file that is not there.
QString TAttachmentPage::present(const QString& stored) const
{
    if (stored.isEmpty())
        return {};
    bool isFile = false;
    const QString file = xmlbind::StoredPathRoot(m_ctx.workDir).resolve(stored, &isFile);
    return isFile ? file : QString();
}

// Finds the content by its ID among the directory's contents. An exception on the way counts as
// not found, so callers need only test for null.
IXMLNode TAttachmentPage::GetAxmlContent(const QString& ADirID, const QString& AConID) const
{
    if (ADirID.isEmpty() || AConID.isEmpty())
        return nullptr;
    try {
        for (const IXMLNode& c : directoryContents(findDirectory(m_ctx.project, ADirID)))
            if (childText(c, "ID") == AConID)
                return c;
    } catch (...) {
    }
    return nullptr;
}

// In every content of the directory, deletes the file named in ZZHWJ of the first post for this
// lot and clears the field. Gives 1 once such a post was found, even if it named no file, and 0
// otherwise. changed() calls it after each edit of the attachments.
int TAttachmentPage::tpfj_del_zzhwj(const IXMLNode& project, const QString& workDir, const QString& ADirID,
                                    const QString& abid)
{
    int result = 0;
    if (ADirID.isEmpty())
        return result;
    try {
        const xmlbind::StoredPathRoot work(workDir);
        for (const IXMLNode& c : directoryContents(findDirectory(project, ADirID))) {
            for (const IXMLNode& post : xmlbind::items(c, "POSTDATA", "POST")) {
                if (childText(post, "BBH") != abid)
                    continue;
                result = 1;
                bool isFile = false;
                const QString file = work.resolve(childText(post, "ZZHWJ"), &isFile);
                if (isFile)
                    QFile::remove(file);
                post->setString(ItemForm::TextChild, "ZZHWJ", QString());
                break;
            }
        }
    } catch (...) {
    }
    return result;
}

// Swaps two table rows but leaves the sequence numbers where they are. With rows "1 A" and "2 B"
// the number contents change over first, giving "2 A" and "1 B"; exchanging the rows then gives "1
// B" and "2 A". Gives 0, with nothing changed, when either row lacks a number cell or the first
// has no parent.
int TAttachmentPage::swapNode(pugi::xml_node node1, pugi::xml_node node2)
{
    auto seqCell = [](pugi::xml_node row) {
        // The number cell is the first one of class "tc". The cell with the links has the same
        // class but comes last, so this relies on the cell order appendRow() writes.
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && std::strcmp(c.attribute("class").value(), "tc") == 0)
                return c;
        return pugi::xml_node();
    };
    pugi::xml_node c1 = seqCell(node1), c2 = seqCell(node2);
    if (!c1 || !c2 || !node1.parent())
        return 0;
    // The numbers stay in place: the cells' contents go with the other row.
    std::vector<pugi::xml_node> k1, k2;
    // The children are listed before any is moved. Moving them while iterating would follow the
    // sibling links into the other cell, and c2 would already hold c1's content when its own is
    // collected.
    for (pugi::xml_node n : c1.children())
        k1.push_back(n);
    for (pugi::xml_node n : c2.children())
        k2.push_back(n);
    for (pugi::xml_node n : k1)
        c2.append_move(n);
    for (pugi::xml_node n : k2)
        c1.append_move(n);
    exchange(node1, node2);
    return 1;
}

// --- building ---------------------------------------------------------------------------

void TAttachmentPage::showDirectory(const QString& bid, const IXMLNode& directory)
{
    // Starting from the template drops the entries of the directory shown before; appending to the
    // old document would pile them up.
    m_top.reset(m_topTemplate);
    pugi::xml_node list = byId(m_top, "veljk_fj_top_nrmc");
    QString first;
    for (const IXMLNode& c : directoryContents(directory)) {
        if (model::contentKind(c) != model::ContentKind::AttachmentList)
            continue;
        // The first attachment content is the one opened in the right panel once the list is
        // complete.
        if (first.isEmpty())
            first = childText(c, "ID");
        pugi::xml_node a = element(element(list, "li"), "a");
        a.append_attribute("name") = "fj_nrmc";
        a.append_attribute("class") = "";
        // These three attributes are all that tphtp_HtPanel_lUrlClick() gets to open the content,
        // so their names must match the ones it asks for.
        setAttr(a, "BID", bid);
        setAttr(a, "DIRID", childText(directory, "ID"));
        setAttr(a, "CONID", childText(c, "ID"));
        a.append_attribute("href") = "#";
        text(a, childText(c, "NRMC"));
    }
    showHtmlAddFJ(bid, childText(directory, "ID"), first);
}

namespace {

// Tidies the content's posts: one for the lot (or one without a lot), the
// newest kept. True when the lot's post stayed.
bool tidyLotPosts(const IXMLNode& c, const std::vector<IXMLNode>& posts, bool perLot, const QString& Abid)
{
    // Goes from the last post to the first, so the newest of the lot is met first and kept. Per
    // lot, with Abid "A" and posts A, blank, B, A, the last A and B stay while the blank one and
    // the first A go. Without lots only the newest blank post stays and every post naming a lot is
    // removed.
    bool stayed = false, keptOne = false;
    for (auto it = posts.rbegin(); it != posts.rend(); ++it) {
        const QString bbh = childText(*it, "BBH");
        bool keep;
        if (perLot)
            keep = bbh == Abid && !bbh.isEmpty() ? !keptOne : (!bbh.isEmpty() && bbh != Abid);
        else
            keep = bbh.isEmpty() && !keptOne;
        const bool mine = perLot ? (bbh == Abid && !bbh.isEmpty()) : bbh.isEmpty();
        if (keep && mine) {
            keptOne = true;
            stayed = true;
        }
        if (!keep)
            c->findChild(QStringLiteral("POSTDATA"))->removeChild(*it);
    }
    return stayed;
}

// The content's name above the panel, its link data and its one button:
// the credit library's sync for a web address, the local upload otherwise.
void writePanelHeading(const pugi::xml_document& right, const IXMLNode& c, const QString& Abid,
                       const QString& Adirid, const QString& Acontid)
{
    pugi::xml_node heading = byId(right, "fj_right_nrmc");
    clearChildren(heading);
    text(element(heading, "h4"), childText(c, "NRMC"));
    // The IDs put here are what scope() reads on later clicks, so they must be set again for every
    // content shown.
    pugi::xml_node glxx = byId(right, "veljk_fj_left_glxx");
    setAttr(glxx, "BID", Abid);
    setAttr(glxx, "DIRID", Adirid);
    setAttr(glxx, "CONID", Acontid);
    pugi::xml_node czan = byId(right, "fj_right_czan");
    const bool credit = childText(c, "NR").toLower().startsWith(QLatin1String("http"));
    pugi::xml_node button = element(czan, "a", "btn btn-manual");
    // tphtp_HtPanel_rUrlClick() tells upload from sync by this id alone; changing it here without
    // changing it there leaves the button dead.
    button.append_attribute("id") = credit ? "fj_right_tbztk" : "fj_right_scwj";
    button.append_attribute("name") = "fj_right_an";
    setAttr(button, "BID", Abid);
    setAttr(button, "DIRID", Adirid);
    setAttr(button, "CONID", Acontid);
    button.append_attribute("href") = "#";
    text(button, credit ? QStringLiteral("同步主体库") : QStringLiteral("上传本地文件"));
}

// The upload's rules in one line: the formats, the count and the size.
void writeUploadRules(pugi::xml_node xxnr, const IXMLNode& c)
{
    // Each rule appears only when its field holds a usable value: text for the formats, a number
    // above zero for the count and the size. With none of them the whole line is left out.
    QStringList rules;
    if (!childText(c, "FJLX").isEmpty())
        rules << QStringLiteral("允许上传") + childText(c, "FJLX") + QStringLiteral("格式的文件");
    bool ok = false;
    const int most = childText(c, "ZJNRS").toInt(&ok);
    if (ok && most > 0)
        rules << QStringLiteral("最多上传 ") + QString::number(most) + QStringLiteral(" 个文件");
    const double size = childText(c, "ZJFJDX").toDouble(&ok);
    if (ok && size > 0)
        rules << QStringLiteral("每个文件大小不超过 ") + decimalText(size) + QStringLiteral("MB");
    if (!rules.isEmpty())
        text(element(xxnr, "div", "tips nobg"), rules.join(QStringLiteral(", ")));
}

} // namespace

int TAttachmentPage::showHtmlAddFJ(const QString& Abid, const QString& Adirid, const QString& Acontid)
{
    if (Adirid.isEmpty() || Acontid.isEmpty())
        return 0;
    // The description item belongs to the content shown before. It is dropped before the checks,
    // so an early return cannot leave myFun_tpfj_wjsm() writing into another content.
    m_descItem = nullptr;
    const IXMLNode dir = findDirectory(m_ctx.project, Adirid);
    if (!dir || directoryContents(dir).empty())
        return 0;
    const IXMLNode c = GetAxmlContent(Adirid, Acontid);
    if (!c)
        return 0;
    // The content exists but is of another kind: success is reported and both panels stay as they
    // are.
    if (model::contentKind(c) != model::ContentKind::AttachmentList)
        return 1;

    // This list is taken before the tidying and still holds the posts removed by it;
    // writeDescription() therefore skips detached ones. Showing a content can thus change the
    // project, by dropping surplus posts or by adding a post or text item for the description.
    const std::vector<IXMLNode> posts = xmlbind::items(c, "POSTDATA", "POST");
    const bool stayed = tidyLotPosts(c, posts, childText(dir, "MBTG") == QLatin1String("1"), Abid);
    for (pugi::xml_node tab : byName(m_top, "fj_nrmc")) {
        if (tab.attribute("class"))
            tab.attribute("class").set_value("");
        if (attr(tab, "CONID") == Acontid)
            setAttr(tab, "class", QStringLiteral("active"));
    }
    m_right.reset(m_rightTemplate);
    writePanelHeading(m_right, c, Abid, Adirid, Acontid);
    pugi::xml_node xxnr = byId(m_right, "fj_right_xxnr");
    writeUploadRules(xxnr, c);
    if (childText(c, "ZJWZ") == QLatin1String("1"))
        writeDescription(xxnr, c, posts, Abid);
    writeFileTable(xxnr, c, Abid, stayed);
    // A single row has nothing to change places with, so its up and down links are hidden.
    // addFile() and remove() keep to the same rule as rows come and go.
    const std::vector<pugi::xml_node> rows = byName(m_right, "tbtr");
    if (rows.size() == 1)
        setArrows(rows.front(), false);
    return 1;
}

// The description box over the lot's text item, made (with the lot's post)
// where there is none.
void TAttachmentPage::writeDescription(pugi::xml_node xxnr, const IXMLNode& c, const std::vector<IXMLNode>& posts,
                                       const QString& Abid)
{
    IXMLNode post;
    for (auto it = posts.rbegin(); it != posts.rend(); ++it)
        if (!(*it)->isDetached() && childText(*it, "BBH") == Abid) {
            post = *it;
            break;
        }
    if (!post) {
        post = c->childNode(QStringLiteral("POSTDATA"))->addChild(QStringLiteral("POST"));
        post->setString(ItemForm::TextChild, "ID", childText(c, "ID"));
        post->setString(ItemForm::TextChild, "BBH", Abid);
    }
    for (const IXMLNode& x : xmlbind::items(post, "XXNRS", "XXNR"))
        if (model::contentKind(x) == model::ContentKind::Text) {
            m_descItem = x;
            break;
        }
    if (!m_descItem) {
        // The item is made through the DOM because it has to go in front of the files. Being
        // first, it is also what front() returns when the items are read again to get a wrapped
        // node for it.
        pugi::xml_node holder = post->childNode(QStringLiteral("XXNRS"))->dom();
        pugi::xml_node item = holder.prepend_child("XXNR");
        item.append_child("NRLB").text().set("0");
        item.append_child("NRZ");
        m_descItem = xmlbind::items(post, "XXNRS", "XXNR").front();
    }
    pugi::xml_node ul = element(xxnr, "ul", "field-head");
    pugi::xml_node li = element(ul, "li");
    text(element(li, "label", "info-label"), QStringLiteral("文件说明"));
    pugi::xml_node input = element(element(li, "div", "info-input mt5"), "input", "form-control");
    input.append_attribute("id") = "fj_right_wjsm";
    input.append_attribute("type") = "text";
    input.append_attribute("onchange") = "myFun_tpfj_wjsm(this.value)";
    setAttr(input, "value", childText(m_descItem, "NRZ"));
    setAttr(input, "placeholder", QStringLiteral("针对上传文件的整体说明，会生成到最终的PDF文档中"));
}

// The table of the lot's files, a row for each present one when its post
// stayed.
void TAttachmentPage::writeFileTable(pugi::xml_node xxnr, const IXMLNode& c, const QString& Abid, bool stayed)
{
    pugi::xml_node table = element(xxnr, "table", "table table-bordered mt10");
    pugi::xml_node head = element(element(table, "thead"), "tr");
    for (const auto& [caption, width] : {std::pair{"序号", "5%"}, {"文件名称", "25%"}, {"地址", "25%"},
                                          {"上传时间", "25%"}, {"操作", "20%"}}) {
        pugi::xml_node th = element(head, "th", "tc");
        th.append_attribute("width") = width;
        text(th, QString::fromUtf8(caption));
    }
    pugi::xml_node body = element(table, "tbody");
    // appendRow() and addFile() find the table by this id, so the body is written even when there
    // is no file to list.
    body.append_attribute("id") = "cz_tbody";
    if (stayed) {
        int number = 0;
        for (const IXMLNode& post : xmlbind::items(c, "POSTDATA", "POST")) {
            if (childText(post, "BBH") != Abid)
                continue;
            for (const IXMLNode& x : presentFiles(post))
                appendRow(childText(x, "NRZ"), childText(x, "NRMC"), ++number, true);
        }
    }
}

// Adds one row at the end of the table; the caller gives the number and says whether the move
// links show. NRMC holds name, origin and time separated by "|", as addFile() writes it:
// "plan.pdf|D:\docs|time" fills the three middle cells, while a value of fewer than three parts
// leaves them blank.
void TAttachmentPage::appendRow(const QString& nrz, const QString& nrmc, int number, bool arrows)
{
    pugi::xml_node body = byId(m_right, "cz_tbody");
    // A fresh ID for each row keeps the link ids unique, since each is a prefix plus this ID. A
    // click passes the link's id back and the row is found through it.
    const QString id = ClientHelpers::NewGuidStr2();
    pugi::xml_node tr = element(body, "tr");
    setAttr(tr, "id", id);
    tr.append_attribute("name") = "tbtr";
    text(element(tr, "td", "tc"), QString::number(number));
    const QStringList fields = nrmc.split(QLatin1Char('|'));
    for (int i = 0; i < 3; ++i)
        text(element(tr, "td"), fields.size() > 2 ? fields.at(i) : QString());
    pugi::xml_node actions = element(tr, "td", "tc");
    struct Link { const char* prefix; const char* name; const char* caption; const char* onclick; };
    for (const Link& l : {Link{"cz_ck_", "cz_ck", "查看", nullptr}, Link{"cz_sc_", "cz_sc", "删除", nullptr},
                          Link{"cz_sy_", "cz_sy", "上移", "moveUp(this)"}, Link{"cz_xy_", "cz_xy", "下移", "moveDown(this)"}}) {
        pugi::xml_node a = element(actions, "a", "btn btn-action");
        setAttr(a, "id", QString::fromLatin1(l.prefix) + id);
        a.append_attribute("name") = l.name;
        setAttr(a, "NRZ", nrz);
        a.append_attribute("href") = "#";
        if (l.onclick) {
            a.append_attribute("sfxs") = "yxyc";
            a.append_attribute("onclick") = l.onclick;
            setAttr(a, "style", arrows ? QString() : QStringLiteral("display:none;"));
        }
        text(a, QString::fromUtf8(l.caption));
    }
}

// The post's attachment items whose file exists, in document order. The table, the file count and
// the moves all rest on this list, so an item whose file is gone is neither shown nor counted,
// though it stays in the project.
std::vector<IXMLNode> TAttachmentPage::presentFiles(const IXMLNode& post) const
{
    std::vector<IXMLNode> out;
    for (const IXMLNode& x : xmlbind::items(post, "XXNRS", "XXNR"))
        if (model::contentKind(x) == model::ContentKind::AttachmentList && !present(childText(x, "NRZ")).isEmpty())
            out.push_back(x);
    return out;
}

// --- clicks ------------------------------------------------------------------------------------

void TAttachmentPage::tphtp_HtPanel_lUrlClick(const QVariantMap& attributes)
{
    // Attribute names are compared without regard to case, so the lookup does not depend on how
    // the panel reports them. A missing attribute gives an empty string.
    auto get = [&](const char* name) {
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return it.value().toString();
        return QString();
    };
    const QString dirId = get("DIRID"), conId = get("CONID");
    if (!dirId.isEmpty() && !conId.isEmpty()) {
        showHtmlAddFJ(get("BID"), dirId, conId);
        return;
    }
    platform::Prompter::instance().message(QStringLiteral("程序有误，请重新下载招标文件！"), QStringLiteral("错误信息"),
                                           platform::Prompter::Icon::Error);
}

// Rebuilds the context of a click from the IDs in the right panel. False when the panel or its
// content cannot be found. A true result does not promise a post: s.post stays null for a lot
// without one, and each action has to allow for that.
bool TAttachmentPage::scope(Scope& s) const
{
    const pugi::xml_node glxx = byId(m_right, "veljk_fj_left_glxx");
    if (!glxx)
        return false;
    s.bid = attr(glxx, "BID");
    s.dirId = attr(glxx, "DIRID");
    s.conId = attr(glxx, "CONID");
    s.content = GetAxmlContent(s.dirId, s.conId);
    if (!s.content)
        return false;
    for (const IXMLNode& post : xmlbind::items(s.content, "POSTDATA", "POST"))
        if (childText(post, "BBH") == s.bid) {
            s.post = post;
            break;
        }
    return true;
}

void TAttachmentPage::tphtp_HtPanel_rUrlClick(const QString& id, const QVariantMap& attributes)
{
    QString name, nrz;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        if (it.key().compare(QLatin1String("name"), Qt::CaseInsensitive) == 0)
            name = it.value().toString();
        else if (it.key().compare(QLatin1String("NRZ"), Qt::CaseInsensitive) == 0)
            nrz = it.value().toString();
    }
    // Viewing needs nothing but the stored path, so it is answered before the panel's context is
    // looked up.
    if (name == QLatin1String("cz_ck")) {
        view(nrz);
        return;
    }
    Scope s;
    const bool known = id == QLatin1String("fj_right_scwj") || id == QLatin1String("fj_right_tbztk")
                       || name == QLatin1String("cz_sc") || name == QLatin1String("cz_sy")
                       || name == QLatin1String("cz_xy");
    if (!known || !scope(s))
        return;
    // Removing and moving work on the link's own row and are skipped when the id is not found in
    // the panel; upload and sync need no link.
    const pugi::xml_node link = id.isEmpty() ? pugi::xml_node() : byId(m_right, u8(id).constData());
    if (id == QLatin1String("fj_right_scwj"))
        upload(s);
    else if (id == QLatin1String("fj_right_tbztk"))
        importCredit(s);
    else if (link && name == QLatin1String("cz_sc"))
        remove(s, link);
    else if (link)
        move(s, link, name == QLatin1String("cz_sy"));
}

void TAttachmentPage::myFun_tpfj_wjsm(const QString& value)
{
    // The item may have been taken out of the project since the panel was built; writing to a
    // detached node would lose the text.
    if (!m_descItem || m_descItem->isDetached())
        return;
    m_descItem->setString(ItemForm::TextChild, "NRZ", value);
    // The panel's document is updated as well, so that the next rightHtml() shows the new text and
    // not the one from when the panel was built.
    if (pugi::xml_node input = byId(m_right, "fj_right_wjsm"))
        setAttr(input, "value", value);
    if (m_ctx.contentChanged)
        m_ctx.contentChanged();
}

// --- actions ----------------------------------------------------------------------------------

int TAttachmentPage::maxFiles(const IXMLNode& content) const
{
    // A field that is no number gives -1, which allowAnother() takes as no limit. Zero means one
    // file; a negative number is passed on and also sets no limit.
    bool ok = false;
    const int n = childText(content, "ZJNRS").toInt(&ok);
    if (!ok)
        return -1;
    return n == 0 ? 1 : n;
}

bool TAttachmentPage::allowAnother(const Scope& s)
{
    // With a limit of 3, two present files let another in and three bring up the message. Only
    // files that exist count, so one lost from the folder frees its place.
    const int most = maxFiles(s.content);
    const int count = s.post ? static_cast<int>(presentFiles(s.post).size()) : 0;
    if (count < most || most < 1)
        return true;
    platform::Prompter::instance().message(QStringLiteral("该项内容最多只能上传") + QString::number(most)
                                               + QStringLiteral("个文件，不能再上传文件了！"),
                                           QStringLiteral("提示"));
    return false;
}

void TAttachmentPage::changed(const Scope& s)
{
    if (m_ctx.contentChanged)
        m_ctx.contentChanged();
    tpfj_del_zzhwj(m_ctx.project, m_ctx.workDir, s.dirId, s.bid);
}

void TAttachmentPage::addFile(Scope& s, const QString& source, const QString& name, const QString& origin, int number)
{
    const QString suffix = QFileInfo(source).suffix();
    // The stored path is relative to the work folder and uses a new ID as its name, so two sources
    // of the same name do not overwrite each other. The suffix is kept; the original name lives on
    // in NRMC.
    const QString stored = QStringLiteral("resources/tb/") + ClientHelpers::NewGuidStr2()
                           + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    const QString target = QDir(m_ctx.workDir).filePath(stored);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QString error;
    // The copy comes before any change to the project, so a failure leaves no item pointing at a
    // file that is not there. The exception passes through upload() and importCredit() to whoever
    // delivered the click.
    if (!platform::replaceFileWithCopy(source, target, &error))
        throw std::runtime_error(error.toStdString());
    // The lot's post is made with its first file. It is kept in s, so further files of the same
    // import go into it and do not each create one.
    if (!s.post) {
        s.post = s.content->childNode(QStringLiteral("POSTDATA"))->addChild(QStringLiteral("POST"));
        s.post->setString(ItemForm::TextChild, "ID", childText(s.content, "ID"));
        s.post->setString(ItemForm::TextChild, "BBH", s.bid);
    }
    const QDateTime now = m_ctx.now ? m_ctx.now() : QDateTime::currentDateTime();
    const QString nrmc = name + QLatin1Char('|') + origin + QLatin1Char('|')
                         + now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const IXMLNode x = s.post->childNode(QStringLiteral("XXNRS"))->addChild(QStringLiteral("XXNR"));
    x->setString(ItemForm::TextChild, "NRLB", QStringLiteral("20"));
    x->setString(ItemForm::TextChild, "NRZ", stored);
    x->setString(ItemForm::TextChild, "NRMC", nrmc);
    changed(s);
    // The rows are counted before the new one is added. With none, the new row hides its move
    // links; with one, that row gets its links back, as the two can now change places.
    const std::vector<pugi::xml_node> rows = rowsOf(byId(m_right, "cz_tbody"));
    if (rows.size() == 1)
        setArrows(rows.front(), true);
    appendRow(stored, nrmc, number, !rows.empty());
}

void TAttachmentPage::upload(Scope& s)
{
    if (!allowAnother(s))
        return;
    // The kinds "pdf|doc" become "*.pdf;*.doc", used both in the filter's caption and as its
    // pattern. Without kinds every file is offered.
    QStringList kinds;
    for (const QString& k : childText(s.content, "FJLX").split(QLatin1Char('|'), Qt::SkipEmptyParts))
        kinds << QStringLiteral("*.") + k;
    const QString list = kinds.join(QLatin1Char(';'));
    const QString filter = kinds.isEmpty() ? QStringLiteral("附件文件(*.*)|*.*")
                                           : QStringLiteral("附件文件(") + list + QStringLiteral(")|") + list;
    const QString file = platform::Prompter::instance().chooseOpenFile(QStringLiteral("打开"), QString(), filter);
    if (file.isEmpty())
        return;
    // The tender's kinds hold for a typed name as well.
    if (const QString refused = uploadRefusal(file, allowedExtensions(childText(s.content, "FJLX")));
        !refused.isEmpty()) {
        platform::Prompter::instance().message(refused, QStringLiteral("提示"));
        return;
    }
    bool ok = false;
    const double mb = childText(s.content, "WJDX").toDouble(&ok);
    if (ok && mb > 0 && QFileInfo(file).size() > static_cast<qint64>(mb * 1024 * 1024)) {
        platform::Prompter::instance().message(QStringLiteral("添加文件失败，文件必须小于") + decimalText(mb)
                                                   + QStringLiteral("兆！"),
                                               QStringLiteral("提示"));
        return;
    }
    const int count = s.post ? static_cast<int>(presentFiles(s.post).size()) : 0;
    const QFileInfo info(file);
    addFile(s, file, info.fileName(), QDir::toNativeSeparators(info.absolutePath()), count + 1);
}

void TAttachmentPage::importCredit(Scope& s)
{
    if (!allowAnother(s))
        return;
    CreditSelection request;
    request.address = childText(s.content, "NR");
    bool ok = false;
    const int category = childText(s.content, "NRXZ").toInt(&ok);
    const bool http = request.address.startsWith(QLatin1String("http://")) || request.address.startsWith(QLatin1String("https://"));
    // The sync needs a web address and a category that is a whole number of at least 0; otherwise
    // the tender's data is reported as faulty and the selection is not opened.
    if (request.address.isEmpty() || !http || !ok || category < 0) {
        platform::Prompter::instance().message(QStringLiteral("招标文件数据有误，不能同步诚信库内容！"), QStringLiteral("提示"));
        return;
    }
    request.maxCount = maxFiles(s.content);
    request.md5 = QString::fromLatin1(QCryptographicHash::hash(request.address.toUtf8(), QCryptographicHash::Md5).toHex());
    request.category = QString::number(category);
    request.supplierName = childText(m_ctx.project, "GYSMC");
    request.supplierNo = childText(m_ctx.project, "BMGYSXH");
    QStringList files, captions;
    if (!m_ctx.selectPictures || !m_ctx.selectPictures(request, files, captions))
        return;
    int count = s.post ? static_cast<int>(presentFiles(s.post).size()) : 0;
    for (int i = 0; i < files.size(); ++i) {
        // The import stops at the first missing file; those added before it stay in the project
        // and in the table.
        if (!QFileInfo(files.at(i)).isFile()) {
            platform::Prompter::instance().message(QStringLiteral("下载文件丢失！获取失败！"), QStringLiteral("提示"));
            break;
        }
        // value() gives an empty caption when there are fewer captions than files, where at()
        // would be out of range.
        const QString caption = captions.value(i);
        addFile(s, files.at(i), QFileInfo(caption).fileName(), QStringLiteral("诚信库下载文件"), ++count);
    }
}

void TAttachmentPage::view(const QString& nrz)
{
    const QString file = present(nrz);
    if (file.isEmpty())
        return;
    TItemFiles files({});
    files.context().tempDir = m_ctx.tempDir;
    files.context().shellOpen = m_ctx.shellOpen;
    files.openCopy(file);
}

void TAttachmentPage::remove(Scope& s, pugi::xml_node link)
{
    // The stored path is read first because removing the row below also destroys the link it
    // stands on. It identifies the item, as addFile() gives each file a path of its own.
    const QString nrz = attr(link, "NRZ");
    if (s.post) {
        for (const IXMLNode& x : xmlbind::items(s.post, "XXNRS", "XXNR")) {
            if (model::contentKind(x) != model::ContentKind::AttachmentList || childText(x, "NRZ") != nrz)
                continue;
            const QString file = present(nrz);
            s.post->childNode(QStringLiteral("XXNRS"))->removeChild(x);
            if (!file.isEmpty())
                QFile::remove(file);
            break;
        }
    }
    // The link sits in a cell and the cell in the row, hence two steps up.
    pugi::xml_node row = link.parent().parent();
    pugi::xml_node body = row.parent();
    const size_t before = rowsOf(body).size();
    body.remove_child(row);
    // Two rows before means one is left, and it loses its move links.
    if (before == 2)
        setArrows(rowsOf(body).front(), false);
    changed(s);
}

void TAttachmentPage::move(Scope& s, pugi::xml_node link, bool up)
{
    pugi::xml_node row = link.parent().parent();
    // Text between rows is stepped over. The first row moving up and the last moving down have no
    // neighbour, and nothing happens.
    pugi::xml_node neighbour = up ? row.previous_sibling() : row.next_sibling();
    while (neighbour && neighbour.type() != pugi::node_element)
        neighbour = up ? neighbour.previous_sibling() : neighbour.next_sibling();
    if (!neighbour || !s.post)
        return;
    // Among the files shown only, so the document and the table keep one order.
    const std::vector<IXMLNode> shown = presentFiles(s.post);
    const QString nrz = attr(link, "NRZ");
    for (size_t i = 0; i < shown.size(); ++i) {
        if (childText(shown[i], "NRZ") != nrz)
            continue;
        if ((up && i == 0) || (!up && i + 1 >= shown.size()))
            return;
        // The two items trade places and whatever lies between them stays. With A, B, C in the
        // project and B's file missing, the table shows A and C; moving C up gives C, B, A, and
        // swapNode() makes the same change in the table.
        exchange(shown[i]->dom(), shown[up ? i - 1 : i + 1]->dom());
        swapNode(row, neighbour);
        changed(s);
        return;
    }
}

} // namespace content
