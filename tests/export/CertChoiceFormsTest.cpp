// The export's small dialogs, offscreen: the certificate-kind dialog in
// each mode with each button down and the remember box either way, Cancel
// and close keeping the kinds; the older source dialog storing both kinds
// on every ending; the password dialog's refusals and its wiped field; the
// success message's long-name warning and its "打开".

#include "export/ExportState.h"
#include "export/forms/frmExportMsg.h"
#include "export/forms/frmInputMM.h"
#include "export/forms/frmXuanZeZhengShu.h"
#include "export/forms/frmXuanZeZhengShu3.h"
#include "platform/Prompter.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <QFontMetrics>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Call it before exec(): exec() does not return until the dialog closes, so `act` has to run from
// a timer inside the dialog's own event loop. `act` must close the dialog, otherwise exec() never
// comes back. The dialog and whatever `act` refers to have to live until then.
void whenShown(QDialog& dialog, std::function<void()> act)
{
    // The function sits behind a shared pointer so that it can name itself when it sets the next
    // timer, and so that it still exists after this call has returned.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [&dialog, act, poll] {
        // The first tick may come before the dialog is up; in that case it looks again 5 ms later.
        if (dialog.isVisible())
            act();
        else
            QTimer::singleShot(5, *poll);
    };
    QTimer::singleShot(5, *poll);
}

// Makes a scripted prompter the program-wide one, so messages are recorded and no real box blocks
// the test.
struct PrompterScope {
    platform::ScriptedPrompter* prompter;
    PrompterScope()
    {
        auto p = std::make_unique<platform::ScriptedPrompter>();
        // The plain pointer is taken before ownership moves to Prompter. It is good only while the
        // scope lasts.
        prompter = p.get();
        platform::Prompter::setInstance(std::move(p));
    }
    ~PrompterScope() { platform::Prompter::setInstance(nullptr); }
};

} // namespace

TEST(CertKindDialog, CreatedAsDesigned)
{
    // Declared before the dialog, which keeps a pointer to it and writes its result there.
    exportpack::ExportState state;
    TfrmXuanZeZhengShu3 dialog(nullptr, &state);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("证书选择"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.size(), QSize(835, 498));
    EXPECT_TRUE(dialog.RBtn_ukey->isChecked());
    EXPECT_TRUE(dialog.RBtn2_ukey->isChecked());
    EXPECT_TRUE(dialog.ckbox_mrz->isChecked());
    EXPECT_EQ(dialog.ckbox_mrz->text(),
              QStringLiteral("不再弹出该窗口，再次点“加密并导出文件”时默认使用本次选择项"));
    EXPECT_EQ(dialog.pnl_qz_bt->text(), QStringLiteral("签章证书选择"));
    EXPECT_EQ(dialog.pnl_jm_bt->text(), QStringLiteral("加密证书选择"));
    EXPECT_EQ(dialog.pnl_qz_bt->height(), 50);
    EXPECT_EQ(dialog.pnl_jm_an->height(), 100);
    EXPECT_EQ(dialog.pnl_qd_an->height(), 60);
    EXPECT_EQ(dialog.btn_queding->pos(), QPoint(160, 17));
    EXPECT_EQ(dialog.btn_quxiao->pos(), QPoint(350, 17));
    EXPECT_EQ(dialog.RBtn_zzhl->size(), QSize(100, 80));
    EXPECT_EQ(dialog.RBtn_ukey->toolTip(), QStringLiteral("UKEY证书"));
    EXPECT_TRUE(dialog.RBtn_ydzs->toolTip().endsWith(QStringLiteral("APP扫码")));
    EXPECT_EQ(dialog.RBtn2_zzhl->toolTip(), QStringLiteral("全国互认APP"));
    // Each picture carries its name, within the button.
    for (QToolButton* b : {dialog.RBtn_ukey, dialog.RBtn_ydzs, dialog.RBtn_zzhl, dialog.RBtn2_ukey, dialog.RBtn2_ydzs,
                           dialog.RBtn2_zzhl}) {
        EXPECT_EQ(b->text(), b->toolTip());
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        // The name is measured in the button's own font, so a wider font or a longer name shows up
        // here before it is cut off on screen.
        EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text()), b->width()) << b->text().toStdString();
    }
    // isHidden rather than isVisible: the dialog has not been shown, so isVisible would be false
    // for every button, including the close button that is expected to appear.
    EXPECT_TRUE(dialog.btn_max->isHidden());
    EXPECT_TRUE(dialog.btn_min->isHidden());
    EXPECT_FALSE(dialog.btn_close->isHidden());

    // One button of a row is down at a time.
    dialog.RBtn_zzhl->click();
    EXPECT_TRUE(dialog.RBtn_zzhl->isChecked());
    EXPECT_FALSE(dialog.RBtn_ukey->isChecked());
    dialog.RBtn_zzhl->click();
    EXPECT_TRUE(dialog.RBtn_zzhl->isChecked()) << "clicking the down button keeps it down";
    EXPECT_TRUE(dialog.RBtn2_ukey->isChecked()) << "the rows are separate groups";
}

