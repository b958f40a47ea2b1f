#pragma once
// The report window "打印设置": the unit tree, the report list and the three
// buttons over TBaoBiaoLogic, and the preview of a drawn report (zoom,
// pages, print, save as PDF).

#include "docgen/reports/ReportWindow.h"

#include <QBuffer>
#include <QDialog>
#include <QPointer>

class QLabel;
class QPdfDocument;
class QPdfView;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace docgen::reports {

class TfrmReportPreview : public QDialog {
    Q_OBJECT
public:
    TfrmReportPreview(const QByteArray& pdf, const QString& title, QWidget* parent = nullptr);
    ~TfrmReportPreview() override;

    QPdfDocument* document() const { return m_doc; }
    QPdfView* view() const { return m_view; }
    int currentPage() const;
    void goToPage(int page);
    void zoomBy(double factor);
    // Writes the shown PDF to a file the user picks.
    bool saveAs();
    // The system's print dialog; the pages drawn as pictures.
    void print();

    QPushButton *btnPrev = nullptr, *btnNext = nullptr, *btnZoomIn = nullptr, *btnZoomOut = nullptr,
                *btnPrint = nullptr, *btnSave = nullptr;
    QLabel* lblPage = nullptr;

private:
    void showPage();
    QByteArray m_bytes;
    QBuffer m_buffer;
    QPdfDocument* m_doc = nullptr;
    QPdfView* m_view = nullptr;
};

class TfrmBaoBiao : public QDialog {
    Q_OBJECT
public:
    TfrmBaoBiao(TReportBinder& binder, const QString& reportDir, QWidget* parent = nullptr,
                ReportEdition edition = {});

    TBaoBiaoLogic& logic() { return m_logic; }
    // Shows the previews modally unless told not to (tests look at them).
    bool modalPreview = true;
    TfrmReportPreview* lastPreview() const { return m_preview; }

    QTreeWidget* cxtrlstML = nullptr;
    QTreeWidget* tl_bblist = nullptr;
    QPushButton* btnYL = nullptr;
    QPushButton* btnDY = nullptr;
    QPushButton* btnClose = nullptr;

    void btnYLClick();
    void btnDYClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void fillTree(QTreeWidget* w, const CheckTree& tree);
    void fromWidget(QTreeWidgetItem* item);
    void syncStates(QTreeWidget* w, const CheckTree& tree);
    void updateButtons();

    TBaoBiaoLogic m_logic;
    TfrmReportPreview* m_preview = nullptr;
    QDialog* m_progress = nullptr;
    QPointer<QWidget> m_disabled;
    bool m_syncing = false;
};

} // namespace docgen::reports
