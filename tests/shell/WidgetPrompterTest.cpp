// The widget prompter's PIN question: masked, answered, cancelled.

#include "common/forms/WidgetPrompter.h"

#include <QApplication>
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
