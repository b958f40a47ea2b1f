#pragma once
// Paths stored inside documents (WJM, NRZ, MZDZ, ZHWJ...) come from tender
// packages and bids, i.e. from outside. They are only ever joined to a root
// folder through this helper, which keeps the result inside that root.

#include <QSet>
#include <QString>

namespace xmlbind {

// "\" and "/" both become "/", "." and empty segments go. Returns false (and
// leaves *relative empty) for an empty path, an absolute one ("/x", "\\x",
// "C:..."), a ".." segment or a NUL character.
bool normaliseStoredPath(const QString& stored, QString* relative);

// root + "/" + the normalised stored path; empty when the stored path is
// refused or when the result (following existing symbolic links) would lie
// outside root.
QString resolveStoredPath(const QString& root, const QString& stored);

// The same resolution for a road that resolves many paths under one root:
// the root's real path is taken once, and folders found to be plain folders
// (no link) are remembered, so a path costs one lstat per new folder and one
// for the file. Anything that is a link is resolved in full, as above.
// Meant to live for one walk: a folder replaced meanwhile is not seen.
class StoredPathRoot {
public:
    explicit StoredPathRoot(const QString& root);

    const QString& root() const { return m_base; }
    // As resolveStoredPath(root, stored). *isFile (when given) tells whether
    // the result names an existing regular file, links followed.
    QString resolve(const QString& stored, bool* isFile = nullptr) const;

private:
    QString m_base;       // cleaned absolute root; empty when root was empty
    QString m_realBase;   // its real path
    bool m_rootIsFolder = false;
    mutable QSet<QString> m_plainFolders;   // relative folders known to be no links
};

} // namespace xmlbind
