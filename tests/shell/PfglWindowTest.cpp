// The scoring self-check window in its real pages, offscreen: the item list
// read back passes the HTML checker, tender markup shows as text and runs
// nothing, the page's script functions reach the logic and write back, the
// links use the viewer's page, and nothing is written beside the program.
#include "shell/UnitPFGL_HtmlMain.h"

#include "docgen/forms/PDFiumMainFrame.h"
#include "platform/Prompter.h"

#include "tests/pdf/PdfFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WebViewScript.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QTest>
#include <QToolButton>

#include <memory>

#include <gtest/gtest.h>

using suite::test::js;
using suite::test::readFile;
using suite::test::waitJs;
using suite::test::writeFile;

namespace {

// If this were inserted as markup, the image would fail to load and its handler would set
// window.hit, which the test reads back. As plain text it shows character for character.
const QString kEvilTitle = QStringLiteral("<img src=x onerror=\"window.hit=1;pfglHit()\">资质");

// The item list is JSON inside JSON: znpsjson is a string holding a serialised object, so the
// inner object is turned to text before the outer array is built. Item A1 has one variable of each
// type, 1 to 3, and A2 has none, which covers an item without answers.
QByteArray itemsFile()
{
    const QJsonObject inner{
        {"pb_review_elementList",
         QJsonArray{
             QJsonObject{{"psx_id", "A1"},
                         {"review_item", kEvilTitle},
                         {"review_instructions", "提供<b>原件</b>"},
                         {"sfab", "0"},
                         {"pb_response_variableList",
                          QJsonArray{QJsonObject{{"response_variable_id", "v1"}, {"variable_type", "1"},
                                                 {"variable_name", "系数"}, {"variable_type_name", ""},
                                                 {"suffix", "%"}},
                                     QJsonObject{{"response_variable_id", "v2"}, {"variable_type", "2"},
                                                 {"variable_name", "原件"}, {"variable_type_name", "是/否"},
                                                 {"suffix", ""}},
                                     QJsonObject{{"response_variable_id", "v3"}, {"variable_type", "3"},
                                                 {"variable_name", "说明"}, {"variable_type_name", ""},
                                                 {"suffix", ""}}}}},
             QJsonObject{{"psx_id", "A2"},
                         {"review_item", "第二项"},
                         {"review_instructions", "无"},
                         {"sfab", "0"},
                         {"pb_response_variableList", QJsonArray{}}}}}};
    // The bbh value L1 is the same one SetUp puts in FBID, which ties this entry to the lot the
    // window is opened for.
    const QJsonArray file{QJsonObject{{"fblist", QJsonArray{QJsonObject{{"bbh", "L1"}}}},
                                      {"znpsjson", QString::fromUtf8(QJsonDocument(inner).toJson())}}};
    return QJsonDocument(file).toJson();
}

class PfglWindow : public ::testing::Test {
protected:
    // The order matters: the program folder is finished before the marker is written, the prompter
    // is in place before the window exists, and the window's paths are set before a test shows it.
    void SetUp() override
    {
        program = dir.file(QStringLiteral("program"));
        const QString htmlDir = program + QStringLiteral("/res/html/");
        ASSERT_TRUE(QDir().mkpath(htmlDir));
        // The copied templates are dated one hour back, so they are clearly older than the marker
        // and only a later write can make them count as newer.
        const QDateTime past = QDateTime::currentDateTime().addSecs(-3600);
        for (const char* name : {pfgl::kLeftTemplate, pfgl::kTopTemplate}) {
            const QString target = htmlDir + QLatin1String(name);
            ASSERT_TRUE(QFile::copy(suite::test::stageDir() + QStringLiteral("/res/html/") + QLatin1String(name), target));
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.setFileTime(past, QFileDevice::FileModificationTime);
        }
        marker = dir.file(QStringLiteral("marker"));
        // The marker lies beside the program folder, not in it, so it cannot turn up in the search
        // that uses it.
        writeFile(marker, "m");

        const QString work = dir.file(QStringLiteral("work"));
        QDir().mkpath(work);
        writeFile(work + QStringLiteral("/items.json"), itemsFile());
        // The key z belongs to no item. It is there to show that saving keeps entries the window
        // did not make, and keeps them in their place.
        writeFile(work + QStringLiteral("/links.json"), R"({"z":"1"})");
        pdf = work + QStringLiteral("/part.pdf");
        // Twelve pages give the tests a count to wait for and leave room to jump to a page other
        // than the first.
        suite::test::makeTextPdf(pdf, 12, QStringLiteral("page"));

        auto scripted = std::make_unique<platform::ScriptedPrompter>();
        prompter = scripted.get();
        // Ownership passes to Prompter here. The raw pointer kept above stays valid until TearDown
        // replaces the instance.
        platform::Prompter::setInstance(std::move(scripted));

        w = std::make_unique<TfrmPFGL_HtmlMain>();
        w->gResPath = program + QStringLiteral("/res");
        w->FPfglJsonFile = work + QStringLiteral("/items.json");
        w->FGltjJsonFile = work + QStringLiteral("/links.json");
        w->FBID = QStringLiteral("L1");
        // The three maps describe one PDF under the same key, 1: its path in the first and its
        // name in the other two. A further PDF needs an entry in each.
        w->FPfglPdfFiles1.insert(1, pdf);
        w->FPfglPdfFiles2.insert(1, QStringLiteral("投标文件"));
        w->FPfglPdfFiles3.insert(1, QStringLiteral("投标文件"));
    }
    void TearDown() override
    {
        // The window goes first, so anything it asks while being destroyed still meets the
        // scripted prompter and not a real dialog.
        w.reset();
        platform::Prompter::setInstance(nullptr);
    }
    // Shown and built.
    bool showBuilt()
    {
        // The pages load asynchronously, so show() alone is not enough. The left page is ready
        // once its script says so and psx_2, the last of the two items, exists; the top page once
        // its title has text. A test that runs script earlier could meet missing elements.
        w->show();
        return waitJs(*w->leftHtml, QStringLiteral("window.pfglReady === true && !!document.getElementById('psx_2')"))
               && waitJs(*w->topHtml, QStringLiteral("window.pfglReady === true && "
                                                     "document.getElementById('top_bt').textContent.length > 0"));
    }
    // Nothing was written into the program folder.
    void expectProgramFolderUntouched()
    {
        // The search covers folders as well as files. Creating or deleting a file changes its
        // folder's time, so even a temporary file that was removed again would be listed. The exit
        // code is checked too, because a search that failed would also print nothing.
        const auto found = suite::test::runTool(QStringLiteral("find"), {program, QStringLiteral("-newer"), marker});
        EXPECT_EQ(found.exitCode, 0);
        EXPECT_EQ(found.out, QByteArray()) << found.out.constData();
    }

