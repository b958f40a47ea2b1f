#pragma once
// The rate columns of a row table: an "R" column of a lot's table holds one
// rate per sub-section of the lot's first catalogue line, posted as DISCOUNT
// entries beside the rows. The editor that fills the table and the page
// that prints it read them by these rules, so both show the same columns.

#include "model/NodeWalk.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace model {

struct RateSubsection {
    QString id, name;   // SUBSECTION ID and MC
};

// The sub-sections an "R" column splits into: those of the first catalogue
// line of the lot (possibly none, then the column shows nothing); nullopt
// without a lot id or a catalogue line, where the column is a plain text
// column.
std::optional<std::vector<RateSubsection>> rateSubsections(const xmlbind::ElementView& lotPackage, const QString& lotId);

// The rates posted for the row at index `row` of a table whose lot has
// `count` sub-sections: the DISCOUNT entries row * count to
// row * count + count - 1 (fewer at the end of the list), as (DISCOUNT ID,
// YHL as stored).
std::vector<std::pair<QString, QString>> postedRowRates(const std::vector<xmlbind::ElementView>& discounts, int row,
                                                        int count);

} // namespace model
