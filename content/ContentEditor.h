#pragma once
// The node editor's calls that the navigator, the content list and the
// proof page make. The editor itself is built elsewhere; TContentEditorStandIn
// does what these pages rely on until it is.

#include "content/EditorPage.h"
#include "model/XmlBinding.h"

#include <QString>

#include <functional>
#include <memory>

class QPushButton;
class QWidget;
class TfrmContent;

class IContentNodeEditor {
public:
    virtual ~IContentNodeEditor() = default;

    // Builds the page of the directory for subpackage ABId, sets
    // FstPageIndex and asks for that page to be shown.
    virtual void ShowContent(const QString& ABId, const xmlbind::IXMLNode& ixmldir) = 0;
    // Saves the page on show; an exception counts as a failed save.
    virtual bool SaveWordExecuteEx(const QString& AMLID, const QString& ABId) = 0;
    // True while the directory misses input for the subpackage.
    virtual bool tbhwzxJY(const QString& ADirId, const QString& ABId) = 0;
    virtual void tpForm_btn_backClick() = 0;
    virtual void tpform_bcpdfClick() = 0;
    virtual void ActComfirm() = 0;
    // The Excel page's "确认修改".
    virtual void btnConfirm_excelClick() = 0;
    // False when the last directory save stopped before every content was
    // written; the page keeps its edits and the user stays on the node.
    virtual bool lastSaveComplete() const { return true; }

    // The item file operations of a list row (0 = done).
    virtual int advGridButtonClickXZ(const QString& mlid, const QString& bid) = 0;
    virtual int advGridButtonClickSC(const QString& mlid, const QString& bid) = 0;
    virtual void advGridButtonClickCKSCWJ(const QString& mlid, const QString& bid) = 0;
    virtual void advGridButtonClickCKZHWJ(const QString& mlid, const QString& bid) = 0;
    // The Word-document page of a directory with one Word content.
    virtual void showNrlb6(const xmlbind::IXMLNode& package, const xmlbind::IXMLNode& directory) = 0;
    // The attachment page for one attachment list of the form page's
    // directory, and the form page shown again after it.
    virtual void openAttachmentList(const QString& contentId) = 0;
    // The credit-library page for one credit-library content of the form
    // page's directory, and the form page shown again after it.
    virtual void openCreditMaterials(const QString& contentId) = 0;
    virtual void attachmentsChanged() {}
};

class TContentEditorStandIn : public IContentNodeEditor {
public:
    explicit TContentEditorStandIn(TfrmContent* form) : m_form(form) {}

    void ShowContent(const QString& ABId, const xmlbind::IXMLNode& ixmldir) override;
    bool SaveWordExecuteEx(const QString& AMLID, const QString& ABId) override;
    bool tbhwzxJY(const QString& ADirId, const QString& ABId) override;
    void tpForm_btn_backClick() override;
    void tpform_bcpdfClick() override;
    void ActComfirm() override;
    void btnConfirm_excelClick() override;
    int advGridButtonClickXZ(const QString& mlid, const QString& bid) override;
    int advGridButtonClickSC(const QString& mlid, const QString& bid) override;
    void advGridButtonClickCKSCWJ(const QString& mlid, const QString& bid) override;
    void advGridButtonClickCKZHWJ(const QString& mlid, const QString& bid) override;
    void showNrlb6(const xmlbind::IXMLNode& package, const xmlbind::IXMLNode& directory) override;
    void openAttachmentList(const QString& contentId) override;
    void openCreditMaterials(const QString& contentId) override;

protected:
    void notProvided();
    // Saves the current directory with the buttons disabled meanwhile, then
    // says "修改成功！" in the status pane and as a passing message.
    void confirm(const QList<QPushButton*>& buttons);
    TfrmContent* m_form;
};

// The node editor: the page core of EditorPage rendered on lcMain, the
// directory save and the confirm. The calls it does not take itself come
// from its base; the program's file items override them (TItemFileEditor).
class TContentEditor : public TContentEditorStandIn {
public:
    explicit TContentEditor(TfrmContent* form);
    ~TContentEditor() override;

    void ShowContent(const QString& ABId, const xmlbind::IXMLNode& ixmldir) override;
    bool SaveWordExecuteEx(const QString& AMLID, const QString& ABId) override;
    bool lastSaveComplete() const override { return m_core->lastSaveComplete(); }

    content::TEditorCore& core() { return *m_core; }
    void attachmentsChanged() override;
    // Runs a handler of the page with the form's changed flag, then shows
    // the page again; errors go to the prompter.
    void runHandler(const std::function<void(content::TEditorCore&)>& handler, bool rerender = true);

private:
    class Host;
    void refreshContext();
    void render();
    QWidget* renderGroup(const content::EditorPage& page, const content::PageGroup& g, QWidget* root);
    QWidget* groupButtons(const content::PageGroup& g, QWidget* box);
    QWidget* itemWidget(const content::PageGroup& g, const content::PageItem& item, QWidget* box);
    QWidget* fileItem(const content::PageItem& item, QWidget* box);
    QWidget* choiceItem(const content::PageGroup& g, const content::PageItem& item, QWidget* box);
    std::unique_ptr<Host> m_host;
    std::unique_ptr<content::TEditorCore> m_core;
    std::unique_ptr<content::HtmlFormPages> m_forms;
};
