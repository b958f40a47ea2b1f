#pragma once
// What the shared progress window shows: a title, two text lines, two bars
// that carry a text of their own instead of a percentage, and two status
// panes (the step on the right-aligned first, the counter on the second).
// Each line and bar can be hidden. A long run changes the state and calls
// pump(); a window that follows the state repaints and lets pending events
// through. Runs without a window simply leave changed unset.

#include <QString>

#include <functional>

namespace common {

class ProgressState {
public:
    struct Bar {
        bool visible = true;
        int maximum = -1;   // below 0: not set up yet, the window keeps what it shows
        int position = 0;
        QString text;
    };

    virtual ~ProgressState() = default;

    bool shown = false;
    QString title;                 // at1
    QString line1;                 // at2
    bool line1Visible = true;
    QString line2;                 // at3
    bool line2Visible = true;
    Bar bar1;                      // cxprgrsbr1
    Bar bar2;                      // cxprgrsbr2
    QString pane1;                 // rzstspn1: the step
    QString pane2;                 // rzstspn2: the counter

    std::function<void()> changed;

    // Shows the window with the state as it stands.
    void show();
    // Tells the window; a derived state first puts its own counters into place.
    void pump();
    // Hides the window (once).
    void hide();

    // "%d/%d".
    static QString counter(int number, int count);

protected:
    virtual void publish() {}
};

} // namespace common
