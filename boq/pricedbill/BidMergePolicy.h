#pragma once
// The bid composer's rules of merging an interface file into the bid
// database where they differ from the workbench's: a fee detail the bid
// lacks is added for most kinds (the workbench only updates), other items
// are found by their trimmed names and inserted with the file's own marks.

#include "cost/interchange/YdbImport.h"

#include <QDateTime>
#include <QString>

namespace boq {

class BidMergePolicy : public cost::interchange::YdbMergePolicy {
public:
    void feeDetail(sqlite::merge::InterfaceMerge& merge, const sqlite::merge::StagedRow& detail,
                   qint64 unit) override;
    // The fee summary: the marks (with "QTCSF"), then the kinds (by the kind
    // when the staged unit has one row of it, else by the name with ASCII
    // brackets, within the kind), then the name rules.
    void feeSummaryRow(sqlite::merge::InterfaceMerge& merge, const sqlite::merge::StagedRow& fee, qint64 unit,
                       qint64 staged) override;
    void otherItems(sqlite::merge::InterfaceMerge& merge) override;
    // Every paired staged bill row copied, the tender's items then matched
    // (taking the tender's name, features, unit, quantity and flag) or
    // appended, the parent links written from the merged bill.
    void billRows(sqlite::merge::InterfaceMerge& merge) override;
    // Other information of the paired units with the tender's unit; the
    // item features whole.
    void otherInformation(sqlite::merge::InterfaceMerge& merge) override;
    // A fee row whose mark is null, 0 or empty text is the bidder's own.
    QString ownFeeRows() const override { return QStringLiteral("BJBZ is null or BJBZ=0 or BJBZ=''"); }

protected:
    // By the trimmed name only.
    void feeByPlainName(sqlite::merge::InterfaceMerge& merge, const sqlite::merge::StagedRow& fee,
                        qint64 unit) override;
};

// The section row's import mark (BZ6 and BZ7): the count before "|" in the
// previous mark plus one (0 without "|" or a number before it), "|" and the
// time as yyyyMMddhhmmss.
QString importMark(const QString& previous, const QDateTime& now);

// Writes the mark on the bid's section row.
void markSectionImported(sqlite::Connection& db, const QDateTime& now);

} // namespace boq
