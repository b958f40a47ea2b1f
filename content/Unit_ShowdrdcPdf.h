#pragma once
// "查看文件": a modal window that shows one PDF file (mode 2) or, in other
// modes, a tree of files beside the viewer.

#include <QDialog>

class QLabel;
class QPdfDocument;
class TPDFiumMainFrame;
class QSplitter;
class QTabWidget;
class QTreeWidget;

class Tfrm_showdrdcPDf : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_showdrdcPDf(QWidget* parent = nullptr);
    ~Tfrm_showdrdcPDf() override;

    QString FBID;         // subpackage id; empty for one file
    int FCKBZ = 0;        // display mode; 2 = one PDF file
    QString FckPdfFile;   // the PDF's full path

    QSplitter* RzSplitter1 = nullptr;
    QTreeWidget* ctv_ckbs = nullptr;
    QTabWidget* ckwj_pc = nullptr;
    QWidget* cts_pdf = nullptr;
    TPDFiumMainFrame* ckwj_pdf = nullptr;   // its page view: ckwj_pdf->PDFium
    QWidget* RzPanel21 = nullptr;
    QLabel* RzLabel26 = nullptr;
    QLabel* lab_psys = nullptr;

    QPdfDocument* document() const;

protected:
    void showEvent(QShowEvent* event) override;
    void FormShow();

};


// Registers the dialog with the program's form table.
void RegisterShowdrdcPdfForm();
