/*
 * Keeps directory entries under their path keys and turns them into outline entries for the
 * sheets. insert refuses a key already present, and outline walks the map in its own order.
 */
#include "docgen/pdf/DirEntry.h"

#include <QStringList>

namespace docgen::pdf {

QString DirKey::toString() const
{
    // The path 1, 2, 3 gives "1.2.3"; an empty path gives an empty string.
    QStringList parts;
    for (long long v : m_path)
        parts << QString::number(v);
    return parts.join(QLatin1Char('.'));
}

DuplicateDirEntry::DuplicateDirEntry(const DirKey& key)
    : std::runtime_error("Duplicate node in the directory tree: " + key.toString().toStdString())
{
}

model::sheets::OutlineEntry TDirEntry::toOutlineEntry() const
{
    model::sheets::OutlineEntry e;
    e.level = depth;
    e.title = name;
    e.number = number;
    e.isPackage = numberingFlag == 1;
    e.packageOrdinal = SXH;
    // A negative start page is passed on as 0.
    e.firstPage = startPage < 0 ? 0 : startPage;
    return e;
}

TDirEntry& TDirTree::insert(TDirEntry entry)
{
    // Copied because entry is moved from in the next call, while the exception still needs the
    // key.
    DirKey key = entry.key;
    auto [it, inserted] = m_entries.try_emplace(key, std::move(entry));
    if (!inserted)
        throw DuplicateDirEntry(key);
    return it->second;
}

TDirEntry* TDirTree::findById(const QString& id)
{
    // A linear search by ID, not by key; the first match wins.
    for (auto& [key, entry] : m_entries)
        if (entry.ID == id)
            return &entry;
    return nullptr;
}

std::vector<model::sheets::OutlineEntry> TDirTree::outline() const
{
    std::vector<model::sheets::OutlineEntry> out;
    out.reserve(m_entries.size());
    for (const auto& [key, entry] : m_entries)
        out.push_back(entry.toOutlineEntry());
    return out;
}

} // namespace docgen::pdf
