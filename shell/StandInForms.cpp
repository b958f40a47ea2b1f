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
Tfrm_Login_Bjcaht* frm_Login_Bjcaht = nullptr;
TfrmXuanZeZhengShu* frmXuanZeZhengShu = nullptr;
TfrmShowEwmnr* frmShowEwmnr = nullptr;
TfrmPFGL* frmPFGL = nullptr;
TFormPsxdw* FormPsxdw = nullptr;
TfrmPFGL_HtmlMain* frmPFGL_HtmlMain = nullptr;
TfrmXuanZeZhengShu3* frmXuanZeZhengShu3 = nullptr;
TBJCA_LogFrom* BJCA_LogFrom = nullptr;
TFormGCLQD* FormGCLQD = nullptr;

