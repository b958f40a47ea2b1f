/*
 * Keeps one replaceable hook for each window and calls it on behalf of the adapters, and also
 * writes and takes apart the choices text. Each show function tests its hook first, because
 * calling an empty std::function throws.
 */
#include "export/ca/CaDialogs.h"

#include "platform/Prompter.h"

namespace exportca {

namespace {

// A function-local static exists from its first use, so a hook can be set even while other globals
// are still being initialised.
CertChooser& chooserSlot()
{
    static CertChooser chooser;
    return chooser;
}

KeyLoginDialog& loginSlot()
{
    static KeyLoginDialog dialog;
    return dialog;
}

PasswordDialog& passwordSlot()
{
    static PasswordDialog dialog;
    return dialog;
}

} // namespace

void setCertChooser(CertChooser chooser)
{
    chooserSlot() = std::move(chooser);
}

int chooseCertificate(const QList<ChoosableCert>& certs)
{
    if (!chooserSlot())
        return -1;
    const int at = chooserSlot()(certs);
    // Callers index their list with the result directly, so an index outside it becomes -1.
    return at >= 0 && at < certs.size() ? at : -1;
}

void setKeyLoginDialog(KeyLoginDialog dialog)
{
    loginSlot() = std::move(dialog);
}

KeyLoginResult showKeyLogin(const QString& userCertstrs)
{
    if (!loginSlot())
        return {};
    return loginSlot()(userCertstrs);
}

QStringList splitCertChoices(const QString& userCertstrs)
{
    QStringList out;
    for (const QString& entry : userCertstrs.split(QStringLiteral("&&&")))
        if (!entry.isEmpty())
            out << entry;
    return out;
}

QString choiceCaption(const QString& entry)
{
    const qsizetype at = entry.indexOf(QStringLiteral("||"));
    return at < 0 ? entry : entry.left(at);
}

QString certChoiceEntry(const QString& name, const QString& id)
{
    // Name "Key" with id "42" gives "Key(42)||42&&&"; splitCertChoices returns "Key(42)||42",
    // whose caption is "Key(42)" and whose key id is "42".
    return name + QStringLiteral("(") + id + QStringLiteral(")||") + id + QStringLiteral("&&&");
}

QString choiceKeyId(const QString& entry)
{
    const qsizetype at = entry.indexOf(QStringLiteral("||"));
    return at < 0 ? entry : entry.mid(at + 2);
}

void setPasswordDialog(PasswordDialog dialog)
{
    passwordSlot() = std::move(dialog);
}

// True means only that the dialog ran; a cancelled one is recognised by the empty password. The
// wipe precedes the hook test so that no earlier password survives without a dialog.
bool showPasswordDialog(QString& gKeyPassword)
{
    platform::wipeSecret(gKeyPassword);
    if (!passwordSlot())
        return false;
    passwordSlot()(gKeyPassword);
    return true;
}

} // namespace exportca
