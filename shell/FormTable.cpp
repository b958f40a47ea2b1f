#include "shell/FormTable.h"

#include "boq/dm_Unit.h"
#include "boq/forms/BidSectionFrames.h"
#include "boq/forms/BillReportWindow.h"
#include "content/credit/forms/frm_xzmx.h"
#include "docgen/forms/PDFiumMain.h"
#include "docgen/forms/UnitShowPdf.h"
#include "export/forms/CaForms.h"
#include "export/forms/UnitShowEwmnr.h"
#include "export/forms/UnitShowEwmnr_zzhl.h"
#include "content/ContentWorkbench.h"
#include "shell/StandInForms.h"
#include "shell/UnitPFGL.h"
#include "shell/UnitPFGL_HtmlMain.h"
#include "shell/formMain.h"
#include "shell/frmAbout.h"
#include "bid/forms/frmJyjg.h"
#include "shell/frmVELDownFile.h"
#include "common/forms/frmWait.h"
#include "bid/forms/frm_tsmsg.h"

#include "bid/forms/frmRMB.h"

#include <functional>
#include <memory>

namespace {

struct Maker {
    const char* className;
    std::function<QObject*()> make;
    std::function<void()> clear;
};

template <typename T>
Maker maker(const char* className, T*& global)
{
    return {className, [&global]() -> QObject* {
                global = new T(nullptr);
                return global;
            },
            [&global] { global = nullptr; }};
}

// A place in the order that a library the program registers fills.
Maker registered(const char* className)
{
    for (const RegisteredFormMaker& m : RegisteredForms())
        if (qstrcmp(m.className, className) == 0)
            return {m.className, m.make, m.clear};
    return {className, []() -> QObject* { return nullptr; }, [] {}};
}

// A form no other unit reads: the table alone holds it.
template <typename T>
Maker standIn(const char* className)
{
    return {className, []() -> QObject* { return new T(nullptr); }, [] {}};
}

std::vector<Maker> makers()
{
    return {
        maker("TfrmMain", frmMain),
        maker("TMainDM", MainDM),
        standIn<TfrmChooseExport>("TfrmChooseExport"),
        {"TfrmJyjg",
         [] {
             auto* window = new TfrmJyjg(nullptr);
             if (frmMain)
                 frmMain->setCheckResultWindow(window);
             return static_cast<QObject*>(window);
         },
         [] {}},
        maker("TfrmRMB", frmRMB),
        maker("TfrmAbout", frmAbout),
        maker("TfrmWait", frmWait),
        maker("TfrmExportMsg", frmExportMsg),
        standIn<TfrmMsg>("TfrmMsg"),
        standIn<TConstFiles>("TConstFiles"),
        standIn<TUrlMsgForm>("TUrlMsgForm"),
        maker("TqdImpSheet", qdImpSheet),
        standIn<standin::TDM>("TDM"),
        standIn<standin::TfrmExcelDRSZ>("TfrmExcelDRSZ"),
        {"Tfrm_JYJG",
         [] {
             frm_JYJG = new Tfrm_JYJG(bidComposerJyjgEdition(), nullptr);
             frm_JYJG->setObjectName(QStringLiteral("frm_JYJG"));
             return static_cast<QObject*>(frm_JYJG);
         },
         [] { frm_JYJG = nullptr; }},
        standIn<standin::Tfrm_MLDY>("Tfrm_MLDY"),
        {"TfrmBaoBiao",
         []() -> QObject* { return frmBaoBiao = new TfrmBaoBiao(BillReportBinder(), BillReportDir()); },
         [] { frmBaoBiao = nullptr; }},
        standIn<standin::Tfrm_JCSQL>("Tfrm_JCSQL"),
        maker("TfrmShowMessage", frmShowMessage),
        maker("TfrmShowPdf", frmShowPdf),
        {"TfrmContent",
         []() -> QObject* {
             const ContentWorkbenchMaker& make = RegisteredContentWorkbench();
             frmContent = make ? make() : nullptr;
             // The wait window is made earlier in the order.
             if (frmContent) {
                 frmContent->setWaitWindow(frmWait);
             }
             return frmContent;
         },
         [] { frmContent = nullptr; }},
        // Made after the workbench, which gets it here.
        {"Tfrm_tsmsg",
         [] {
             auto* form = new Tfrm_tsmsg(nullptr);
             if (frmMain)
                 frmMain->setMessageForm(form);
             return static_cast<QObject*>(form);
         },
         [] {}},
        standIn<Tfrm_Login_Bjcaht>("Tfrm_Login_Bjcaht"),
        {"TfrmXuanZeZhengShu",
         [] {
             frmXuanZeZhengShu = new TfrmXuanZeZhengShu(nullptr, frmMain ? &frmMain->exportState() : nullptr);
             return static_cast<QObject*>(frmXuanZeZhengShu);
         },
         [] { frmXuanZeZhengShu = nullptr; }},
        standIn<TfrmShowEwmnr>("TfrmShowEwmnr"),
        registered("Tfrm_showdrdcPDf"),
        {"Tfrm_xzmx",
         [] {
             frm_xzmx = new Tfrm_xzmx(nullptr);
             // Pictures come through the program's download window.
             frm_xzmx->downloadPicture = [](const credit::CxkPictureFetch& f, int& status) {
                 return frmVELDownFile
                        && DownloadThroughWindow(*frmVELDownFile, f.total, f.index, f.file, f.url, status);
             };
             return static_cast<QObject*>(frm_xzmx);
         },
         [] { frm_xzmx = nullptr; }},
        standIn<Tcxk_xzsflx_frm>("Tcxk_xzsflx_frm"),
        maker("TfrmVELDownFile", frmVELDownFile),
        {"TfrmVELGridYuLan",
         [] {
             auto* preview = new TfrmVELGridYuLan(nullptr);
             if (frm_xzmx)
                 frm_xzmx->setPreviewWindow(preview);
             return static_cast<QObject*>(preview);
         },
         [] {}},
        maker("TfrmPFGL", frmPFGL),
        standIn<TFormPsxdw>("TFormPsxdw"),
        maker("TfrmPFGL_HtmlMain", frmPFGL_HtmlMain),
        {"TfrmXuanZeZhengShu3",
         [] {
             frmXuanZeZhengShu3 = new TfrmXuanZeZhengShu3(nullptr, frmMain ? &frmMain->exportState() : nullptr);
             return static_cast<QObject*>(frmXuanZeZhengShu3);
         },
         [] { frmXuanZeZhengShu3 = nullptr; }},
        standIn<TBJCA_LogFrom>("TBJCA_LogFrom"),
        maker("TfrmShowEwmnr_zzhl", frmShowEwmnr_zzhl),
        maker("TPDFiumMainForm", PDFiumMainForm),
        maker("TFormGCLQD", FormGCLQD),
    };
}

} // namespace

TFormTable::~TFormTable()
{
    destroyAll();
}

QStringList TFormTable::classNames()
{
    QStringList names;
    for (const Maker& m : makers())
        names << QString::fromLatin1(m.className);
    return names;
}

void TFormTable::createAll()
{
    for (const Maker& m : makers()) {
        QObject* object = m.make();
        m_entries.push_back({QString::fromLatin1(m.className), object, m.clear});
    }
}

void TFormTable::destroyAll()
{
    while (!m_entries.empty()) {
        Entry e = m_entries.back();
        m_entries.pop_back();
        delete e.object.data();   // QPointer: nothing when a parent took it already
        if (e.clear)
            e.clear();
    }
}

QStringList TFormTable::createdClassNames() const
{
    QStringList names;
    for (const Entry& e : m_entries)
        names << e.className;
    return names;
}
