/*
 * Shows one PDF under a toolbar that the frame paints itself. The constructor builds the widgets,
 * frmInit adds the document and the pictures, and LoadFile fills the view. Clicks and menu choices
 * end in setZoom or setZoomMode, and afterZoomChange then brings the toolbar in line with the
 * view. Each button's Tag names a cell in the picture strip: even cells are grey, and the odd cell
 * after each is its blue twin, used for hover and for the active mode. Page changes, viewport
 * paints and typed page numbers meet in UpdatePageInfo and eventFilter.
 */
#include "docgen/forms/PDFiumMainFrame.h"

#include <QAction>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace {

// Grey draws a picture at rest, blue the same picture when hovered or active.
const QColor kGrey(111, 111, 111);
const QColor kBlue(33, 117, 200);
const QColor kLine(203, 203, 203);
const QColor kText(77, 77, 77);

// Whole percentages in rising order, used both for the menu and as the stops of the zoom buttons.
// The first and last also appear in btZPlusClick as its limits 1000 and 640000, in hundredths of a
// percent, so they have to change together.
constexpr int kPresets[] = {10, 25, 50, 75, 100, 125, 150, 200, 400, 800, 1600, 2400, 3200, 6400};

// One picture k (1 zoom out, 2 zoom in, 3 page width, 4 page level,
// 5 actual size) at double size in a 48 × 48 square at x.
void drawLargePicture(QPainter& p, int k, int x, const QColor& colour)
{
    // Saving and restoring keeps this picture's shift from adding to that of the next one.
    p.save();
    p.translate(x, 0);
    // The stroke is 4 wide here because the halving in PaintButtonStrip brings it down to 2.
    p.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (k) {
    case 1:
    case 2:
        p.drawEllipse(QRectF(8, 8, 32, 32));
        p.drawLine(QPointF(16, 24), QPointF(32, 24));
        if (k == 2)
            p.drawLine(QPointF(24, 16), QPointF(24, 32));
        break;
    case 3:
        // Parts of two pages side by side.
        p.drawLine(QPointF(6, 8), QPointF(6, 40));
        p.drawLine(QPointF(6, 8), QPointF(18, 8));
        p.drawLine(QPointF(42, 8), QPointF(42, 40));
        p.drawLine(QPointF(30, 8), QPointF(42, 8));
        break;
    case 4:
        p.drawRect(QRectF(14, 10, 20, 28));
        break;
    case 5:
        p.drawRect(QRectF(8, 8, 32, 32));
        p.drawLine(QPointF(16, 18), QPointF(16, 32));
        p.drawLine(QPointF(32, 18), QPointF(32, 32));
        break;
    default:
        break;
    }
    p.restore();
}

// The small details at normal size into a 24 × 24 cell at x.
void drawDetails(QPainter& p, int k, int x, const QColor& colour)
{
    p.save();
    p.translate(x, 0);
    p.setPen(QPen(colour, 1));
    switch (k) {
    case 3:
        // A left-right double arrow between the pages.
        p.drawLine(QPointF(7.5, 12.5), QPointF(16.5, 12.5));
        p.drawLine(QPointF(7.5, 12.5), QPointF(9.5, 10.5));
        p.drawLine(QPointF(7.5, 12.5), QPointF(9.5, 14.5));
        p.drawLine(QPointF(16.5, 12.5), QPointF(14.5, 10.5));
        p.drawLine(QPointF(16.5, 12.5), QPointF(14.5, 14.5));
        break;
    case 4: {
        // Four small arrows pointing outwards from the page's middle.
        const QPointF c(12, 12);
        const QPointF tips[] = {{9, 8}, {15, 8}, {9, 16}, {15, 16}};
        for (const QPointF& t : tips) {
            // The shaft starts at two fifths of the way from the middle to the tip. For the tip
            // (9, 8) that is (10.8, 10.4).
            p.drawLine(c + (t - c) * 0.4, t);
            // The two head strokes run from the tip back towards the middle, so the sign depends
            // on the side. The tip (9, 8) gives d = (2, 2) and strokes ending at (11, 8) and (9,
            // 10).
            const QPointF d((t.x() > c.x()) ? -2 : 2, (t.y() > c.y()) ? -2 : 2);
            p.drawLine(t, t + QPointF(d.x(), 0));
            p.drawLine(t, t + QPointF(0, d.y()));
        }
        break;
    }
    case 5:
        // The colon between the two strokes.
        p.drawPoint(QPointF(12, 10));
        p.drawPoint(QPointF(12, 14));
        break;
    default:
        break;
    }
    p.restore();
}

} // namespace

