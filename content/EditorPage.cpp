/*
 * Builds the editing page for one directory and lot, carries out the user's edits on it, and
 * writes the answers back into the project's XML. ShowContent resets m_page and buildPage fills it
 * with a group per content, using a KindBranch for kinds that have one. The handlers work on tags
 * that combine a slot number with a running number, and they change m_page, not the posts.
 * SaveWordExecuteEx accepts page-read kinds only if the page was built for the same directory and
 * lot; saveContent then reads the page, lotPost picks the lot's POST, and writePost replaces its
 * items. ContentChanged stays set until a save runs to its end.
 */
#include "content/EditorPage.h"
#include "content/UploadRules.h"
#include "model/ContentKind.h"

#include "boq/excel/VelExcelFrom.h"

#include "common/ClientHelpers.h"
#include "content/DirectoryTrees.h"
#include "content/editor/EditorPageParts.h"
#include "content/editor/TemplateForm.h"
#include "content/rowtables/AgentList.h"
#include "content/rowtables/RowTableEditor.h"
#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "model/TBWorkListRules.h"
#include "model/XmlText.h"
#include "platform/Prompter.h"
#include "bid/PageFill.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <set>
#include <stdexcept>

using xmlbind::childText;
using xmlbind::IXMLNode;
using xmlbind::ItemForm;

