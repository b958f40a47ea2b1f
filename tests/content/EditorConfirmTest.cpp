// The workbench's confirm buttons, the attachment page built by the editor,
// the bid-data frame's buttons and the currency choice of a quote row.

#include "ContentFixtures.h"
#include "boq/excel/VelExcelFrom.h"
#include "content/HeaderBar.h"
#include "content/ItemFilePages.h"
#include "content/formTbnr.h"
#include "model/NodeWalk.h"
#include "platform/Prompter.h"
#include "bid/OpenBidState.h"

#include <QPointer>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace contenttest;

namespace {

// Keeps only the latest status text. A test that clears it first can read an empty string as
// "nothing was reported".
class StatusHost : public TContentWorkbenchHost {
public:
    QString status;
    void statusText(const QString& text) override { status = text; }
};

// Records which buttons were enabled while the save ran; throws on demand.
class ProbeEditor : public TContentEditorStandIn {
public:
    using TContentEditorStandIn::TContentEditorStandIn;
    std::vector<QPushButton*> watched;
    // One entry per watched button and save, in the order of watched. It only grows, so a test
    // that compares it has to clear it before each press.
    QList<bool> enabledDuringSave;
    int saves = 0;
    bool fail = false;
    // The call is counted before the throw, so a failed save shows up in saves as well. The base
    // implementation is not called and ContentChanged is not touched, which leaves the flag as the
    // form's own handler set it.
    bool SaveWordExecuteEx(const QString&, const QString&) override
    {
        ++saves;
        for (QPushButton* b : watched)
            enabledDuringSave << b->isEnabled();
        if (fail)
            throw std::runtime_error("save failed");
        return true;
    }
};

class Frame : public TFrameTBWJ {
public:
    // While this is false the export returns with FisError as the caller left it. The override can
    // only clear the flag, so a "successful" export is one that resets it.
    bool exportWorks = false;
    int runs = 0;
    void act0_DCBZSJExecute() override
    {
        ++runs;
        if (exportWorks)
            FisError = false;
    }
    // Import and export share the one counter, so runs is the sum of both.
    void act0_DRBZSJExecute() override { ++runs; }
};

class Quotes : public TDbzQuoteTable {
public:
    // The fields of the last post; empty as long as this table was never chosen.
    QVariantMap posted;
    void setAndPost(const QVariantMap& fields) override { posted = fields; }
};

class Workbench : public contenttest::PromptedTest {
protected:
    // Directory A holds two contents of kind 20 and directory S holds one. The attachment page
    // lays the two cases out differently, so changing these numbers changes the splitter values
    // expected below.
    void SetUp() override
    {
        PromptedTest::SetUp();
        bid.gProject = loadProject(work, "<PACKAGES>" + package("B1", "一标段", true) + "</PACKAGES><DIRECTORIES>"
                                             + directory("A", "", "附件目录", "1", {}, contentXml("a1", "20", "<SXH>1</SXH><NRMC>营业执照</NRMC>")
                                                                                          + contentXml("a2", "20", "<SXH>2</SXH><NRMC>资质</NRMC>"))
                                             + directory("S", "", "单个附件", "0", {}, contentXml("s1", "20", "<SXH>1</SXH><NRMC>一个</NRMC>"))
                                             + "</DIRECTORIES>");
        bid.gWorkDir = work.path();
        form = std::make_unique<TfrmContent>();
        form->attach(&bid, QString(), nullptr, &host);
        form->resize(900, 600);
    }
    // The form was attached to bid and host by pointer, so it goes first, while both and the
    // scripted prompter of the base fixture still exist.
    void TearDown() override
    {
        form.reset();
        PromptedTest::TearDown();
    }

