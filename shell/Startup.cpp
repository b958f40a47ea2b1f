#include "shell/Startup.h"
#include "shell/OrlindeTrace.h"

#include "common/zip/ZipArchive.h"
#include "docgen/pdf/RunTempScope.h"

#include "shell/FormTable.h"
#include "common/ErrorText.h"
#include "common/OfficeProbe.h"
#include "bid/velZAVAppSet.h"
#include "shell/formMain.h"
#include "common/forms/frmWait.h"
#include "common/forms/QtTranslations.h"
#include "common/forms/WidgetPrompter.h"

#include "common/log4me.h"
#include "platform/InstanceLock.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "platform/TerminationRequests.h"

#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

const char kIgnoredFocusError[] = "Cannot focus a disabled or invisible window";

void trace(const QString& text)
{
    OrlindeTrace(text);
}

bool officeProbeOn()
{
    return qEnvironmentVariable("ORLINDE_OFFICE_PROBE").toLower() != QLatin1String("off");
}

} // namespace

QString FormatExceptionReport(const QString& className, const QString& message)
{
    if (message == QLatin1String(kIgnoredFocusError))
        return {};
    return QStringLiteral("异常类名称:") + className + QStringLiteral("\r\n") + QStringLiteral("异常信息:") + message;
}

TOrlindeApplication::TOrlindeApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void TOrlindeApplication::ShowException(const QString& className, const QString& message)
{
    const QString text = FormatExceptionReport(className, message);
    if (text.isEmpty())
        return;
    platform::Prompter::instance().message(text, QStringLiteral("导常错误"), platform::Prompter::Icon::Error);
}

bool TOrlindeApplication::notify(QObject* receiver, QEvent* event)
{
    // An exception that escapes an action reaches the user here and the
    // program goes on.
    try {
        return QApplication::notify(receiver, event);
    } catch (const docgen::pdf::SilentAbort&) {
        // The routine that aborted has already told the user what went wrong.
    } catch (const std::exception& e) {
        // The ignored focus text is matched as raised, before it is put in the user's words.
        const QString raised = QString::fromLocal8Bit(e.what());
        if (!FormatExceptionReport(QString(), raised).isEmpty())
            ShowException(common::failureClassText(e), common::failureReasonText(raised));
    } catch (...) {
        ShowException(QStringLiteral("程序运行错误"), QStringLiteral("操作未能完成"));
    }
    return false;
}

QString rootSandboxRefusal(unsigned euid, const QProcessEnvironment& env, const QStringList& arguments)
{
    if (euid != 0 || env.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"))
        || arguments.contains(QStringLiteral("--no-sandbox"))
        || env.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")).split(QLatin1Char(' ')).contains(QStringLiteral("--no-sandbox")))
        return {};
    return QStringLiteral("以超级用户（root）身份运行时，投标文件制作系统的网页组件不能启动。请以普通用户运行本程序，"
                          "或先设置环境变量 QTWEBENGINE_DISABLE_SANDBOX=1 再运行。");
}

void InstallPrompterFromEnvironment()
{
    if (auto console = platform::consolePrompterFromEnvironment("ORLINDE"))
        platform::Prompter::setInstance(std::move(console));
    else
        platform::Prompter::setInstance(std::make_unique<WidgetPrompter>());
}

int RunOrlinde(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Web views share one GL context; must be said before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    ziplayer::keepCompressorMemory();
    TOrlindeApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);   // the main window's close ends the loop
    InstallPrompterFromEnvironment();
    InstallQtTranslations(&app);
    // Said before any page is made: the web engine would end the program.
    const QString refused = rootSandboxRefusal(::geteuid(), QProcessEnvironment::systemEnvironment(), app.arguments());
    if (!refused.isEmpty()) {
        // On the terminal too, where a box may not be seen; the console
        // prompter prints it there itself.
        if (qEnvironmentVariable("ORLINDE_PROMPTER") != QLatin1String("stderr"))
            std::fprintf(stderr, "orlinde: %s\n", refused.toLocal8Bit().constData());
        platform::Prompter::instance().message(refused, QStringLiteral("错误"), platform::Prompter::Icon::Error);
        return 1;
    }
    const QString programDir = platform::programDir();
    Log4meSession logger(programDir);

    // One instance: the kernel drops the lock with its holder, so a crashed
    // instance leaves nothing behind.
    platform::InstanceLock instance(QStringLiteral("velEPS"));
    if (!instance.tryLock()) {
        trace(QStringLiteral("refused: another instance runs"));
        platform::Prompter::instance().message(QStringLiteral("投标客户端程序已经打开！"),
                                               QStringLiteral("提示"));
        return 0;
    }
    trace(QStringLiteral("instance lock held"));
    // A request to end that comes early is served once the loop runs.
    platform::TerminationRequests termination;

    int exitCode = 0;
    {
        // The office takes seconds to start: it converts in the background
        // once the main window is up, and actions that need it wait for it.
        OfficeProbeRun probe;
        const bool probeOn = officeProbeOn();
        if (probeOn) {
            QObject::connect(&probe, &OfficeProbeRun::settled, [](int result, const QString& reason) {
                trace(QStringLiteral("office probe result: ") + (result == 0 ? QStringLiteral("usable") : reason));
            });
        } else {
            trace(QStringLiteral("office probe switched off"));
        }

        auto splash = std::make_unique<TfrmWait>(nullptr);
        splash->show();
        splash->setMessage(QStringLiteral("系统正在装载，请稍候..."));
        QApplication::processEvents();

        TFormTable forms;
        try {
            forms.createAll();
        } catch (...) {
            splash.reset();
            throw;
        }
        for (const QString& name : forms.createdClassNames())
            trace(QStringLiteral("form created: ") + name);
        for (const QString& name : forms.emptyClassNames())
            trace(QStringLiteral("form place left empty: ") + name);
        splash.reset();

        TfrmMain* mainWindow = forms.forms().frmMain;
        if (mainWindow && !mainWindow->terminateRequested()) {
            mainWindow->SetOfficeProbe(probeOn ? &probe : nullptr);
            QObject::connect(mainWindow, &TfrmMain::closed, &app, &QApplication::quit, Qt::QueuedConnection);
            QObject::connect(&termination, &platform::TerminationRequests::requested, mainWindow, [mainWindow](int signalNumber) {
                trace(QStringLiteral("signal %1: closing").arg(signalNumber));
                mainWindow->close();
            });
            mainWindow->show();
            // Started once the window is up, so the office's own start does
            // not compete with the window's.
            QTimer::singleShot(0, mainWindow, [&] {
                trace(QStringLiteral("main window shown at %1 ms").arg(sinceStart.elapsed()));
                if (probeOn) {
                    trace(QStringLiteral("office probe"));
                    probe.startProbe(programDir + QStringLiteral("plugs/tempHestrin.doc"));
                }
            });
            trace(QStringLiteral("message loop"));
            exitCode = app.exec();
        }
        trace(QStringLiteral("message loop ended"));
        instance.unlock();
        forms.destroyAll();
        trace(QStringLiteral("forms destroyed"));
    }
    return exitCode;
}
