#pragma once

// A clock that a test drives by hand: nothing moves until the test advances it, and a
// timer fires only while it does. The monotonic and the wall clock can be advanced apart,
// to play a machine that slept (the wall clock jumps, the monotonic one and its timers
// stand still) or a clock set back. Install with SetClock, or through CFakeServices.

#include <QtGlobal>
#include <vector>

#include "framework/services.h"

class CFakeTimer;

class CFakeClock : public IClock {
public:
    // 2024-01-01T00:00:00Z: a fixed start, so that tests read the same wall clock each run.
    static constexpr qint64 kDefaultWallClockMs = 1704067200000;

    // The monotonic clock starts at 0, the wall clock at nWallClockMs.
    explicit CFakeClock(qint64 nWallClockMs = kDefaultWallClockMs);
    // Timers that outlive the clock stay inert: they never fire.
    ~CFakeClock() override;
    CFakeClock(const CFakeClock&) = delete;
    CFakeClock& operator=(const CFakeClock&) = delete;

    qint64 MonotonicMs() override { return m_nMonotonicMs; }
    qint64 WallClockMs() override { return m_nWallClockMs; }
    std::unique_ptr<ITimer> CreateTimer(ETimerMode mode, ITimer::Callback onTimeout) override;

    // The machine runs for nMs (a negative nMs counts as 0): both clocks move on together,
    // and every timer due by the end fires at its deadline, earliest first (among equal
    // deadlines, the one started first), with both clocks reading that deadline while its
    // callback runs. A repeating timer is due again one interval after each firing; a
    // timer started or stopped by a callback counts from then. Advance(0) fires the timers
    // due now.
    void Advance(qint64 nMs);
    // Only the wall clock moves, by nMs (negative: set back): the machine slept while its
    // monotonic clock stood still, or its clock was set. No timer fires.
    void AdvanceWallClock(qint64 nMs);
    // Only the monotonic clock moves, firing timers as Advance does; the wall clock stands.
    void AdvanceMonotonic(qint64 nMs);

    // How many of the clock's timers are active, and how many callbacks it has called.
    int ActiveTimerCount() const;
    int FiredCount() const { return m_nFired; }

private:
    friend class CFakeTimer;
    void RunFor(qint64 nMs, bool bWallClockToo);
    CFakeTimer* NextDue(qint64 nUntilMs) const;

    qint64 m_nMonotonicMs = 0;
    qint64 m_nWallClockMs;
    quint64 m_nStarts = 0; // orders the timers of equal deadlines
    int m_nFired = 0;
    std::vector<CFakeTimer*> m_timers; // every live timer created by this clock
};
