#pragma once
// The main window's three editing frames.

#include "cost/shell/frames/UnitDXGCXX.h"
#include "cost/shell/frames/UnitZYXX.h"
#include "cost/shell/frames/unitGCXX.h"

#include <functional>
#include <utility>

namespace cost {

// A frame the window makes the first time anything reaches it, through the
// pointer or the frame itself: a run that never shows its page (an export,
// a check) does not build its grids.
template <class T>
class TFrameOnUse {
public:
    explicit TFrameOnUse(std::function<T*()> make) : FMake(std::move(make)) {}
    TFrameOnUse(const TFrameOnUse&) = delete;
    TFrameOnUse& operator=(const TFrameOnUse&) = delete;

    T* get() const
    {
        if (!FFrame)
            FFrame = FMake();
        return FFrame;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    operator T*() const { return get(); }
    // Whether the frame is made, without making it.
    bool made() const { return FFrame != nullptr; }

private:
    std::function<T*()> FMake;
    mutable T* FFrame = nullptr;
};

} // namespace cost
