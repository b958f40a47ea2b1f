#pragma once
// Directory entries of a bid PDF: one per chapter of an output and one per
// lot shown under a per-lot chapter, in a tree sorted by key. The members
// of the merge family fill it; the contents pages, bookmarks and page
// references read it in key order.

#include "model/sheets/MergeJob.h"

#include <QString>

#include <map>
#include <stdexcept>
#include <vector>

namespace docgen::pdf {

// The sort key: the chain of order numbers from the top chapter down (the
// SXH path, a lot's ordinal last). Sequences compare element by element, a
// prefix first, so a chapter precedes what lies below it; no order number
// is too large to fit.
class DirKey {
public:
    DirKey() = default;
    explicit DirKey(std::vector<long long> path) : m_path(std::move(path)) {}
    // The single-number form (one element).
    static DirKey fromInteger(long long key) { return DirKey({key}); }
    const std::vector<long long>& path() const { return m_path; }
    auto operator<=>(const DirKey&) const = default;
    QString toString() const;   // "1.2.10"

private:
    std::vector<long long> m_path;
};

struct TDirEntry {
    int number = 0;          // running number within its level, set by the walk
    QString ID;              // directory ID, or the lot's ID; kept whole
    QString FBH;             // parent ID, or the directory a lot is shown under
    int SXH = 0;             // directory SXH, or the lot's ordinal under its directory
    QString name;            // ZLMC, or the lot's BMC; kept whole
    DirKey key;              // order key
    int depth = 0;           // 0 top chapter, 1..3 below
    int startPage = -1;      // body pages before the entry, once the walk sets it
    int numberingFlag = 0;   // 1: a lot entry, titled by its SXH

    // The same entry as the merge job's outline takes it; its title comes
    // from the one title rule (model::sheets::bookmarkName).
    model::sheets::OutlineEntry toOutlineEntry() const;
};

// An entry whose key is already in the tree; it ends the member's run.
class DuplicateDirEntry : public std::runtime_error {
public:
    explicit DuplicateDirEntry(const DirKey& key);
};

// The sorted tree; walks go in ascending key order.
class TDirTree {
public:
    // Raises DuplicateDirEntry when the key is present (the tree is then
    // unchanged).
    TDirEntry& insert(TDirEntry entry);
    bool empty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }
    void clear() { m_entries.clear(); }
    void erase(const DirKey& key) { m_entries.erase(key); }
    // Entry with the ID (first in key order), or null.
    TDirEntry* findById(const QString& id);

    auto begin() { return m_entries.begin(); }
    auto end() { return m_entries.end(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

    std::vector<model::sheets::OutlineEntry> outline() const;

private:
    std::map<DirKey, TDirEntry> m_entries;
};

} // namespace docgen::pdf
