/*
 * Connects the workbench form with the code that shows and saves the contents of a directory node.
 * The base class picks a page, confirms edits and answers functions it does not provide with a
 * message; the derived editor puts a TEditorCore behind the same calls. refreshContext copies the
 * form's state into the core, the core works on its EditorPage, and the change flag goes back to
 * the form. render turns the page's groups into widgets, whose signals enter the core again
 * through runHandler. Widgets name their items by tag or sxh, not by pointer, since the page can
 * be rebuilt while they live.
 */
#include "content/ContentEditor.h"

#include "model/ContentKind.h"
#include "content/checks/BidCheck.h"
#include "content/DirectoryTrees.h"
#include "content/FormPagePdf.h"
#include "content/EditorPage.h"
#include "content/HeaderBar.h"
#include "content/editor/FormWidgets.h"
#include "content/rowtables/AgentListWidget.h"
#include "content/rowtables/RowTablePage.h"
#include "content/rowtables/RowTableWidget.h"
#include "content/formTbnr.h"
#include "content/WebPages.h"
#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "platform/Prompter.h"
#include "bid/OpenBidState.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using xmlbind::childText;
using xmlbind::IXMLNode;

namespace {

bool hasKind(const IXMLNode& directory, model::ContentKind kind)
{
    for (const IXMLNode& c : content::directoryContents(directory))
        if (model::contentKind(c) == kind)
            return true;
    return false;
}

} // namespace

// Chooses the page by rank: a proof PDF unless the user is editing again, then the attachment
// list, then the credit page, and otherwise the form page. A directory without contents leaves
// dirContent null.
void TContentEditorStandIn::ShowContent(const QString& ABId, const IXMLNode& ixmldir)
{
    const std::vector<IXMLNode> contents = content::directoryContents(ixmldir);
    m_form->dirContent = contents.empty() ? nullptr : contents.front();
    QWidget* page = m_form->tp_form;
    if (!m_form->gReEditMode) {
        const QString pdf = content::proofFile(ixmldir, ABId, m_form->workDir());
        if (!pdf.isEmpty()) {
            m_form->loadProofPdf(pdf);
            page = m_form->tp_nrlb2;
        }
    }
    // Still tp_form means that no proof was found or that re-editing skipped the search; a proof
    // page is not overruled by the kinds below.
    if (page == m_form->tp_form) {
        if (hasKind(ixmldir, model::ContentKind::AttachmentList))
            page = m_form->tp_HtPanel;
        else if (contents.size() == 1 && hasKind(ixmldir, model::ContentKind::CreditMaterials))
            // Beside other contents the form page leads to it.
            page = m_form->tp_cxk2;
    }
    m_form->FstPageIndex = m_form->pageIndex(page);
    m_form->postSelectContentPage(m_form->FstPageIndex);
}

// Stores nothing: it drops the change flag and reports success.
bool TContentEditorStandIn::SaveWordExecuteEx(const QString&, const QString&)
{
    m_form->ContentChanged = false;
    return true;
}

bool TContentEditorStandIn::tbhwzxJY(const QString& ADirId, const QString& ABId)
{
    return content::checks::tbhwzxJY(m_form->project(), m_form->workDir(), ADirId, ABId);
}

// Returns to the list of whichever tree is visible; with both hidden nothing happens. The current
// directory and lot are cleared before the list is made from the tree's first top-level item, so
// they no longer name the node that was left.
void TContentEditorStandIn::tpForm_btn_backClick()
{
    for (QTreeWidget* tree : {m_form->tv1(), m_form->tv2()}) {
        if (!tree->isVisible())
            continue;
        m_form->gCurDirectoryId.clear();
        m_form->gCurPackageId.clear();
        m_form->pcContent()->setCurrentWidget(m_form->tp_ListHtml);
        m_form->crHtmlAllNode(tree->topLevelItem(0));
        return;
    }
}

void TContentEditorStandIn::tpform_bcpdfClick()
{
    content::FormPageToPdf(*m_form, *this);
}

void TContentEditorStandIn::ActComfirm()
{
    confirm({m_form->tpForm_btn_ok, m_form->tpform_bcpdf});
}

void TContentEditorStandIn::btnConfirm_excelClick()
{
    confirm({m_form->btnConfirm_excel});
}

