/*
 * Shows a PDF page by page, lets the user place seals on it with a mouse click, and saves the
 * result. Two readers hold the same file: the seal engine gives page sizes and keeps the seals,
 * while QPdfDocument only draws the pages. A click goes from PagesView to placeSealAt, which opens
 * a key through openKey if none is open, hands the engine a rectangle in points and then repaints.
 * At zoom 1 a point is one pixel. Whatever changes the document or the zoom must call relayout,
 * since page positions and drawn pages are kept between paints.
 */
#include "tools/seal/SealControl.h"

#include "platform/Prompter.h"
#include "platform/seal/SealEngine.h"
#include "platform/seal/SoftwareToken.h"

#include <QAction>
#include <QCache>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace seal {

namespace {

constexpr int kGap = 10;             // pixels between pages
constexpr double kSealWidth = 120;   // points, about 4.2 cm
const QString kCaption = QStringLiteral("电子签章");

} // namespace

// The pages one under the other, drawn when they show.
class PagesView : public QWidget {
public:
    PagesView(SealControl& control, QPdfDocument& pdf) : QWidget(&control), m_control(control), m_pdf(pdf)
    {
        // Each page goes in at the default cost of 1, so at most eight drawn pages are kept.
        m_cache.setMaxCost(8);
    }

