#pragma once
// The export folder is checked before anything is sealed or packed: a
// folder the bidder cannot write to, or whose disk cannot take the bid
// file, its backup and the printable copies, is refused at once with the
// cause named, so no seal or packing is spent on a run that cannot end.

#include "model/Annex.h"

#include <QString>
#include <QStringList>

namespace exportpack {

// What an export writes into its folder: the printable copies twice (the
// export folder and its backup), and the package (every file the manifest
// lists, the PDFs too) once, twice when it is encrypted (the encrypted
// file beside the plain package that goes to the backup folder).
qint64 exportBytesNeeded(const QString& workDir, const model::Annex::IXMLANNEX& fileList, const QStringList& pdfFiles,
                         bool encrypts);

// A size as the folder messages show it: KB below a megabyte, else MB;
// rounded up (what the export needs) or down (what the disk has).
QString sizeText(qint64 bytes, bool up);

// "" when the folder can take neededBytes; otherwise the message for the
// bidder, naming the cause (no such folder, no permission, not enough space).
QString checkExportFolder(const QString& folder, qint64 neededBytes);

// After a write into the folder failed: the cause when the folder now
// shows one, else fallback.
QString explainExportFailure(const QString& folder, const QString& fallback);

} // namespace exportpack
