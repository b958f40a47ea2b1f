#pragma once
// Morvane's one window: the progress of the update run and the timers that
// start it, end it after a failure and start the next program.

#include "tools/updater/UpdateRun.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QThread;

class TUpdateForm : public QWidget {
    Q_OBJECT
public:
    explicit TUpdateForm(QWidget* parent = nullptr);
    ~TUpdateForm() override;

    // The run the worker executes; callers may set its folders before the
    // window is shown.
    updater::UpdateRun run;
    // Ends the program (default: the application's quit).
    std::function<void()> endProgram;

    QProgressBar* RzProgressStatus1 = nullptr;
    QLabel* RzLabel1 = nullptr;
    QLabel* RzStatusPane1 = nullptr;
    QLabel* RzStatusPane2 = nullptr;
    QLabel* RzStatusPane3 = nullptr;
    QTimer tmr1, tmr2, tmr3, tmr4;

    // Applies one change of the run on the main thread.
    void apply(const updater::WindowCommand& command);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormActivate();
    void tmr1Timer();
    void tmr2Timer();
    void tmr3Timer();
    void tmr4Timer();
    void startNext(bool installer);
    void stopWorker();
    void finish();

    std::unique_ptr<QThread> FBackgroundWorker;
    bool m_activated = false;
    bool m_ending = false;
};
