// The certificate adapters' windows, offscreen: the password check fills
// the run's key password or leaves it empty, the certificate login lists
// its entries and hands back the chosen one, the chooser takes the
// selection or nothing. Each window answers its hook while it exists.

#include "export/ca/CaDialogs.h"
#include "export/ca/Unit_Dunmere_YDZS.h"
#include "export/forms/CaForms.h"
#include "export/forms/UnitShowEwmnr.h"
#include "platform/Prompter.h"
#include "tests/support/TextRoom.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs `act` once the modal dialog is up.
void whenShown(QDialog& dialog, std::function<void()> act)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [&dialog, act, poll] {
        if (dialog.isVisible())
            act();
        else
            QTimer::singleShot(5, *poll);
    };
    QTimer::singleShot(5, *poll);
}

struct PrompterScope {
    platform::ScriptedPrompter* prompter;
    PrompterScope()
    {
        auto p = std::make_unique<platform::ScriptedPrompter>();
        prompter = p.get();
        platform::Prompter::setInstance(std::move(p));
    }
    ~PrompterScope() { platform::Prompter::setInstance(nullptr); }
};

} // namespace

TEST(CaForms, PasswordCheckFillsTheRunsPassword)
{
    QString password = QStringLiteral("old");
    EXPECT_FALSE(exportca::showPasswordDialog(password)) << "no window yet";
    EXPECT_EQ(password, "");
    for (const bool ok : {true, false}) {
        Tfrm_Login_Bjcaht dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("校验密码"));
        EXPECT_EQ(dialog.edt_password->echoMode(), QLineEdit::Password);
        password = QStringLiteral("old");
        whenShown(dialog, [&] {
            EXPECT_EQ(password, "") << "cleared when it shows";
            dialog.edt_password->setText(QStringLiteral("1234"));
            (ok ? dialog.btn_ok : dialog.btn_cancel)->click();
        });
        EXPECT_TRUE(exportca::showPasswordDialog(password));
        EXPECT_EQ(password, ok ? QStringLiteral("1234") : QString());
        EXPECT_EQ(dialog.edt_password->text(), "");
    }
}

// Every showing of 校验密码 starts in its password box, also after the last
// one was left with 取消 clicked: the PIN typed and Enter are taken.
TEST(CaForms, PasswordCheckStartsInThePasswordBoxEveryTime)
{
    Tfrm_Login_Bjcaht dialog;
    QString password;
    whenShown(dialog, [&] { QTest::mouseClick(dialog.btn_cancel, Qt::LeftButton); });
    EXPECT_TRUE(exportca::showPasswordDialog(password));
    EXPECT_EQ(password, "");
    for (int showing = 2; showing <= 3; ++showing) {
        SCOPED_TRACE(showing);
        QWidget* focused = nullptr;
        whenShown(dialog, [&] {
            focused = dialog.focusWidget();
            QTest::keyClicks(focused, QStringLiteral("1234"));
            QTest::keyClick(focused, Qt::Key_Return);
            if (dialog.isVisible())
                dialog.btn_cancel->click();   // Enter did not confirm: do not hang
        });
        EXPECT_TRUE(exportca::showPasswordDialog(password));
        EXPECT_EQ(focused, dialog.edt_password);
        EXPECT_EQ(password, QStringLiteral("1234"));
        // The box is left by its button this time.
        whenShown(dialog, [&] { QTest::mouseClick(dialog.btn_ok, Qt::LeftButton); });
        EXPECT_TRUE(exportca::showPasswordDialog(password));
        EXPECT_EQ(password, "") << "confirmed empty";
    }
}

TEST(CaForms, CertificateLoginListsEntriesAndHandsBackTheChoice)
{
    PrompterScope prompts;
    TBJCA_LogFrom dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("证书登录"));
    QStringList shown;
    whenShown(dialog, [&] {
        for (int i = 0; i < dialog.userCert->count(); ++i)
            shown << dialog.userCert->itemText(i);
        dialog.userCert->setCurrentIndex(1);
        dialog.certPassword->setText(QStringLiteral("pw"));
        dialog.btn_ok->click();
    });
    const exportca::KeyLoginResult r = exportca::showKeyLogin(QStringLiteral("A(1)||1&&&B(2)||2&&&"));
    EXPECT_EQ(shown, (QStringList{"A(1)", "B(2)"}));
    EXPECT_EQ(r.seleButton, 1);
    EXPECT_EQ(r.userCertID, "B(2)||2");
    EXPECT_EQ(r.certPW, "pw");
    EXPECT_TRUE(prompts.prompter->messages().isEmpty());

    whenShown(dialog, [&] { dialog.btn_cancel->click(); });
    const exportca::KeyLoginResult cancelled = exportca::showKeyLogin(QStringLiteral("&&&"));
    EXPECT_EQ(cancelled.seleButton, 2);
    EXPECT_EQ(cancelled.userCertID, "");
    EXPECT_EQ(prompts.prompter->messages(), QStringList{QStringLiteral("读取CA证书失败！")});
}

