#include "shell/StandInForms.h"


TfrmChooseExport* frmChooseExport = nullptr;
TfrmExportMsg* frmExportMsg = nullptr;
TConstFiles* ConstFiles = nullptr;
TqdImpSheet* qdImpSheet = nullptr;
TDM* DM = nullptr;
TfrmExcelDRSZ* frmExcelDRSZ = nullptr;
Tfrm_JYJG* frm_JYJG = nullptr;
Tfrm_MLDY* frm_MLDY = nullptr;
Tfrm_JCSQL* frm_JCSQL = nullptr;
TfrmShowMessage* frmShowMessage = nullptr;
TfrmXuanZeZhengShu* frmXuanZeZhengShu = nullptr;
TfrmPFGL* frmPFGL = nullptr;
TFormPsxdw* FormPsxdw = nullptr;
TfrmPFGL_HtmlMain* frmPFGL_HtmlMain = nullptr;
TfrmXuanZeZhengShu3* frmXuanZeZhengShu3 = nullptr;
TFormGCLQD* FormGCLQD = nullptr;

