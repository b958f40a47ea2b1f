#pragma once
// Orlinde's entry: one instance only ("velEPS"), the splash while the Office
// probe runs, the forms in their order, the message loop, and the orderly
// end (forms destroyed in reverse, the main window last).
//
// Environment a run may set:
//   ORLINDE_PROMPTER=stderr   prompts print "caption: text" to stderr and
//                             take the answer of ORLINDE_PROMPT_ANSWER
//                             ("yes" (default), "no" or "cancel"); choosers
//                             answer nothing. For tests and scripted runs.
//   ORLINDE_SOFFICE=<path>    the office program of the start-up probe.
//   ORLINDE_TRACE=1           start-up steps and form creations go to stderr.

#include <QApplication>
#include <QString>

// The text of the application-wide exception box; empty when the message
// is one that is ignored.
QString FormatExceptionReport(const QString& className, const QString& message);

class TOrlindeApplication : public QApplication {
    Q_OBJECT
public:
    TOrlindeApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // Shows an escaped exception as the program does.
    static void ShowException(const QString& className, const QString& message);
};

// Installs the widget prompter, or the one ORLINDE_PROMPTER asks for.
void InstallPrompterFromEnvironment();

int RunOrlinde(int argc, char** argv);