// --- toolbar cells ------------------------------------------------------------

void TPdfPaintBox::paintEvent(QPaintEvent*)
{
    // The callbacks are optional, and calling an empty std::function throws, so each handler tests
    // its own first.
    if (onPaint)
        onPaint(this);
}

void TPdfPaintBox::enterEvent(QEnterEvent*)
{
    if (onEnter)
        onEnter(this);
}

void TPdfPaintBox::leaveEvent(QEvent*)
{
    if (onLeave)
        onLeave(this);
}

void TPdfPaintBox::mousePressEvent(QMouseEvent* event)
{
    // The press position goes along in the box's own coordinates; the zoom box needs it to open
    // its menu under the mouse.
    if (event->button() == Qt::LeftButton && onPress)
        onPress(this, event->position().toPoint());
}

void TPdfPaintBox::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt delivers the release to the box that took the press, even when the mouse has moved off
    // it. The rect test lets the user cancel a click by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
        onClick(this);
}

void TPdfPaintBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click does what a click does.
    if (event->button() == Qt::LeftButton && onClick)
        onClick(this);
}

// --- the frame ---------------------------------------------------------------

TPDFiumMainFrame::TPDFiumMainFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PDFiumMainFrame1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The order matters: the bar creates pnButtons, which the page box uses as parent, and the
    // view's signals lead to handlers that touch the buttons, the page field and the label, so the
    // view comes after them.
    auto* bar = buildButtonBar();
    buildPageBox(bar);
    layout->addWidget(pnButtons);
    buildView();
    layout->addWidget(PDFium, 1);
    buildZoomMenu();
}

// The zoom buttons and the zoom box, in one row.
QHBoxLayout* TPDFiumMainFrame::buildButtonBar()
{
    pnButtons = new QWidget(this);
    pnButtons->setObjectName(QStringLiteral("pnButtons"));
    pnButtons->setFixedHeight(48);
    pnButtons->setAutoFillBackground(true);
    QPalette pal = pnButtons->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pnButtons->setPalette(pal);
    auto* bar = new QHBoxLayout(pnButtons);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);

    // The last argument is the grey cell, twice the picture's number in drawLargePicture: zoom out
    // is picture 1 and cell 2, actual size is picture 5 and cell 10.
    btZMinus = makeButton("btZMinus", QStringLiteral("Zoom out"), 2);
    btZPlus = makeButton("btZPlus", QStringLiteral("Zoom in"), 4);
    pbZoom = new TPdfPaintBox(pnButtons);
    pbZoom->setObjectName(QStringLiteral("pbZoom"));
    pbZoom->setToolTip(QStringLiteral("Zoom"));
    pbZoom->setFixedSize(72, 30);
    pbZoom->onPaint = [this](TPdfPaintBox* b) { paintZoomBox(b); };
    pbZoom->onEnter = [this](TPdfPaintBox* b) { setFocusBox(b); };
    pbZoom->onLeave = [this](TPdfPaintBox*) { setFocusBox(nullptr); };
    // The menu opens on the press, not on the release, at the mouse's place on the screen.
    pbZoom->onPress = [this](TPdfPaintBox* b, QPoint at) { ppZoom->popup(b->mapToGlobal(at)); };
    btActualSize = makeButton("btActualSize", QStringLiteral("Actual size"), 10);
    btFullPage = makeButton("btFullPage", QStringLiteral("Page level"), 8);
    btPageWidth = makeButton("btPageWidth", QStringLiteral("Page width"), 6);
    btZMinus->onClick = [this](TPdfPaintBox*) { btZPlusClick(false); };
    btZPlus->onClick = [this](TPdfPaintBox*) { btZPlusClick(true); };
    btActualSize->onClick = [this](TPdfPaintBox*) { mnActualSizeClick(); };
    btFullPage->onClick = [this](TPdfPaintBox*) { mnPageLevelClick(); };
    btPageWidth->onClick = [this](TPdfPaintBox*) { mnFitWidthClick(); };

    // Only the left and right margins become spacing. Centring supplies the vertical ones: a
    // button of 26 with 11 above and below fills the bar's height of 48, as does the zoom box with
    // 30 and twice 9.
    auto addBox = [bar](QWidget* w, QMargins m) {
        bar->addSpacing(m.left());
        bar->addWidget(w, 0, Qt::AlignVCenter);
        bar->addSpacing(m.right());
    };
    addBox(btZMinus, {5, 11, 5, 11});
    addBox(btZPlus, {5, 11, 5, 11});
    addBox(pbZoom, {3, 9, 3, 9});
    addBox(btActualSize, {5, 11, 5, 11});
    addBox(btFullPage, {5, 11, 5, 11});
    addBox(btPageWidth, {5, 11, 5, 11});
    return bar;
}

