#pragma once
// Paths stored inside documents (WJM, NRZ, MZDZ, ZHWJ...) come from tender
// packages and bids, i.e. from outside. They are only ever joined to a root
// folder through this helper, which keeps the result inside that root.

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

} // namespace xmlbind
