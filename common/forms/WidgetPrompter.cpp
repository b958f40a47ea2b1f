#include "common/forms/WidgetPrompter.h"

#include "common/forms/TextRoom.h"
#include "common/forms/WaitWindows.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QScreen>
#include <QTreeView>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

namespace {

bool haveWidgets()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// Every box and chooser: the wait windows down while it is up, over the
// program's own window, and brought to the front as the user's next step.
int execOnTop(QDialog& dialog)
{
    QTimer::singleShot(0, &dialog, [&dialog] {
        // Without a window system (offscreen) there is no stacking to change.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            dialog.raise();
        dialog.activateWindow();
    });
    return dialog.exec();
}

// The title bar shows the caption with the program's name after it; a box
// narrower than both shows them cut to a few dots.
void fitTitle(QMessageBox& box)
{
    const int width = textroom::titleBarWidth(box, box.windowTitle());
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

// The text's label a glyph wider than Qt measures it.
void fitText(QMessageBox& box)
{
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        label->setContentsMargins(0, 0, textroom::glyphRoom(QFontMetrics(label->font())), 0);
}

int execMessageBox(QMessageBox& box)
{
    fitTitle(box);
    fitText(box);
    return execOnTop(box);
}

// Qt's file model writes its dates in the system's locale; the dialogs
// write them as the program's own locale (Chinese) does.
class DatesInProgramLocale : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == 3)
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel()))
                return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }
};

// The places on the dialog's left (the computer, the home folder) show their
// names whole: Qt's splitter gives them less than a home folder's name needs.
void showPlacesWhole(QFileDialog& dialog)
{
    constexpr int kMostWidth = 360;
    if (auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"))) {
        const int needed = places->sizeHintForColumn(0) + 2 * places->frameWidth()
            + textroom::glyphRoom(QFontMetrics(places->font()));
        places->setMinimumWidth(std::min(needed, kMostWidth));
    }
}

// The list of files shows its size, kind and date whole once the folder is
// read (Qt's default columns cut the date to dots), in a dialog of room
// enough for them beside the names.
void showColumnsWhole(QFileDialog& dialog)
{
    const QSize roomy(820, 500);
    QSize size = dialog.sizeHint().expandedTo(roomy);
    if (const QScreen* screen = dialog.screen())
        size = size.boundedTo(screen->availableGeometry().size());
    dialog.resize(size);
    auto* files = dialog.findChild<QFileSystemModel*>();
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!files || !list)
        return;
    QObject::connect(files, &QFileSystemModel::directoryLoaded, list, [list] {
        for (int column = 1; column < list->header()->count(); ++column)
            list->resizeColumnToContents(column);
    });
}

// The one file dialog of every choice: the static helpers' dialog, with the
// dates above.
QString runFileDialog(const QString& caption, const QString& dir, const QString& filter, QFileDialog::AcceptMode accept,
                      QFileDialog::FileMode mode, QFileDialog::Options options)
{
    const waitwindows::PutDown down;
    QFileDialog dialog(waitwindows::messageOwner(), caption, dir, filter);
    dialog.setAcceptMode(accept);
    dialog.setFileMode(mode);
    dialog.setOptions(options);
    dialog.setProxyModel(new DatesInProgramLocale(&dialog));
    showPlacesWhole(dialog);
    showColumnsWhole(dialog);
    if (execOnTop(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

// A filter in the "description|pattern[|description|pattern]" form, patterns
// separated by ";", as the file dialogs of the programs' own texts give it.
bool isPairedFilter(const QString& filter)
{
    return filter.contains(QLatin1Char('|'));
}

QStringList splitPatterns(const QString& patterns)
{
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    return patterns.split(separators, Qt::SkipEmptyParts);
}

// The patterns a description names in its closing "(...)", as Qt's dialog
// reads them; empty when it names none.
QStringList trailingPatterns(const QString& description, qsizetype* open = nullptr)
{
    const QString d = description.trimmed();
    if (!d.endsWith(QLatin1Char(')')))
        return {};
    const qsizetype at = d.lastIndexOf(QLatin1Char('('));
    if (at < 0)
        return {};
    if (open)
        *open = at;
    return splitPatterns(d.mid(at + 1, d.size() - at - 2));
}

QString oneFilter(const QString& description, const QStringList& patterns)
{
    QString text = description.trimmed();
    qsizetype open = -1;
    // "图片文件(*.jpg)|*.jpg": the description already names the patterns.
    if (trailingPatterns(text, &open) == patterns && open >= 0)
        text = text.left(open).trimmed();
    const QString list = patterns.join(QLatin1Char(' '));
    return text.isEmpty() ? list : text + QStringLiteral(" (") + list + QLatin1Char(')');
}

} // namespace

QString WidgetPrompter::qtFilter(const QString& filter)
{
    QStringList out;
    if (isPairedFilter(filter)) {
        const QStringList parts = filter.split(QLatin1Char('|'));
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
            const QStringList patterns = splitPatterns(parts.at(i + 1));
            if (!patterns.isEmpty())
                out << oneFilter(parts.at(i), patterns);
        }
        return out.join(QStringLiteral(";;"));
    }
    // Qt's own form; a ";" between its patterns would make one pattern of them.
    for (const QString& f : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        qsizetype open = -1;
        const QStringList patterns = trailingPatterns(f, &open);
        out << (patterns.isEmpty() ? f : oneFilter(f, patterns));
    }
    return out.join(QStringLiteral(";;"));
}

void WidgetPrompter::message(const QString& text, const QString& caption, Icon icon)
{
    if (!haveWidgets())
        return ConsolePrompter::message(text, caption, icon);
    QMessageBox::Icon qicon = QMessageBox::Information;
    switch (icon) {
    case Icon::Information: qicon = QMessageBox::Information; break;
    case Icon::Warning: qicon = QMessageBox::Warning; break;
    case Icon::Error: qicon = QMessageBox::Critical; break;
    case Icon::Question: qicon = QMessageBox::Question; break;
    }
    const waitwindows::PutDown down;
    QMessageBox box(qicon, caption, text, QMessageBox::Ok, waitwindows::messageOwner());
    execMessageBox(box);
}

bool WidgetPrompter::ask(const QString& text, const QString& caption)
{
    if (!haveWidgets())
        return ConsolePrompter::ask(text, caption);
    const waitwindows::PutDown down;
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    waitwindows::messageOwner());
    box.setDefaultButton(QMessageBox::Yes);
    return execMessageBox(box) == QMessageBox::Yes;
}

