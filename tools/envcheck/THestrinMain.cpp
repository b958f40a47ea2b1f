/*
 * Shows the check run in a fixed-size window and keeps the probes off the main thread. Showing the
 * window starts a timer that acts as a click on the button; the click queues a work item on the
 * background thread, whose commands return as queued calls to apply. There each command first
 * updates the ResultGrid and then the widgets, with render rebuilding the whole table from the
 * rows. Collapsed headings are remembered separately by row number, so they last only until the
 * next Layout command. The worker is deleted only after its thread has ended.
 */
#include "tools/envcheck/THestrinMain.h"

#include "common/log4me.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#ifndef HESTRIN_EDITION
// Used when the build sets no edition. A replacement must also be a quoted string, since it is
// placed inside QStringLiteral.
#define HESTRIN_EDITION "TS"
#endif

using envcheck::GridCommand;

namespace {

// Cell data read by GridDelegate. A role that was never set reads as 0 or false, which is why
// NoGlyph is 0.
enum Role { IconRole = Qt::UserRole, BorderRole, GlyphRole };
enum Glyph { NoGlyph = 0, Expanded = 1, Collapsed = 2 };

// The four pictures of cxImageList1, drawn rather than shipped.
QIcon drawIcon(int index)
{
    QPixmap pm(42, 42);
    // A new pixmap holds undefined pixels, so it must be cleared before drawing on it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen white(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (index) {
    case envcheck::IconPassed:
        p.setBrush(QColor(0x3C, 0xB3, 0x4A));
        p.setPen(Qt::NoPen);
        p.drawEllipse(5, 5, 32, 32);
        p.setPen(white);
        p.drawPolyline(QPolygon({QPoint(13, 21), QPoint(19, 27), QPoint(29, 15)}));
        break;
    case envcheck::IconFailed:
        p.setBrush(QColor(0xF3, 0x8B, 0x1E));
        p.setPen(Qt::NoPen);
        p.drawEllipse(5, 5, 32, 32);
        p.setPen(white);
        p.drawLine(21, 12, 21, 24);
        // The round cap of the pen turns this single point into a visible dot, completing the
        // exclamation mark.
        p.drawPoint(21, 30);
        break;
    case envcheck::IconExplains: {
        p.setPen(QPen(QColor(0xF3, 0x8B, 0x1E), 2));
        p.drawEllipse(13, 13, 16, 16);
        QFont f = p.font();
        f.setPixelSize(12);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(13, 13, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    default:
        p.setBrush(QColor(0x99, 0x99, 0x99));
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygon({QPoint(17, 14), QPoint(27, 21), QPoint(17, 28)}));
        break;
    }
    return QIcon(pm);
}

// Paints the cells: white, icons centred, text left and vertically
// centred, the bottom line of columns 2 to 5 (xxStrGridGetCellBorder).
class GridDelegate : public QStyledItemDelegate {
public:
    GridDelegate(const QList<QIcon>& icons, QObject* parent) : QStyledItemDelegate(parent), m_icons(icons) {}

    // The base class's paint is not called, so whatever a cell should show has to be drawn here;
    // selection and focus marks do not appear.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        // The view uses one painter for many cells; save and restore keep the pen, brush and
        // antialiasing of one cell from leaking into the next.
        p->save();
        const bool alternate = option.features & QStyleOptionViewItem::Alternate;
        p->fillRect(r, alternate ? QColor(0xF7, 0xF7, 0xF7) : QColor(Qt::white));
        const int glyph = index.data(GlyphRole).toInt();
        if (glyph != NoGlyph) {
            p->setRenderHint(QPainter::Antialiasing);
            p->setBrush(QColor(0x66, 0x66, 0x66));
            p->setPen(Qt::NoPen);
            const QPoint c = r.center();
            // The triangle points down for an expanded heading and right for a collapsed one.
            p->drawPolygon(glyph == Expanded
                               ? QPolygon({c + QPoint(-5, -3), c + QPoint(5, -3), c + QPoint(0, 3)})
                               : QPolygon({c + QPoint(-3, -5), c + QPoint(3, 0), c + QPoint(-3, 5)}));
        }
        const QVariant icon = index.data(IconRole);
        // The isValid test matters: a missing value converts to 0, which is IconPassed, so empty
        // cells would otherwise show a pass icon. Indices outside the list draw nothing.
        if (icon.isValid() && icon.toInt() >= 0 && icon.toInt() < m_icons.size()) {
            // The box keeps the pictures' 42 pixels even where the cell is smaller. Column 2 is 30
            // wide, but the explaining icon fills only pixels 13 to 29 of its picture and so still
            // fits.
            const QRect box(r.center().x() - 21, r.center().y() - 21, 42, 42);
            m_icons[icon.toInt()].paint(p, box);
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty()) {
            p->setPen(QColor(0x33, 0x33, 0x33));
            p->drawText(r.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        if (index.data(BorderRole).toBool()) {
            p->setPen(QPen(QColor(0xD1, 0xD2, 0xD4), 1));
            p->drawLine(r.bottomLeft(), r.bottomRight());
        }
        p->restore();
    }

private:
    QList<QIcon> m_icons;
};

} // namespace

namespace envcheck {

ActivityIndicator::ActivityIndicator(QWidget* parent) : QWidget(parent)
{
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 80 ms make one turn in just under a second.
        m_step = (m_step + 1) % 12;
        update();
    });
}

