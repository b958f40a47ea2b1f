// The main window's export page: the action builds it from the staged
// template, a click on a part button goes through the page's channel to the
// merge member, and the page follows the new part.

#include "tests/exportpage/ExportFixture.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/WebViewScript.h"

#include "bid/forms/ProgramPage.h"
#include "shell/formMain.h"

#include <gtest/gtest.h>

using namespace exportpagetest;
using suite::test::js;
using suite::test::waitJs;

TEST(MainExportPage, ActionBuildsThePageAndAPartButtonGeneratesThePart)
{
    shelltest::ProgramFolder folder;
    shelltest::WindowScope scope;
    auto* main = scope.hand(new TfrmMain);
    auto* bench = new TTreeOnlyWorkbench;
    main->forms().frmContent = bench;
    Bid b;
    auto& o = main->openBid();
    o.gTenderOpen = true;
    o.gWorkDir = b.work;
    o.gProject = b.project;
    o.gFileList = b.fileList;
    o.gProjectXmlFile = b.work + "/zbxm.xml";
    o.gFileListXml = b.work + "/filelist.xml";
    o.gScoringStandardFile = "resources/pfx.json";
    bench->checkBidData = [] { return false; };
    QStringList ran;
    bench->registerMergeMember("MergePdf_Fbkb_FBJ", [&](const QString& lot) {
        ran << "FBJ:" + lot;
        b.put(lot + "_FBKB_0.pdf", Bid::pdf("non-price"));
    });
    main->resize(1200, 800);
    main->act_wjdcExecute();
    ASSERT_TRUE(waitJs(main->wjdc_HtPanel, "!!window.orlinde && !!document.getElementById('btn_shengcheng_fbkb_fbj')"));
    // The tree was empty: the page filled it and found the three parts.
    EXPECT_TRUE(o.HasNonPricePart && o.HasPricePart && o.HasAnonymousPart);
    EXPECT_TRUE(js(main->wjdc_HtPanel, "document.getElementById('btn_chakan_fbkb_fbj').disabled").toBool());

    js(main->wjdc_HtPanel, "document.getElementById('btn_shengcheng_fbkb_fbj').click()");
    ASSERT_TRUE(QTest::qWaitFor([&] { return scope.prompter->messages().contains("生成成功！"); }, suite::test::kPatienceMs))
        << scope.prompter->messages().join('|').toStdString();
    EXPECT_EQ(ran, QStringList{"FBJ:L1"});
    EXPECT_EQ(b.count(55), 1);
    EXPECT_TRUE(waitJs(main->wjdc_HtPanel, "!document.getElementById('btn_chakan_fbkb_fbj').disabled"));
    EXPECT_TRUE(waitJs(main->wjdc_HtPanel, "!!document.querySelector('#dimg_fbkb_sc_fbj #img_fbkb_sc_fbj')"));
    EXPECT_FALSE(main->isLocked());
    EXPECT_TRUE(main->isEnabled());

    // The self-check button hands the table the part and the lot's files.
    int tables = 0;
    main->showScoringTable = [&](const exportpack::ScoringTableFields&) { ++tables; };
    js(main->wjdc_HtPanel, "document.getElementById('btn_psxdw_fbkb_fbj').click()");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tables == 1; }, suite::test::kPatienceMs));
    EXPECT_EQ(main->lastScoringTableFields.FPfglPdfFiles1.value(1), b.work + "/L1_FBKB_0.pdf");
    EXPECT_EQ(main->lastScoringTableFields.FPfglPdfFiles2.value(1), "非报价文件");
    EXPECT_EQ(main->lastScoringTableFields.FBID, "L1");
    EXPECT_EQ(b.count(61), 1);
    delete bench;
    delete main;
}
