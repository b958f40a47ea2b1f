#pragma once
// The node editor's page without a window: the groups of one directory's
// contents on lcMain, their item controls with tags, the page state that a
// build resets, and the handlers and the directory save that work on it.
// The workbench renders the page and feeds edits back; tests drive it
// directly.

#include "boq/dm_Unit.h"
#include "content/editor/FormPage.h"
#include "model/ContentKind.h"
#include "model/TBWorkList.h"
#include "model/XmlBinding.h"
#include "bid/velOffice.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QVariantMap>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <map>
#include <vector>

class QWidget;
namespace boq::excel { class TvelExcelFrom; }

namespace content {

class TRowTablePage;
class TAgentList;

enum class ItemKind {
    Memo,        // text item, or the template text (tag SXH * 10000)
    Picture,     // picture item, or the main picture (tag SXH * 10000)
    Attachment,  // button edit "打开附件"
    File,        // button edit "打开源附件" of a file list
    Choice,      // the supplier-type radio group (tag SXH * 100)
};

struct PageItem {
    ItemKind kind = ItemKind::Memo;
    int tag = 0;
    QString text;        // memo text; button edit text (display name)
    QString caption;     // picture: the file's name in resources/tb
    QString hint;        // picture: display name; button edit: the stored file's full path
    bool hintShown = true;
    bool readOnly = false;
    int choice = -1;     // Choice: the chosen index
};

struct PageButton {
    QString caption;
    int tag = 0;         // SXH * 100 + kind
};

// One content's group (lgroups[SXH]).
struct PageGroup {
    int sxh = 1;
    QString contentId;
    QString caption;               // NRMC
    bool filePanel = false;        // the white panel with picture buttons (type "3")
    std::vector<PageButton> buttons;
    std::vector<PageItem> items;   // in control order
    bool htmlForm = false;         // the group shows a tender HTML form page
    bool agentList = false;        // "厂商": the agent list (toolbar and grid) is on the page
    // An attachment list or a credit-library content beside other contents:
    // the files its page holds for the lot, and the button that opens it on
    // that page (the attachment page, the credit-library page).
    bool attachmentLink = false;
    bool creditLink = false;
    QStringList attachedFiles;
};

// One line of the attachment-list page (type "20").
struct AttachmentEntry {
    QString lotId, directoryId, contentId, name;
};

// The one-record table of amounts in words (gAmountWordsTable) that the form
// editors bind to; made anew for every directory with contents.
struct AmountWordsTable {
    struct Field {
        QString name;
        int size = 0;
        bool required = false;
    };
    std::vector<Field> fields{{QStringLiteral("AZWBJ"), 10, false}};
    QVariantMap record{{QStringLiteral("AZWBJ"), QStringLiteral("AZWBJ")}};
};

struct EditorPage {
    QString directoryId;           // the directory and lot the editors were built for
    QString lotId;
    bool editorsBuilt = false;     // false while the proof page stands in their place
    QString proofFile;             // the proof PDF, when the build chose it
    QString page = QStringLiteral("tp_form");   // the page the build selects (FstPageIndex)
    std::vector<PageGroup> groups;
    std::array<int, 21> ZJNRS{};
    std::array<int, 21> ZJNR_GS{};
    int nrFlowNo = 0;
    int selnrFlowNo = -1;
    bool autoCalcYHL = false;
    editor::FormPage forms;        // the typed editors of the form contents
    std::vector<std::shared_ptr<TRowTablePage>> rowTables;   // the row-table contents' tables
    std::shared_ptr<TAgentList> agents;   // the agent list built last; every "厂商" group shows it
    // Attachment-list page: heading, entries, splitter percent, first content.
    QString attachmentHeading;
    std::vector<AttachmentEntry> attachmentEntries;
    int splitterPercent = 0;
    QString firstAttachmentContentId;
    QStringList creditContents;    // IDs of the credit-library contents met, in order
    QStringList refusedContents;   // IDs of contents with a bad or repeated SXH
    bool formPdfButton = false;    // tpform_bcpdf shown (an HTML form of kind "23")
    std::optional<AmountWordsTable> gAmountWordsTable;

