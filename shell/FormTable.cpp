#include "shell/FormTable.h"

#include "boq/forms/FormGCLQD.h"
#include "boq/forms/ImpSheet.h"
#include "common/forms/UnitJYJG.h"
#include "common/forms/frmShowMessage.h"
#include "export/forms/frmExportMsg.h"
#include "export/forms/frmXuanZeZhengShu.h"
#include "export/forms/frmXuanZeZhengShu3.h"
#include "boq/dm_Unit.h"
#include "boq/excel/VelExcelFrom.h"
#include "boq/forms/BidSectionFrames.h"
#include "boq/forms/BillReportWindow.h"
#include "content/credit/forms/frm_xzmx.h"
#include "docgen/forms/PDFiumMain.h"
#include "docgen/forms/UnitShowPdf.h"
#include "export/forms/CaForms.h"
#include "export/forms/UnitShowEwmnr.h"
#include "export/forms/UnitShowEwmnr_zzhl.h"
#include "content/ContentWorkbench.h"
#include "shell/UnitPFGL.h"
#include "shell/UnitPFGL_HtmlMain.h"
#include "shell/formMain.h"
#include "shell/frmAbout.h"
#include "bid/forms/frmJyjg.h"
#include "shell/frmVELDownFile.h"
#include "common/forms/frmWait.h"
#include "bid/forms/frm_tsmsg.h"

#include "bid/forms/frmRMB.h"
#include "bid/forms/hostLinker.h"

#include <functional>
#include <memory>

