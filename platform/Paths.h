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
// The user's own folder in the temp folder, tempDir() + "orlinde-<uid>/",
// made private by ensurePrivateFolder. The temp folder is shared by every
// user of the machine; what the program keeps there (work folders holding
// bids) must not be. The path comes back even when the folder is unusable
// (the reason in *error), so the failure shows where the folder is used.
QString privateTempDir(QString* error = nullptr);
// Makes dir a folder only this user can enter: missing folders are made
// with mode 0700; a folder of ours open to group or others is closed. It
// is refused, with the reason in *error and the errno in *code, when it is
// a link or no folder, or when it or a folder above it belongs to another
// user (root excepted), who could swap it.
bool ensurePrivateFolder(const QString& dir, QString* error = nullptr, int* code = nullptr);
// Whether a new file can be written in dir (one is made and removed);
// the reason in *error and the errno in *code when not.
bool probeWritable(const QString& dir, QString* error = nullptr, int* code = nullptr);
// The user's private runtime folder ($XDG_RUNTIME_DIR, else a 0700 folder
// under the temp folder), with a trailing "/".
QString runtimeDir();
// The user's config folder for the suite, created on first use, trailing "/".
QString configDir();

// Joins a folder and a relative path with exactly one "/".
QString joinPath(const QString& dir, const QString& relative);

} // namespace platform
