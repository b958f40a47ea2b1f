#pragma once
// The programs' real message boxes and file dialogs in a road test: the
// widget prompter for the test's length, and a watcher that looks at each
// box and dialog as it comes up (is it the window in front, is a wait window
// over it) and then answers it as the user would: OK, or the next queued
// file (none: 取消).

#include "common/forms/WaitWindows.h"
#include "common/forms/WidgetPrompter.h"
#include "tests/roads/cost/FileDialogAnswer.h"
#include "platform/Prompter.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

namespace roads {

// What the user saw of one box or dialog when it came up.
struct Seen {
    QString kind;      // "message" or "file"
    QString text;      // the box's text, the dialog's title
    bool inFront = false;
    bool waitShown = false;   // a wait window was up over it
};

class RealDialogs : public QObject {
public:
    RealDialogs()
    {
        platform::Prompter::setInstance(std::make_unique<WidgetPrompter>());
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(20);
    }
    ~RealDialogs() override { platform::Prompter::setInstance(nullptr); }
    void queueFile(const QString& path) { m_files << path; }
    // Runs once the next file dialog was answered.
    std::function<void()> afterFile;
    // Whether other dialogs are answered (取消) too; when not, they are left
    // to the test's own answerer and not looked at.
    bool answerOtherDialogs = true;
    QList<Seen> seen;
    QStringList texts() const
    {
        QStringList out;
        for (const Seen& s : seen)
            out << s.kind + QLatin1Char(':') + s.text;
        return out;
    }
    const Seen* message(const QString& text) const
    {
        for (const Seen& s : seen)
            if (s.kind == QLatin1String("message") && s.text == text)
                return &s;
        return nullptr;
    }

private:
    static bool waitWindowShown()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && waitwindows::isWaitWindow(w))
                return true;
        return false;
    }
    static bool cameToFront(QWidget* window)
    {
        // Given the time a window manager takes, on a busy machine too.
        QDeadlineTimer deadline(suite::test::kPatienceMs);
        while (QApplication::activeWindow() != window) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(20);
        }
        return true;
    }
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == m_handling)
            return;
        if (!answerOtherDialogs && !qobject_cast<QMessageBox*>(modal) && !qobject_cast<QFileDialog*>(modal))
            return;
        m_handling = modal;
        Seen s;
        s.inFront = cameToFront(modal);
        s.waitShown = waitWindowShown();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            s.kind = QStringLiteral("message");
            s.text = box->text();
            seen << s;
            QAbstractButton* ok = box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok) : box->buttons().value(0);
            ok->click();
        } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            s.kind = QStringLiteral("file");
            s.text = files->windowTitle();
            seen << s;
            if (m_files.isEmpty()) {
                files->reject();
            } else {
                answerFileDialog(files, m_files.takeFirst());
                if (afterFile)
                    std::exchange(afterFile, nullptr)();
            }
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        }
        m_handling = nullptr;
    }
    QTimer m_timer;
    QStringList m_files;
    QWidget* m_handling = nullptr;
};

} // namespace roads
