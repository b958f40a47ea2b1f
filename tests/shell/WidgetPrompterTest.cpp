// The widget prompter's PIN question: masked, answered, cancelled.

#include "common/forms/WidgetPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Answers the next modal PIN dialog: types text and accepts, or cancels.
void answerDialog(const QString& text, bool accept, QLineEdit::EchoMode* seenMode)
{
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        auto* edit = dialog->findChild<QLineEdit*>();
        ASSERT_TRUE(edit);
        *seenMode = edit->echoMode();
        edit->setText(text);
        accept ? dialog->accept() : dialog->reject();
    });
}

} // namespace

TEST(WidgetPrompter, AsksThePinMaskedAndHandsItOver)
{
    WidgetPrompter prompter;
    QLineEdit::EchoMode mode = QLineEdit::Normal;
    QString pin;
    answerDialog(QStringLiteral("2468"), true, &mode);
    EXPECT_TRUE(prompter.askSecret(QStringLiteral("请输入证书口令（PIN）："), QStringLiteral("电子签章"), &pin));
    EXPECT_EQ(pin, QStringLiteral("2468"));
    EXPECT_EQ(mode, QLineEdit::Password);

    QString cancelled;
    answerDialog(QStringLiteral("1357"), false, &mode);
    EXPECT_FALSE(prompter.askSecret(QStringLiteral("PIN"), QStringLiteral("电子签章"), &cancelled));
    EXPECT_TRUE(cancelled.isEmpty());
}

// The programs' "description|pattern" filters reach the dialog in its own
// form, and their callers' own replace question is the only one.
TEST(WidgetPrompter, SaveDialogReadsPairedFiltersAndLeavesTheReplaceQuestionToTheCaller)
{
    struct Case {
        QString filter;
        QStringList shown;
        bool confirms;
    };
    const Case cases[] = {
        {QStringLiteral("控制价文件|*.kzj"), {QStringLiteral("控制价文件 (*.kzj)")}, false},
        {QStringLiteral("清单招标文件(*.zbqdwj); 控制价编制文件(*.tkzj)|*.zbqdwj;*.tkzj"),
         {QStringLiteral("清单招标文件(*.zbqdwj); 控制价编制文件(*.tkzj) (*.zbqdwj *.tkzj)")}, false},
        {QStringLiteral("文本|*.txt|全部|*.*"), {QStringLiteral("文本 (*.txt)"), QStringLiteral("全部 (*.*)")}, false},
        {QStringLiteral("所有文档 (*.*)"), {QStringLiteral("所有文档 (*.*)")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        WidgetPrompter prompter;
        QStringList filters;
        bool confirms = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            filters = dialog->nameFilters();
            confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            dialog->reject();
        });
        EXPECT_TRUE(prompter.chooseSaveFile(QString(), QString(), c.filter).isEmpty());
        EXPECT_EQ(filters, c.shown);
        EXPECT_EQ(confirms, c.confirms);
    }
}