// Shared by the confirm buttons of the form page and the table page. The buttons are disabled
// during the save so that a second click cannot start another one. Null entries are skipped, as a
// page may lack a button.
void TContentEditorStandIn::confirm(const QList<QPushButton*>& buttons)
{
    // Enables the buttons on every way out, the early return and exceptions included. It only
    // refers to the caller's list, which lives until confirm has returned.
    struct Enable {
        const QList<QPushButton*>& buttons;
        ~Enable()
        {
            for (QPushButton* b : buttons)
                if (b)
                    b->setEnabled(true);
        }
    } enable{buttons};
    for (QPushButton* b : buttons)
        if (b)
            b->setEnabled(false);
    // A confirm counts as a change even when no field was touched; in TContentEditor,
    // refreshContext hands this flag to the core at the start of the save.
    m_form->ContentChanged = true;
    try {
        SaveWordExecuteEx(m_form->gCurDirectoryId, m_form->gCurPackageId);
        if (!lastSaveComplete())
            return;   // the form's own check has spoken; the edits stay
        // The success text goes to the status bar, the open bid and a message box, and only after
        // lastSaveComplete has agreed.
        m_form->host()->statusText(QStringLiteral("修改成功！"));
        if (m_form->bid())
            m_form->bid()->statusSaveText = QStringLiteral("修改成功！");
        m_form->mMessageBox(QStringLiteral("修改成功！"));
    } catch (...) {
        platform::Prompter::instance().message(QStringLiteral("修改失败，请检查录入内容！"), QStringLiteral("提示"));
    }
}

int TContentEditorStandIn::advGridButtonClickXZ(const QString&, const QString&)
{
    notProvided();
    return 1;
}

int TContentEditorStandIn::advGridButtonClickSC(const QString&, const QString&)
{
    notProvided();
    return 1;
}

void TContentEditorStandIn::advGridButtonClickCKSCWJ(const QString&, const QString&)
{
    notProvided();
}

void TContentEditorStandIn::advGridButtonClickCKZHWJ(const QString&, const QString&)
{
    notProvided();
}

void TContentEditorStandIn::showNrlb6(const IXMLNode&, const IXMLNode&) {}

void TContentEditorStandIn::openAttachmentList(const QString&)
{
    notProvided();
}

void TContentEditorStandIn::openCreditMaterials(const QString&)
{
    notProvided();
}

void TContentEditorStandIn::notProvided()
{
    platform::Prompter::instance().message(QStringLiteral("此功能尚未提供。"), QStringLiteral("提示"));
}

// --- the node editor ----------------------------------------------------------------

class TContentEditor::Host : public content::EditorHost {
public:
    // Lets the core reach the form through the EditorHost interface. The lock and the change mark
    // are kept both in the open bid and in the form's host, so the setters below update both. The
    // bid may be null; then only the host is told, and isLocked answers false.
    explicit Host(TfrmContent* form) : m_form(form) {}
    bool isLocked() const override { return m_form->bid() && m_form->bid()->isLocked; }
    void setLocked(bool locked) override
    {
        if (m_form->bid())
            m_form->bid()->isLocked = locked;
        m_form->host()->setLocked(locked);
    }
    void markBidChanged() override
    {
        if (m_form->bid())
            m_form->bid()->ContentChanged = true;
        m_form->host()->markBidChanged();
    }
    void updateProgress() override { m_form->host()->updateProgress(); }
    void repaintTrees() override
    {
        // A tree draws its items on its viewport, so the viewport has to be updated; an update of
        // the tree widget itself would not redraw them.
        m_form->tv1()->viewport()->update();
        m_form->tv2()->viewport()->update();
    }

private:
    TfrmContent* m_form;
};

namespace {

// Clicks and double clicks of an item control reach the page core by tag.
class ItemClicks : public QObject {
public:
    // The double-click function may be empty and is checked before use; the click function is
    // called unchecked and must be set.
    ItemClicks(QObject* parent, std::function<void()> click, std::function<void()> doubleClick)
        : QObject(parent), m_click(std::move(click)), m_double(std::move(doubleClick))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // FocusIn counts as a click so that moving in with the Tab key selects the item too, and
        // because a text editor's mouse presses go to its viewport, where this filter does not
        // sit. One click can therefore report twice, so the handler has to bear repetition. A
        // double click follows an ordinary press, so m_click has run before m_double.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn)
            m_click();
        else if (event->type() == QEvent::MouseButtonDblClick && m_double)
            m_double();
        // The base filter returns false, so the control still receives the event and handles it as
        // usual.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_click, m_double;
};

} // namespace

