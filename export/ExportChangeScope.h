#pragma once
// An export lists its printable copies and work files in the manifest for
// the time of its run and removes them at its end, which marks the bid
// changed. When that was all the run did, the bid is still the bid as it
// was saved: the run ends with the changed flag it began with, and the
// work folder's manifest file is written back to the manifest as it reads,
// so the menu export stays open for a second try and closing asks nothing.
// Any other change (a leftover entry removed, a digest refreshed, a new
// entry kept) leaves the bid changed.

#include "model/Annex.h"
#include "model/BIDDATA.h"

#include <QString>

namespace exportpack {

class ExportChangeScope {
public:
    ExportChangeScope() = default;
    // Taken once the run has saved what it needed to (its starting point).
    void begin(const model::Annex::IXMLANNEX& fileList, const model::BIDDATA::IXMLPROJECT& project,
               bool contentChanged);
    bool begun() const { return m_begun; }
    // The changed flag the run ends with.
    bool settle(const QString& fileListXml) const;

private:
    model::Annex::IXMLANNEX m_fileList;
    model::BIDDATA::IXMLPROJECT m_project;
    QString m_manifest, m_projectText;
    bool m_changed = true;
    bool m_begun = false;
};

} // namespace exportpack
