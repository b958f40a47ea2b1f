#pragma once
// A seal tool's form as the program builds it, offscreen, over a settings
// store of its own with a token registered for all three controls (or the
// keys the store holds already) and a scripted prompter, with the key
// windows the program shows: seals are placed through the control's logic,
// the key chosen in the real chooser where several are registered, and the
// buttons pressed. Shared by the tests and the sealtool-run driver.

#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "platform/seal/ComponentRegistry.h"
#include "tools/seal/SealToolFrame.h"

#include <QStringList>
#include <QTimer>
#include <memory>

class TBJCA_LogFrom;

namespace suite::test {

class SealToolHarness {
public:
    // settingsFile: the store (made when missing); tokenFolder: registered
    // for the three class ids when not empty.
    SealToolHarness(const QString& settingsFile, const QString& tokenFolder);
    ~SealToolHarness();

    // FormCreate, then (unless it asked to end) the first show and the
    // queued after-open step.
    seal::TSealToolForm& start(seal::SealTool tool, const QStringList& args);
    seal::TSealToolForm& form() { return *m_form; }

    // A seal centred on (x, y) points of page; the PIN is queued first and,
    // where the key is chosen from a list, the entry chooseKey (from 0) is
    // clicked in it (-1: its 取消), the PIN typed there when it asks it.
    bool placeSeal(int page, double x, double y, const QString& pin);
    int chooseKey = 0;
    // What the key lists showed, one line a showing: "证书选择: a | b" or
    // "证书登录: a | b".
    QStringList keyListsShown;
    // "save", "scan", "ok", "err"; false when the button is not there or disabled.
    bool press(const QString& button);

    // The message boxes shown, without the PIN questions.
    QStringList messages() const;

    // Fields, counters, label, mode, what opened, calls, messages, state.
    QString describe() const;

    platform::SettingsStore store;
    platform::ComponentRegistry registry{store};
    platform::ScriptedPrompter prompter;
    // The tender's supplier the form is told of; the environment's when not set.
    QString tenderSupplier;

private:
    void answerKeyList();

    std::unique_ptr<seal::TSealToolForm> m_form;
    std::unique_ptr<TBJCA_LogFrom> m_keyLogin;
    QTimer m_keyListWatch;
    QString m_pin;
};

seal::SealTool sealToolByName(const QString& name, bool* ok = nullptr);

} // namespace suite::test
