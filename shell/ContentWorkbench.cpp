/*
 * Holds the one registered maker of the content workbench, which the form table calls at start-up,
 * and passes the workbench's progress numbers on as text to the wait window.
 */
#include "shell/ContentWorkbench.h"

#include "common/forms/frmWait.h"

#include <QCoreApplication>

TContentWorkbench* frmContent = nullptr;

namespace {
ContentWorkbenchMaker& registered()
{
    // A function-local static is built on first use, so registering works even during another
    // file's static initialisation.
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

TContentWorkbench::TContentWorkbench(QWidget* parent)
    : QWidget(parent), m_mergeProgress([](const QString& text) {
          // Checked at each report, as the wait window may not exist then.
          if (!frmWait)
              return;
          frmWait->show();
          frmWait->setMessage(text);
          QCoreApplication::processEvents();
      })
{
    setObjectName(QStringLiteral("frmContent"));
}

void TContentWorkbench::QPL_OnProgress(int Progress)
{
    m_mergeProgress(Progress);
}