TEST(CertKindDialog, OkInEachModeWithEachButtonAndTheRememberBox)
{
    exportpack::ExportState state;
    TfrmXuanZeZhengShu3 dialog(nullptr, &state);
    // The position in both arrays is the kind number that gets stored: 0 for ukey, 1 for ydzs, 2
    // for zzhl.
    QToolButton* const seal[] = {dialog.RBtn_ukey, dialog.RBtn_ydzs, dialog.RBtn_zzhl};
    QToolButton* const enc[] = {dialog.RBtn2_ukey, dialog.RBtn2_ydzs, dialog.RBtn2_zzhl};
    for (const int flx : {1, 2, 0}) {
        for (int kind = 0; kind < 3; ++kind) {
            for (const bool remember : {true, false}) {
                SCOPED_TRACE(testing::Message() << "FLX " << flx << " kind " << kind << " remember " << remember);
                state = exportpack::ExportState();
                // Preset to the opposite of the box, so that a flag that was written differs from
                // one that was left alone.
                state.SealCertKindRemembered = state.EncCertKindRemembered = !remember;
                // The mode decides which choice OK stores: 1 the seal kind, 2 the encryption kind,
                // 0 neither. With mode 2, kind 1 and the box checked, EncCertKind becomes 1 and
                // its flag true, while SealCertKind stays -1 and its flag false.
                dialog.FLX = flx;
                // Both rows are set on each pass, although one at most is stored, so a value
                // written to the wrong field would be noticed.
                seal[kind]->click();
                enc[kind]->click();
                dialog.ckbox_mrz->setChecked(remember);
                dialog.btn_queding->click();
                EXPECT_EQ(dialog.result(), QDialog::Accepted);
                // The confirmation is set in each mode, also in mode 0, where no kind is stored.
                EXPECT_TRUE(state.CertChoiceConfirmed);
                EXPECT_EQ(state.SealCertKind, flx == 1 ? kind : -1);
                EXPECT_EQ(state.EncCertKind, flx == 2 ? kind : -1);
                EXPECT_EQ(state.SealCertKindRemembered, flx == 1 ? remember : !remember);
                EXPECT_EQ(state.EncCertKindRemembered, flx == 2 ? remember : !remember);
            }
        }
    }
}

