#pragma once
// The progress window of both programs' long runs (the standard import, the
// generators, the bid bill writer, the interface files): a borderless window
// on top of the others, centred on the desktop, with a title, two text
// lines, two bars carrying their own texts and a status bar of two panes.
// It only shows a common::ProgressState; the run drives it.

#include <QWidget>

class QLabel;
class QProgressBar;
class QStatusBar;

namespace common { class ProgressState; }

class TfrmShowMessage : public QWidget {
    Q_OBJECT
public:
    explicit TfrmShowMessage(QWidget* parent = nullptr);

    // Follows the state from now on: each change repaints the window and
    // lets pending events through. Unfollow before the state goes.
    void follow(common::ProgressState& progress);
    static void unfollow(common::ProgressState& progress);
    // Shows the state as it stands.
    void refresh(const common::ProgressState& progress);

    QLabel* at1 = nullptr;                // title
    QLabel* at2 = nullptr;                // first line (layout item dxlytm3)
    QProgressBar* cxprgrsbr1 = nullptr;   // first bar (dxlytm1)
    QLabel* at3 = nullptr;                // second line (dxlytm4)
    QProgressBar* cxprgrsbr2 = nullptr;   // second bar (dxlytm5)
    QStatusBar* rzstsbr1 = nullptr;
    QLabel* rzstspn1 = nullptr;           // the step, right-aligned
    QLabel* rzstspn2 = nullptr;           // the counter

protected:
    void showEvent(QShowEvent* event) override;
};

