#include "shell/Startup.h"

#include "shell/FormTable.h"
#include "common/OfficeProbe.h"
#include "shell/velZAVAppSet.h"
#include "shell/formMain.h"
#include "shell/frmWait.h"
#include "shell/WidgetPrompter.h"

#include "common/log4me.h"
#include "platform/InstanceLock.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"

#include <QLabel>
#include <QTextStream>

#include <cstdio>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <typeinfo>

namespace {

const char kIgnoredFocusError[] = "Cannot focus a disabled or invisible window";

bool traceOn()
{
    static const bool on = qEnvironmentVariableIntValue("ORLINDE_TRACE") == 1;
    return on;
}

void trace(const QString& text)
{
    if (traceOn()) {
        std::fputs(("orlinde: " + text + "\n").toUtf8().constData(), stderr);
        std::fflush(stderr);
    }
}

QString demangled(const char* name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                               std::free);
    return QString::fromLatin1(status == 0 && out ? out.get() : name);
}

// Prompts written to stderr, answered from the environment.
platform::Prompter::Answer answerFromEnvironment()
{
    const QString a = qEnvironmentVariable("ORLINDE_PROMPT_ANSWER").toLower();
    return a == QLatin1String("no") ? platform::Prompter::Answer::No
           : a == QLatin1String("cancel") ? platform::Prompter::Answer::Cancel
                                          : platform::Prompter::Answer::Yes;
}

} // namespace

QString FormatExceptionReport(const QString& className, const QString& message)
{
    if (message.contains(QLatin1String(kIgnoredFocusError)))
        return {};
    return QStringLiteral("异常类名称:") + className + QLatin1Char('\n') + QStringLiteral("异常信息:") + message;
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
    } catch (const std::exception& e) {
        ShowException(demangled(typeid(e).name()), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowException(QStringLiteral("Exception"), QStringLiteral("unknown error"));
    }
    return false;
}

void InstallPrompterFromEnvironment()
{
    if (qEnvironmentVariable("ORLINDE_PROMPTER") == QLatin1String("stderr"))
        platform::Prompter::setInstance(std::make_unique<platform::ConsolePrompter>(answerFromEnvironment()));
    else
        platform::Prompter::setInstance(std::make_unique<WidgetPrompter>());
}

int RunOrlinde(int argc, char** argv)
{
    // Web views share one GL context; must be said before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TOrlindeApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);   // the main window's close ends the loop
    InstallPrompterFromEnvironment();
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

    QApplication::setApplicationDisplayName(QString::fromUtf8(kDefaultAppTitle));

    int exitCode = 0;
    {
        auto splash = std::make_unique<TfrmWait>(nullptr);
        splash->show();
        splash->setMessage(QStringLiteral("系统正在装载，请稍候..."));
        QApplication::processEvents();

        trace(QStringLiteral("office probe"));
        QString officeProbeReason;
        const bool vbaUsable =
            TestOfficeVBA(officeProbeReason, programDir + QStringLiteral("plugs/tempHestrin.doc")) == 0;
        trace(QStringLiteral("office probe result: ") + (vbaUsable ? QStringLiteral("usable") : officeProbeReason));
        splash->repaint();

        TFormTable forms;
        try {
            forms.createAll();
        } catch (...) {
            splash.reset();
            throw;
        }
        for (const QString& name : forms.createdClassNames())
            trace(QStringLiteral("form created: ") + name);
        splash.reset();

        if (frmMain && !frmMain->terminateRequested()) {
            frmMain->SetVbaUsable(vbaUsable);
            QObject::connect(frmMain, &TfrmMain::closed, &app, &QApplication::quit, Qt::QueuedConnection);
            frmMain->show();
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
