// The main window as the workbench's host of the form table's check-result
// window and message form: each reached only once handed in.
#include "ShellTestSupport.h"
#include "bid/forms/frmJyjg.h"
#include "bid/forms/frm_tsmsg.h"
#include "content/checks/BidCheck.h"
#include "shell/formMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

// Asks the same TContentWorkbenchHost questions of the main window twice, first with nothing
// registered and then with real windows set. The return values tell the caller whether it was
// served: false, or an empty optional for the prompt, leaves the fallback to the caller. Both
// rounds share the two rows and the recording callback.
TEST(MainCheckResults, TheFormTablesWindowsServeTheWorkbench)
{
    shelltest::WindowScope scope;
    TfrmMain main;
    scope.hand(&main);
    TContentWorkbenchHost& host = main;
    content::checks::TJyMemTable rows;
    rows.append(QStringLiteral("商务"), QString(), QStringLiteral("甲"), QStringLiteral("未录入"));
    rows.append(QStringLiteral("商务"), QString(), QStringLiteral("乙"), QStringLiteral("未录入"));
    bool noMorePrompt = false;
    QWidget* shown = nullptr;
    // Records the window instead of running it, so the test doesn't block, and a null pointer
    // afterwards proves the callback was not called.
    const auto showModal = [&](QWidget* w) { shown = w; };

    // Nothing handed in: the workbench falls back on its own window and the prompter.
    EXPECT_FALSE(host.fillCheckResults(rows));
    EXPECT_FALSE(host.showCheckResultWindow(QStringLiteral("c"), QStringLiteral("s"), showModal));
    EXPECT_FALSE(host.askNoMorePrompt(QStringLiteral("q"), noMorePrompt).has_value());
    EXPECT_EQ(shown, nullptr);

    TfrmJyjg window;
    main.setCheckResultWindow(&window);
    EXPECT_TRUE(host.fillCheckResults(rows));
    EXPECT_TRUE(host.showCheckResultWindow(QStringLiteral("数据校验结果"), QStringLiteral("实质性响应缺录项，共2项"),
                                           showModal));
    EXPECT_EQ(shown, &window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("数据校验结果"));
    EXPECT_EQ(window.lbl_MSG->text(), QStringLiteral("实质性响应缺录项，共2项"));
    // The count comes from the two appended rows, not from the 2 inside the summary text, which is
    // passed through as a plain string.
    EXPECT_EQ(window.grid->rowCount(), 2);
    EXPECT_EQ(main.checkResultWindow(), &window);

    Tfrm_tsmsg form;
    main.setMessageForm(&form);
    // Queued before the call because askNoMorePrompt returns only with an answer; the zero timer
    // fires once events are processed. The box is ticked before the click that ends the question.
    QTimer::singleShot(0, &form, [&] {
        form.chk1->setChecked(true);
        form.cxButton1->click();
    });
    const std::optional<bool> yes = host.askNoMorePrompt(QStringLiteral("文件已存在，是否覆盖？"), noMorePrompt);
    ASSERT_TRUE(yes.has_value());
    EXPECT_TRUE(*yes);
    EXPECT_TRUE(noMorePrompt);
    EXPECT_EQ(form.FXSXX, QStringLiteral("文件已存在，是否覆盖？"));
}
