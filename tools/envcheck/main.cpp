// Hestrin, the signing-environment check: whether this PC converts Office
// documents to PDF and reaches each certificate authority's components.
#include "tools/envcheck/THestrinMain.h"

#include "common/log4me.h"
#include "common/forms/WidgetPrompter.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Log4meSession log;
    platform::Prompter::setInstance(std::make_unique<WidgetPrompter>());
    int code = 0;
    {
        THestrinMain form;
        form.show();
        code = app.exec();
    }
    platform::Prompter::setInstance(nullptr);
    return code;
}
