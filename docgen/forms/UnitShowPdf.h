#pragma once
// The sealed-PDF confirmation: a dialog that shows the sealed PDF in the
// viewer panel and asks the user to confirm it. The sealing step uses only
// its page count (GetPdfCount).

#include <QDialog>

class QLabel;
class QPushButton;
class TPDFiumMainFrame;

class TfrmShowPdf : public QDialog {
    Q_OBJECT
public:
    explicit TfrmShowPdf(QWidget* parent = nullptr);
    ~TfrmShowPdf() override;

    bool FIsError = false;      // the last load or count failed or found no page
    QString FPdfFileName;       // the file last loaded by FLoadPdf

    QWidget* pnl1 = nullptr;
    QLabel* lblCaption = nullptr;
    QWidget* pnl2 = nullptr;
    QPushButton* btn_OK = nullptr;
    QPushButton* btn_Err = nullptr;
    TPDFiumMainFrame* PDFiumMainFrame1 = nullptr;

    // The viewer's page count of the file; 0 with FIsError set when it does
    // not load. The file stays open in the viewer until the next load.
    int GetPdfCount(const QString& APdfName);
    void FLoadPdf(const QString& APdfName);
    void btn_OKClick();
};

