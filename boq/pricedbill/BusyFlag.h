#pragma once
// gBusy: one flag per program, held by the bid-data frame, set while one of
// its long runs works (the bid bill writer, the interface-file import and
// export). Those runs let window events through, so the flag is what keeps
// a second click from starting a second run. Taken and given back only
// through a BusyGuard, so every way out clears it.

namespace boq {

class BusyFlag {
public:
    bool isSet() const { return m_set; }

private:
    friend class BusyGuard;
    bool m_set = false;
};

class BusyGuard {
public:
    // Takes the flag when it is free; taken() says whether it did.
    explicit BusyGuard(BusyFlag& flag) : m_flag(flag), m_taken(!flag.m_set) { flag.m_set = true; }
    ~BusyGuard()
    {
        if (m_taken)
            m_flag.m_set = false;
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

    bool taken() const { return m_taken; }

private:
    BusyFlag& m_flag;
    bool m_taken;
};

} // namespace boq