void ActivityIndicator::setAnimate(bool on)
{
    if (on)
        m_timer.start();
    else
        m_timer.stop();
}

void ActivityIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the centre so that each rotation by 30 degrees turns the next spoke
    // around it.
    p.translate(width() / 2.0, height() / 2.0);
    // The 4 pixels leave room for the pen's width and round cap. In a 50 by 50 widget the radius
    // is 21, and each spoke runs from 10.5 to 21.
    const double radius = std::min(width(), height()) / 2.0 - 4;
    for (int i = 0; i < 12; ++i) {
        QColor c(0x3C, 0x64, 0xAA);
        // Opacity falls off behind the leading spoke. With m_step 3, spoke 2 gives 11 and is fully
        // opaque, while spoke 3 gives 0 and is drawn at 0.15.
        c.setAlphaF(0.15 + 0.85 * double((i + 12 - m_step) % 12) / 11.0);
        p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -radius * 0.5), QPointF(0, -radius));
        p.rotate(30);
    }
}

void CheckWorker::workItem()
{
    // Runs on the background thread, because the worker was moved there and the call is queued.
    // The signal follows the last command, so the window handles completed after it has applied
    // the whole run.
    m_checks.RunChecks();
    Q_EMIT returned();
}

} // namespace envcheck

QString THestrinMain::title()
{
    // With the default edition this gives 投标制作系统环境检测（TS）.
    return QStringLiteral("投标制作系统环境检测") + QStringLiteral("（") + QStringLiteral(HESTRIN_EDITION)
           + QStringLiteral("）");
}

THestrinMain::THestrinMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    // Must be filled before GridDelegate is constructed, which takes its own copy of the list. The
    // order follows the Icon values 0 to 3.
    for (int i = 0; i < 4; ++i)
        cxImageList1 << drawIcon(i);
    setFixedSize(810, 560);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("THestrinMain { background: #E6F5FA; }"));

    auto* header = new QWidget(this);
    header->setFixedHeight(70);
    // The object name lets the style sheet select this widget alone, so its background does not
    // spread to the child widgets.
    header->setObjectName(QStringLiteral("header"));
    header->setStyleSheet(QStringLiteral(
        "#header { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #2B4C8C, stop:1 #5B86C8); }"));
    auto* headerTitle = new QLabel(QStringLiteral("投标制作系统环境检测"), header);
    headerTitle->setStyleSheet(QStringLiteral("color: white; font-size: 22px; font-weight: bold;"));
    auto* right = new QWidget(header);
    right->setFixedWidth(210);
    right->setObjectName(QStringLiteral("headerRight"));
    right->setStyleSheet(QStringLiteral("#headerRight { background: #3C64AA; }"));
    AdvShapeButton1 = new QPushButton(QStringLiteral("重新检测"), right);
    AdvShapeButton1->setFixedSize(130, 39);
    AdvShapeButton1->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: #F38B1E; border-radius: 19px; font-size: 16px; }"
        "QPushButton:disabled { background: #A0A8B8; }"));
    auto* rightLayout = new QHBoxLayout(right);
    rightLayout->addWidget(AdvShapeButton1, 0, Qt::AlignCenter);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 0, 0, 0);
    headerLayout->addWidget(headerTitle);
    headerLayout->addStretch(1);
    headerLayout->addWidget(right);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("panel"));
    panel->setStyleSheet(QStringLiteral("#panel { background: white; }"));
    Panel2 = new QWidget(panel);
    Panel2->setFixedHeight(57);
    auto* logo = new QLabel(QStringLiteral("签名、加密与Office环境"), Panel2);
    logo->setStyleSheet(QStringLiteral("color: #3C64AA; font-size: 14px;"));
    logo->move(10, 18);
    xxStrGrid = new QTableWidget(panel);
    xxStrGrid->setColumnCount(6);
    xxStrGrid->horizontalHeader()->hide();
    xxStrGrid->verticalHeader()->hide();
    xxStrGrid->setShowGrid(false);
    xxStrGrid->setSelectionMode(QAbstractItemView::NoSelection);
    xxStrGrid->setFocusPolicy(Qt::NoFocus);
    xxStrGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    xxStrGrid->setFrameShape(QFrame::NoFrame);
    xxStrGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view does not take ownership of its delegate, so the delegate is given the table as
    // parent.
    xxStrGrid->setItemDelegate(new GridDelegate(cxImageList1, xxStrGrid));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(35, 0, 35, 10);
    panelLayout->addWidget(Panel2);
    panelLayout->addWidget(xxStrGrid, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 15, 20, 20);
    body->addWidget(panel, 1);
    layout->addLayout(body, 1);

    connect(AdvShapeButton1, &QPushButton::clicked, this, &THestrinMain::AdvShapeButton1Click);
    // Only column 0 reacts, since that is where the expand triangle is drawn.
    connect(xxStrGrid, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == 0)
            toggleNode(row);
    });
    // Both timers repeat by nature; their handlers stop them first, so each start leads to one
    // action.
    Timer_JC.setInterval(1000);
    Timer_zt.setInterval(500);
    connect(&Timer_JC, &QTimer::timeout, this, &THestrinMain::Timer_JCTimer);
    connect(&Timer_zt, &QTimer::timeout, this, &THestrinMain::Timer_ztTimer);

    // Has to come after the widgets exist, because it renders the first layout into the table.
    FormCreate();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

