// The widget prompter's PIN question: masked, answered, cancelled; its
// boxes' texts whole; its file dialogs' filters and folders.

#include "common/forms/TextRoom.h"
#include "common/forms/WidgetPrompter.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTreeView>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Answers the next modal PIN dialog: types text and accepts, or cancels.
void answerDialog(const QString& text, bool accept, QLineEdit::EchoMode* seenMode)
{
    // A zero-delay timer runs only once an event loop does, so this must be called before the
    // blocking askSecret; the lambda then runs inside the dialog's own loop, when the dialog is
    // the active modal widget. Text and accept are captured by copy, but seenMode is a pointer and
    // its target must outlive the dialog.
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        auto* edit = dialog->findChild<QLineEdit*>();
        ASSERT_TRUE(edit);
        *seenMode = edit->echoMode();
        // The text is typed even when the dialog is about to be cancelled, so a cancelled question
        // can be shown not to hand it over.
        edit->setText(text);
        accept ? dialog->accept() : dialog->reject();
    });
}

} // namespace

TEST(WidgetPrompter, AsksThePinMaskedAndHandsItOver)
{
    WidgetPrompter prompter;
    // Starting as Normal means the Password check can pass only if the timer's lambda found the
    // field and read its mode.
    QLineEdit::EchoMode mode = QLineEdit::Normal;
    QString pin;
    answerDialog(QStringLiteral("2468"), true, &mode);
    EXPECT_TRUE(prompter.askSecret(QStringLiteral("请输入证书口令（PIN）："), QStringLiteral("电子签章"), &pin));
    EXPECT_EQ(pin, QStringLiteral("2468"));
    EXPECT_EQ(mode, QLineEdit::Password);

    // The same prompter asks again. "1357" stands in the field when the dialog is rejected, so an
    // empty result shows that typed text is dropped on cancel.
    QString cancelled;
    answerDialog(QStringLiteral("1357"), false, &mode);
    EXPECT_FALSE(prompter.askSecret(QStringLiteral("PIN"), QStringLiteral("电子签章"), &cancelled));
    EXPECT_TRUE(cancelled.isEmpty());
}

// A question's text has a glyph of room beyond what Qt measures it, under the
// program's fonts, so its last character is not cut at the box's edge.
TEST(WidgetPrompter, BoxTextsHaveAGlyphOfRoom)
{
    WidgetPrompter prompter;
    for (const QString& text : {QStringLiteral("打开当前文件错误,是否从备份文件自动恢复？"),
                                QStringLiteral("未发现缺录，您可以生成投标文件！")}) {
        SCOPED_TRACE(text.toStdString());
        // These values fail the checks by themselves if the lambda never measures: room -1 is
        // below needed 0, margin -1 is below glyph 0, and glyph 0 is not above 0.
        int room = -1, needed = 0, margin = -1, glyph = 0;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            // Qt gives the text label of a message box this object name; looking it up by name
            // keeps the search from returning the icon's label.
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_TRUE(label);
            const QFontMetrics metrics(label->font());
            // contentsRect leaves out the contents margins, so the text must fit in this width
            // alone and the right margin is room on top of it.
            room = label->contentsRect().width();
            needed = metrics.horizontalAdvance(text);
            margin = label->contentsMargins().right();
            glyph = textroom::glyphRoom(metrics);
            // Everything is measured before this, while the box is still shown; rejecting ends its
            // loop and lets ask return.
            box->reject();
        });
        prompter.ask(text, QStringLiteral("提示"));
        EXPECT_GE(room, needed) << "the text is cut";
        EXPECT_GE(margin, glyph);
        // Without this, a glyph width of 0 would let a box with no margin pass the check before
        // it.
        EXPECT_GT(glyph, 0);
    }
}

// The programs' "description|pattern" filters reach the dialog in its own
// form, and their callers' own replace question is the only one.
TEST(WidgetPrompter, SaveDialogReadsPairedFiltersAndLeavesTheReplaceQuestionToTheCaller)
{
    // One filter as a caller passes it, the name filters the dialog should then list, and whether
    // the dialog itself asks before replacing a file.
    struct Case {
        QString filter;
        QStringList shown;
        bool confirms;
    };
    // Bars split the text into description and pattern pairs, so the third case gives two filters,
    // and semicolons between patterns become spaces, as in "(*.zbqdwj *.tkzj)". The last case has
    // no bar: it passes unchanged and the dialog keeps its own replace question.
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
            // The option is phrased as a negative, so it is inverted to match the confirms field.
            confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            dialog->reject();
        });
        EXPECT_TRUE(prompter.chooseSaveFile(QString(), QString(), c.filter).isEmpty());
        EXPECT_EQ(filters, c.shown);
        EXPECT_EQ(confirms, c.confirms);
    }
}

