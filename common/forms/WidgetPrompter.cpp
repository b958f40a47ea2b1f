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
    return QFileDialog::getOpenFileName(dialogParent(), caption, dir, filter);
}

QString WidgetPrompter::chooseSaveFile(const QString& caption, const QString& dir, const QString& filter)
{
    if (!haveWidgets())
        return ConsolePrompter::chooseSaveFile(caption, dir, filter);
    return QFileDialog::getSaveFileName(dialogParent(), caption, dir, filter);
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
