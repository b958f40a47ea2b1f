/*
 * Keeps the process-wide prompter and the two implementations that work without a window. Callers
 * reach the current prompter through instance(), which builds a console one if setInstance() has
 * installed none. The console version prints the request to stderr and replies from one fixed
 * answer. The scripted version records the request first and then takes its reply from the front
 * of a queue, so the order of queuing must match the order of asking. The mutex guards the
 * instance slot alone; the prompters' own queues and records have no lock.
 */
#include "platform/Prompter.h"

#include <QMutex>

#include <cstdio>

namespace platform {

namespace {
// A function-local static is built on first call, so code that runs during static initialisation
// can already use it.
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

void toStderr(const QString& caption, const QString& text)
{
    std::fputs((caption + QStringLiteral(": ") + text + QLatin1Char('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
}
} // namespace

// The lock covers the lookup and the lazy creation, not the use of the result. The reference stays
// good until the next setInstance(), which destroys the prompter behind it.
Prompter& Prompter::instance()
{
    QMutexLocker lock(&instanceMutex());
    auto& slot = instanceSlot();
    if (!slot)
        slot = std::make_unique<ConsolePrompter>();
    return *slot;
}

void Prompter::setInstance(std::unique_ptr<Prompter> prompter)
{
    QMutexLocker lock(&instanceMutex());
    instanceSlot() = std::move(prompter);
}

std::unique_ptr<Prompter> consolePrompterFromEnvironment(const char* prefix)
{
    const QString name = QString::fromLatin1(prefix);
    if (qEnvironmentVariable(qPrintable(name + QStringLiteral("_PROMPTER"))) != QLatin1String("stderr"))
        return nullptr;
    const QString a = qEnvironmentVariable(qPrintable(name + QStringLiteral("_PROMPT_ANSWER"))).toLower();
    // Anything but "no" or "cancel", in whatever case, counts as yes: "NO" gives No, while an
    // unset variable or "maybe" gives Yes.
    const auto answer = a == QLatin1String("no")       ? Prompter::Answer::No
                        : a == QLatin1String("cancel") ? Prompter::Answer::Cancel
                                                       : Prompter::Answer::Yes;
    return std::make_unique<ConsolePrompter>(answer);
}

void ConsolePrompter::message(const QString& text, const QString& caption, Icon)
{
    toStderr(caption, text);
}

bool ConsolePrompter::ask(const QString& text, const QString& caption)
{
    toStderr(caption, text);
    // A fixed No and a fixed Cancel both come back as false.
    return m_answer == Answer::Yes;
}

Prompter::Answer ConsolePrompter::askYesNoCancel(const QString& text, const QString& caption)
{
    toStderr(caption, text);
    return m_answer;
}

QString ConsolePrompter::chooseOpenFile(const QString& caption, const QString&, const QString&)
{
    toStderr(caption, QString());
    return {};
}

QString ConsolePrompter::chooseSaveFile(const QString& caption, const QString&, const QString&)
{
    toStderr(caption, QString());
    return {};
}

QString ConsolePrompter::chooseFolder(const QString& caption, const QString&)
{
    toStderr(caption, QString());
    return {};
}

bool ConsolePrompter::askSecret(const QString& text, const QString& caption, QString* secret)
{
    toStderr(caption, text);
    // Empties what the caller passed in, so an old secret cannot be taken for a reply.
    if (secret)
        wipeSecret(*secret);
    return false;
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

bool ScriptedPrompter::askSecret(const QString& text, const QString& caption, QString* secret)
{
    m_shown.push_back({QStringLiteral("secret"), text, caption});
    // An empty queue leaves *secret as it was, unlike the console version, which wipes it.
    if (m_secrets.empty())
        return false;
    // With a null pointer the queued secret is still used up, so the next question gets the next
    // one.
    if (secret)
        *secret = std::move(m_secrets.front());
    m_secrets.pop_front();
    return true;
}

void wipeSecret(QString& secret)
{
    // data() detaches a shared copy first; the copy the caller still shares
    // is its own to wipe.
    if (!secret.isEmpty()) {
        QChar* p = secret.data();
        // Writing through volatile keeps the compiler from dropping stores to memory that is
        // emptied right after.
        volatile char16_t* v = reinterpret_cast<volatile char16_t*>(p);
        for (qsizetype i = 0; i < secret.size(); ++i)
            v[i] = 0;
    }
    secret.clear();
}

void wipeSecret(QByteArray& secret)
{
    if (!secret.isEmpty()) {
        volatile char* v = secret.data();
        for (qsizetype i = 0; i < secret.size(); ++i)
            v[i] = 0;
    }
    secret.clear();
}

} // namespace platform
