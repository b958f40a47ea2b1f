#include "tests/sealtools/SealToolHarness.h"

#include "tools/seal/SealControl.h"
#include "tools/seal/SealFacades.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPointF>
#include <QPushButton>

namespace suite::test {

SealToolHarness::SealToolHarness(const QString& settingsFile, const QString& tokenFolder) : store(settingsFile)
{
    if (tokenFolder.isEmpty())
        return;
    for (const char* id : {platform::classid::HWThrPostil, platform::classid::SZPdfReader,
                           platform::classid::TZPDFViewer})
        registry.registerComponent(QString::fromLatin1(id), platform::ComponentKind::SealControl, tokenFolder);
}

seal::TSealToolForm& SealToolHarness::start(seal::SealTool tool, const QStringList& args)
{
    m_form.reset();
    m_form = std::make_unique<seal::TSealToolForm>(tool, seal::SealToolContext{registry, prompter, store}, args);
    if (!m_form->endRequested()) {
        m_form->show();
        QCoreApplication::processEvents();
    }
    return *m_form;
}

bool SealToolHarness::placeSeal(int page, double x, double y, const QString& pin)
{
    if (!m_form || !m_form->control())
        return false;
    prompter.queueSecret(pin);
    return m_form->control()->placeSealAt(page, QPointF(x, y));
}

bool SealToolHarness::press(const QString& button)
{
    QPushButton* b = button == QLatin1String("save")   ? m_form->btn_dc
                     : button == QLatin1String("scan") ? m_form->btn_sm
                     : button == QLatin1String("ok")   ? m_form->btn_OK
                     : button == QLatin1String("err")  ? m_form->btn_Err
                                                       : nullptr;
    if (!b || !b->isEnabled())
        return false;
    b->click();
    QCoreApplication::processEvents();
    return true;
}

QStringList SealToolHarness::messages() const
{
    QStringList out;
    for (const auto& shown : prompter.shown())
        if (shown.kind == QLatin1String("message"))
            out << shown.text;
    return out;
}

QString SealToolHarness::describe() const
{
    const seal::TSealToolForm& f = *m_form;
    const seal::SealToolArgs& a = f.fields();
    QStringList lines;
    lines << QStringLiteral("fields: ") + QStringList{a.FInfile, a.FOutfile, a.FMd5File, a.FQZCKBZ, a.FBXQZ, a.FEwmbz,
                                                      a.FQTXX, a.FQZQYDMSZ}.join(QLatin1Char('|'));
    lines << QStringLiteral("counters: %1 %2").arg(a.FZWJGS).arg(a.FDQWJGS);
    lines << QStringLiteral("label: ") + f.lab_wjgs->text()
                 + (f.lab_wjgs->isVisibleTo(const_cast<seal::TSealToolForm*>(&f)) ? QString() : QStringLiteral(" (hidden)"));
    const QString mode = !f.FisCreated()      ? QStringLiteral("not created")
                         : f.confirmMode()    ? QStringLiteral("confirm")
                         : a.FInfile.isEmpty() ? QStringLiteral("empty")
                         : a.FOutfile.isEmpty() ? QStringLiteral("view only")
                                                : QStringLiteral("seal");
    lines << QStringLiteral("mode: ") + mode;
    lines << QStringLiteral("opened: ") + (f.FisOpened() ? a.FInfile : QStringLiteral("nothing"));
    lines << QStringLiteral("after-open: ") + (f.afterOpenDone() ? QStringLiteral("done") : QStringLiteral("no"));
    if (f.facade())
        for (const QString& call : f.facade()->calls())
            lines << QStringLiteral("call: ") + call;
    for (const QString& text : messages())
        lines << QStringLiteral("message: ") + text;
    lines << QStringLiteral("closed: ") + (f.isClosed() ? QStringLiteral("yes") : QStringLiteral("no"));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

seal::SealTool sealToolByName(const QString& name, bool* ok)
{
    if (ok)
        *ok = true;
    if (name == QLatin1String("sennick"))
        return seal::SealTool::Sennick;
    if (name == QLatin1String("tavrel"))
        return seal::SealTool::Tavrel;
    if (ok)
        *ok = name == QLatin1String("gossamy");
    return seal::SealTool::Gossamy;
}

} // namespace suite::test
