#pragma once
// The bid bill file's report phase: every table of every unit project
// bound as the bid run binds it (one unit at a time), each table with rows
// drawn into the run's temporary folder, the page index of the merged PDF
// as compact JSON (keys in the order Orlinde reads them, all values text),
// and the merged PDF itself.

#include <QString>
#include <QStringList>

#include <functional>

namespace sqlite {
class Connection;
}
namespace common {
class ProgressState;
}

namespace cost {

class TCostReportBinder;

struct BidReportsResult {
    QStringList pdfs;       // the single report PDFs, in order
    QString pageIndex;      // the JSON text
    int totalPages = 0;     // the last "HJYS"
};

class TBidReportPhase {
public:
    TBidReportPhase(TCostReportBinder& binder, sqlite::Connection& db) : m_binder(binder), m_db(db) {}

    // A fresh temporary file name with the extension (the run's temp scope).
    std::function<QString(const QString& ext)> newTempFile;
    // The log markers and the status pane ("n/R").
    std::function<void(const QString& marker)> log;
    std::function<void(int position, int count)> status;

    // Binds and draws every table of every unit; the page index of what
    // came out.
    BidReportsResult makeReports();
    // Merges the PDFs into outFile; false (with *error) when the merge fails
    // or its page count differs from the index's last "HJYS".
    static bool mergeInto(const BidReportsResult& reports, const QString& outFile, QString* error);

private:
    TCostReportBinder& m_binder;
    sqlite::Connection& m_db;
};

class PackageManifest;

// The bid run's report phase: the tables of reportDir over db, merged into
// the run's temporary folder and listed in the manifest as 207 and 208
// (copied into exportDir); nothing listed when no table had rows. False
// when the merge failed (nothing listed). withTotal false: 207 without
// BXH (the tender edition). progress, when given, shows the phase's
// texts on the third line alone and the counter in the status panes.
// merge stands in for TBidReportPhase::mergeInto (a failing merge in tests).
using BidReportsMerge = std::function<bool(const BidReportsResult&, const QString& outFile, QString* error)>;
bool writeBidReports(sqlite::Connection& db, const QString& reportDir, PackageManifest& manifest,
                     const QString& exportDir, bool withTotal = true, common::ProgressState* progress = nullptr,
                     const BidReportsMerge& merge = {});

// A JSON string literal of text (quotes, backslashes and control
// characters escaped; other characters as they are).
QString jsonText(const QString& text);

} // namespace cost
