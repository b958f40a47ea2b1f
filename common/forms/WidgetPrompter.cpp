#include "common/forms/WidgetPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {

bool haveWidgets()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

QWidget* dialogParent()
{
    return QApplication::activeWindow();
}

// A filter in the "description|pattern[|description|pattern]" form, patterns
// separated by ";", as the file dialogs of the programs' own texts give it.
bool isPairedFilter(const QString& filter)
{
    return filter.contains(QLatin1Char('|'));
}

// The same filter as the Qt dialog reads it: "description (patterns)" joined by ";;".
QString qtFilter(const QString& filter)
{
    if (!isPairedFilter(filter))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts.at(i).trimmed();
        QString patterns = parts.at(i + 1).trimmed();
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << (description.contains(QLatin1Char('(')) ? description
                                                       : description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return out.join(QStringLiteral(";;"));
}

} // namespace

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
    QMessageBox box(qicon, caption, text, QMessageBox::Ok, dialogParent());
    box.exec();
}

bool WidgetPrompter::ask(const QString& text, const QString& caption)
{
    if (!haveWidgets())
        return ConsolePrompter::ask(text, caption);
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    dialogParent());
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

platform::Prompter::Answer WidgetPrompter::askYesNoCancel(const QString& text, const QString& caption)
{
    if (!haveWidgets())
        return ConsolePrompter::askYesNoCancel(text, caption);
    QMessageBox box(QMessageBox::Question, caption, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, dialogParent());
    box.setDefaultButton(QMessageBox::Yes);
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

QString WidgetPrompter::chooseOpenFile(const QString& caption, const QString& dir, const QString& filter)
{
    if (!haveWidgets())
        return ConsolePrompter::chooseOpenFile(caption, dir, filter);
    return QFileDialog::getOpenFileName(dialogParent(), caption, dir, qtFilter(filter));
}

QString WidgetPrompter::chooseSaveFile(const QString& caption, const QString& dir, const QString& filter)
{
    if (!haveWidgets())
        return ConsolePrompter::chooseSaveFile(caption, dir, filter);
    // The callers that give the paired form ask their own question about an
    // existing file; the dialog does not ask it first.
    const QFileDialog::Options options =
        isPairedFilter(filter) ? QFileDialog::DontConfirmOverwrite : QFileDialog::Options();
    return QFileDialog::getSaveFileName(dialogParent(), caption, dir, qtFilter(filter), nullptr, options);
}

QString WidgetPrompter::chooseFolder(const QString& caption, const QString& dir)
{
    if (!haveWidgets())
        return ConsolePrompter::chooseFolder(caption, dir);
    return QFileDialog::getExistingDirectory(dialogParent(), caption, dir);
}

bool WidgetPrompter::askSecret(const QString& text, const QString& caption, QString* secret)
{
    if (!haveWidgets())
        return ConsolePrompter::askSecret(text, caption, secret);
    QInputDialog box(dialogParent());
    box.setWindowTitle(caption);
    box.setLabelText(text);
    box.setTextEchoMode(QLineEdit::Password);
    box.setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    const bool ok = box.exec() == QDialog::Accepted;
    QString typed = box.textValue();
    box.setTextValue(QString());
    if (ok && secret)
        *secret = std::move(typed);
    else
        platform::wipeSecret(typed);
    return ok;
}