    PageGroup* group(int sxh);
    const PageGroup* group(int sxh) const;
    // The row table of group sxh; null when the build made none.
    TRowTablePage* rowTable(int sxh) const;
    // The item with that tag and the group holding it; null when none.
    PageItem* item(int tag, PageGroup** holder = nullptr);
    // The page as text (one line per group, button and item) for tests and
    // the driver; paths below workDir are shown relative to it.
    QString describe(const QString& workDir) const;
};

// The proof of a directory for a lot: the first converted PDF (a post's
// ZZHWJ, else its first item's ZHWJ) of a content of kind 3, 2, 20 or 23
// that exists inside the work folder; empty when there is none.
QString proofFile(const xmlbind::IXMLNode& directory, const QString& lotId, const QString& workDir);

// The main window's and the program's side, with harmless defaults.
class EditorHost {
public:
    virtual ~EditorHost() = default;
    virtual bool isLocked() const { return m_locked; }
    virtual void setLocked(bool locked) { m_locked = locked; }
    // The main window's changed flag is set (the bid needs saving).
    virtual void markBidChanged() {}
    virtual void updateProgress() {}
    virtual void repaintTrees() {}
    // Hands a file to the desktop's program for it.
    virtual bool shellOpen(const QString& file);
    // Folder for the owner-only copies handed to the desktop opener.
    virtual QString privateTempDir() const;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    // The attachment-list page's right-hand part (showHtmlAddFJ).
    virtual void showHtmlAddFJ(const QString& lotId, const QString& dirId, const QString& contentId)
    {
        (void)lotId, (void)dirId, (void)contentId;
    }
    // The credit-library page tp_cxk2 for the lot package (null without
    // one) and the directory (showCXK).
    virtual void showCXK(const xmlbind::IXMLNode& lotPackage, const xmlbind::IXMLNode& dir)
    {
        (void)lotPackage, (void)dir;
    }

private:
    bool m_locked = false;
};

class TEditorCore;

// A content kind whose page branch and saved entry live in their own unit
// (the bill pages); the core calls it where it builds and writes its own.
class KindBranch {
public:
    struct Entry {
        QString NRLB, NRZ, PZWJ, ZHWJ;   // empty fields are not written
    };
    virtual ~KindBranch() = default;
    // One content of the kind in the page build; false ends the build there.
    virtual bool build(TEditorCore& core, const QString& ABId, const xmlbind::IXMLNode& dir,
                       const xmlbind::IXMLNode& content) = 0;
    // The entry the directory save writes; false writes none and adds no
    // lot post for it.
    virtual bool save(TEditorCore& core, const xmlbind::IXMLNode& content, Entry& entry) = 0;
};

// The browsers of the page's HTML form contents, one per group; what has
// no window lives in content/htmlforms.
class HtmlFormPages {
public:
    virtual ~HtmlFormPages() = default;
    // Drops the pages of the previous build.
    virtual void clear() = 0;
    // Loads, initialises and fills the form of the content in group sxh;
    // per-brand rates go to the page's brand table.
    virtual void build(int sxh, const xmlbind::IXMLNode& content, const QString& lotId, const QString& nrlb,
                       editor::FormPage& forms) = 0;
    // Whether group sxh has a browser.
    virtual bool has(int sxh) const = 0;
    // A view of group sxh's browser in parent (the page stays here); null when none.
    virtual QWidget* view(int sxh, QWidget* parent) = 0;
    // The page's checkForm.
    virtual bool check(int sxh) = 0;
    // Reads group sxh's page and answers the writer of the answer's ROW.
    virtual std::function<void(const xmlbind::IXMLNode& xxnr)> read(int sxh, const xmlbind::IXMLNode& content,
                                                                      const QString& nrlb, const editor::FormPage& forms) = 0;
};

struct EditorContext {
    xmlbind::IXMLNode project;
    QString workDir;               // gWorkDir, no trailing "/"
    model::TBWorkList::IXMLTBWORK_WORKITEM workItem;   // the work log's current step
    TMainDM* mainDM = nullptr;     // product filter and agent tables; none in bare runs
    // The document holder of the workbook and bill pages (kinds 7 and 17).
    const TvelOffice* veloffcie = nullptr;
    HtmlFormPages* htmlForms = nullptr;   // none: HTML forms have no browser
    boq::excel::TvelExcelFrom* excelPage = nullptr;   // the Excel page; none in bare runs
};

class TEditorCore {
public:
    TEditorCore(EditorHost& host, EditorContext context) : m_host(host), m_ctx(std::move(context)) {}
    virtual ~TEditorCore() = default;

    EditorContext& context() { return m_ctx; }
    EditorPage& page() { return m_page; }
    const EditorPage& page() const { return m_page; }

    bool ContentChanged = false;
    bool gReEditContent = false;
    int gBoqNotice = 0;
    // Whether the last directory save wrote every content it should.
    bool lastSaveComplete() const { return m_lastSaveComplete; }
    // The work-log entry the last save appended (gWorkContent).
    model::TBWorkList::IXMLTBWORK_WORKITEM_CONTENTS_CONTENT gWorkContent;

    // Builds the page of the directory for lot ABId; an error of a branch
    // reaches the caller after the end steps.
    void ShowContent(const QString& ABId, const xmlbind::IXMLNode& ixmldir);
    bool SaveWordExecuteEx(const QString& AMLID, const QString& ABId);

    // --- handlers; a button's or item's tag identifies what it acts on -------
    void zjnrOnClick(int tag);
    void btnDelZJClick(int buttonTag, bool fromButton = true);
    void btnAppendWZClick(int buttonTag);
    void btnAppendTPClick(int buttonTag);
    void btnAppendFJClick(int buttonTag);
    void BtnAddPicClick(int buttonTag);
    void btnAppendZFJClick(int buttonTag, bool fromButton = true);
    void btnMoveUpZFJClick(int buttonTag, bool fromButton = true);
    void btnMoveDownZFJClick(int buttonTag, bool fromButton = true);
    void fjButtonClick(int itemTag);
    void picDblClick(int itemTag);
    // An edit of a memo, or a choice of the radio group.
    void setItemText(int itemTag, const QString& text);
    void setChoice(int sxh, int index);
    // The files the attachment-list and credit-library groups show, read
    // again from the bid (after their page changed them).
    void refreshLinkedFiles();
    // The supplier-type choice of group sxh took effect: "经销商" takes the
    // agent list off, "厂商" builds it from the posted agents.
    void GYSXZClick(int sxh);

