#include "docgen/forms/PDFiumMainFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

#include <stdexcept>

TPDFiumMainFrame::TPDFiumMainFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PDFiumMainFrame1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnButtons = new QWidget(this);
    pnButtons->setObjectName(QStringLiteral("pnButtons"));
    pnButtons->setFixedHeight(48);
    pnButtons->setAutoFillBackground(true);
    QPalette pal = pnButtons->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pnButtons->setPalette(pal);
    auto* bar = new QHBoxLayout(pnButtons);
    pnPages = new QWidget(pnButtons);
    pnPages->setObjectName(QStringLiteral("pnPages"));
    pnPages->setFixedWidth(220);
    auto* pages = new QHBoxLayout(pnPages);
    edPage = new QLineEdit(QStringLiteral("0"), pnPages);
    edPage->setObjectName(QStringLiteral("edPage"));
    edPage->setFixedSize(33, 16);
    edPage->setAlignment(Qt::AlignCenter);
    edPage->setFrame(false);
    lbPages = new QLabel(QStringLiteral("(0/0)"), pnPages);
    lbPages->setObjectName(QStringLiteral("lbPages"));
    pages->addWidget(edPage);
    pages->addWidget(lbPages);
    bar->addWidget(pnPages);
    bar->addStretch();
    pnPages->hide();
    layout->addWidget(pnButtons);

    PDFium = new QPdfView(this);
    PDFium->setObjectName(QStringLiteral("PDFium"));
    PDFium->setPageMode(QPdfView::PageMode::MultiPage);
    layout->addWidget(PDFium, 1);
}

TPDFiumMainFrame::~TPDFiumMainFrame() = default;

void TPDFiumMainFrame::frmInit()
{
    if (m_inited)
        return;
    m_document = new QPdfDocument(this);
    PDFium->setDocument(m_document);
    m_inited = true;
}

void TPDFiumMainFrame::frmUnInit()
{
    if (!m_inited)
        return;
    PDFium->setDocument(nullptr);
    delete m_document;
    m_document = nullptr;
    m_inited = false;
}

void TPDFiumMainFrame::LoadFile(const QString& AFileName)
{
    if (!m_document)
        frmInit();
    const QPdfDocument::Error e = m_document->load(AFileName);
    if (e != QPdfDocument::Error::None) {
        m_document->close();
        throw std::runtime_error("cannot open the PDF file: " + AFileName.toStdString());
    }
    PDFium->setFocus();
    const int n = m_document->pageCount();
    pnPages->setVisible(n > 0);
    edPage->setText(QString::number(n > 0 ? 1 : 0));
    lbPages->setText(QStringLiteral("(%1 / %2)").arg(n > 0 ? 1 : 0).arg(n));
}

int TPDFiumMainFrame::pageCount() const
{
    return m_document ? m_document->pageCount() : 0;
}

void TPDFiumMainFrame::closeDocument()
{
    if (m_document)
        m_document->close();
}
