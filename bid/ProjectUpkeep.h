#pragma once
// The scoring-link clean-up of the export and the version comparison of
// texts. The project and manifest upkeep is the model's (model/ProjectUpkeep).

#include <QString>

namespace opensave {

// Removes scoring-link members ("evidence_"...) of the JSON file: mode "2"
// those linking into "暗标文件", any other mode all others. 0, or 99 after
// an error.
int RemoveGLYM(const QString& fileName, const QString& mode, const QString& bid);

// 1 when a is newer, -1 when older, 0 when equal or undecided.
int CompareVersionText(const QString& a, const QString& b);

} // namespace opensave
