/*
 * Shows the progress of an update run and moves it along with four single-shot timers. The first
 * activation arms tmr1, whose timeout starts a worker thread on run.RunUpdate(); the worker's
 * commands come back through run.post as queued calls to apply(), so widgets and timers are
 * touched on the main thread. A failure leads to tmr3, success to tmr2 or tmr4, and their handlers
 * join the worker before finish() ends the program.
 */
#include "tools/updater/TUpdateForm.h"

#include "platform/Prompter.h"

#include "suite_version.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>

namespace {

const char kCaption[] = "客户端升级程序";

bool traceOn()
{
    // Read once per process; a later change of the variable has no effect.
    static const bool on = qEnvironmentVariableIntValue("MORVANE_TRACE") == 1;
    return on;
}

// Scripted runs follow the window's changes on stderr.
void trace(const QString& text)
{
    if (traceOn()) {
        std::fputs(("morvane: " + text + "\n").toUtf8().constData(), stderr);
        std::fflush(stderr);
    }
}

QLabel* pane(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return l;
}

} // namespace

TUpdateForm::TUpdateForm(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    // FormCreate
    setWindowTitle(QString::fromUtf8(kCaption));
    setFixedSize(433, 218);
    auto* box = new QGroupBox(QStringLiteral("下载进度"), this);
    RzProgressStatus1 = new QProgressBar(box);
    RzProgressStatus1->setRange(0, 100);
    RzProgressStatus1->setValue(0);
    RzProgressStatus1->setFormat(QStringLiteral("%p%"));
    RzLabel1 = new QLabel(box);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(RzProgressStatus1);
    boxLayout->addWidget(RzLabel1);

    RzStatusPane1 = pane(QStringLiteral("投标客户端 升级服务"), this);
    RzStatusPane2 = pane(QStringLiteral("%1.%2.%3.%4")
                             .arg(SUITE_VERSION_MAJOR + 0)
                             .arg(SUITE_VERSION_MINOR + 0)
                             .arg(SUITE_VERSION_PATCH + 0)
                             .arg(SUITE_VERSION_TWEAK + 0),
                         this);
    RzStatusPane3 = pane(QString::fromUtf8(updater::kDownloading), this);
    auto* status = new QHBoxLayout;
    status->setSpacing(2);
    status->addWidget(RzStatusPane1, 2);
    status->addWidget(RzStatusPane2, 1);
    status->addWidget(RzStatusPane3, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box, 1);
    layout->addLayout(status);

    for (QTimer* t : {&tmr1, &tmr2, &tmr3, &tmr4})
        t->setSingleShot(true);
    tmr1.setInterval(3000);
    tmr2.setInterval(2000);
    tmr3.setInterval(1000);
    tmr4.setInterval(2000);
    connect(&tmr1, &QTimer::timeout, this, &TUpdateForm::tmr1Timer);
    connect(&tmr2, &QTimer::timeout, this, &TUpdateForm::tmr2Timer);
    connect(&tmr3, &QTimer::timeout, this, &TUpdateForm::tmr3Timer);
    connect(&tmr4, &QTimer::timeout, this, &TUpdateForm::tmr4Timer);

    // Changes from the worker reach the window as queued calls, in the
    // order the run issued them.
    run.post = [this](const updater::WindowCommand& command) {
        // The command is captured by value because the worker's reference is gone when the call
        // runs. With this as context, calls still pending when the window is destroyed are
        // dropped.
        QMetaObject::invokeMethod(this, [this, command] { apply(command); }, Qt::QueuedConnection);
    };
    endProgram = [] { QCoreApplication::quit(); };

    // On a free area of 1920x1080 at the origin the centre is (959,539); less the window's own
    // (216,108) that moves it to (743,431).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TUpdateForm::~TUpdateForm()
{
    // The worker's lambda uses run, a member, so the thread has to end before the members are
    // destroyed.
    stopWorker();
}

void TUpdateForm::apply(const updater::WindowCommand& command)
{
    using updater::WindowCommand;
    switch (command.kind) {
    case WindowCommand::Label:
        RzLabel1->setText(command.text);
        trace(QStringLiteral("label ") + command.text);
        break;
    case WindowCommand::Status:
        RzStatusPane3->setText(command.text);
        trace(QStringLiteral("status ") + command.text);
        break;
    case WindowCommand::Progress:
        // A total of 0 gives the range 0 to 0, which QProgressBar shows as a busy bar without a
        // percentage.
        RzProgressStatus1->setRange(0, command.total);
        RzProgressStatus1->setValue(command.done);
        break;
    case WindowCommand::Failure:
        // lastError can be read here because the worker sets it before it issues the Failure
        // command.
        trace(QStringLiteral("failed: ") + run.lastError);
        platform::Prompter::instance().message(command.text, QString::fromUtf8(kCaption),
                                               platform::Prompter::Icon::Error);
        tmr3.start();
        break;
    case WindowCommand::ArmRestart:
        tmr2.start();
        break;
    case WindowCommand::ArmInstaller:
        tmr4.start();
        break;
    }
}

void TUpdateForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    activateWindow();
}

void TUpdateForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The event also comes when the window loses activation, hence the second test.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TUpdateForm::closeEvent(QCloseEvent* event)
{
    // The window has no close button; the run ends it.
    if (m_ending)
        event->accept();
    else
        event->ignore();
}

void TUpdateForm::FormActivate()
{
    // Activation comes back whenever the user returns to the window; only the first one may start
    // a run.
    if (m_activated)
        return;
    m_activated = true;
    tmr1.start();
}

void TUpdateForm::tmr1Timer()
{
    tmr1.stop();
    if (FBackgroundWorker)
        return;
    FBackgroundWorker.reset(QThread::create([this] { run.RunUpdate(); }));
    FBackgroundWorker->start();
}

void TUpdateForm::finish()
{
    // Set before endProgram: Qt 6's quit() first asks the windows to close, and closeEvent() would
    // refuse while this is false.
    m_ending = true;
    trace(QStringLiteral("end"));
    if (endProgram)
        endProgram();
}

void TUpdateForm::tmr2Timer()
{
    tmr2.stop();
    startNext(false);
}

void TUpdateForm::tmr4Timer()
{
    tmr4.stop();
    startNext(true);
}

// The restart target or the installer, then the end, whether or not it started.
void TUpdateForm::startNext(bool installer)
{
    // Joined first, because the worker writes the paths and the lock that the start calls below
    // use.
    stopWorker();
    if (installer ? run.startInstaller() : run.startRestartTarget())
        trace(QStringLiteral("started ") + (installer ? run.installerPath() : run.restartTarget()));
    finish();
}

void TUpdateForm::stopWorker()
{
    if (!FBackgroundWorker)
        return;
    // Asked to stop, never ended by force: a transfer is aborted and the
    // worker returns.
    run.requestStop();
    // Blocks the main thread. The worker can still finish, as its commands are queued and do not
    // wait for delivery.
    FBackgroundWorker->wait();
    FBackgroundWorker.reset();
}

void TUpdateForm::tmr3Timer()
{
    // After a failure nothing is started; the program just ends.
    tmr3.stop();
    stopWorker();
    finish();
}