THestrinMain::~THestrinMain()
{
    if (FBackgroundWorker) {
        // quit() takes effect when the thread returns to its event loop, so a run in progress
        // finishes first and wait() lasts until then.
        FBackgroundWorker->quit();
        FBackgroundWorker->wait();
    }
    delete m_worker;
}

void THestrinMain::FormCreate()
{
    // The window title is read back from the application name at the end of this method, so this
    // has to be set before.
    QCoreApplication::setApplicationName(title());
    LogInfo(QStringLiteral("环境检测:") + QStringLiteral(HESTRIN_EDITION));
    FActivityIndicator_ZT = false;
    Timer_JC.stop();
    Timer_zt.stop();
    InitResultGrid();

    // Window changes of a run come here as queued calls, in issue order.
    checks.post = [this](const GridCommand& command) {
        // The command is captured by value, since the one passed in is a temporary that is gone
        // when the queued call runs.
        QMetaObject::invokeMethod(this, [this, command] { apply(command); }, Qt::QueuedConnection);
    };
    checks.showMessage = [this](const QString& text) {
        // Blocks the calling thread until the message is dismissed. It must be called from another
        // thread than the window's; on the window's own thread it would wait for itself.
        QMetaObject::invokeMethod(
            this, [text] { platform::Prompter::instance().message(text, title(), platform::Prompter::Icon::Warning); },
            Qt::BlockingQueuedConnection);
    };
    FBackgroundWorker = std::make_unique<QThread>();
    // Created without a parent, because Qt does not move an object with a parent to another
    // thread; the destructor deletes it instead.
    m_worker = new envcheck::CheckWorker(checks);
    m_worker->moveToThread(FBackgroundWorker.get());
    connect(m_worker, &envcheck::CheckWorker::returned, this, &THestrinMain::completed);
    FBackgroundWorker->start();
    setWindowTitle(QCoreApplication::applicationName());
}

void THestrinMain::InitResultGrid()
{
    // Goes straight to the grid rather than through apply, so the collapsed set is left alone and
    // the table is drawn once.
    grid.apply(GridCommand{GridCommand::InitGrid, 0, 0, 0, {}});
    FGridRow = 0;
    render();
}

void THestrinMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The table stays hidden until the run issues ShowGrid. This handler acts on every show event,
    // so showing the window again starts another run a second later.
    xxStrGrid->hide();
    Timer_JC.start();
}

void THestrinMain::Timer_JCTimer()
{
    Timer_JC.stop();
    AdvShapeButton1Click();
}

void THestrinMain::AdvShapeButton1Click()
{
    try {
        // Disabled before the work is queued, so a second click cannot add another run behind this
        // one.
        AdvShapeButton1->setEnabled(false);
        // An indicator from the previous run may still be here; deleting a null pointer does
        // nothing.
        delete FGDL;
        FGDL = new envcheck::ActivityIndicator(Panel2);
        FGDL->setGeometry((Panel2->width() - 50) / 2, 1, 50, 50);
        FGDL->setAnimate(true);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        FGDL->show();
        xxStrGrid->clearContents();
        // Returns as soon as the call is queued. A false result is turned into an exception so
        // that every failure takes the path that enables the button again.
        if (!QMetaObject::invokeMethod(m_worker, &envcheck::CheckWorker::workItem, Qt::QueuedConnection))
            throw std::runtime_error("work item not scheduled");
    } catch (...) {
        AdvShapeButton1->setEnabled(true);
        platform::Prompter::instance().message(QStringLiteral("errot"), title());
    }
}

