// The node editor on the workbench form: the page rendered on lcMain, an
// edit made in its memo, the confirm, and leaving the node after it.

#include "ContentFixtures.h"
#include "content/formTbnr.h"
#include "model/NodeWalk.h"
#include "platform/Prompter.h"
#include "bid/OpenBidState.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace contenttest;

namespace {

// Records the two things a confirm reports to its host: the status text and the mark that the bid
// has changed.
class StatusHost : public TContentWorkbenchHost {
public:
    QString status;
    bool changed = false;
    void statusText(const QString& text) override { status = text; }
    void markBidChanged() override { changed = true; }
};

} // namespace

// One pass through the real form, with the built-in editor in place of a probe: select a node,
// edit, confirm, edit again and leave. It sets up its own prompter and project, since it uses none
// of the fixtures.
TEST(EditorForm, EditConfirmAndLeaveTheNode)
{
    auto p = std::make_unique<platform::ScriptedPrompter>();
    platform::ScriptedPrompter* prompter = p.get();
    platform::Prompter::setInstance(std::move(p));
    suite::test::ScratchDir work;
    opensave::OpenBidState bid;
    // T is an editable text content (LX 1) with a template and no post yet; U is a read-only one
    // (LX 0) that serves as the node to move to.
    bid.gProject = loadProject(work, "<PACKAGES>" + package("B1", "一标段", true) + "</PACKAGES><DIRECTORIES>"
                                         + directory("T", "", "文字", "0", {},
                                                     contentXml("t", "0", "<SXH>1</SXH><NRMC>方案</NRMC><LX>1</LX><ZJWZ>1</ZJWZ><NR>模板</NR>"))
                                         + directory("U", "", "另一个", "0", {}, contentXml("u", "0", "<SXH>1</SXH><LX>0</LX><NR>只读</NR>"))
                                         + "</DIRECTORIES>");
    bid.gWorkDir = work.path();
    StatusHost host;
    {
        // The form lives in an inner block so that it is destroyed before the host, the bid and
        // the prompter it works with.
        TfrmContent form;
        form.attach(&bid, QString(), nullptr, &host);
        form.resize(900, 600);
        form.show();
        form.buildTrees();
        // Selecting the tree node is what starts the page build; the queue has to be delivered
        // before the page can be checked.
        form.tv1()->setCurrentItem(content::selectTreeNode(form.tv1(), "T"));
        suite::test::deliverQueued();
        ASSERT_EQ(form.pcContent()->currentWidget(), form.tp_form);

        auto* lcMain = form.tp_form->findChild<QScrollArea*>("lcMain");
        ASSERT_TRUE(lcMain);
        const auto boxes = lcMain->widget()->findChildren<QGroupBox*>();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes.front()->title(), QStringLiteral("方案"));
        QStringList buttons;
        for (QPushButton* b : boxes.front()->findChildren<QPushButton*>())
            buttons << b->text();
        // Texts may be appended because ZJWZ is 1. The content has no ZJTP, so there is no button
        // for pictures.
        EXPECT_EQ(buttons, QStringList({"删除内容", "追加文字"}));
        auto* memo = boxes.front()->findChild<QPlainTextEdit*>();
        ASSERT_TRUE(memo);
        // With nothing posted for this content the memo starts from the template text in NR.
        EXPECT_EQ(memo->toPlainText(), QStringLiteral("模板"));
        memo->setPlainText(QStringLiteral("我的方案"));
        EXPECT_TRUE(form.ContentChanged);

        form.editor().ActComfirm();
        EXPECT_EQ(host.status, QStringLiteral("修改成功！"));
        EXPECT_TRUE(host.changed);
        EXPECT_FALSE(form.ContentChanged);
        // This node is kept and read again after the second save, so both saves must write into
        // the same node of the open project.
        const xmlbind::IXMLNode t = content::directoryContents(content::findDirectory(bid.gProject, "T")).front();
        const auto items = xmlbind::items(xmlbind::items(t, "POSTDATA", "POST").front(), "XXNRS", "XXNR");
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(xmlbind::childText(items.front(), "NRZ"), QStringLiteral("我的方案"));

        // Leaving after another edit saves on the way out.
        lcMain->widget()->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("再改"));
        // The memo was looked up afresh for the second edit, as the confirm may have rebuilt the
        // widgets. Selecting U with that edit pending must save T first and only then show U.
        form.tv1()->setCurrentItem(content::selectTreeNode(form.tv1(), "U"));
        suite::test::deliverQueued();
        EXPECT_EQ(form.gCurDirectoryId, QStringLiteral("U"));
        EXPECT_EQ(xmlbind::childText(xmlbind::items(xmlbind::items(t, "POSTDATA", "POST").front(), "XXNRS", "XXNR").front(), "NRZ"),
                  QStringLiteral("再改"));
        // Shows that the scroll area now holds U's page: its content has LX 0, so its memo cannot
        // be edited.
        EXPECT_TRUE(lcMain->widget()->findChild<QPlainTextEdit*>()->isReadOnly());
        EXPECT_TRUE(prompter->messages().isEmpty()) << prompter->messages().join("|").toStdString();
    }
    // Done after the form is gone, so the form never runs without the scripted prompter.
    platform::Prompter::setInstance(nullptr);
}
