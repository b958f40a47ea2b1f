// The file dialogs as a user meets them: every file filter the programs
// give reaches Qt's dialog in its own form, and a dialog over a folder of
// such files lists them (whatever the case of their endings).
#include "common/forms/QtTranslations.h"
#include "common/forms/WidgetPrompter.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QAbstractItemView>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>
#include <QListView>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// The shown file dialog (the test's display may make no window active).
QFileDialog* shownFileDialog()
{
    QFileDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
            dialog = d;
    return dialog;
}

QStringList splitPatterns(const QString& s)
{
    return s.split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts);
}

// The patterns of each filter as Qt's dialog takes them out of its text:
// the closing "(...)" split at spaces, or the whole text without one.
QList<QStringList> patternsQtReads(const QString& qtFilter)
{
    static const QRegularExpression rule(
        QStringLiteral("^(.*)\\(([a-zA-Z0-9_.,*? +;#\\-\\[\\]@\\{\\}/!<>\\$%&=^~:\\|]*)\\)$"));
    QList<QStringList> out;
    for (const QString& f : qtFilter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        const auto m = rule.match(f);
        out << (m.hasMatch() ? m.captured(2) : f).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return out;
}

// The patterns the filter's author meant, one list per filter.
QList<QStringList> patternsMeant(const QString& filter)
{
    QList<QStringList> out;
    if (filter.contains(QLatin1Char('|'))) {
        const QStringList parts = filter.split(QLatin1Char('|'));
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
            out << splitPatterns(parts.at(i + 1));
        return out;
    }
    for (const QString& f : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        const qsizetype open = f.lastIndexOf(QLatin1Char('('));
        out << splitPatterns(f.mid(open + 1, f.size() - open - 2));
    }
    return out;
}

// Every string literal of the programs' sources that reads as a file filter.
QStringList filtersInTheTree()
{
    static const QRegularExpression literal(QStringLiteral("\"([^\"\\n]*(\\|\\*\\.|\\(\\*\\.)[^\"\\n]*)\""));
    QStringList out;
    const QString root = QStringLiteral(ROADS_SOURCE_DIR);
    for (const char* top : {"boq", "common", "content", "cost", "docgen", "export", "model", "platform", "shell"}) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(top), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            for (auto m = literal.globalMatch(text); m.hasNext();) {
                const QString s = m.next().captured(1);
                // A filter ends with a pattern or its closing bracket.
                if (s.endsWith(QLatin1Char(')')) || s.contains(QRegularExpression(QStringLiteral("\\|\\*\\.[^|]*$"))))
                    out << s;
            }
        }
    }
    out.removeDuplicates();
    return out;
}

} // namespace

