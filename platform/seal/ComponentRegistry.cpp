#include "platform/seal/ComponentRegistry.h"

#include "platform/SettingsStore.h"
#include "platform/seal/SoftwareToken.h"

namespace platform {

namespace {

const QString kKind = QStringLiteral("Kind");
const QString kFolder = QStringLiteral("TokenFolder");

// One spelling per class id: upper case, in braces.
QString canonicalId(const QString& classId)
{
    QString id = classId.trimmed().toUpper();
    if (!id.startsWith(QLatin1Char('{')))
        id.prepend(QLatin1Char('{'));
    if (!id.endsWith(QLatin1Char('}')))
        id.append(QLatin1Char('}'));
    return id;
}

} // namespace

ComponentRegistry::ComponentRegistry() : m_store(SettingsStore::currentUser()) {}

ComponentRegistry::ComponentRegistry(SettingsStore& store) : m_store(store) {}

QString ComponentRegistry::keyPath(const QString& classId)
{
    return QStringLiteral("Software/Classes/CLSID/") + canonicalId(classId);
}

bool ComponentRegistry::registerComponent(const QString& classId, ComponentKind kind,
                                          const QString& tokenFolder)
{
    const QString key = keyPath(classId);
    const QString name = kind == ComponentKind::SealControl ? QStringLiteral("seal")
        : kind == ComponentKind::SignComponent              ? QStringLiteral("sign")
                                                            : QStringLiteral("object");
    return m_store.writeString(key, kKind, name) && m_store.writeString(key, kFolder, tokenFolder);
}

bool ComponentRegistry::registerComponent(const QString& classId, ComponentKind kind,
                                          const QStringList& tokenFolders)
{
    return registerComponent(classId, kind, tokenFolders.join(QLatin1Char(';')));
}

std::optional<ComponentEntry> ComponentRegistry::lookup(const QString& classId) const
{
    const QString key = keyPath(classId);
    if (!m_store.valueExists(key, kKind))
        return std::nullopt;
    const QString kind = m_store.readString(key, kKind).trimmed().toLower();
    ComponentEntry entry;
    entry.classId = canonicalId(classId);
    if (kind == QLatin1String("seal"))
        entry.kind = ComponentKind::SealControl;
    else if (kind == QLatin1String("sign"))
        entry.kind = ComponentKind::SignComponent;
    else if (kind == QLatin1String("object"))
        entry.kind = ComponentKind::HelperObject;
    else
        return std::nullopt;
    for (const QString& folder : m_store.readString(key, kFolder).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!folder.trimmed().isEmpty())
            entry.tokenFolders << folder.trimmed();
    entry.tokenFolder = entry.tokenFolders.value(0);
    return entry;
}

std::unique_ptr<Component> ComponentRegistry::create(const QString& classId, QString* error) const
{
    const std::optional<ComponentEntry> entry = lookup(classId);
    if (!entry) {
        if (error)
            *error = QStringLiteral("组件没有注册：%1").arg(canonicalId(classId));
        return nullptr;
    }
    if (entry->kind == ComponentKind::HelperObject)
        return std::make_unique<Component>(*entry);
    const bool needPicture = entry->kind == ComponentKind::SealControl;
    // A component without a folder checks the empty path, which fails.
    const QStringList folders = entry->tokenFolders.isEmpty() ? QStringList{QString()} : entry->tokenFolders;
    for (const QString& folder : folders)
        if (SoftwareToken::inspect(folder, needPicture, error) != SoftwareToken::Status::Ok)
            return nullptr;
    return std::make_unique<Component>(*entry);
}

bool ComponentRegistry::canCreate(const QString& classId, QString* error) const
{
    return create(classId, error) != nullptr;
}

} // namespace platform
