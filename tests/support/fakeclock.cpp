/*
 * Runs timers on simulated time, without waiting. A timer enters itself in its clock's list when
 * it is created, and Start only notes a deadline and a running number. RunFor then moves the time
 * from one deadline to the next, with NextDue choosing the timer and Fire calling it. Clock and
 * timer hold plain pointers to each other, so whichever is destroyed first removes itself from the
 * other.
 */
#include "fakeclock.h"

#include <algorithm>
#include <utility>

class CFakeTimer : public ITimer {
public:
    CFakeTimer(CFakeClock* pClock, ETimerMode mode, Callback onTimeout)
        : m_pClock(pClock), m_mode(mode), m_onTimeout(std::move(onTimeout)) {
        m_pClock->m_timers.push_back(this);
    }
    ~CFakeTimer() override {
        if (m_pClock)
            std::erase(m_pClock->m_timers, this);
    }

    void Start(int nMs) override {
        if (!m_pClock)
            return;
        // A repeating timer needs at least 1 ms: with 0 its deadline would never move on, and
        // RunFor would fire it forever.
        const int nFloor = m_mode == ETimerMode::SingleShot ? 0 : 1;
        m_nIntervalMs = std::max(nMs, nFloor);
        m_nDeadlineMs = m_pClock->m_nMonotonicMs + m_nIntervalMs;
        m_nOrder = ++m_pClock->m_nStarts;
        m_bActive = true;
    }
    void Stop() override { m_bActive = false; }
    bool IsActive() const override { return m_bActive; }
    qint64 RemainingMs() const override {
        if (!m_bActive || !m_pClock)
            return -1;
        return std::max<qint64>(0, m_nDeadlineMs - m_pClock->m_nMonotonicMs);
    }

private:
    friend class CFakeClock;

    // Called by the clock at the deadline, its clocks already there.
    void Fire() {
        if (m_mode == ETimerMode::SingleShot) {
            m_bActive = false;
        } else {
            // Counts from the old deadline, and does so before the callback runs, so that a Stop
            // or Start made in the callback has the last word.
            m_nDeadlineMs += m_nIntervalMs;
            m_nOrder = ++m_pClock->m_nStarts;
        }
        ++m_pClock->m_nFired;
        const Callback onTimeout = m_onTimeout; // the callback may destroy this timer
        if (onTimeout)
            onTimeout();
    }

    CFakeClock* m_pClock; // nullptr once the clock is gone
    ETimerMode m_mode;
    Callback m_onTimeout;
    bool m_bActive = false;
    qint64 m_nIntervalMs = 0;
    qint64 m_nDeadlineMs = 0;
    quint64 m_nOrder = 0;
};

CFakeClock::CFakeClock(qint64 nWallClockMs) : m_nWallClockMs(nWallClockMs) {}

CFakeClock::~CFakeClock() {
    // The timers belong to their callers and may live on; without a clock pointer their destructor
    // and Start leave the freed list alone.
    for (CFakeTimer* pTimer : m_timers) {
        pTimer->m_pClock = nullptr;
        pTimer->m_bActive = false;
    }
}

std::unique_ptr<ITimer> CFakeClock::CreateTimer(ETimerMode mode, ITimer::Callback onTimeout) {
    return std::make_unique<CFakeTimer>(this, mode, std::move(onTimeout));
}

void CFakeClock::Advance(qint64 nMs) {
    RunFor(nMs, true);
}

void CFakeClock::AdvanceWallClock(qint64 nMs) {
    m_nWallClockMs += nMs;
}

void CFakeClock::AdvanceMonotonic(qint64 nMs) {
    RunFor(nMs, false);
}

int CFakeClock::ActiveTimerCount() const {
    return int(std::count_if(m_timers.begin(), m_timers.end(),
                             [](const CFakeTimer* pTimer) { return pTimer->m_bActive; }));
}

CFakeTimer* CFakeClock::NextDue(qint64 nUntilMs) const {
    CFakeTimer* pNext = nullptr;
    for (CFakeTimer* pTimer : m_timers) {
        if (!pTimer->m_bActive || pTimer->m_nDeadlineMs > nUntilMs)
            continue;
        // Among equal deadlines the lower number wins. A repeating timer takes a new number at
        // each firing and so lines up behind the others.
        if (!pNext || pTimer->m_nDeadlineMs < pNext->m_nDeadlineMs ||
            (pTimer->m_nDeadlineMs == pNext->m_nDeadlineMs && pTimer->m_nOrder < pNext->m_nOrder))
            pNext = pTimer;
    }
    return pNext;
}

// Example: RunFor(25) from 0 with a repeating 10 ms timer started at 0 moves by 10 and fires,
// moves by 10 and fires, then adds the remaining 5.
void CFakeClock::RunFor(qint64 nMs, bool bWallClockToo) {
    const qint64 nUntilMs = m_nMonotonicMs + std::max<qint64>(nMs, 0);
    // Each round looks again: a callback may start, stop or destroy any timer.
    while (CFakeTimer* pNext = NextDue(nUntilMs)) {
        const qint64 nStep = std::max<qint64>(pNext->m_nDeadlineMs - m_nMonotonicMs, 0);
        m_nMonotonicMs += nStep;
        if (bWallClockToo)
            m_nWallClockMs += nStep;
        pNext->Fire();
    }
    // A callback that advanced the clock itself may have passed the end already.
    const qint64 nRest = std::max<qint64>(nUntilMs - m_nMonotonicMs, 0);
    m_nMonotonicMs += nRest;
    if (bWallClockToo)
        m_nWallClockMs += nRest;
}