TEST(CertKindDialog, CancelAndCloseKeepTheKindsAndClearTheConfirmation)
{
    exportpack::ExportState state;
    TfrmXuanZeZhengShu3 dialog(nullptr, &state);
    // The list needs one common element type and the two buttons differ in theirs, hence the casts
    // to the base class.
    for (QAbstractButton* way : {static_cast<QAbstractButton*>(dialog.btn_quxiao),
                                 static_cast<QAbstractButton*>(dialog.btn_close)}) {
        SCOPED_TRACE(way->objectName().toStdString());
        // Seeded with values that differ from what is clicked below. If a cancelled dialog stored
        // its buttons, EncCertKind would drop from 2 to 0 and its remember flag would turn false.
        state.SealCertKind = 1;
        state.EncCertKind = 2;
        state.EncCertKindRemembered = true;
        state.CertChoiceConfirmed = true;
        dialog.FLX = 2;
        dialog.RBtn2_ukey->click();
        dialog.ckbox_mrz->setChecked(false);
        way->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        // The one thing these two ways do change: a confirmation left from an earlier OK must not
        // count for this showing.
        EXPECT_FALSE(state.CertChoiceConfirmed);
        EXPECT_EQ(state.SealCertKind, 1);
        EXPECT_EQ(state.EncCertKind, 2);
        EXPECT_TRUE(state.EncCertKindRemembered);
    }
}

TEST(CertKindDialog, TitleBarLookMaximiseAndScale)
{
    // Built without a state, which is enough for the window frame and title bar tested here.
    TfrmXuanZeZhengShu3 dialog;
    // Called directly instead of activating the window, so the colours do not depend on whether
    // the offscreen platform hands out focus.
    dialog.applyActiveLook(true);
    EXPECT_EQ(dialog.frameColor(), QColor(43, 87, 154));
    EXPECT_EQ(dialog.captionColor(), dialog.palette().color(QPalette::Active, QPalette::WindowText));
    EXPECT_EQ(dialog.closeGlyphAlpha(), 255);
    EXPECT_EQ(dialog.otherGlyphAlpha(), 190);
    dialog.applyActiveLook(false);
    EXPECT_EQ(dialog.frameColor(), QColor(128, 128, 128));
    EXPECT_EQ(dialog.captionColor(), QColor(192, 192, 192));
    EXPECT_EQ(dialog.closeGlyphAlpha(), 150);
    EXPECT_EQ(dialog.otherGlyphAlpha(), 120);

    dialog.show();
    EXPECT_TRUE(dialog.borderResizable());
    EXPECT_FALSE(dialog.maxShowsRestoreGlyph());
    // A double click on the caption maximises, another restores.
    QTest::mouseDClick(dialog.lbl_caption, Qt::LeftButton);
    // Three things change together: the window state, the glyph on the button and whether the
    // border can be dragged. A maximised window must not be resizable at its border.
    EXPECT_TRUE(dialog.isMaximized());
    EXPECT_TRUE(dialog.maxShowsRestoreGlyph());
    EXPECT_FALSE(dialog.borderResizable());
    // click() works on a button that is hidden, as long as it is enabled, so the handler can be
    // reached even though this dialog does not display the button.
    dialog.btn_max->click();
    EXPECT_FALSE(dialog.isMaximized());
    EXPECT_FALSE(dialog.maxShowsRestoreGlyph());
    EXPECT_TRUE(dialog.borderResizable());

    // Dragging the caption moves the window.
    const QPoint before = dialog.pos();
    // Press and move are built by hand and sent straight to the caption, with local and global
    // positions that agree, so the outcome does not depend on a real pointer.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 10), dialog.lbl_caption->mapToGlobal(QPointF(20, 10)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.lbl_caption, &press);
    // A move carries no button of its own; the held left button is given in the second argument,
    // which is how the caption can tell dragging from mere hovering.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 40), dialog.lbl_caption->mapToGlobal(QPointF(60, 40)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.lbl_caption, &move);
    // The window follows the pointer's way from (20, 10) to (60, 40), that is 40 to the right and
    // 30 down.
    EXPECT_EQ(dialog.pos(), before + QPoint(40, 30));

    dialog.screenScaleChanged();
    // Calling for a scale change brings the minimum size to these values.
    EXPECT_EQ(dialog.minimumSize(), QSize(880, 450));
    dialog.hide();
}