// The core starts with an empty context, which refreshContext fills later. The two callbacks given
// to the form maker read the form when they are called, not now, so they follow a project that is
// opened later.
TContentEditor::TContentEditor(TfrmContent* form)
    : TContentEditorStandIn(form), m_host(std::make_unique<Host>(form)),
      m_core(std::make_unique<content::TEditorCore>(*m_host, content::EditorContext{}))
{
    content::htmlforms::FormHooks hooks;
    hooks.message = [](const QString& text) { platform::Prompter::instance().message(text, QStringLiteral("提示")); };
    // Without a registered maker an HTML form shows what is missing and its save is refused.
    if (const auto& make = content::webPageMakers().htmlForms)
        m_forms = make(
            [this] { return m_form->htmlDir(); },
            [this] {
                // A missing or non-numeric ZBJGBZ reads as 0 and so gives false.
                const int zbjgbz = childText(m_form->project(), "ZBJGBZ").toInt();
                return zbjgbz == 2 || zbjgbz == 3;
            },
            std::move(hooks));
}

// Defined here because Host is complete only in this file, and the unique_ptr to it needs the full
// type to delete it.
TContentEditor::~TContentEditor() = default;

// Called by ShowContent, SaveWordExecuteEx and runHandler before they enter the core. The core has
// its own ContentChanged, so these callers also copy it back to the form afterwards. A new way
// into the core needs both halves, or the form's flag and the core's drift apart.
void TContentEditor::refreshContext()
{
    content::EditorContext& ctx = m_core->context();
    ctx.project = m_form->project();
    ctx.workDir = m_form->workDir();
    ctx.workItem = m_form->bid() ? m_form->bid()->gWorkItem : nullptr;
    ctx.mainDM = m_form->mainDM();
    ctx.excelPage = m_form->excelPage();
    ctx.veloffcie = &m_form->veloffcie;
    ctx.htmlForms = m_forms.get();
    m_core->ContentChanged = m_form->ContentChanged;
    m_core->gReEditContent = m_form->gReEditMode;
}

// Lets the core fill its page for the node and leaves it to the After guard to carry the result to
// the form. The title and dirContent are set before the core runs; the document views, the widgets
// and the page choice follow once it has finished.
void TContentEditor::ShowContent(const QString& ABId, const IXMLNode& ixmldir)
{
    refreshContext();
    // The work sits in a destructor so that the form also takes over what the core had reached
    // when its ShowContent throws.
    struct After {
        TContentEditor* self;
        ~After()
        {
            TfrmContent* form = self->m_form;
            const content::EditorPage& page = self->m_core->page();
            form->ContentChanged = self->m_core->ContentChanged;
            if (!page.proofFile.isEmpty())
                form->loadProofPdf(page.proofFile);
            if (!page.attachmentEntries.empty())
                form->showAttachmentList(page.attachmentHeading, page.splitterPercent);
            self->render();
            // page.page is an object name and is looked up among the direct children only, so a
            // widget of the same name deeper inside a page is not taken. When nothing matches, the
            // FstPageIndex from before is posted again.
            QWidget* chosen = form->pcContent()->findChild<QWidget*>(page.page, Qt::FindDirectChildrenOnly);
            if (chosen)
                form->FstPageIndex = form->pageIndex(chosen);
            form->postSelectContentPage(form->FstPageIndex);
        }
    } after{this};
    if (ixmldir)
        m_form->tpForm_Panel1->title()->setText(childText(ixmldir, "ZLMC"));
    m_form->dirContent = nullptr;
    const std::vector<IXMLNode> contents = content::directoryContents(ixmldir);
    // With several contents the last one becomes dirContent, unlike in the base class, which takes
    // the first.
    if (!contents.empty())
        m_form->dirContent = contents.back();
    m_core->page().forms.pageWidth = m_form->pcContent()->width();   // the form page's width, for editor widths
    m_core->ShowContent(ABId, ixmldir);
}

bool TContentEditor::SaveWordExecuteEx(const QString& AMLID, const QString& ABId)
{
    refreshContext();
    // The flag goes back to the form even when the save throws. gWorkContent is copied only when
    // the core has one, so a save without it does not erase the bid's.
    struct After {
        TContentEditor* self;
        ~After()
        {
            self->m_form->ContentChanged = self->m_core->ContentChanged;
            if (self->m_form->bid() && self->m_core->gWorkContent)
                self->m_form->bid()->gWorkContent = self->m_core->gWorkContent;
        }
    } after{this};
    return m_core->SaveWordExecuteEx(AMLID, ABId);
}

