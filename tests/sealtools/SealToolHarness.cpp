/*
 * Runs a seal tool's form without a user at the keyboard. start() builds and shows the form over
 * the shared registry, prompter and store, and press() and describe() then work on that form, so
 * they need a start() before them. placeSeal() is a blocking call: when the control opens a key
 * window, the 20 ms timer fires inside that window's event loop and answerKeyList() clicks it
 * away. The two meet through chooseKey and m_pin, which have to be set before the seal is placed.
 */
#include "tests/sealtools/SealToolHarness.h"

#include "export/forms/CaForms.h"
#include "tools/seal/SealControl.h"
#include "tools/seal/SealFacades.h"
#include "tools/seal/SealKeys.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPointF>
#include <QPushButton>

namespace suite::test {

SealToolHarness::SealToolHarness(const QString& settingsFile, const QString& tokenFolder)
    : store(settingsFile), tenderSupplier(seal::tenderSupplierFromEnvironment()),
      m_keyLogin(std::make_unique<TBJCA_LogFrom>())
{
    installCertForms();
    // Polling is needed because the code after placeSealAt() cannot run until the key window is
    // closed.
    QObject::connect(&m_keyListWatch, &QTimer::timeout, [this] { answerKeyList(); });
    m_keyListWatch.start(20);
    if (tokenFolder.isEmpty())
        return;
    for (const char* id : {platform::classid::HWThrPostil, platform::classid::SZPdfReader,
                           platform::classid::TZPDFViewer})
        registry.registerComponent(QString::fromLatin1(id), platform::ComponentKind::SealControl, tokenFolder);
}

SealToolHarness::~SealToolHarness()
{
    // The form goes first by hand; left to member order it would outlive the timer and m_keyLogin,
    // which are declared after it.
    m_form.reset();
    platform::wipeSecret(m_pin);
}

seal::TSealToolForm& SealToolHarness::start(seal::SealTool tool, const QStringList& args)
{
    // Without this reset the new form would be built while the old one still lives on the same
    // store and prompter. A reference from an earlier start() is dead from here on.
    m_form.reset();
    m_form = std::make_unique<seal::TSealToolForm>(
        tool, seal::SealToolContext{registry, prompter, store, tenderSupplier}, args);
    // A form that asked to end is returned unshown. Otherwise the event pass runs the queued
    // after-open step, so the caller sees its calls and flags at once.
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
    // The PIN goes two ways: the prompter answers a PIN question, m_pin is typed into the login
    // window.
    prompter.queueSecret(pin);
    m_pin = pin;
    const bool placed = m_form->control()->placeSealAt(page, QPointF(x, y));
    platform::wipeSecret(m_pin);
    return placed;
}

void SealToolHarness::answerKeyList()
{
    // No window gives null, both casts below then give null and the tick does nothing.
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && (qobject_cast<TfrmChooseCert*>(w) || qobject_cast<TBJCA_LogFrom*>(w)))
                modal = w;
    if (auto* list = qobject_cast<TfrmChooseCert*>(modal); list && list->isVisible()) {
        QStringList entries;
        for (int i = 0; i < list->lst_certs->topLevelItemCount(); ++i)
            entries << list->lst_certs->topLevelItem(i)->text(0);
        keyListsShown << QStringLiteral("证书选择: ") + entries.join(QStringLiteral(" | "));
        // topLevelItem() returns null for an index outside the list, so -1 and a too large
        // chooseKey both end at the cancel button.
        if (QTreeWidgetItem* item = list->lst_certs->topLevelItem(chooseKey)) {
            QTest::mouseClick(list->lst_certs->viewport(), Qt::LeftButton, {},
                              list->lst_certs->visualItemRect(item).center());
            QTest::mouseClick(list->btn_ok, Qt::LeftButton);
        } else {
            QTest::mouseClick(list->btn_cancel, Qt::LeftButton);
        }
    } else if (auto* login = qobject_cast<TBJCA_LogFrom*>(modal); login && login->isVisible()) {
        QStringList entries;
        for (int i = 0; i < login->userCert->count(); ++i)
            entries << login->userCert->itemText(i);
        keyListsShown << QStringLiteral("证书登录: ") + entries.join(QStringLiteral(" | "));
        // The combo box has no item to test for null, so the range is checked by hand.
        if (chooseKey >= 0 && chooseKey < login->userCert->count()) {
            login->userCert->setCurrentIndex(chooseKey);
            QTest::keyClicks(login->certPassword, m_pin);
            QTest::mouseClick(login->btn_ok, Qt::LeftButton);
        } else {
            QTest::mouseClick(login->btn_cancel, Qt::LeftButton);
        }
    }
}

bool SealToolHarness::press(const QString& button)
{
    QPushButton* b = button == QLatin1String("save")   ? m_form->btn_dc
                     : button == QLatin1String("scan") ? m_form->btn_sm
                     : button == QLatin1String("ok")   ? m_form->btn_OK
                     : button == QLatin1String("err")  ? m_form->btn_Err
                                                       : nullptr;
    // A form lacks the buttons its tool has no use for, and their pointers are null. click() on a
    // disabled button would do nothing silently, hence the false.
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
    // Blank fields keep their bars: a lone input path gives the path and seven bars.
    lines << QStringLiteral("fields: ") + QStringList{a.FInfile, a.FOutfile, a.FMd5File, a.FQZCKBZ, a.FBXQZ, a.FEwmbz,
                                                      a.FQTXX, a.FQZQYDMSZ}.join(QLatin1Char('|'));
    lines << QStringLiteral("counters: %1 %2").arg(a.FZWJGS).arg(a.FDQWJGS);
    // isVisibleTo() ignores whether the form itself is on screen, so a closed form still reports
    // its label correctly; it takes a non-const pointer, hence the cast.
    lines << QStringLiteral("label: ") + f.lab_wjgs->text()
                 + (f.lab_wjgs->isVisibleTo(const_cast<seal::TSealToolForm*>(&f)) ? QString() : QStringLiteral(" (hidden)"));
    // The first match wins: confirm mode is reported even when paths are blank.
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
    for (const QString& shown : keyListsShown)
        lines << QStringLiteral("key list: ") + shown;
    for (const QString& text : messages())
        lines << QStringLiteral("message: ") + text;
    lines << QStringLiteral("closed: ") + (f.isClosed() ? QStringLiteral("yes") : QStringLiteral("no"));
    // The last line ends in a newline too, so a test can match a whole line: "counters: 0 2" plus
    // newline does not match "counters: 0 20".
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
    // An unknown name still returns Gossamy; ok is the one sign that it was not recognised.
    if (ok)
        *ok = name == QLatin1String("gossamy");
    return seal::SealTool::Gossamy;
}

} // namespace suite::test