    // Declared before the window so that it is destroyed after it, and the files the window saves
    // to still have their folder.
    suite::test::ScratchDir dir;
    QString program, marker, pdf;
    platform::ScriptedPrompter* prompter = nullptr;
    std::unique_ptr<TfrmPFGL_HtmlMain> w;
};

} // namespace

TEST_F(PfglWindow, RealPagesScriptFunctionsAndEscaping)
{
    EXPECT_GE(w->minimumWidth(), 880);
    EXPECT_GE(w->minimumHeight(), 450);
    ASSERT_TRUE(showBuilt());
    TPfglPage& left = *w->leftHtml;
    TPfglPage& top = *w->topHtml;
    // Had the markup made an image, its error handler would have run once it failed to load.
    for (TPfglPage* page : {&left, &top})
        ASSERT_TRUE(waitJs(*page, QStringLiteral("Array.from(document.images).every(function (i) { return i.complete; })")));

    // Tender markup is text: no image, nothing ran, the title reads as given.
    EXPECT_EQ(js(left, QStringLiteral("document.querySelectorAll('img').length")).toInt(), 0);
    EXPECT_EQ(js(left, QStringLiteral("document.querySelector('#psx_name_1 h4').textContent")).toString(), kEvilTitle);
    EXPECT_EQ(js(top, QStringLiteral("document.getElementById('top_bt').textContent")).toString(), kEvilTitle);
    EXPECT_TRUE(js(left, QStringLiteral("window.hit === undefined")).toBool());
    EXPECT_TRUE(js(top, QStringLiteral("window.hit === undefined")).toBool());
    // Building the pages must not count as an edit, or the later waits for FChanged would pass
    // without any input.
    EXPECT_FALSE(w->logic().FChanged);
    // The instructions of A1 contain a b element around 原件. None may appear in the page, so this
    // text is escaped like the title.
    EXPECT_EQ(js(left, QStringLiteral("document.querySelectorAll('.keyword-block b').length")).toInt(), 0);
    // The count is of items, not of variables: two items, neither with a page yet.
    EXPECT_EQ(js(left, QStringLiteral("document.getElementById('gl_biaoti').textContent")).toString(),
              QStringLiteral("评审项（0/2已设置）"));
    EXPECT_EQ(js(top, QStringLiteral("document.getElementById('top_wjs').options.length")).toInt(), 1);

    // The built left page as the view holds it passes the HTML checker.
    const QString shown = js(left, QStringLiteral("document.documentElement.outerHTML")).toString();
    ASSERT_FALSE(shown.isEmpty());
    // outerHTML starts at the html element and leaves the doctype out, so it is put back before
    // the page is checked.
    writeFile(dir.file(QStringLiteral("left.html")), "<!DOCTYPE html>\n" + shown.toUtf8());
    if (suite::test::haveChecker(QStringLiteral("xmllint"))) {
        const auto lint = suite::test::runTool(QStringLiteral("xmllint"),
                                               {QStringLiteral("--html"), QStringLiteral("--noout"),
                                                dir.file(QStringLiteral("left.html"))});
        // Both are needed: the HTML parser can recover from an error and go on, so the exit code
        // alone may not show it, while its complaints still land on the error stream.
        EXPECT_EQ(lint.exitCode, 0) << lint.err.constData();
        EXPECT_TRUE(lint.err.isEmpty()) << lint.err.constData();
    }

    // A number answer typed in the page: cleaned, written back, stored.
    js(left, QStringLiteral("var e = document.querySelector('[blid=\"v1\"]'); e.value = '12.34567';"
                            "e.dispatchEvent(new Event('change')); true"));
    // The digits past the fourth decimal are cut, not rounded: 12.34567 becomes 12.3456, where
    // rounding would give 12.3457. The event is sent by hand because setting a value from script
    // does not fire change.
    EXPECT_TRUE(waitJs(left, QStringLiteral("document.querySelector('[blid=\"v1\"]').value === '12.3456'")));
    // The page shows the cleaned value on its own side, so the logic is waited for separately
    // before its store is read.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->logic().FChanged; }, suite::test::kPatienceMs));
    EXPECT_EQ(w->logic().FTJJson->value(QStringLiteral("variable_v1")).toString(), QStringLiteral("12.3456"));
    // A choice: the checked radio's value.
    js(left, QStringLiteral("var r = document.getElementById('radio_v2_1'); r.click(); true"));
    // What is stored is the radio's value, the text 0, and not the 1 at the end of its element id.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w->logic().FTJJson->value(QStringLiteral("variable_v2")).toString() == QLatin1String("0"); },
        suite::test::kPatienceMs));

    // Linking the page the viewer shows (index 4: page 5).
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->psx_pdfViewer->document()->pageCount() == 12; }, suite::test::kPatienceMs));
    // The jump needs a loaded document, hence the wait for 12 pages before it. The navigator
    // counts from 0, so index 4 is the page shown as P5.
    w->psx_pdfViewer->PDFium->pageNavigator()->jump(4, QPointF(), 0);
    js(top, QStringLiteral("document.getElementById('top_dydw').click(); true"));
    EXPECT_TRUE(waitJs(left, QStringLiteral("document.getElementById('psx_ym_A1').textContent.indexOf('P5') >= 0")));
    // The entry is the PDF's name from the maps followed directly by the page number, 投标文件 and 5,
    // under the item's id.
    EXPECT_EQ(w->logic().FTJJson->value(QStringLiteral("evidence_A1")).toString(), QStringLiteral("投标文件5"));
    EXPECT_TRUE(waitJs(left, QStringLiteral("document.getElementById('gl_biaoti').textContent === '评审项（1/2已设置）'")));

    // Selecting the second item through its instructions.
    js(left, QStringLiteral("document.querySelector('#psx_sm_2 p').click(); true"));
    // The full class strings are compared, so the test also fails if the first item keeps its
    // current mark and two items look selected.
    EXPECT_TRUE(waitJs(left, QStringLiteral("document.getElementById('psx_2').className === 'bidder-list current' && "
                                            "document.getElementById('psx_1').className === 'bidder-list'")));
    EXPECT_TRUE(waitJs(top, QStringLiteral("document.getElementById('top_bt').textContent === '第二项'")));
    EXPECT_EQ(w->logic().FDQPsx_element_id, QStringLiteral("A2"));

    // Removing the first item's page.
    js(left, QStringLiteral("document.querySelector('#psx_ym_A1 [name=\"del_ym\"]').click(); true"));
    EXPECT_TRUE(waitJs(left, QStringLiteral("document.getElementById('psx_ym_A1').innerHTML === ''")));
    // Removing the last page empties the entry rather than deleting it. The key is still in the
    // saved file at the end of this test.
    EXPECT_EQ(w->logic().FTJJson->value(QStringLiteral("evidence_A1")).toString(), QString());

    // Finishing with nothing linked asks; Yes closes and saves.
    prompter->defaultAnswer = platform::Prompter::Answer::Yes;
    js(top, QStringLiteral("document.getElementById('top_dwwc').click(); true"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, suite::test::kPatienceMs));
    ASSERT_EQ(prompter->shown().size(), 1u);
    // A1 still has two stored answers, yet it counts as not linked: only pages count, and its one
    // page was removed above.
    EXPECT_EQ(prompter->shown().front().text, QStringLiteral("共 2 项设置项，已关联 0 项，未关联 2 项。确定要退出吗？"));
    // The bytes are compared, so order matters. Keys stand in the order they were added after the
    // z that was loaded; sorted, z would come last. The variable v3 was never answered and has no
    // key.
    EXPECT_EQ(readFile(w->FGltjJsonFile),
              QByteArray(R"({"z":"1","variable_v1":"12.3456","variable_v2":"0","evidence_A1":""})"));

    // Checked after the window has closed and saved, so the save is covered as well as the
    // building of the pages.
    expectProgramFolderUntouched();
}

TEST_F(PfglWindow, TheCloseGlyphSavesWithoutAsking)
{
    ASSERT_TRUE(showBuilt());
    // This is the item's own answer box, found by psxid and not by blid, and it is stored under
    // response_ with the item's id.
    js(*w->leftHtml, QStringLiteral("var e = document.querySelector('[psxid=\"A1\"].form-control');"
                                    "e.value = '见附件'; e.dispatchEvent(new Event('change')); true"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->logic().FChanged; }, suite::test::kPatienceMs));
    QTest::mouseClick(w->CloseButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, suite::test::kPatienceMs));
    // Neither item has a page here, the same state in which the finish button asks. Closing by the
    // glyph skips the question but still writes the change.
    EXPECT_TRUE(prompter->shown().empty());
    // Only the edited answer is added. Items left untouched get no empty entries.
    EXPECT_EQ(readFile(w->FGltjJsonFile), QByteArray(R"({"z":"1","response_A1":"见附件"})"));
    expectProgramFolderUntouched();
}