// 证书登录 opens with its first choice made and the focus in its password
// box, every showing: the PIN typed and Enter log in with that key.
TEST(CaForms, CertificateLoginTakesThePinTypedAtOnce)
{
    PrompterScope prompts;
    TBJCA_LogFrom dialog;
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        QWidget* focused = nullptr;
        whenShown(dialog, [&] {
            focused = dialog.focusWidget();
            QTest::keyClicks(focused, QStringLiteral("5678"));
            QTest::keyClick(focused, Qt::Key_Return);
            if (dialog.isVisible())
                dialog.btn_cancel->click();   // Enter did not log in: do not hang
        });
        const exportca::KeyLoginResult r = exportca::showKeyLogin(QStringLiteral("A(1)||1&&&B(2)||2&&&"));
        EXPECT_EQ(focused, dialog.certPassword);
        EXPECT_EQ(r.seleButton, 1);
        EXPECT_EQ(r.userCertID, "A(1)||1");
        EXPECT_EQ(r.certPW, "5678");
    }
}

// A choice of 证书登录 is the holder's name and the key's 40-digit id: the
// closed list's text field holds each whole, under the program's fonts, and
// a later showing with short choices is the designed size again.
TEST(CaForms, CertificateLoginShowsEachChoiceWhole)
{
    PrompterScope prompts;
    TBJCA_LogFrom dialog;
    const QString first = QStringLiteral("示例照明科技有限公司(4EA6D9EBCBF4B96EC8C8CFA4EBEACFFB0BA865DC)");
    const QString second = QStringLiteral("别家建设有限公司(F80DC7EB559FAFEEB169AAB42F8D61B1554E342E)");
    QList<int> needed, room;
    whenShown(dialog, [&] {
        const QFontMetrics metrics(dialog.userCert->font());
        for (int i = 0; i < dialog.userCert->count(); ++i) {
            dialog.userCert->setCurrentIndex(i);
            needed << metrics.horizontalAdvance(dialog.userCert->currentText());
            room << suite::test::comboTextRoom(*dialog.userCert);
        }
        dialog.btn_cancel->click();
    });
    exportca::showKeyLogin(first + QStringLiteral("||4EA6D9EBCBF4B96EC8C8CFA4EBEACFFB0BA865DC&&&") + second
                           + QStringLiteral("||F80DC7EB559FAFEEB169AAB42F8D61B1554E342E&&&"));
    ASSERT_EQ(needed.size(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_GE(room[i], needed[i]) << "choice " << i + 1 << " is cut at the list's edge";

    int width = 0;
    whenShown(dialog, [&] {
        width = dialog.width();
        dialog.btn_cancel->click();
    });
    exportca::showKeyLogin(QStringLiteral("A(1)||1&&&"));
    EXPECT_EQ(width, 360);
}

TEST(CaForms, ChooserTakesTheSelectionOrNothing)
{
    QList<exportca::ChoosableCert> certs(2);
    certs[0].view.subject = "CN=A";
    certs[1].view.subject = "CN=B";
    for (const bool ok : {true, false}) {
        TfrmChooseCert chooser(certs);
        ASSERT_EQ(chooser.lst_certs->topLevelItemCount(), 2);
        EXPECT_EQ(chooser.lst_certs->topLevelItem(1)->text(0), "CN=B");
        whenShown(chooser, [&] {
            chooser.lst_certs->setCurrentItem(chooser.lst_certs->topLevelItem(1));
            (ok ? chooser.btn_ok : chooser.btn_cancel)->click();
        });
        chooser.exec();
        EXPECT_EQ(chooser.chosen(), ok ? 1 : -1);
    }
}

TEST(CaForms, TheScanWindowServesTheScanRouteWhileItExists)
{
    platform::ScriptedPrompter prompter;
    EXPECT_EQ(encpack::makeMobileCertClient(prompter), nullptr);
    {
        TfrmShowEwmnr window;
        EXPECT_EQ(window.windowTitle(), QStringLiteral("扫描二维码"));
        const auto client = encpack::makeMobileCertClient(prompter);
        ASSERT_NE(client, nullptr);
        EXPECT_TRUE(client->isOK());
        // The client shows its code in the program's window.
        EXPECT_EQ(&static_cast<exportca::TDunmereYdzsApp&>(*client).dialog(), &window.logic());
    }
    EXPECT_EQ(encpack::makeMobileCertClient(prompter), nullptr);
}