// The page number and the page count, after the buttons.
void TPDFiumMainFrame::buildPageBox(QHBoxLayout* bar)
{
    pnPages = new QWidget(pnButtons);
    pnPages->setObjectName(QStringLiteral("pnPages"));
    pnPages->setFixedWidth(220);
    auto* pages = new QHBoxLayout(pnPages);
    pages->setContentsMargins(6, 0, 0, 0);
    pages->setSpacing(6);
    edPage = new QLineEdit(QStringLiteral("0"), pnPages);
    edPage->setObjectName(QStringLiteral("edPage"));
    edPage->setFixedSize(33, 16);
    edPage->setAlignment(Qt::AlignCenter);
    edPage->setFrame(false);
    QFont small(QStringLiteral("Tahoma"));
    small.setPointSize(8);
    QPalette textPal = edPage->palette();
    // The same palette serves the line edit, which draws with Text, and the label, which draws
    // with WindowText, so both roles are set.
    textPal.setColor(QPalette::Text, kText);
    textPal.setColor(QPalette::WindowText, kText);
    edPage->setFont(small);
    edPage->setPalette(textPal);
    // The filter catches Enter and the loss of focus. It is active before the page view exists,
    // which is why eventFilter has to cope with a null PDFium.
    edPage->installEventFilter(this);
    // This is the thin line under the page number. It is in no layout; eventFilter places it
    // whenever pnPages is shown, resized or laid out again.
    shPage = new QFrame(pnPages);
    shPage->setObjectName(QStringLiteral("shPage"));
    shPage->setFrameShape(QFrame::NoFrame);
    shPage->setAutoFillBackground(true);
    QPalette linePal = shPage->palette();
    linePal.setColor(QPalette::Window, kLine);
    shPage->setPalette(linePal);
    lbPages = new QLabel(QStringLiteral("(0/0)"), pnPages);
    lbPages->setObjectName(QStringLiteral("lbPages"));
    lbPages->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    lbPages->setFont(small);
    lbPages->setPalette(textPal);
    pages->addWidget(edPage, 0, Qt::AlignVCenter);
    pages->addWidget(lbPages, 1, Qt::AlignVCenter);
    pnPages->installEventFilter(this);
    bar->addWidget(pnPages);
    bar->addStretch();
    // Hidden until LoadFile has opened a document with pages.
    pnPages->hide();
}

void TPDFiumMainFrame::buildView()
{
    PDFium = new QPdfView(this);
    PDFium->setObjectName(QStringLiteral("PDFium"));
    PDFium->setPageMode(QPdfView::PageMode::MultiPage);
    PDFium->setBackgroundRole(QPalette::Mid);
    PDFium->verticalScrollBar()->setSingleStep(27);
    PDFium->verticalScrollBar()->setTracking(true);
    PDFium->horizontalScrollBar()->setTracking(true);
    PDFium->installEventFilter(this);
    // The pages are painted on the viewport, a separate widget inside the scroll area, so its
    // paint events need a filter of their own.
    PDFium->viewport()->installEventFilter(this);
    connect(PDFium->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, [this] { UpdatePageInfo(); });
    // Listening to the view covers zoom changes that do not come through this frame's own setters.
    connect(PDFium, &QPdfView::zoomModeChanged, this, [this] { afterZoomChange(); });
    connect(PDFium, &QPdfView::zoomFactorChanged, this, [this] { afterZoomChange(); });
}

