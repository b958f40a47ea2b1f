#pragma once
// The bid composer's rules of merging an interface file into the bid
// database where they differ from the workbench's: other items are found by
// their trimmed names and inserted with the file's own marks.

#include "cost/interchange/YdbImport.h"

namespace boq {

class BidMergePolicy : public cost::interchange::YdbMergePolicy {
public:
    void otherItems(sqlite::merge::InterfaceMerge& merge) override;
};

} // namespace boq
