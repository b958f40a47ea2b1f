/*
 * Runs a workbench program from start to end. RunWorkbench sets up the application, prompter and
 * logger, takes the instance lock, creates the forms and enters the event loop, unless the main
 * window asked to end during its creation. Both roads then pass through EndWorkbenchRun, which
 * destroys the forms and removes the work folder before the lock is released. The order matters:
 * prompts need the application, and the folder belongs to the instance that holds the lock.
 */
#include "cost/shell/WorkbenchEntry.h"

#include "common/forms/QtTranslations.h"
#include "common/forms/WidgetPrompter.h"
#include "common/log4me.h"
#include "common/velCommon.h"
#include "cost/shell/Unit_Kzj.h"
#include "cost/shell/WorkbenchForms.h"
#include "platform/InstanceLock.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "platform/TerminationRequests.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace cost {

namespace {

bool traceOn()
{
    // Read once at the first call; a later change of the variable has no effect.
    static const bool on = qEnvironmentVariableIntValue("QUARVEL_TRACE") == 1;
    return on;
}

void trace(const QString& text)
{
    if (traceOn()) {
        std::fputs(("workbench: " + text + "\n").toUtf8().constData(), stderr);
        std::fflush(stderr);
    }
}

void installPrompter()
{
    if (qEnvironmentVariable("QUARVEL_PROMPTER") == QLatin1String("stderr")) {
        const QString a = qEnvironmentVariable("QUARVEL_PROMPT_ANSWER").toLower();
        // A missing or unknown answer counts as Yes, so an unattended run goes on.
        const auto answer = a == QLatin1String("no")       ? platform::Prompter::Answer::No
                            : a == QLatin1String("cancel") ? platform::Prompter::Answer::Cancel
                                                           : platform::Prompter::Answer::Yes;
        platform::Prompter::setInstance(std::make_unique<platform::ConsolePrompter>(answer));
    } else {
        platform::Prompter::setInstance(std::make_unique<WidgetPrompter>());
    }
}

} // namespace

void EndWorkbenchRun(TWorkbenchForms& forms)
{
    // Copied before destroyAll, which deletes the window that holds the path and sets its pointer
    // to null.
    const QString workDir = forms.frm_ztKzj ? forms.frm_ztKzj->G.gWorkDir : QString();
    forms.destroyAll();
    // The work folder holds the decrypted project: it goes with the
    // program, not only at the next start.
    if (!workDir.isEmpty() && !velCommon::ShellDeletePath(workDir))
        LogInfo(QStringLiteral("work folder not removed: ") + workDir);
}

int RunWorkbench(int argc, char** argv, const TWorkbenchEdition& edition)
{
    // Floating-point exceptions are masked by default here, so bad values
    // give infinities or NaN rather than a trap, as the workbench expects.
    // The information pages are web views: one shared GL context, said
    // before the application is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);   // the main window's close ends the loop
    // The prompter has to be in place before the lock is tried, because a refused start tells the
    // user through it.
    installPrompter();
    InstallQtTranslations(&app);
    Log4meSession logger(platform::programDir());

    platform::InstanceLock instance(QStringLiteral("velZT_KZJ"));
    // A second start ends with exit code 0 after the message, before any form or work folder is
    // made.
    if (!instance.tryLock()) {
        trace(QStringLiteral("refused: another instance runs"));
        platform::Prompter::instance().message(QStringLiteral("清单投标客户端已经打开！"), QStringLiteral("提示"));
        return 0;
    }
    QGuiApplication::setApplicationDisplayName(QStringLiteral("清单投标文件制作系统"));
    platform::TerminationRequests termination;

    int exitCode = 0;
    {
        TWorkbenchForms forms(edition);
        // The first argument is the program's own name and is dropped.
        forms.createAll(QCoreApplication::arguments().mid(1));
        Tfrm_ztKzj* main = forms.frm_ztKzj;
        trace(QStringLiteral("forms created: ") + forms.createdClassNames().join(QLatin1Char(',')));
        trace(QStringLiteral("mode %1 host %2 caption %3")
                  .arg(main->G.gWorkMode)
                  .arg(main->G.gHostWnd)
                  .arg(main->windowTitle()));
        trace(QStringLiteral("work folder ") + main->G.gWorkDir);
        if (!main->terminateRequested()) {
            // Queued, so the loop ends only after the window has finished handling its close.
            QObject::connect(main, &Tfrm_ztKzj::closed, &app, &QApplication::quit, Qt::QueuedConnection);
            // A termination request goes through the window's normal close instead of ending the
            // loop directly. With main as context, the connection ends with the window.
            QObject::connect(&termination, &platform::TerminationRequests::requested, main, [main](int) {
                main->close();
            });
            QObject::connect(main->action(QStringLiteral("act0_Open")), &QAction::triggered, main, [main] {
                trace(QStringLiteral("open requested: ") + main->G.gOpenFileName);
            });
            QObject::connect(main->tmr_update, &QTimer::timeout, main, [] { trace(QStringLiteral("start timer done")); });
            main->show();
            trace(QStringLiteral("main window shown, channel %1").arg(main->channelId()));
            exitCode = app.exec();
        } else {
            trace(QStringLiteral("ended before any open"));
        }
        // Called before forms leaves its scope. The destructor runs destroyAll again, which then
        // finds nothing to delete.
        EndWorkbenchRun(forms);
        // Released last, so another instance cannot start while the work folder is still being
        // removed.
        instance.unlock();
    }
    return exitCode;
}

} // namespace cost
