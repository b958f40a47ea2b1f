// Quarvel as a bidder drives it when Orlinde hands over the priced bill: the
// program's own forms, made as its main makes them with the command line the
// host gives, the real message boxes and file dialogs, then clicks on its
// toolbar in the order QUARVEL_USER_STEPS names ("import", "save",
// "generate", "quit", separated by commas). Its dialogs are answered as the
// user would: the file dialog takes QUARVEL_USER_EXCHANGE, every message box
// its first button (OK, 是). What it saw goes to QUARVEL_USER_LOG, one line
// each ("message <caption>|<text>|top" when the box was the active window
// with no wait window up, "…|hidden" otherwise), and a picture of its window
// after the first step to QUARVEL_USER_SHOT. Orlinde's road tests put it in
// the program folder where the cost workbench stands.
#include "tests/roads/cost/FileDialogAnswer.h"

#include "common/forms/QtTranslations.h"
#include "common/forms/WaitWindows.h"
#include "common/forms/WidgetPrompter.h"
#include "cost/shell/Unit_Kzj.h"
#include "cost/shell/WorkbenchEntry.h"
#include "cost/shell/WorkbenchForms.h"
#include "cost/shell/frames/unitGCXX.h"
#include "common/web/ReadOnlyPageHost.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

QFile* logFile()
{
    static QFile file(qEnvironmentVariable("QUARVEL_USER_LOG"));
    if (!file.isOpen() && !file.fileName().isEmpty())
        file.open(QIODevice::Append | QIODevice::Text);
    return &file;
}

void log(const QString& line)
{
    if (QFile* f = logFile(); f->isOpen()) {
        f->write((line + QLatin1Char('\n')).toUtf8());
        f->flush();
    }
}

bool anyWaitWindowShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && waitwindows::isWaitWindow(w))
            return true;
    return false;
}

// Answers the modal dialog that is up, once it is the window in front.
void answerDialogs(const QString& exchange)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    if (auto* files = qobject_cast<QFileDialog*>(modal)) {
        log(QStringLiteral("file dialog ") + files->windowTitle());
        answerFileDialog(files, exchange);
        return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // The box is the user's next step: in front, nothing covering it.
        if (!QTest::qWaitFor([box] { return QApplication::activeWindow() == box; }, 30000)) {
            log(QStringLiteral("message %1|%2|hidden").arg(box->windowTitle(), box->text()));
        } else {
            log(QStringLiteral("message %1|%2|%3")
                    .arg(box->windowTitle(), box->text(),
                         anyWaitWindowShown() ? QStringLiteral("hidden") : QStringLiteral("top")));
        }
        const QList<QAbstractButton*> buttons = box->buttons();
        QAbstractButton* first = box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)
                                 : box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)
                                                                  : buttons.value(0);
        if (first)
            first->click();
        return;
    }
    log(QStringLiteral("dialog ") + modal->windowTitle());
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    platform::Prompter::setInstance(std::make_unique<WidgetPrompter>());
    InstallQtTranslations(&app);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("清单投标文件制作系统"));
    const QString exchange = qEnvironmentVariable("QUARVEL_USER_EXCHANGE");
    const QStringList steps = qEnvironmentVariable("QUARVEL_USER_STEPS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString shot = qEnvironmentVariable("QUARVEL_USER_SHOT");

    // It stands where the program does (a link in the host's program
    // folder): the database template and pages are found beside the link.
    platform::setProgramDir(QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() + QLatin1Char('/'));
    QTimer answers;
    QObject::connect(&answers, &QTimer::timeout, [&exchange] { answerDialogs(exchange); });
    answers.start(50);

    cost::TWorkbenchForms forms(cost::quarvelEdition());
    forms.createAll(QCoreApplication::arguments().mid(1));
    cost::Tfrm_ztKzj* main = forms.frm_ztKzj;
    log(QStringLiteral("mode %1 host %2").arg(main->G.gWorkMode).arg(main->G.gHostWnd));
    QObject::connect(main, &cost::Tfrm_ztKzj::closed, &app, &QApplication::quit, Qt::QueuedConnection);
    main->show();

    QTimer::singleShot(0, [&] {
        // The start timer opens the host's file; the user begins once it shows.
        if (!QTest::qWaitFor([main] { return main->cxTreeList1->topLevelItemCount() > 0; }, 60000)) {
            log(QStringLiteral("not opened"));
            main->close();
            return;
        }
        log(QStringLiteral("opened ") + main->cxTreeList1->topLevelItem(0)->text(0));
        // The section's information page, as the bidder first sees it: its
        // view comes with the web pages module.
        if (QTest::qWaitFor([main] {
                // Made by the window as it shows the page, not by this look.
                const TReadOnlyPageHost* page = main->FrameBdxx.made() ? main->FrameBdxx->bdxx_HtPanel : nullptr;
                return page && page->isVisible() && page->view() && !page->shownHtml().isEmpty();
            }, 30000))
            log(QStringLiteral("section page shown"));
        bool first = true;
        for (const QString& step : steps) {
            if (!main->isVisible())
                break;
            log(QStringLiteral("step ") + step);
            const QString button = step == QLatin1String("import")     ? QStringLiteral("tbtn_new")
                                   : step == QLatin1String("save")     ? QStringLiteral("tbtn_save")
                                   : step == QLatin1String("generate") ? QStringLiteral("tbtn_sctbwj")
                                                                       : QStringLiteral("tbtn_quit");
            QToolButton* b = main->toolButton(button);
            if (!b || !b->isEnabled() || !main->buttonShown(button)) {
                log(QStringLiteral("button not there: ") + button);
                break;
            }
            QTest::mouseClick(b, Qt::LeftButton);
            if (!QTest::qWaitFor([main] { return !main->G.gBusy; }, 120000))
                log(QStringLiteral("still busy after ") + step);
            if (first && !shot.isEmpty())
                main->grab().save(shot);
            first = false;
        }
        if (main->isVisible()) {
            log(QStringLiteral("still open"));
            main->close();
        }
    });
    const int code = app.exec();
    log(QStringLiteral("ended"));
    cost::EndWorkbenchRun(forms);
    return code;
}