TEST(CertSourceDialog, EveryEndingStoresBothKinds)
{
    exportpack::ExportState state;
    TfrmXuanZeZhengShu dialog(nullptr, &state);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("请选择"));
    EXPECT_EQ(dialog.size(), QSize(564, 593));
    EXPECT_TRUE(dialog.RadioBtn_ukey->isChecked());
    EXPECT_TRUE(dialog.RadioBtn2_ukey->isChecked());
    EXPECT_EQ(dialog.btn_close->toolTip(), QStringLiteral("关闭"));
    // One row: which sides are set to mobile, the button that ends the dialog and the result
    // expected of it.
    struct Case {
        bool sealMobile, encMobile;
        QAbstractButton* way;
        int result;
    };
    const Case cases[] = {
        {true, false, dialog.btn_queding, QDialog::Accepted},
        {false, true, dialog.btn_quxiao, QDialog::Rejected},
        {true, true, dialog.btn_close, QDialog::Rejected},
        {false, false, dialog.btn_queding, QDialog::Accepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way->objectName().toStdString());
        // Reset on each pass, so that both values have to be written by this ending and cannot be
        // left from the one before.
        state.SealCertKind = state.EncCertKind = -1;
        (c.sealMobile ? dialog.RadioBtn_ydzs : dialog.RadioBtn_ukey)->setChecked(true);
        (c.encMobile ? dialog.RadioBtn2_ydzs : dialog.RadioBtn2_ukey)->setChecked(true);
        c.way->click();
        EXPECT_EQ(dialog.result(), c.result);
        // Mobile is stored as 1 and the USB key as 0, also when the dialog is cancelled. In the
        // second row the result is Rejected, yet SealCertKind becomes 0 and EncCertKind 1. The
        // certificate-kind dialog above behaves differently and keeps the old kinds on Cancel.
        EXPECT_EQ(state.SealCertKind, c.sealMobile ? 1 : 0);
        EXPECT_EQ(state.EncCertKind, c.encMobile ? 1 : 0);
    }
    // A picture selects its radio button.
    dialog.RadioBtn_ydzs->setChecked(true);
    // The other radio button was set just before, so the click on the picture must really switch
    // the choice.
    QTest::mouseClick(dialog.img_ukey, Qt::LeftButton);
    EXPECT_TRUE(dialog.RadioBtn_ukey->isChecked());
    QTest::mouseClick(dialog.img_ydzs, Qt::LeftButton);
    EXPECT_TRUE(dialog.RadioBtn_ydzs->isChecked());
    dialog.RadioBtn2_ydzs->setChecked(true);
    QTest::mouseClick(dialog.img2_ukey, Qt::LeftButton);
    EXPECT_TRUE(dialog.RadioBtn2_ukey->isChecked());
    // Shown first, so that the title panel has its final width when the button's place is measured
    // from its right edge.
    dialog.show();
    EXPECT_EQ(dialog.btn_close->x(), dialog.pnl_title->width() - 49);
    dialog.hide();
}

