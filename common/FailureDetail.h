#pragma once
// A failure that can say in the user's words where it happened and what it
// met there (an element's item and its text, the unit it was in). The
// failure messages (common/ErrorText.h) give it as the reason. Its own
// namespace: the headers of the documents include it, and their users have
// names of their own called "common".

#include <QString>

namespace faults {

class FailureDetail {
public:
    virtual ~FailureDetail() = default;
    // Empty when the failure knows no place.
    virtual QString failureDetail() const = 0;
};

} // namespace faults
