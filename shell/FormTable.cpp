#include "shell/FormTable.h"

#include "boq/dm_Unit.h"
#include "content/credit/forms/frm_xzmx.h"
#include "docgen/forms/PDFiumMain.h"
#include "docgen/forms/UnitShowPdf.h"
#include "export/forms/UnitShowEwmnr_zzhl.h"
#include "content/ContentWorkbench.h"
#include "shell/StandInForms.h"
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

std::vector<Maker> makers()
{
    return {
        maker("TfrmMain", frmMain),
        maker("TMainDM", MainDM),
        maker("TfrmChooseExport", frmChooseExport),
        maker("TfrmJyjg", frmJyjg),
        maker("TfrmRMB", frmRMB),
        maker("TfrmAbout", frmAbout),
        maker("TfrmWait", frmWait),
        maker("TfrmExportMsg", frmExportMsg),
        maker("TfrmMsg", frmMsg),
        maker("TConstFiles", ConstFiles),
        maker("TUrlMsgForm", UrlMsgForm),
        maker("TqdImpSheet", qdImpSheet),
        maker("TDM", DM),
        maker("TfrmExcelDRSZ", frmExcelDRSZ),
        maker("Tfrm_JYJG", frm_JYJG),
        maker("Tfrm_MLDY", frm_MLDY),
        maker("TfrmBaoBiao", frmBaoBiao),
        maker("Tfrm_JCSQL", frm_JCSQL),
        maker("TfrmShowMessage", frmShowMessage),
        maker("TfrmShowPdf", frmShowPdf),
        {"TfrmContent",
         []() -> QObject* {
             const ContentWorkbenchMaker& make = RegisteredContentWorkbench();
             frmContent = make ? make() : nullptr;
             return frmContent;
         },
         [] { frmContent = nullptr; }},
        maker("Tfrm_tsmsg", frm_tsmsg),
        maker("Tfrm_Login_Bjcaht", frm_Login_Bjcaht),
        maker("TfrmXuanZeZhengShu", frmXuanZeZhengShu),
        maker("TfrmShowEwmnr", frmShowEwmnr),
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
        maker("Tcxk_xzsflx_frm", cxk_xzsflx_frm),
        maker("TfrmVELDownFile", frmVELDownFile),
        maker("TfrmVELGridYuLan", frmVELGridYuLan),
        maker("TfrmPFGL", frmPFGL),
        maker("TFormPsxdw", FormPsxdw),
        maker("TfrmPFGL_HtmlMain", frmPFGL_HtmlMain),
        maker("TfrmXuanZeZhengShu3", frmXuanZeZhengShu3),
        maker("TBJCA_LogFrom", BJCA_LogFrom),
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
