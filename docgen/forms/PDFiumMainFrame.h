#pragma once
// The PDF viewer panel that forms embed to show one PDF: a toolbar with
// zoom out, zoom in, the zoom box and its menu, actual size, page level and
// page width, and the page box, above the page view. The toolbar pictures
// are drawn once into a strip of grey and blue cells.

#include <QImage>
#include <QWidget>

#include <functional>

class QAction;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPdfDocument;
class QPdfView;

// A toolbar cell: painted by the frame, reports mouse and clicks.
class TPdfPaintBox : public QWidget {
public:
    explicit TPdfPaintBox(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }
    int Tag = 0;
    std::function<void(TPdfPaintBox*)> onPaint, onEnter, onLeave, onClick;
    std::function<void(TPdfPaintBox*, QPoint)> onPress;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class TPDFiumMainFrame : public QWidget {
    Q_OBJECT
public:
    explicit TPDFiumMainFrame(QWidget* parent = nullptr);
    ~TPDFiumMainFrame() override;

    enum class ZoomMode { Custom, PageLevel, PageWidth };

    QWidget* pnButtons = nullptr;
    TPdfPaintBox* btZMinus = nullptr;
    TPdfPaintBox* btZPlus = nullptr;
    TPdfPaintBox* pbZoom = nullptr;
    TPdfPaintBox* btActualSize = nullptr;
    TPdfPaintBox* btFullPage = nullptr;
    TPdfPaintBox* btPageWidth = nullptr;
    QWidget* pnPages = nullptr;      // shown once a document with pages is loaded
    QLineEdit* edPage = nullptr;
    QFrame* shPage = nullptr;
    QLabel* lbPages = nullptr;
    QPdfView* PDFium = nullptr;      // the page view
    QMenu* ppZoom = nullptr;
    QList<QAction*> zoomPresets;     // "10%" … "6400%", the percentage as data
    QAction* mnActualSize = nullptr;
    QAction* mnPageLevel = nullptr;
    QAction* mnFitWidth = nullptr;

    // Called by the host's creation and destruction.
    void frmInit();
    void frmUnInit();
    // Opens the file in the page view; raises std::runtime_error when it
    // cannot be opened (the view is then empty).
    void LoadFile(const QString& AFileName);
    int pageCount() const;
    // The page shown, 0-based (0 without a document).
    int currentPageIndex() const;
    void gotoPage(int index);
    void closeDocument();
    QPdfDocument* document() const { return m_document; }

    // Zoom in percent of the actual size, as the view shows it.
    double zoom() const;
    ZoomMode zoomMode() const;
    void setZoom(double percent);          // custom mode
    void setZoomMode(ZoomMode mode);

    // The toolbar's commands.
    void btZPlusClick(bool zoomIn);
    void MenuZoomClick(QAction* preset);
    void mnActualSizeClick();
    void mnPageLevelClick();
    void mnFitWidthClick();
    void ppZoomPopup();                    // the check marks
    void UpdatePageInfo();
    void PDFiumResize();                   // the active mode's pictures

    // The toolbar pictures: 480 × 24, cell n at x = 24 n.
    const QImage& buttonStrip() const { return FButtons; }
    static QImage PaintButtonStrip();
    TPdfPaintBox* focusBox() const { return FFocus; }
    // The zoom box's text ("100%").
    QString zoomText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHBoxLayout* buildButtonBar();
    void buildPageBox(QHBoxLayout* bar);
    void buildView();
    void buildZoomMenu();
    TPdfPaintBox* makeButton(const char* name, const QString& hint, int tag);
    void paintButton(TPdfPaintBox* box);
    void paintZoomBox(TPdfPaintBox* box);
    void setFocusBox(TPdfPaintBox* box);
    void afterZoomChange();

    QPdfDocument* m_document = nullptr;
    bool m_inited = false;
    QImage FButtons;
    TPdfPaintBox* FFocus = nullptr;
};