platform::Prompter::Answer WidgetPrompter::askYesNoCancel(const QString& text, const QString& caption)
{
    if (!haveWidgets())
        return ConsolePrompter::askYesNoCancel(text, caption);
    const waitwindows::PutDown down;
    QMessageBox box(QMessageBox::Question, caption, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, waitwindows::messageOwner());
    box.setDefaultButton(QMessageBox::Yes);
    switch (execMessageBox(box)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

QString WidgetPrompter::startAt(const QString& dir) const
{
    const QFileInfo given(dir);
    if (!dir.isEmpty() && given.isAbsolute())
        return dir;
    QString folder = m_lastFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return dir.isEmpty() ? folder : QDir(folder).filePath(dir);
}

QString WidgetPrompter::choose(const QString& caption, const QString& dir, const QString& filter, int accept, int mode,
                               int options)
{
    const QString chosen = runFileDialog(caption, startAt(dir), filter, QFileDialog::AcceptMode(accept),
                                         QFileDialog::FileMode(mode), QFileDialog::Options(options));
    if (!chosen.isEmpty())
        m_lastFolder = mode == QFileDialog::Directory ? chosen : QFileInfo(chosen).absolutePath();
    return chosen;
}

QString WidgetPrompter::chooseOpenFile(const QString& caption, const QString& dir, const QString& filter)
{
    if (!haveWidgets())
        return ConsolePrompter::chooseOpenFile(caption, dir, filter);
    return choose(caption, dir, qtFilter(filter), QFileDialog::AcceptOpen, QFileDialog::ExistingFile, 0);
}

QString WidgetPrompter::chooseSaveFile(const QString& caption, const QString& dir, const QString& filter)
{
    if (!haveWidgets())
        return ConsolePrompter::chooseSaveFile(caption, dir, filter);
    // The callers that give the paired form ask their own question about an
    // existing file; the dialog does not ask it first.
    const QFileDialog::Options options =
        isPairedFilter(filter) ? QFileDialog::DontConfirmOverwrite : QFileDialog::Options();
    return choose(caption, dir, qtFilter(filter), QFileDialog::AcceptSave, QFileDialog::AnyFile, int(options));
}

QString WidgetPrompter::chooseFolder(const QString& caption, const QString& dir)
{
    if (!haveWidgets())
        return ConsolePrompter::chooseFolder(caption, dir);
    return choose(caption, dir, {}, QFileDialog::AcceptOpen, QFileDialog::Directory, QFileDialog::ShowDirsOnly);
}

bool WidgetPrompter::askSecret(const QString& text, const QString& caption, QString* secret)
{
    if (!haveWidgets())
        return ConsolePrompter::askSecret(text, caption, secret);
    const waitwindows::PutDown down;
    QInputDialog box(waitwindows::messageOwner());
    box.setWindowTitle(caption);
    box.setLabelText(text);
    box.setTextEchoMode(QLineEdit::Password);
    box.setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    const bool ok = execOnTop(box) == QDialog::Accepted;
    QString typed = box.textValue();
    box.setTextValue(QString());
    if (ok && secret)
        *secret = std::move(typed);
    else
        platform::wipeSecret(typed);
    return ok;
}
