#pragma once
// One pane of the main window's status bar: a label that, when the bar
// gives it less room than its text needs (a narrow window, a large screen
// scale), ends its text with "…" inside its own edges instead of running
// into the next pane, and shows the whole text as its tooltip.

#include <QLabel>

class TStatusPane : public QLabel {
    Q_OBJECT
public:
    explicit TStatusPane(QWidget* parent = nullptr);

    // The text as the pane draws it now: the whole text, or its start and "…".
    QString shownText() const;

    // At least 120 pixels wide where there is room; squeezed, down to a few
    // characters, where there is not.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};
