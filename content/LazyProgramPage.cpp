#include "content/LazyProgramPage.h"

#include "bid/forms/ProgramPage.h"

#include <QFile>
#include <QVBoxLayout>

namespace content {

TLazyProgramPage::TLazyProgramPage(const QString& name, QWidget* parent, std::function<void(TProgramPage*)> made)
    : QWidget(parent), m_name(name), m_made(std::move(made))
{
    setObjectName(name + QStringLiteral("_place"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

TProgramPage* TLazyProgramPage::view()
{
    if (!m_view) {
        m_view = new TProgramPage(this);
        m_view->setObjectName(m_name);
        if (!m_htmlDir.isNull())
            m_view->setHtmlDir(m_htmlDir);
        layout()->addWidget(m_view);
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
