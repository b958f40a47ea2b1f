#pragma once
// The header bar above the program's HTML pages: a marker, a title and
// buttons from the right edge, laid out in design sizes scaled to the screen.

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
struct ScreenScale;

class TPageHeader : public QWidget {
    Q_OBJECT
public:
    // Names follow the page's controls (marker "<prefix>_bt_fgf", title
    // "<prefix>_bt_xsxx"). The scale is the main window's (design sizes
    // unscaled without one); it must outlive the bar.
    TPageHeader(const QString& prefix, const QString& title, const ScreenScale* scale, QWidget* parent = nullptr);

    QLabel* marker() const { return m_marker; }
    QLabel* title() const { return m_title; }
    // Buttons are placed from the right edge in the order added.
    QPushButton* addButton(const QString& objectName, const QString& caption);
    void setButtonsVisible(bool visible);
    // Title width limited to the bar's width minus its left minus 20.
    void setTitleLimited(bool limited) { m_limitTitle = limited; relayout(); }
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int toScreen(int designSize) const;

    const ScreenScale* m_scale = nullptr;
    QLabel* m_marker = nullptr;
    QLabel* m_title = nullptr;
    QList<QPushButton*> m_buttons;
    bool m_limitTitle = false;
};
