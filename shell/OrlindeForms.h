#pragma once
// The program's forms that more than one unit uses. The form table makes
// them, fills one of these and hands it to the main window, which passes on
// what its pages and roads need; nothing reads them from globals. Each
// pointer clears itself when its form goes.

#include <QPointer>

class TfrmMain;
class TMainDM;
class TfrmRMB;
class TfrmAbout;
class TfrmWait;
class TfrmExportMsg;
class TfrmShowPdf;
class TContentWorkbench;
class TfrmXuanZeZhengShu;
class TfrmXuanZeZhengShu3;
class Tfrm_xzmx;
class TfrmVELDownFile;
class TfrmPFGL;
class TfrmPFGL_HtmlMain;
class TfrmShowEwmnr_zzhl;
class TPDFiumMainForm;
namespace boq::forms { class TqdImpSheet; class TFormGCLQD; }
namespace boq::excel { class TvelExcelFrom; }
namespace docgen::reports { class TfrmBaoBiao; }

struct TOrlindeForms {
    QPointer<TfrmMain> frmMain;
    QPointer<TMainDM> MainDM;
    QPointer<TfrmRMB> frmRMB;
    QPointer<TfrmAbout> frmAbout;
    QPointer<TfrmWait> frmWait;
    QPointer<TfrmExportMsg> frmExportMsg;
    QPointer<boq::forms::TqdImpSheet> qdImpSheet;
    QPointer<TfrmShowPdf> frmShowPdf;
    QPointer<TContentWorkbench> frmContent;
    QPointer<TfrmXuanZeZhengShu> frmXuanZeZhengShu;
    QPointer<Tfrm_xzmx> frm_xzmx;
    QPointer<TfrmVELDownFile> frmVELDownFile;
    QPointer<TfrmPFGL> frmPFGL;
    QPointer<TfrmPFGL_HtmlMain> frmPFGL_HtmlMain;
    QPointer<TfrmXuanZeZhengShu3> frmXuanZeZhengShu3;
    QPointer<TfrmShowEwmnr_zzhl> frmShowEwmnr_zzhl;
    QPointer<TPDFiumMainForm> PDFiumMainForm;
    QPointer<boq::forms::TFormGCLQD> FormGCLQD;
    QPointer<docgen::reports::TfrmBaoBiao> frmBaoBiao;
    // The workbench's Excel page.
    QPointer<boq::excel::TvelExcelFrom> excelPage;
};