// The places on a file dialog's left show their names whole, a home folder
// of a long name too: no name runs past the list's edge.
TEST(WidgetPrompter, FileDialogPlacesShowTheirNamesWhole)
{
    suite::test::ScratchDir scratch;
    const QString home = scratch.path() + QStringLiteral("/投标人张三的个人文件夹");
    ASSERT_TRUE(QDir().mkpath(home));
    const QByteArray oldHome = qgetenv("HOME");
    // The destructor puts HOME back on every way out, including an early return from a failed
    // ASSERT. It holds a reference, so oldHome has to be declared before it.
    struct Restore {
        const QByteArray& home;
        ~Restore() { qputenv("HOME", home); }
    } restore{oldHome};
    // Set before the dialog is built, because the places list takes the home folder from the
    // environment at that time.
    qputenv("HOME", home.toUtf8());
    WidgetPrompter prompter;
    // Chosen to fail if the lambda never runs: needed must rise above 0, room must reach it, and
    // scrolls must turn false.
    int needed = 0, room = -1;
    bool scrolls = true;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
        ASSERT_TRUE(places);
        needed = places->sizeHintForColumn(0);
        room = places->viewport()->width();
        // A maximum above 0 means the list can be scrolled sideways, which happens when an entry
        // is wider than the view.
        scrolls = places->horizontalScrollBar()->maximum() > 0;
        dialog->reject();
    });
    EXPECT_TRUE(prompter.chooseFolder(QStringLiteral("选择文件夹"), scratch.path()).isEmpty());
    EXPECT_GT(needed, 0);
    EXPECT_GE(room, needed) << "a place's name is cut";
    EXPECT_FALSE(scrolls);
}

// The file list shows a file's size, kind and date whole once its folder
// is read, beside its name.
TEST(WidgetPrompter, FileDialogColumnsShowTheirTextsWhole)
{
    suite::test::ScratchDir folder;
    QFile file(folder.path() + QStringLiteral("/市政道路照明设备采购项目投标文件.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n");
    file.close();
    WidgetPrompter prompter;
    QList<int> needed, room;
    // The function has to pass itself to the next timer, so it lives behind a shared pointer that
    // it also captures by value. The other captures are references, valid because chooseOpenFile
    // blocks until the dialog closes.
    auto poll = std::make_shared<std::function<void()>>();
    int tries = 0;
    *poll = [&, poll] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* list = dialog ? dialog->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
        // Qt reads the folder in the background, so the dialog may appear with an empty list. It
        // counts as read once a row exists and the date column, number 3, is as wide as its
        // content asks. The cast is needed because QTreeView makes sizeHintForColumn protected
        // while its base class has it public.
        const bool read = list && list->model()->rowCount(list->rootIndex()) > 0
            && list->columnWidth(3) >= static_cast<QAbstractItemView*>(list)->sizeHintForColumn(3);
        // Up to 399 waits of 10 ms, about four seconds. After that the columns are measured as
        // they are, so a list that never gets ready ends in failed checks and not in a hang.
        if (!read && ++tries < 400) {
            QTimer::singleShot(10, *poll);
            return;
        }
        if (list)
            for (int column = 0; column < 4; ++column) {
                needed << static_cast<QAbstractItemView*>(list)->sizeHintForColumn(column);
                room << list->columnWidth(column);
            }
        if (dialog)
            dialog->reject();
    };
    QTimer::singleShot(0, *poll);
    EXPECT_TRUE(prompter.chooseOpenFile(QStringLiteral("打开"), folder.path(), QString()).isEmpty());
    // Also guards the indexing below: if no tree view was found, both lists are still empty.
    ASSERT_EQ(needed.size(), 4);
    for (int column = 0; column < 4; ++column)
        EXPECT_GE(room[column], needed[column]) << "column " << column << " is cut";
}

// A dialog opens where the last choice was made (a proposed file name
// beside it), never in the program's folder; the first one in the user's
// documents or home folder.
TEST(WidgetPrompter, DialogsOpenWhereTheLastChoiceWasMade)
{
    suite::test::ScratchDir home, pick;
    const QByteArray oldHome = qgetenv("HOME");
    const QString oldCurrent = QDir::currentPath();
    // Declared after the two scratch folders, so it is destroyed before them and the process has
    // left pick by the time that folder object goes.
    struct Restore {
        const QByteArray& home;
        const QString& current;
        ~Restore()
        {
            qputenv("HOME", home);
            QDir::setCurrent(current);
        }
    } restore{oldHome, oldCurrent};
    qputenv("HOME", home.path().toUtf8());
    QDir::setCurrent(pick.path());   // the program's folder is the current one
    WidgetPrompter prompter;
    // With no choice made yet, an empty proposal must lead below home. Only the prefix is
    // compared, since a documents folder inside home is as good as home itself.
    const QString first = prompter.startAt(QString());
    EXPECT_TRUE(first.startsWith(home.path())) << first.toStdString();
    EXPECT_FALSE(first.startsWith(pick.path()));

    // A subfolder, so the remembered folder differs both from home and from pick, which is the
    // current folder.
    QDir(pick.path()).mkpath(QStringLiteral("标书"));
    const QString chosen = pick.file(QStringLiteral("标书/营业执照.pdf"));
    suite::test::writeFile(chosen, "%PDF");
    QString opened;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        // Read before selectFile, which would move the dialog to the chosen file's folder and hide
        // where it opened.
        opened = dialog->directory().absolutePath();
        dialog->selectFile(chosen);
        // QFileDialog makes accept protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_EQ(prompter.chooseOpenFile(QStringLiteral("打开"), QString(), QStringLiteral("PDF文档|*.pdf")), chosen);
    EXPECT_TRUE(opened.startsWith(home.path())) << opened.toStdString();
    EXPECT_EQ(prompter.lastFolder(), QFileInfo(chosen).absolutePath());
    EXPECT_EQ(prompter.startAt(QString()), QFileInfo(chosen).absolutePath());
    // A bare file name is joined to the last folder, while the full path in the next check comes
    // back unchanged although it lies elsewhere.
    EXPECT_EQ(prompter.startAt(QStringLiteral("投标函_1.doc")), QFileInfo(chosen).absolutePath() + QStringLiteral("/投标函_1.doc"));
    EXPECT_EQ(prompter.startAt(home.file(QStringLiteral("a.doc"))), home.file(QStringLiteral("a.doc")));
}
