#pragma once
// The windows the certificate adapters show, as hooks: the program with
// windows sets them (export/forms), window-free runs and tests answer them.
// Without a hook the chooser takes nothing and the dialogs are cancelled.

#include "export/CertFields.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace exportca {

// A certificate of an installed key as the chooser lists it.
struct ChoosableCert {
    QString folder;          // the token folder of its key pair
    QByteArray der;
    encpack::CertView view;
};

// The certificate chooser: the index taken, -1 for nothing (Cancel).
using CertChooser = std::function<int(const QList<ChoosableCert>& certs)>;
void setCertChooser(CertChooser chooser);
int chooseCertificate(const QList<ChoosableCert>& certs);

// TBJCA_LogFrom shown modally with the choices text ("name(id)||id"
// entries, each ended by "&&&").
struct KeyLoginResult {
    int seleButton = 0;      // FseleButton: 0 none, 1 OK, 2 cancel
    QString userCertID;      // FuserCertID: the whole entry chosen
    QString certPW;          // FcertPW; the caller wipes it
};
using KeyLoginDialog = std::function<KeyLoginResult(const QString& userCertstrs)>;
void setKeyLoginDialog(KeyLoginDialog dialog);
KeyLoginResult showKeyLogin(const QString& userCertstrs);

// The entries of a choices text: split at every "&&&" (the text after the
// last one is an entry too), empty entries left out.
QStringList splitCertChoices(const QString& userCertstrs);
// What the combo box shows of an entry: its part before "||".
QString choiceCaption(const QString& entry);
// One entry of a choices text for a key: "name(id)||id&&&".
QString certChoiceEntry(const QString& name, const QString& id);
// The key id of the entry chosen: its part after "||" (the whole entry
// without one).
QString choiceKeyId(const QString& entry);

// Tfrm_Login_Bjcaht ("校验密码") shown modally: it clears the run's key
// password (ExportState::gKeyPassword) when it shows, stores the typed text
// there on "确定" and leaves it empty on "取消". The run wipes it at its end.
using PasswordDialog = std::function<void(QString& gKeyPassword)>;
void setPasswordDialog(PasswordDialog dialog);
// False (the password left empty) without a dialog.
bool showPasswordDialog(QString& gKeyPassword);

} // namespace exportca
