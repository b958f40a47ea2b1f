/*
 * Builds a dialog with a file tree beside a PDF viewer and, when shown in mode 2, reduces it to
 * the viewer with one file loaded. The caller sets FCKBZ and FckPdfFile before showing, since
 * showEvent() passes on to FormShow(), which reads both.
 */
#include "content/Unit_ShowdrdcPdf.h"

#include "bid/FormRegistry.h"
#include "docgen/forms/PDFiumMainFrame.h"

#include <QFileInfo>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>


Tfrm_showdrdcPDf::Tfrm_showdrdcPDf(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_showdrdcPDf"));
    setWindowTitle(QStringLiteral("查看文件"));
    resize(900, 700);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    RzSplitter1 = new QSplitter(this);
    RzSplitter1->setObjectName(QStringLiteral("RzSplitter1"));
    ctv_ckbs = new QTreeWidget(RzSplitter1);
    ctv_ckbs->setObjectName(QStringLiteral("ctv_ckbs"));
    ctv_ckbs->setHeaderHidden(true);
    ckwj_pc = new QTabWidget(RzSplitter1);
    ckwj_pc->setObjectName(QStringLiteral("ckwj_pc"));
    // The single page needs no tab bar, so its tab caption is never seen.
    ckwj_pc->tabBar()->hide();
    // Made without a parent; addTab() below gives it to the tab widget.
    cts_pdf = new QWidget;
    cts_pdf->setObjectName(QStringLiteral("cts_pdf"));
    auto* pageLayout = new QVBoxLayout(cts_pdf);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    RzPanel21 = new QWidget(cts_pdf);
    RzPanel21->setObjectName(QStringLiteral("RzPanel21"));
    auto* panelLayout = new QHBoxLayout(RzPanel21);
    RzLabel26 = new QLabel(QStringLiteral("对应评审要素："), RzPanel21);
    RzLabel26->setObjectName(QStringLiteral("RzLabel26"));
    lab_psys = new QLabel(RzPanel21);
    lab_psys->setObjectName(QStringLiteral("lab_psys"));
    panelLayout->addWidget(RzLabel26);
    panelLayout->addWidget(lab_psys, 1);
    ckwj_pdf = new TPDFiumMainFrame(cts_pdf);
    ckwj_pdf->setObjectName(QStringLiteral("ckwj_pdf"));
    ckwj_pdf->frmInit();
    pageLayout->addWidget(RzPanel21);
    pageLayout->addWidget(ckwj_pdf, 1);
    ckwj_pc->addTab(cts_pdf, QStringLiteral("cts_pdf"));
    layout->addWidget(RzSplitter1);
}

Tfrm_showdrdcPDf::~Tfrm_showdrdcPDf()
{
    // Child widgets are deleted after this body, so the viewer still exists here.
    ckwj_pdf->frmUnInit();
}

QPdfDocument* Tfrm_showdrdcPDf::document() const
{
    return ckwj_pdf->document();
}

void Tfrm_showdrdcPDf::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void Tfrm_showdrdcPDf::FormShow()
{
    // Any other mode, the default 0 included, leaves the widgets and the viewer as they are.
    if (FCKBZ != 2)
        return;
    RzSplitter1->setVisible(true);
    // Handle 1 lies between tree and viewer; disabled, it cannot be dragged to bring the collapsed
    // tree back.
    RzSplitter1->handle(1)->setEnabled(false);
    RzPanel21->hide();
    RzLabel26->hide();
    lab_psys->hide();
    // Width 0 collapses the tree; qMax keeps the viewer's share above 0 while the splitter has no
    // width.
    RzSplitter1->setSizes({0, qMax(1, RzSplitter1->width())});
    // Every show starts from an empty viewer, so a vanished file shows nothing.
    ckwj_pdf->closeDocument();
    if (!QFileInfo(FckPdfFile).isFile())
        return;
    try {
        ckwj_pdf->LoadFile(FckPdfFile);
    } catch (const std::exception&) {
        // A damaged file shows an empty viewer, as a missing one does.
    }
}

void RegisterShowdrdcPdfForm()
{
    // Nothing reads the table's instance: the viewer is made where it is used.
    RegisterForm(QStringLiteral("Tfrm_showdrdcPDf"), []() -> QObject* { return new Tfrm_showdrdcPDf; }, [] {});
}