// The linked files are refreshed before the redraw, because renderGroup takes the names in its
// attachment line from the page.
void TContentEditor::attachmentsChanged()
{
    m_core->refreshLinkedFiles();
    render();
}

// The way from a widget's signal into the core. A std::exception is shown as an error box, and the
// change flag is copied back after such a failure too. A rerender replaces all the group widgets,
// so handlers called from an editor in use pass false; otherwise the control would vanish while
// the user works in it.
void TContentEditor::runHandler(const std::function<void(content::TEditorCore&)>& handler, bool rerender)
{
    refreshContext();
    try {
        handler(*m_core);
    } catch (const std::exception& e) {
        platform::Prompter::instance().message(QString::fromStdString(e.what()), QStringLiteral("错误"),
                                               platform::Prompter::Icon::Error);
    }
    m_form->ContentChanged = m_core->ContentChanged;
    if (rerender)
        render();
}

void TContentEditor::render()
{
    QWidget* holder = m_form->tp_form;
    auto* lcMain = holder->findChild<QScrollArea*>(QStringLiteral("lcMain"));
    // The scroll area is made once and found by its name afterwards; later calls only exchange the
    // widget inside it.
    if (!lcMain) {
        lcMain = new QScrollArea(holder);
        lcMain->setObjectName(QStringLiteral("lcMain"));
        lcMain->setWidgetResizable(true);
        holder->layout()->addWidget(lcMain);
    }
    const content::EditorPage& page = m_core->page();
    if (m_form->tpform_bcpdf)
        // Offered only where a conversion can run: a program without
        // converters keeps the button hidden rather than failing on it.
        m_form->tpform_bcpdf->setVisible(page.formPdfButton && (m_form->startConversion || m_form->conversion()));
    // Comes after the PDF button, whose visibility has to be right for pages without editors too.
    // The earlier content then stays in the scroll area.
    if (!page.editorsBuilt)
        return;
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("lcMainGroup_Root"));
    auto* rootLayout = new QVBoxLayout(root);
    for (const content::PageGroup& g : page.groups)
        rootLayout->addWidget(renderGroup(page, g, root));
    rootLayout->addStretch();
    // Taken out before setWidget, which would otherwise delete the old content at once.
    if (QWidget* old = lcMain->takeWidget())
        old->deleteLater();   // a button of the old page may be running this
    lcMain->setWidget(root);
}

// One group's box: its attachment line, form, row table, buttons, HTML form,
// items and agent list, in that order.
QWidget* TContentEditor::renderGroup(const content::EditorPage& page, const content::PageGroup& g, QWidget* root)
{
    auto* box = new QGroupBox(g.caption, root);
    auto* layout = new QVBoxLayout(box);
    if (g.attachmentLink || g.creditLink) {
        // When both links are set the credit wording wins, the same rank that groupButtons uses.
        const QString none = g.creditLink ? QStringLiteral("尚未导入诚信库材料。") : QStringLiteral("尚未上传附件。");
        const QString some = g.creditLink ? QStringLiteral("已导入：") : QStringLiteral("已上传：");
        auto* files = new QLabel(g.attachedFiles.isEmpty() ? none : some + g.attachedFiles.join(QStringLiteral("、")), box);
        files->setObjectName(QStringLiteral("attachedFiles_") + g.contentId);
        files->setWordWrap(true);
        layout->addWidget(files);
    }
    if (QWidget* form = content::editor::FormWidget(*this, g.sxh, box))
        layout->addWidget(form);
    for (const std::shared_ptr<content::TRowTablePage>& table : page.rowTables) {
        // Tables belong to groups by sxh; the first match is drawn and the loop ends, so a group
        // shows at most one.
        if (table->sxh != g.sxh)
            continue;
        table->workDir = m_core->context().workDir;   // the model pictures
        // The grid holds its page: the next directory's build drops the
        // page set's tables while this grid waits for its deletion.
        layout->addWidget(content::RowTableWidget(table, box, [this] {
            // An edit in the grid only marks the change; a redraw from here would replace the grid
            // while it is being edited.
            runHandler([](content::TEditorCore& core) { core.ContentChanged = true; }, false);
        }));
        break;
    }
    if (!g.buttons.empty())
        layout->addWidget(groupButtons(g, box));
    if (g.htmlForm) {
        // Without a form maker the group says so in place of the form. A maker that yields no view
        // for this sxh adds nothing.
        if (!m_forms) {
            auto* missing = new QLabel(content::MissingWebPageText(QStringLiteral("HTML 表单")), box);
            missing->setObjectName(QStringLiteral("htmlFormMissing"));
            layout->addWidget(missing);
        } else if (QWidget* view = m_forms->view(g.sxh, box)) {
            view->setMinimumHeight(400);
            layout->addWidget(view, 1);
        }
    }
    for (const content::PageItem& item : g.items)
        layout->addWidget(itemWidget(g, item, box));
    if (g.agentList && page.agents)
        layout->addWidget(content::AgentListWidget(*page.agents, g.sxh, box, [this](const std::function<void()>& action) {
            // Agent actions pass through runHandler so that their errors are shown as well.
            // Capturing action by reference works because runHandler calls it before returning.
            runHandler([&action](content::TEditorCore&) { action(); }, false);
        }));
    return box;
}

