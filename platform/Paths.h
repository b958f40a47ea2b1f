#pragma once
// Where things are on Linux: the program folder (the folder of the
// executable), the temp folder, and the XDG folders of the user.

#include <QString>

namespace platform {

// Folder of the running executable, with a trailing "/". Tests may point it
// at a staged tree with setProgramDir().
QString programDir();
void setProgramDir(const QString& dir);

// The system temp folder with a trailing "/" ($TMPDIR or /tmp).
QString tempDir();
// The user's private runtime folder ($XDG_RUNTIME_DIR, else a 0700 folder
// under the temp folder), with a trailing "/".
QString runtimeDir();
// The user's config folder for the suite, created on first use, trailing "/".
QString configDir();

// Joins a folder and a relative path with exactly one "/".
QString joinPath(const QString& dir, const QString& relative);

} // namespace platform
