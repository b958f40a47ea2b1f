#pragma once
// The PDF viewer panel that forms embed to show one PDF: a toolbar with the
// page box above the page view. This is the part the sealed-PDF check
// needs (init, release, loading a file); zoom and page navigation come
// with the viewer's own work.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPdfDocument;
class QPdfView;

class TPDFiumMainFrame : public QWidget {
    Q_OBJECT
public:
    explicit TPDFiumMainFrame(QWidget* parent = nullptr);
    ~TPDFiumMainFrame() override;

    QWidget* pnButtons = nullptr;
    QWidget* pnPages = nullptr;      // shown once a document with pages is loaded
    QLineEdit* edPage = nullptr;
    QLabel* lbPages = nullptr;
    QPdfView* PDFium = nullptr;      // the page view

    // Called by the host's creation and destruction.
    void frmInit();
    void frmUnInit();
    // Opens the file in the page view; raises std::runtime_error when it
    // cannot be opened (the view is then empty).
    void LoadFile(const QString& AFileName);
    int pageCount() const;
    void closeDocument();
    QPdfDocument* document() const { return m_document; }

private:
    QPdfDocument* m_document = nullptr;
    bool m_inited = false;
};