TEST(FileChoice, EveryFilterOfTheProgramsReachesTheDialogWithItsPatterns)
{
    const QStringList filters = filtersInTheTree();
    // The ones users met with empty dialogs are among them.
    for (const char* known : {"Word文档或者PDF文档|*.doc;*.docx;*.pdf", "图片文件(*.jpg)|*.jpg", "JPEG Files|*.jpg;*.jpeg",
                              "附件文件(*.*)|*.*", "招标编辑文件|*.vel", "附件文件(*.doc;*.docx;*.pdf)|*.doc;*.docx;*.pdf"})
        EXPECT_TRUE(filters.contains(QString::fromUtf8(known))) << known;
    for (const QString& filter : filters) {
        SCOPED_TRACE(filter.toStdString());
        const QString shown = WidgetPrompter::qtFilter(filter);
        EXPECT_EQ(patternsQtReads(shown), patternsMeant(filter)) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QLatin1Char('|')));
    }

    // What the dialog's list of types shows for the forms the programs use.
    const struct {
        const char* given;
        const char* shown;
    } cases[] = {
        {"Word文档或者PDF文档|*.doc;*.docx;*.pdf", "Word文档或者PDF文档 (*.doc *.docx *.pdf)"},
        {"图片文件(*.jpg)|*.jpg", "图片文件 (*.jpg)"},
        {"附件文件(*.doc;*.docx;*.pdf)|*.doc;*.docx;*.pdf", "附件文件 (*.doc *.docx *.pdf)"},
        {"文本|*.txt|全部|*.*", "文本 (*.txt);;全部 (*.*)"},
        {"清单招标文件(*.zbqdwj); 控制价编制文件(*.tkzj)|*.zbqdwj;*.tkzj",
         "清单招标文件(*.zbqdwj); 控制价编制文件(*.tkzj) (*.zbqdwj *.tkzj)"},
        {"所有文档 (*.*)", "所有文档 (*.*)"},
        {"资格预审或招标文件 (*.egp *.zs);;所有文件 (*)", "资格预审或招标文件 (*.egp *.zs);;所有文件 (*)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WidgetPrompter::qtFilter(QString::fromUtf8(c.given)), QString::fromUtf8(c.shown)) << c.given;
}

namespace {

// The names the open dialog lists once its folder is read.
QStringList listedNames(QFileDialog* dialog)
{
    QStringList names;
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    if (!list || !list->model())
        return names;
    const QModelIndex root = list->rootIndex();
    for (int r = 0; r < list->model()->rowCount(root); ++r)
        names << list->model()->index(r, 0, root).data().toString();
    names.sort();
    return names;
}

} // namespace

TEST(FileChoice, TheOpenDialogListsTheFilesItsFilterNamesInAnyCase)
{
    suite::test::ScratchDir folder;
    for (const char* name : {"报价说明.docx", "业绩证明.PDF", "旧版承诺.doc", "照片.JPG", "清单.txt"}) {
        QFile f(folder.file(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("子目录")));

    const struct {
        const char* filter;
        QStringList listed;
    } cases[] = {
        {"Word文档或者PDF文档|*.doc;*.docx;*.pdf",
         {QStringLiteral("业绩证明.PDF"), QStringLiteral("子目录"), QStringLiteral("报价说明.docx"), QStringLiteral("旧版承诺.doc")}},
        {"JPEG Files|*.jpg;*.jpeg", {QStringLiteral("子目录"), QStringLiteral("照片.JPG")}},
        {"附件文件(*.doc;*.docx;*.pdf)|*.doc;*.docx;*.pdf",
         {QStringLiteral("业绩证明.PDF"), QStringLiteral("子目录"), QStringLiteral("报价说明.docx"), QStringLiteral("旧版承诺.doc")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        QStringList expected = c.listed;
        expected.sort();
        QStringList seen;
        QTimer poll;
        poll.setInterval(50);
        const QDeadlineTimer patience(suite::test::kPatienceMs);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QFileDialog* dialog = shownFileDialog();
            if (!dialog)
                return;
            seen = listedNames(dialog);
            // The folder is read in the background: wait for the list, not longer than a while.
            if (seen != expected && !patience.hasExpired())
                return;
            poll.stop();
            dialog->reject();
        });
        poll.start();
        WidgetPrompter prompter;
        const QString chosen = prompter.chooseOpenFile(QStringLiteral("打开"), folder.path(), QString::fromUtf8(c.filter));
        poll.stop();
        EXPECT_EQ(seen, expected);
        EXPECT_TRUE(chosen.isEmpty());
    }
}

// The programs' dialogs speak Chinese: the default locale is Simplified
// Chinese (China) and the file model names a folder and a zip archive in it.
TEST(FileChoice, TheDialogsNameKindsOfFileInChinese)
{
    const QLocale before;
    {
        QObject owner;
        if (InstallQtTranslations(&owner) == 0)
            SUITE_MISSING_PIECE("Qt's Chinese catalogues (qt6-translations-l10n) are not installed");
        EXPECT_EQ(QLocale().language(), QLocale::Chinese);
        EXPECT_EQ(QLocale().territory(), QLocale::China);
        suite::test::ScratchDir folder;
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("子目录")));
        ASSERT_TRUE(suite::test::writeFile(folder.file(QStringLiteral("资料.zip")), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')));
        QFileSystemModel model;
        const QModelIndex root = model.setRootPath(folder.path());
        const auto kind = [&](const QString& name) {
            const QModelIndex i = model.index(folder.file(name));
            return model.index(i.row(), 2, i.parent()).data().toString();
        };
        suite::test::waitUntil([&] {
            return model.rowCount(root) >= 2 && !kind(QStringLiteral("子目录")).isEmpty()
                   && !kind(QStringLiteral("资料.zip")).isEmpty();
        });
        EXPECT_NE(kind(QStringLiteral("子目录")), QStringLiteral("Folder"));
        EXPECT_FALSE(kind(QStringLiteral("子目录")).contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
            << kind(QStringLiteral("子目录")).toStdString();
        EXPECT_NE(kind(QStringLiteral("资料.zip")), QStringLiteral("Zip archive")) << kind(QStringLiteral("资料.zip")).toStdString();

        // The open dialog's date column as the Chinese locale writes it
        // (Qt's own model writes the system locale's).
        const QString expected = QLocale().toString(QFileInfo(folder.file(QStringLiteral("资料.zip"))).lastModified(),
                                                    QLocale::ShortFormat);
        QString date;
        QTimer poll;
        poll.setInterval(50);
        const QDeadlineTimer patience(suite::test::kPatienceMs);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QFileDialog* dialog = shownFileDialog();
            if (!dialog)
                return;
            if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView")); details && details->model()) {
                const QModelIndex root = details->rootIndex();
                for (int r = 0; r < details->model()->rowCount(root); ++r)
                    if (details->model()->index(r, 0, root).data().toString() == QStringLiteral("资料.zip"))
                        date = details->model()->index(r, 3, root).data().toString();
            }
            if (date.isEmpty() && !patience.hasExpired())
                return;
            poll.stop();
            dialog->reject();
        });
        poll.start();
        WidgetPrompter prompter;
        prompter.chooseOpenFile(QStringLiteral("打开"), folder.path(), QStringLiteral("附件文件(*.*)|*.*"));
        poll.stop();
        EXPECT_EQ(date, expected);
        EXPECT_FALSE(date.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << date.toStdString();
    }
    QLocale::setDefault(before);
}