    suite::test::ScratchDir work;
    opensave::OpenBidState bid;
    StatusHost host;
    std::unique_ptr<TfrmContent> form;
};

TEST_F(Workbench, ConfirmDisablesItsButtonsAndSaysHowItWent)
{
    // The form takes ownership of the editor. The raw pointer kept here stays usable only until
    // another editor is set or the form is destroyed.
    auto owned = std::make_unique<ProbeEditor>(form.get());
    ProbeEditor* editor = owned.get();
    form->setEditor(std::move(owned));
    // The pressed button need not be among the disabled ones: the second case presses the save
    // button of the attachment page, and the two buttons of the form page are the ones that must
    // be off.
    struct Case {
        QPushButton* pressed;
        std::vector<QPushButton*> disabled;   // while the save runs
        bool fail;
    } cases[] = {
        {form->tpForm_btn_ok, {form->tpForm_btn_ok, form->tpform_bcpdf}, false},
        {form->itemFiles->tphtp_bt_save, {form->tpForm_btn_ok, form->tpform_bcpdf}, true},
        {form->btnConfirm_excel, {form->btnConfirm_excel}, false},
        {form->btnConfirm_excel, {form->btnConfirm_excel}, true},
    };
    for (const Case& c : cases) {
        editor->watched = c.disabled;
        editor->enabledDuringSave.clear();
        editor->fail = c.fail;
        host.status.clear();
        prompter->clear();
        // Reset here so that the check at the end of the loop proves that the click itself raises
        // the flag, for a failed save too.
        form->ContentChanged = false;
        // A failure must leave the last passing message alone. Success and failure alternate in
        // the table, so in the failing cases this already holds the text of the success before it.
        const QString before = form->lastPassingMessage();
        const int saves = editor->saves;
        QTest::mouseClick(c.pressed, Qt::LeftButton);
        EXPECT_EQ(editor->saves, saves + 1);
        // Compares length and values together: with two watched buttons the list must be exactly
        // false, false, which also rules out a second save.
        EXPECT_EQ(editor->enabledDuringSave, QList<bool>(static_cast<int>(c.disabled.size()), false));
        // The buttons must come back on both paths, including the one where the save threw.
        for (QPushButton* b : c.disabled)
            EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        if (c.fail) {
            EXPECT_EQ(prompter->messages(), QStringList("修改失败，请检查录入内容！"));
            EXPECT_EQ(host.status, QString());
            EXPECT_EQ(form->lastPassingMessage(), before);
        } else {
            EXPECT_TRUE(prompter->messages().isEmpty());
            EXPECT_EQ(host.status, QStringLiteral("修改成功！"));
            EXPECT_EQ(form->lastPassingMessage(), QStringLiteral("修改成功！"));
            EXPECT_EQ(bid.statusSaveText, QStringLiteral("修改成功！"));
        }
        EXPECT_TRUE(form->ContentChanged);   // the probe does not clear it
    }
}

// Two contents in A give a splitter percentage of 10, the single content of S gives 0. The heading
// is the directory's name in both cases.
TEST_F(Workbench, AttachmentPageShowsTheDirectoryAndItsSplit)
{
    form->show();
    struct Case {
        const char* dir;
        const char* heading;
        int percent;
    } cases[] = {{"A", "附件目录", 10}, {"S", "单个附件", 0}};
    for (const Case& c : cases) {
        form->editor().ShowContent(QStringLiteral("B1"), content::findDirectory(bid.gProject, QString::fromLatin1(c.dir)));
        // Queued events are delivered before the page is inspected, so that work the build posted
        // to the event loop is done.
        suite::test::deliverQueued();
        EXPECT_EQ(form->pcContent()->currentWidget(), form->tp_HtPanel);
        EXPECT_EQ(form->itemFiles->tphtp_bt_pnl1->title()->text(), QString::fromUtf8(c.heading));
        EXPECT_EQ(form->itemFiles->tpfj_Splitter1->property("percent").toInt(), c.percent);
    }
}

TEST_F(Workbench, ExcelPageStaysEmptyAndItsCallersChangeNothing)
{
    // A QPointer turns null when its object is deleted. That is what lets the last line of this
    // test ask about the page after the form is gone.
    const QPointer<boq::excel::TvelExcelFrom> page = form->excelPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->parentWidget(), form->tp_excel);
    EXPECT_FALSE(form->actreloadWord_excel->isEnabled());
    EXPECT_FALSE(form->btnCancel_excel->isEnabled());
    EXPECT_EQ(form->btnCancel_excel->text(), QStringLiteral("重新填写(&R)"));
    form->actreloadWord_excel->trigger();   // does nothing
    // The page build closes an open workbook first; an empty page stays so.
    form->editor().ShowContent(QStringLiteral("B1"), nullptr);
    form->editor().ShowContent(QStringLiteral("B1"), content::findDirectory(bid.gProject, QStringLiteral("A")));
    EXPECT_FALSE(page->Opened());
    EXPECT_TRUE(page->officePids().isEmpty());
    EXPECT_TRUE(prompter->messages().isEmpty());
    // The action follows the page's state.
    page->setOpened(true);
    EXPECT_TRUE(form->actreloadWord_excel->isEnabled());
    EXPECT_TRUE(form->btnCancel_excel->isEnabled());
    page->setOpened(false);
    EXPECT_FALSE(form->btnCancel_excel->isEnabled());
    form.reset();
    EXPECT_EQ(page.data(), nullptr);   // owned by the workbench
}

