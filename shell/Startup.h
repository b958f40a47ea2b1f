#pragma once
// Orlinde's entry: one instance only ("velEPS"), Qt's own texts in Chinese,
// the Office probe started in the background, the splash while the forms
// are made in their order, the message loop, and the orderly end (forms
// destroyed in reverse, the main window last). SIGTERM and SIGINT close the
// main window the normal way.
//
// Environment a run may set:
//   ORLINDE_PROMPTER=stderr   prompts print "caption: text" to stderr and
//                             take the answer of ORLINDE_PROMPT_ANSWER
//                             ("yes" (default), "no" or "cancel"); choosers
//                             answer nothing. For tests and scripted runs.
//   ORLINDE_SOFFICE=<path>    the office program of the start-up probe.
//   ORLINDE_OFFICE_PROBE=off  no start-up probe: Office counts as unusable.
//   ORLINDE_TRACE=1           start-up steps, form creations, "main window
//                             shown" and "tender shown" (an open completed
//                             and its pages loaded) go to stderr.

#include "common/forms/QtTranslations.h"
#include "shell/OrlindeTrace.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <QStringList>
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

// The web engine's sandbox does not start for the superuser: without
// QTWEBENGINE_DISABLE_SANDBOX or "--no-sandbox" (in the arguments or
// QTWEBENGINE_CHROMIUM_FLAGS) the program's pages would end it without a
// word. The text that says so, or "" when the pages can start.
QString rootSandboxRefusal(unsigned euid, const QProcessEnvironment& env, const QStringList& arguments);



int RunOrlinde(int argc, char** argv);
