#pragma once
// The layout export routines: one bid file per lot (abdc_Export), per lot
// and part kind (abfd_Export) or per part (axmfd_Export), told once with a
// per-layout policy, and the two one-file routines (amldc_Export of the
// menu road, axmdb_Export of the generate button) as variants of the
// default export.

#include "export/layouts/ExportRoads.h"

#include <QStringList>

#include <functional>

namespace exportroads {

// The part-kind names of abfd_Export, by index.
inline const QStringList gPartKindNames{QStringLiteral("商务"), QStringLiteral("技术"), QStringLiteral("服务"),
                                        QStringLiteral("报价"), QStringLiteral("其它")};

enum class Family { abdc, abfd, axmfd };

// One family run; startFolder starts the folder dialog. True when the last
// bid file passed its verification.
bool familyExport(ExportRun& run, Family family, const QString& startFolder);

// The five routines over the run state the main window lends for each call.
class TLayoutExporter {
public:
    explicit TLayoutExporter(std::function<ExportRun()> makeRun) : m_makeRun(std::move(makeRun)) {}
    bool abdc_Export(const QString& folder);
    bool abfd_Export(const QString& folder);
    bool axmfd_Export(const QString& folder);
    bool amldc_Export(const QString& folder);
    bool axmdb_Export(const QString& folder);

private:
    std::function<ExportRun()> m_makeRun;
};

} // namespace exportroads
