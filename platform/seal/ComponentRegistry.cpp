/*
 * Keeps component registrations as values under one settings key per class id and builds
 * components from them. Registering writes a kind word and the token folders; looking up reads
 * them back into an entry, with the folders in numeric order. Creating starts from that lookup,
 * drops the folders that fail the token inspection and hands the rest to the new component.
 * Writing and reading both normalise the class id first, so its letter case and braces don't
 * matter to callers.
 */
#include "platform/seal/ComponentRegistry.h"

#include "platform/SettingsStore.h"
#include "platform/seal/SoftwareToken.h"

#include <algorithm>
#include <utility>

namespace platform {

namespace {

const QString kKind = QStringLiteral("Kind");
const QString kFolder = QStringLiteral("TokenFolder");

// The folder values of a class id in their order: "TokenFolder", then
// "TokenFolder2", "TokenFolder3", …, one key a line (";" starts a comment
// in the file, so a list in one value only survives in quotes).
int folderValueNumber(const QString& name)
{
    // "TokenFolder" gives 1, "TokenFolder3" gives 3, and "TokenFolderX" gives -1, meaning not a
    // folder value.
    if (!name.startsWith(kFolder))
        return -1;
    const QString digits = name.mid(kFolder.size());
    if (digits.isEmpty())
        return 1;
    bool ok = false;
    const int n = digits.toInt(&ok);
    // The first character must be a digit because toInt also accepts a sign, which would let
    // "TokenFolder+2" through as 2.
    return ok && n >= 0 && digits.at(0).isDigit() ? n : -1;
}

// One spelling per class id: upper case, in braces.
QString canonicalId(const QString& classId)
{
    // Each brace is added only if absent, so " ab-1 " and "{AB-1}" both become "{AB-1}".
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
    // These words are what lookup compares against; a new kind needs its word in both places, or
    // it is stored as "object".
    const QString name = kind == ComponentKind::SealControl ? QStringLiteral("seal")
        : kind == ComponentKind::SignComponent              ? QStringLiteral("sign")
                                                            : QStringLiteral("object");
    // Numbered folders of an earlier registration go first; otherwise registering again with fewer
    // folders would leave the old ones to be found by lookup. The unnumbered value is spared
    // because it is overwritten below.
    for (const QString& value : m_store.valueNames(key))
        if (value != kFolder && folderValueNumber(value) >= 0)
            m_store.deleteValue(key, value);
    return m_store.writeString(key, kKind, name) && m_store.writeString(key, kFolder, tokenFolder);
}

bool ComponentRegistry::registerComponent(const QString& classId, ComponentKind kind,
                                          const QStringList& tokenFolders)
{
    // The first folder goes through the single-folder form, which also clears the old numbered
    // values, so it must run before the loop writes new ones. An empty list stores an empty
    // folder.
    if (!registerComponent(classId, kind, tokenFolders.value(0)))
        return false;
    const QString key = keyPath(classId);
    for (qsizetype i = 1; i < tokenFolders.size(); ++i)
        if (!m_store.writeString(key, kFolder + QString::number(i + 1), tokenFolders.at(i)))
            return false;
    return true;
}

std::optional<ComponentEntry> ComponentRegistry::lookup(const QString& classId) const
{
    const QString key = keyPath(classId);
    // The kind value decides whether a class id is registered; folder values alone do not make an
    // entry.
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
    QList<std::pair<int, QString>> values;
    for (const QString& value : m_store.valueNames(key))
        if (const int n = folderValueNumber(value); n >= 0)
            values.append({n, value});
    // Sorting by number puts "TokenFolder10" after "TokenFolder2", which sorting by name would
    // not. "TokenFolder" and "TokenFolder1" both count as 1 and keep the order in which the store
    // listed them.
    std::stable_sort(values.begin(), values.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // One value may also hold several folders: "a; b" followed by "c" in TokenFolder2 gives a, b,
    // c. Blank pieces are skipped and duplicates stay.
    for (const auto& value : values)
        for (const QString& folder : m_store.readString(key, value.second).split(QLatin1Char(';'), Qt::SkipEmptyParts))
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
    // Helper objects need no token, so their folders are passed on without inspection.
    if (entry->kind == ComponentKind::HelperObject)
        return std::make_unique<Component>(*entry);
    const bool needPicture = entry->kind == ComponentKind::SealControl;
    // A component without a folder checks the empty path, which fails. Of
    // several keys those that are there serve, as a client lists the keys
    // inserted; none usable fails with the first one's reason.
    const QStringList folders = entry->tokenFolders.isEmpty() ? QStringList{QString()} : entry->tokenFolders;
    // The component receives a copy of the entry listing just the folders that passed, in their
    // registered order.
    ComponentEntry usable = *entry;
    usable.tokenFolders.clear();
    QString firstError;
    for (const QString& folder : folders) {
        QString why;
        if (SoftwareToken::inspect(folder, needPicture, &why) == SoftwareToken::Status::Ok)
            usable.tokenFolders << folder;
        else if (firstError.isEmpty())
            firstError = why;
    }
    // One usable folder is enough, and the reasons for the others are then dropped without
    // touching error.
    if (usable.tokenFolders.isEmpty()) {
        if (error)
            *error = firstError;
        return nullptr;
    }
    usable.tokenFolder = usable.tokenFolders.first();
    return std::make_unique<Component>(std::move(usable));
}

bool ComponentRegistry::canCreate(const QString& classId, QString* error) const
{
    // Runs the whole creation, folder inspection included, and discards the component. The answer
    // holds for this moment, so a later create can still fail if a folder has changed.
    return create(classId, error) != nullptr;
}

} // namespace platform
