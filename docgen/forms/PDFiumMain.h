#pragma once
// The PDF viewer's main window; the sealing step uses its page counter.

#include <QDialog>

class QPdfDocument;
class QPdfView;

class TPDFiumMainForm : public QDialog {
    Q_OBJECT
public:
    explicit TPDFiumMainForm(QWidget* parent = nullptr);

    QPdfView* PDFium = nullptr;

    // Opens the file in the viewer, takes its page count and closes the
    // document again; 0 when it does not open.
    int GetPdfCountByFile(const QString& AstrName);
    QPdfDocument* document() const { return m_document; }

private:
    QPdfDocument* m_document = nullptr;
};

