#include "platform/Prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QMutex>

#include <cstdio>

namespace platform {

namespace {
QMutex& instanceMutex()
{
    static QMutex m;
    return m;
}
std::unique_ptr<Prompter>& instanceSlot()
{
    static std::unique_ptr<Prompter> p;
    return p;
}

// Dialogs need a widget application; console tools get the text on stderr
// and the cautious answer.
bool haveWidgets()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

void toStderr(const QString& caption, const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(),
                 text.toLocal8Bit().constData());
}

QWidget* dialogParent()
{
    return haveWidgets() ? QApplication::activeWindow() : nullptr;
}
} // namespace

Prompter& Prompter::instance()
{
    QMutexLocker lock(&instanceMutex());
    auto& slot = instanceSlot();
    if (!slot)
        slot = std::make_unique<WidgetPrompter>();
    return *slot;
}

void Prompter::setInstance(std::unique_ptr<Prompter> prompter)
{
    QMutexLocker lock(&instanceMutex());
    instanceSlot() = std::move(prompter);
}

void WidgetPrompter::message(const QString& text, const QString& caption, Icon icon)
{
    if (!haveWidgets()) {
        toStderr(caption, text);
        return;
    }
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
    if (!haveWidgets()) {
        toStderr(caption, text);
        return false;
    }
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    dialogParent());
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

Prompter::Answer WidgetPrompter::askYesNoCancel(const QString& text, const QString& caption)
{
    if (!haveWidgets()) {
        toStderr(caption, text);
        return Answer::Cancel;
    }
    QMessageBox box(QMessageBox::Question, caption, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, dialogParent());
    box.setDefaultButton(QMessageBox::Yes);
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

QString WidgetPrompter::chooseOpenFile(const QString& caption, const QString& dir,
                                       const QString& filter)
{
    if (!haveWidgets())
        return {};
    return QFileDialog::getOpenFileName(dialogParent(), caption, dir, filter);
}

QString WidgetPrompter::chooseSaveFile(const QString& caption, const QString& dir,
                                       const QString& filter)
{
    if (!haveWidgets())
        return {};
    return QFileDialog::getSaveFileName(dialogParent(), caption, dir, filter);
}

QString WidgetPrompter::chooseFolder(const QString& caption, const QString& dir)
{
    if (!haveWidgets())
        return {};
    return QFileDialog::getExistingDirectory(dialogParent(), caption, dir);
}

QStringList ScriptedPrompter::messages() const
{
    QStringList out;
    for (const Shown& s : m_shown)
        out << s.text;
    return out;
}

Prompter::Answer ScriptedPrompter::nextAnswer()
{
    if (m_answers.empty())
        return defaultAnswer;
    const Answer a = m_answers.front();
    m_answers.pop_front();
    return a;
}

QString ScriptedPrompter::nextPath()
{
    if (m_paths.empty())
        return {};
    QString p = m_paths.front();
    m_paths.pop_front();
    return p;
}

void ScriptedPrompter::message(const QString& text, const QString& caption, Icon)
{
    m_shown.push_back({QStringLiteral("message"), text, caption});
}

bool ScriptedPrompter::ask(const QString& text, const QString& caption)
{
    m_shown.push_back({QStringLiteral("ask"), text, caption});
    return nextAnswer() == Answer::Yes;
}

Prompter::Answer ScriptedPrompter::askYesNoCancel(const QString& text, const QString& caption)
{
    m_shown.push_back({QStringLiteral("askYesNoCancel"), text, caption});
    return nextAnswer();
}

QString ScriptedPrompter::chooseOpenFile(const QString& caption, const QString&, const QString&)
{
    m_shown.push_back({QStringLiteral("open"), QString(), caption});
    return nextPath();
}

QString ScriptedPrompter::chooseSaveFile(const QString& caption, const QString&, const QString&)
{
    m_shown.push_back({QStringLiteral("save"), QString(), caption});
    return nextPath();
}

QString ScriptedPrompter::chooseFolder(const QString& caption, const QString&)
{
    m_shown.push_back({QStringLiteral("folder"), QString(), caption});
    return nextPath();
}

} // namespace platform