namespace {

// A group button's handler on the page core, found by its caption.
void runGroupButton(content::TEditorCore& core, const QString& caption, int tag)
{
    using Handler = void (*)(content::TEditorCore&, int);
    // The caption is the key, so it has to match the one set in the page to the letter; for an
    // unlisted caption the click does nothing. Both delete captions share btnDelZJClick.
    static const std::pair<const char*, Handler> handlers[] = {
        {"删除内容", [](content::TEditorCore& c, int t) { c.btnDelZJClick(t); }},
        {"删除文件", [](content::TEditorCore& c, int t) { c.btnDelZJClick(t); }},
        {"追加文字", [](content::TEditorCore& c, int t) { c.btnAppendWZClick(t); }},
        {"追加图片", [](content::TEditorCore& c, int t) { c.btnAppendTPClick(t); }},
        {"追加附件", [](content::TEditorCore& c, int t) { c.btnAppendFJClick(t); }},
        {"载入图片", [](content::TEditorCore& c, int t) { c.BtnAddPicClick(t); }},
        {"添加文件", [](content::TEditorCore& c, int t) { c.btnAppendZFJClick(t); }},
        {"上移", [](content::TEditorCore& c, int t) { c.btnMoveUpZFJClick(t); }},
        {"下移", [](content::TEditorCore& c, int t) { c.btnMoveDownZFJClick(t); }},
    };
    for (const auto& [name, handler] : handlers)
        if (caption == QString::fromUtf8(name)) {
            handler(core, tag);
            return;
        }
}

} // namespace

// The group's buttons, each calling its handler on the page core.
QWidget* TContentEditor::groupButtons(const content::PageGroup& g, QWidget* box)
{
    auto* bar = new QWidget(box);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    for (const content::PageButton& b : g.buttons) {
        auto* btn = new QPushButton(b.caption, bar);
        btn->setProperty("tag", b.tag);
        // Copied, because b belongs to the page, which can be rebuilt while the button still
        // exists.
        const int tag = b.tag;
        const QString caption = b.caption;
        // In a linked group the caption has no part in the choice: each button opens the credit
        // materials or the attachment list for the content id and bypasses runGroupButton.
        if (g.attachmentLink || g.creditLink) {
            const bool credit = g.creditLink;
            btn->setObjectName((credit ? QStringLiteral("btnEditCredit_") : QStringLiteral("btnEditAttachments_")) + g.contentId);
            QObject::connect(btn, &QPushButton::clicked, bar, [this, credit, id = g.contentId] {
                if (credit)
                    openCreditMaterials(id);
                else
                    openAttachmentList(id);
            });
            barLayout->addWidget(btn);
            continue;
        }
        QObject::connect(btn, &QPushButton::clicked, bar, [this, tag, caption] {
            runHandler([tag, caption](content::TEditorCore& core) { runGroupButton(core, caption, tag); });
        });
        barLayout->addWidget(btn);
    }
    barLayout->addStretch();
    return bar;
}