void TPDFiumMainFrame::buildZoomMenu()
{
    ppZoom = new QMenu(this);
    ppZoom->setObjectName(QStringLiteral("ppZoom"));
    for (const int percent : kPresets) {
        QAction* a = ppZoom->addAction(QString::number(percent) + QLatin1Char('%'));
        // MenuZoomClick, ppZoomPopup and btZPlusClick read the percentage from here, not from the
        // label.
        a->setData(percent);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, a] { MenuZoomClick(a); });
        zoomPresets << a;
    }
    ppZoom->addSeparator();
    mnActualSize = ppZoom->addAction(QStringLiteral("Actual size"));
    mnPageLevel = ppZoom->addAction(QStringLiteral("Zoom to page level"));
    mnFitWidth = ppZoom->addAction(QStringLiteral("Fit width"));
    for (QAction* a : {mnActualSize, mnPageLevel, mnFitWidth})
        a->setCheckable(true);
    connect(mnActualSize, &QAction::triggered, this, [this] { mnActualSizeClick(); });
    connect(mnPageLevel, &QAction::triggered, this, [this] { mnPageLevelClick(); });
    connect(mnFitWidth, &QAction::triggered, this, [this] { mnFitWidthClick(); });
    // A click toggles a checkable entry by itself, so the marks are worked out anew each time the
    // menu is about to open.
    connect(ppZoom, &QMenu::aboutToShow, this, [this] { ppZoomPopup(); });
}

TPDFiumMainFrame::~TPDFiumMainFrame() = default;

TPdfPaintBox* TPDFiumMainFrame::makeButton(const char* name, const QString& hint, int tag)
{
    auto* b = new TPdfPaintBox(pnButtons);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setFixedSize(24, 26);
    // Must be an even cell number: paintButton reaches the blue twin by setting the lowest bit.
    b->Tag = tag;
    b->onPaint = [this](TPdfPaintBox* box) { paintButton(box); };
    b->onEnter = [this](TPdfPaintBox* box) { setFocusBox(box); };
    b->onLeave = [this](TPdfPaintBox*) { setFocusBox(nullptr); };
    return b;
}

void TPDFiumMainFrame::frmInit()
{
    // A second call changes nothing, so a host may call this although LoadFile has already done
    // so.
    if (m_inited)
        return;
    // Every viewer shows the same strip: painted once a process.
    static const QImage strip = PaintButtonStrip();
    // QImage shares its pixels between copies, so each frame holds only a reference, and frmUnInit
    // drops just that.
    FButtons = strip;
    m_document = new QPdfDocument(this);
    PDFium->setDocument(m_document);
    m_inited = true;
}

void TPDFiumMainFrame::frmUnInit()
{
    if (!m_inited)
        return;
    // The view has to let go of the document before it is deleted, or it would keep a pointer to a
    // dead object.
    PDFium->setDocument(nullptr);
    delete m_document;
    m_document = nullptr;
    FButtons = QImage();
    m_inited = false;
}

void TPDFiumMainFrame::LoadFile(const QString& AFileName)
{
    // Loading also works on a frame that was never set up, or that frmUnInit has taken down.
    if (!m_document)
        frmInit();
    const QPdfDocument::Error e = m_document->load(AFileName);
    if (e != QPdfDocument::Error::None) {
        // The failed load left the view empty; its error stays readable.
        throw std::runtime_error("cannot open the PDF file: " + AFileName.toStdString());
    }
    // Focus on the view makes the keys scroll the pages. It also takes focus from the page field,
    // which UpdatePageInfo leaves alone while it has it.
    PDFium->setFocus();
    pnPages->setVisible(m_document->pageCount() > 0);
    UpdatePageInfo();
}

int TPDFiumMainFrame::pageCount() const
{
    return m_document ? m_document->pageCount() : 0;
}

int TPDFiumMainFrame::currentPageIndex() const
{
    if (pageCount() <= 0)
        return 0;
    // The clamp keeps the index valid for the loaded document, so callers such as zoom can pass it
    // straight to pagePointSize.
    return qBound(0, PDFium->pageNavigator()->currentPage(), pageCount() - 1);
}

void TPDFiumMainFrame::gotoPage(int index)
{
    // An index outside the document is ignored. Typing 0 in the page field arrives here as -1 and
    // leaves the page as it is.
    if (index < 0 || index >= pageCount())
        return;
    // Handing back the navigator's own zoom makes the jump change the page only.
    PDFium->pageNavigator()->jump(index, QPointF(), PDFium->pageNavigator()->currentZoom());
    UpdatePageInfo();
}