TEST(PasswordDialog, RefusesEmptyAndMismatchedAndKeepsNoPasswordAfterClose)
{
    PrompterScope prompts;
    TfrmInputMM dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("密码设置"));
    EXPECT_EQ(dialog.AdvEdit1->echoMode(), QLineEdit::Password);
    // Left over as if from an earlier use; the dialog has to clear it on showing, before anything
    // is typed.
    dialog.ResMMStr = QStringLiteral("stale");
    struct Step {
        QString first, second, message;
    };
    // Emptiness is checked before equality: an empty first field with "x" in the second gives the
    // message for an empty password, not the one for a mismatch. An empty message stands for the
    // accepted step.
    const Step steps[] = {
        {QString(), QString(), QStringLiteral("密码不能设置为空字符串！")},
        {QString(), QStringLiteral("x"), QStringLiteral("密码不能设置为空字符串！")},
        {QStringLiteral("abc"), QStringLiteral("abd"), QStringLiteral("两次输入密码不一致！请重新输入！")},
        {QStringLiteral("S3cret!"), QStringLiteral("S3cret!"), QString()},
    };
    QStringList visibleAfter;
    // All four steps run within one showing. The first three are refused and leave the dialog open
    // for the next try, and the last closes it and lets exec() return.
    whenShown(dialog, [&] {
        EXPECT_EQ(dialog.ResMMStr, "") << "cleared when it shows";
        for (const Step& s : steps) {
            // Emptied before each step, so that only this step's message is compared.
            prompts.prompter->clear();
            dialog.AdvEdit1->setText(s.first);
            dialog.AdvEdit2->setText(s.second);
            dialog.btn_ok->click();
            // Noted here and compared after exec(), when the whole sequence of refusals and the
            // final closing can be seen at once.
            visibleAfter << (dialog.isVisible() ? "open" : "closed");
            EXPECT_EQ(prompts.prompter->messages(), s.message.isEmpty() ? QStringList() : QStringList{s.message});
        }
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(visibleAfter, (QStringList{"open", "open", "open", "closed"}));
    EXPECT_EQ(dialog.AdvEdit1->text(), "") << "the edits are wiped on close";
    EXPECT_EQ(dialog.AdvEdit2->text(), "");
    // Hands the password over and clears the member in one go, so it can be fetched only once and
    // no copy stays in the dialog. It has to be called after exec(), because showing the dialog
    // clears the member as well.
    EXPECT_EQ(dialog.takeResMMStr(), QStringLiteral("S3cret!"));
    EXPECT_EQ(dialog.ResMMStr, "") << "taken once";

    // Cancel after typing: no password.
    whenShown(dialog, [&] {
        // Two matching entries that OK would accept, so the missing password below is due to
        // Cancel alone.
        dialog.AdvEdit1->setText(QStringLiteral("abc"));
        dialog.AdvEdit2->setText(QStringLiteral("abc"));
        dialog.btn_cancel->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(dialog.ResMMStr, "");
    EXPECT_EQ(dialog.AdvEdit1->text(), "");
}

TEST(ExportMessage, LongNameWarnsAndStillShowsTheSuccess)
{
    PrompterScope prompts;
    TfrmExportMsg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("提示信息"));
    EXPECT_EQ(dialog.size(), QSize(668, 289));
    // The two sides of the limit: 255 bytes pass and 256 bring the warning.
    for (const int length : {255, 256}) {
        SCOPED_TRACE(length);
        prompts.prompter->clear();
        // The extension takes four characters, so 251 letters and ".pdf" make 255.
        const QString name = QString(length - 4, QLatin1Char('a')) + QStringLiteral(".pdf");
        dialog.setInfo(QStringLiteral("/tmp/out"), name);
        // Only the name is counted. With the folder "/tmp/out" added, the 255-byte case would be
        // over the limit as well, yet it brings no warning.
        EXPECT_EQ(prompts.prompter->messages(),
                  length > 255 ? QStringList{QStringLiteral("导出的文件总路径长度太长，请修改文件名后再上传！")}
                               : QStringList());
        // Filled in for both lengths: the warning comes in addition to the success text and does
        // not replace it.
        EXPECT_EQ(dialog.RzPanel1->text(), QStringLiteral("投标文件导出成功!\r\n存放在\"/tmp/out\""));
        EXPECT_EQ(dialog.RzPanel2->text(), QStringLiteral("注：请将导出的文件在项目规定的时间内登录招标采购平台上传！"));
        EXPECT_EQ(dialog.urlLab_upload->text(), "");
        EXPECT_EQ(dialog.path, QStringLiteral("/tmp/out"));
        EXPECT_EQ(dialog.tbwj, name);
    }
    // Chinese characters count in bytes: 86 of three bytes each are 258.
    prompts.prompter->clear();
    // The limit is applied to the UTF-8 length. By characters this name would be far below it; by
    // bytes 85 such characters would still fit with 255, and one more is too long.
    dialog.setInfo(QStringLiteral("/tmp/out"), QString(86, QChar(0x6587)));
    EXPECT_EQ(prompts.prompter->messages().size(), 1);
}

TEST(ExportMessage, OpenShowsTheFolderAndOpensTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bidFile = dir.filePath(QStringLiteral("bid.file"));
    const QString pdf = dir.filePath(QStringLiteral("bid.pdf"));
    // Opening for writing is enough to create the files; the dialog is only tested on whether they
    // exist, so they stay empty.
    for (const QString& f : {bidFile, pdf}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TfrmExportMsg dialog;
    QStringList calls;
    // The two hooks take the place of the calls to the desktop. They write to one common list,
    // which also fixes the order: the folder first, then the file.
    dialog.showFolder = [&](const QString& folder) {
        calls << "folder " + folder;
        return true;
    };
    dialog.openFile = [&](const QString& file) {
        calls << "open " + file;
        return true;
    };
    struct Case {
        QString path, tbwj;
        QStringList expected;
    };
    const QString folder = QDir(dir.path()).absolutePath();
    QString backslashed = bidFile;
    // Paths may arrive with backslashes, and the folder has to be found from them just the same.
    backslashed.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // When `path` is a file, its folder is shown and then `tbwj` is opened, provided it is set and
    // exists. When `path` is itself a folder, that folder is shown and nothing is opened, even
    // though the PDF is there. When `path` does not exist, nothing happens at all.
    const Case cases[] = {
        {bidFile, pdf, {"folder " + folder, "open " + pdf}},
        {backslashed, QString(), {"folder " + folder}},
        {bidFile, dir.filePath(QStringLiteral("missing.pdf")), {"folder " + folder}},
        {dir.path(), pdf, {"folder " + folder}},
        {dir.filePath(QStringLiteral("neither")), pdf, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The list is shared by all cases, so it has to be emptied before each click.
        calls.clear();
        dialog.path = c.path;
        dialog.tbwj = c.tbwj;
        dialog.Button1->click();
        EXPECT_EQ(calls, c.expected);
    }
}

TEST(ExportState, WipesThePasswordAndForgetsTheChoice)
{
    exportpack::ExportState state;
    // -1 stands for no choice made yet, and it is also what forgetCertChoice goes back to.
    EXPECT_EQ(state.SealCertKind, -1);
    EXPECT_EQ(state.EncCertKind, -1);
    state.gKeyPassword = QStringLiteral("1234");
    state.gKeyId = state.gCertSubject = state.gCertHolderNo = QStringLiteral("x");
    state.SealCertKind = 2;
    state.EncCertKind = 1;
    state.SealCertKindRemembered = state.EncCertKindRemembered = true;
    // Clears the password, id, subject and holder number together, so that nothing of one key can
    // be mixed with the next. The certificate kinds stay, because they are the user's choice and
    // have their own call.
    state.forgetKey();
    EXPECT_EQ(state.gKeyPassword, "");
    EXPECT_EQ(state.gKeyId, "");
    EXPECT_EQ(state.gCertSubject, "");
    EXPECT_EQ(state.gCertHolderNo, "");
    EXPECT_EQ(state.EncCertKind, 1) << "the certificate kinds are not the key's";
    // Drops the remember flags along with the kinds; a flag left set would mark a choice as
    // remembered that is no longer there.
    state.forgetCertChoice();
    EXPECT_EQ(state.SealCertKind, -1);
    EXPECT_EQ(state.EncCertKind, -1);
    EXPECT_FALSE(state.SealCertKindRemembered);
    EXPECT_FALSE(state.EncCertKindRemembered);
    // Valid kinds run from 0 to 2. Both ends and the first value beyond each are tried, and -1,
    // the mark for no choice, is not a kind.
    EXPECT_TRUE(exportpack::ExportState::isCertKind(0));
    EXPECT_TRUE(exportpack::ExportState::isCertKind(2));
    EXPECT_FALSE(exportpack::ExportState::isCertKind(-1));
    EXPECT_FALSE(exportpack::ExportState::isCertKind(3));
}
