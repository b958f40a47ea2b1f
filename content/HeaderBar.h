#pragma once
// The header bars of the workbench's pages: a coloured marker, a title and
// buttons from the right edge, placed by one rule in design sizes scaled to
// the screen.

#include <QList>
#include <QRect>
#include <QSize>
#include <QWidget>

class QLabel;
class QPushButton;
struct ScreenScale;

namespace content {

struct HeaderBarPlaces {
    QRect marker;
    QPoint title;
    QList<QPoint> buttons;   // right to left
};

// Places for a bar of that size at p percent, given the title's height and
// the buttons' sizes (right to left). The navigator's bar keeps its first
// button 20 pixels from the right edge at every scale (scaledRightGap off).
HeaderBarPlaces headerBarPlaces(QSize bar, int titleHeight, const QList<QSize>& buttons, int percent,
                                bool scaledRightGap = true);

class THeaderBar : public QWidget {
    Q_OBJECT
public:
    // Controls are named prefix + "_bt_fgf" (marker) and titleName.
    THeaderBar(const QString& objectName, const QString& markerName, const QString& titleName,
               const QString& title, QWidget* parent = nullptr);
    void setScale(const ScreenScale* scale) { m_scale = scale; relayout(); }
    void setScaledRightGap(bool scaled) { m_scaledRightGap = scaled; relayout(); }
    QPushButton* addButton(const QString& objectName, const QString& caption);
    QLabel* marker() const { return m_marker; }
    QLabel* title() const { return m_title; }
    const QList<QPushButton*>& buttons() const { return m_buttons; }
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    const ScreenScale* m_scale = nullptr;
    bool m_scaledRightGap = true;
    QLabel* m_marker = nullptr;
    QLabel* m_title = nullptr;
    QList<QPushButton*> m_buttons;
};

} // namespace content