void TPDFiumMainFrame::closeDocument()
{
    // The document object stays, so LoadFile can be used again without frmInit; until then
    // pageCount gives 0.
    if (m_document)
        m_document->close();
}

// --- zoom ----------------------------------------------------------------------

TPDFiumMainFrame::ZoomMode TPDFiumMainFrame::zoomMode() const
{
    switch (PDFium->zoomMode()) {
    case QPdfView::ZoomMode::FitInView:
        return ZoomMode::PageLevel;
    case QPdfView::ZoomMode::FitToWidth:
        return ZoomMode::PageWidth;
    default:
        return ZoomMode::Custom;
    }
}

double TPDFiumMainFrame::zoom() const
{
    // In custom mode the view's factor is the scale itself. In the fitted modes that factor does
    // not follow the window, so the scale has to be calculated below.
    if (zoomMode() == ZoomMode::Custom || pageCount() <= 0)
        return PDFium->zoomFactor() * 100.0;
    // The fitted scale, worked out as the view lays its pages out: 100 %
    // is the page's point size at the screen's resolution.
    const QScreen* screen = PDFium->screen() ? PDFium->screen() : QGuiApplication::primaryScreen();
    const double resolution = screen ? screen->logicalDotsPerInch() / 72.0 : 1.0;
    // A page of 600 × 900 points at 96 dpi measures 800 × 1200 pixels. With a viewport of 812 ×
    // 612 and margins of 6 on each side, the width fits at 100 % and the height at 50 %, so page
    // width reports 100 and page level 50.
    const QSizeF page = m_document->pagePointSize(currentPageIndex()) * resolution;
    const QMargins m = PDFium->documentMargins();
    const QSize view = PDFium->viewport()->size();
    // An empty page size would mean a division by zero below.
    if (page.width() <= 0 || page.height() <= 0)
        return PDFium->zoomFactor() * 100.0;
    const double byWidth = (view.width() - m.left() - m.right()) / page.width();
    if (zoomMode() == ZoomMode::PageWidth)
        return byWidth * 100.0;
    const double byHeight = (view.height() - m.top() - m.bottom()) / page.height();
    // The smaller scale is the one at which the whole page is visible.
    return std::min(byWidth, byHeight) * 100.0;
}

void TPDFiumMainFrame::setZoom(double percent)
{
    // The view applies the factor only in custom mode, so a fitted mode has to be left first.
    PDFium->setZoomMode(QPdfView::ZoomMode::Custom);
    PDFium->setZoomFactor(percent / 100.0);
    // The view signals only real changes; this call refreshes the toolbar even when the zoom was
    // already the one asked for.
    afterZoomChange();
}

void TPDFiumMainFrame::setZoomMode(ZoomMode mode)
{
    PDFium->setZoomMode(mode == ZoomMode::PageLevel   ? QPdfView::ZoomMode::FitInView
                        : mode == ZoomMode::PageWidth ? QPdfView::ZoomMode::FitToWidth
                                                      : QPdfView::ZoomMode::Custom);
    afterZoomChange();
}

void TPDFiumMainFrame::btZPlusClick(bool zoomIn)
{
    // Works in hundredths of a percent, so that presets and the current zoom compare as whole
    // numbers. From a fitted 61.28 % a is 6128, the nearest presets are 5000 and 7500, and the
    // buttons lead to 50 % or 75 %.
    const long a = std::lround(zoom() * 100.0);
    // The search starts from the outermost presets, so zooming out at 10 % or in at 6400 % stays
    // there.
    long lower = 1000;
    long upper = 640000;
    for (QAction* item : zoomPresets) {
        const long d = item->data().toInt() * 100L;
        if (d == 0)
            continue;
        // Both comparisons are strict, so a zoom that equals a preset moves on to its neighbour:
        // 100 % goes to 75 % or 125 %.
        if (d < a && d > lower)
            lower = d;
        else if (a < d && d < upper)
            upper = d;
    }
    // The result is set as a custom zoom, so a step out of page width or page level ends that
    // mode.
    setZoom((zoomIn ? upper : lower) / 100.0);
    pbZoom->update();
}

