/*
 * Shows a PDF in a dialog and counts pages through the same document object the view displays. A
 * count therefore replaces whatever was shown and leaves the view empty, because the document is
 * closed after a success or a failure.
 */
#include "docgen/forms/PDFiumMain.h"

#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

TPDFiumMainForm::TPDFiumMainForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PDFiumMainForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_document = new QPdfDocument(this);
    PDFium = new QPdfView(this);
    PDFium->setObjectName(QStringLiteral("PDFium"));
    PDFium->setDocument(m_document);
    layout->addWidget(PDFium);
}

int TPDFiumMainForm::GetPdfCountByFile(const QString& AstrName)
{
    int count = 0;
    if (m_document->load(AstrName) == QPdfDocument::Error::None)
        count = m_document->pageCount();
    m_document->close();
    return count;
}