namespace {

struct Maker {
    const char* className;
    std::function<QObject*()> make;
    std::function<void()> clear;
};

template <typename T>
Maker maker(const char* className, QPointer<T>& slot)
{
    return {className, [&slot]() -> QObject* {
                T* form = new T(nullptr);
                slot = form;
                return form;
            },
            [&slot] { slot = nullptr; }};
}

// A place in the order that no form of this program fills: the table keeps
// its order and names without an object nothing would reach.
Maker vacant(const char* className)
{
    return {className, []() -> QObject* { return nullptr; }, [] {}};
}

// A place in the order that a library the program registers fills.
Maker registered(const char* className)
{
    for (const RegisteredFormMaker& m : RegisteredForms())
        if (qstrcmp(m.className, className) == 0)
            return {m.className, m.make, m.clear};
    return vacant(className);
}

// A form no other unit reads: the table alone holds it.
template <typename T>
Maker standIn(const char* className)
{
    return {className, []() -> QObject* { return new T(nullptr); }, [] {}};
}

// A form handed to one made earlier in the order (or to the main window).
template <typename T, typename Hand>
Maker handedOver(const char* className, Hand hand)
{
    return {className,
            [hand] {
                auto* form = new T(nullptr);
                hand(form);
                return static_cast<QObject*>(form);
            },
            [] {}};
}

Maker checkResultView()
{
    return {"Tfrm_JYJG",
            [] {
                auto* view = new Tfrm_JYJG(bidComposerJyjgEdition(), nullptr);
                view->setObjectName(QStringLiteral("frm_JYJG"));
                return static_cast<QObject*>(view);
            },
            [] {}};
}

Maker reportWindow(TOrlindeForms& f)
{
    return {"TfrmBaoBiao",
            [&f]() -> QObject* {
                auto* window = new TfrmBaoBiao(BillReportBinder(), BillReportDir());
                f.frmBaoBiao = window;
                return window;
            },
            [&f] { f.frmBaoBiao = nullptr; }};
}

// The content workbench a library registers, given the wait window, the data
// module and the report window, which are made earlier in the order.
Maker contentWorkbench(TOrlindeForms& f)
{
    return {"TfrmContent",
            [&f]() -> QObject* {
                const ContentWorkbenchMaker& make = RegisteredContentWorkbench();
                TContentWorkbench* workbench = make ? make() : nullptr;
                f.frmContent = workbench;
                if (workbench) {
                    workbench->setWaitWindow(f.frmWait);
                    workbench->setMainDM(f.MainDM);
                    workbench->setReportWindow(f.frmBaoBiao);
                    f.excelPage = workbench->excelPage();
                }
                return workbench;
            },
            [&f] {
                f.frmContent = nullptr;
                f.excelPage = nullptr;
            }};
}

// A certificate chooser over the main window's export state.
template <typename T>
Maker certificateChooser(const char* className, TOrlindeForms& f, QPointer<T>& slot)
{
    return {className,
            [&f, &slot] {
                auto* dialog = new T(nullptr, f.frmMain ? &f.frmMain->exportState() : nullptr);
                slot = dialog;
                return static_cast<QObject*>(dialog);
            },
            [&slot] { slot = nullptr; }};
}

// The credit library's selection: pictures through the program's download
// window; the workbench, made earlier in the order, gets it here.
Maker creditSelection(TOrlindeForms& f)
{
    return {"Tfrm_xzmx",
            [&f] {
                auto* selection = new Tfrm_xzmx(nullptr);
                f.frm_xzmx = selection;
                selection->downloadPicture = [&f](const credit::CxkPictureFetch& fetch, int& status) {
                    return f.frmVELDownFile
                           && DownloadThroughWindow(*f.frmVELDownFile, fetch.total, fetch.index, fetch.file,
                                                    fetch.url, status);
                };
                if (f.frmContent)
                    f.frmContent->setSelectionForm(selection);
                return static_cast<QObject*>(selection);
            },
            [&f] { f.frm_xzmx = nullptr; }};
}

// The forms in the order they are made (and, backwards, destroyed).
std::vector<Maker> makers(TOrlindeForms& f)
{
    return {
        maker("TfrmMain", f.frmMain),
        maker("TMainDM", f.MainDM),
        vacant("TfrmChooseExport"),
        handedOver<TfrmJyjg>("TfrmJyjg",
                             [&f](TfrmJyjg* window) {
                                 if (f.frmMain)
                                     f.frmMain->setCheckResultWindow(window);
                             }),
        maker("TfrmRMB", f.frmRMB),
        maker("TfrmAbout", f.frmAbout),
        maker("TfrmWait", f.frmWait),
        maker("TfrmExportMsg", f.frmExportMsg),
        standIn<TfrmMsg>("TfrmMsg"),
        vacant("TConstFiles"),
        standIn<TUrlMsgForm>("TUrlMsgForm"),
        maker("TqdImpSheet", f.qdImpSheet),
        vacant("TDM"),
        vacant("TfrmExcelDRSZ"),
        checkResultView(),
        vacant("Tfrm_MLDY"),
        reportWindow(f),
        vacant("Tfrm_JCSQL"),
        standIn<TfrmShowMessage>("TfrmShowMessage"),
        maker("TfrmShowPdf", f.frmShowPdf),
        contentWorkbench(f),
        // Made after the workbench, which gets it here.
        handedOver<Tfrm_tsmsg>("Tfrm_tsmsg",
                               [&f](Tfrm_tsmsg* form) {
                                   if (f.frmMain)
                                       f.frmMain->setMessageForm(form);
                               }),
        standIn<Tfrm_Login_Bjcaht>("Tfrm_Login_Bjcaht"),
        certificateChooser("TfrmXuanZeZhengShu", f, f.frmXuanZeZhengShu),
        standIn<TfrmShowEwmnr>("TfrmShowEwmnr"),
        registered("Tfrm_showdrdcPDf"),
        creditSelection(f),
        standIn<Tcxk_xzsflx_frm>("Tcxk_xzsflx_frm"),
        maker("TfrmVELDownFile", f.frmVELDownFile),
        handedOver<TfrmVELGridYuLan>("TfrmVELGridYuLan",
                                     [&f](TfrmVELGridYuLan* preview) {
                                         if (f.frm_xzmx)
                                             f.frm_xzmx->setPreviewWindow(preview);
                                     }),
        maker("TfrmPFGL", f.frmPFGL),
        vacant("TFormPsxdw"),
        maker("TfrmPFGL_HtmlMain", f.frmPFGL_HtmlMain),
        certificateChooser("TfrmXuanZeZhengShu3", f, f.frmXuanZeZhengShu3),
        standIn<TBJCA_LogFrom>("TBJCA_LogFrom"),
        maker("TfrmShowEwmnr_zzhl", f.frmShowEwmnr_zzhl),
        maker("TPDFiumMainForm", f.PDFiumMainForm),
        maker("TFormGCLQD", f.FormGCLQD),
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
    TOrlindeForms none;
    for (const Maker& m : makers(none))
        names << QString::fromLatin1(m.className);
    return names;
}

void TFormTable::createAll()
{
    for (const Maker& m : makers(m_forms)) {
        QObject* object = m.make();
        m_entries.push_back({QString::fromLatin1(m.className), object, m.clear, object != nullptr});
    }
    if (m_forms.frmMain)
        m_forms.frmMain->setForms(m_forms);
    // The certificate adapters and their chooser serve every key test and
    // encryption from the first export of the run on.
    installCertForms();
    // The page's amount-in-words link shows the program's window.
    ThostLinker::setRmbWindow(m_forms.frmRMB);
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
        if (e.made)
            names << e.className;
    return names;
}

QStringList TFormTable::emptyClassNames() const
{
    QStringList names;
    for (const Entry& e : m_entries)
        if (!e.made)
            names << e.className;
    return names;
}