void TPDFiumMainFrame::MenuZoomClick(QAction* preset)
{
    setZoom(preset->data().toInt());
}

void TPDFiumMainFrame::mnActualSizeClick()
{
    setZoom(100);
}

void TPDFiumMainFrame::mnPageLevelClick()
{
    setZoomMode(ZoomMode::PageLevel);
}

void TPDFiumMainFrame::mnFitWidthClick()
{
    setZoomMode(ZoomMode::PageWidth);
}

void TPDFiumMainFrame::ppZoomPopup()
{
    // A preset is ticked only in custom mode, even if a fitted scale happens to have the same
    // value. At a custom 100 % both the preset and the actual size entry are ticked.
    const bool custom = zoomMode() == ZoomMode::Custom;
    const long hundredths = std::lround(zoom() * 100.0);
    for (QAction* item : zoomPresets)
        item->setChecked(custom && hundredths == item->data().toInt() * 100L);
    mnActualSize->setChecked(custom && hundredths == 10000);
    mnPageLevel->setChecked(zoomMode() == ZoomMode::PageLevel);
    mnFitWidth->setChecked(zoomMode() == ZoomMode::PageWidth);
}

void TPDFiumMainFrame::afterZoomChange()
{
    PDFiumResize();
    pbZoom->update();
}

void TPDFiumMainFrame::PDFiumResize()
{
    // The odd cell is the blue picture, so the button of the current mode stays blue without the
    // mouse over it.
    btPageWidth->Tag = zoomMode() == ZoomMode::PageWidth ? 7 : 6;
    btFullPage->Tag = zoomMode() == ZoomMode::PageLevel ? 9 : 8;
    // Rounding the factor to hundredths of a percent absorbs floating-point noise around 1.0; a
    // fitted page never counts as actual size, even at that scale.
    btActualSize->Tag =
        zoomMode() == ZoomMode::Custom && std::lround(PDFium->zoomFactor() * 10000.0) == 10000 ? 11 : 10;
    pnButtons->update();
    for (QWidget* w : {btZMinus, btZPlus, pbZoom, btActualSize, btFullPage, btPageWidth})
        w->update();
}

QString TPDFiumMainFrame::zoomText() const
{
    // Rounded for display only: 61.28 shows as 61%, while the zoom buttons go on from the finer
    // value.
    return QString::number(std::lround(zoom())) + QLatin1Char('%');
}

// --- page box ------------------------------------------------------------------

void TPDFiumMainFrame::UpdatePageInfo()
{
    const int n = pageCount();
    // The navigator counts from 0 and the user from 1: index 2 of 10 pages shows as (3 / 10), and
    // an empty document as (0 / 0).
    const int shown = n > 0 ? currentPageIndex() + 1 : 0;
    // Not while the bidder types a page number.
    if (!edPage->hasFocus())
        edPage->setText(QString::number(shown));
    lbPages->setText(QString::asprintf("(%d / %d)", shown, n));
}

bool TPDFiumMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edPage) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                bool ok = false;
                // Text that is not a whole number leaves ok false, and the page stays where it is.
                const int page = edPage->text().trimmed().toInt(&ok);
                if (ok)
                    gotoPage(page - 1);
                // Passed on, Enter could reach a surrounding dialog and press its default button.
                return true;   // consumed either way
            }
        } else if (event->type() == QEvent::FocusOut) {
            // UpdatePageInfo skips the field while it has focus, so a number typed but not
            // confirmed is replaced here by the page really shown.
            edPage->setText(QString::number(pageCount() > 0 ? currentPageIndex() + 1 : 0));
        }
    } else if (watched == pnPages && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest
                                      || event->type() == QEvent::Show)) {
        const QRect e = edPage->geometry();
        // bottom() is the field's last pixel row, so adding 2 leaves one row free. A field of
        // height 16 at y 16 ends at row 31 and the line lies at 33.
        shPage->setGeometry(e.left(), e.bottom() + 2, e.width(), 1);
    } else if (!PDFium) {
        // Still being built.
    } else if (watched == PDFium && event->type() == QEvent::Resize) {
        // In the fitted modes the scale follows the window size.
        PDFiumResize();
    } else if (watched == PDFium->viewport() && event->type() == QEvent::Paint) {
        // Keeps the page number in step while scrolling. The texts it sets lie outside the
        // viewport, so they do not ask for another viewport paint.
        UpdatePageInfo();
    }
    return QWidget::eventFilter(watched, event);
}