// One item's editor; a click on it goes to the page core, a double click
// on a picture too.
QWidget* TContentEditor::itemWidget(const content::PageGroup& g, const content::PageItem& item, QWidget* box)
{
    const int tag = item.tag;
    QWidget* w = nullptr;
    std::function<void()> doubleClick;
    switch (item.kind) {
    case content::ItemKind::Memo: {
        auto* memo = new QPlainTextEdit(item.text, box);
        memo->setReadOnly(item.readOnly);
        // Connected after the constructor has set the text, so filling the memo is not taken for
        // an edit. From then on each change writes the whole text to the item, without a redraw
        // that would take the memo away during typing.
        QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [this, memo, tag] {
            runHandler([&](content::TEditorCore& core) { core.setItemText(tag, memo->toPlainText()); }, false);
        });
        w = memo;
        break;
    }
    case content::ItemKind::Picture: {
        auto* pic = new QLabel(box);
        const QString file = m_core->context().workDir + QStringLiteral("/resources/tb/") + item.caption;
        // The height follows the width: a picture of 640 by 480 is shown at 320 by 240, and one
        // narrower than 320 is enlarged.
        if (!item.caption.isEmpty())
            pic->setPixmap(QPixmap(file).scaledToWidth(320, Qt::SmoothTransformation));
        else
            pic->setText(QStringLiteral("（无图片）"));
        if (item.hintShown)
            pic->setToolTip(item.hint);
        doubleClick = [this, tag] { runHandler([tag](content::TEditorCore& core) { core.picDblClick(tag); }, false); };
        w = pic;
        break;
    }
    case content::ItemKind::Attachment:
    case content::ItemKind::File:
        // Returns early because a file's row is made of two controls: fileItem installs its own
        // filter on the line edit, and the common steps below are not applied to the row.
        return fileItem(item, box);
    case content::ItemKind::Choice:
        w = choiceItem(g, item, box);
        break;
    }
    w->setProperty("tag", tag);
    // The filter is a child of the control it watches, so it is deleted along with it.
    w->installEventFilter(new ItemClicks(w, [this, tag] {
        runHandler([tag](content::TEditorCore& core) { core.zjnrOnClick(tag); }, false);
    }, doubleClick));
    return w;
}

// A file's line: its name, and the button that opens it.
QWidget* TContentEditor::fileItem(const content::PageItem& item, QWidget* box)
{
    const int tag = item.tag;
    auto* row = new QWidget(box);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit(item.text, row);
    edit->setReadOnly(true);
    if (item.kind == content::ItemKind::File)
        edit->setFont(QFont(QStringLiteral("仿宋"), 12));
    auto* open = new QPushButton(item.kind == content::ItemKind::File ? QStringLiteral("打开源附件")
                                                                       : QStringLiteral("打开附件"),
                                 row);
    QObject::connect(open, &QPushButton::clicked, row, [this, tag] {
        runHandler([tag](content::TEditorCore& core) { core.fjButtonClick(tag); }, false);
    });
    // The filter sits on the edit and not on the row, because a mouse press that the edit accepts
    // does not reach its parent.
    edit->installEventFilter(new ItemClicks(edit, [this, tag] {
        runHandler([tag](content::TEditorCore& core) { core.zjnrOnClick(tag); }, false);
    }, nullptr));
    rowLayout->addWidget(edit);
    rowLayout->addWidget(open);
    return row;
}

// The maker-or-dealer choice; the agent list comes or goes with it.
QWidget* TContentEditor::choiceItem(const content::PageGroup& g, const content::PageItem& item, QWidget* box)
{
    auto* choice = new QGroupBox(item.text, box);
    auto* choiceLayout = new QHBoxLayout(choice);
    const int sxh = g.sxh;
    for (int i = 0; i < 2; ++i) {
        auto* radio = new QRadioButton(i == 0 ? QStringLiteral("厂商") : QStringLiteral("经销商"), choice);
        // Set before the signal is connected, so showing the stored choice does not call
        // setChoice. A value other than 0 or 1 leaves both buttons off.
        radio->setChecked(item.choice == i);
        // A switch sends two signals, one from the button going off and one from the button going
        // on, and only the latter counts. Changing from 厂商 to 经销商 thus calls setChoice once, with
        // 1.
        QObject::connect(radio, &QRadioButton::toggled, radio, [this, sxh, i](bool on) {
            if (!on)
                return;
            // Looks the group up by sxh on each call instead of capturing g, whose page may have
            // been rebuilt by the time of the click.
            const auto listed = [this, sxh] {
                const content::PageGroup* group = m_core->page().group(sxh);
                return group && group->agentList;
            };
            // Comparing before and after limits the redraw to the case where the agent list really
            // changes. That redraw also replaces this radio button, which works because render
            // defers the deletion.
            const bool before = listed();
            runHandler([sxh, i](content::TEditorCore& core) { core.setChoice(sxh, i); }, false);
            if (listed() != before)
                render();   // the agent list came or went
        });
        choiceLayout->addWidget(radio);
    }
    choice->setFixedHeight(60);
    return choice;
}
