// The workbench's services to the bid generation: the step text and the
// progress figures on the generation page, and the merge actions by number.

#include "common/forms/frmWait.h"
#include "content/formTbnr.h"
#include "bid/OpenBidState.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

class GenerationHost : public TContentWorkbenchHost {
public:
    QStringList shown;
    void generationInfo(const QString& text) override { shown << "info " + text; }
    void generationParts(int ALb, int AZhi) override { shown << QStringLiteral("parts %1 %2").arg(ALb).arg(AZhi); }
};

TEST(GenerationDisplay, OnlyTheGenerationPageShowsAndMergesRunByNumber)
{
    opensave::OpenBidState bid;
    GenerationHost host;
    TfrmContent form;
    form.attach(&bid, QString(), nullptr, &host);

    form.updateDispInfo(1, "不显示");
    form.updateDispInfo(2, "正在转换");
    for (const int lb : {0, 1, 2, 3})
        form.updateProgressBar(2, lb, 10 + lb);
    form.updateProgressBar(3, 1, 99);
    EXPECT_EQ(host.shown, QStringList({"info 正在转换", "parts 1 11", "parts 2 12"}));

    QList<int> ran;
    for (const int n : {1, 6, 7})
        form.registerMergeAction(n, [&ran, n] { ran << n; });
    for (const int n : {0, 1, 2, 6, 7})
        EXPECT_EQ(form.MergeDocEx(QStringLiteral("ignored"), n), 0);
    EXPECT_EQ(ran, QList<int>({1, 6}));   // 2 has none; 7 is no variant

    // The list merge's progress in the wait window.
    TfrmWait wait;
    form.setWaitWindow(&wait);
    form.QPL_OnProgress(37);
    EXPECT_TRUE(wait.isVisible());
    EXPECT_EQ(wait.LabelMsg->text(), QStringLiteral("当前进度：37 %"));
}

} // namespace