void THestrinMain::completed()
{
    LogInfo(QStringLiteral("Work item  returned "));
    // The run's own EnableButton command has already been applied by now; this repeats it at the
    // point where the worker has really returned.
    AdvShapeButton1->setEnabled(true);
    AdvShapeButton1->repaint();
    Q_EMIT workItemReturned();
}

void THestrinMain::Timer_ztTimer()
{
    Timer_zt.stop();
    if (FActivityIndicator_ZT) {
        delete FGDL;
        // Cleared because the StopIndicator command and the next click both use this pointer.
        FGDL = nullptr;
    }
}

void THestrinMain::apply(const GridCommand& command)
{
    // Comes first so that render sees the new rows. If the row is out of range this throws, and no
    // widget is touched.
    grid.apply(command);
    switch (command.kind) {
    case GridCommand::EnableButton:
        AdvShapeButton1->setEnabled(command.value != 0);
        break;
    case GridCommand::ActivityOn:
        FActivityIndicator_ZT = true;
        break;
    case GridCommand::ShowGrid:
        xxStrGrid->show();
        break;
    case GridCommand::StopIndicator:
        if (FGDL)
            FGDL->setAnimate(false);
        break;
    case GridCommand::ArmTimerZt:
        Timer_zt.start();
        break;
    case GridCommand::Layout:
        // The set holds row numbers of the previous run, which would name other rows in the new
        // one.
        m_collapsed.clear();
        FGridRow = 0;
        render();
        break;
    default:
        // Heading, text, icon, span and insert commands each redraw the whole table; no attempt is
        // made to update single cells.
        render();
        break;
    }
}

// The table drawn from the grid's rows.
void THestrinMain::render()
{
    const std::vector<envcheck::ResultRow>& rows = grid.rows();
    // Merged cells survive a change of rows. When the certificate heading moves from row 1 to row
    // 2, the old merge would still cover the explanation now in row 1.
    xxStrGrid->clearSpans();
    xxStrGrid->setRowCount(int(rows.size()));
    const int w = xxStrGrid->width();
    // Column 3 takes what the fixed columns leave, less a small margin, and at least 150. At a
    // table width of 700 it gets 594 in the first layout and 524 in a run.
    const int widths[2][6] = {{30, 1, 30, std::max(w - 106, 150), 30, 5}, {30, 1, 30, std::max(w - 176, 150), 85, 5}};
    for (int c = 0; c < 6; ++c)
        xxStrGrid->setColumnWidth(c, widths[grid.runLayout ? 1 : 0][c]);
    xxStrGrid->setAlternatingRowColors(!grid.runLayout);
    int hideUntil = -1;
    for (int r = 0; r < int(rows.size()); ++r) {
        const envcheck::ResultRow& row = rows[size_t(r)];
        xxStrGrid->setRowHeight(r, grid.runLayout ? 50 : 40);
        for (int c = 0; c < 6; ++c) {
            // Every cell gets a fresh item, so the item() calls below cannot return null. The
            // table owns the items and deletes the ones they replace.
            auto* item = new QTableWidgetItem;
            // Bottom lines in columns 2 to 5, except under a heading with children.
            item->setData(BorderRole, grid.runLayout && c >= 2 && !(row.heading && row.span > 1));
            xxStrGrid->setItem(r, c, item);
        }
        if (row.heading) {
            // A heading's text goes into column 2, the first cell of the merged pair; a child
            // keeps column 2 for its mark and has its text in column 3.
            xxStrGrid->setSpan(r, 2, 1, 2);
            xxStrGrid->item(r, 2)->setText(row.text);
            if (row.span > 1)
                xxStrGrid->item(r, 0)->setData(GlyphRole, m_collapsed.contains(r) ? Collapsed : Expanded);
        } else {
            xxStrGrid->item(r, 3)->setText(row.text);
            if (row.mark != envcheck::IconNone)
                xxStrGrid->item(r, 2)->setData(IconRole, row.mark);
        }
        if (row.result != envcheck::IconNone)
            xxStrGrid->item(r, 4)->setData(IconRole, row.result);
        // Called for visible rows too, so that rows return when a heading is expanded. A heading
        // sets hideUntil only after its own turn and stays visible: at row 2 with span 3 it hides
        // rows 3 and 4.
        xxStrGrid->setRowHidden(r, r <= hideUntil);
        if (row.heading && m_collapsed.contains(r))
            hideUntil = r + row.span - 1;
    }
}

void THestrinMain::toggleNode(int row)
{
    const auto& rows = grid.rows();
    // Rows outside the grid, child rows and headings without children have nothing to fold.
    if (row < 0 || row >= int(rows.size()) || !rows[size_t(row)].heading || rows[size_t(row)].span <= 1)
        return;
    // remove() reports whether the row was in the set, so one call both expands a collapsed
    // heading and detects one that has to be collapsed. The grid's rows stay unchanged.
    if (!m_collapsed.remove(row))
        m_collapsed.insert(row);
    render();
}
