// Morvane, the suite's updater: applies the update list the main program
// wrote and starts the main program or the installer.
#include "tools/updater/TUpdateForm.h"

#include "common/forms/WidgetPrompter.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // MORVANE_PROMPTER=stderr: messages go to stderr (scripted runs).
    if (qEnvironmentVariable("MORVANE_PROMPTER") != QLatin1String("stderr"))
        platform::Prompter::setInstance(std::make_unique<WidgetPrompter>());
    QApplication::setApplicationName(QStringLiteral("客户端升级程序"));
    TUpdateForm form;
    form.show();
    return app.exec();
}
