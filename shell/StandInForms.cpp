#include "shell/StandInForms.h"

#include "shell/frmWait.h"

#include <QCoreApplication>

#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

TMainDM* MainDM = nullptr;
TfrmChooseExport* frmChooseExport = nullptr;
TfrmJyjg* frmJyjg = nullptr;
TfrmExportMsg* frmExportMsg = nullptr;
TConstFiles* ConstFiles = nullptr;
TqdImpSheet* qdImpSheet = nullptr;
TDM* DM = nullptr;
TfrmExcelDRSZ* frmExcelDRSZ = nullptr;
Tfrm_JYJG* frm_JYJG = nullptr;
Tfrm_MLDY* frm_MLDY = nullptr;
TfrmBaoBiao* frmBaoBiao = nullptr;
Tfrm_JCSQL* frm_JCSQL = nullptr;
TfrmShowMessage* frmShowMessage = nullptr;
Tfrm_Login_Bjcaht* frm_Login_Bjcaht = nullptr;
TfrmXuanZeZhengShu* frmXuanZeZhengShu = nullptr;
TfrmShowEwmnr* frmShowEwmnr = nullptr;
Tfrm_showdrdcPDf* frm_showdrdcPDf = nullptr;
TfrmPFGL* frmPFGL = nullptr;
TFormPsxdw* FormPsxdw = nullptr;
TfrmPFGL_HtmlMain* frmPFGL_HtmlMain = nullptr;
TfrmXuanZeZhengShu3* frmXuanZeZhengShu3 = nullptr;
TBJCA_LogFrom* BJCA_LogFrom = nullptr;
TfrmShowEwmnr_zzhl* frmShowEwmnr_zzhl = nullptr;
TFormGCLQD* FormGCLQD = nullptr;
TfrmContent* frmContent = nullptr;

TFormGCLQD::TFormGCLQD(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormGCLQD"));
}

TfrmContent::TfrmContent(QWidget* parent)
    : QWidget(parent), m_mergeProgress([](const QString& text) {
          if (!frmWait)
              return;
          frmWait->show();
          frmWait->setMessage(text);
          QCoreApplication::processEvents();
      })
{
    setObjectName(QStringLiteral("frmContent"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(this);
    auto* trees = new QWidget(split);
    auto* treeLayout = new QVBoxLayout(trees);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    tv1 = new QTreeWidget(trees);
    tv1->setObjectName(QStringLiteral("tv1"));
    tv1->setHeaderHidden(true);
    tv2 = new QTreeWidget(trees);
    tv2->setObjectName(QStringLiteral("tv2"));
    tv2->setHeaderHidden(true);
    tv2->hide();
    treeLayout->addWidget(tv1);
    treeLayout->addWidget(tv2);
    pcContent = new QTabWidget(split);
    pcContent->setObjectName(QStringLiteral("pcContent"));
    pcContent->tabBar()->hide();
    tsWaiting = new QWidget;
    tsWaiting->setObjectName(QStringLiteral("tsWaiting"));
    pcContent->addTab(tsWaiting, QStringLiteral("tsWaiting"));
    tp_xls_qd = new QWidget;
    tp_xls_qd->setObjectName(QStringLiteral("tp_xls_qd"));
    auto* qdLayout = new QVBoxLayout(tp_xls_qd);
    qdLayout->setContentsMargins(0, 0, 0, 0);
    pcContent->addTab(tp_xls_qd, QStringLiteral("tp_xls_qd"));
    split->setStretchFactor(1, 1);
    split->setSizes({260, 800});
    layout->addWidget(split);
}

void TfrmContent::QPL_OnProgress(int Progress)
{
    m_mergeProgress(Progress);
}
