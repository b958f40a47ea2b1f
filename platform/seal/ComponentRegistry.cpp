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
    return m_store.writeString(key, kKind,
                               kind == ComponentKind::SealControl ? QStringLiteral("seal")
                                                                  : QStringLiteral("sign"))
        && m_store.writeString(key, kFolder, tokenFolder);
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
    else
        return std::nullopt;
    entry.tokenFolder = m_store.readString(key, kFolder).trimmed();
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
    const bool needPicture = entry->kind == ComponentKind::SealControl;
    if (SoftwareToken::inspect(entry->tokenFolder, needPicture, error) != SoftwareToken::Status::Ok)
        return nullptr;
    return std::make_unique<Component>(*entry);
}

bool ComponentRegistry::canCreate(const QString& classId, QString* error) const
{
    return create(classId, error) != nullptr;
}

} // namespace platform