namespace content {

namespace editorpage {

// Text that is not a whole number gives the fallback: " 7 " becomes 7, while "" and "3.5" both
// give the fallback.
int numberOr(const QString& text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

// Null when the node is null or was not bound as a TXMLCONTENT. The helpers below therefore test
// the result and fall back to an empty string or a default number.
model::BIDDATA::IXMLCONTENT boundContent(const IXMLNode& c)
{
    return std::dynamic_pointer_cast<model::BIDDATA::TXMLCONTENT>(c);
}

QString contentId(const IXMLNode& c)
{
    const model::BIDDATA::IXMLCONTENT b = boundContent(c);
    return b ? b->findID() : QString();
}

QString contentCaption(const IXMLNode& c)
{
    const model::BIDDATA::IXMLCONTENT b = boundContent(c);
    return b ? b->findNRMC() : QString();
}

// A missing or unreadable SXH counts as 1, so two contents without a number both claim slot 1 and
// buildPage refuses the second one.
int contentSxh(const IXMLNode& c)
{
    const model::BIDDATA::IXMLCONTENT b = boundContent(c);
    return numberOr(b ? b->findSXH() : QString(), 1);
}

// Both kinds keep the display name in text and the full path of the copy in hint, so moveFile and
// readContent can treat them alike.
bool isButtonEdit(ItemKind k)
{
    return k == ItemKind::Attachment || k == ItemKind::File;
}

// A content shown as a tender HTML form page.
bool htmlFormContent(const IXMLNode& c)
{
    const model::BIDDATA::IXMLCONTENT b = boundContent(c);
    if (!b)
        return false;
    const model::ContentKind kind = b->findNRLB();
    return b->findBGFS() == QLatin1String("2") && (kind == model::ContentKind::Table || kind == model::ContentKind::HtmlForm);
}

// The match on BBH is exact, so an empty lotId selects the posts whose BBH is empty, not the posts
// of every lot. Document order is kept, and callers that use front() rely on it.
std::vector<IXMLNode> lotPosts(const IXMLNode& c, const QString& lotId)
{
    std::vector<IXMLNode> out;
    for (const IXMLNode& post : xmlbind::items(c, "POSTDATA", "POST"))
        if (childText(post, "BBH") == lotId)
            out.push_back(post);
    return out;
}

// The agents of a supplier-type answer as posted for the lot: DLSMD of the
// first item of the lot's first POST, PMXH and PPXH paired by position.
QList<TAgent> postedAgents(const IXMLNode& c, const QString& lotId)
{
    QList<TAgent> agents;
    const std::vector<IXMLNode> posts = lotPosts(c, lotId);
    if (posts.empty())
        return agents;
    const std::vector<IXMLNode> answers = xmlbind::items(posts.front(), "XXNRS", "XXNR");
    if (answers.empty())
        return agents;
    for (const IXMLNode& s : xmlbind::items(answers.front(), "DLSMD", "DLSXX")) {
        TAgent agent{childText(s, "ID"), {}};
        const IXMLNode pairs = s->findChild(QStringLiteral("GHXXS"));
        const std::vector<IXMLNode> pm = xmlbind::children(pairs, "PMXH");
        const std::vector<IXMLNode> pp = xmlbind::children(pairs, "PPXH");
        // PMXH sets the count: with three PMXH and two PPXH the third brand gets an empty PPXH,
        // and surplus PPXH entries are ignored.
        for (size_t k = 0; k < pm.size(); ++k)
            agent.brands.push_back({pm[k]->text(), k < pp.size() ? pp[k]->text() : QString()});
        agents << agent;
    }
    return agents;
}

// The agents the save writes. A list without a brand column cannot give an
// agent brands, so there every named agent counts, not only those with brands.
QList<TAgent> agentsToWrite(TMainDM& dm, bool brandColumn)
{
    QList<TAgent> withBrands = dm.AgentsToPost();
    if (brandColumn)
        return withBrands;
    QList<TAgent> all;
    // The rows of DLSMemTable set the order and the membership. Brands are joined in by GYSBH
    // where withBrands has them, and a row with an empty GYSBH is dropped.
    for (const QVariantMap& row : dm.Rows(QStringLiteral("DLSMemTable"))) {
        TAgent agent{row.value(QStringLiteral("GYSBH")).toString(), {}};
        for (const TAgent& a : withBrands)
            if (a.GYSBH == agent.GYSBH)
                agent.brands = a.brands;
        if (!agent.GYSBH.isEmpty())
            all << agent;
    }
    return all;
}

// The line break keeps the two parts apart: id 12 with lot 3 and id 1 with lot 23 would both read
// "123" without it.
QString agentsOwner(const IXMLNode& c, const QString& lotId)
{
    return contentId(c) + QLatin1Char('\n') + lotId;
}

bool flag(const IXMLNode& c, const char* name)
{
    return childText(c, name) == QLatin1String("1");
}

// The handlers get the slot back with buttonTag / kButtonBase, so k must stay below kButtonBase or
// a click would land on the next slot.
void addButton(PageGroup& g, const char* caption, int sxh, int k)
{
    g.buttons.push_back({QString::fromUtf8(caption), sxh * kButtonBase + k});
}

} // namespace editorpage

namespace {

// Kinds whose page this editor builds and whose posts its save rewrites.
// The form, bill and workbook kinds keep their posts until their editors
// exist, so a save never empties answers it cannot show.
bool writtenHere(model::ContentKind kind)
{
    using model::ContentKind;
    return model::isOneOf(kind, {ContentKind::Text, ContentKind::Pictures, ContentKind::Attachment,
                                 ContentKind::SupplierType, ContentKind::HtmlForm});
}

// Kinds that the save reads from the page (or the workbook page).
bool readFromPage(model::ContentKind kind)
{
    using model::ContentKind;
    // A yes here makes SaveWordExecuteEx demand a page built for the same directory and lot. The
    // four kinds excluded can be saved without such a page.
    return !model::isOneOf(kind, {ContentKind::WordDocument, ContentKind::ExcelDocument, ContentKind::CreditMaterials,
                                  ContentKind::AttachmentList});
}

// Writes the structure that postedAgents reads back: one DLSXX per agent, holding the ID and a
// GHXXS with the brand pairs.
void writeAgents(const IXMLNode& xxnr, const QList<TAgent>& agents)
{
    const IXMLNode list = xxnr->childNode(QStringLiteral("DLSMD"));
    auto leaf = [](const IXMLNode& parent, const char* name, const QString& value) {
        parent->addChild(QString::fromLatin1(name))->dom().text().set(value.toUtf8().constData());
    };
    for (const TAgent& agent : agents) {
        const IXMLNode s = list->addChild(QStringLiteral("DLSXX"));
        s->setString(ItemForm::TextChild, "ID", agent.GYSBH);
        const IXMLNode pairs = s->childNode(QStringLiteral("GHXXS"));
        // PMXH and PPXH are both added for each brand, even when a value is empty. Leaving out an
        // empty one would shift the later pairs, because the reader matches them by position.
        for (const TAgentBrand& b : agent.brands) {
            leaf(pairs, "PMXH", b.PMXH);
            leaf(pairs, "PPXH", b.PPXH);
        }
    }
}

QString kindName(ItemKind k)
{
    switch (k) {
    case ItemKind::Memo: return QStringLiteral("memo");
    case ItemKind::Picture: return QStringLiteral("picture");
    case ItemKind::Attachment: return QStringLiteral("attachment");
    case ItemKind::File: return QStringLiteral("file");
    case ItemKind::Choice: return QStringLiteral("choice");
    }
    return {};
}

} // namespace

using namespace editorpage;

// Searches the contents in directory order and returns the first converted file that exists on
// disk. Within a post, ZZHWJ is tried before the ZHWJ of the first answer. An empty result means
// buildPage goes on to build the editors.
QString proofFile(const IXMLNode& directory, const QString& lotId, const QString& workDir)
{
    const xmlbind::StoredPathRoot work(workDir);
    // A stored path counts only when it resolves to a file, so an entry whose file has gone is
    // passed over and the search continues.
    auto existing = [&](const QString& stored) {
        bool isFile = false;
        const QString file = stored.isEmpty() ? QString() : work.resolve(stored, &isFile);
        return isFile ? file : QString();
    };
    for (const IXMLNode& c : directoryContents(directory)) {
        if (!model::isOneOf(model::contentKind(c), {model::ContentKind::Attachment, model::ContentKind::Table,
                                                    model::ContentKind::AttachmentList, model::ContentKind::HtmlForm}))
            continue;
        for (const IXMLNode& post : lotPosts(c, lotId)) {
            QString file = existing(childText(post, "ZZHWJ"));
            if (file.isEmpty()) {
                const std::vector<IXMLNode> answers = xmlbind::items(post, "XXNRS", "XXNR");
                if (!answers.empty())
                    file = existing(childText(answers.front(), "ZHWJ"));
            }
            if (!file.isEmpty())
                return file;
        }
    }
    return {};
}

// --- page ------------------------------------------------------------------------

PageGroup* EditorPage::group(int sxh)
{
    for (PageGroup& g : groups)
        if (g.sxh == sxh)
            return &g;
    return nullptr;
}

const PageGroup* EditorPage::group(int sxh) const
{
    // The cast only reuses the lookup above, which changes nothing.
    return const_cast<EditorPage*>(this)->group(sxh);
}

// Looks through all groups, because a tag is unique on the page. The holder is set only on a hit,
// so callers should start it as null. The pointer is lost once that group's items grow or shrink.
PageItem* EditorPage::item(int tag, PageGroup** holder)
{
    for (PageGroup& g : groups)
        for (PageItem& i : g.items)
            if (i.tag == tag) {
                if (holder)
                    *holder = &g;
                return &i;
            }
    return nullptr;
}

// Gives the page as plain text, one line per group, button and item, in the order in which the
// page holds them.
QString EditorPage::describe(const QString& workDir) const
{
    const QString prefix = workDir + QLatin1Char('/');
    // Paths under workDir are shown relative to it, so the text does not depend on where the bid
    // is unpacked: with workDir "/w", "/w/resources/tb/a.pdf" becomes "resources/tb/a.pdf". Other
    // paths stay whole.
    auto shown = [&](const QString& path) {
        return !workDir.isEmpty() && path.startsWith(prefix) ? path.mid(prefix.size()) : path;
    };
    QString out = QStringLiteral("page %1\n").arg(page);
    if (!proofFile.isEmpty())
        out += QStringLiteral("proof %1\n").arg(shown(proofFile));
    for (const PageGroup& g : groups) {
        out += QStringLiteral("group %1 \"%2\"%3\n").arg(g.sxh).arg(g.caption, g.filePanel ? QStringLiteral(" panel") : QString());
        for (const PageButton& b : g.buttons)
            out += QStringLiteral("  button %1 %2\n").arg(b.tag).arg(b.caption);
        // When both links are set the line reads "credit"; the attached files are listed in either
        // case.
        if (g.attachmentLink || g.creditLink)
            out += QStringLiteral("  %1 \"%2\"\n")
                       .arg(g.creditLink ? QStringLiteral("credit") : QStringLiteral("attached"),
                            g.attachedFiles.join(QLatin1Char('|')));
        for (const PageItem& i : g.items) {
            out += QStringLiteral("  %1 %2").arg(kindName(i.kind)).arg(i.tag);
            if (i.kind == ItemKind::Choice)
                out += QStringLiteral(" chosen=%1").arg(i.choice);
            if (!i.text.isEmpty())
                out += QStringLiteral(" text=\"%1\"").arg(i.text);
            if (!i.caption.isEmpty())
                out += QStringLiteral(" caption=%1").arg(i.caption);
            if (!i.hint.isEmpty())
                out += QStringLiteral(" hint=%1").arg(shown(i.hint));
            if (i.readOnly)
                out += QStringLiteral(" readonly");
            out += QLatin1Char('\n');
        }
    }
    for (const AttachmentEntry& e : attachmentEntries)
        out += QStringLiteral("attachment-list \"%1\" %2\n").arg(e.name, e.contentId);
    if (!attachmentEntries.empty())
        out += QStringLiteral("heading \"%1\" splitter %2\n").arg(attachmentHeading).arg(splitterPercent);
    return out;
}

// --- host --------------------------------------------------------------------------

bool EditorHost::shellOpen(const QString& file)
{
    return ClientHelpers::ShellOpenFile(file);
}

QString EditorHost::privateTempDir() const
{
    return ClientHelpers::GetTempDir();
}

// --- build ---------------------------------------------------------------------------

void TEditorCore::message(const QString& text, const QString& caption, bool error)
{
    platform::Prompter::instance().message(text, caption,
                                           error ? platform::Prompter::Icon::Error : platform::Prompter::Icon::Information);
}

// Turns a stored path into the full path of an existing file. A blank path, an unset workDir, a
// missing file and a folder all give an empty string, so callers need just one test.
QString TEditorCore::resolve(const QString& stored) const
{
    if (stored.trimmed().isEmpty() || m_ctx.workDir.isEmpty())
        return {};
    bool isFile = false;
    const QString file = xmlbind::StoredPathRoot(m_ctx.workDir).resolve(stored, &isFile);
    return isFile ? file : QString();
}

void TEditorCore::ShowContent(const QString& ABId, const IXMLNode& ixmldir)
{
    // The Excel page's workbook is closed before any other node shows.
    if (m_ctx.excelPage && m_ctx.excelPage->Opened())
        m_ctx.excelPage->CloseFile();
    if (!ixmldir || m_host.isLocked() || m_busy)
        return;
    // The busy mark keeps a second ShowContent or a save from starting while the page is half
    // built, for instance from inside a message box.
    m_busy = true;
    // Done in a destructor so that the lock and the busy mark are released even when buildPage
    // throws; otherwise each later show or save would be refused.
    struct EndSteps {
        TEditorCore* self;
        ~EndSteps()
        {
            self->m_host.setLocked(false);
            self->m_busy = false;
        }
    } endSteps{this};
    buildPage(ABId, ixmldir);
}

// Null means that no unit is registered for the kind; buildPage then falls back to buildContent,
// and saveContent to readContent.
KindBranch* TEditorCore::branch(model::ContentKind kind) const
{
    const auto it = m_branches.find(kind);
    return it == m_branches.end() ? nullptr : it->second;
}

// Every field tied to the previous node is cleared before anything is read from the new one. The
// early return for a proof file thus leaves an empty page, not the old node's groups.
void TEditorCore::buildPage(const QString& ABId, const IXMLNode& dir)
{
    m_page.autoCalcYHL = false;
    m_page.forms.reset();
    m_page.nrFlowNo = 0;
    m_page.ZJNRS.fill(0);
    m_page.ZJNR_GS.fill(0);
    m_page.selnrFlowNo = -1;   // flow numbers start again, so an old selection would point elsewhere
    m_page.groups.clear();
    m_page.attachmentEntries.clear();
    m_page.firstAttachmentContentId.clear();
    m_page.attachmentHeading.clear();
    m_page.creditContents.clear();
    m_page.refusedContents.clear();
    m_page.proofFile.clear();
    m_page.formPdfButton = false;
    m_page.rowTables.clear();
    m_page.agents.reset();
    if (m_ctx.htmlForms)
        m_ctx.htmlForms->clear();
    // Stays false until the editors are about to be built. A page that shows a proof file
    // therefore fails pageMatches, and a save cannot take its empty groups for the user's answers.
    m_page.editorsBuilt = false;
    m_page.directoryId = childText(dir, "ID");
    m_page.lotId = ABId;
    m_page.gAmountWordsTable.reset();
    m_lotPackage = nullptr;
    // MBTG "1" marks a directory answered per lot, so the lot's PACKAGE is looked up. For other
    // directories m_lotPackage stays null.
    if (childText(dir, "MBTG") == QLatin1String("1"))
        for (const IXMLNode& pkg : xmlbind::items(m_ctx.project, "PACKAGES", "PACKAGE"))
            if (childText(pkg, "ID") == ABId) {
                m_lotPackage = pkg;
                break;
            }

    const std::vector<IXMLNode> contents = directoryContents(dir);
    if (!contents.empty())
        m_page.gAmountWordsTable.emplace();
    // Unless re-editing was asked for, an existing proof file is shown in place of the editors and
    // nothing further is built.
    if (!gReEditContent) {
        m_page.proofFile = proofFile(dir, ABId, m_ctx.workDir);
        if (!m_page.proofFile.isEmpty()) {
            m_page.page = QStringLiteral("tp_nrlb2");
            return;
        }
    }

    m_page.editorsBuilt = true;
    bool formMet = false;
    bool firstAttachment = true;
    std::set<int> used;
    // Runs on the way out, after the loop has ended or broken off. Kinds later in the directory
    // may set another page name, but once a Table content was met the form page wins.
    struct FormPage {
        bool& met;
        EditorPage& page;
        ~FormPage()
        {
            if (met)
                page.page = QStringLiteral("tp_form");
        }
    } formPage{formMet, m_page};
    for (const IXMLNode& c : contents) {
        const int sxh = contentSxh(c);
        const QString kind = childText(c, "NRLB");
        const model::ContentKind type = model::parseContentKind(kind);
        // Slots run from 0 to 20, the range that also guards ZJNRS and ZJNR_GS. The range tests
        // come first, so a number outside it is never entered in used. Refused ids are remembered,
        // and the save leaves those contents' posts alone.
        if (sxh < 0 || sxh > 20 || !used.insert(sxh).second) {
            // One slot per number: a second content there could not be told apart.
            m_page.refusedContents << contentId(c);
            message(QStringLiteral("招标文件错误！"), QStringLiteral("错误提示"), true);
            continue;
        }
        const model::BIDDATA::IXMLCONTENT bound = boundContent(c);
        // Negative and unreadable limits become 0, which appendLimitReached takes as no limit.
        m_page.ZJNRS[sxh] = std::max(0, numberOr(bound ? bound->findZJNRS() : QString(), 0));
        if (type == model::ContentKind::Table)
            formMet = true;
        if (KindBranch* b = branch(type)) {
            // A branch that returns false ends the loop, so later contents get no groups; the link
            // groups below are still added.
            if (!b->build(*this, ABId, dir, c))
                break;
            continue;
        }
        buildContent(ABId, dir, c, sxh, kind, firstAttachment);
    }
    addLinkGroups(ABId, contents);
    // Called last, once the loop has settled which content holds the first attachment. Without a
    // directory id there is nothing to address, so the call is skipped.
    if (!m_page.firstAttachmentContentId.isEmpty() && !m_page.directoryId.isEmpty())
        m_host.showHtmlAddFJ(ABId, m_page.directoryId, m_page.firstAttachmentContentId);
}

// The reference returned is good until the next newGroup, since growing the vector may move the
// groups. Calling this also switches the page to the form page.
PageGroup& TEditorCore::newGroup(const IXMLNode& c, int sxh)
{
    PageGroup g;
    g.sxh = sxh;
    g.contentId = contentId(c);
    g.caption = contentCaption(c);
    m_page.groups.push_back(std::move(g));
    m_page.page = QStringLiteral("tp_form");
    return m_page.groups.back();
}

// Handles the kinds that have no registered branch. The simple kinds get a group through their
// build method, while the bill kinds just choose the page to show.
void TEditorCore::buildContent(const QString& ABId, const IXMLNode& dir, const IXMLNode& c, int sxh,
                               const QString& kind, bool& firstAttachment)
{
    // The kinds with a page of their own are built in their units (content/editor/*Branch.cpp).
    const model::ContentKind type = model::parseContentKind(kind);
    if (type == model::ContentKind::Text) {
        buildText(ABId, c, sxh);
    } else if (type == model::ContentKind::Pictures) {
        buildPictures(ABId, c, sxh);
    } else if (type == model::ContentKind::Attachment) {
        buildAttachment(ABId, c, sxh);
    } else if (type == model::ContentKind::SupplierType) {
        buildSupplierType(ABId, c, sxh);
    } else if (type == model::ContentKind::AttachmentList) {
        buildAttachmentList(ABId, dir, c, firstAttachment);
    } else if (type == model::ContentKind::Table || type == model::ContentKind::HtmlForm) {
        buildForm(ABId, dir, c, sxh, type, kind);
    } else if (type == model::ContentKind::BillDatabase) {
        m_page.page = QStringLiteral("tp_sdb");
    } else if (type == model::ContentKind::PricedBill) {
        m_page.page = QStringLiteral("tp_sdb_ex");
    } else if (type == model::ContentKind::CreditMaterials) {
        // Alone in its directory it has the credit-library page to itself;
        // beside other contents the form page leads there (addLinkGroups).
        m_page.creditContents << contentId(c);
        if (directoryContents(dir).size() == 1) {
            m_host.showCXK(m_lotPackage, dir);
            m_page.page = QStringLiteral("tp_cxk2");
        }
    } else if (type == model::ContentKind::BillWorkbook) {
        m_page.page = QStringLiteral("tp_xls_qd");
    } else if (type == model::ContentKind::WordDocument || type == model::ContentKind::ExcelDocument || type == model::ContentKind::TenderFile) {
        // These kinds get here only when no branch is registered for them. The tender file is then
        // reported as faulty and the loop goes on with the next content.
        message(QStringLiteral("招标文件错误！"), QStringLiteral("错误提示"), true);
    }
}

// Turns the lot's posted answers back into page items, the reverse of what readContent does. With
// mainPicture set, g.items must already hold the main picture as its first item, because front()
// is filled in place.
void TEditorCore::addPostedItems(PageGroup& g, const IXMLNode& c, const QString& ABId, int sxh, bool mainPicture)
{
    bool mainTaken = false;
    for (const IXMLNode& post : lotPosts(c, ABId)) {
        for (const IXMLNode& x : xmlbind::items(post, "XXNRS", "XXNR")) {
            const model::ContentKind kind = model::contentKind(x);
            PageItem item;
            if (kind == model::ContentKind::Pictures) {
                const QString file = resolve(childText(x, "NRZ"));
                // A picture whose file is missing is skipped before the main slot is taken. With
                // posts a (missing), b and c, b fills the main picture and c becomes the first
                // extra item.
                if (file.isEmpty())
                    continue;
                if (mainPicture && !mainTaken) {
                    mainTaken = true;
                    PageItem& main = g.items.front();
                    main.caption = QFileInfo(file).fileName();
                    // For pictures the caption holds the name of the stored copy and the hint
                    // holds the name the user knows. Attachments further down use text for the
                    // name and hint for the full path.
                    main.hint = ClientHelpers::XmlUnescape(childText(x, "NRMC"));
                    continue;
                }
                item.kind = ItemKind::Picture;
                item.caption = QFileInfo(file).fileName();
                item.hint = ClientHelpers::XmlUnescape(childText(x, "NRMC"));
            } else if (kind == model::ContentKind::Text) {
                item.kind = ItemKind::Memo;
                item.text = ClientHelpers::XmlUnescape(childText(x, "NRZ"));
            } else if (kind == model::ContentKind::Attachment) {
                const QString file = resolve(childText(x, "NRZ"));
                if (file.isEmpty())
                    continue;
                item.kind = ItemKind::Attachment;
                item.text = ClientHelpers::XmlUnescape(childText(x, "NRMC"));
                item.hint = file;
            } else {
                continue;
            }
            // The flow number runs on over the whole page, so tags stay unique: if slot 2 took
            // numbers 1 and 2, slot 3 starts at 3 * kItemBase + 3. Counting before use keeps a
            // remainder of 0 free for the main item. The number must stay below kItemBase, or the
            // division would give the wrong slot.
            item.tag = sxh * kItemBase + ++m_page.nrFlowNo;
            g.items.push_back(item);
        }
    }
}

// Lists the lot's posted attachments as file rows; answers of other kinds are passed over.
void TEditorCore::addFileList(PageGroup& g, const IXMLNode& c, const QString& ABId, int sxh)
{
    for (const IXMLNode& post : lotPosts(c, ABId)) {
        for (const IXMLNode& x : xmlbind::items(post, "XXNRS", "XXNR")) {
            if (model::contentKind(x) != model::ContentKind::Attachment)
                continue;
            const QString converted = childText(x, "ZHWJ");
            // A converted file that no longer exists is struck from the post while the page is
            // built. This changes the project, so ContentChanged is set although the user has
            // edited nothing.
            if (!converted.trimmed().isEmpty() && resolve(converted).isEmpty()) {
                x->setString(ItemForm::TextChild, "ZHWJ", QString());
                ContentChanged = true;
            }
            const QString file = resolve(childText(x, "NRZ"));
            if (file.isEmpty())
                continue;
            PageItem item;
            item.kind = ItemKind::File;
            item.tag = sxh * kItemBase + ++m_page.nrFlowNo;
            item.text = ClientHelpers::XmlUnescape(childText(x, "NRMC"));
            item.hint = file;
            g.items.push_back(item);
        }
    }
}

// --- handlers ----------------------------------------------------------------------

IXMLNode TEditorCore::pageContent(int sxh) const
{
    const PageGroup* g = m_page.group(sxh);
    if (!g)
        return nullptr;
    const IXMLNode dir = findDirectory(m_ctx.project, m_page.directoryId);
    for (const IXMLNode& c : directoryContents(dir))
        if (contentId(c) == g->contentId && contentSxh(c) == sxh)
            return c;
    return nullptr;
}

void TEditorCore::zjnrOnClick(int tag)
{
    // A tag that is a whole multiple of kItemBase belongs to the slot's main item. It cannot be
    // selected, so the delete and move buttons never act on it.
    m_page.selnrFlowNo = tag % kItemBase != 0 ? tag : -1;
}

void TEditorCore::btnDelZJClick(int buttonTag, bool fromButton)
{
    if (!fromButton) {
        message(QStringLiteral("不支持的类型！"));
        return;
    }
    const int n = buttonTag / kButtonBase;
    // The selection must lie in the same slot as the button. With an item of slot 3 selected, the
    // delete button of slot 2 asks for a selection and removes nothing.
    if (m_page.selnrFlowNo <= 0 || m_page.selnrFlowNo / kItemBase != n) {
        message(QStringLiteral("请先选择需要删除的内容！"));
        return;
    }
    PageGroup* g = nullptr;
    if (PageItem* it = m_page.item(m_page.selnrFlowNo, &g)) {
        // The tag is copied first, because the erase makes the pointer into the items invalid.
        const int tag = it->tag;
        g->items.erase(std::find_if(g->items.begin(), g->items.end(), [tag](const PageItem& i) { return i.tag == tag; }));
        ContentChanged = true;
        // The deleted tag must not remain selected, or the next click would look for an item that
        // is gone.
        m_page.selnrFlowNo = -1;
    }
}

// A limit of 0 means none. With a limit of 3, appends pass while the count is 0, 1 or 2, and the
// next one is refused with a message. A slot outside 0 to 20 is refused without a message, before
// the arrays are indexed.
bool TEditorCore::appendLimitReached(int n)
{
    if (n < 0 || n > 20)
        return true;
    if (m_page.ZJNRS[n] >= 1 && m_page.ZJNR_GS[n] >= m_page.ZJNRS[n]) {
        message(QStringLiteral("本节点最多允许追加个数为") + QString::number(m_page.ZJNRS[n]) + QStringLiteral("，不能在追加!"));
        return true;
    }
    return false;
}

void TEditorCore::btnAppendWZClick(int buttonTag)
{
    const int n = buttonTag / kButtonBase;
    PageGroup* g = m_page.group(n);
    if (!g || appendLimitReached(n))
        return;
    PageItem item;
    // The new memo starts empty. readContent leaves empty memos out, and setItemText marks the
    // change once there is text.
    item.kind = ItemKind::Memo;
    item.tag = n * kItemBase + ++m_page.nrFlowNo;
    g->items.push_back(item);
    ++m_page.ZJNR_GS[n];
}

// Builds a dialog filter from a list split by "|": "jpg|png" with label X gives
// "X(*.jpg;*.png)|*.jpg;*.png". Empty parts are dropped, and a list with no entries gives the
// fallback.
QString TEditorCore::fileFilter(const QString& extensions, const QString& label, const QString& fallback)
{
    QStringList patterns;
    for (const QString& e : extensions.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        patterns << QStringLiteral("*.") + e;
    if (patterns.isEmpty())
        return fallback;
    const QString pattern = patterns.join(QLatin1Char(';'));
    return label + QLatin1Char('(') + pattern + QStringLiteral(")|") + pattern;
}

// Shared by the append buttons: asks for a file, checks kind and size, and copies it into the
// bid's folder. The result is the full path of the copy, or empty when the user cancels or the
// file is refused. A failed copy throws, and chosen is set only on success.
QString TEditorCore::chooseAndCopy(int n, const Limits& limits, QString* chosen)
{
    const IXMLNode c = pageContent(n);
    if (!c)
        return {};
    // A null list name means that the content has no element for allowed kinds, so the fallback
    // filter applies as it stands.
    const QString filter = limits.list.isNull() ? limits.fallback
                                                : fileFilter(childText(c, limits.list.toLatin1().constData()),
                                                             limits.label, limits.fallback);
    const QString file = platform::Prompter::instance().chooseOpenFile(QStringLiteral("打开"), QString(), filter);
    if (file.isEmpty())
        return {};
    // The filter's kinds hold for a typed name as well.
    if (const QString refused = uploadRefusal(file, filterExtensions(filter), limits.picture); !refused.isEmpty()) {
        message(refused);
        return {};
    }
    bool ok = false;
    // A size limit that is missing or not a number becomes 0, which switches the size check off.
    double m = childText(c, limits.sizeElement.toLatin1().constData()).trimmed().toDouble(&ok);
    if (!ok)
        m = 0;
    // The limit is in megabytes and may be a fraction: 0.5 gives 524288 bytes, so a file of
    // exactly that size passes and one byte more is refused.
    if (m > 0 && static_cast<qint64>(std::floor(m * 1024 * 1024)) < QFileInfo(file).size()) {
        message(limits.sizeMessage + xmlbind::formatNumber(m) + QStringLiteral("兆！"));
        return {};
    }
    const QString suffix = QFileInfo(file).suffix();
    // The copy gets a new generated name, so two chosen files with the same name do not collide.
    // It must lie in resources/tb, because readContent rebuilds the stored path from that folder
    // and the bare file name.
    const QString target = m_ctx.workDir + QStringLiteral("/resources/tb/") + ClientHelpers::NewGuidStr2()
                           + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    // QFile::copy does not overwrite, so anything already at the target has to go first.
    QFile::remove(target);
    QFile source(file);
    if (!source.copy(target))
        throw std::runtime_error(QStringLiteral("复制文件失败：%1（%2）").arg(file, source.errorString()).toStdString());
    *chosen = QFileInfo(file).fileName();
    return target;
}

// The group for n must exist, since the pointer is used unchecked; the append handlers test this
// before they open the file dialog.
void TEditorCore::appendItem(int n, PageItem item)
{
    item.tag = n * kItemBase + ++m_page.nrFlowNo;
    m_page.group(n)->items.push_back(item);
    ++m_page.ZJNR_GS[n];
    ContentChanged = true;
}

void TEditorCore::btnAppendTPClick(int buttonTag)
{
    const int n = buttonTag / kButtonBase;
    PageGroup* g = m_page.group(n);
    if (!g || appendLimitReached(n))
        return;
    QString chosen;
    const QString copy = chooseAndCopy(n, {QStringLiteral("ZJTPLX"), QStringLiteral("图片文件"), QStringLiteral("图片文件(*.jpg)|*.jpg"),
                                           QStringLiteral("ZJTPDX"), QStringLiteral("追加失败，图片文件必须小于"), true},
                                       &chosen);
    if (copy.isEmpty())
        return;
    // Pictures keep the copy's bare file name in caption, which picDblClick and readContent
    // complete with resources/tb.
    PageItem item;
    item.kind = ItemKind::Picture;
    item.caption = QFileInfo(copy).fileName();
    item.hint = chosen;
    appendItem(n, item);
}

void TEditorCore::btnAppendFJClick(int buttonTag)
{
    const int n = buttonTag / kButtonBase;
    PageGroup* g = m_page.group(n);
    if (!g || appendLimitReached(n))
        return;
    QString chosen;
    const QString copy = chooseAndCopy(n, {QStringLiteral("ZJFJLX"), QStringLiteral("附件文件"),
                                           QStringLiteral("附件文件(*.doc;*.docx)|*.doc;*.docx"), QStringLiteral("ZJFJDX"),
                                           QStringLiteral("追加失败，文件必须小于")},
                                       &chosen);
    if (copy.isEmpty())
        return;
    // Attachments keep the full path of the copy in hint, where fjButtonClick looks for it, and
    // show the chosen name as text.
    PageItem item;
    item.kind = ItemKind::Attachment;
    item.text = chosen;
    item.hint = copy;
    appendItem(n, item);
}

void TEditorCore::BtnAddPicClick(int buttonTag)
{
    const int n = buttonTag / kButtonBase;
    PageGroup* g = nullptr;
    // The main picture's tag is n * kItemBase with no flow number. It is replaced in place, so
    // this button adds no item and does not touch the append count.
    PageItem* main = m_page.item(n * kItemBase, &g);
    if (!main || main->kind != ItemKind::Picture)
        return;
    QString chosen;
    const QString copy = chooseAndCopy(n, {QString(), QString(), QStringLiteral("JPEG Files|*.jpg;*.jpeg"), QStringLiteral("WJDX"),
                                           QStringLiteral("追加失败，图片文件必须小于"), true},
                                       &chosen);
    if (copy.isEmpty())
        return;
    main = m_page.item(n * kItemBase);
    main->caption = QFileInfo(copy).fileName();
    main->hint = chosen;
    main->hintShown = true;
    ContentChanged = true;
}

void TEditorCore::btnAppendZFJClick(int buttonTag, bool fromButton)
{
    if (!fromButton) {
        message(QStringLiteral("不支持的类型！"));
        return;
    }
    const int n = buttonTag / kButtonBase;
    if (!m_page.group(n))
        return;
    QString chosen;
    const QString copy = chooseAndCopy(n, {QStringLiteral("FJLX"), QStringLiteral("附件文件"),
                                           QStringLiteral("附件文件(*.doc;*.docx;*.pdf)|*.doc;*.docx;*.pdf"),
                                           QStringLiteral("WJDX"), QStringLiteral("追加失败，文件必须小于")},
                                       &chosen);
    if (copy.isEmpty())
        return;
    PageItem item;
    item.kind = ItemKind::File;
    item.text = chosen;
    item.hint = copy;
    appendItem(n, item);
}

void TEditorCore::btnMoveUpZFJClick(int buttonTag, bool fromButton)
{
    moveFile(buttonTag, true, fromButton);
}

void TEditorCore::btnMoveDownZFJClick(int buttonTag, bool fromButton)
{
    moveFile(buttonTag, false, fromButton);
}

// Swaps the contents of two file rows and leaves the tags where they are, so the order by tag
// stays valid and no item moves in the vector.
void TEditorCore::moveFile(int buttonTag, bool up, bool fromButton)
{
    if (!fromButton) {
        message(QStringLiteral("不支持的类型！"));
        return;
    }
    const int n = buttonTag / kButtonBase;
    const int sel = m_page.selnrFlowNo;
    if (sel <= 0 || sel / kItemBase != n) {
        message(up ? QStringLiteral("请先选择需要上移的内容！") : QStringLiteral("请先选择需要下移的内容！"));
        return;
    }
    PageItem* selected = nullptr;
    PageItem* partner = nullptr;
    for (PageGroup& g : m_page.groups)
        for (PageItem& i : g.items) {
            if (!isButtonEdit(i.kind))
                continue;
            if (i.tag == sel && !selected)
                selected = &i;
            // The partner is the nearest tag in the chosen direction. With flow numbers 1, 2 and 5
            // in the slot and 5 selected, moving up pairs it with 2. The strict bounds leave out
            // the main item and the neighbouring slots.
            const bool candidate = up ? (i.tag > n * kItemBase && i.tag < sel) : (i.tag > sel && i.tag < (n + 1) * kItemBase);
            if (candidate && (!partner || (up ? i.tag > partner->tag : i.tag < partner->tag)))
                partner = &i;
        }
    // The top row has no partner above and the last row none below, so the move ends there without
    // a message.
    if (!selected || !partner)
        return;
    std::swap(selected->text, partner->text);
    std::swap(selected->hint, partner->hint);
    // The selection moves to the partner's tag, because that is where the user's file now is;
    // pressing the button again moves the same file on.
    zjnrOnClick(partner->tag);
}

void TEditorCore::openCopy(const QString& file)
{
    // The desktop opener gets a private copy: what it does to it never
    // reaches the bid's own file.
    const QString copy = ClientHelpers::ViewingCopy(file, m_host.privateTempDir());
    if (!copy.isEmpty())
        m_host.shellOpen(copy);
}

void TEditorCore::fjButtonClick(int itemTag)
{
    const PageItem* it = m_page.item(itemTag);
    if (!it || it->hint.isEmpty() || m_ctx.workDir.isEmpty())
        return;
    // The hint is a full path, while resolve expects one relative to workDir. Going through
    // resolve also confirms that the file still exists before it is opened.
    const QString relative = QDir(m_ctx.workDir).relativeFilePath(it->hint);
    const QString file = resolve(relative);
    if (!file.isEmpty())
        openCopy(file);
}

void TEditorCore::picDblClick(int itemTag)
{
    const PageItem* it = m_page.item(itemTag);
    if (!it || it->caption.isEmpty())
        return;
    // Any folder part of the caption is dropped, so the picture is looked for directly in
    // resources/tb.
    const QString file = resolve(QStringLiteral("resources/tb/") + QFileInfo(it->caption).fileName());
    if (!file.isEmpty())
        openCopy(file);
}

// Applies to memos that can be edited. Setting the same text again does not mark the bid as
// changed.
void TEditorCore::setItemText(int itemTag, const QString& text)
{
    PageItem* it = m_page.item(itemTag);
    if (!it || it->kind != ItemKind::Memo || it->readOnly || it->text == text)
        return;
    // Longer text is cut without a message: 1500 characters are stored as the first 1024.
    it->text = text.left(1024);
    ContentChanged = true;
}

// GYSXZClick runs only when the choice really changed, so choosing the same entry again does not
// repeat its messages or reload the agents.
void TEditorCore::setChoice(int sxh, int index)
{
    PageGroup* g = m_page.group(sxh);
    if (!g)
        return;
    bool chosen = false;
    for (PageItem& it : g->items)
        if (it.kind == ItemKind::Choice && it.choice != index) {
            it.choice = index;
            ContentChanged = true;
            chosen = true;
        }
    if (chosen)
        GYSXZClick(sxh);
}

// Follows the supplier choice: 1 takes the agent list away, 0 shows it if the tender offers agents
// and items to choose from. Other values do nothing.
void TEditorCore::GYSXZClick(int sxh)
{
    PageGroup* g = m_page.group(sxh);
    if (!g)
        return;
    int index = -1;
    for (const PageItem& it : g->items)
        if (it.kind == ItemKind::Choice)
            index = it.choice;
    if (index == 1) {
        if (g->agentList) {
            g->agentList = false;
            ContentChanged = true;
        }
        return;
    }
    TMainDM* dm = m_ctx.mainDM;
    if (index != 0 || !dm)
        return;   // without the data module the posted agents stay as they are
    if (dm->RecordCount(QStringLiteral("ZBGHSTable")) == 0) {
        message(QStringLiteral("招标文件中没有可供选择的代理商信息"));
        return;
    }
    if (dm->RecordCount(QStringLiteral("PTIME_MemTable")) == 0) {
        message(QStringLiteral("招标文件中没有可供选择的品目信息"));
        return;
    }
    ContentChanged = true;
    const IXMLNode c = pageContent(sxh);
    // A list already on the page is left alone, because restoring the posted agents again would
    // overwrite what the user has entered since.
    if (g->agentList || !c)
        return;
    restoreAgents(c, m_page.lotId);
    g->agentList = true;
    // The brand column needs both a project whose XMLB is not 0 and at least one product. Without
    // it the list is built for agents alone.
    const bool brandColumn = numberOr(childText(m_ctx.project, "XMLB"), 0) != 0 && !dm->Products().isEmpty();
    m_page.agents = std::make_shared<TAgentList>(*dm, brandColumn, [this] { ContentChanged = true; });
}

void TEditorCore::restoreAgents(const IXMLNode& c, const QString& lotId)
{
    if (!m_ctx.mainDM)
        return;
    // The data module's tables are shared, so AgentsOwner is set along with them to record which
    // content and lot they now hold.
    m_ctx.mainDM->RestoreAgents(postedAgents(c, lotId));
    m_ctx.mainDM->AgentsOwner = agentsOwner(c, lotId);
}

bool TEditorCore::heldByOffice(const IXMLNode& c) const
{
    return m_ctx.veloffcie && m_ctx.veloffcie->icontent && contentId(c) == contentId(m_ctx.veloffcie->icontent);
}

// --- save -------------------------------------------------------------------------------

bool TEditorCore::pageMatches(const QString& dirId, const QString& lotId) const
{
    return m_page.editorsBuilt && m_page.directoryId == dirId && m_page.lotId == lotId;
}

// Collects what the page holds for one content and leaves the XML untouched. The items come back
// in the order in which writePost will store them.
std::vector<TEditorCore::PostedItem> TEditorCore::readContent(const IXMLNode& content, const QString& kind, int sxh)
{
    const model::ContentKind type = model::parseContentKind(kind);
    std::vector<PostedItem> out;
    // The bill kinds come from the open document, not from a group. The holder is used unchecked
    // here; saveContent has asked heldByOffice first.
    if (type == model::ContentKind::BillWorkbook || type == model::ContentKind::BillDatabase) {
        const TvelOffice& office = *m_ctx.veloffcie;
        const QString doc = QDir::isAbsolutePath(office.docfile) ? office.getUrlPath(office.docfile) : office.docfile;
        out.push_back({kind, doc, {}, type == model::ContentKind::BillWorkbook ? office.qdpzwj : QString(), {}});
        return out;
    }
    const PageGroup* g = m_page.group(sxh);
    // A slot whose group belongs to another content yields nothing, so its items cannot end up in
    // the wrong answer.
    if (!g || g->contentId != contentId(content))
        return out;
    if (type == model::ContentKind::HtmlForm || htmlFormContent(content)) {
        PostedItem form{kind, {}, {}, {}, {}, {}};
        if (htmlFormContent(content)) {
            // The save reads only pages that have their browser.
            form.fill = m_ctx.htmlForms->read(sxh, content, kind, m_page.forms);
        }
        out.push_back(std::move(form));
    }
    // A supplier answer is read by its own method, and the general item loop below is not run for
    // it.
    if (type == model::ContentKind::SupplierType)
        return readSupplierType(content, *g, std::move(out));
    if (TRowTablePage* table = isRowTable(content) ? m_page.rowTable(sxh) : nullptr)
        out.push_back({QStringLiteral("2"), {}, {}, {}, {}, ReadRowTable(*table, content)});
    if (editor::writesForm(content))
        out.push_back({QStringLiteral("2"), {}, {}, {}, {}, editor::ReadFormRow(m_page.forms, m_ctx.project, content, sxh)});
    // Empty items are left out, including a main picture that was never chosen. Files are stored
    // as "resources/tb/" plus the bare name, never as a full path, so the bid can be moved. Names
    // and memo text are escaped here and unescaped again in addPostedItems.
    for (const PageItem& i : g->items) {
        if (i.kind == ItemKind::Picture && !i.caption.isEmpty())
            out.push_back({QStringLiteral("1"), QStringLiteral("resources/tb/") + i.caption, ClientHelpers::XmlEscape(i.hint), {}, {}});
        else if (i.kind == ItemKind::Memo && !i.text.isEmpty())
            out.push_back({QStringLiteral("0"), ClientHelpers::XmlEscape(i.text), {}, {}, {}});
        else if (isButtonEdit(i.kind) && !i.text.isEmpty())
            out.push_back({QStringLiteral("3"), QStringLiteral("resources/tb/") + QFileInfo(i.hint).fileName(),
                           ClientHelpers::XmlEscape(i.text), {}, {}});
    }
    return out;
}

bool TEditorCore::formCheck(const IXMLNode& content)
{
    // Without a browser on the page there is no check.
    const int sxh = contentSxh(content);
    return !m_ctx.htmlForms || !m_ctx.htmlForms->has(sxh) || m_ctx.htmlForms->check(sxh);
}

// Saves the contents of one directory for one lot. The result is true once at least one content
// went through, even if a later one stopped the save; m_lastSaveComplete tells whether all of them
// were done.
bool TEditorCore::SaveWordExecuteEx(const QString& AMLID, const QString& ABId)
{
    // A refusal stops nothing half-way; only a save that began can end early.
    m_lastSaveComplete = true;
    gWorkContent = nullptr;
    if (AMLID.isEmpty() || m_host.isLocked() || m_busy)
        return false;
    IXMLNode dir;
    for (const IXMLNode& d : projectDirectories(m_ctx.project))
        if (childText(d, "ID") == AMLID)
            dir = d;
    // All contents are checked before the lock is taken, so a mismatch refuses the whole save
    // while the project is still unchanged.
    const std::vector<IXMLNode> contents = directoryContents(dir);
    // The page's items are matched by SXH: they belong to this directory and
    // lot only when the page was built for them.
    for (const IXMLNode& c : contents)
        if (readFromPage(model::contentKind(c)) && !pageMatches(AMLID, ABId))
            return false;

    m_host.setLocked(true);
    m_busy = true;
    bool result = false;
    bool complete = false;
    // Runs on every exit from here on, exceptions included: the lock is released, the bid is
    // marked as changed and WJSCBZ is set, since some posts may already be written. ContentChanged
    // is cleared only after a complete save, so edits not yet stored still count as unsaved.
    struct Closing {
        TEditorCore* self;
        bool& complete;
        ~Closing()
        {
            if (complete)
                self->ContentChanged = false;
            self->m_lastSaveComplete = complete;
            self->m_host.setLocked(false);
            self->m_busy = false;
            self->m_host.markBidChanged();
            if (self->m_ctx.project)
                self->m_ctx.project->setString(ItemForm::TextChild, "WJSCBZ", QStringLiteral("10"));
        }
    } closing{this, complete};

    if (contents.empty())
        return false;
    const bool perLot = childText(dir, "MBTG") == QLatin1String("1");
    for (const IXMLNode& listed : contents) {
        // A priced bill goes ahead only with gBoqNotice above 0, and each one uses the notice up.
        // Without it the save ends here: contents before the bill are stored, those after it are
        // not, and the save counts as incomplete.
        if (model::contentKind(listed) == model::ContentKind::PricedBill) {
            if (gBoqNotice <= 0) {
                gBoqNotice = 0;
                return result;
            }
            gBoqNotice = 0;
        }
        // The list was collected before anything was saved, so the content is looked up again by
        // id and the write goes to the node now in the project.
        const QString id = contentId(listed);
        IXMLNode c;
        for (const IXMLNode& cc : directoryContents(findDirectory(m_ctx.project, childText(dir, "ID"))))
            if (contentId(cc) == id) {
                c = cc;
                break;
            }
        // Contents refused by buildPage have no group of their own, so saving them would replace
        // their posts with nothing.
        if (c && !m_page.refusedContents.contains(id)) {
            if (!saveContent(c, perLot, ABId, contentSxh(listed)))
                return result;
            result = true;
        }
        // Runs for refused contents too. After the loop gWorkContent holds the entry made for the
        // last content.
        if (m_ctx.workItem)
            gWorkContent = model::TBWorkList::addContentEntry(m_ctx.workItem, id, perLot ? ABId : QString(), m_host.now());
    }
    m_host.updateProgress();
    m_host.repaintTrees();
    complete = true;
    return result;
}

// One content of the directory: its form checked, then its answer written
// for the lot. False when the check ends the save.
bool TEditorCore::saveContent(const IXMLNode& c, bool perLot, const QString& ABId, int sxh)
{
    const QString kind = childText(c, "NRLB");
    const model::ContentKind type = model::parseContentKind(kind);
    // The check comes before any post is touched. A failure ends the whole save, not just this
    // content.
    if ((htmlFormContent(c) || type == model::ContentKind::HtmlForm) && !formCheck(c))
        return false;
    if (type == model::ContentKind::ExcelDocument)
        message(QStringLiteral("招标文件错误，不支持该类别的文件！"), QStringLiteral("错误信息"), true);
    // A kind built in its own unit saves through it; 7 and 17 otherwise
    // come from the shown-document holder.
    KindBranch* const own = branch(type);
    KindBranch::Entry entry;
    // The branch fills entry itself; its result tells whether there is an answer to store. The
    // entry is passed to writePost only in that case.
    const bool entryWritten = own && own->save(*this, c, entry);
    // An HTML form is read from its browser; without one the posted answer
    // stays as it was.
    const bool formPage = htmlFormContent(c) && m_ctx.htmlForms && m_ctx.htmlForms->has(sxh);
    // Reports the missing browser and moves on. The method still returns true, so the remaining
    // contents are saved.
    if (htmlFormContent(c) && !formPage) {
        message(QStringLiteral("保存时出错，请重新保存。"));
    } else if (own && !entryWritten && type == model::ContentKind::BillDatabase) {
        // A bill database that did not open: its earlier answer, if any,
        // stays as it was, and none is made.
    } else if (writtenHere(type) || own || editor::writesForm(c) || formPage || (isRowTable(c) && m_page.rowTable(sxh))
               || ((type == model::ContentKind::BillWorkbook || type == model::ContentKind::BillDatabase)
                   && heldByOffice(c))) {
        // Read the page first: an error here leaves the posts as they were.
        const std::vector<PostedItem> items = own ? std::vector<PostedItem>{} : readContent(c, kind, sxh);
        // Decides whether a new post may be made. A supplier answer without items creates none,
        // but a post that already exists is still emptied, so agents the user has withdrawn do not
        // stay behind.
        const bool wanted = own ? entryWritten : type != model::ContentKind::SupplierType || !items.empty();
        if (const IXMLNode target = lotPost(c, perLot, ABId, wanted))
            writePost(target, items, entryWritten ? &entry : nullptr);
    }
    return true;
}

// The content's post for the lot: the last one kept, the others of the lot
// (and, per lot, the ones without a lot) gone; a new one when none is
// there and the answer wants one.
IXMLNode TEditorCore::lotPost(const IXMLNode& c, bool perLot, const QString& ABId, bool wanted)
{
    const IXMLNode postdata = c->findChild(QStringLiteral("POSTDATA"));
    IXMLNode target;
    const std::vector<IXMLNode> posts = xmlbind::items(c, "POSTDATA", "POST");
    // Goes backwards so that the last matching post is the one kept. Per lot with lot A, the posts
    // A, (none), A, B end as the second A and B. When the directory is not per lot, the post
    // without a lot is kept and those with a lot are removed.
    for (auto it = posts.rbegin(); it != posts.rend(); ++it) {
        const QString bbh = childText(*it, "BBH");
        const bool mine = perLot ? bbh == ABId : bbh.isEmpty();
        const bool stays = perLot && !bbh.isEmpty() && bbh != ABId;
        if (stays)
            continue;
        if (mine && !target)
            target = *it;
        else
            postdata->removeChild(*it);
    }
    if (!target && wanted) {
        target = c->childNode(QStringLiteral("POSTDATA"))->addChild(QStringLiteral("POST"));
        // A new post gets the content's id and, per lot, the lot number, the value by which
        // lotPosts will find it again.
        target->setString(ItemForm::TextChild, "ID", contentId(c));
        target->setString(ItemForm::TextChild, "BBH", perLot ? ABId : QString());
    }
    return target;
}

// The post's items replaced by the page's, then the branch's own entry.
void TEditorCore::writePost(const IXMLNode& target, const std::vector<PostedItem>& items,
                            const KindBranch::Entry* entry)
{
    const IXMLNode xxnrs = target->childNode(QStringLiteral("XXNRS"));
    // The old answers are all removed first, so items deleted on the page disappear from the post
    // as well.
    for (const IXMLNode& x : xmlbind::children(xxnrs, "XXNR"))
        xxnrs->removeChild(x);
    for (const PostedItem& p : items) {
        const IXMLNode x = xxnrs->addChild(QStringLiteral("XXNR"));
        x->setString(ItemForm::TextChild, "NRLB", p.NRLB);
        x->setString(ItemForm::TextChild, "NRZ", p.NRZ);
        // NRLB and NRZ are written for every item, the other two only when they have a value.
        if (!p.NRMC.isEmpty())
            x->setString(ItemForm::TextChild, "NRMC", p.NRMC);
        if (!p.PZWJ.isEmpty())
            x->setString(ItemForm::TextChild, "PZWJ", p.PZWJ);
        if (p.DLSMD)
            writeAgents(x, *p.DLSMD);
        // Form and row-table values are written last, into an item that already has its basic
        // fields.
        if (p.fill)
            p.fill(x);
    }
    // When a branch owns the content, items is empty and this is the one answer stored. If the
    // branch had nothing to store, entry is null and an existing post is left without answers.
    if (entry) {
        const IXMLNode x = xxnrs->addChild(QStringLiteral("XXNR"));
        const std::pair<const char*, QString> fields[] = {
            {"NRLB", entry->NRLB}, {"NRZ", entry->NRZ}, {"PZWJ", entry->PZWJ}, {"ZHWJ", entry->ZHWJ}};
        // Fields the branch left empty get no element at all.
        for (const auto& [name, value] : fields)
            if (!value.isEmpty())
                x->setString(ItemForm::TextChild, name, value);
    }
}

} // namespace content
