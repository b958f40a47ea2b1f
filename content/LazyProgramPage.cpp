/*
 * Holds the place of a web page view and builds the view only on the first call of view(), which
 * the first show event also makes. Until then a folder given to setHtmlDir is stored and handed
 * over at creation, and templateText reads its file straight from that folder. When no maker is
 * registered, a label takes the view's role, so callers get a usable TProgramView either way.
 */
#include "content/LazyProgramPage.h"

#include "bid/forms/PageBridge.h"
#include "content/WebPages.h"

#include <QFile>
#include <QLabel>
#include <QVBoxLayout>

namespace content {

namespace {

// The place of a program page in a program that registered no maker: it says
// what is missing; its links never fire and its scripts never run.
class TMissingProgramView : public QLabel, public TProgramView {
public:
    explicit TMissingProgramView(QWidget* parent)
        : QLabel(MissingWebPageText(QStringLiteral("程序页")), parent), m_bridge(new TPageBridge(this))
    {
        setAlignment(Qt::AlignCenter);
        setWordWrap(true);
    }
    QWidget* widget() override { return this; }
    void setHtmlDir(const QString& htmlDir) override { m_htmlDir = htmlDir; }
    QString templateText(const QString& fileName) const override
    {
        QFile f(m_htmlDir + fileName);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void showHtml(const QString&) override {}
    void runScript(const QString&, std::function<void(const QVariant&)>) override {}
    void whenLoaded(QObject*, std::function<void(bool)>) override {}
    TPageBridge* bridge() const override { return m_bridge; }

private:
    QString m_htmlDir;
    TPageBridge* m_bridge;
};

} // namespace

TLazyProgramPage::TLazyProgramPage(const QString& name, QWidget* parent, std::function<void(TProgramView*)> made)
    : QWidget(parent), m_name(name), m_made(std::move(made))
{
    // The place takes a suffixed name because view() gives the plain name to the view's own
    // widget; a search by object name then tells the two apart.
    setObjectName(name + QStringLiteral("_place"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

TProgramView* TLazyProgramPage::view()
{
    // m_view is set before m_made runs, so a callback that calls view() again gets this same view
    // instead of a second one.
    if (!m_view) {
        const auto& make = webPageMakers().programPage;
        m_view = make ? make(this) : new TMissingProgramView(this);
        m_view->widget()->setObjectName(m_name);
        // A null string means setHtmlDir was never called; an empty but non-null folder is still
        // passed on.
        if (!m_htmlDir.isNull())
            m_view->setHtmlDir(m_htmlDir);
        layout()->addWidget(m_view->widget());
        if (m_made)
            m_made(m_view);
    }
    return m_view;
}

void TLazyProgramPage::setHtmlDir(const QString& htmlDir)
{
    m_htmlDir = htmlDir;
    if (m_view)
        m_view->setHtmlDir(htmlDir);
}

QString TLazyProgramPage::templateText(const QString& fileName) const
{
    if (m_view)
        return m_view->templateText(fileName);
    QFile f(m_htmlDir + fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

void TLazyProgramPage::showEvent(QShowEvent* event)
{
    view();
    QWidget::showEvent(event);
}

} // namespace content
