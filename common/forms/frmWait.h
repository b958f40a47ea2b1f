#pragma once
// The wait window every long step shows: a borderless, half-transparent
// yellow panel with one line of text. Start-up also uses an unowned one as
// its splash.

#include <QColor>
#include <QWidget>

class QLabel;
class QTimer;

// "RRGGBB" text to a colour; `fallback` when the text is not six hex digits.
QColor RgbHexToColor(const QString& rrggbb, const QColor& fallback);

class TfrmWait : public QWidget {
    Q_OBJECT
public:
    explicit TfrmWait(QWidget* parent = nullptr);

    QLabel* LabelMsg = nullptr;
    QTimer* Timer1 = nullptr;
    int FIndex = 0;

    // Sets the text and the panel colour, and closes the form after `ms`.
    void ShowPages(const QString& colorText, const QString& info, int ms);
    // Sets the text and repaints at once (long steps run on this thread).
    void setMessage(const QString& text);
    void setStayOnTop(bool onTop);
    // The cost workbench's look: 395 by 127, always on top, white bold text
    // on the highlight colour, centred in the work area when shown.
    void useWorkbenchLook();

    void Timer1Timer();

protected:
    void showEvent(QShowEvent* event) override;
    void FormShow();
};

