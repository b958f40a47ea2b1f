#pragma once
// Hestrin's one window: the header with the start button, the activity
// indicator and the result grid; the check run works on one worker thread
// and its grid changes are applied here, in the order it issued them.

#include "tools/envcheck/CheckRun.h"

#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class QPushButton;
class QTableWidget;
class QThread;

namespace envcheck {

// A small spinning indicator.
class ActivityIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ActivityIndicator(QWidget* parent);
    void setAnimate(bool on);
    bool animating() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QTimer m_timer;
    int m_step = 0;
};

// The object living on the worker thread; each work item runs the checks.
class CheckWorker : public QObject {
    Q_OBJECT
public:
    explicit CheckWorker(THestrinChecks& checks) : m_checks(checks) {}
    void workItem();
Q_SIGNALS:
    void returned();

private:
    THestrinChecks& m_checks;
};

} // namespace envcheck

class THestrinMain : public QWidget {
    Q_OBJECT
public:
    explicit THestrinMain(QWidget* parent = nullptr);
    ~THestrinMain() override;

    // The title with the build's edition code.
    static QString title();

    envcheck::THestrinChecks checks;
    envcheck::ResultGrid grid;    // what the table shows

    QTableWidget* xxStrGrid = nullptr;
    QPushButton* AdvShapeButton1 = nullptr;
    QWidget* Panel2 = nullptr;
    QList<QIcon> cxImageList1;
    QTimer Timer_JC;
    QTimer Timer_zt;
    int FGridRow = 0;
    QPointer<envcheck::ActivityIndicator> FGDL;
    bool FActivityIndicator_ZT = false;

    void AdvShapeButton1Click();
    // Applies one change of a run (main thread).
    void apply(const envcheck::GridCommand& command);

Q_SIGNALS:
    // After the completion handler of a work item.
    void workItemReturned();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void InitResultGrid();
    void render();
    void Timer_JCTimer();
    void Timer_ztTimer();
    void completed();
    void toggleNode(int row);

    std::unique_ptr<QThread> FBackgroundWorker;
    envcheck::CheckWorker* m_worker = nullptr;
    QSet<int> m_collapsed;
};
