#include "tools/seal/SealKeys.h"

#include "export/CertFields.h"
#include "export/ca/CaDialogs.h"
#include "export/ca/TokenOps.h"
#include "platform/Prompter.h"
#include "platform/seal/ComponentRegistry.h"
#include "tools/seal/SealToolFrame.h"

#include <QFileInfo>

namespace seal {

namespace {

// A key as the lists show it; one whose certificate is only under its PIN
// is named by its folder.
exportca::ChoosableCert listed(const QString& folder)
{
    if (std::optional<exportca::ChoosableCert> c = exportca::keyCertificate(folder, true))
        return *c;
    exportca::ChoosableCert c;
    c.folder = folder;
    c.view.subject = c.view.commonName = QFileInfo(folder).fileName();
    return c;
}

} // namespace

QString tenderSupplierFromEnvironment()
{
    return qEnvironmentVariable(platform::kSealSupplierVariable).trimmed();
}

SealControl::KeyChoice chooseSealKey(SealTool tool, const QStringList& tokenFolders)
{
    QList<exportca::ChoosableCert> keys;
    for (const QString& folder : tokenFolders)
        keys << listed(folder);
    // A key listed by its folder alone is judged once it is open.
    const auto subjectOf = [&keys](int at) { return keys.value(at).der.isEmpty() ? QString() : keys.value(at).view.subject; };
    SealControl::KeyChoice choice;
    if (tool != SealTool::Tavrel) {
        choice.index = exportca::chooseCertificate(keys);
        choice.subject = subjectOf(choice.index);
        return choice;
    }
    // The province's login: "name(id)||id" per key, the PIN typed with it.
    QStringList ids;
    QString choices;
    for (const exportca::ChoosableCert& k : std::as_const(keys)) {
        QString id = encpack::keyIdOf(k.der);
        if (id.isEmpty())
            id = k.folder;
        ids << id;
        choices += exportca::certChoiceEntry(k.view.commonName, id);
    }
    exportca::KeyLoginResult login = exportca::showKeyLogin(choices);
    const QString id = exportca::choiceKeyId(login.userCertID);
    if (login.seleButton == 1 && !id.isEmpty() && !login.certPW.isEmpty()) {
        choice.index = static_cast<int>(ids.indexOf(id));
        choice.pin = login.certPW;
        choice.subject = subjectOf(choice.index);
    }
    platform::wipeSecret(login.certPW);
    return choice;
}

QString judgeSealKey(SealTool tool, const QString& supplier, const QString& subject)
{
    if (supplier.isEmpty() || encpack::holderIsSupplier(subject, supplier, tool == SealTool::Tavrel))
        return {};
    return QStringLiteral("您所使用的数字证书名称与本招标文件的供应端名称不一致,请选择证书名称为") + supplier
        + QStringLiteral("的Key重新签章！");
}

} // namespace seal
