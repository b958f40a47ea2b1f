#pragma once
// A seal tool's form as the program builds it, offscreen, over a settings
// store of its own with a token registered for all three controls and a
// scripted prompter: seals are placed through the control's logic and the
// buttons pressed. Shared by the tests and the sealtool-run driver.

#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "platform/seal/ComponentRegistry.h"
#include "tools/seal/SealToolFrame.h"

#include <QStringList>
#include <memory>

namespace suite::test {

class SealToolHarness {
public:
    // settingsFile: the store (made when missing); tokenFolder: registered
    // for the three class ids when not empty.
    SealToolHarness(const QString& settingsFile, const QString& tokenFolder);

    // FormCreate, then (unless it asked to end) the first show and the
    // queued after-open step.
    seal::TSealToolForm& start(seal::SealTool tool, const QStringList& args);
    seal::TSealToolForm& form() { return *m_form; }

    // A seal centred on (x, y) points of page; the PIN is queued first.
    bool placeSeal(int page, double x, double y, const QString& pin);
    // "save", "scan", "ok", "err"; false when the button is not there or disabled.
    bool press(const QString& button);

    // The message boxes shown, without the PIN questions.
    QStringList messages() const;

    // Fields, counters, label, mode, what opened, calls, messages, state.
    QString describe() const;

    platform::SettingsStore store;
    platform::ComponentRegistry registry{store};
    platform::ScriptedPrompter prompter;

private:
    std::unique_ptr<seal::TSealToolForm> m_form;
};

seal::SealTool sealToolByName(const QString& name, bool* ok = nullptr);

} // namespace suite::test