    // The branch of a kind built in another unit (null removes it).
    void setKindBranch(model::ContentKind kind, KindBranch* branch) { m_branches[kind] = branch; }

    // "label(*.a;*.b)|*.a;*.b", or the fallback when the list is empty.
    static QString fileFilter(const QString& extensions, const QString& label, const QString& fallback);

protected:
    // One posted item as the save writes it.
    struct PostedItem {
        QString NRLB, NRZ, NRMC, PZWJ;
        std::optional<QList<TAgent>> DLSMD;   // agents of a supplier-type answer
        std::function<void(const xmlbind::IXMLNode&)> fill = nullptr;   // more of the item (a form's ROWDATA)
    };
    // The items a content writes, read before its posts are touched; the
    // form branches of later kinds extend it.
    virtual std::vector<PostedItem> readContent(const xmlbind::IXMLNode& content, const QString& kind, int sxh);
    // Check script of an HTML form page; false ends the save.
    virtual bool formCheck(const xmlbind::IXMLNode& content);

private:
    // The steps of SaveWordExecuteEx.
    bool saveContent(const xmlbind::IXMLNode& c, bool perLot, const QString& ABId, int sxh);
    xmlbind::IXMLNode lotPost(const xmlbind::IXMLNode& c, bool perLot, const QString& ABId, bool wanted);
    void writePost(const xmlbind::IXMLNode& target, const std::vector<PostedItem>& items,
                   const KindBranch::Entry* entry);
    struct Limits {
        QString list, label, fallback, sizeElement, sizeMessage;
        bool picture = false;   // the file must be a picture
    };
    void buildPage(const QString& ABId, const xmlbind::IXMLNode& dir);
    // The supplier-type content's agent tables from its posted answer.
    void restoreAgents(const xmlbind::IXMLNode& content, const QString& lotId);
    // The kinds written from the document holder: only the content it holds.
    bool heldByOffice(const xmlbind::IXMLNode& content) const;
    void buildContent(const QString& ABId, const xmlbind::IXMLNode& dir, const xmlbind::IXMLNode& c, int sxh,
                      const QString& kind, bool& firstAttachment);
    // The page branches of the kinds built here, each in its own unit.
    void buildText(const QString& ABId, const xmlbind::IXMLNode& c, int sxh);
    void buildPictures(const QString& ABId, const xmlbind::IXMLNode& c, int sxh);
    void buildAttachment(const QString& ABId, const xmlbind::IXMLNode& c, int sxh);
    void buildSupplierType(const QString& ABId, const xmlbind::IXMLNode& c, int sxh);
    void buildAttachmentList(const QString& ABId, const xmlbind::IXMLNode& dir, const xmlbind::IXMLNode& c,
                             bool& firstAttachment);
    // The form page's groups of the attachment lists and credit-library
    // contents when other contents share their directory; in content order.
    void addLinkGroups(const QString& ABId, const std::vector<xmlbind::IXMLNode>& contents);
    void buildForm(const QString& ABId, const xmlbind::IXMLNode& dir, const xmlbind::IXMLNode& c, int sxh,
                   model::ContentKind type, const QString& kind);
    // The supplier-type answer of group g (out when nothing is chosen).
    std::vector<PostedItem> readSupplierType(const xmlbind::IXMLNode& content, const PageGroup& g,
                                             std::vector<PostedItem> out);
    PageGroup& newGroup(const xmlbind::IXMLNode& c, int sxh);
    void addPostedItems(PageGroup& g, const xmlbind::IXMLNode& c, const QString& ABId, int sxh, bool mainPicture);
    void addFileList(PageGroup& g, const xmlbind::IXMLNode& c, const QString& ABId, int sxh);
    QString resolve(const QString& stored) const;   // existing file inside the work folder, else empty
    xmlbind::IXMLNode pageContent(int sxh) const;
    bool appendLimitReached(int n);
    // An appended item of group n: its tag, the group's count, the change mark.
    void appendItem(int n, PageItem item);
    // Dialog, size test and copy; the copy's full path, empty when stopped.
    QString chooseAndCopy(int n, const Limits& limits, QString* chosen);
    void moveFile(int buttonTag, bool up, bool fromButton);
    void openCopy(const QString& file);
    void message(const QString& text, const QString& caption = QStringLiteral("提示"), bool error = false);
    bool pageMatches(const QString& dirId, const QString& lotId) const;

    EditorHost& m_host;
    EditorContext m_ctx;
    EditorPage m_page;
    bool m_busy = false;
    bool m_lastSaveComplete = true;
    xmlbind::IXMLNode m_lotPackage;   // of the build under way
    std::map<model::ContentKind, KindBranch*> m_branches;
    KindBranch* branch(model::ContentKind kind) const;
};

} // namespace content
