// The workbench's merge members: each is its policy run on the assembly
// engine with a run of the workbench's converters.

#include "content/formTbnr.h"
#include "content/ContentTreeSnapshot.h"

#include "docgen/assembly/BidAssembly.h"
#include "platform/Prompter.h"
#include "bid/forms/MergeRoads.h"
#include "bid/OpenBidState.h"

#include <QCoreApplication>

namespace {

using docgen::assembly::AssemblyHost;
using docgen::assembly::MergeMember;

// The main window's side as the engine sees it.
class WorkbenchAssemblyHost : public AssemblyHost {
public:
    WorkbenchAssemblyHost(TfrmContent& form, TContentWorkbenchHost& host) : m_form(form), m_host(host) {}
    docgen::pdf::BidPdfOutputs& outputs() override
    {
        // The engine needs a reference even when the main window has no outputs object; m_spare
        // then takes what is written and is dropped with this host at the end of the run.
        docgen::pdf::BidPdfOutputs* o = m_host.bidPdfOutputs();
        return o ? *o : m_spare;
    }
    bool saveBid() override { return m_host.saveBidUnlocked(); }
    void setLoading(bool value) override { m_host.setLoading(value); }
    void setLocked(bool value) override { m_host.setLocked(value); }
    void statusText(const QString& text) override { m_host.statusText(text); }
    void messageLine(const QString& text) override { m_host.messageLine(text); }
    void bars(int total, int done) override { m_host.statusBars(total, done); }
    void dispInfo(const QString& text) override { m_form.updateDispInfo(2, text); }
    void progressBar(int ALb, int AZhi) override { m_form.updateProgressBar(2, ALb, AZhi); }
    // Handles pending window events in the middle of a merge, so slots of the workbench can run
    // before the merge has returned.
    void pump() override { QCoreApplication::processEvents(); }
    void showProgressPage() override { m_host.showGenerationProgress(); }

private:
    TfrmContent& m_form;
    TContentWorkbenchHost& m_host;
    docgen::pdf::BidPdfOutputs m_spare;
};

// Used by runMember when the main side supplies an empty category list.
const QStringList kDefaultCategories = {QStringLiteral("商务"), QStringLiteral("技术"), QStringLiteral("服务"),
                                        QStringLiteral("报价"), QStringLiteral("其它")};

} // namespace

// Makes the merges reachable in two ways, by action number and by member name. The callbacks
// registered by name receive a lot id, but only MergePdf_absc passes it on; the others drop it.
// The lambdas capture this, so they must not be called after the form is gone.
void TfrmContent::registerMergeMembers()
{
    registerMergeAction(2, [this] { actMergeDoc2Execute(); });
    registerMergeAction(4, [this] { actMergeDoc4Execute(); });
    registerMergeAction(6, [this] { actMergeDoc6Execute(); });
    registerMergeMember(QStringLiteral("actMergeDoc2Execute"), [this](const QString&) { actMergeDoc2Execute(); });
    registerMergeMember(QStringLiteral("actMergeDoc4Execute"), [this](const QString&) { actMergeDoc4Execute(); });
    registerMergeMember(QStringLiteral("actMergeDoc6Execute"), [this](const QString&) { actMergeDoc6Execute(); });
    registerMergeMember(QStringLiteral("actMergeDoc8Execute"), [this](const QString&) { actMergeDoc8Execute(); });
    registerMergeMember(QStringLiteral("MergePdf_absc"), [this](const QString& lot) { MergePdf_absc(lot); });
    registerTreeMergeMembers();
}

void TfrmContent::actMergeDoc2Execute()
{
    runMergeMemberOf(2, {});
}

void TfrmContent::actMergeDoc4Execute()
{
    runMergeMemberOf(4, {});
}

void TfrmContent::actMergeDoc6Execute()
{
    runMergeMemberOf(6, {});
}

void TfrmContent::MergePdf_absc(const QString& ABid)
{
    runMergeMemberOf(0, ABid);
}

// Picks the policy by number: 2, 4 and 6 have their own, and any other value falls to the
// single-lot member. MergePdf_absc relies on that by passing 0 together with its lot id.
void TfrmContent::runMergeMemberOf(int which, const QString& lotId)
{
    const MergeMember& member = which == 2   ? docgen::assembly::commonPartMember()
                                : which == 4 ? docgen::assembly::lotCategoryMember()
                                : which == 6 ? docgen::assembly::perLotMember()
                                             : docgen::assembly::oneLotMember();
    runMember(member, lotId, {});
}

// Gathers the open bid, the main side's settings and a fresh conversion run into one set of inputs
// and lets the engine do the merge. Returns the engine's result, or false after a message when no
// bid, no project or no converter factory is there.
bool TfrmContent::runMember(const MergeMember& member, const QString& lotId, const QString& outputDir)
{
    if (!m_bid || !m_bid->gProject || !startConversion) {
        platform::Prompter::instance().message(QStringLiteral("此功能尚未提供。"), QStringLiteral("提示"),
                                               platform::Prompter::Icon::Information);
        return false;
    }
    std::unique_ptr<IContentConversion> run = startConversion();
    setConversion(run.get());
    // The form only borrows the run. Lent is declared after run and so destroyed before it, which
    // clears the form's pointer while the run still exists, also when the merge throws.
    struct Lent {
        TfrmContent* form;
        ~Lent() { form->setConversion(nullptr); }
    } lent{this};

    // m_noHost stands in when no main window is attached, so the calls below need no null checks.
    TContentWorkbenchHost& mainSide = m_host ? *m_host : m_noHost;
    WorkbenchAssemblyHost host(*this, mainSide);
    docgen::assembly::AssemblyInputs in;
    in.project = m_bid->gProject;
    in.workDir = m_bid->gWorkDir;
    in.pdfOutputDir = m_bid->gPdfOutputDir;
    in.programDir = mainSide.programDir();
    in.blankDocFile = mainSide.blankDocFile();
    in.vbaUsable = mainSide.vbaUsable();
    in.fileCategories = mainSide.fileCategories();
    if (in.fileCategories.isEmpty())
        in.fileCategories = kDefaultCategories;
    in.lotId = lotId;
    in.outputDir = outputDir;
    const xmlbind::IXMLNode project = m_bid->gProject;
    // The tree is not copied here but each time the engine calls this, with the depth argument it
    // chooses. The project node is captured by value, while m_tv1 and trees are read through this,
    // so the form must outlive the merge.
    in.contentTree = [this, project](int fillBelow) {
        return content::snapshotContentTree(m_tv1, trees, project, fillBelow);
    };
    in.bidPdf = mainSide.bidPdfSettings();
    const QString runDir = run->runTemp() ? run->runTemp()->path() : QString();
    // The road stays owned by this function until runMergeMember has returned; in receives only
    // what road() gives out.
    std::unique_ptr<WaitWindowRoad> road = mainSide.mergeRoad(runDir);
    if (road)
        in.road = road->road();
    return docgen::assembly::runMergeMember(member, std::move(in), *run, host);
}
