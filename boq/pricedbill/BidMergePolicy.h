#pragma once
// The bid composer's rules of merging an interface file into the bid
// database where they differ from the workbench's: a fee detail the bid
// lacks is added for most kinds (the workbench only updates), other items
// are found by their trimmed names and inserted with the file's own marks.

#include "cost/interchange/YdbImport.h"

namespace boq {

class BidMergePolicy : public cost::interchange::YdbMergePolicy {
public:
    void feeDetail(sqlite::merge::InterfaceMerge& merge, const sqlite::merge::StagedRow& detail,
                   qint64 unit) override;
    void otherItems(sqlite::merge::InterfaceMerge& merge) override;
};

} // namespace boq
