/*
 * Keeps the registered maker and passes progress, display text and merge requests on to whoever
 * handles them. List-merge progress goes through m_mergeProgress to the wait window, while the
 * generation displays go to workbenchHost(). Merge actions and members have to be registered
 * before they are run; a missing one does nothing.
 */
#include "content/ContentWorkbench.h"

#include "boq/dm_Unit.h"
#include "content/credit/forms/frm_xzmx.h"

#include <QCoreApplication>


namespace {
ContentWorkbenchMaker& registered()
{
    // Built on first use, so registering works even while other units' statics are still being
    // initialised.
    static ContentWorkbenchMaker maker;
    return maker;
}
} // namespace

void RegisterContentWorkbench(ContentWorkbenchMaker maker)
{
    registered() = std::move(maker);
}

const ContentWorkbenchMaker& RegisteredContentWorkbench()
{
    return registered();
}

void TContentWorkbench::setMainDM(TMainDM* dm)
{
    m_mainDM = dm;
}

TMainDM* TContentWorkbench::mainDM() const
{
    return m_mainDM;
}

void TContentWorkbench::setSelectionForm(Tfrm_xzmx* form)
{
    m_selection = form;
}

Tfrm_xzmx* TContentWorkbench::selectionForm() const
{
    return m_selection;
}

TContentWorkbench::TContentWorkbench(QWidget* parent)
    : QWidget(parent), m_mergeProgress([this](const QString& text) {
          // m_wait is a QPointer and turns null when the window is destroyed, so it is tested at
          // each call.
          if (!m_wait)
              return;
          m_wait->show();
          m_wait->setMessage(text);
          // Other pending events are delivered here too, so their handlers may run before this
          // returns.
          QCoreApplication::processEvents();
      })
{
    setObjectName(QStringLiteral("frmContent"));
}

void TContentWorkbench::QPL_OnProgress(int Progress)
{
    m_mergeProgress(Progress);
}

void TContentWorkbench::updateDispInfo(int ABz, const QString& AInfo)
{
    if (ABz != 2)
        return;
    if (TContentWorkbenchHost* host = workbenchHost())
        host->generationInfo(AInfo);
    // The generation keeps the main thread busy; paint the text now.
    QCoreApplication::processEvents();
}

void TContentWorkbench::updateProgressBar(int ABz, int ALb, int AZhi)
{
    if (ABz != 2 || (ALb != 1 && ALb != 2))
        return;
    if (TContentWorkbenchHost* host = workbenchHost())
        host->generationParts(ALb, AZhi);
}

int TContentWorkbench::MergeDocEx(const QString& AFilePath, int ABz)
{
    (void)AFilePath;
    const auto it = m_mergeActions.find(ABz);
    // An action stored under 7 would never run from here, and an empty function counts as none.
    if (ABz >= 1 && ABz <= 6 && it != m_mergeActions.end() && it->second)
        it->second();
    return 0;
}

void TContentWorkbench::registerMergeAction(int ABz, std::function<void()> action)
{
    // A second registration under the same number replaces the first.
    m_mergeActions[ABz] = std::move(action);
}

bool TContentWorkbench::runMergeMember(const QString& name, const QString& argument)
{
    const auto it = m_mergeMembers.find(name);
    if (it == m_mergeMembers.end() || !it->second)
        return false;
    it->second(argument);
    return true;
}

void TContentWorkbench::registerMergeMember(const QString& name, std::function<void(const QString&)> member)
{
    m_mergeMembers[name] = std::move(member);
}
