#pragma once
// Forms and data modules of the start-up table that later parts of the
// program build. Each is a small class under its own name so start-up
// creates the full table in its order; the real form replaces its line here.

#include "boq/forms/FormGCLQD.h"
#include "boq/forms/ImpSheet.h"
#include "common/forms/UnitJYJG.h"
#include "common/forms/frmShowMessage.h"
#include "export/forms/frmExportMsg.h"
#include "export/forms/frmXuanZeZhengShu.h"
#include "export/forms/frmXuanZeZhengShu3.h"

#include <QDialog>
#include <QObject>


#define ORLINDE_STAND_IN_FORM(Class, Instance)                     \
    class Class : public QDialog {                                 \
    public:                                                        \
        explicit Class(QWidget* parent = nullptr) : QDialog(parent) \
        {                                                          \
            setObjectName(QStringLiteral(#Instance));              \
        }                                                          \
    };

#define ORLINDE_STAND_IN_MODULE(Class, Instance)                   \
    class Class : public QObject {                                 \
    public:                                                        \
        explicit Class(QObject* parent = nullptr) : QObject(parent) \
        {                                                          \
            setObjectName(QStringLiteral(#Instance));              \
        }                                                          \
    };

ORLINDE_STAND_IN_FORM(TfrmChooseExport, frmChooseExport)
ORLINDE_STAND_IN_MODULE(TConstFiles, ConstFiles)
// The import dialog of the bill workbook form.
using boq::forms::TqdImpSheet;
// Stand-ins whose names real classes of the tree also carry (the bill and
// workbench data modules, the Excel import, the mapping and check dialogs)
// live in their own namespace, so one program never holds two classes of one name.
namespace standin {
ORLINDE_STAND_IN_MODULE(TDM, DM)
ORLINDE_STAND_IN_FORM(TfrmExcelDRSZ, frmExcelDRSZ)
} // namespace standin
namespace standin {
ORLINDE_STAND_IN_FORM(Tfrm_MLDY, frm_MLDY)
ORLINDE_STAND_IN_FORM(Tfrm_JCSQL, frm_JCSQL)
} // namespace standin
// The scoring-item page association: shell/UnitPFGL.h.
ORLINDE_STAND_IN_FORM(TFormPsxdw, FormPsxdw)
// The scoring self-check table: shell/UnitPFGL_HtmlMain.h.

// The bill-of-quantities workbook; the main window puts it into the content
// workbench's tab tp_xls_qd.
using boq::forms::TFormGCLQD;

// The bid-content workbench is made through shell/ContentWorkbench.h; the
// main data module is boq/dm_Unit.h.