TEST_F(Workbench, BidDataFrameButtons)
{
    // Allocated without an owner. setFrameTBWJXX makes tp_sdb its parent, and from then on Qt
    // deletes it together with that page.
    auto* frame = new Frame;
    form->setFrameTBWJXX(frame);
    EXPECT_EQ(frame->parentWidget(), form->tp_sdb);
    // The export handler marks the form's current content, so one has to be set before the click;
    // here it is a1, the first content of A.
    form->dirContent = content::directoryContents(content::findDirectory(bid.gProject, "A")).front();
    auto sfxz = [&] { return xmlbind::childText(form->dirContent, "SFXZ"); };

    // SFXZ is written only after an export that cleared the error flag: it stays empty after this
    // click and becomes 1 after the next one.
    form->FrameTBWJXXbtn_dcsjClick();   // the export leaves its error flag set
    EXPECT_EQ(sfxz(), QString());
    frame->exportWorks = true;
    form->FrameTBWJXXbtn_dcsjClick();
    EXPECT_EQ(sfxz(), QStringLiteral("1"));

    auto owned = std::make_unique<ProbeEditor>(form.get());
    ProbeEditor* editor = owned.get();
    form->setEditor(std::move(owned));
    form->FrameTBWJXXbtn_drsjClick();
    // Two exports and one import. Only the import goes on to save, hence the single save of the
    // probe, which was installed after the exports.
    EXPECT_EQ(frame->runs, 3);
    EXPECT_EQ(editor->saves, 1);
    EXPECT_TRUE(form->ContentChanged);
    EXPECT_EQ(xmlbind::childText(bid.gProject, "WJSCBZ"), QStringLiteral("10"));
}

// The tag on the combo box's grandparent is the index into dbz_memdb: tag 1 selects the second
// table. The item's data goes to DBZ_BZDM and its visible text to DBZ_BJBZ.
TEST_F(Workbench, CurrencyChoiceGoesToItsQuoteTable)
{
    Quotes first, second;
    form->dbz_memdb = {&first, &second};
    QWidget holder;
    holder.setProperty("tag", 1);
    auto* cell = new QWidget(&holder);
    auto* combo = new QComboBox(cell);
    combo->addItem(QStringLiteral("美元"), QStringLiteral("USD"));
    combo->addItem(QStringLiteral("欧元"), QStringLiteral("EUR"));
    combo->setCurrentIndex(1);
    form->dbzComboBoxChange(combo);
    EXPECT_TRUE(first.posted.isEmpty());
    EXPECT_EQ(second.posted, QVariantMap({{"DBZ_BZDM", "EUR"}, {"DBZ_BJBZ", QStringLiteral("欧元")}}));
    EXPECT_TRUE(prompter->messages().isEmpty());

    // Two ways to have no table: an index past the two entries, and a combo box without any parent
    // to read a tag from. Each gives one message and no exception.
    holder.setProperty("tag", 5);
    form->dbzComboBoxChange(combo);
    QComboBox loose;
    form->dbzComboBoxChange(&loose);
    EXPECT_EQ(prompter->messages(), QStringList({"保存多币种报价出错！", "保存多币种报价出错！"}));
}

} // namespace