    // Stacks the pages downwards from the engine's sizes. Two pages of 595 x 842 points at zoom 1
    // get tops 10 and 862, and the widget becomes 615 x 1714 pixels.
    void relayout()
    {
        // The cache is keyed by page number alone, so images of another zoom or document would be
        // taken for current ones if they stayed.
        m_cache.clear();
        m_tops.clear();
        int y = kGap;
        int width = 0;
        const platform::SealEngine& engine = m_control.engine();
        for (int i = 0; i < engine.pageCount(); ++i) {
            m_tops.push_back(y);
            const QSize s = pixelSize(i);
            y += s.height() + kGap;
            width = std::max(width, s.width());
        }
        setFixedSize(width + 2 * kGap, y);
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.fillRect(event->rect(), palette().dark());
        const platform::SealEngine& engine = m_control.engine();
        for (int i = 0; i < static_cast<int>(m_tops.size()); ++i) {
            const QRect r(QPoint(kGap, m_tops[static_cast<size_t>(i)]), pixelSize(i));
            if (!r.intersects(event->rect()))
                continue;
            QImage* image = m_cache.object(i);
            if (!image) {
                // The cache owns the image from the insert on. The pointer stays good for the
                // drawing below because an entry of cost 1 fits the limit and only older ones are
                // pushed out.
                image = new QImage(m_pdf.render(i, r.size()));
                m_cache.insert(i, image);
            }
            p.fillRect(r, Qt::white);
            p.drawImage(r.topLeft(), *image);
            const double z = m_control.zoom();
            // Seals just placed are not in the page drawn from the file, so they are painted over
            // it, scaled from points to pixels.
            for (const auto& seal : engine.pendingSeals())
                if (seal.page == i)
                    p.drawImage(QRectF(r.left() + seal.rect.left() * z, r.top() + seal.rect.top() * z,
                                       seal.rect.width() * z, seal.rect.height() * z),
                                m_control.token().sealPicture());
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (!m_control.sealPlacing() || event->button() != Qt::LeftButton)
            return;
        const QPointF at = event->position();
        for (int i = 0; i < static_cast<int>(m_tops.size()); ++i) {
            const QRectF r(QPointF(kGap, m_tops[static_cast<size_t>(i)]), pixelSize(i));
            if (r.contains(at)) {
                // The offset inside the page is turned back into points: at zoom 2, a click 300
                // pixels from the page's left edge is 150 points. Clicks in the gaps between pages
                // match no page and do nothing.
                m_control.placeSealAt(i, (at - r.topLeft()) / m_control.zoom());
                return;
            }
        }
    }

private:
    // Layout, painting and hit testing all take their size from here, so rounding cannot make them
    // disagree.
    QSize pixelSize(int page) const
    {
        const QSizeF points = m_control.engine().pageSize(page);
        return QSize(qRound(points.width() * m_control.zoom()), qRound(points.height() * m_control.zoom()));
    }

    SealControl& m_control;
    QPdfDocument& m_pdf;
    std::vector<int> m_tops;
    QCache<int, QImage> m_cache;
};

SealControl::SealControl(const QStringList& tokenFolders, platform::Prompter& prompter, QWidget* parent)
    : QWidget(parent),
      m_tokenFolders(tokenFolders),
      m_prompter(prompter),
      m_engine(std::make_unique<platform::SealEngine>()),
      m_token(std::make_unique<platform::SoftwareToken>()),
      m_pdf(new QPdfDocument(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new QToolBar(this);
    m_buttons[0] = m_toolBar->addAction(QStringLiteral("放大"), this, [this] { setZoom(zoom() * 1.25); });
    m_buttons[1] = m_toolBar->addAction(QStringLiteral("缩小"), this, [this] { setZoom(zoom() / 1.25); });
    m_buttons[2] = m_toolBar->addAction(QStringLiteral("适合宽度"), this, [this] {
        // Page 0 sets the zoom for the whole document; without a page there is no width to divide
        // by. A viewport 615 pixels wide and a page of 595 points give zoom 1.
        if (m_engine->pageCount() > 0)
            setZoom((m_scroll->viewport()->width() - 2 * kGap) / m_engine->pageSize(0).width());
    });
    m_buttons[3] = m_toolBar->addAction(QStringLiteral("盖章"));
    m_buttons[3]->setCheckable(true);
    // setSealPlacing sets the button again, but an unchanged check state emits no toggled, so the
    // two do not call each other endlessly.
    connect(m_buttons[3], &QAction::toggled, this, [this](bool on) { setSealPlacing(on); });
    layout->addWidget(m_toolBar);
    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_pages = new PagesView(*this, *m_pdf);
    m_scroll->setWidget(m_pages);
    layout->addWidget(m_scroll, 1);
}

SealControl::~SealControl()
{
    closeDocument();
}

bool SealControl::openDocument(const QString& path, QString* error)
{
    // The old document goes first, so a failed open does not bring it back.
    closeDocument();
    if (!m_engine->open(path, error))
        return false;
    if (m_pdf->load(path) != QPdfDocument::Error::None) {
        // Both readers must hold the file or neither, so the engine lets go of what the display
        // cannot load.
        m_engine->close();
        if (error)
            *error = QStringLiteral("无法显示PDF文件：%1").arg(path);
        return false;
    }
    m_pages->relayout();
    return true;
}

bool SealControl::isDocumentOpen() const
{
    return m_engine->isOpen();
}

void SealControl::closeDocument()
{
    // Asked before the engine closes and forgets its seals. The signal comes last, when listeners
    // already find the document closed.
    const bool hadSeals = m_engine->pendingSealCount() > 0;
    m_engine->close();
    m_token->close();
    m_pdf->close();
    setSealPlacing(false);
    m_pages->relayout();
    if (hadSeals)
        emit sealsChanged();
}

int SealControl::sealCount() const
{
    return m_engine->sealCount();
}

bool SealControl::saveDocument(const QString& path, QString* error)
{
    return m_engine->save(path, *m_token, error);
}

void SealControl::setToolBarVisible(bool visible)
{
    // Kept apart from the widget because QWidget::isVisible is also false while a parent is
    // hidden.
    m_toolBarVisible = visible;
    m_toolBar->setVisible(visible);
}

bool SealControl::toolBarVisible() const
{
    return m_toolBarVisible;
}

void SealControl::setToolBarButtonVisible(int index, bool visible)
{
    // An index out of range is ignored here and reads as not visible in the getter.
    if (index >= 0 && index < kButtonCount)
        m_buttons[index]->setVisible(visible);
}

bool SealControl::toolBarButtonVisible(int index) const
{
    return index >= 0 && index < kButtonCount && m_buttons[index]->isVisible();
}

void SealControl::setSealPlacing(bool on)
{
    m_buttons[3]->setChecked(on);
    m_pages->setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
}

bool SealControl::sealPlacing() const
{
    return m_buttons[3]->isChecked();
}

bool SealControl::placeSealAt(int page, const QPointF& centre)
{
    if (!m_engine->isOpen() || page < 0 || page >= m_engine->pageCount())
        return false;
    if (!m_token->isOpen() && !openKey())
        return false;
    const QImage& picture = m_token->sealPicture();
    const QSizeF pageSize = m_engine->pageSize(page);
    // The height follows the picture's proportions: 300 x 200 pixels become 120 x 80 points.
    // Capping both at the page size also keeps the upper bounds of the clamps below from going
    // under zero, which std::clamp requires. A click at x 30 would put the left edge at -30, so it
    // moves to 0.
    const double w = std::min(kSealWidth, pageSize.width());
    const double h = std::min(w * picture.height() / picture.width(), pageSize.height());
    // Centred on the click, kept inside the page.
    const double x = std::clamp(centre.x() - w / 2, 0.0, pageSize.width() - w);
    const double y = std::clamp(centre.y() - h / 2, 0.0, pageSize.height() - h);
    if (!m_engine->placeSeal(page, QRectF(x, y, w, h)))
        return false;
    m_pages->update();
    emit sealsChanged();
    return true;
}

// Chooses a key, has it judged and opens it; true only when the token is open and accepted. Each
// way out wipes the PIN if the chooser gave one.
bool SealControl::openKey()
{
    KeyChoice choice;
    if (m_tokenFolders.size() == 1 || !m_chooseKey)
        choice.index = 0;
    else
        choice = m_chooseKey(m_tokenFolders);
    // Also catches an empty key list, where even index 0 is out of range.
    if (choice.index < 0 || choice.index >= m_tokenFolders.size()) {
        platform::wipeSecret(choice.pin);
        return false;
    }
    const auto refused = [this](const QString& subject) {
        const QString refusal = m_judgeKey ? m_judgeKey(subject) : QString();
        if (!refusal.isEmpty())
            m_prompter.message(refusal, kCaption, platform::Prompter::Icon::Warning);
        return !refusal.isEmpty();
    };
    if (!choice.subject.isEmpty() && refused(choice.subject)) {
        platform::wipeSecret(choice.pin);
        return false;
    }
    const QString folder = m_tokenFolders.at(choice.index);
    QString error;
    platform::SoftwareToken::Status status;
    if (choice.pin.isEmpty()) {
        status = m_token->open(folder, true, m_prompter, &error);
    } else {
        // The conversion makes a second copy of the PIN, so the text is wiped before the open and
        // the bytes after it.
        QByteArray pin = choice.pin.toUtf8();
        platform::wipeSecret(choice.pin);
        status = m_token->openWithPin(folder, true, pin, &error);
        platform::wipeSecret(pin);
    }
    if (status != platform::SoftwareToken::Status::Ok) {
        m_prompter.message(error, kCaption, platform::Prompter::Icon::Warning);
        return false;
    }
    // Judged here only if the subject was unknown earlier, so a key is judged once. Closing the
    // token makes the next placeSealAt call openKey again.
    if (choice.subject.isEmpty() && refused(m_token->subject())) {
        m_token->close();
        return false;
    }
    return true;
}

const platform::SealEngine& SealControl::engine() const
{
    return *m_engine;
}

const platform::SoftwareToken& SealControl::token() const
{
    return *m_token;
}

double SealControl::zoom() const
{
    return m_zoom;
}

void SealControl::setZoom(double zoom)
{
    // Steps past a limit stop at it: zooming in from 4.5 gives 5.0, and zooming out from there
    // gives 4.0.
    m_zoom = std::clamp(zoom, 0.2, 5.0);
    m_pages->relayout();
}

} // namespace seal
