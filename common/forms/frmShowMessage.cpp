/*
 * Builds the progress window and copies a ProgressState into it. follow() puts a callback into the
 * state; on each call it runs refresh(), which sets the texts, bars and visibility, and then
 * processes pending events. That callback holds pointers to both the window and the state, so
 * unfollow() has to come before either is destroyed. Showing the window also centres it.
 */
#include "common/forms/frmShowMessage.h"

#include "common/ProgressState.h"
#include "common/forms/WaitWindows.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>


TfrmShowMessage::TfrmShowMessage(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmShowMessage"));
    waitwindows::mark(this);
    setWindowTitle(QStringLiteral("提示"));
    // refresh() can show the window in the middle of a run; this keeps it from taking the focus
    // from the window in use.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setStyleSheet(QStringLiteral("TfrmShowMessage{border:1px solid palette(dark);}"));
    auto* layout = new QVBoxLayout(this);
    const auto item = [&](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        layout->addWidget(w);
    };
    item(at1 = new QLabel(this), "at1");
    QFont bold = at1->font();
    bold.setBold(true);
    at1->setFont(bold);
    item(at2 = new QLabel(this), "at2");
    item(cxprgrsbr1 = new QProgressBar(this), "cxprgrsbr1");
    item(at3 = new QLabel(this), "at3");
    item(cxprgrsbr2 = new QProgressBar(this), "cxprgrsbr2");
    item(rzstsbr1 = new QStatusBar(this), "rzstsbr1");
    rzstsbr1->setSizeGripEnabled(false);
    rzstspn1 = new QLabel(rzstsbr1);
    rzstspn1->setObjectName(QStringLiteral("rzstspn1"));
    rzstspn1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rzstspn2 = new QLabel(rzstsbr1);
    rzstspn2->setObjectName(QStringLiteral("rzstspn2"));
    rzstsbr1->addWidget(rzstspn1, 1);
    rzstsbr1->addWidget(rzstspn2);
    for (QProgressBar* bar : {cxprgrsbr1, cxprgrsbr2}) {
        bar->setTextVisible(true);
        bar->setAlignment(Qt::AlignCenter);
    }
    resize(420, 170);
}

void TfrmShowMessage::follow(common::ProgressState& progress)
{
    progress.changed = [this, &progress] {
        refresh(progress);
        // User input is dispatched here as well, so slots may run inside the step that changed the
        // state.
        QApplication::processEvents();
    };
}

void TfrmShowMessage::unfollow(common::ProgressState& progress)
{
    progress.changed = nullptr;
}

void TfrmShowMessage::refresh(const common::ProgressState& progress)
{
    if (!progress.shown) {
        hide();
        return;
    }
    at1->setText(progress.title);
    at1->setVisible(!progress.title.isEmpty());
    at2->setText(progress.line1);
    at2->setVisible(progress.line1Visible);
    at3->setText(progress.line2);
    at3->setVisible(progress.line2Visible);
    const auto bar = [](QProgressBar* b, const common::ProgressState::Bar& state) {
        b->setVisible(state.visible);
        // A negative maximum changes only the visibility; range, value and text stay as last set.
        // A maximum of 0 gives the range 0 to 0, which Qt draws as a busy bar.
        if (state.maximum < 0)
            return;
        b->setRange(0, state.maximum);
        // QProgressBar ignores a value outside its range, so the position is clamped: 120 of 100
        // shows as 100.
        b->setValue(qBound(0, state.position, state.maximum));
        b->setFormat(state.text);
    };
    bar(cxprgrsbr1, progress.bar1);
    bar(cxprgrsbr2, progress.bar2);
    rzstspn1->setText(progress.pane1);
    rzstspn2->setText(progress.pane2);
    if (!isVisible())
        show();
    // Paints at once, so a direct refresh() shows even if the caller does not return to the event
    // loop.
    repaint();
}

void TfrmShowMessage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (const QScreen* screen = this->screen()) {
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}