// --- painting --------------------------------------------------------------------

QImage TPDFiumMainFrame::PaintButtonStrip()
{
    QImage large(960, 48, QImage::Format_ARGB32);
    large.fill(Qt::white);
    {
        // The inner block ends this painter before the pixels are read below.
        QPainter p(&large);
        p.setRenderHint(QPainter::Antialiasing);
        for (int k = 1; k <= 5; ++k) {
            // Picture k takes the squares 2k and 2k + 1. For k = 3 they start at 288 and 336,
            // which halve to 144 and 168, the cells 6 and 7 that the page width button uses.
            drawLargePicture(p, k, 96 * k, kGrey);
            drawLargePicture(p, k, 96 * k + 48, kBlue);
        }
    }
    // Halved by averaging each 2 × 2 block, channel by channel.
    QImage strip(480, 24, QImage::Format_ARGB32);
    for (int y = 0; y < 24; ++y) {
        const auto* r0 = reinterpret_cast<const QRgb*>(large.constScanLine(2 * y));
        const auto* r1 = reinterpret_cast<const QRgb*>(large.constScanLine(2 * y + 1));
        auto* out = reinterpret_cast<QRgb*>(strip.scanLine(y));
        for (int x = 0; x < 480; ++x) {
            const QRgb a = r0[2 * x], b = r0[2 * x + 1], c = r1[2 * x], d = r1[2 * x + 1];
            // The average gives soft edges: one grey pixel of 111 among three white ones of 255
            // becomes 219.
            out[x] = qRgba((qRed(a) + qRed(b) + qRed(c) + qRed(d)) / 4,
                           (qGreen(a) + qGreen(b) + qGreen(c) + qGreen(d)) / 4,
                           (qBlue(a) + qBlue(b) + qBlue(c) + qBlue(d)) / 4,
                           (qAlpha(a) + qAlpha(b) + qAlpha(c) + qAlpha(d)) / 4);
        }
    }
    // The details are added after the halving, because lines one pixel wide would be blurred by
    // the averaging.
    QPainter p(&strip);
    for (int k = 3; k <= 5; ++k) {
        drawDetails(p, k, 48 * k, kGrey);
        drawDetails(p, k, 48 * k + 24, kBlue);
    }
    return strip;
}

void TPDFiumMainFrame::paintButton(TPdfPaintBox* box)
{
    // There is no strip before frmInit or after frmUnInit, so nothing is drawn then.
    if (FButtons.isNull())
        return;
    // Setting the lowest bit picks the blue twin: 6 becomes 7, and a 7 that is already active
    // stays 7.
    const int cell = box == FFocus ? (box->Tag | 1) : box->Tag;
    QPainter p(box);
    p.fillRect(box->rect(), Qt::white);
    // The picture is 24 high in a box of 26, which puts it one pixel down.
    p.drawImage(QPoint(0, (box->height() - 24) / 2), FButtons, QRect(24 * cell, 0, 24, 24));
}

void TPDFiumMainFrame::paintZoomBox(TPdfPaintBox* box)
{
    QPainter p(box);
    p.setPen(kLine);
    p.setBrush(Qt::white);
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so without
    // the cut the right and bottom edges would fall outside the box.
    p.drawRect(box->rect().adjusted(0, 0, -1, -1));
    const bool focus = box == FFocus;
    p.setPen(focus ? QColor(74, 142, 210) : QColor(138, 138, 138));
    p.setBrush(focus ? kBlue : kGrey);
    p.drawPolygon(QPolygon({QPoint(57, 12), QPoint(63, 12), QPoint(60, 15)}));
    p.setPen(kText);
    // The text is centred in the left 48 of the 72 pixels, which keeps it clear of the triangle at
    // 57 to 63.
    p.drawText(QRect(0, 0, box->width() - 24, box->height()), Qt::AlignCenter | Qt::TextSingleLine, zoomText());
}

void TPDFiumMainFrame::setFocusBox(TPdfPaintBox* box)
{
    // Both the box that loses the highlight and the one that gains it need repainting, so the old
    // one is kept before FFocus changes.
    TPdfPaintBox* old = FFocus;
    FFocus = box;
    if (old)
        old->update();
    if (box)
        box->update();
}
