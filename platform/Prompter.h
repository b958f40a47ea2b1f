#pragma once
// The prompter seam: every message box, yes/no question and file or folder
// chooser goes through here, so logic runs without a window and tests
// answer the questions.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <variant>
#include <vector>

namespace platform {

class Prompter {
public:
    enum class Icon { Information, Warning, Error, Question };
    enum class Answer { Yes, No, Cancel };

    virtual ~Prompter() = default;

    virtual void message(const QString& text, const QString& caption,
                         Icon icon = Icon::Information) = 0;
    // Yes/No question.
    virtual bool ask(const QString& text, const QString& caption) = 0;
    // Yes/No/Cancel question.
    virtual Answer askYesNoCancel(const QString& text, const QString& caption) = 0;
    // Empty string when cancelled.
    virtual QString chooseOpenFile(const QString& caption, const QString& dir,
                                   const QString& filter) = 0;
    virtual QString chooseSaveFile(const QString& caption, const QString& dir,
                                   const QString& filter) = 0;
    virtual QString chooseFolder(const QString& caption, const QString& dir) = 0;
    // A secret (a PIN): false when cancelled. The caller wipes *secret with
    // wipeSecret() as soon as it is used; it never reaches a log.
    virtual bool askSecret(const QString& text, const QString& caption, QString* secret) = 0;

    // The process-wide prompter; a console prompter unless one was set.
    static Prompter& instance();
    // Takes ownership; nullptr restores the default.
    static void setInstance(std::unique_ptr<Prompter> prompter);
};

// Overwrites the characters of a secret in place and empties it.
void wipeSecret(QString& secret);
void wipeSecret(QByteArray& secret);

// Writes what it is asked to stderr and gives a fixed answer: Cancel (the
// cautious one) unless told otherwise; choosers choose nothing. The default
// where no prompter was set, as in console tools; the programs with windows
// install the widget prompter of their shell.
class ConsolePrompter : public Prompter {
public:
    explicit ConsolePrompter(Answer answer = Answer::Cancel) : m_answer(answer) {}
    void message(const QString& text, const QString& caption, Icon icon) override;
    bool ask(const QString& text, const QString& caption) override;
    Answer askYesNoCancel(const QString& text, const QString& caption) override;
    QString chooseOpenFile(const QString& caption, const QString& dir, const QString& filter) override;
    QString chooseSaveFile(const QString& caption, const QString& dir, const QString& filter) override;
    QString chooseFolder(const QString& caption, const QString& dir) override;
    // Never reads the terminal: a secret has no fixed answer, so it is cancelled.
    bool askSecret(const QString& text, const QString& caption, QString* secret) override;

private:
    Answer m_answer;
};

// The console prompter when the environment variable <prefix>_PROMPTER is
// "stderr", answering <prefix>_PROMPT_ANSWER ("yes" (default), "no" or
// "cancel"); null otherwise, when the program installs its own. For tests
// and scripted runs of the programs with windows.
std::unique_ptr<Prompter> consolePrompterFromEnvironment(const char* prefix);

// Answers from a script and records what was shown; for tests and the
// test-only command-line drivers.
class ScriptedPrompter : public Prompter {
public:
    struct Shown {
        QString kind;       // "message", "ask", "askYesNoCancel", "open", "save", "folder", "secret"
        QString text;
        QString caption;
    };

    // Queued answers are taken in order; when the queue is empty the
    // defaults apply (questions: defaultAnswer; choosers: empty).
    void queueAnswer(Answer a) { m_answers.push_back(a); }
    void queuePath(const QString& p) { m_paths.push_back(p); }
    // Secrets are answered in order; with none queued the question is cancelled.
    void queueSecret(const QString& s) { m_secrets.push_back(s); }
    Answer defaultAnswer = Answer::Yes;

    const std::vector<Shown>& shown() const { return m_shown; }
    QStringList messages() const;      // texts of everything shown, in order
    void clear() { m_shown.clear(); }

    void message(const QString& text, const QString& caption, Icon icon) override;
    bool ask(const QString& text, const QString& caption) override;
    Answer askYesNoCancel(const QString& text, const QString& caption) override;
    QString chooseOpenFile(const QString& caption, const QString& dir, const QString& filter) override;
    QString chooseSaveFile(const QString& caption, const QString& dir, const QString& filter) override;
    QString chooseFolder(const QString& caption, const QString& dir) override;
    bool askSecret(const QString& text, const QString& caption, QString* secret) override;

private:
    Answer nextAnswer();
    QString nextPath();
    std::deque<Answer> m_answers;
    std::deque<QString> m_paths;
    std::deque<QString> m_secrets;
    std::vector<Shown> m_shown;
};

} // namespace platform
