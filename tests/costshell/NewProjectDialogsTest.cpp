// The new-project and unit-kind dialogs, driven through their widgets.
#include "WorkbenchTestSupport.h"
#include "cost/shell/UnitXzdwgc.h"
#include "cost/shell/main_xjgc.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// One dialog object serves every case, so each round also proves that nothing of the round before
// survives being shown again.
TEST(NewProjectDialogs, UnitKindFollowsTheChoiceTable)
{
    cost::TfrmXzdwgc dialog;
    struct Case {
        int specialty;
        int edition;
        QStringList offered;
        cost::TZyxx_DEType kind;
    };
    const QStringList both{QStringLiteral("08定额"), QStringLiteral("16定额")};
    // The edition is a position in the offered list: 0 is 08定额, 1 is 16定额. Specialties 0 and 1
    // differ under the first (deRV2008JZ, deRV2008ZS) but share deRV2016JZZS under the second.
    // Specialty 4 offers a single edition, so only position 0 is tried.
    const Case cases[] = {
        {0, 0, both, cost::deRV2008JZ},   {0, 1, both, cost::deRV2016JZZS}, {1, 0, both, cost::deRV2008ZS},
        {1, 1, both, cost::deRV2016JZZS}, {2, 1, both, cost::deRV2016AZ},   {3, 0, both, cost::deRV2008SZ},
        {4, 0, {QStringLiteral("08定额")}, cost::deRV2008YLLH},
    };
    for (const Case& c : cases) {
        dialog.show();
        EXPECT_EQ(dialog.uZyxxDEMC, cost::deNull);
        EXPECT_EQ(dialog.ComboBox_dwgc->currentIndex(), 0);
        // For specialty 0 the index doesn't change and QComboBox sends no currentIndexChanged, so
        // the editions must already be right when the dialog is shown.
        dialog.ComboBox_dwgc->setCurrentIndex(c.specialty);
        EXPECT_EQ(dialog.editions(), c.offered) << c.specialty;
        dialog.chooseEdition(c.edition);
        dialog.Button1->click();
        EXPECT_FALSE(dialog.isVisible());
        // Read after the dialog has closed: the kind has to outlast the window, until the next
        // showing resets it to deNull.
        EXPECT_EQ(dialog.uZyxxDEMC, c.kind) << c.specialty << "/" << c.edition;
    }
    // Back from 园林绿化工程 both editions are offered again; cancel gives none.
    dialog.show();
    // Index 4 cuts the list to one edition; going on to 2 must rebuild it, not just keep what is
    // left.
    dialog.ComboBox_dwgc->setCurrentIndex(4);
    dialog.ComboBox_dwgc->setCurrentIndex(2);
    EXPECT_EQ(dialog.editions(), both);
    dialog.Button2->click();
    EXPECT_EQ(dialog.uZyxxDEMC, cost::deNull);

    // Shown under the program's name: as wide as its title with that name,
    // so the title bar cuts neither short.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("清单控制价制作系统"));
    dialog.show();
    QFont bold = dialog.font();
    bold.setBold(true);
    EXPECT_GE(dialog.width(),
              QFontMetrics(bold).horizontalAdvance(QStringLiteral("请选择单位工程 — 清单控制价制作系统")) + 100);
    dialog.Button2->click();
    // The display name belongs to the whole process; left set, it would reach the titles of
    // windows in later tests.
    QGuiApplication::setApplicationDisplayName(QString());
}

TEST(NewProjectDialogs, NewProjectNeedsBothNamesAndKeepsThem)
{
    costtest::WorkbenchEnvironment env;
    cost::Tmain_xjgc dialog;
    QStringList made;
    bool answer = false;
    // Stands in for the real creation: it records what the dialog passes and returns the test's
    // verdict. answer is captured by reference, so setting it later changes the outcome without a
    // new callback.
    dialog.create = [&](const QString& name, const QString& builder) {
        made << name + QLatin1Char('/') + builder;
        return answer;
    };
    dialog.show();
    EXPECT_FALSE(dialog.ComboBox_MB->isVisible());
    EXPECT_FALSE(dialog.Label_MB->isVisible());
    EXPECT_FALSE(dialog.btnOk->isDefault());
    // Three blanks count as an empty name, and the refusal comes before create is called, so made
    // stays empty.
    dialog.edtBDMC->setText(QStringLiteral("   "));
    dialog.edtZBR->setText(QStringLiteral("某单位"));
    dialog.btnOk->click();
    EXPECT_EQ(env.prompts->messages(), QStringList{QStringLiteral("工程名称或者建设单位不能为空！")});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(made.isEmpty());

    // A failed creation closes the dialog too; the texts stay for the next use.
    dialog.edtBDMC->setText(QStringLiteral("东区"));
    dialog.btnOk->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    dialog.show();
    EXPECT_EQ(dialog.edtBDMC->text(), QStringLiteral("东区"));
    answer = true;
    dialog.btnOk->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Two entries, from the failed and the successful creation; the blank name added none. The
    // builder was typed once and is still there in both.
    EXPECT_EQ(made, (QStringList{QStringLiteral("东区/某单位"), QStringLiteral("东区/某单位")}));
}
